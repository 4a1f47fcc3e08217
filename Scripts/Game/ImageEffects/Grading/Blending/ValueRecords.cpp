/*
 * Records the values of chosen public component fields, writes them back, and interpolates between
 * two such recordings. Data flows from a live component through reflection into a typed slot of a
 * field record, which sits in a component record, which sits in the snapshot of one grading
 * effect. The name of the field's type selects the slot, so KindOf is the switch that capture,
 * mixing and boxing share. The enabled flags of an effect decide which fields take part, and a
 * name missing on either side is skipped. Capturing must come before applying, since applying
 * covers recorded fields alone.
 */
#include "Scripts/Game/ImageEffects/Grading/Blending/ValueRecords.h"

#include "Platform/ScriptRuntime/BaseLibrary/Reflection.h"
#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/ImageEffects/Grading/Blending/BlendFlags.h"
#include "Scripts/Game/ImageEffects/Grading/GradingEffectBase.h"
#include "Scripts/Game/ImageEffects/ImageEffectsNamespace.h"
#include "Scripts/OrvixEngine/Component.h"
#include "Scripts/OrvixEngine/Mathf.h"

#include <cstring>

namespace Kelvandor::ImageEffects
{
namespace
{
// The stored type names; stable, as stored records and switches hold them.
enum class ValueKind
{
    // Stands for a null name as well as for a type without a slot, so callers need one test for
    // both.
    kNone,
    kFloat,
    kBool,
    kColor,
    kVector2,
    kVector3,
    kVector4,
};

// Turns a type name into the slot selector by exact comparison. A new value type needs a constant,
// a test here, a slot in FieldValueRecord and a case in BlendInto, BoxedSlot and StoreBoxedValue;
// the field list in the class registration must name the slot too.
ValueKind KindOf(System::String* typeName)
{
    if (typeName == nullptr)
        return ValueKind::kNone;
    // Interned once; compared without converting the name.
    if (System::String::Equals(typeName, ORVIX_STR("System.Single")))
        return ValueKind::kFloat;
    if (System::String::Equals(typeName, ORVIX_STR("System.Boolean")))
        return ValueKind::kBool;
    if (System::String::Equals(typeName, ORVIX_STR("OrvixEngine.Color")))
        return ValueKind::kColor;
    if (System::String::Equals(typeName, ORVIX_STR("OrvixEngine.Vector2")))
        return ValueKind::kVector2;
    if (System::String::Equals(typeName, ORVIX_STR("OrvixEngine.Vector3")))
        return ValueKind::kVector3;
    if (System::String::Equals(typeName, ORVIX_STR("OrvixEngine.Vector4")))
        return ValueKind::kVector4;
    return ValueKind::kNone;
}

bool Supported(System::Reflection::FieldInfo* field)
{
    return KindOf(FieldTypeName(field)) != ValueKind::kNone;
}

// The public instance field of the component's type named so, or null.
System::Reflection::FieldInfo* PublicField(System::Object* component, System::String* fieldName)
{
    // The lookup starts from the object's own class, so the result fits the component's concrete
    // type. Static and non-public fields are not found, and a flag naming one is skipped by the
    // callers' null tests.
    return ScriptClassGetSystemType(ScriptNullCheck(component)->GetClass())
        ->GetField(fieldName, System::Reflection::BindingFlags::Public |
                                  System::Reflection::BindingFlags::Instance);
}

// The interpolated record value at t, already clamped; booleans take b's.
void BlendInto(FieldValueRecord* into, ValueKind kind, FieldValueRecord* a, FieldValueRecord* b,
               float t)
{
    // Writes one slot and leaves the others of the target untouched, so both inputs must have been
    // recorded with the same kind. A float going from 2 to 6 at t 0.25 becomes 2 + 4 * 0.25 = 3.
    switch (kind)
    {
    case ValueKind::kFloat:
        into->storedFloat = OrvixEngine::Mathf::Lerp(a->storedFloat, b->storedFloat, t);
        break;
    case ValueKind::kBool:
        // There is no halfway value, so the target state applies from the start: with a false and
        // b true, t 0 already gives true.
        into->storedBool = b->storedBool;
        break;
    case ValueKind::kColor:
        into->storedColor = OrvixEngine::Color::Lerp(a->storedColor, b->storedColor, t);
        break;
    case ValueKind::kVector2:
        into->storedVector2 = OrvixEngine::Vector2::Lerp(a->storedVector2, b->storedVector2, t);
        break;
    case ValueKind::kVector3:
        into->storedVector3 = OrvixEngine::Vector3::Lerp(a->storedVector3, b->storedVector3, t);
        break;
    case ValueKind::kVector4:
        into->storedVector4 = OrvixEngine::Vector4::Lerp(a->storedVector4, b->storedVector4, t);
        break;
    case ValueKind::kNone:
        break;
    }
}

// Boxes the slot because FieldInfo::SetValue takes an object. The null result for an unsupported
// kind tells ApplyTo to leave the field alone.
System::Object* BoxedSlot(FieldValueRecord* record, ValueKind kind)
{
    switch (kind)
    {
    case ValueKind::kFloat:
        return ScriptBoxValue(record->storedFloat);
    case ValueKind::kBool:
        return ScriptBoxValue(record->storedBool);
    case ValueKind::kColor:
        return ScriptBoxValue(record->storedColor);
    case ValueKind::kVector2:
        return ScriptBoxValue(record->storedVector2);
    case ValueKind::kVector3:
        return ScriptBoxValue(record->storedVector3);
    case ValueKind::kVector4:
        return ScriptBoxValue(record->storedVector4);
    case ValueKind::kNone:
        break;
    }
    return nullptr;
}

// For each enabled component and field switch of the effect with a
// component, a field and a record in each snapshot: write(field, component,
// record of first, record of second). second may be null (ApplyTo).
template <class Write>
void ForEachSwitchedField(GradingEffectBase* effect, EffectSnapshot* first, EffectSnapshot* second,
                          Write write)
{
    EffectBlendFlags* switches = ScriptNullCheck(effect)->blendFlags;
    if (switches == nullptr)
        return;
    for (ComponentBlendFlags* flags : *ScriptNullCheck(switches->componentFlags))
    {
        if (!ScriptNullCheck(flags)->enabled)
            continue;
        OrvixEngine::Component* component = effect->GetComponent(flags->componentType);
        ComponentValueRecord* a = first->FindComponentRecord(flags->componentType);
        // With no second snapshot the first record serves as both, which lets the null tests below
        // work unchanged for ApplyTo.
        ComponentValueRecord* b =
            second != nullptr ? second->FindComponentRecord(flags->componentType) : a;
        if (!OrvixEngine::Object::op_Implicit(component) || a == nullptr || b == nullptr)
            continue;
        for (FieldBlendFlag* flag : *ScriptNullCheck(flags->fieldFlags))
        {
            if (!ScriptNullCheck(flag)->enabled)
                continue;
            System::Reflection::FieldInfo* field = PublicField(component, flag->name);
            FieldValueRecord* fa = a->FindFieldRecord(flag->name);
            FieldValueRecord* fb = b->FindFieldRecord(flag->name);
            // Flags and records can get out of step, for instance when a field is switched on
            // after the snapshot was taken; such a field keeps its current value.
            if (field == nullptr || fa == nullptr || fb == nullptr)
                continue;
            write(field, component, fa, fb);
        }
    }
}
} // namespace

// FieldValueRecord -----------------------------------------------------------

void FieldValueRecord::Ctor(System::String* fieldName, System::String* typeName)
{
    // Names the record without reading a value; ApplyBlendTo and BlendSnapshots build their
    // results this way and let BlendInto fill the slot.
    name = fieldName;
    fieldTypeName = typeName;
}

void FieldValueRecord::Ctor(System::Reflection::FieldInfo* field, OrvixEngine::Component* component)
{
    name = ScriptNullCheck(field)->get_Name();
    // Must be set before the value is stored, because StoreBoxedValue picks the slot from it; with
    // the name still unset the value would be dropped.
    fieldTypeName = FieldTypeName(field);
    StoreBoxedValue(field->GetValue(component));
}

void FieldValueRecord::StoreBoxedValue(System::Object* value)
{
    switch (KindOf(fieldTypeName))
    {
    case ValueKind::kFloat:
        storedFloat = ScriptUnbox<float>(value);
        break;
    case ValueKind::kBool:
        storedBool = ScriptUnbox<bool>(value);
        break;
    case ValueKind::kColor:
        storedColor = ScriptUnbox<OrvixEngine::Color>(value);
        break;
    case ValueKind::kVector2:
        storedVector2 = ScriptUnbox<OrvixEngine::Vector2>(value);
        break;
    case ValueKind::kVector3:
        storedVector3 = ScriptUnbox<OrvixEngine::Vector3>(value);
        break;
    case ValueKind::kVector4:
        storedVector4 = ScriptUnbox<OrvixEngine::Vector4>(value);
        break;
    case ValueKind::kNone:
        break;
    }
}

bool FieldValueRecord::IsSupportedTypeName(System::String* typeName)
{
    return KindOf(typeName) != ValueKind::kNone;
}

// ComponentValueRecord -------------------------------------------------------

void ComponentValueRecord::Ctor(System::String* type)
{
    componentType = type;
    fieldRecords = ScriptNew<System::Collections::Generic::List<FieldValueRecord*>>();
}

void ComponentValueRecord::Ctor(OrvixEngine::Component* component, ComponentBlendFlags* flags)
{
    // The other constructor creates the list that the loop below adds to, and files the record
    // under the flags' type name, the key later lookups use.
    Ctor(ScriptNullCheck(flags)->componentType);
    for (FieldBlendFlag* flag : *ScriptNullCheck(flags->fieldFlags))
    {
        if (!ScriptNullCheck(flag)->enabled)
            continue;
        System::Reflection::FieldInfo* field = PublicField(component, flag->name);
        // A flag whose field is gone from the class or has no slot is passed over, so the record
        // may hold fewer entries than there are enabled flags.
        if (field != nullptr && Supported(field))
            fieldRecords->Add(ScriptNew<FieldValueRecord>(field, component));
    }
}

// Captures the field's present value and places the record at index when that position exists.
// With three records, index 1 puts it between the first and the second, while 3 or the default -1
// appends it. Callers wanting unique names must look first, as FindFieldRecord stops at the first
// match.
FieldValueRecord* ComponentValueRecord::AddFieldRecord(System::Reflection::FieldInfo* field,
                                                       OrvixEngine::Component* component,
                                                       std::int32_t index)
{
    if (!Supported(field))
        return nullptr;
    auto* record = ScriptNew<FieldValueRecord>(field, component);
    if (index >= 0 && index < fieldRecords->get_Count())
        fieldRecords->Insert(index, record);
    else
        fieldRecords->Add(record);
    return record;
}

void ComponentValueRecord::RemoveFieldRecord(FieldValueRecord* record)
{
    fieldRecords->Remove(record);
}

void ComponentValueRecord::CaptureMissingFields(OrvixEngine::Component* component,
                                                ComponentBlendFlags* flags)
{
    for (FieldBlendFlag* flag : *ScriptNullCheck(ScriptNullCheck(flags)->fieldFlags))
    {
        // Skipping names that already have a record keeps the values captured earlier, so a
        // repeated call changes nothing for them.
        if (!ScriptNullCheck(flag)->enabled || FindFieldRecord(flag->name) != nullptr)
            continue;
        System::Reflection::FieldInfo* field = PublicField(component, flag->name);
        if (field != nullptr && Supported(field))
            fieldRecords->Add(ScriptNew<FieldValueRecord>(field, component));
    }
}

FieldValueRecord* ComponentValueRecord::FindFieldRecord(System::String* fieldName)
{
    for (FieldValueRecord* record : *ScriptNullCheck(fieldRecords))
        if (System::String::Equals(ScriptNullCheck(record)->name, fieldName))
            return record;
    return nullptr;
}

ScriptArray<System::Reflection::FieldInfo*>*
ComponentValueRecord::ListBlendableFields(OrvixEngine::Component* component)
{
    // The list exists even for a null component, so the caller gets an empty array instead of
    // null.
    auto* kept = ScriptNew<System::Collections::Generic::List<System::Reflection::FieldInfo*>>();
    if (component != nullptr)
    {
        ScriptArray<System::Reflection::FieldInfo*>* fields = PublicFieldsOf(component);
        for (std::int32_t i = 0; i < fields->Length(); ++i)
            if (Supported(fields->AtUnchecked(i)))
                kept->Add(fields->AtUnchecked(i));
    }
    return kept->ToArray();
}

ScriptArray<System::String*>* ComponentValueRecord::FieldRecordNames()
{
    auto* names = ScriptNew<System::Collections::Generic::List<System::String*>>();
    for (FieldValueRecord* record : *ScriptNullCheck(fieldRecords))
        names->Add(ScriptNullCheck(record)->name);
    return names->ToArray();
}

// EffectSnapshot -------------------------------------------------------------

void EffectSnapshot::Ctor(GradingEffectBase* owner)
{
    ownerEffect = owner;
    componentRecords = ScriptNew<System::Collections::Generic::List<ComponentValueRecord*>>();
}

ComponentValueRecord* EffectSnapshot::CaptureComponent(OrvixEngine::Component* component,
                                                       ComponentBlendFlags* flags)
{
    ComponentValueRecord* record = nullptr;
    if (flags != nullptr)
    {
        // The search uses the component's own type text, while a record made with flags is filed
        // under flags->componentType. The two texts have to agree, or a second capture would add
        // another record instead of completing the first.
        ComponentValueRecord* existing = FindComponentRecord(ComponentTypeText(component));
        if (existing != nullptr)
        {
            existing->CaptureMissingFields(component, flags);
            return existing;
        }
        record = ScriptNew<ComponentValueRecord>(component, flags);
    }
    else
        record = ScriptNew<ComponentValueRecord>(ComponentTypeText(component));
    componentRecords->Add(record);
    return record;
}

void EffectSnapshot::RemoveComponentRecord(ComponentValueRecord* record)
{
    componentRecords->Remove(record);
}

// Adds what the owner's flags switch on and the snapshot lacks. Values already recorded stay as
// they were, so a live field changed from 1 to 2 after the first capture is still stored as 1.
void EffectSnapshot::CaptureNewFromOwner()
{
    if (!OrvixEngine::Object::op_Implicit(ownerEffect) || ownerEffect->blendFlags == nullptr)
        return;
    for (ComponentBlendFlags* flags : *ScriptNullCheck(ownerEffect->blendFlags->componentFlags))
    {
        if (!ScriptNullCheck(flags)->enabled)
            continue;
        OrvixEngine::Component* component = ownerEffect->GetComponent(flags->componentType);
        if (OrvixEngine::Object::op_Implicit(component))
            CaptureComponent(component, flags);
    }
}

void EffectSnapshot::ApplyTo(GradingEffectBase* effect)
{
    // Passing null as second makes the helper hand over the same record twice; the lambda ignores
    // the second one.
    ForEachSwitchedField(effect, this, nullptr,
                         [](System::Reflection::FieldInfo* field, OrvixEngine::Component* component,
                            FieldValueRecord* record, FieldValueRecord*)
                         {
                             // The field's present type picks the slot, so the boxed value has the
                             // type SetValue expects.
                             System::Object* value =
                                 BoxedSlot(record, KindOf(FieldTypeName(field)));
                             if (value != nullptr)
                                 field->SetValue(component, value);
                         });
}

void EffectSnapshot::ApplyBlendTo(GradingEffectBase* effect, EffectSnapshot* other, float weight)
{
    if (other == nullptr)
        return;
    // Clamped once here because BlendInto expects a weight within 0..1; a weight of 1.5 is treated
    // as 1.
    const float t = OrvixEngine::Mathf::Clamp01(weight);
    ForEachSwitchedField(effect, this, other,
                         [t](System::Reflection::FieldInfo* field,
                             OrvixEngine::Component* component, FieldValueRecord* a,
                             FieldValueRecord* b)
                         {
                             const ValueKind kind = KindOf(FieldTypeName(field));
                             if (kind == ValueKind::kNone)
                                 return;
                             // A fresh record receives the mix, so neither snapshot changes and
                             // the same pair can be blended again next frame with another weight.
                             auto* mixed = ScriptNew<FieldValueRecord>(a->name, a->fieldTypeName);
                             BlendInto(mixed, kind, a, b, t);
                             field->SetValue(component, BoxedSlot(mixed, kind));
                         });
}

ComponentValueRecord* EffectSnapshot::FindComponentRecord(System::String* type)
{
    for (ComponentValueRecord* record : *ScriptNullCheck(componentRecords))
        if (System::String::Equals(ScriptNullCheck(record)->componentType, type))
            return record;
    return nullptr;
}

ScriptArray<OrvixEngine::Component*>*
EffectSnapshot::ListBlendableComponents(OrvixEngine::Component* component)
{
    auto* kept = ScriptNew<System::Collections::Generic::List<OrvixEngine::Component*>>();
    if (!OrvixEngine::Object::op_Implicit(component))
        return kept->ToArray();
    // The engine's own components' namespace, 12 characters with its dot.
    static constexpr char kEnginePrefix[] = "OrvixEngine.";
    static_assert(sizeof(kEnginePrefix) - 1 == 12);
    // Compared by type identity, so GradingEffect itself is left out but a class derived from it
    // would not be.
    System::Type* excluded = ScriptTypeObjectOf<GradingEffect>();
    ScriptArray<OrvixEngine::Component*>* all =
        ScriptNullCheck(component->GetComponents(ScriptTypeObjectOf<OrvixEngine::Component>()));
    for (std::int32_t i = 0; i < all->Length(); ++i)
    {
        OrvixEngine::Component* each = all->AtUnchecked(i);
        if (!OrvixEngine::Object::op_Implicit(each))
            continue;
        System::Type* type = ScriptClassGetSystemType(each->GetClass());
        const std::string text = ScriptStringToUTF8(type->get_FullName());
        // The dot belongs to the test: OrvixEngine.Camera is dropped, while a name starting with
        // OrvixEngineTools would be kept.
        if (text.compare(0, sizeof(kEnginePrefix) - 1, kEnginePrefix) == 0 || type == excluded)
            continue;
        kept->Add(each);
    }
    return kept->ToArray();
}

ScriptArray<System::String*>* EffectSnapshot::ComponentRecordNames()
{
    auto* names = ScriptNew<System::Collections::Generic::List<System::String*>>();
    for (ComponentValueRecord* record : *ScriptNullCheck(componentRecords))
        names->Add(ScriptNullCheck(record)->componentType);
    return names->ToArray();
}

// Works on records alone and touches no live component. The result is a new snapshot owned by a's
// effect, holding the switched-on fields found in both inputs. GradingEffectBase uses it to turn a
// half-finished transition into the starting point of the next one.
EffectSnapshot* EffectSnapshot::BlendSnapshots(EffectBlendFlags* flags, EffectSnapshot* a,
                                               EffectSnapshot* b, float weight)
{
    auto* blended = ScriptNew<EffectSnapshot>(ScriptNullCheck(a)->ownerEffect);
    const float t = OrvixEngine::Mathf::Clamp01(weight);
    for (ComponentBlendFlags* component : *ScriptNullCheck(ScriptNullCheck(flags)->componentFlags))
    {
        if (!ScriptNullCheck(component)->enabled)
            continue;
        ComponentValueRecord* ra = a->FindComponentRecord(component->componentType);
        ComponentValueRecord* rb =
            ScriptNullCheck(b)->FindComponentRecord(component->componentType);
        // A component missing on one side is left out of the result, so applying the result later
        // leaves that component as it is.
        if (ra == nullptr || rb == nullptr)
            continue;
        auto* record = ScriptNew<ComponentValueRecord>(ra->componentType);
        for (FieldBlendFlag* flag : *ScriptNullCheck(component->fieldFlags))
        {
            if (!ScriptNullCheck(flag)->enabled)
                continue;
            FieldValueRecord* fa = ra->FindFieldRecord(flag->name);
            FieldValueRecord* fb = rb->FindFieldRecord(flag->name);
            if (fa == nullptr || fb == nullptr)
                continue;
            // Name and type come from a's record; b's is taken to have the same type, since a's
            // selects the slot read from both.
            auto* field = ScriptNew<FieldValueRecord>(fa->name, fa->fieldTypeName);
            if (fa->fieldTypeName != nullptr)
                BlendInto(field, KindOf(fa->fieldTypeName), fa, fb, t);
            record->fieldRecords->Add(field);
        }
        blended->componentRecords->Add(record);
    }
    return blended;
}

// EffectSnapshotSet ----------------------------------------------------------

void EffectSnapshotSet::Ctor()
{
    storedSnapshots = ScriptNew<System::Collections::Generic::List<EffectSnapshot*>>();
}

void EffectSnapshotSet::CaptureForEffect(GradingEffectBase* effect)
{
    // Looking first keeps one snapshot per effect; AddEmptyForEffect itself makes no such check.
    EffectSnapshot* snapshot = FindForEffect(effect);
    if (snapshot == nullptr)
        snapshot = AddEmptyForEffect(effect);
    snapshot->CaptureNewFromOwner();
}

EffectSnapshot* EffectSnapshotSet::AddEmptyForEffect(GradingEffectBase* effect)
{
    auto* snapshot = ScriptNew<EffectSnapshot>(effect);
    storedSnapshots->Add(snapshot);
    return snapshot;
}

// Owners are compared with the engine's equality rather than by pointer. GradingEffectBase takes a
// null result to mean that the volume stores nothing for it, and falls back to the scene snapshot.
EffectSnapshot* EffectSnapshotSet::FindForEffect(GradingEffectBase* effect)
{
    for (EffectSnapshot* snapshot : *ScriptNullCheck(storedSnapshots))
        if (OrvixEngine::Object::op_Equality(ScriptNullCheck(snapshot)->ownerEffect, effect))
            return snapshot;
    return nullptr;
}

void EffectSnapshotSet::RemoveSnapshot(EffectSnapshot* snapshot)
{
    storedSnapshots->Remove(snapshot);
}

ScriptArray<GradingEffectBase*>* EffectSnapshotSet::StoredEffects()
{
    auto* effects = ScriptNew<System::Collections::Generic::List<GradingEffectBase*>>();
    for (EffectSnapshot* snapshot : *ScriptNullCheck(storedSnapshots))
        effects->Add(ScriptNullCheck(snapshot)->ownerEffect);
    return effects->ToArray();
}

namespace
{
ORVIX_SCRIPT_CLASS(FieldValueRecord, kGameImage, kImageEffectsNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    // A record carries six value slots side by side, though its type name makes just one of them
    // meaningful.
    ORVIX_FIELDS(name, fieldTypeName, storedFloat, storedColor, storedBool, storedVector2,
                 storedVector3, storedVector4);
    ORVIX_CONSTRUCTOR(System::String*, System::String*);
    ORVIX_CONSTRUCTOR(System::Reflection::FieldInfo*, OrvixEngine::Component*);
    ORVIX_METHODS(StoreBoxedValue, IsSupportedTypeName);
}

ORVIX_SCRIPT_CLASS(ComponentValueRecord, kGameImage, kImageEffectsNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(componentType, fieldRecords);
    ORVIX_CONSTRUCTOR(System::String*);
    ORVIX_CONSTRUCTOR(OrvixEngine::Component*, ComponentBlendFlags*);
    // The header declares two AddFieldRecord overloads, so a plain method pointer would be
    // ambiguous; the cast picks the one with three parameters. The shorter overload merely
    // forwards to it with -1.
    builder.Method<static_cast<FieldValueRecord* (
        ComponentValueRecord::*)(System::Reflection::FieldInfo*, OrvixEngine::Component*,
                                 std::int32_t)>(&ComponentValueRecord::AddFieldRecord)>(
        "AddFieldRecord");
    ORVIX_METHODS(RemoveFieldRecord, CaptureMissingFields, FindFieldRecord, ListBlendableFields,
                  FieldRecordNames);
}

ORVIX_SCRIPT_CLASS(EffectSnapshot, kGameImage, kImageEffectsNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(ownerEffect, componentRecords);
    ORVIX_CONSTRUCTOR(GradingEffectBase*);
    ORVIX_METHODS(CaptureComponent, RemoveComponentRecord, CaptureNewFromOwner, ApplyTo,
                  ApplyBlendTo, FindComponentRecord, ListBlendableComponents, ComponentRecordNames,
                  BlendSnapshots);
}

ORVIX_SCRIPT_CLASS(EffectSnapshotSet, kGameImage, kImageEffectsNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(storedSnapshots);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(CaptureForEffect, AddEmptyForEffect, FindForEffect, RemoveSnapshot,
                  StoredEffects);
}
} // namespace
} // namespace Kelvandor::ImageEffects
