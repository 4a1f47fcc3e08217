// Binding of legacy clip curves to what they animate. A curve names its
// target by text: a '/'-separated path below the animated object, a class ID
// and an attribute. The Animation component gathers the distinct keys of all
// its clips in a CurveKeyLookup, numbers them in order of first appearance,
// and BindLegacyCurves resolves each to a CurveTarget: a Transform field, a
// serialized field, a GameObject's activity, a blend-shape weight or a
// material property. Main thread, inside the component's rebuild and update.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Core/Objects/InstanceID.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>

class Object;
class SkinnedMeshRenderer;
class Transform;
class TypeTree;

// Low four bits of a CurveTarget's bind word.
enum CurveBindKind : std::uint32_t
{
    kCurveBindUnbound = 0,
    kCurveBindLocalPosition = 1,
    kCurveBindLocalRotation = 2,
    kCurveBindLocalScale = 3,
    kCurveBindFloat = 5,
    kCurveBindBool = 6,
    kCurveBindBlendShape = 7,
    kCurveBindGameObjectActive = 8,
    kCurveBindMaterialReference = 9,
    kCurveBindSpriteReference = 10,
    kCurveBindMaterialFloat = 11,
    kCurveBindMaterialVectorComponent = 12,
    kCurveBindTextureScaleOffsetComponent = 13,
};

inline std::uint32_t GetCurveBindKind(std::uint32_t bindWord)
{
    return bindWord & 0xFu;
}
// Bits 4-27: the blend-shape channel or the shader property name ID.
inline std::uint32_t GetCurveBindIndex(std::uint32_t bindWord)
{
    return (bindWord >> 4) & 0xFFFFFFu;
}
// Bits 28-31: the component of the material vector and texture kinds.
inline int GetCurveBindComponent(std::uint32_t bindWord)
{
    return static_cast<int>(bindWord >> 28);
}

// One distinct curve target as the clips name it. The texts point into the
// clips (or are literals) and must outlive the lookup that holds the key.
struct CurveBindingKey
{
    std::string_view path;
    std::string_view attribute;
    std::int32_t classID = 0;
    // The script asset of a script component curve, by identity; 0 for
    // engine classes.
    InstanceID script = kInstanceIDNone;
    // From HashCurveBindingKey; never 0 or 1 once computed.
    std::uint32_t hash = 0;

    bool operator==(const CurveBindingKey& other) const
    {
        return hash == other.hash && classID == other.classID && path == other.path &&
               attribute == other.attribute && script == other.script;
    }
};

// The ELF hash of the path (characters sign-extended), XOR 4, XOR the ELF
// hash of the attribute; raised to 2 when below, since 0 and 1 are the
// lookup's reserved keys and 0 also means "not computed" in the clip curves.
void HashCurveBindingKey(CurveBindingKey& key);

// Open-addressing map from hashed keys to curve indices, in temporary memory,
// alive for one rebuild of a component's bindings. The empty key is hash 0
// (class -1, empty texts) and the deleted key hash 1; keys are never erased.
class CurveKeyLookup
{
public:
    struct Entry
    {
        CurveBindingKey key;
        std::uint32_t index = 0;
    };

    CurveKeyLookup();

    // Empty, with room for 1024 keys.
    void Reset();
    // The key's index (keys must be hashed), or -1.
    int Find(const CurveBindingKey& key) const;
    // An existing equal key's index, else the key is added with the next index.
    std::uint32_t Add(const CurveBindingKey& key);
    std::uint32_t GetKeyCount() const { return m_Count; }
    // Every bucket; free ones hold hash 0 or 1.
    const dynamic_array<Entry>& GetBuckets() const { return m_Buckets; }
    static bool IsUsedBucket(const Entry& entry) { return entry.key.hash > 1; }

private:
    static Entry EmptyEntry();
    void Grow();
    std::size_t FindSlot(const CurveBindingKey& key, bool& found) const;

    dynamic_array<Entry> m_Buckets;
    std::uint32_t m_Count = 0;
};

// Prepares an empty lookup with room for 1024 keys.
void CreateCurveKeyLookup(CurveKeyLookup& lookup);
std::uint32_t AddCurveBindingKey(CurveKeyLookup& lookup, const CurveBindingKey& key);

// One bound curve of a component: what a sampled value is written to.
struct CurveTarget
{
    // The target's ID when bound (0 otherwise): a destroyed or replaced
    // target shows as a different object under this ID.
    InstanceID targetInstanceID = kInstanceIDNone;
    // The value's address in the target, or for the material kinds the
    // material index in the low 32 bits.
    std::uint64_t address = 0;
    std::uint32_t bindWord = 0;
    // Bit k: active state k animates this curve; kept by the sampling.
    std::uint32_t stateMask = 0;
    Object* targetObject = nullptr;
};

// Serialized layouts by the class of the object they were generated from.
// Keyed by the found component's own class, not by the class a curve names:
// a curve of a base class may find components of different derived classes,
// and an offset taken from one class's tree must never be applied to
// another's object. Lives from start-up to shut-down.
class CurveTypeTreeCache
{
public:
    CurveTypeTreeCache();
    ~CurveTypeTreeCache();
    CurveTypeTreeCache(const CurveTypeTreeCache&) = delete;
    CurveTypeTreeCache& operator=(const CurveTypeTreeCache&) = delete;

    // The tree of the object's class, generated from it on first use.
    const TypeTree& GetTree(Object& object);
    std::size_t GetTreeCount() const { return m_Trees.size(); }

private:
    std::map<int, std::unique_ptr<TypeTree>> m_Trees;
};

// Null outside start-up and shut-down.
CurveTypeTreeCache* GetCurveTypeTreeCache();

// Resolves every key of the lookup to targets[index] below root; fills the
// topmost animated transforms and the mask of animated transform fields
// (1 position, 2 rotation, 8 scale). Unbound targets keep kind 0.
void BindLegacyCurves(CurveTypeTreeCache& cache, const CurveKeyLookup& lookup, Transform& root,
                      dynamic_array<CurveTarget>& targets, dynamic_array<Transform*>& animatedTransforms,
                      std::uint32_t& animatedMask);
// The target of (class ID, attribute) on the object found for it; false
// leaves it unbound (address and bind word 0).
bool ResolveCurveTarget(CurveTypeTreeCache& cache, int classID, Object& target, std::string_view attribute,
                        std::uint64_t& address, std::uint32_t& bindWord);
// Writes a sampled value to a target of a non-transform kind; false when
// nothing was written.
bool WriteCurveTargetFloat(const CurveTarget& target, float value);

// Clears the animated mark over root's hierarchy.
void ClearAnimatedMark(Transform& root);
// Appends the topmost marked transform of every marked subtree, depth first
// in child order.
void CollectAnimatedTransforms(Transform& root, dynamic_array<Transform*>& list);

// How blend-shape curves reach the skinning state of a skinned renderer
// component (class 137). Whatever owns that component class installs the
// lookup; while none is installed blend-shape curves find no channel and
// fall through to the serialized fields. Null uninstalls.
typedef SkinnedMeshRenderer* (*BlendShapeRendererLookup)(Object& component);
void SetBlendShapeRendererLookup(BlendShapeRendererLookup lookup);
