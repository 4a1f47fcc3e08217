// Measures of a human body on a particular rig: the muscles of bones the rig
// lacks folded into their neighbours, a pose's muscles applied to the rig's
// local skeleton pose, and, from a global skeleton pose, the centre of mass,
// the body orientation, the limb hints and a bone's rotation in its axes
// frame. Fixed-size work over at most 24 bones, no allocation, no state: the
// Animator's humanoid steps run them on whichever worker evaluates the avatar.
#pragma once

#include "Runtime/Animation/Kinevra/HumanPose.h"
#include "Runtime/Animation/Kinevra/HumanRig.h"

#include <cstdint>

struct SkeletonConstant;
struct SkeletonPose;

namespace human
{
// Per human bone the m_DoFArray index of its first, second and third muscle,
// -1 where it has none.
inline constexpr std::int32_t BoneMuscleTable[kHumanBoneCount][3] = {
    {-1, -1, -1}, {18, 19, 20}, {26, 27, 28}, {21, -1, 22}, {29, -1, 30}, {23, 24, -1},
    {31, 32, -1}, {0, 1, 2},    {3, 4, 5},    {6, 7, 8},    {9, 10, 11},  {34, 35, -1},
    {43, 44, -1}, {36, 37, 38}, {45, 46, 47}, {39, -1, 40}, {48, -1, 49}, {41, 42, -1},
    {50, 51, -1}, {25, -1, -1}, {33, -1, -1}, {12, 13, -1}, {14, 15, -1}, {16, 17, -1},
};

// The goal's orientation offset (goal 0 to 3); the identity for any other.
float4 GoalOrientationOffset(std::int32_t goal);

// normalise(rotation postQ) and normalise(rotation conj(postQ)) with the
// axes of the rig skeleton's node. A node without axes (or outside the
// skeleton) counts as having a postQ of identity: the rotation normalised,
// as the muscle conversion treats such a node as having no frame.
float4 NodePostRotation(const HumanRig& rig, std::int32_t node, const float4& rotation);
float4 NodePostRotationInverse(const HumanRig& rig, std::int32_t node, const float4& rotation);

// The neck's, chest's and shoulders' muscles moved into the head, spine and
// upper arms when the rig lacks those bones; the moved muscles become 0.
void FoldMissingBoneMuscles(const HumanRig& rig, HumanPose& pose);

// The local rotation of the bone's node in skeletonPose (the rig skeleton's
// local pose) from the bone's muscles; nothing for a bone the rig lacks.
void ApplyBoneMuscles(const HumanRig& rig, const HumanPose& pose, SkeletonPose& skeletonPose,
                      std::int32_t bone);
// Every phalange the hand has from the finger values; the spread turns the
// proximal phalange only.
void ApplyHandMuscles(const HandConstant& hand, const SkeletonConstant& skeleton,
                      const HandPose& handPose, SkeletonPose& skeletonPose);
// Bones 1 to 23 (the hips untouched), then the hands the rig has.
void ApplyHumanPoseMuscles(const HumanRig& rig, const HumanPose& pose, SkeletonPose& skeletonPose);

// The centre of the bone's body segment in globalPose (a global pose of the
// rig skeleton). A position the rig lacks, or a bone outside 0 to 23, reads
// as the origin: only callers asking for bones the rig lacks see it.
float4 BoneCentre(const HumanRig& rig, const SkeletonPose& globalPose, std::int32_t bone);
// The boneMass-weighted mean of the present bones' centres. When their
// masses sum to 0 (or less) every present bone weighs the same.
float4 HumanCentreOfMass(const HumanRig& rig, const SkeletonPose& globalPose);
// The body's rotation from its hips and shoulders line, relative to rootX.
float4 HumanBodyOrientation(const HumanRig& rig, const SkeletonPose& globalPose);
// The elbow for a hand goal; for a foot goal the knee moved against the
// foot's y axis by a quarter of the rig's scale. The origin for goals
// outside 0 to 3.
float4 GoalHintPosition(const HumanRig& rig, const SkeletonPose& globalPose, std::int32_t goal);
} // namespace human
