// The human rig of an avatar (which skeleton node plays each human bone, the
// rig's reference pose and proportions) and the two conversions all humanoid
// code rests on: a node's three muscle values to its local rotation, and
// back. Muscles live in the node's axes frame (SkeletonAxes): each lane maps
// to an angle by the node's limits, the angles compose by the axes type.
//
// Callers: clip evaluation, body measures, the IK pass and the Animator's
// humanoid steps, on whichever thread evaluates the avatar. No state.
#pragma once

#include "Runtime/Animation/Kinevra/HumanPose.h"
#include "Runtime/Animation/Kinevra/OffsetPtr.h"
#include "Runtime/Animation/Kinevra/PredefinedNames.h"

#include <cstdint>

struct SkeletonConstant;
struct SkeletonPose;

namespace human
{
enum HumanBone : std::int32_t
{
    kHips = 0,
    kLeftUpperLeg,
    kRightUpperLeg,
    kLeftLowerLeg,
    kRightLowerLeg,
    kLeftFoot,
    kRightFoot,
    kSpine,
    kChest,
    kNeck,
    kHead,
    kLeftShoulder,
    kRightShoulder,
    kLeftUpperArm,
    kRightUpperArm,
    kLeftLowerArm,
    kRightLowerArm,
    kLeftHand,
    kRightHand,
    kLeftToes,
    kRightToes,
    kLeftEye,
    kRightEye,
    kJaw,
};

enum Goal : std::int32_t
{
    kLeftFootGoal = 0,
    kRightFootGoal,
    kLeftHandGoal,
    kRightHandGoal,
};

struct GoalLimb
{
    std::int32_t effector;
    std::int32_t top;
    std::int32_t mid;
    std::int32_t end;
};

// One row per goal, in goal order.
inline constexpr GoalLimb GoalLimbTable[HumanPose::kGoalCount] = {
    {kLeftFoot, kLeftUpperLeg, kLeftLowerLeg, kLeftFoot},
    {kRightFoot, kRightUpperLeg, kRightLowerLeg, kRightFoot},
    {kLeftHand, kLeftUpperArm, kLeftLowerArm, kLeftHand},
    {kRightHand, kRightUpperArm, kRightLowerArm, kRightHand},
};

// Three phalanges per finger, finger-major (Thumb, Index, Middle, Ring,
// Little): rig node indices, -1 for a phalanx the rig lacks.
struct HandConstant
{
    static constexpr int kBoneCount = kFingerCount * kPhalangeCount;
    std::int32_t handBoneIndex[kBoneCount] = {};
};

struct HumanRig
{
    xform rootX;
    OffsetPtr<SkeletonConstant> skeleton;
    // The rig's reference local pose over skeleton.
    OffsetPtr<SkeletonPose> referencePose;
    HandConstant leftHand;
    HandConstant rightHand;
    // Rig node per human bone, -1 for a bone the rig lacks.
    std::int32_t boneIndex[kHumanBoneCount] = {};
    float boneMass[kHumanBoneCount] = {};
    // Human-space distances times scale give skeleton distances.
    float scale = 1.0f;
    float upperArmTwist = 0.0f;
    float forearmTwist = 0.0f;
    float upperLegTwist = 0.0f;
    float lowerLegTwist = 0.0f;
    float armStretch = 0.0f;
    float legStretch = 0.0f;
    float feetSpacing = 0.0f;
    std::uint8_t hasLeftHand = 0;
    std::uint8_t hasRightHand = 0;
    std::uint8_t hasTDoF = 0;
};
} // namespace human

// Writes the local rotation of node in pose from three muscle values (lane
// 3 ignored). A node without axes takes normalise(m0, m1, m2, 1).
//
// Type 3 axes compose the three angles as Rz Ry Rx, the inverse of the
// decomposition NodeRotationToMuscles reads them back with. The angles are
// used as the limits give them: no wrapping by whole turns and no clamp of
// the half angle, both of which only exist to keep the tangent of the other
// types finite; the sine and cosine stay finite at any angle. Muscles whose
// middle (y) angle stays within +-90 degrees and outer angles within +-180
// read back within 1e-2 (the two-argument arc tangent's accuracy over the
// limit).
void NodeMusclesToRotation(const SkeletonConstant& skeleton, SkeletonPose& pose,
                           const float4& muscles, std::int32_t node);
// The rotation three angles (radians) make as type 0 axes compose them
// without frame or signs: each wrapped, halved and clamped short of 90
// degrees, then normalise(tangents, 1).
float4 AnglesToRotation(const float4& angles);
// The three muscle values of node (lane 3 zero) read from its local rotation.
float4 NodeRotationToMuscles(const SkeletonConstant& skeleton, const SkeletonPose& pose,
                             std::int32_t node);
