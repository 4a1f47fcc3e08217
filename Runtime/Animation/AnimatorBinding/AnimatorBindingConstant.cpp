/*
 * Connects the curves of a clip binding set to the scene transforms and properties they drive, and
 * reads those objects' current values as defaults. Both creation modes collect the hierarchy as
 * entries of path hash and skeleton node, resolve bindings against them, optionally drop trailing
 * constant curves, and finish in one shared step. Value slots are not stored with transform
 * targets: they come from counting bindings per attribute in order, so each loop that counts must
 * step identically. Bound objects are watched through their events, with the record's address as
 * user data, so a destroyed object's pointers are cleared and the record must unwatch before it is
 * freed.
 */
#include "Runtime/Animation/AnimatorBinding/AnimatorBindingConstant.h"

#include "Runtime/Animation/AnimatorBinding/Internal/BindingAllocation.h"
#include "Runtime/Animation/AnimatorBinding/TransformPathHash.h"
#include "Runtime/Animation/ClipBinding/ClipBindingConstant.h"
#include "Runtime/Animation/Kinevra/ControllerConstant.h"
#include "Runtime/Animation/Kinevra/Evaluation/AvatarConstant.h"
#include "Runtime/Animation/Kinevra/Evaluation/ClipBindingSet.h"
#include "Runtime/Animation/Kinevra/HumanRig.h"
#include "Runtime/Animation/Kinevra/Skeleton.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "Runtime/Animation/Kinevra/ValueArrayConstant.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
using animator_binding::FreeElements;
using animator_binding::kRectTransformClassID;
using animator_binding::NewElements;
using kinevra::memory::Allocator;

// Absolute difference allowed per component before a constant curve counts as different from the
// current value: 1.0 against 1.000005 is equal, 1.0 against 1.0001 is not.
constexpr float kConstantTolerance = 0.00001f;

// A null avatar is allowed and gives a null skeleton, so callers can run without an avatar.
const SkeletonConstant* SkeletonOf(const AvatarConstant* avatar)
{
    return avatar != nullptr ? avatar->m_AvatarSkeleton.Get() : nullptr;
}

// Zero without an avatar or skeleton. Loops and range checks bounded by this count therefore never
// reach a null skeleton.
std::uint32_t NodeCountOf(const AvatarConstant* avatar)
{
    const SkeletonConstant* skeleton = SkeletonOf(avatar);
    return skeleton != nullptr ? skeleton->m_NodeCount : 0;
}

// The avatar nodes of the human bones, in bone order.
std::vector<std::int32_t> HumanBoneNodes(const AvatarConstant* avatar)
{
    std::vector<std::int32_t> nodes;
    const human::HumanRig* human = avatar != nullptr ? avatar->m_Human.Get() : nullptr;
    if (human == nullptr)
        return nodes;
    const std::int32_t* map = avatar->m_HumanToAvatarMap.Get();
    const std::uint32_t nodeCount = NodeCountOf(avatar);
    // Each bone index is a rig node that the map turns into an avatar node. Bones that are
    // unmapped or out of range are skipped, so a position in the result is not a bone number: bone
    // indices {0, -1, 2} with map {5, 6, 7} give {5, 7}.
    for (std::int32_t rigNode : human->boneIndex)
    {
        if (rigNode < 0 || map == nullptr ||
            std::uint32_t(rigNode) >= avatar->m_HumanToAvatarMapCount)
            continue;
        const std::int32_t node = map[rigNode];
        if (node >= 0 && std::uint32_t(node) < nodeCount)
            nodes.push_back(node);
    }
    return nodes;
}

bool Contains(const std::vector<std::int32_t>& nodes, std::int32_t node)
{
    return std::find(nodes.begin(), nodes.end(), node) != nodes.end();
}

std::vector<TransformPathEntry> Collect(Transform& root, const AvatarConstant* avatar,
                                        SkeletonLookup lookup)
{
    std::vector<TransformPathEntry> entries;
    CollectTransformPathHashes(root, kPathHashRootCrc, entries, avatar, lookup);
    return entries;
}

// When several transforms share a path hash the first collected one wins. Returns -1 when none has
// it.
std::int32_t FirstEntryWithPath(const std::vector<TransformPathEntry>& entries, std::uint32_t hash)
{
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].pathHash == hash)
            return std::int32_t(i);
    return -1;
}

std::int32_t FirstEntryWithNode(const std::vector<TransformPathEntry>& entries, std::int32_t node)
{
    // Entries without a skeleton node carry -1 as their index, so searching for -1 would return an
    // unrelated transform.
    if (node < 0)
        return -1;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].skeletonIndex == node)
            return std::int32_t(i);
    return -1;
}

std::int32_t NodeWithID(const AvatarConstant* avatar, std::uint32_t id)
{
    const SkeletonConstant* skeleton = SkeletonOf(avatar);
    return skeleton != nullptr ? FindSkeletonNode(*skeleton, id) : -1;
}

// Number of default values a constant transform curve takes up: four for a rotation, three for a
// position or scale. CountTransformBindingsToEvaluate steps through the packed defaults with it.
std::uint32_t FloatCountOf(std::uint32_t attribute)
{
    return attribute == kBindLocalRotation ? 4 : 3;
}

bool IsRectTransform(const Object* object)
{
    return object != nullptr && object->IsDerivedFrom(kRectTransformClassID);
}

// ---- watching bound objects ----

void WatchObject(Object* object, ObjectEventCallback callback, void* record)
{
    // One object is often bound by several curves, for instance position and rotation of the same
    // transform. The check keeps it to one registration per record.
    if (object != nullptr && !object->HasEvent(callback, record))
        object->AddEvent(callback, record);
}

// Counterpart of WatchObject. The check lets an object that appears in several targets be
// unwatched on the first visit and skipped on the next, and lets a record that was never watched
// be torn down.
void UnwatchObject(Object* object, ObjectEventCallback callback, void* record)
{
    if (object != nullptr && object->HasEvent(callback, record))
        object->RemoveEvent(callback, record);
}

// Clears the pointers to a destroyed transform but leaves the arrays and their counts as they are,
// so node and exposed indices stay valid and readers must expect null entries.
void OnSkeletonObjectEvent(void* userData, Object* object, int eventType)
{
    if (eventType != kObjectEventDestroyed)
        return;
    auto* binding = static_cast<SkeletonTransformBinding*>(userData);
    for (std::uint32_t i = 0; i < binding->nodeCount; ++i)
        if (binding->transforms[i] == object)
            binding->transforms[i] = nullptr;
    for (std::uint32_t i = 0; i < binding->exposedCount; ++i)
        if (binding->exposed[i].transform == object)
            binding->exposed[i].transform = nullptr;
}

void ClearTargetsOf(GenericCurveTarget* targets, std::uint32_t count, const Object* object,
                    bool keepKind)
{
    for (std::uint32_t i = 0; i < count; ++i)
        if (targets[i].targetObject == object)
        {
            // A transform target keeps its attribute so that the targets after
            // it stay on their value slots.
            const std::int32_t kind = keepKind ? targets[i].kind : kCurveTargetUnbound;
            // The reset wipes the kind too, which is why it is read beforehand and written back
            // afterwards.
            targets[i] = GenericCurveTarget();
            targets[i].kind = kind;
        }
}

// Transform targets keep their kind because ReadDefaultValues derives slots by counting kinds.
// Float and object reference targets use their array index as the slot, so they can become unbound
// without shifting their neighbours.
void OnConstantObjectEvent(void* userData, Object* object, int eventType)
{
    if (eventType != kObjectEventDestroyed)
        return;
    auto* constant = static_cast<AnimatorBindingConstant*>(userData);
    ClearTargetsOf(constant->transformTargets, constant->transformTargetCount, object, true);
    ClearTargetsOf(constant->floatTargets, constant->floatTargetCount, object, false);
    ClearTargetsOf(constant->objectReferenceTargets, constant->objectReferenceTargetCount, object,
                   false);
}

// Visits each stored pointer, including null ones and repeats; the visitor has to cope with both,
// as WatchObject and UnwatchObject do.
template <class Visit> void ForEachWatched(const SkeletonTransformBinding& binding, Visit visit)
{
    for (std::uint32_t i = 0; i < binding.nodeCount; ++i)
        visit(binding.transforms[i]);
    for (std::uint32_t i = 0; i < binding.exposedCount; ++i)
        visit(binding.exposed[i].transform);
}

template <class Visit> void ForEachWatched(const AnimatorBindingConstant& constant, Visit visit)
{
    for (std::uint32_t i = 0; i < constant.transformTargetCount; ++i)
        visit(constant.transformTargets[i].targetObject);
    for (std::uint32_t i = 0; i < constant.floatTargetCount; ++i)
        visit(constant.floatTargets[i].targetObject);
    for (std::uint32_t i = 0; i < constant.objectReferenceTargetCount; ++i)
        visit(constant.objectReferenceTargets[i].targetObject);
}

// ---- records ----

SkeletonTransformBinding* NewSkeletonBinding(std::uint32_t nodeCount, Allocator& allocator)
{
    SkeletonTransformBinding* binding = NewElements<SkeletonTransformBinding>(allocator, 1);
    if (binding == nullptr)
        return nullptr;
    binding->transforms = NewElements<Transform*>(allocator, nodeCount);
    if (nodeCount != 0 && binding->transforms == nullptr)
    {
        DestroySkeletonTransformBinding(binding, allocator);
        return nullptr;
    }
    // Set only once the array exists, because DestroySkeletonTransformBinding walks the array by
    // this count on the failure path above.
    binding->nodeCount = nodeCount;
    return binding;
}

// Also takes a half-built workspace from CreateWorkspace. The avatar, layers and animation set are
// borrowed and not freed here, and ReadDefaultValues reads the avatar again, so it has to outlive
// the workspace.
void DestroyWorkspace(AnimatorBindingWorkspace* workspace, Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    DestroyValueArray(workspace->defaultValues, allocator);
    DestroyValueArrayConstant(workspace->valueConstant, allocator);
    FreeElements(workspace->nodeBindings, allocator);
    FreeElements(workspace->layerFlags, allocator);
    workspace->~AnimatorBindingWorkspace();
    allocator.Deallocate(workspace);
}

// Does the layer reach the avatar's root node.
bool LayerReachesRoot(const LayerConstant* layer, std::uint32_t rootID)
{
    const SkeletonMask* mask = layer != nullptr ? layer->m_SkeletonMask.Get() : nullptr;
    // A layer without a mask, or with an empty one, affects the whole skeleton. A mask that has
    // elements but does not list the root excludes it.
    if (mask == nullptr || mask->m_Count == 0)
        return true;
    for (std::uint32_t i = 0; i < mask->m_Count; ++i)
        if (mask->m_Data.Get()[i].m_PathHash == rootID)
            return mask->m_Data.Get()[i].m_Weight > 0.0f;
    return false;
}

// Allocates the value arrays, one slot triple per avatar node and one root flag per layer. The
// triples are filled later by AssignNodeSlots. Returns null if the set has no value constant or an
// allocation fails, after freeing what was already built.
AnimatorBindingWorkspace* CreateWorkspace(const ClipBindingConstant& set, std::uint32_t kept,
                                          const AvatarConstant* avatar,
                                          const ControllerConstant* layers, Allocator& allocator)
{
    AnimatorBindingWorkspace* workspace = NewElements<AnimatorBindingWorkspace>(allocator, 1);
    if (workspace == nullptr)
        return nullptr;
    workspace->avatar = avatar;
    workspace->layers = layers;
    workspace->animationSet = set.animationSet;
    const ValueArrayConstant* full = set.animationSet->valueConstant;
    // The full layout minus the transform bindings that were trimmed: 20 values with 8 transform
    // bindings, of which 5 are kept, leave 20 - 8 + 5 = 17. The arithmetic is unsigned, so the
    // layout must hold at least as many values as there are transform bindings.
    const std::uint32_t count =
        full != nullptr ? full->m_Count - set.transformBindingCount + kept : 0;
    // Each step runs only if the ones before it succeeded, so a single failure exit below covers
    // them all.
    bool built = full != nullptr;
    if (built)
    {
        workspace->valueConstant = CopyValueArrayConstant(*full, count, allocator);
        built = workspace->valueConstant != nullptr;
    }
    if (built)
    {
        workspace->defaultValues = CreateValueArray(*workspace->valueConstant, allocator);
        built = workspace->defaultValues != nullptr;
    }
    const std::uint32_t nodeCount = NodeCountOf(avatar);
    if (built && nodeCount != 0)
    {
        workspace->nodeBindings = NewElements<TransformBinding>(allocator, nodeCount);
        workspace->nodeCount = workspace->nodeBindings != nullptr ? nodeCount : 0;
        built = workspace->nodeBindings != nullptr;
    }
    // Without a controller one layer is assumed, and its flag becomes true below. A controller
    // with no layers needs no flags and is not a failure.
    const std::uint32_t layerCount = layers != nullptr ? layers->m_LayerCount : 1;
    if (built && layerCount != 0)
    {
        workspace->layerFlags = NewElements<bool>(allocator, layerCount);
        workspace->layerCount = workspace->layerFlags != nullptr ? layerCount : 0;
        built = workspace->layerFlags != nullptr;
    }
    if (!built)
    {
        DestroyWorkspace(workspace, allocator);
        return nullptr;
    }
    const SkeletonConstant* skeleton = SkeletonOf(avatar);
    const std::int32_t rootNode = avatar != nullptr ? avatar->m_RootMotionBoneIndex : -1;
    // Falls back to 0 when there is no skeleton or the root motion bone is out of range. A layer
    // with a filled mask then counts as reaching the root only if the mask lists hash 0 with a
    // positive weight.
    const std::uint32_t rootID =
        skeleton != nullptr && rootNode >= 0 && std::uint32_t(rootNode) < skeleton->m_IDCount
            ? skeleton->m_ID.Get()[rootNode]
            : 0;
    for (std::uint32_t i = 0; i < workspace->layerCount; ++i)
        workspace->layerFlags[i] =
            layers == nullptr || LayerReachesRoot(layers->m_LayerArray.Get()[i].Get(), rootID);
    return workspace;
}

// The slot triples of the kept transform bindings, by the node each names.
template <class NodeOf>
void AssignNodeSlots(const ClipBindingConstant& set, std::uint32_t kept,
                     AnimatorBindingWorkspace& workspace, NodeOf nodeOf)
{
    // One counter per attribute, so slots run separately for positions, rotations and scales.
    // Bindings in the order position, rotation, position get position slot 0, rotation slot 0 and
    // position slot 1. Each attribute must be one of the three transform kinds, as it indexes this
    // array.
    std::int32_t counters[3] = {};
    for (std::uint32_t i = 0; i < kept; ++i)
    {
        const ClipTransformBinding& binding = set.transformBindings[i];
        // Counted before the node is checked: a binding without a node still owns its slot, and
        // skipping it would shift every later binding of that attribute.
        const std::int32_t slot = counters[binding.attribute - kBindLocalPosition]++;
        const std::int32_t node = nodeOf(i);
        if (node < 0 || std::uint32_t(node) >= workspace.nodeCount)
            continue;
        // If two kept bindings name the same node and attribute, the later slot replaces the
        // earlier one.
        TransformBinding& triple = workspace.nodeBindings[node];
        if (binding.attribute == kBindLocalPosition)
            triple.m_PositionIndex = slot;
        else if (binding.attribute == kBindLocalRotation)
            triple.m_RotationIndex = slot;
        else
            triple.m_ScaleIndex = slot;
    }
}

// Float and object-reference targets through the binding cache.
bool BindPropertyTargets(const ClipBindingConstant& set, AnimatorBindingConstant& constant,
                         const std::vector<TransformPathEntry>& entries,
                         const std::vector<std::int32_t>& floatEntries,
                         const std::vector<std::int32_t>& referenceEntries, Allocator& allocator)
{
    constant.floatTargets = NewElements<GenericCurveTarget>(allocator, set.floatBindingCount);
    constant.objectReferenceTargets =
        NewElements<GenericCurveTarget>(allocator, set.objectReferenceBindingCount);
    if ((set.floatBindingCount != 0 && constant.floatTargets == nullptr) ||
        (set.objectReferenceBindingCount != 0 && constant.objectReferenceTargets == nullptr))
        return false;
    // The counts are set only after both arrays are known to exist, since the destroy path walks
    // the arrays by these counts.
    constant.floatTargetCount = set.floatBindingCount;
    constant.objectReferenceTargetCount = set.objectReferenceBindingCount;
    AnimationBindingCache& cache = GetAnimationBindingCache();
    // A binding whose path matched no transform keeps its freshly created target, so target
    // indices still line up with the binding indices of the set.
    for (std::uint32_t i = 0; i < set.floatBindingCount; ++i)
        if (floatEntries[i] >= 0)
            cache.BindFloatCurve(set.floatBindings[i], *entries[floatEntries[i]].transform,
                                 constant.floatTargets[i]);
    for (std::uint32_t i = 0; i < set.objectReferenceBindingCount; ++i)
        if (referenceEntries[i] >= 0)
            cache.BindObjectReferenceCurve(set.objectReferenceBindings[i],
                                           *entries[referenceEntries[i]].transform,
                                           constant.objectReferenceTargets[i]);
    return true;
}

// A fresh constant for the root with the flags both modes set first: its
// constants are trimmed when every kept binding is animated.
AnimatorBindingConstant* NewConstant(Allocator& allocator, Transform& root, bool trimmed)
{
    AnimatorBindingConstant* constant = NewElements<AnimatorBindingConstant>(allocator, 1);
    if (constant == nullptr)
        return nullptr;
    constant->constantsTrimmed = trimmed;
    // Starts from the root alone. CreateAnimatorBindingConstant later adds the transforms it
    // binds.
    constant->hasRectTransform = IsRectTransform(&root);
    return constant;
}

// Has to run after the targets are filled, because it registers whatever objects they hold at that
// moment. The address of the constant becomes the callback's user data, so the constant must not
// be moved afterwards.
void WatchConstant(AnimatorBindingConstant& constant)
{
    ForEachWatched(constant,
                   [&](Object* object) { WatchObject(object, &OnConstantObjectEvent, &constant); });
}

// The property targets, the workspace with its slot triples, the watching
// and the defaults: what both modes end with. Frees the constant on failure.
template <class NodeOf>
AnimatorBindingConstant*
CompleteConstant(const ClipBindingConstant& set, AnimatorBindingConstant* constant, bool built,
                 const std::vector<TransformPathEntry>& entries,
                 const std::vector<std::int32_t>& floatEntries,
                 const std::vector<std::int32_t>& referenceEntries, std::uint32_t kept,
                 const AvatarConstant* avatar, const ControllerConstant* layers, bool optimized,
                 Allocator& allocator, NodeOf nodeOf)
{
    // The caller passes false when its own allocations failed; the remaining steps are then
    // skipped and the constant is freed below, which gives both modes one failure exit.
    built = built &&
            BindPropertyTargets(set, *constant, entries, floatEntries, referenceEntries, allocator);
    if (built)
    {
        constant->workspace = CreateWorkspace(set, kept, avatar, layers, allocator);
        built = constant->workspace != nullptr;
    }
    if (!built)
    {
        DestroyAnimatorBindingConstant(constant, allocator);
        return nullptr;
    }
    // The triples must be assigned before the defaults are read, because the optimized read uses
    // them to find where each node's pose values go.
    AssignNodeSlots(set, kept, *constant->workspace, nodeOf);
    WatchConstant(*constant);
    ReadDefaultValues(*constant, optimized);
    return constant;
}

// Null for a slot outside the array, which tells ReadDefaultValues to skip the write.
float4* SlotAt(const OffsetPtr<float4>& slots, std::uint32_t count, std::uint32_t index)
{
    return index < count ? slots.Get() + index : nullptr;
}
} // namespace

// Binds the transforms of the human bones and of the first bone's ancestors, indexed by skeleton
// node; other nodes stay null. The default pose is then taken from the bound transforms. Returns
// null when an allocation fails, and the caller releases the result with
// DestroySkeletonTransformBinding.
SkeletonTransformBinding* BindSkeletonTransforms(Transform& root, const AvatarConstant* avatar,
                                                 Allocator& allocator)
{
    const std::vector<TransformPathEntry> entries =
        Collect(root, avatar, SkeletonLookup::kSkeletonIDs);
    const SkeletonConstant* skeleton = SkeletonOf(avatar);
    const std::uint32_t nodeCount = NodeCountOf(avatar);
    SkeletonTransformBinding* binding = NewSkeletonBinding(nodeCount, allocator);
    if (binding == nullptr)
        return nullptr;
    const Orvix::GameObject* gameObject = root.GetGameObjectPtr();
    binding->rootInstanceID = gameObject != nullptr ? gameObject->GetInstanceID() : 0;

    // The human bones and the chain above the first one.
    std::vector<bool> marked(nodeCount, false);
    const std::vector<std::int32_t> bones = HumanBoneNodes(avatar);
    if (!bones.empty())
    {
        // Bounds the climb to the root, so parent links that form a loop cannot keep it running.
        // With parents {-1, 0, 1} and first bone 2 it marks nodes 2, 1 and 0 and stops at -1.
        std::uint32_t guard = 0;
        for (std::int32_t node = bones[0];
             node >= 0 && std::uint32_t(node) < nodeCount && guard <= nodeCount;
             node = skeleton->m_Node.Get()[node].m_ParentId, ++guard)
            marked[node] = true;
        for (std::int32_t node : bones)
            marked[node] = true;
    }
    for (const TransformPathEntry& entry : entries)
    {
        const std::int32_t node = entry.skeletonIndex;
        // The null test makes the first transform found for a node win over later duplicates.
        if (node < 0 || std::uint32_t(node) >= nodeCount || !marked[node] ||
            binding->transforms[node] != nullptr)
            continue;
        binding->transforms[node] = entry.transform;
        // Set here rather than up front, so the mask stays at its initial value when no transform
        // is bound.
        binding->changeMask = kTransformChangePositionRotation;
    }
    if (skeleton != nullptr)
    {
        binding->defaultPose = CreateSkeletonPose(*skeleton, allocator);
        if (binding->defaultPose == nullptr)
        {
            DestroySkeletonTransformBinding(binding, allocator);
            return nullptr;
        }
        // Replaces translation and rotation with the live local values. Scale, and nodes without a
        // transform, keep what CreateSkeletonPose gave them.
        for (std::uint32_t i = 0; i < nodeCount && i < binding->defaultPose->m_Count; ++i)
            if (const Transform* transform = binding->transforms[i])
            {
                const Vector3f& t = transform->GetLocalPosition();
                const Quaternionf& q = transform->GetLocalRotation();
                binding->defaultPose->m_X.Get()[i].t = float4(t.x, t.y, t.z, 0.0f);
                binding->defaultPose->m_X.Get()[i].q = float4(q.x, q.y, q.z, q.w);
            }
    }
    // Watching comes last, when the arrays are filled and no failure exit remains.
    ForEachWatched(*binding,
                   [&](Object* object) { WatchObject(object, &OnSkeletonObjectEvent, binding); });
    return binding;
}

// For a hierarchy whose skeleton is not present as transforms: it records the exposed transforms
// instead of one transform per node. The node count is zero and no default pose is made.
SkeletonTransformBinding* BindOptimizedTransforms(Transform& root, const AvatarConstant* avatar,
                                                  Allocator& allocator)
{
    const std::vector<TransformPathEntry> entries =
        Collect(root, avatar, SkeletonLookup::kExposedIDs);
    std::vector<ExposedTransform> exposed;
    for (const TransformPathEntry& entry : entries)
        if (entry.transform->GetParent() == &root && entry.skeletonIndex != -1)
            exposed.push_back({entry.transform, entry.skeletonIndex, entry.skeletonIndex});
    SkeletonTransformBinding* binding = NewSkeletonBinding(0, allocator);
    if (binding == nullptr)
        return nullptr;
    binding->exposed = NewElements<ExposedTransform>(allocator, exposed.size());
    if (!exposed.empty() && binding->exposed == nullptr)
    {
        DestroySkeletonTransformBinding(binding, allocator);
        return nullptr;
    }
    // Set after the null check, so the failure path does not walk a missing array.
    binding->exposedCount = std::uint32_t(exposed.size());
    std::copy(exposed.begin(), exposed.end(), binding->exposed);
    ForEachWatched(*binding,
                   [&](Object* object) { WatchObject(object, &OnSkeletonObjectEvent, binding); });
    return binding;
}

void DestroySkeletonTransformBinding(SkeletonTransformBinding* binding, Allocator& allocator)
{
    if (binding == nullptr)
        return;
    // Must come before the arrays are freed: they are the list of watched objects, and a callback
    // left registered would later write into the released binding.
    ForEachWatched(*binding,
                   [&](Object* object) { UnwatchObject(object, &OnSkeletonObjectEvent, binding); });
    DestroySkeletonPose(binding->defaultPose, allocator);
    FreeElements(binding->transforms, allocator);
    FreeElements(binding->exposed, allocator);
    binding->~SkeletonTransformBinding();
    allocator.Deallocate(binding);
}

// Returns how many leading transform bindings must be evaluated. The animated ones come first and
// are kept; the constants after them are compared with the current value, and the result ends just
// past the last one that differs. With 4 animated of 8 and only binding 5 differing, the result is
// 6: binding 4 stays although it is equal, while 6 and 7 are dropped. Keeping a prefix leaves the
// slot numbers of the kept bindings unchanged.
std::uint32_t CountTransformBindingsToEvaluate(const ClipBindingConstant& set,
                                               const std::vector<TransformPathEntry>& entries,
                                               const std::int32_t* entryOfBinding,
                                               const AvatarConstant* avatar, bool optimized)
{
    std::uint32_t count = set.animatedTransformCount;
    std::uint32_t cursor = 0;
    const SkeletonPose* pose = avatar != nullptr ? avatar->m_AvatarSkeletonPose.Get() : nullptr;
    for (std::uint32_t i = set.animatedTransformCount; i < set.transformBindingCount; ++i)
    {
        const ClipTransformBinding& binding = set.transformBindings[i];
        const std::uint32_t n = FloatCountOf(binding.attribute);
        const std::uint32_t at = cursor;
        // Advanced before any skip, so each binding reads its own defaults even when earlier ones
        // had no node or transform. A position followed by a rotation starts at 0 and then 3, and
        // the next binding at 7.
        cursor += n;
        // Once the defaults run out nothing is left to compare, so the remaining bindings do not
        // extend the count.
        if (cursor > set.defaultValueCount)
            break;
        float current[4] = {};
        if (optimized)
        {
            // The optimized mode compares with the avatar's stored pose, the same source
            // ReadDefaultValues uses for its defaults in that mode.
            const std::int32_t node = NodeWithID(avatar, binding.path);
            if (pose == nullptr || node < 0 || std::uint32_t(node) >= pose->m_Count)
                continue;
            const xform& x = pose->m_X.Get()[node];
            const float4& v = binding.attribute == kBindLocalPosition   ? x.t
                              : binding.attribute == kBindLocalRotation ? x.q
                                                                        : x.s;
            // The fourth component is loaded for all three attributes but compared only for a
            // rotation, where n is 4.
            current[0] = v.x, current[1] = v.y, current[2] = v.z, current[3] = v.w;
        }
        else
        {
            const std::int32_t entry = entryOfBinding != nullptr ? entryOfBinding[i] : -1;
            // Covers paths without a transform and human bones, whose entry the caller sets to -1.
            // Such a constant has no target to write to, so it does not hold up trimming.
            if (entry < 0 || std::size_t(entry) >= entries.size())
                continue;
            const Transform& transform = *entries[entry].transform;
            if (binding.attribute == kBindLocalRotation)
            {
                const Quaternionf& q = transform.GetLocalRotation();
                current[0] = q.x, current[1] = q.y, current[2] = q.z, current[3] = q.w;
            }
            else
            {
                const Vector3f& v = binding.attribute == kBindLocalPosition
                                        ? transform.GetLocalPosition()
                                        : transform.GetLocalScale();
                current[0] = v.x, current[1] = v.y, current[2] = v.z;
            }
        }
        // Rotations are compared by component, not by angle: (0, 0, 0, 1) and (0, 0, 0, -1) are
        // the same rotation but differ by 2 in w, so that curve is kept.
        for (std::uint32_t k = 0; k < n; ++k)
            if (std::fabs(current[k] - set.defaultValues[at + k]) > kConstantTolerance)
            {
                count = i + 1;
                break;
            }
    }
    return count;
}

// Creates the constant for a hierarchy where curves write straight to transforms. Returns null
// without an animation set or when an allocation fails; otherwise the caller owns the result and
// frees it with DestroyAnimatorBindingConstant.
AnimatorBindingConstant* CreateAnimatorBindingConstant(const ClipBindingConstant& set,
                                                       Transform& root,
                                                       const AvatarConstant* avatar,
                                                       const ControllerConstant* layers,
                                                       bool optimizeConstants, Allocator& allocator)
{
    if (set.animationSet == nullptr)
        return nullptr;
    const std::vector<TransformPathEntry> entries =
        Collect(root, avatar, SkeletonLookup::kSkeletonIDs);
    const std::vector<std::int32_t> humanBones = HumanBoneNodes(avatar);

    // Per transform binding its entry; a human bone is driven by the pose.
    std::vector<std::int32_t> foundEntry(set.transformBindingCount, -1);
    // Two tables because human bones differ in use: targetEntry drops them so no curve writes
    // their transform, while foundEntry keeps them so their skeleton node still receives its value
    // slots.
    std::vector<std::int32_t> targetEntry(set.transformBindingCount, -1);
    for (std::uint32_t i = 0; i < set.transformBindingCount; ++i)
    {
        foundEntry[i] = FirstEntryWithPath(entries, set.transformBindings[i].path);
        const bool human =
            foundEntry[i] >= 0 && Contains(humanBones, entries[foundEntry[i]].skeletonIndex);
        targetEntry[i] = human ? -1 : foundEntry[i];
    }
    const std::uint32_t kept =
        optimizeConstants
            ? CountTransformBindingsToEvaluate(set, entries, targetEntry.data(), avatar, false)
            : set.transformBindingCount;

    // With 4 animated bindings, keeping 4 means every constant was dropped and the flag is true;
    // keeping 6 means some constants still need evaluating and it is false.
    AnimatorBindingConstant* constant =
        NewConstant(allocator, root, optimizeConstants && kept == set.animatedTransformCount);
    if (constant == nullptr)
        return nullptr;
    constant->transformTargets = NewElements<GenericCurveTarget>(allocator, kept);
    // Having no kept bindings is valid, so a null array counts as a failure only when elements
    // were asked for.
    bool built = kept == 0 || constant->transformTargets != nullptr;
    if (built)
    {
        constant->transformTargetCount = kept;
        std::int32_t counters[3] = {};
        for (std::uint32_t i = 0; i < kept; ++i)
        {
            const std::uint32_t attribute = set.transformBindings[i].attribute;
            // Counted before the unresolved check below, in step with AssignNodeSlots and
            // ReadDefaultValues.
            const std::int32_t slot = counters[attribute - kBindLocalPosition]++;
            GenericCurveTarget& target = constant->transformTargets[i];
            // Set even when no transform was found, because ReadDefaultValues counts slots by kind
            // and would otherwise give later targets the wrong slot.
            target.kind = std::int32_t(attribute);
            if (targetEntry[i] < 0)
                continue;
            Transform* transform = entries[targetEntry[i]].transform;
            target.targetObject = transform;
            // The bits accumulate over the targets, so a single scale curve is enough to widen the
            // mask to include scale.
            constant->changeMask |= attribute == kBindLocalScale
                                        ? kTransformChangePositionRotationScale
                                        : kTransformChangePositionRotation;
            constant->hasRectTransform = constant->hasRectTransform || IsRectTransform(transform);
            // Remembers which value slots drive the root itself. The indices keep their initial
            // value when the root has no such curve or is a human bone.
            if (transform == &root)
            {
                std::int32_t& rootIndex =
                    attribute == kBindLocalPosition   ? constant->rootPositionIndex
                    : attribute == kBindLocalRotation ? constant->rootRotationIndex
                                                      : constant->rootScaleIndex;
                rootIndex = slot;
            }
        }
    }
    std::vector<std::int32_t> floatEntries(set.floatBindingCount),
        referenceEntries(set.objectReferenceBindingCount);
    // Looked up without the human bone filter, so a property on a human bone's object is still
    // bound although its transform curves are not.
    for (std::uint32_t i = 0; i < set.floatBindingCount; ++i)
        floatEntries[i] = FirstEntryWithPath(entries, set.floatBindings[i].path);
    for (std::uint32_t i = 0; i < set.objectReferenceBindingCount; ++i)
        referenceEntries[i] = FirstEntryWithPath(entries, set.objectReferenceBindings[i].path);
    // Passing false makes the defaults come from the live transforms.
    return CompleteConstant(set, constant, built, entries, floatEntries, referenceEntries, kept,
                            avatar, layers, false, allocator,
                            [&](std::uint32_t i) {
                                return foundEntry[i] >= 0 ? entries[foundEntry[i]].skeletonIndex
                                                          : -1;
                            });
}

// Creates the constant for a hierarchy whose skeleton is not present as transforms. No transform
// targets are made: transform curves reach their nodes through the slot triples in the workspace.
// Ownership and null results are as in CreateAnimatorBindingConstant.
AnimatorBindingConstant* CreateOptimizedAnimatorBindingConstant(
    const ClipBindingConstant& set, Transform& root, const AvatarConstant* avatar,
    const ControllerConstant* layers, const SkeletonTransformBinding& skeletonBinding,
    bool optimizeConstants, Allocator& allocator)
{
    if (set.animationSet == nullptr)
        return nullptr;
    const std::vector<TransformPathEntry> entries =
        Collect(root, avatar, SkeletonLookup::kExposedIDs);
    const std::uint32_t kept =
        optimizeConstants ? CountTransformBindingsToEvaluate(set, entries, nullptr, avatar, true)
                          : set.transformBindingCount;
    AnimatorBindingConstant* constant =
        NewConstant(allocator, root, optimizeConstants && kept == set.animatedTransformCount);
    if (constant == nullptr)
        return nullptr;

    // Nodes whose scale is animated, passed down to children that are not
    // human bones.
    const std::uint32_t nodeCount = NodeCountOf(avatar);
    const SkeletonConstant* skeleton = SkeletonOf(avatar);
    std::vector<bool> scaled(nodeCount, false);
    // Runs over all transform bindings, not just the kept ones, so a constant scale curve that was
    // trimmed still marks its node.
    for (std::uint32_t i = 0; i < set.transformBindingCount; ++i)
        if (set.transformBindings[i].attribute == kBindLocalScale)
        {
            const std::int32_t node = NodeWithID(avatar, set.transformBindings[i].path);
            if (node >= 0)
                scaled[node] = true;
        }
    const std::vector<std::int32_t> humanBones = HumanBoneNodes(avatar);
    // A single pass is enough only if parents are stored before their children, since a parent's
    // flag must be final when the child reads it. In the chain 0-1-2-3 with a scale curve on node
    // 1 and node 3 a human bone, the flags become 0, 1, 1, 0.
    for (std::uint32_t node = 1; node < nodeCount; ++node)
    {
        const std::int32_t parent = skeleton->m_Node.Get()[node].m_ParentId;
        // A human bone loses even a flag set by its own curve, which also stops the flag from
        // passing through it to its children.
        if (!humanBones.empty() && Contains(humanBones, std::int32_t(node)))
            scaled[node] = false;
        else if (parent >= 0 && std::uint32_t(parent) < nodeCount && scaled[parent])
            scaled[node] = true;
    }
    constant->exposedScaleFlags =
        NewElements<std::uint8_t>(allocator, skeletonBinding.exposedCount);
    bool built = skeletonBinding.exposedCount == 0 || constant->exposedScaleFlags != nullptr;
    if (built)
    {
        // The flags run parallel to the exposed array of the given skeleton binding, so they are
        // meaningful only together with that binding and its order.
        constant->exposedScaleCount = skeletonBinding.exposedCount;
        for (std::uint32_t i = 0; i < skeletonBinding.exposedCount; ++i)
        {
            const std::int32_t node = skeletonBinding.exposed[i].skeletonIndex;
            constant->exposedScaleFlags[i] =
                node >= 0 && std::uint32_t(node) < nodeCount && scaled[node] ? 1 : 0;
        }
    }
    // Properties find their transform through the skeleton.
    std::vector<std::int32_t> floatEntries(set.floatBindingCount),
        referenceEntries(set.objectReferenceBindingCount);
    // The path is first resolved to a skeleton node and then to the first transform that exposes
    // it. If either step fails the index is -1 and the property stays unbound.
    for (std::uint32_t i = 0; i < set.floatBindingCount; ++i)
        floatEntries[i] =
            FirstEntryWithNode(entries, NodeWithID(avatar, set.floatBindings[i].path));
    for (std::uint32_t i = 0; i < set.objectReferenceBindingCount; ++i)
        referenceEntries[i] =
            FirstEntryWithNode(entries, NodeWithID(avatar, set.objectReferenceBindings[i].path));
    // Passing true makes the defaults come from the avatar pose. The node of each binding is
    // looked up by path, as there is no entry table to take it from.
    return CompleteConstant(set, constant, built, entries, floatEntries, referenceEntries, kept,
                            avatar, layers, true, allocator,
                            [&](std::uint32_t i)
                            { return NodeWithID(avatar, set.transformBindings[i].path); });
}

// Accepts null and also a partly built constant from CompleteConstant, whose counts cover only
// arrays that were allocated.
void DestroyAnimatorBindingConstant(AnimatorBindingConstant* constant, Allocator& allocator)
{
    if (constant == nullptr)
        return;
    // Done first because the target arrays name the watched objects, and because a callback that
    // fired later would write through the freed constant.
    ForEachWatched(*constant, [&](Object* object)
                   { UnwatchObject(object, &OnConstantObjectEvent, constant); });
    FreeElements(constant->transformTargets, allocator);
    FreeElements(constant->floatTargets, allocator);
    FreeElements(constant->objectReferenceTargets, allocator);
    FreeElements(constant->exposedScaleFlags, allocator);
    DestroyWorkspace(constant->workspace, allocator);
    constant->~AnimatorBindingConstant();
    allocator.Deallocate(constant);
}

// Fills the workspace's default values from the avatar pose or the live transforms, then from the
// bound properties. Values without a live source keep what they already hold. Nothing is
// allocated, so it can be run again to pick up the current state.
void ReadDefaultValues(const AnimatorBindingConstant& constant, bool optimized)
{
    AnimatorBindingWorkspace* workspace = constant.workspace;
    if (workspace == nullptr || workspace->defaultValues == nullptr)
        return;
    ValueArray& values = *workspace->defaultValues;
    if (optimized)
    {
        const AvatarConstant* avatar = workspace->avatar;
        const SkeletonConstant* skeleton = SkeletonOf(avatar);
        const SkeletonPose* pose = avatar != nullptr ? avatar->m_AvatarSkeletonPose.Get() : nullptr;
        // The triples hold one element per workspace node, so both they and the pose must cover
        // the whole skeleton before it is walked; otherwise the defaults stay as created.
        if (skeleton != nullptr && pose != nullptr && pose->m_Count >= skeleton->m_NodeCount &&
            workspace->nodeCount == skeleton->m_NodeCount)
            SkeletonPoseToValues(*skeleton, *pose, workspace->nodeBindings, values);
    }
    else
    {
        std::uint32_t counters[3] = {};
        for (std::uint32_t i = 0; i < constant.transformTargetCount; ++i)
        {
            const GenericCurveTarget& target = constant.transformTargets[i];
            if (target.kind < std::int32_t(kBindLocalPosition) ||
                target.kind > std::int32_t(kBindLocalScale))
                continue;
            // Must match the counting in AssignNodeSlots, and takes the position kind to be 1. The
            // count moves on before the null check, so a target that is unresolved or whose
            // transform was destroyed still uses up its slot: if the first of two position targets
            // is gone, the second still writes slot 1.
            const std::uint32_t slot = counters[target.kind - 1]++;
            const auto* transform = static_cast<const Transform*>(target.targetObject);
            if (transform == nullptr)
                continue;
            if (target.kind == std::int32_t(kBindLocalPosition))
            {
                const Vector3f& p = transform->GetLocalPosition();
                if (float4* v = SlotAt(values.m_PositionValues, values.m_PositionCount, slot))
                    *v = float4(p.x, p.y, p.z, v->w);
            }
            else if (target.kind == std::int32_t(kBindLocalRotation))
            {
                const Quaternionf& q = transform->GetLocalRotation();
                if (float4* v = SlotAt(values.m_QuaternionValues, values.m_QuaternionCount, slot))
                    *v = float4(q.x, q.y, q.z, q.w);
            }
            else
            {
                const Vector3f& s = transform->GetLocalScale();
                if (float4* v = SlotAt(values.m_ScaleValues, values.m_ScaleCount, slot))
                    *v = float4(s.x, s.y, s.z, 1.0f);
            }
        }
    }
    // Here the target index is itself the slot. The second bound keeps writes inside the value
    // array if it is shorter than the target list, and unbound targets leave their value
    // untouched.
    for (std::uint32_t i = 0; i < constant.floatTargetCount && i < values.m_FloatCount; ++i)
        if (constant.floatTargets[i].kind != kCurveTargetUnbound)
            values.m_FloatValues.Get()[i] = ReadGenericFloat(constant.floatTargets[i]);
    // Object references are kept among the integer values, again with the target index as the
    // slot.
    for (std::uint32_t i = 0; i < constant.objectReferenceTargetCount && i < values.m_IntCount; ++i)
        if (constant.objectReferenceTargets[i].kind != kCurveTargetUnbound)
            values.m_IntValues.Get()[i] =
                ReadGenericObjectReference(constant.objectReferenceTargets[i]);
}
