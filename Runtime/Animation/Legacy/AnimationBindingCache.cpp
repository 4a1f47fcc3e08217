/*
 * Resolves generic bindings to GenericCurveTarget records, then reads and writes animated values
 * through them. The two public bind calls choose a route by custom type first and class ID second;
 * the field routes end in LookupPropertyTable, which adds an offset from a cached table to the
 * start of the component or managed instance. A table is built from the first object met of its
 * class and reused for later ones. The read and write functions do no lookup and rely on what the
 * bind stored, so a target must be bound first and bound again once its object is gone.
 */
#include "Runtime/Animation/Legacy/AnimationBindingCache.h"

#include "Runtime/Animation/AnimationClip/GenericBinding.h"
#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Callbacks/EngineCallbacks.h"
#include "Runtime/Core/Callbacks/IAnimation.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/Component.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Core/SerializedFile/ObjectSerialization.h"
#include "Runtime/Core/Transfer/TransferFlags.h"
#include "Runtime/Core/Transfer/TypeTree/TypeTree.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int kGameObjectBindingClassID = 1;
constexpr int kAnimatorClassID = 95;
constexpr int kScriptComponentBindingClassID = 114;
constexpr int kScriptAssetClassID = 115;
// A field that animation must never drive.
constexpr std::uint32_t kMetaFlagNotAnimatable = 0x800000;
// Offsets inside a script component's managed instance.
constexpr std::uint32_t kInstanceOffsetBit = 0x80000000u;

// One bindable field, found by the hash of its path.
struct PropertyEntry
{
    std::uint32_t hash;
    // Counted from the start of the component, or of the managed instance in a script table; the
    // instance bit is already cleared.
    std::uint32_t offset;
    std::int32_t kind;
    // -1 for float and bool fields. For a script reference it is a positive class ID, which
    // LookupPropertyTable returns as the value type code.
    std::int32_t referencedClassID;
};
} // namespace

// A null managedClass marks a table of native component offsets, a non-null one a table of managed
// instance offsets. The entries must stay sorted by hash, because the lookup is a binary search.
struct AnimationBindingCache::PropertyTable
{
    ScriptingClassPtr managedClass = nullptr;
    int classID = 0;
    std::vector<PropertyEntry> entries;
};

namespace
{
// Uses the same begin, update and finish steps as CollectEntries, so the result can be compared
// with a binding's attribute.
std::uint32_t HashText(const char* text)
{
    return CRC32Finish(CRC32Update(CRC32Begin(), text, std::strlen(text)));
}

// Gives the target kind for a field's value. A UInt8 counts as a bool only with the boolean meta
// flag, so a plain byte stays unbound, as do integers and structs; the members of a struct are
// still visited by CollectEntries.
int ClassifyNode(TypeTreeCursor node)
{
    if ((node.GetNode().m_MetaFlag & kMetaFlagNotAnimatable) != 0)
        return kCurveTargetUnbound;
    const char* type = node.Type();
    if (std::strcmp(type, "float") == 0)
        return kCurveTargetFloat;
    if (std::strcmp(type, "bool") == 0 ||
        (std::strcmp(type, "UInt8") == 0 && (node.GetNode().m_MetaFlag & kMetaFlagBooleanValue) != 0))
        return kCurveTargetBool;
    return kCurveTargetUnbound;
}

// The running hash of a node continues its parent's: '.' and the name.
void CollectEntries(TypeTreeCursor node, std::uint32_t parentState, bool topLevel, bool scriptTable,
                    ScriptingClassPtr managedClass, std::vector<PropertyEntry>& entries)
{
    for (TypeTreeCursor child = node.Children(); child; child = child.Next())
    {
        std::uint32_t state = parentState;
        // The root's name is not part of a path, so the first level gets no dot: a field "a" with
        // a child "b" hashes as "a" and "a.b".
        if (!topLevel)
            state = CRC32Update(state, ".", 1);
        state = CRC32Update(state, child.Name(), std::strlen(child.Name()));
        // Only the stored hash is finished; the unfinished state goes down to the children, which
        // have to extend it.
        const std::uint32_t hash = CRC32Finish(state);
        const std::int32_t offset = child.GetByteOffset();
        // Separates the two address spaces: 0x80000018 means byte 0x18 of the managed instance,
        // plain 0x18 means byte 0x18 of the component. Each table keeps one sort only, since its
        // lookup adds every offset to a single base.
        const bool inInstance = offset == -1 || (static_cast<std::uint32_t>(offset) & kInstanceOffsetBit) != 0;
        if (inInstance == scriptTable)
        {
            const int kind = ClassifyNode(child);
            // A float or bool at offset -1 has no address and is dropped. A reference may still be
            // entered below, because its offset comes from the managed field instead.
            if (kind != kCurveTargetUnbound && offset != -1)
            {
                entries.push_back({hash, static_cast<std::uint32_t>(offset) & ~kInstanceOffsetBit, kind, -1});
            }
            else if (kind == kCurveTargetUnbound && scriptTable && topLevel && managedClass != nullptr)
            {
                // An object reference among the managed fields: an engine
                // class other than a script component's.
                ScriptingFieldPtr field = ScriptingClassGetField(managedClass, child.Name());
                // Each step yields null, and the class ID -1, when the one before it failed, so a
                // field without a suitable class falls through to the test below and is left out.
                ScriptingTypePtr fieldType = field != nullptr ? ScriptingFieldGetType(field) : nullptr;
                ScriptingClassPtr fieldClass =
                    fieldType != nullptr && ScriptingTypeGetTypeEnum(fieldType) == kScriptingTypeClass
                        ? ScriptingTypeGetClassOrElementClass(fieldType)
                        : nullptr;
                const ScriptingManager* manager = GetScriptingManagerPtr();
                const int classID = fieldClass != nullptr && manager != nullptr
                                        ? manager->ClassIDForScriptingClassByName(fieldClass)
                                        : -1;
                if (field != nullptr && classID > 0 && classID != kScriptComponentBindingClassID)
                    entries.push_back({hash, static_cast<std::uint32_t>(ScriptingFieldGetOffset(field)),
                                       kCurveTargetScriptReference, classID});
            }
        }
        // Descends even when the node itself was not entered, since a struct can hold bindable
        // leaves. Passing false adds the dots and keeps nested names from being looked up on the
        // outer managed class.
        CollectEntries(child, state, false, scriptTable, managedClass, entries);
    }
}

// The object serves only to generate the type tree and is not kept. A non-null managedClass
// switches the collection to managed instance fields.
std::unique_ptr<AnimationBindingCache::PropertyTable> BuildPropertyTable(int classID, ScriptingClassPtr managedClass,
                                                                         Object& object)
{
    auto table = std::make_unique<AnimationBindingCache::PropertyTable>();
    table->classID = classID;
    table->managedClass = managedClass;
    TypeTree tree;
    GenerateTypeTree(object, tree, kTransferNoFlags);
    CollectEntries(tree.Root(), CRC32Begin(), true, managedClass != nullptr, managedClass, table->entries);
    std::sort(table->entries.begin(), table->entries.end(),
              [](const PropertyEntry& a, const PropertyEntry& b) { return a.hash < b.hash; });
    return table;
}

// Fills the target and returns its value type code, provided the field's kind suits the curve.
// With a base of 0x1000 and an entry offset of 0x20, data becomes 0x1020.
int LookupPropertyTable(const AnimationBindingCache::PropertyTable& table, const GenericBinding& binding,
                        std::uint8_t* base, Object& targetObject, GenericCurveTarget& target)
{
    const auto entry = std::lower_bound(
        table.entries.begin(), table.entries.end(), binding.attribute,
        [](const PropertyEntry& e, std::uint32_t hash) { return e.hash < hash; });
    // The search stops at the first hash not below the wanted one: looking for 50 among 40 and 60
    // lands on 60, so equality has to be tested as well.
    if (entry == table.entries.end() || entry->hash != binding.attribute)
    {
        target.kind = kCurveTargetUnbound;
        return kUnboundCurve;
    }
    target.data = reinterpret_cast<std::uintptr_t>(base + entry->offset);
    target.kind = entry->kind;
    target.targetObject = &targetObject;
    if (binding.isPPtrCurve == 0)
    {
        if (entry->kind == kCurveTargetBool)
            return kBoundFloatCurveOnBool;
        if (entry->kind == kCurveTargetFloat)
            return kBoundFloatCurve;
    }
    else if (entry->kind == kCurveTargetScriptReference)
    {
        return entry->referencedClassID;
    }
    // The field exists but does not suit the curve, such as a float field under an object
    // reference curve. The target was filled above, so it is reset to keep an unusable address
    // from being read or written.
    target = GenericCurveTarget();
    return kUnboundCurve;
}

// The script a binding names, when it is a script asset.
const Object* BindingScript(const GenericBinding& binding)
{
    Object* script = DereferencePPtr(binding.script.GetInstanceID());
    return script != nullptr && IsDerivedFromClassID(script->GetClassID(), kScriptAssetClassID) ? script : nullptr;
}

// Script components share one class ID, so they are told apart by script, and a binding without a
// script asset finds nothing. Other components match by derivation, so the result may be of a
// class derived from the one the binding names.
Object* BindingComponent(const GenericBinding& binding, Transform& transform)
{
    Orvix::GameObject* gameObject = transform.GetGameObjectPtr();
    if (gameObject == nullptr)
        return nullptr;
    if (binding.classID == kScriptComponentBindingClassID)
    {
        const Object* script = BindingScript(binding);
        return script != nullptr ? gameObject->QueryComponentForBinding(kScriptComponentBindingClassID, script)
                                 : nullptr;
    }
    return gameObject->QueryComponentDerivedFrom(binding.classID);
}

// Narrows data to 32 bits. That loses nothing for custom bindings, whose word BindCustom took from
// this same member, but it would cut an address, so the built-in kinds must not pass through here.
BoundCurve BoundCurveOf(const GenericCurveTarget& target)
{
    BoundCurve bound;
    bound.targetObject = target.targetObject;
    bound.attribute = static_cast<std::uint32_t>(target.data);
    return bound;
}

bool IsNonZeroValue(float value)
{
    return value > 0.001f || value < -0.001f;
}

std::unique_ptr<AnimationBindingCache> s_Cache;

void DropScriptTables()
{
    if (s_Cache != nullptr)
        s_Cache->ClearScriptTables();
}

// May run at startup or earlier, through GetAnimationBindingCache. The early return keeps the
// bindings already registered and prevents a second callback registration.
void CreateCache(void*)
{
    if (s_Cache != nullptr)
        return;
    s_Cache = std::make_unique<AnimationBindingCache>();
    GetEngineCallbackLists().willUnloadScriptClasses.Register(&DropScriptTables);
}

void DestroyCache(void*)
{
    GetEngineCallbackLists().willUnloadScriptClasses.Unregister(&DropScriptTables);
    s_Cache.reset();
}

StartupShutdownRegistrar s_CacheRegistrar(&CreateCache, &DestroyCache, 0);
} // namespace

// Hashed once here, so that BindFloatCurve compares integers for each GameObject binding.
AnimationBindingCache::AnimationBindingCache() : m_IsActiveHash(HashText("m_IsActive"))
{
}

AnimationBindingCache::~AnimationBindingCache() = default;

// The class ID appears only in the error message; the slot is chosen by custom type alone. Slot 0
// can be filled but is not reached by a bind, because a custom type of 0 selects the field routes.
void AnimationBindingCache::RegisterBinding(int classID, int customType, IAnimationBinding* binding)
{
    ORVIX_CHECK_VOID(customType >= 0 && customType < kCustomBindingCount,
                     "Custom animation binding kind %d of class %d is out of range", customType, classID);
    m_CustomBindings[static_cast<std::size_t>(customType)] = binding;
}

IAnimationBinding* AnimationBindingCache::GetCustomBinding(int customType) const
{
    if (customType < 0 || customType >= kCustomBindingCount)
        return nullptr;
    return m_CustomBindings[static_cast<std::size_t>(customType)];
}

// BindScript finds a table by comparing class pointers, so one kept past an unload could match a
// new class at the same address and supply stale offsets. The tables of engine classes hold no
// managed pointers and stay.
void AnimationBindingCache::ClearScriptTables()
{
    m_ScriptTables.clear();
}

// The target is written only after the custom binding has accepted the attribute, so a failure
// leaves it as the caller passed it.
int AnimationBindingCache::BindCustom(const GenericBinding& binding, Transform& transform,
                                      GenericCurveTarget& target)
{
    Object* component = BindingComponent(binding, transform);
    IAnimationBinding* custom = GetCustomBinding(binding.customType);
    if (component == nullptr || custom == nullptr)
        return kUnboundCurve;
    BoundCurve bound;
    bound.targetObject = component;
    bound.attribute = binding.attribute;
    const int code = custom->BindValue(binding.attribute, bound);
    if (code == kUnboundCurve)
        return kUnboundCurve;
    // Taken from bound rather than from the binding, because BindValue may have replaced the
    // attribute with a word of its own. Later reads and writes hand that word back.
    target.data = bound.attribute;
    // The read and write functions switch on this number, so a custom type must not equal a
    // built-in kind: with 5, the word in data would be used as the address of a float.
    target.kind = binding.customType;
    target.binding = custom;
    target.targetObject = component;
    return code;
}

// Needs a live managed instance, since the fields lie there and not in the component. The target
// therefore holds an address inside that one instance, while the table is shared by all instances
// of the class.
int AnimationBindingCache::BindScript(const GenericBinding& binding, Transform& transform,
                                      GenericCurveTarget& target)
{
    auto* behaviour = dynamic_cast<MonoBehaviour*>(BindingComponent(binding, transform));
    ScriptingObjectPtr instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
    if (instance == nullptr)
    {
        target.kind = kCurveTargetUnbound;
        return kUnboundCurve;
    }
    ScriptingClassPtr managedClass = behaviour->GetClass();
    PropertyTable* table = nullptr;
    for (const std::unique_ptr<PropertyTable>& candidate : m_ScriptTables)
    {
        if (candidate->managedClass == managedClass)
        {
            table = candidate.get();
            break;
        }
    }
    if (table == nullptr)
    {
        m_ScriptTables.push_back(BuildPropertyTable(kScriptComponentBindingClassID, managedClass, *behaviour));
        table = m_ScriptTables.back().get();
    }
    return LookupPropertyTable(*table, binding, reinterpret_cast<std::uint8_t*>(instance), *behaviour, target);
}

// The order of the tests matters: a script component binding with a custom type goes to its custom
// binding and not to the field tables.
int AnimationBindingCache::BindFloatCurve(const GenericBinding& binding, Transform& transform,
                                          GenericCurveTarget& target)
{
    if (binding.customType != 0)
        return BindCustom(binding, transform, target);
    if (binding.classID == kScriptComponentBindingClassID)
        return BindScript(binding, transform, target);
    // An Animator parameter: the Animator drives it itself.
    if (binding.classID == kAnimatorClassID)
        return kBoundFloatCurve;
    // Activity is the only GameObject property bound here. It has no address, so data stays 0 and
    // the value goes through IsSelfActive and SetActive on the target object.
    if (binding.classID == kGameObjectBindingClassID)
    {
        // The animated root cannot switch itself off.
        if (binding.attribute != m_IsActiveHash || binding.path == 0 || transform.GetGameObjectPtr() == nullptr)
            return kUnboundCurve;
        target.data = 0;
        target.kind = kCurveTargetGameObjectActive;
        target.targetObject = transform.GetGameObjectPtr();
        return kBoundFloatCurveOnBool;
    }
    Object* component = BindingComponent(binding, transform);
    if (component == nullptr)
        return kUnboundCurve;
    // Tables are kept per class of the component found, so a derived class
    // never reads offsets taken from another class bound under the same ID.
    const int classID = component->GetClassID();
    // The ID indexes a fixed array of 321 slots, so 0 to 320 are usable and a component with a
    // higher class ID stays unbound.
    if (classID < 0 || classID >= kClassTableCount)
        return kUnboundCurve;
    // Held by reference, so that the table built below lands in the array and the next bind of
    // this class finds it.
    std::unique_ptr<PropertyTable>& table = m_ClassTables[static_cast<std::size_t>(classID)];
    if (table == nullptr)
        table = BuildPropertyTable(classID, nullptr, *component);
    return LookupPropertyTable(*table, binding, reinterpret_cast<std::uint8_t*>(component), *component, target);
}

// Engine component fields are reachable here only through a custom binding. Script fields share
// BindScript with the float curves, and the lookup tells the two apart by isPPtrCurve.
int AnimationBindingCache::BindObjectReferenceCurve(const GenericBinding& binding, Transform& transform,
                                                    GenericCurveTarget& target)
{
    if (binding.customType != 0)
        return BindCustom(binding, transform, target);
    if (binding.classID == kScriptComponentBindingClassID)
        return BindScript(binding, transform, target);
    return kUnboundCurve;
}

AnimationBindingCache& GetAnimationBindingCache()
{
    if (s_Cache == nullptr)
        CreateCache(nullptr);
    return *s_Cache;
}

// Bools and activity read as 1 or 0, so they can be blended like floats. An unbound target has no
// binding and reads as 0.
float ReadGenericFloat(const GenericCurveTarget& target)
{
    switch (target.kind)
    {
    case kCurveTargetFloat:
    {
        float value = 0.0f;
        std::memcpy(&value, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(target.data)), sizeof(value));
        return value;
    }
    case kCurveTargetBool:
        return *reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(target.data)) != 0 ? 1.0f : 0.0f;
    case kCurveTargetGameObjectActive:
        return static_cast<const Orvix::GameObject*>(target.targetObject)->IsSelfActive() ? 1.0f : 0.0f;
    default:
        return target.binding != nullptr ? target.binding->GetFloatValue(BoundCurveOf(target)) : 0.0f;
    }
}

// Reports a change only for values stored directly in memory. Activity and custom bindings go
// through a call and give false even when the value changed.
bool WriteGenericFloat(const GenericCurveTarget& target, float value)
{
    switch (target.kind)
    {
    case kCurveTargetGameObjectActive:
        static_cast<Orvix::GameObject*>(target.targetObject)->SetActive(IsNonZeroValue(value));
        return false;
    case kCurveTargetBool:
    {
        auto* stored = reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(target.data));
        // The comparison is made after conversion: with 1 stored, writing 0.4 gives 1 again and
        // reports no change.
        const std::uint8_t next = IsNonZeroValue(value) ? 1 : 0;
        const bool changed = *stored != next;
        *stored = next;
        return changed;
    }
    case kCurveTargetFloat:
    {
        void* address = reinterpret_cast<void*>(static_cast<std::uintptr_t>(target.data));
        float old = 0.0f;
        std::memcpy(&old, address, sizeof(old));
        std::memcpy(address, &value, sizeof(value));
        // A NaN compares unequal even to itself and so reports a change on every write; 0 written
        // over -0 reports none.
        return old != value;
    }
    default:
        if (target.binding != nullptr)
            target.binding->SetFloatValue(BoundCurveOf(target), value);
        return false;
    }
}

// Gives an instance ID, so callers need not handle managed pointers. A target that is neither a
// script reference nor custom gives 0.
std::int32_t ReadGenericObjectReference(const GenericCurveTarget& target)
{
    if (target.kind == kCurveTargetScriptReference)
    {
        ScriptingObjectPtr stored = nullptr;
        std::memcpy(&stored, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(target.data)), sizeof(stored));
        return GetInstanceIDFromScriptingWrapper(stored);
    }
    return target.binding != nullptr ? target.binding->GetPPtrValue(BoundCurveOf(target)) : 0;
}

bool WriteGenericObjectReference(const GenericCurveTarget& target, std::int32_t instanceID)
{
    if (target.kind == kCurveTargetScriptReference)
    {
        // The managed field holds a wrapper, not an ID, so the ID is resolved to its object and
        // then to that object's wrapper.
        ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(DereferencePPtr(instanceID));
        void* address = reinterpret_cast<void*>(static_cast<std::uintptr_t>(target.data));
        ScriptingObjectPtr stored = nullptr;
        std::memcpy(&stored, address, sizeof(stored));
        std::memcpy(address, &wrapper, sizeof(wrapper));
        // Compares wrapper pointers; the old one had to be read before the copy above replaced it.
        return stored != wrapper;
    }
    if (target.binding != nullptr)
        target.binding->SetPPtrValue(BoundCurveOf(target), instanceID);
    return false;
}
