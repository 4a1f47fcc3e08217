// The records that tie an Animator's merged clip bindings and its avatar
// skeleton to the objects below it: skeleton nodes to transforms (or, in an
// optimized hierarchy, the few exposed children), every transform, float and
// object-reference binding to a target, and the value workspace with its
// defaults read from the scene. Every bound object is watched: when one is
// destroyed its slots are cleared at once. Created and destroyed on the main
// thread from the Animator's allocator; rebuilt on every rebind.
#pragma once

#include "Runtime/Animation/Kinevra/SkeletonValueTransfer.h"
#include "Runtime/Animation/Legacy/AnimationBindingCache.h"
#include "Runtime/Core/Objects/InstanceID.h"

#include <cstdint>
#include <vector>

class Transform;
struct AvatarConstant;
struct ClipBindingConstant;
struct ClipBindingSet;
struct ControllerConstant;
struct SkeletonPose;
struct TransformPathEntry;
struct ValueArray;
struct ValueArrayConstant;
namespace kinevra::memory
{
class Allocator;
}

struct ExposedTransform
{
    Transform* transform = nullptr;
    std::int32_t skeletonIndex = -1;
    std::int32_t poseIndex = -1;
};

struct SkeletonTransformBinding
{
    // Skeleton nodes (0 in optimized mode), one transform slot each.
    std::uint32_t nodeCount = 0;
    Transform** transforms = nullptr;
    // 3 when a node is bound, else 0.
    std::uint32_t changeMask = 0;
    InstanceID rootInstanceID = 0;
    std::uint32_t exposedCount = 0;
    ExposedTransform* exposed = nullptr;
    // Bound nodes' local position and rotation; null without a skeleton.
    SkeletonPose* defaultPose = nullptr;
};

struct AnimatorBindingWorkspace
{
    // The set's value constant without the dropped constant transforms.
    ValueArrayConstant* valueConstant = nullptr;
    ValueArray* defaultValues = nullptr;
    // Per skeleton node its value slots, -1 for none.
    std::uint32_t nodeCount = 0;
    TransformBinding* nodeBindings = nullptr;
    // Per controller layer: does it reach the avatar's root node.
    std::uint32_t layerCount = 0;
    bool* layerFlags = nullptr;
    const AvatarConstant* avatar = nullptr;
    const ControllerConstant* layers = nullptr;
    const ClipBindingSet* animationSet = nullptr;
};

struct AnimatorBindingConstant
{
    // Kind: the attribute code (1 position, 2 rotation, 3 scale); target
    // object: the transform, null when none was found.
    std::uint32_t transformTargetCount = 0;
    GenericCurveTarget* transformTargets = nullptr;
    std::uint32_t floatTargetCount = 0;
    GenericCurveTarget* floatTargets = nullptr;
    std::uint32_t objectReferenceTargetCount = 0;
    GenericCurveTarget* objectReferenceTargets = nullptr;
    // Optimized mode: per exposed transform, 1 when its node's scale is animated.
    std::uint32_t exposedScaleCount = 0;
    std::uint8_t* exposedScaleFlags = nullptr;
    // 3 for bound positions and rotations, 11 with a bound scale.
    std::uint32_t changeMask = 0;
    bool hasRectTransform = false;
    bool constantsTrimmed = false;
    // The target bound to the Animator's own transform, per attribute; -1 for none.
    std::int32_t rootPositionIndex = -1;
    std::int32_t rootRotationIndex = -1;
    std::int32_t rootScaleIndex = -1;
    AnimatorBindingWorkspace* workspace = nullptr;
};

// Transform-hierarchy mode: the marked skeleton nodes (the avatar's human
// bones and the first one's ancestors) bound to the first transform with
// their ID. Null when the allocator has no memory.
SkeletonTransformBinding* BindSkeletonTransforms(Transform& root, const AvatarConstant* avatar,
                                                 kinevra::memory::Allocator& allocator);
// Optimized mode: the direct children of root whose path is a skeleton node.
SkeletonTransformBinding* BindOptimizedTransforms(Transform& root, const AvatarConstant* avatar,
                                                  kinevra::memory::Allocator& allocator);
// Null is ignored.
void DestroySkeletonTransformBinding(SkeletonTransformBinding* binding,
                                     kinevra::memory::Allocator& allocator);

// layers: the controller whose layers (and skeleton masks) apply, null for
// one unmasked layer. optimizeConstants drops the trailing constant
// transform bindings that already hold their value in the scene.
AnimatorBindingConstant*
CreateAnimatorBindingConstant(const ClipBindingConstant& set, Transform& root,
                              const AvatarConstant* avatar, const ControllerConstant* layers,
                              bool optimizeConstants, kinevra::memory::Allocator& allocator);
AnimatorBindingConstant* CreateOptimizedAnimatorBindingConstant(
    const ClipBindingConstant& set, Transform& root, const AvatarConstant* avatar,
    const ControllerConstant* layers, const SkeletonTransformBinding& skeletonBinding,
    bool optimizeConstants, kinevra::memory::Allocator& allocator);
// Null is ignored.
void DestroyAnimatorBindingConstant(AnimatorBindingConstant* constant,
                                    kinevra::memory::Allocator& allocator);

// The transform bindings to evaluate: the animated ones and every constant
// one up to the last whose value differs from the scene by more than
// 0.00001. entryOfBinding holds per transform binding the index of its entry
// or -1 (null: none bound); optimized reads the avatar's default pose.
std::uint32_t CountTransformBindingsToEvaluate(const ClipBindingConstant& set,
                                               const std::vector<TransformPathEntry>& entries,
                                               const std::int32_t* entryOfBinding,
                                               const AvatarConstant* avatar, bool optimized);
// The workspace's default values from the bound objects (or, optimized, the
// avatar's default pose).
void ReadDefaultValues(const AnimatorBindingConstant& constant, bool optimized);
