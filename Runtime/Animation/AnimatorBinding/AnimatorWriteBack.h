// Evaluated Animator values written into the scene through the binding
// records: transform targets store their local values and collect change bits
// (sent once per hierarchy by FlushTransformChanges), float and object-
// reference targets write through the binding cache and notify each changed
// object once per run of its targets. Unbound targets are skipped. Main
// thread, after the Animator's evaluation.
#pragma once

#include <cstdint>

class Transform;
struct AnimatorBindingConstant;
struct SkeletonPose;
struct SkeletonTransformBinding;
struct ValueArray;

// After-load mode of the objects whose animated properties changed.
enum : int
{
    kAfterLoadAnimatedProperties = 16,
};

void WriteFloatValues(const AnimatorBindingConstant& constant, const ValueArray& values);
void WriteObjectReferenceValues(const AnimatorBindingConstant& constant, const ValueArray& values);
// Sends the pending changes of transform's hierarchy; false when a handler
// destroyed transform.
bool FlushTransformChanges(Transform& transform);
// Bound nodes from firstNode on: local position and normalised rotation.
void WriteSkeletonPoseToTransforms(const SkeletonTransformBinding& binding,
                                   const SkeletonPose& pose, std::uint32_t firstNode);
// Exposed transforms from a global pose (and their scale where animated).
void WriteExposedTransforms(const SkeletonTransformBinding& binding,
                            const AnimatorBindingConstant& constant,
                            const SkeletonPose& globalPose);
bool HasRootTransformBindings(const AnimatorBindingConstant& constant, bool rootMotion);
// The root's targets (only its scale under root motion), then a flush.
void WriteRootTransformValues(const AnimatorBindingConstant& constant, const ValueArray& values,
                              Transform& root, bool rootMotion);
// Every transform target but those of skip; no flush.
void WriteTransformValues(const AnimatorBindingConstant& constant, const ValueArray& values,
                          const Transform* skip);
