/*
 * Keeps a tree of switches, from effect to component type to field, and uses it to decide which
 * values a snapshot captures. The tree grows from live components, read by reflection, or from
 * stored snapshots, and both routes keep only fields of supported types. Entries are matched by
 * name text, components by full type name and fields by field name. RebuildForEffects fills the
 * tree from the volumes, and CaptureSnapshot later reads it to collect values from the effect's
 * object.
 */
#include "Scripts/Game/ImageEffects/Grading/Blending/BlendFlags.h"

#include "Platform/ScriptRuntime/BaseLibrary/Reflection.h"
#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/ImageEffects/Grading/Blending/ValueRecords.h"
#include "Scripts/Game/ImageEffects/Grading/GradingEffectBase.h"
#include "Scripts/Game/ImageEffects/Grading/GradingVolume.h"
#include "Scripts/Game/ImageEffects/ImageEffectsNamespace.h"
#include "Scripts/OrvixEngine/Component.h"

namespace Kelvandor::ImageEffects
{
namespace
{
using StringList = System::Collections::Generic::List<System::String*>;
} // namespace

// Uses the object's runtime class, so a derived component gets its own name. The text is both the
// key compared with componentType and the argument CaptureSnapshot gives to GetComponent, so the
// two uses must stay in the same form.
System::String* ComponentTypeText(System::Object* component)
{
    return ScriptClassGetSystemType(ScriptNullCheck(component)->GetClass())->get_FullName();
}

// Static and non-public fields are left out. Inherited public fields count, since the flags don't
// limit the search to declared ones.
ScriptArray<System::Reflection::FieldInfo*>* PublicFieldsOf(System::Object* component)
{
    return ScriptClassGetSystemType(ScriptNullCheck(component)->GetClass())
        ->GetFields(System::Reflection::BindingFlags::Public |
                    System::Reflection::BindingFlags::Instance);
}

System::String* FieldTypeName(System::Reflection::FieldInfo* field)
{
    return ScriptNullCheck(field)->get_FieldType()->get_FullName();
}

// FieldBlendFlag -------------------------------------------------------------

void FieldBlendFlag::Ctor(System::Reflection::FieldInfo* field)
{
    name = ScriptNullCheck(field)->get_Name();
    fieldTypeName = FieldTypeName(field);
    enabled = false;
}

void FieldBlendFlag::Ctor(FieldValueRecord* record)
{
    name = ScriptNullCheck(record)->name;
    fieldTypeName = record->fieldTypeName;
    enabled = true;
}

// ComponentBlendFlags --------------------------------------------------------

void ComponentBlendFlags::Ctor(System::String* type)
{
    // The other two constructors call this one first, so the list exists before they add to it.
    componentType = type;
    fieldFlags = ScriptNew<System::Collections::Generic::List<FieldBlendFlag*>>();
    enabled = false;
}

void ComponentBlendFlags::Ctor(ComponentValueRecord* record)
{
    Ctor(ScriptNullCheck(record)->componentType);
    enabled = true;
    // Fields of unsupported types are dropped silently. There is no duplicate check here, unlike
    // in the merge methods.
    for (FieldValueRecord* field : *ScriptNullCheck(record->fieldRecords))
        if (FieldValueRecord::IsSupportedTypeName(ScriptNullCheck(field)->fieldTypeName))
            fieldFlags->Add(ScriptNew<FieldBlendFlag>(field));
}

void ComponentBlendFlags::Ctor(OrvixEngine::Component* component)
{
    Ctor(ComponentTypeText(component));
    ScriptArray<System::Reflection::FieldInfo*>* fields = PublicFieldsOf(component);
    for (std::int32_t i = 0; i < fields->Length(); ++i)
    {
        System::Reflection::FieldInfo* field = fields->AtUnchecked(i);
        if (FieldValueRecord::IsSupportedTypeName(FieldTypeName(field)))
            fieldFlags->Add(ScriptNew<FieldBlendFlag>(field));
    }
}

// Linear search with an exact, case-sensitive comparison; the first match wins, and null means
// there is none.
FieldBlendFlag* ComponentBlendFlags::FindFieldFlag(System::String* fieldName)
{
    for (FieldBlendFlag* flag : *ScriptNullCheck(fieldFlags))
        if (System::String::Equals(ScriptNullCheck(flag)->name, fieldName))
            return flag;
    return nullptr;
}

void ComponentBlendFlags::MergeFromRecord(ComponentValueRecord* record)
{
    // A field already listed keeps its switch, even if it is off and the record would start it on.
    // If density is listed as off and the record holds density and color, only color is added,
    // switched on. The match is by name alone, so an existing entry also keeps its old type name.
    // The component's own switch isn't touched.
    for (FieldValueRecord* field : *ScriptNullCheck(ScriptNullCheck(record)->fieldRecords))
        if (FindFieldFlag(ScriptNullCheck(field)->name) == nullptr &&
            FieldValueRecord::IsSupportedTypeName(field->fieldTypeName))
            fieldFlags->Add(ScriptNew<FieldBlendFlag>(field));
}

void ComponentBlendFlags::MergeFromComponent(OrvixEngine::Component* component)
{
    ScriptArray<System::Reflection::FieldInfo*>* fields = PublicFieldsOf(component);
    for (std::int32_t i = 0; i < fields->Length(); ++i)
    {
        System::Reflection::FieldInfo* field = fields->AtUnchecked(i);
        // The same rule as for records, but fields added here start switched off, so a field new
        // to the type doesn't take part until someone enables it.
        if (FindFieldFlag(field->get_Name()) == nullptr &&
            FieldValueRecord::IsSupportedTypeName(FieldTypeName(field)))
            fieldFlags->Add(ScriptNew<FieldBlendFlag>(field));
    }
}

// Looks only at the field switches; whether the component itself is enabled is for the caller to
// check.
ScriptArray<System::String*>* ComponentBlendFlags::EnabledFieldNames()
{
    auto* names = ScriptNew<StringList>();
    for (FieldBlendFlag* flag : *ScriptNullCheck(fieldFlags))
        if (ScriptNullCheck(flag)->enabled)
            names->Add(flag->name);
    return names->ToArray();
}

// EffectBlendFlags -----------------------------------------------------------

void EffectBlendFlags::Ctor()
{
    componentFlags = ScriptNew<System::Collections::Generic::List<ComponentBlendFlags*>>();
}

ComponentBlendFlags* EffectBlendFlags::FindComponentFlags(System::String* type)
{
    for (ComponentBlendFlags* flags : *ScriptNullCheck(componentFlags))
        if (System::String::Equals(ScriptNullCheck(flags)->componentType, type))
            return flags;
    return nullptr;
}

// Several components of one type share a single entry, because the type name is the only key. A
// new entry starts switched off together with all its fields.
void EffectBlendFlags::AddComponentFlags(OrvixEngine::Component* component)
{
    System::String* type = ComponentTypeText(component);
    bool merged = false;
    for (ComponentBlendFlags* flags : *ScriptNullCheck(componentFlags))
        if (System::String::Equals(ScriptNullCheck(flags)->componentType, type))
        {
            flags->MergeFromComponent(component);
            merged = true;
        }
    if (!merged)
        componentFlags->Add(ScriptNew<ComponentBlendFlags>(component));
}

// Records whose type is already listed are merged into that entry, and others get a new entry that
// starts on. If one snapshot stores A with x, and a second stores A with y and B with z, merging
// both into an empty tree gives A with x and y, and B with z, all on.
void EffectBlendFlags::MergeFromSnapshot(EffectSnapshot* snapshot)
{
    for (ComponentValueRecord* record :
         *ScriptNullCheck(ScriptNullCheck(snapshot)->componentRecords))
    {
        bool merged = false;
        for (ComponentBlendFlags* flags : *ScriptNullCheck(componentFlags))
            if (System::String::Equals(ScriptNullCheck(flags)->componentType,
                                       ScriptNullCheck(record)->componentType))
            {
                flags->MergeFromRecord(record);
                merged = true;
            }
        if (!merged)
            componentFlags->Add(ScriptNew<ComponentBlendFlags>(record));
    }
}

void EffectBlendFlags::RebuildForEffects(ScriptArray<GradingEffectBase*>* effects,
                                         ScriptArray<GradingVolumeBase*>* volumes)
{
    for (std::int32_t e = 0; e < ScriptNullCheck(effects)->Length(); ++e)
    {
        GradingEffectBase* effect = effects->AtUnchecked(e);
        // Starts from an empty tree, so switches set earlier on the effect are lost. An effect
        // that no volume has stored values for ends up with an empty tree, not null.
        ScriptNullCheck(effect)->blendFlags = ScriptNew<EffectBlendFlags>();
        for (std::int32_t v = 0; v < ScriptNullCheck(volumes)->Length(); ++v)
        {
            GradingVolumeBase* volume = volumes->AtUnchecked(v);
            EffectSnapshot* snapshot =
                ScriptNullCheck(ScriptNullCheck(volume)->snapshots)->FindForEffect(effect);
            // A volume without a snapshot for this effect adds nothing.
            if (snapshot != nullptr)
                effect->blendFlags->MergeFromSnapshot(snapshot);
        }
    }
}

// Reads the switches of this object, not those in effect->blendFlags. The result is never null,
// but it holds no component values if nothing is enabled or found.
EffectSnapshot* EffectBlendFlags::CaptureSnapshot(GradingEffectBase* effect)
{
    auto* snapshot = ScriptNew<EffectSnapshot>(effect);
    for (ComponentBlendFlags* flags : *ScriptNullCheck(componentFlags))
    {
        // A component that is off is skipped whatever its field switches say.
        if (!ScriptNullCheck(flags)->enabled)
            continue;
        OrvixEngine::Component* component =
            ScriptNullCheck(effect)->GetComponent(flags->componentType);
        // The object may no longer have a component of that type; its switches stay in the tree
        // and it is left out of the snapshot.
        if (OrvixEngine::Object::op_Implicit(component))
            snapshot->CaptureComponent(component, flags);
    }
    return snapshot;
}

// Gives the type names in list order, or an empty array if none is on.
ScriptArray<System::String*>* EffectBlendFlags::EnabledComponentNames()
{
    auto* names = ScriptNew<StringList>();
    for (ComponentBlendFlags* flags : *ScriptNullCheck(componentFlags))
        if (ScriptNullCheck(flags)->enabled)
            names->Add(flags->componentType);
    return names->ToArray();
}

namespace
{
ORVIX_SCRIPT_CLASS(FieldBlendFlag, kGameImage, kImageEffectsNamespace)
{
    // All three classes carry the serializable flag because they are stored nested: the effect's
    // list holds component entries, and those hold field entries.
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(name, fieldTypeName, enabled);
    ORVIX_CONSTRUCTOR(System::Reflection::FieldInfo*);
    ORVIX_CONSTRUCTOR(FieldValueRecord*);
}

ORVIX_SCRIPT_CLASS(ComponentBlendFlags, kGameImage, kImageEffectsNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(componentType, fieldFlags, enabled);
    ORVIX_CONSTRUCTOR(System::String*);
    ORVIX_CONSTRUCTOR(ComponentValueRecord*);
    ORVIX_CONSTRUCTOR(OrvixEngine::Component*);
    ORVIX_METHODS(MergeFromRecord, MergeFromComponent, EnabledFieldNames);
}

ORVIX_SCRIPT_CLASS(EffectBlendFlags, kGameImage, kImageEffectsNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(componentFlags);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(AddComponentFlags, MergeFromSnapshot, RebuildForEffects, CaptureSnapshot,
                  FindComponentFlags, EnabledComponentNames);
}
} // namespace
} // namespace Kelvandor::ImageEffects
