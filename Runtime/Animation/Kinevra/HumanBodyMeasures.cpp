/*
 * Applies humanoid muscle values to the nodes of a skeleton pose, and measures a posed body from
 * its global transforms. Both halves go through the rig's boneIndex, where -1 marks a bone the rig
 * lacks. Muscles of missing bones have to be folded into their neighbours before the pose is
 * applied, because applying skips such bones and their values would have no effect. The measuring
 * functions only read the pose: bone centres feed the centre of mass, while hip and upper arm
 * positions give the body orientation.
 */
#include "Runtime/Animation/Kinevra/HumanBodyMeasures.h"

#include "Runtime/Animation/Kinevra/Internal/QuaternionMath.h"
#include "Runtime/Animation/Kinevra/Skeleton.h"

namespace human
{
namespace
{
// 0.707107 as written, not the float nearest to the root of one half.
constexpr float kHalfRoot = 0.707107f;

const float4 kOrigin(0.0f, 0.0f, 0.0f, 0.0f);

// The axes' postQ of node, identity without axes.
float4 PostQ(const HumanRig& rig, std::int32_t node)
{
    // Every failed lookup yields the identity, so the two post-rotation functions then return the
    // given rotation, merely normalised.
    const SkeletonConstant* skeleton = rig.skeleton.Get();
    if (skeleton == nullptr || node < 0 || std::uint32_t(node) >= skeleton->m_NodeCount)
        return float4(0.0f, 0.0f, 0.0f, 1.0f);
    const std::int32_t axes = skeleton->m_Node[node].m_AxesId;
    if (axes < 0 || std::uint32_t(axes) >= skeleton->m_AxesCount)
        return float4(0.0f, 0.0f, 0.0f, 1.0f);
    return skeleton->m_AxesArray[axes].postQ;
}

// The bone number is not range checked; callers pass bone constants or loop below kHumanBoneCount.
bool Has(const HumanRig& rig, std::int32_t bone)
{
    return rig.boneIndex[bone] != -1;
}

// The global position of a bone's node; the origin for a bone the rig lacks.
float4 Pos(const HumanRig& rig, const SkeletonPose& globalPose, std::int32_t bone)
{
    const std::int32_t node = rig.boneIndex[bone];
    if (node < 0 || std::uint32_t(node) >= globalPose.m_Count)
        return kOrigin;
    return globalPose.m_X[node].t;
}

float4 Half(const float4& a, const float4& b)
{
    return 0.5f * (a + b);
}

float4 Cross(const float4& a, const float4& b)
{
    return float4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}

float4 Normalize3(const float4& v)
{
    return ReciprocalSqrt(v.x * v.x + v.y * v.y + v.z * v.z) * v;
}

// Muscle m of the pose, 0 for none.
float Muscle(const HumanPose& pose, std::int32_t m)
{
    return m < 0 ? 0.0f : pose.m_DoFArray[m];
}
} // namespace

// Feet: local x, y and z map to z, -x and -y. Left hand: a half turn that exchanges x and z and
// reverses y. Right hand: a quarter turn about y, taking z to x and x to -z.
float4 GoalOrientationOffset(std::int32_t goal)
{
    switch (goal)
    {
    case kLeftFootGoal:
    case kRightFootGoal:
        return float4(0.5f, -0.5f, 0.5f, 0.5f);
    case kLeftHandGoal:
        return float4(kHalfRoot, 0.0f, kHalfRoot, 0.0f);
    case kRightHandGoal:
        return float4(0.0f, kHalfRoot, 0.0f, kHalfRoot);
    default:
        return float4(0.0f, 0.0f, 0.0f, 1.0f);
    }
}

float4 NodePostRotation(const HumanRig& rig, std::int32_t node, const float4& rotation)
{
    return QuaternionNormalize(QuaternionMultiply(rotation, PostQ(rig, node)));
}

// Undoes NodePostRotation for the same node, up to rounding, given unit rotations.
float4 NodePostRotationInverse(const HumanRig& rig, std::int32_t node, const float4& rotation)
{
    return QuaternionNormalize(QuaternionMultiply(rotation, QuaternionConjugate(PostQ(rig, node))));
}

void FoldMissingBoneMuscles(const HumanRig& rig, HumanPose& pose)
{
    float* m = pose.m_DoFArray;
    const auto moveInto = [m](int to, int from, float share)
    {
        // The share is added without a clamp, so 0.8 and 0.7 become 1.5. Clearing the source means
        // that a second call adds nothing more.
        m[to] += share * m[from];
        m[from] = 0.0f;
    };
    if (!Has(rig, kNeck))
        for (int i = 0; i < 3; ++i)
            moveInto(9 + i, 6 + i, 1.0f);
    if (!Has(rig, kChest))
        for (int i = 0; i < 3; ++i)
            moveInto(0 + i, 3 + i, 1.0f);
    if (!Has(rig, kLeftShoulder))
    {
        // Only part of the shoulder's value moves: 0.4 in muscle 34 adds 0.06 to muscle 36, and
        // the remainder is dropped when the source is cleared.
        moveInto(36, 34, 0.15f);
        moveInto(37, 35, 0.28125f);
    }
    if (!Has(rig, kRightShoulder))
    {
        moveInto(45, 43, 0.15f);
        moveInto(46, 44, 0.28125f);
    }
}

void ApplyBoneMuscles(const HumanRig& rig, const HumanPose& pose, SkeletonPose& skeletonPose,
                      std::int32_t bone)
{
    if (bone < 0 || bone >= kHumanBoneCount || rig.boneIndex[bone] == -1)
        return;
    const std::int32_t* muscles = BoneMuscleTable[bone];
    // The table's order is reversed here: its third entry drives x, its second y and its first z.
    // A negative entry leaves that axis at 0.
    const float4 values(Muscle(pose, muscles[2]), Muscle(pose, muscles[1]),
                        Muscle(pose, muscles[0]), 0.0f);
    NodeMusclesToRotation(*rig.skeleton, skeletonPose, values, rig.boneIndex[bone]);
}

void ApplyHandMuscles(const HandConstant& hand, const SkeletonConstant& skeleton,
                      const HandPose& handPose, SkeletonPose& skeletonPose)
{
    // The finger value each phalange bends by: 1, 2 and 3 Stretched.
    constexpr int kStretch[kPhalangeCount] = {0, 2, 3};
    constexpr int kSpread = 1;
    for (int f = 0; f < kFingerCount; ++f)
    {
        const float* values = handPose.m_DoFArray + kFingerDoFCount * f;
        for (int j = 0; j < kPhalangeCount; ++j)
        {
            // Indices are grouped by finger, then by phalange. Each missing node is skipped
            // separately, so the rest of the finger still bends.
            const std::int32_t node = hand.handBoneIndex[kPhalangeCount * f + j];
            if (node < 0)
                continue;
            // Spread turns only the first phalange; the later ones just bend.
            const float spread = j == 0 ? values[kSpread] : 0.0f;
            NodeMusclesToRotation(skeleton, skeletonPose,
                                  float4(0.0f, spread, values[kStretch[j]], 0.0f), node);
        }
    }
}

void ApplyHumanPoseMuscles(const HumanRig& rig, const HumanPose& pose, SkeletonPose& skeletonPose)
{
    // Bones numbered below kLeftUpperLeg get no muscle rotation here. Bones that the rig lacks are
    // skipped inside the call.
    for (std::int32_t bone = kLeftUpperLeg; bone < kHumanBoneCount; ++bone)
        ApplyBoneMuscles(rig, pose, skeletonPose, bone);
    if (rig.hasLeftHand)
        ApplyHandMuscles(rig.leftHand, *rig.skeleton, pose.m_LeftHandPose, skeletonPose);
    if (rig.hasRightHand)
        ApplyHandMuscles(rig.rightHand, *rig.skeleton, pose.m_RightHandPose, skeletonPose);
}

float4 BoneCentre(const HumanRig& rig, const SkeletonPose& globalPose, std::int32_t bone)
{
    if (bone < 0 || bone >= kHumanBoneCount)
        return kOrigin;
    const auto pos = [&](std::int32_t b) { return Pos(rig, globalPose, b); };
    constexpr float kThird = 0.33333334f;
    switch (bone)
    {
    case kHips:
        // The hips' own position is not used; the centre lies between the two leg roots and the
        // spine.
        return kThird * (pos(kLeftUpperLeg) + pos(kRightUpperLeg) + pos(kSpine));
    case kLeftUpperLeg:
    case kRightUpperLeg:
    case kLeftLowerLeg:
    case kRightLowerLeg:
        // Each leg bone's child is two bones on.
        return Half(pos(bone), pos(bone + 2));
    case kSpine:
        if (Has(rig, kChest))
            return Half(pos(kSpine), pos(kChest));
        // Without a chest the spine stands for the whole trunk, so the centre is drawn towards the
        // upper arms. The weights 0.1 + 0.45 + 0.45 add up to 1, which makes the centre follow
        // when the whole body is moved.
        return 0.1f * pos(kSpine) + 0.45f * (pos(kLeftUpperArm) + pos(kRightUpperArm));
    case kChest:
        // All three optional bones are needed, because a missing one would enter the average as
        // the origin and pull the centre towards it.
        if (Has(rig, kNeck) && Has(rig, kLeftShoulder) && Has(rig, kRightShoulder))
            return 0.25f * (pos(kChest) + pos(kNeck) + pos(kLeftShoulder) + pos(kRightShoulder));
        return kThird * (pos(kChest) + pos(kLeftUpperArm) + pos(kRightUpperArm));
    case kNeck:
        return Half(pos(kNeck), pos(kHead));
    case kLeftShoulder:
    case kRightShoulder:
    case kLeftUpperArm:
    case kRightUpperArm:
    case kLeftLowerArm:
    case kRightLowerArm:
        // Shoulder, upper arm and lower arm: the child is two bones on.
        return Half(pos(bone), pos(bone + 2));
    default:
        return pos(bone);
    }
}

float4 HumanCentreOfMass(const HumanRig& rig, const SkeletonPose& globalPose)
{
    float4 sum = kOrigin;
    float total = 0.0f;
    float4 plainSum = kOrigin;
    float count = 0.0f;
    for (std::int32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        if (!Has(rig, bone))
            continue;
        const float4 centre = BoneCentre(rig, globalPose, bone);
        // Dividing by the total later means the masses need not add up to 1: mass 3 at height 1
        // and mass 1 at height 2 give 5 / 4 = 1.25. The plain sum is gathered in the same pass for
        // the fallback, which would give 1.5.
        sum = sum + rig.boneMass[bone] * centre;
        total += rig.boneMass[bone];
        plainSum = plainSum + centre;
        count += 1.0f;
    }
    // Massless bodies would divide by 0: their bones count alike.
    if (!(total > 0.0f))
    {
        if (count == 0.0f)
            return kOrigin;
        sum = plainSum;
        total = count;
    }
    return Reciprocal(total) * sum;
}

float4 HumanBodyOrientation(const HumanRig& rig, const SkeletonPose& globalPose)
{
    const auto pos = [&](std::int32_t b) { return Pos(rig, globalPose, b); };
    // Up runs from the middle of the upper legs to the middle of the upper arms. Right adds the
    // left-to-right spans of both pairs, so hips and shoulders twisted against each other are
    // averaged.
    const float4 up = Normalize3(0.5f * (pos(kLeftUpperArm) + pos(kRightUpperArm)) -
                                 0.5f * (pos(kLeftUpperLeg) + pos(kRightUpperLeg)));
    const float4 right = Normalize3((pos(kRightUpperLeg) - pos(kLeftUpperLeg)) +
                                    (pos(kRightUpperArm) - pos(kLeftUpperArm)));
    const float4 forward = Cross(right, up);
    // Right need not be perpendicular to up, so the sideways axis is rebuilt from up and forward;
    // up keeps its measured direction.
    const float4 side = Cross(up, forward);

    // Columns side, up, forward.
    const float m00 = side.x, m10 = side.y, m20 = side.z;
    const float m01 = up.x, m11 = up.y, m21 = up.z;
    const float m02 = forward.x, m12 = forward.y, m22 = forward.z;
    float4 q;
    // Each branch builds the quaternion around a component whose sum is at least 1, so normalising
    // never meets a vanishing quaternion. A half turn about y has diagonal -1, 1, -1 and takes the
    // y branch, giving (0, 4, 0, 0) before normalising.
    if (m00 >= 0.0f)
    {
        if (m11 + m22 >= 0.0f)
            q = float4(m21 - m12, m02 - m20, m10 - m01, 1.0f + m00 + m11 + m22);
        else
            q = float4(1.0f + m00 - m11 - m22, m01 + m10, m02 + m20, m21 - m12);
    }
    else if (m11 - m22 >= 0.0f)
    {
        q = float4(m01 + m10, 1.0f - m00 + m11 - m22, m12 + m21, m02 - m20);
    }
    else
    {
        q = float4(m02 + m20, m12 + m21, 1.0f - m00 - m11 + m22, m10 - m01);
    }
    // Taken relative to the rig's own root rotation: a body measured at exactly rig.rootX.q yields
    // the identity.
    return QuaternionNormalize(
        QuaternionMultiply(QuaternionNormalize(q), QuaternionConjugate(rig.rootX.q)));
}

float4 GoalHintPosition(const HumanRig& rig, const SkeletonPose& globalPose, std::int32_t goal)
{
    if (goal < 0 || goal >= HumanPose::kGoalCount)
        return kOrigin;
    const GoalLimb& limb = GoalLimbTable[goal];
    const float4 knee = Pos(rig, globalPose, limb.mid);
    if (goal == kLeftHandGoal || goal == kRightHandGoal)
        return knee;
    const std::int32_t node = rig.boneIndex[limb.end];
    if (node < 0 || std::uint32_t(node) >= globalPose.m_Count)
        return knee;
    const float4 r = NodePostRotation(rig, node, globalPose.m_X[node].q);
    // The second column of r's rotation matrix, which is the direction of its y axis.
    const float4 y(2.0f * (r.x * r.y - r.w * r.z), 2.0f * (r.y * r.y + r.w * r.w) - 1.0f,
                   2.0f * (r.y * r.z + r.w * r.x), 0.0f);
    // For a foot the hint is moved from the knee against that axis by a quarter of the rig's
    // scale: at scale 1, an identity r and a knee at height 0.5 give 0.25.
    return knee - (0.25f * rig.scale) * y;
}
} // namespace human
