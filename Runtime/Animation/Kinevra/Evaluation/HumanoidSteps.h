// The Animator's humanoid steps after the controller's evaluation, in order:
// the root-motion pivot and the frame's avatar root, root motion onto the
// avatar root, the human pose retargeted onto the rig skeleton (with feet
// stabilisation), the IK pass, and the rig written into the avatar skeleton.
// Steps other than the root motion leave a generic avatar (no rig, or a rig
// skeleton without nodes) alone. Run inside one Animator's evaluation; they
// touch only its records and allocate nothing.
#pragma once

#include "Runtime/Animation/Kinevra/HumanPose.h"

#include <cstdint>

struct AnimatorInput;
struct AvatarConstant;
struct AvatarMemory;
struct AvatarWorkspace;
struct MotionOutput;
struct RigPoses;
struct SkeletonPose;
namespace human
{
struct HumanRig;
}

// The frame's root-motion transform: velocity times delta time, the rotation
// by angular velocity times delta time (its length the angle), unit scale.
xform RootMotionTransform(const MotionOutput& motion);

// Step 1: foot speeds, the pivot's drift folded into the motion's velocity
// (not on the first evaluation), the new pivot and its weight, and
// outputRoot = avatar root composed with the motion (scaled by the rig).
void UpdatePivotAndRoot(const AvatarConstant& avatar, AvatarMemory& memory, xform& outputRoot,
                        AvatarWorkspace& workspace);
// Step 2: the avatar root composed with the frame's motion, whose
// translation is scaled by the rig's scale for a humanoid, by 1 otherwise.
void ApplyRootMotionToAvatar(const AvatarConstant& avatar, const AvatarWorkspace& workspace,
                             AvatarMemory& memory);

// The pose source onto the rig: root and goals scaled and composed onto
// avatarX, muscles applied to the reference pose, the hips placed against the
// centre of mass and body orientation, the goal source's muscles (when
// given), translation DoF, node 0 the pose root. result is written whole.
void RetargetHumanPose(const human::HumanRig& rig, const HumanPose& source,
                       const HumanPose* goalSource, const xform& avatarX, HumanPose& result,
                       SkeletonPose& local, SkeletonPose& global);
// Each translation DoF bone moved from its human parent by its offset.
void ApplyTranslationDoF(const human::HumanRig& rig, const HumanPose& pose, SkeletonPose& local,
                         SkeletonPose& global);
// The foot goal (0 left, 1 right) at full weight, held near where it was
// last frame when stabilising, then moved sideways by the feet spacing.
void StabilizeFoot(const human::HumanRig& rig, const AnimatorInput& input,
                   const AvatarMemory& memory, const MotionOutput& motion, const xform& outputRoot,
                   std::int32_t foot, HumanGoal& goal);
// Step 3. singleSource: pose A is taken from pose B and there is no goal
// source.
void HumanPoseToRig(const AvatarConstant& avatar, const AnimatorInput& input,
                    AvatarWorkspace& workspace, const AvatarMemory& memory, const xform& outputRoot,
                    bool singleSource, RigPoses& rigPoses);
// Step 4: the IK pass when some weight asks for it (hints from the pose when
// asked), the foot goals kept for the next frame, the weights cleared.
void HumanRigIKStep(const AvatarConstant& avatar, AvatarWorkspace& workspace, AvatarMemory& memory,
                    RigPoses& rigPoses, bool hintsFromPose);
// Step 5: the rig's local pose with its twist shares, re-rooted on the
// avatar node rig node 0 drives (when the avatar has one), scattered into the
// workspace's avatar skeleton pose over the avatar's default pose.
void RigToAvatarSkeleton(const AvatarConstant& avatar, AvatarWorkspace& workspace,
                         const AvatarMemory& memory, RigPoses& rigPoses);
// The rig's twist shares: a share of each limb child's twist moved into its
// parent bone, child first from the hands and feet up.
void ApplyTwistShares(const human::HumanRig& rig, SkeletonPose& pose);
// Moves share of child's twist about its first axis into parent: child keeps
// its rotation relative to parent's parent, parent the direction of its X
// axis. Nodes whose axes compose by type 3 are left alone.
void MoveTwistShare(const human::HumanRig& rig, SkeletonPose& pose, std::int32_t parent,
                    std::int32_t child, float share);
