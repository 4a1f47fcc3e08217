// The humanoid IK pass: bends the rig skeleton of a humanoid avatar towards
// the look-at target and the four limb goals of a human pose (look-at of
// spine, chest, neck, head and eyes; limb stretch, two-bone solve and hint;
// hand and foot rotations). Run by the Animator's humanoid IK step on the
// thread that evaluates the avatar; allocates nothing.
#pragma once

#include "Runtime/Animation/Kinevra/HumanPose.h"

#include <cstdint>

struct SkeletonConstant;
struct SkeletonPose;
namespace human
{
struct HumanRig;

// The whole pass. global must hold the globals of local on entry; on return
// local holds the result, global is current only for the chains last solved.
// scratch is a pose of the rig skeleton the rotation goals work in.
void HumanIKPass(const HumanRig& rig, const HumanPose& pose, SkeletonPose& local,
                 SkeletonPose& global, SkeletonPose& scratch);

// The rotation that turns the look point of a bone (pivot's translation) to
// the target: the eye point minus frame rotating axis times the distance to
// the target, turned by the shortest arc about the pivot; the weight scales
// only the vector part.
float4 LookAtRotation(const xform& pivot, const float4& eyePoint, const float4& frame,
                      const float4& axis, const float4& target, float weight);
// Lengthens mid's and end's local translations by up to 1 + stretch when the
// target lies beyond (1 - stretch) of the limb's length. Reads global.
void LimbStretch(const SkeletonConstant& skeleton, std::int32_t top, std::int32_t mid,
                 std::int32_t end, const float4& target, float stretch, SkeletonPose& local,
                 const SkeletonPose& global);
// Bends mid and turns top so that end reaches goal, blended by weight. global
// must be current from top to end.
void TwoBoneIK(const SkeletonConstant& skeleton, std::int32_t top, std::int32_t mid,
               std::int32_t end, const float4& goal, SkeletonPose& local, SkeletonPose& global,
               float weight);
// Swings top about the top-end line so the mid joint turns towards hint; no
// effect while the mid joint lies within threshold of the limb length from
// that line, full effect beyond twice that.
void LimbHint(const SkeletonConstant& skeleton, std::int32_t top, std::int32_t mid,
              std::int32_t end, const float4& hint, SkeletonPose& local, SkeletonPose& global,
              float weight, float threshold);
// Sets the goal's effector to the global rotation, then passes its twist to
// the limb's mid bone. global must be current for the effector's parent.
void SetEffectorRotation(const HumanRig& rig, const float4& rotation, std::int32_t goal,
                         SkeletonPose& local, SkeletonPose& global, SkeletonPose& scratch);
// One pass moving the end bone's twist about its first axis into the mid
// bone when it exceeds thresholdDegrees: end keeps its rotation relative to
// mid's parent and mid keeps the direction of its X axis. Nodes whose axes
// compose by type 3 have no zero-muscle rotation to start from: skipped.
void TwistToMid(const HumanRig& rig, SkeletonPose& local, SkeletonPose& scratch, std::int32_t mid,
                std::int32_t end, float thresholdDegrees);
} // namespace human
