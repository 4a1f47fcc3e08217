/*
 * Turns the text keys of legacy animation curves into targets that can be written without another
 * search by name. Keys are hashed and added to a lookup that numbers each distinct key; binding
 * then walks the buckets, finds the object behind each key and stores an address and a packed bind
 * word under the key's number. The float writer later picks its way of writing from that word.
 * Addresses point straight into live objects, so a binding holds only while those objects stay in
 * place.
 */
#include "Runtime/Animation/Legacy/CurveBindings.h"

#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Core/SerializedFile/ObjectSerialization.h"
#include "Runtime/Core/Transfer/TransferFlags.h"
#include "Runtime/Core/Transfer/TypeTree/TypeTree.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Meshes/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
constexpr int kGameObjectClassID = 1;
constexpr int kTransformClassID = 4;
constexpr int kRendererMaterialClassID = 21;
constexpr int kRendererClassID = 25;
constexpr int kScriptComponentClassID = 114;
constexpr int kSkinnedMeshRendererClassID = 137;
// Must stay a power of two: the table starts with twice this many buckets, and FindSlot wraps its
// slots with a mask of size minus one.
constexpr std::uint32_t kInitialKeyRoom = 1024;
constexpr std::string_view kBlendShapePrefix = "blendShape.";

CurveTypeTreeCache* s_CurveTypeTreeCache = nullptr;
BlendShapeRendererLookup s_BlendShapeRendererLookup = nullptr;

void CreateCurveTypeTreeCache(void*)
{
    // A repeated call keeps the present cache and the trees already built in it.
    if (s_CurveTypeTreeCache == nullptr)
        s_CurveTypeTreeCache = std::make_unique<CurveTypeTreeCache>().release();
}

void DestroyCurveTypeTreeCache(void*)
{
    // The local owner deletes the cache on return, after the global has been cleared, so nobody
    // can fetch the pointer while the trees are being destroyed.
    std::unique_ptr<CurveTypeTreeCache> owner(s_CurveTypeTreeCache);
    s_CurveTypeTreeCache = nullptr;
}

// The cache lives between these two callbacks; before the first and after the second,
// GetCurveTypeTreeCache returns null.
StartupShutdownRegistrar s_CurveTypeTreeCacheLifetime(&CreateCurveTypeTreeCache, &DestroyCurveTypeTreeCache, 0);

// The ELF (PJW) hash; characters are taken as signed bytes.
std::uint32_t ElfHashSigned(std::string_view text)
{
    std::uint32_t h = 0;
    for (const char c : text)
    {
        // For "ab" the first step gives 97 and the second 97 * 16 + 98 = 1650. A byte of 0x80 or
        // above is added as a negative number, modulo 2^32, which gives another hash than unsigned
        // characters would.
        h = (h << 4) + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
        const std::uint32_t g = h & 0xF0000000u;
        // Folds the top four bits into bits 4 to 7 and clears them, so the result stays below
        // 2^28.
        h = h ^ g ^ (g >> 24);
    }
    return h;
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    // substr shortens to what the text has, so a text shorter than the prefix simply compares
    // unequal.
    return text.substr(0, prefix.size()) == prefix;
}

// The property's ID when it fits the bind word's 24 bits; tagged built-in
// IDs do not, and a truncated ID would name another property.
bool PropertyIDForBinding(std::string_view name, std::uint32_t& id)
{
    const std::string text(name);
    const std::int32_t full = GetPropertyNameID(text.c_str());
    if (full < 0 || full > 0xFFFFFF)
        return false;
    id = static_cast<std::uint32_t>(full);
    return true;
}

// Reads an optional "[index]." in front, then a property name, then an optional selector.
// "[2]._Color.g" gives material 2, property "_Color" and component 1; "_Cutoff" gives material 0
// and a plain float.
bool ResolveMaterialProperty(std::string_view attribute, std::uint64_t& address, std::uint32_t& bindWord)
{
    std::string_view rest = attribute;
    long materialIndex = 0;
    if (!rest.empty() && rest.front() == '[')
    {
        const std::size_t dot = rest.find('.');
        if (dot == std::string_view::npos)
            return false;
        // The closing bracket is still in this text; atol stops at it. Text without leading digits
        // gives index 0.
        const std::string number(rest.substr(1, dot - 1));
        materialIndex = std::atol(number.c_str());
        rest = rest.substr(dot + 1);
    }
    std::uint32_t propertyID = 0;
    const std::size_t dot = rest.find('.');
    if (dot == std::string_view::npos)
    {
        if (!PropertyIDForBinding(rest, propertyID))
            return false;
        // For material bindings the address is a material index, not a memory address. An index of
        // -1 becomes 4294967295 here, which InstanceMaterialForCurve turns down as out of range.
        address = static_cast<std::uint32_t>(materialIndex);
        bindWord = kCurveBindMaterialFloat | (propertyID << 4);
        return true;
    }
    // A name that ends in its dot has no selector to read.
    if (dot + 1 >= rest.size())
        return false;
    const char selector = rest[dot + 1];
    const char last = attribute.back();
    const bool selectorIsLast = dot + 2 == rest.size();
    std::uint32_t kind = kCurveBindMaterialVectorComponent;
    std::uint32_t component = 0;
    switch (selector)
    {
    case 'x': component = 0; break;
    case 'y': component = 1; break;
    case 'z': component = 2; break;
    case 'w': component = 3; break;
    case 'r':
        // Only a lone 'r': "red" and "rx" name nothing.
        if (!selectorIsLast)
            return false;
        component = 0;
        break;
    case 'g': component = 1; break;
    case 'b': component = 2; break;
    case 'a': component = 3; break;
    // Scale and offset share four components: scale x and y are 0 and 1, offset x and y are 2 and
    // 3. The last character of the whole attribute picks the axis, so "_MainTex.offset.x" gives 2,
    // and an ending other than x counts as y.
    case 's':
        kind = kCurveBindTextureScaleOffsetComponent;
        component = last == 'x' ? 0 : 1;
        break;
    case 'o':
        kind = kCurveBindTextureScaleOffsetComponent;
        component = last == 'x' ? 2 : 3;
        break;
    default: return false;
    }
    if (!PropertyIDForBinding(rest.substr(0, dot), propertyID))
        return false;
    address = static_cast<std::uint32_t>(materialIndex);
    // The kind sits in the low four bits, the property ID in bits 4 to 27 and the component from
    // bit 28. ID 5 with component 2 adds 0x20000050 to the kind.
    bindWord = kind | (propertyID << 4) | (component << 28);
    return true;
}

SkinnedMeshRenderer* FindSkinnedRenderer(Object& component)
{
    // Until SetBlendShapeRendererLookup has installed a function, blend shape curves neither
    // resolve nor get written.
    return s_BlendShapeRendererLookup != nullptr ? s_BlendShapeRendererLookup(component) : nullptr;
}

bool ResolveBlendShape(Object& target, std::string_view attribute, std::uint32_t& bindWord)
{
    SkinnedMeshRenderer* renderer = FindSkinnedRenderer(target);
    const Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
    if (mesh == nullptr)
        return false;
    // The caller has already matched the prefix, which makes this substr valid: "blendShape.Smile"
    // looks for the channel "Smile".
    const int channel = mesh->GetBlendShapeChannelIndex(attribute.substr(kBlendShapePrefix.size()));
    if (channel < 0)
        return false;
    // Only the channel's index is kept, as found in the mesh the renderer has now. A renderer that
    // is given another mesh needs a new binding, since the same index may be a different shape
    // there.
    bindWord = kCurveBindBlendShape | (static_cast<std::uint32_t>(channel) << 4);
    return true;
}

bool ResolveSerializedField(CurveTypeTreeCache& cache, Object& target, std::string_view attribute,
                            std::uint64_t& address, std::uint32_t& bindWord)
{
    address = 0;
    bindWord = 0;
    const TypeTree& tree = cache.GetTree(target);
    const TypeTreeCursor node = tree.Root().FindChildByPath(attribute);
    if (!node)
        return false;
    const std::int32_t offset = node.GetByteOffset();
    if (offset == -1)
        return false;
    // Script fields (bit 31) live in the managed instance, which only script
    // components have.
    if ((static_cast<std::uint32_t>(offset) & 0x80000000u) != 0)
        return false;
    const char* type = node.Type();
    // Stays unbound for every type not named below, an int for example, and the binding then fails
    // rather than writing a float over a field of another type.
    std::uint32_t kind = kCurveBindUnbound;
    if (std::strcmp(type, "float") == 0)
        kind = kCurveBindFloat;
    else if (std::strcmp(type, "bool") == 0)
        kind = kCurveBindBool;
    else if (std::strcmp(type, "UInt8") == 0 && (node.GetNode().m_MetaFlag & kMetaFlagBooleanValue) != 0)
        kind = kCurveBindBool;
    else if (std::strcmp(type, "PPtr<Material>") == 0)
        kind = kCurveBindMaterialReference;
    else if (std::strcmp(type, "PPtr<Sprite>") == 0)
        kind = kCurveBindSpriteReference;
    if (kind == kCurveBindUnbound)
        return false;
    // The offset counts from the start of the object, so the shared tree of a class serves all its
    // instances; only this sum is particular to the target.
    address = reinterpret_cast<std::uintptr_t>(&target) + static_cast<std::uint32_t>(offset);
    bindWord = kind;
    return true;
}

bool ResolveScriptField(Object& target, std::string_view attribute, std::uint64_t& address,
                        std::uint32_t& bindWord)
{
    auto* behaviour = dynamic_cast<MonoBehaviour*>(&target);
    // Without a managed instance there is no memory to bind to, so the curve stays unbound until a
    // later binding finds one.
    ScriptingObjectPtr instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
    if (instance == nullptr)
        return false;
    TypeTree tree;
    GenerateTypeTree(target, tree, kTransferNoFlags);
    const TypeTreeCursor node = tree.Root().FindChildByPath(attribute);
    if (!node)
        return false;
    const auto offset = static_cast<std::uint32_t>(node.GetByteOffset());
    // The -1 needs its own test: as 0xFFFFFFFF it has bit 31 set too and would pass for a script
    // field. Offsets without that bit belong to the native object, not to the instance.
    if (node.GetByteOffset() == -1 || (offset & 0x80000000u) == 0)
        return false;
    const char* type = node.Type();
    std::uint32_t kind = kCurveBindUnbound;
    if (std::strcmp(type, "float") == 0)
        kind = kCurveBindFloat;
    else if (std::strcmp(type, "bool") == 0 ||
             (std::strcmp(type, "UInt8") == 0 && (node.GetNode().m_MetaFlag & kMetaFlagBooleanValue) != 0))
        kind = kCurveBindBool;
    if (kind == kCurveBindUnbound)
        return false;
    // Bit 31 is only the marker and is removed: 0x80000010 means 16 bytes from the start of the
    // instance. The address is good only while the instance stays where it is.
    address = reinterpret_cast<std::uintptr_t>(instance) + (offset & ~0x80000000u);
    bindWord = kind;
    return true;
}

// Stops at the first marked transform on each branch. If a parent and its child are both animated,
// only the parent is listed, because its change announcement covers the subtree.
void CollectAnimatedTransformsBelow(Transform& transform, dynamic_array<Transform*>& list)
{
    if (transform.HasAnimatedMark())
    {
        list.push_back(&transform);
        return;
    }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        CollectAnimatedTransformsBelow(transform.GetChild(i), list);
}

Orvix::Material* InstanceMaterialForCurve(const CurveTarget& target)
{
    auto* renderer = dynamic_cast<Renderer*>(target.targetObject);
    if (renderer == nullptr)
        return nullptr;
    const std::uint32_t index = static_cast<std::uint32_t>(target.address);
    // Tested at every write, not just at binding, as the renderer may have fewer materials by now.
    if (index >= static_cast<std::uint32_t>(renderer->GetMaterialCount()))
        return nullptr;
    return renderer->GetOrCreateInstanceMaterial(static_cast<int>(index), false);
}

// Turns a curve value into on or off for bools and active flags. 0.001 and everything nearer to
// zero is off, while -1 is on; a NaN fails both comparisons and is off.
bool IsNonZeroCurveValue(float value)
{
    return value > 0.001f || value < -0.001f;
}
} // namespace

// Must run after path and attribute are set and before the key is looked up or added. Class ID and
// script are not mixed in, so keys that differ only there start at the same slot and are separated
// by the full comparison.
void HashCurveBindingKey(CurveBindingKey& key)
{
    std::uint32_t h = ElfHashSigned(key.path);
    h ^= 4u;
    h ^= ElfHashSigned(key.attribute);
    // Hash 0 marks a free bucket and Find refuses anything below 2, so a real key is lifted to at
    // least 2.
    key.hash = h < 2 ? 2 : h;
}

CurveKeyLookup::CurveKeyLookup() : m_Buckets(kMemTempAlloc) {}

// Returns the key's bucket, or the free one where it belongs. The table must have buckets and at
// least one of them free; otherwise the loop would not end for an absent key.
std::size_t CurveKeyLookup::FindSlot(const CurveBindingKey& key, bool& found) const
{
    const std::size_t mask = m_Buckets.size() - 1;
    std::size_t slot = key.hash & mask;
    for (std::size_t probe = 1;; ++probe)
    {
        const Entry& entry = m_Buckets[slot];
        if (entry.key.hash == 0)
        {
            found = false;
            return slot;
        }
        if (entry.key == key)
        {
            found = true;
            return slot;
        }
        // The step grows by one each time: from slot 2047 of 2048 the search goes to 0, 2 and 5.
        // With a power-of-two size this sequence reaches every bucket.
        slot = (slot + probe) & mask;
    }
}

int CurveKeyLookup::Find(const CurveBindingKey& key) const
{
    // A key that was never hashed counts as absent; with hash 0 it could not be told from a free
    // bucket.
    if (m_Buckets.empty() || key.hash < 2)
        return -1;
    bool found = false;
    const std::size_t slot = FindSlot(key, found);
    return found ? static_cast<int>(m_Buckets[slot].index) : -1;
}

void CurveKeyLookup::Reset()
{
    // Room for 1024 keys at half load, so that usual rebuilds never rehash.
    m_Buckets.clear();
    m_Buckets.resize(2 * kInitialKeyRoom, EmptyEntry());
    m_Count = 0;
}

CurveKeyLookup::Entry CurveKeyLookup::EmptyEntry()
{
    Entry empty;
    empty.key.classID = -1;
    return empty;
}

void CurveKeyLookup::Grow()
{
    dynamic_array<Entry> old(kMemTempAlloc);
    old.swap(m_Buckets);
    const std::size_t size = old.empty() ? 2 * kInitialKeyRoom : 2 * old.size();
    m_Buckets.resize(size, EmptyEntry());
    for (const Entry& entry : old)
    {
        if (!IsUsedBucket(entry))
            continue;
        bool found = false;
        // The slot is computed anew because the mask has changed, but the entry is copied with its
        // index, so numbers already handed out by Add stay valid.
        m_Buckets[FindSlot(entry.key, found)] = entry;
    }
}

std::uint32_t CurveKeyLookup::Add(const CurveBindingKey& key)
{
    if (m_Buckets.empty())
        Grow();
    bool found = false;
    std::size_t slot = FindSlot(key, found);
    // A key shared by several curves keeps the number from its first addition, so they all drive
    // one target.
    if (found)
        return m_Buckets[slot].index;
    // At most half full, so every probe sequence ends at a free bucket.
    if (2 * (m_Count + 1) > m_Buckets.size())
    {
        Grow();
        // The slot found before belongs to the old table. With 2048 buckets the first 1024 keys
        // fit; the 1025th gives 2050 > 2048 and doubles the table to 4096.
        slot = FindSlot(key, found);
    }
    m_Buckets[slot].key = key;
    m_Buckets[slot].index = m_Count;
    // Numbers run from 0 without gaps, which lets BindLegacyCurves use them as positions in its
    // target array.
    return m_Count++;
}

void CreateCurveKeyLookup(CurveKeyLookup& lookup)
{
    lookup.Reset();
}

std::uint32_t AddCurveBindingKey(CurveKeyLookup& lookup, const CurveBindingKey& key)
{
    return lookup.Add(key);
}

CurveTypeTreeCache::CurveTypeTreeCache() = default;
CurveTypeTreeCache::~CurveTypeTreeCache() = default;

// The tree is built from the first object seen of a class and reused for all later ones, so it
// suits only classes whose field layout is the same in every instance.
const TypeTree& CurveTypeTreeCache::GetTree(Object& object)
{
    std::unique_ptr<TypeTree>& slot = m_Trees[object.GetClassID()];
    if (slot == nullptr)
    {
        slot = std::make_unique<TypeTree>();
        GenerateTypeTree(object, *slot, kTransferNoFlags);
    }
    return *slot;
}

CurveTypeTreeCache* GetCurveTypeTreeCache()
{
    return s_CurveTypeTreeCache;
}

void SetBlendShapeRendererLookup(BlendShapeRendererLookup lookup)
{
    s_BlendShapeRendererLookup = lookup;
}

// Tries the special targets first and falls back to the type tree, so an attribute that a special
// case does not know may still bind as an ordinary serialized field. On failure both outputs are
// zero.
bool ResolveCurveTarget(CurveTypeTreeCache& cache, int classID, Object& target, std::string_view attribute,
                        std::uint64_t& address, std::uint32_t& bindWord)
{
    address = 0;
    bindWord = 0;
    if (classID == kGameObjectClassID && attribute == "m_IsActive")
    {
        // No address is needed: the write goes through SetActive on the target object, not into
        // memory.
        bindWord = kCurveBindGameObjectActive;
        return true;
    }
    if (classID == kTransformClassID)
    {
        auto* transform = dynamic_cast<Transform*>(&target);
        if (transform != nullptr)
        {
            // The sampling writes these fields in place and then announces
            // the change once per animated subtree.
            if (attribute == "m_LocalPosition")
            {
                address = reinterpret_cast<std::uintptr_t>(&transform->GetLocalPosition());
                bindWord = kCurveBindLocalPosition;
                return true;
            }
            if (attribute == "m_LocalScale")
            {
                address = reinterpret_cast<std::uintptr_t>(&transform->GetLocalScale());
                bindWord = kCurveBindLocalScale;
                return true;
            }
            if (attribute == "m_LocalRotation")
            {
                address = reinterpret_cast<std::uintptr_t>(&transform->GetLocalRotation());
                bindWord = kCurveBindLocalRotation;
                return true;
            }
        }
    }
    if (classID == kRendererMaterialClassID)
    {
        if (!ResolveMaterialProperty(attribute, address, bindWord))
        {
            address = 0;
            bindWord = 0;
            return false;
        }
        return true;
    }
    // When the mesh has no such channel the attribute is not given up here but goes on to the
    // field lookup below.
    if (classID == kSkinnedMeshRendererClassID && StartsWith(attribute, kBlendShapePrefix) &&
        ResolveBlendShape(target, attribute, bindWord))
        return true;
    // A script component's fields depend on its script: its tree is made
    // for this binding alone and its fields live in the managed instance.
    if (classID == kScriptComponentClassID || target.GetClassID() == kScriptComponentClassID)
        return ResolveScriptField(target, attribute, address, bindWord);
    return ResolveSerializedField(cache, target, attribute, address, bindWord);
}

// Returns false when the target cannot take the value. The target object must still be alive, as
// its address and pointer are used just as the binding stored them.
bool WriteCurveTargetFloat(const CurveTarget& target, float value)
{
    switch (GetCurveBindKind(target.bindWord))
    {
    case kCurveBindFloat:
        // A plain memory write: no setter runs, so the object itself is not told of the change.
        std::memcpy(reinterpret_cast<void*>(static_cast<std::uintptr_t>(target.address)), &value, sizeof(float));
        return true;
    case kCurveBindBool:
        *reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(target.address)) =
            IsNonZeroCurveValue(value) ? 1 : 0;
        return true;
    case kCurveBindBlendShape:
    {
        SkinnedMeshRenderer* renderer =
            target.targetObject != nullptr ? FindSkinnedRenderer(*target.targetObject) : nullptr;
        if (renderer == nullptr)
            return false;
        renderer->SetShapeWeight(GetCurveBindIndex(target.bindWord), value);
        return true;
    }
    case kCurveBindGameObjectActive:
    {
        auto* gameObject = dynamic_cast<Orvix::GameObject*>(target.targetObject);
        if (gameObject == nullptr)
            return false;
        gameObject->SetActive(IsNonZeroCurveValue(value));
        return true;
    }
    case kCurveBindMaterialFloat:
    case kCurveBindMaterialVectorComponent:
    case kCurveBindTextureScaleOffsetComponent:
    {
        Orvix::Material* material = InstanceMaterialForCurve(target);
        if (material == nullptr)
            return false;
        const auto propertyID = static_cast<std::int32_t>(GetCurveBindIndex(target.bindWord));
        const int component = GetCurveBindComponent(target.bindWord);
        const std::uint32_t kind = GetCurveBindKind(target.bindWord);
        if (kind == kCurveBindMaterialFloat)
            material->SetFloat(propertyID, value);
        else if (kind == kCurveBindMaterialVectorComponent)
            material->SetColorComponent(propertyID, component, value);
        else
            material->SetTextureScaleOffsetComponent(propertyID, component, value);
        return true;
    }
    // Positions, rotations, scales and object references are more than one float can express; they
    // end here with unbound targets.
    default: return false;
    }
}

void ClearAnimatedMark(Transform& root)
{
    root.SetAnimatedMark(false);
    for (int i = 0; i < root.GetChildrenCount(); ++i)
        ClearAnimatedMark(root.GetChild(i));
}

void CollectAnimatedTransforms(Transform& root, dynamic_array<Transform*>& list)
{
    CollectAnimatedTransformsBelow(root, list);
}

void BindLegacyCurves(CurveTypeTreeCache& cache, const CurveKeyLookup& lookup, Transform& root,
                      dynamic_array<CurveTarget>& targets, dynamic_array<Transform*>& animatedTransforms,
                      std::uint32_t& animatedMask)
{
    // Targets are ordered by key number, not by bucket, so the caller can find a curve's target
    // with the number that Add returned.
    targets.resize(lookup.GetKeyCount());
    animatedTransforms.clear();
    animatedMask = 0;
    // Marks from an earlier binding must go first, or transforms that no curve drives any more
    // would still be collected.
    ClearAnimatedMark(root);
    for (const CurveKeyLookup::Entry& entry : lookup.GetBuckets())
    {
        if (!CurveKeyLookup::IsUsedBucket(entry))
            continue;
        CurveTarget& target = targets[entry.index];
        // Reset before the first check, so that every early exit below leaves a cleanly unbound
        // target instead of values kept from an earlier binding.
        target.targetInstanceID = kInstanceIDNone;
        target.address = 0;
        target.bindWord = 0;
        target.targetObject = nullptr;

        const CurveBindingKey& key = entry.key;
        Transform* transform = Transform::FindRelativeTransformWithPath(root, key.path, false);
        if (transform == nullptr)
            continue;
        Orvix::GameObject* gameObject = transform->GetGameObjectPtr();
        if (gameObject == nullptr)
            continue;
        Object* object = nullptr;
        // A material is not a component, so its curves bind to the renderer on the game object;
        // the material itself is picked by index at each write.
        if (key.classID == kRendererMaterialClassID)
            object = gameObject->QueryComponentForBinding(kRendererClassID, nullptr);
        else if (key.classID == kGameObjectClassID)
            object = gameObject;
        else
            object = gameObject->QueryComponentForBinding(
                key.classID, key.classID == kScriptComponentClassID ? DereferencePPtr(key.script) : nullptr);
        if (object == nullptr)
            continue;
        std::uint64_t address = 0;
        std::uint32_t bindWord = 0;
        if (!ResolveCurveTarget(cache, key.classID, *object, key.attribute, address, bindWord))
            continue;
        if (key.classID == kTransformClassID)
        {
            // Reached only once the attribute has resolved, so a curve with a misspelt field does
            // not mark its transform as animated.
            transform->SetAnimatedMark(true);
            // Matching by prefix lets a curve on a single part, such as "m_LocalPosition.x", count
            // as well. Bits add up over all curves: position and scale together give 1 | 8 = 9.
            if (StartsWith(key.attribute, "m_LocalRotation"))
                animatedMask |= 2;
            else if (StartsWith(key.attribute, "m_LocalPosition"))
                animatedMask |= 1;
            else if (StartsWith(key.attribute, "m_LocalScale"))
                animatedMask |= 8;
        }
        target.targetInstanceID = object->GetInstanceID();
        target.address = address;
        target.bindWord = bindWord;
        target.targetObject = object;
    }
    // Has to follow the loop: the topmost marked transforms are known only when every key has set
    // its mark.
    CollectAnimatedTransforms(root, animatedTransforms);
}
