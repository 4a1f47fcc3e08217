// The humanoid IK pass on the synthetic rig: look-at, clamp, body, limb
// goals with stretch and hints, rotation goals. Expected geometry is worked
// out by hand in each case (angles, lengths), not by the code under test.
#include "Runtime/Animation/Kinevra/HumanIK.h"

#include "Runtime/Animation/Kinevra/HumanBodyMeasures.h"
#include "Runtime/Animation/Kinevra/HumanRig.h"
#include "Runtime/Animation/Kinevra/KinevraAllocator.h"
#include "tests/Runtime/Animation/Kinevra/PoseTestSupport.h"

// As the skeleton tests set it: one definition of glm's types per program.
#define GLM_FORCE_CTOR_INIT
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace human;

float4 Sub3(const float4& a, const float4& b)
{
    return float4(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f);
}

float Len3(const float4& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

float AngleDegrees(const float4& a, const float4& b)
{
    const float c = (a.x * b.x + a.y * b.y + a.z * b.z) / (Len3(a) * Len3(b));
    return std::acos(std::fmax(-1.0f, std::fmin(1.0f, c))) * 57.29578f;
}

// Local, global and scratch poses of a skeleton, the local one copied from
// a start pose and the global one made current.
struct IKPoses
{
    IKPoses(const SkeletonConstant& skeleton, const SkeletonPose* start) : skeleton(skeleton)
    {
        local = CreateSkeletonPose(skeleton, allocator);
        global = CreateSkeletonPose(skeleton, allocator);
        scratch = CreateSkeletonPose(skeleton, allocator);
        if (start != nullptr)
            CopySkeletonPose(*start, *local);
        Refresh();
    }
    ~IKPoses()
    {
        DestroySkeletonPose(local, allocator);
        DestroySkeletonPose(global, allocator);
        DestroySkeletonPose(scratch, allocator);
    }
    void Refresh() { SkeletonPoseLocalToGlobal(skeleton, *local, *global); }
    const xform& G(std::int32_t node) const { return global->m_X[node]; }

    const SkeletonConstant& skeleton;
    kinevra::memory::KinevraAllocator allocator{kMemAnimation};
    SkeletonPose* local = nullptr;
    SkeletonPose* global = nullptr;
    SkeletonPose* scratch = nullptr;
};

struct IKRig
{
    explicit IKRig(const SyntheticHumanoidOptions& options = {})
        : humanoid(options), poses(humanoid.GetSkeleton(), &humanoid.GetReferencePose())
    {
    }
    const HumanRig& Rig() const { return humanoid.GetRig(); }
    std::int32_t Node(std::int32_t bone) const { return Rig().boneIndex[bone]; }
    void Run(const HumanPose& pose)
    {
        HumanIKPass(Rig(), pose, *poses.local, *poses.global, *poses.scratch);
        poses.Refresh();
    }
    // The head's looking direction (-Y of its own frame).
    float4 HeadLook() const
    {
        return QuaternionRotate(NodePostRotation(Rig(), Node(kHead), poses.G(Node(kHead)).q),
                                float4(0.0f, -1.0f, 0.0f, 0.0f));
    }

    SyntheticHumanoid humanoid;
    IKPoses poses;
};

// A target at distance 2 from the head, angle degrees from its looking
// direction (about an axis across it).
float4 TargetAround(const IKRig& rig, float angleDegrees)
{
    const float4 look = rig.HeadLook();
    const float4 across(look.y, -look.x, 0.0f, 0.0f); // look x (0, 0, 1)
    const float4 turned =
        QuaternionRotate(AxisAngle(across.x, across.y, across.z, angleDegrees / 57.29578f), look);
    const float4 head = rig.poses.G(rig.Node(kHead)).t;
    return float4(head.x + 2.0f * turned.x, head.y + 2.0f * turned.y, head.z + 2.0f * turned.z,
                  0.0f);
}
} // namespace

TEST(HumanIK, LookAtTurnsNeckAndHeadTowardsTheTarget)
{
    IKRig rig;
    const std::int32_t neck = rig.Node(kNeck);
    const float4 neckStart = rig.poses.local->m_X[neck].q;
    HumanPose pose;
    pose.m_LookAtWeight = float4(0.0f, 0.0f, 1.0f, 0.0f);
    pose.m_LookAtPosition = TargetAround(rig, 50.0f);
    rig.Run(pose);
    // The eye point lies between the eyes; the head looks from there.
    const xform& head = rig.poses.G(rig.Node(kHead));
    const SkeletonPose& reference = rig.humanoid.GetReferencePose();
    const float4 middle =
        0.5f * (reference.m_X[rig.Node(kLeftEye)].t + reference.m_X[rig.Node(kRightEye)].t);
    const float4 eye = head.t + QuaternionRotate(head.q, head.s * middle);
    EXPECT_LT(AngleDegrees(rig.HeadLook(), Sub3(pose.m_LookAtPosition, eye)), 0.5f);
    EXPECT_FALSE(Near4(neckStart, rig.poses.local->m_X[neck].q, 1e-3f)) << "the neck turns too";
}

TEST(HumanIK, ClampPullsTargetsOutsideItsCone)
{
    // Clamp 0.5: a cone of 45 degrees half angle on the shortest-arc
    // quaternion, so a target 90 degrees away is left. Clamp 0.8: k = cos 18
    // degrees, t = 0.2565, q' = (0.5257 axis, 0.9636) unnormalised; the
    // rotation formula maps v to 0.4473 v + 1.0131 (axis x v): 66.2 degrees.
    struct Case
    {
        float clamp;
        float expectedDegrees;
    } cases[] = {{0.0f, 90.0f}, {0.5f, 90.0f}, {0.8f, 66.2f}};
    for (const Case& c : cases)
    {
        IKRig rig;
        const float4 start = rig.HeadLook();
        HumanPose pose;
        pose.m_LookAtWeight = float4(c.clamp, 0.0f, 1.0f, 0.0f);
        pose.m_LookAtPosition = TargetAround(rig, 90.0f);
        rig.Run(pose);
        EXPECT_NEAR(c.expectedDegrees, AngleDegrees(start, rig.HeadLook()), 2.0f) << c.clamp;
    }
}

TEST(HumanIK, BodyWeightGoesWhollyToTheSpineWithoutAChest)
{
    for (const bool hasChest : {true, false})
    {
        SyntheticHumanoidOptions options;
        options.hasChest = hasChest;
        IKRig rig(options);
        const std::int32_t spine = rig.Node(kSpine);
        const std::int32_t head = rig.Node(kHead);
        const xform spineStart = rig.poses.G(spine);
        HumanPose pose;
        pose.m_LookAtWeight = float4(0.0f, 1.0f, 0.0f, 0.0f);
        pose.m_LookAtPosition = TargetAround(rig, 60.0f);
        const float4 turn = LookAtRotation(
            spineStart, rig.poses.G(head).t, NodePostRotation(rig.Rig(), head, rig.poses.G(head).q),
            float4(0.0f, 1.0f, 0.0f, 0.0f), pose.m_LookAtPosition, hasChest ? 0.5f : 1.0f);
        rig.Run(pose);
        const float4 expected = QuaternionNormalize(QuaternionMultiply(turn, spineStart.q));
        EXPECT_TRUE(
            Near4(QuaternionAlign(expected, rig.poses.G(spine).q), rig.poses.G(spine).q, 1e-4f))
            << hasChest;
    }
}

TEST(HumanIK, LookAtRotationWeighsOnlyTheVectorPart)
{
    xform pivot;
    // Looking along +X from the origin towards a target on +Z: 90 degrees about +Y.
    const float4 frame = AxisAngle(0.0f, 0.0f, 1.0f, 1.5707964f); // -Y of the frame is +X
    const float4 target(0.0f, 0.0f, -1.0f, 0.0f);
    const float4 full =
        LookAtRotation(pivot, pivot.t, frame, float4(0.0f, 1.0f, 0.0f, 0.0f), target, 1.0f);
    EXPECT_TRUE(Near4(AxisAngle(0.0f, 1.0f, 0.0f, 1.5707964f), full, 1e-5f));
    const float4 half =
        LookAtRotation(pivot, pivot.t, frame, float4(0.0f, 1.0f, 0.0f, 0.0f), target, 0.5f);
    const float s = 0.5f * std::sqrt(0.5f) / std::sqrt(0.125f + 0.5f);
    EXPECT_TRUE(Near4(float4(0.0f, s, 0.0f, std::sqrt(0.5f) / std::sqrt(0.625f)), half, 1e-5f));
}

TEST(HumanIK, FootGoalWithinReachIsReachedAndHalfWeightBlends)
{
    IKRig rig;
    const std::int32_t top = rig.Node(kLeftUpperLeg);
    const std::int32_t mid = rig.Node(kLeftLowerLeg);
    const std::int32_t end = rig.Node(kLeftFoot);
    const float4 goal = rig.poses.G(end).t + float4(0.1f, 0.15f, 0.05f, 0.0f);

    HumanPose pose;
    pose.m_GoalArray[kLeftFootGoal].m_X.t = goal;
    pose.m_GoalArray[kLeftFootGoal].m_WeightT = 1.0f;
    rig.Run(pose);
    EXPECT_TRUE(Near4(goal, rig.poses.G(end).t, 1e-3f));

    // Weight 0.5 on the solver alone: the mid joint blends half way to where
    // weight 1 puts it, the top is blended back by (1 - 0.5)^4 = 1/16 from
    // the rotation that aims the end at the goal.
    IKRig full;
    TwoBoneIK(full.humanoid.GetSkeleton(), top, mid, end, goal, *full.poses.local,
              *full.poses.global, 1.0f);
    IKRig half;
    const float4 topStart = half.poses.local->m_X[top].q;
    const float4 midStart = half.poses.local->m_X[mid].q;
    TwoBoneIK(half.humanoid.GetSkeleton(), top, mid, end, goal, *half.poses.local,
              *half.poses.global, 0.5f);
    const float4 midFull = QuaternionAlign(full.poses.local->m_X[mid].q, midStart);
    const float4 midHalf = QuaternionNormalize(midStart + 0.5f * (midFull - midStart));
    EXPECT_TRUE(Near4(midHalf, half.poses.local->m_X[mid].q, 1e-5f));

    IKRig aim;
    aim.poses.local->m_X[mid].q = midHalf;
    aim.poses.Refresh();
    const float4 from = Sub3(aim.poses.G(end).t, aim.poses.G(top).t);
    const float4 to = Sub3(goal, aim.poses.G(top).t);
    // glm's rotation from one direction to another is the oracle for the aim.
    const glm::quat aimGlm(glm::normalize(glm::vec3(from.x, from.y, from.z)),
                           glm::normalize(glm::vec3(to.x, to.y, to.z)));
    const float4 arc(aimGlm.x, aimGlm.y, aimGlm.z, aimGlm.w);
    aim.poses.global->m_X[top].q = QuaternionNormalize(QuaternionMultiply(arc, aim.poses.G(top).q));
    NodeGlobalToLocalRotation(aim.humanoid.GetSkeleton(), *aim.poses.global, *aim.poses.local, top,
                              top);
    const float4 aimed = aim.poses.local->m_X[top].q;
    const float4 back = QuaternionAlign(topStart, aimed);
    EXPECT_TRUE(Near4(QuaternionNormalize(aimed + (1.0f / 16.0f) * (back - aimed)),
                      half.poses.local->m_X[top].q, 1e-4f));
}

TEST(HumanIK, StretchScalesOnlyBeyondItsShareOfTheLimb)
{
    // A straight chain of two unit bones down -Y; the target at ratio times
    // the limb's length. f = 1 + s u^2 with u = (ratio - (1 - s)) / 2s.
    struct Case
    {
        float stretch;
        float ratio;
        float factor;
    } cases[] = {{0.0f, 1.1f, 1.0f},
                 {0.1f, 0.85f, 1.0f},
                 {0.1f, 0.89f, 1.0f},
                 {0.1f, 1.0f, 1.025f},
                 {0.1f, 1.2f, 1.1f}};
    for (const Case& c : cases)
    {
        TestSkeleton skeleton({-1, 0, 1});
        IKPoses poses(skeleton.Get(), nullptr);
        poses.local->m_X[1].t = float4(0.0f, -1.0f, 0.0f, 0.0f);
        poses.local->m_X[2].t = float4(0.0f, -1.0f, 0.0f, 0.0f);
        poses.Refresh();
        LimbStretch(skeleton.Get(), 0, 1, 2, float4(2.0f * c.ratio, 0.0f, 0.0f, 0.0f), c.stretch,
                    *poses.local, *poses.global);
        EXPECT_NEAR(-c.factor, poses.local->m_X[1].t.y, 1e-5f) << c.stretch << " " << c.ratio;
        EXPECT_NEAR(-c.factor, poses.local->m_X[2].t.y, 1e-5f) << c.stretch << " " << c.ratio;
    }
}

TEST(HumanIK, HintActsBeyondFivePercentAndFullyBeyondTen)
{
    // Mid joint offset by h along +Z from the top-end line (down -Y); the
    // hint lies along +X. Limb length 2 sqrt(1 + h^2); e = 5% of it.
    struct Case
    {
        float h;
        float expectedDegrees; // of the mid offset's turn towards +X
    } cases[] = {{0.04f, 0.0f}, {0.3f, 90.0f}, {0.15f, -1.0f}};
    for (const Case& c : cases)
    {
        TestSkeleton skeleton({-1, 0, 1});
        IKPoses poses(skeleton.Get(), nullptr);
        poses.local->m_X[1].t = float4(0.0f, -1.0f, c.h, 0.0f);
        poses.local->m_X[2].t = float4(0.0f, -1.0f, -c.h, 0.0f);
        poses.Refresh();
        LimbHint(skeleton.Get(), 0, 1, 2, float4(1.0f, -1.0f, 0.0f, 0.0f), *poses.local,
                 *poses.global, 1.0f, 0.05f);
        poses.Refresh();
        const float4 midT = poses.G(1).t;
        const float turned = std::atan2(midT.x, midT.z) * 57.29578f;
        if (c.expectedDegrees >= 0.0f)
            EXPECT_NEAR(c.expectedDegrees, turned, 0.05f) << c.h;
        else
            EXPECT_TRUE(turned > 1.0f && turned < 89.0f) << c.h << " turned " << turned;
    }
}

TEST(HumanIK, RotationGoalOfWeightOneIsTheEffectorsFrame)
{
    for (const std::int32_t goal : {kLeftHandGoal, kRightFootGoal})
    {
        IKRig rig;
        const std::int32_t effector = rig.Node(GoalLimbTable[goal].effector);
        const std::int32_t mid = rig.Node(GoalLimbTable[goal].mid);
        const float4 xAxis(1.0f, 0.0f, 0.0f, 0.0f);
        auto midDirection = [&]
        { return QuaternionRotate(NodePostRotation(rig.Rig(), mid, rig.poses.G(mid).q), xAxis); };
        const float4 midStart = midDirection();
        HumanPose pose;
        const float4 wanted = AxisAngle(0.3f, 1.0f, -0.4f, 2.1f);
        pose.m_GoalArray[goal].m_X.q = wanted;
        pose.m_GoalArray[goal].m_WeightR = 1.0f;
        rig.Run(pose);
        const float4 frame = NodePostRotation(rig.Rig(), effector, rig.poses.G(effector).q);
        EXPECT_TRUE(Near4(QuaternionAlign(wanted, frame), frame, 1e-4f)) << goal;
        // The effector's twist went to the mid bone, which kept its direction.
        EXPECT_TRUE(Near4(midStart, midDirection(), 1e-4f)) << goal;
    }
}

TEST(HumanIK, RigsWithoutChestNeckOrEyesSkipThoseStepsAndStayFinite)
{
    for (const bool hasNeck : {true, false})
    {
        SyntheticHumanoidOptions options;
        options.hasChest = false;
        options.hasNeck = hasNeck;
        IKRig rig(options);
        rig.humanoid.GetRig().boneIndex[kLeftEye] = -1;
        HumanPose pose;
        pose.m_LookAtWeight = float4(0.7f, 1.0f, 1.0f, 1.0f);
        pose.m_LookAtPosition = TargetAround(rig, 70.0f);
        for (HumanGoal& goal : pose.m_GoalArray)
        {
            goal.m_X.t = float4(0.3f, 0.5f, 0.4f, 0.0f);
            goal.m_X.q = AxisAngle(1.0f, 0.0f, 0.0f, 0.5f);
            goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 1.0f;
            goal.m_HintT = float4(0.0f, 0.5f, 1.0f, 0.0f);
        }
        rig.Run(pose);
        for (std::uint32_t i = 0; i < rig.poses.local->m_Count; ++i)
        {
            const xform& x = rig.poses.local->m_X[i];
            for (float lane : {x.t.x, x.t.y, x.t.z, x.q.x, x.q.y, x.q.z, x.q.w})
                ASSERT_TRUE(std::isfinite(lane)) << "node " << i << " neck " << hasNeck;
        }
    }
}
