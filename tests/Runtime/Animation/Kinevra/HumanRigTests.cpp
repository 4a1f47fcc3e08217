/*
 * Checks the conversion between muscle values and joint rotations through a node's axes, and the
 * bone lookups of a humanoid rig. Most tests share a fixture with a two-node skeleton and a pose:
 * they assign axes to node 1, convert muscles into a rotation stored in the pose, and then inspect
 * that rotation or read the muscles back from it. The pose is the shared state, so each conversion
 * overwrites the node's previous rotation. The rig tests repeat the round trip on every node of a
 * synthetic humanoid.
 */
#include "Runtime/Animation/Kinevra/HumanRig.h"

#include "tests/Runtime/Animation/Kinevra/PoseTestSupport.h"
#include "tests/Runtime/Animation/Kinevra/ValueArrayTestSupport.h"
#include "tests/Support/SyntheticHumanoid.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The limits are in radians and differ between lanes and between the two sides of a lane, so using
// the wrong lane or side gives a visibly different angle.
SkeletonAxes MakeAxes(std::int32_t type, const float4& preQ, const float4& postQ,
                      const float4& sgn = float4(1, 1, 1, 1))
{
    SkeletonAxes axes;
    axes.preQ = preQ;
    axes.postQ = postQ;
    axes.sgn = sgn;
    axes.limitMin = float4(-0.6f, -0.9f, -0.5f, 0.0f);
    axes.limitMax = float4(0.8f, 0.7f, 1.1f, 0.0f);
    axes.type = type;
    return axes;
}

const float4 kIdentity(0, 0, 0, 1);
// Two turns about different axes. They do not commute, so a dropped, swapped or unconjugated
// factor changes the result.
const float4 kPre = AxisAngle(0.2f, 1.0f, -0.4f, 0.7f);
const float4 kPost = AxisAngle(-1.0f, 0.3f, 0.5f, 0.45f);

// One node with the given axes under a parentless root without axes.
class MuscleNodeTest : public ::testing::Test
{
protected:
    // Assigns the axes to node 1 and makes it the node under test. It may be called again within a
    // test to replace the axes; the rotation already in the pose stays.
    void Use(const SkeletonAxes& axes)
    {
        m_Skeleton.SetAxes(1, axes);
        m_Node = 1;
    }
    // The rotation passes through the pose: the first call writes it to the node, and the second
    // reads it from there.
    float4 RoundTrip(const float4& muscles)
    {
        NodeMusclesToRotation(m_Skeleton.Get(), *m_Pose, muscles, m_Node);
        return NodeRotationToMuscles(m_Skeleton.Get(), *m_Pose, m_Node);
    }
    const float4& Rotation() const { return m_Pose->m_X[m_Node].q; }
    void TearDown() override { DestroySkeletonPose(m_Pose, m_Allocator); }

    // Members are initialised in declaration order, and the pose is created from the skeleton and
    // the allocator, so both must be declared before it. TearDown returns the pose to the same
    // allocator.
    CountingAnimationAllocator m_Allocator;
    TestSkeleton m_Skeleton{{-1, 0}};
    SkeletonPose* m_Pose = CreateSkeletonPose(m_Skeleton.Get(), m_Allocator);
    std::int32_t m_Node = 0;
};

// The muscle grid every round trip runs over.
const float kGrid[] = {-1.0f, -0.55f, -0.1f, 0.0f, 0.3f, 0.75f, 1.0f};
} // namespace

TEST_F(MuscleNodeTest, ZeroMusclesGiveTheAxesFrameForTypesZeroToTwo)
{
    // With zero muscles the joint adds no turn of its own, so only the pre rotation times the
    // inverse of the post rotation remains.
    const float4 expected =
        QuaternionNormalize(QuaternionMultiply(kPre, QuaternionConjugate(kPost)));
    for (std::int32_t type : {0, 1, 2})
    {
        // A separate one-node skeleton puts the axes on the root itself. Its pose is made and
        // destroyed in each pass.
        TestSkeleton skeleton({-1});
        skeleton.SetAxes(0, MakeAxes(type, kPre, kPost));
        SkeletonPose* pose = CreateSkeletonPose(skeleton.Get(), m_Allocator);
        NodeMusclesToRotation(skeleton.Get(), *pose, float4(0, 0, 0, 0), 0);
        EXPECT_TRUE(Near4(expected, pose->m_X[0].q, 1e-6f)) << "type " << type;
        DestroySkeletonPose(pose, m_Allocator);
    }
}

// Angles by the limits, checked against libm's tangent: each lane alone in
// a plain frame is a rotation of that angle about its axis.
TEST_F(MuscleNodeTest, MusclesReachTheLimitsAndExtrapolateBeyond)
{
    Use(MakeAxes(0, kIdentity, kIdentity));
    struct Case
    {
        int lane;
        float muscle;
        float angle;
    };
    // A positive muscle scales the upper limit and a negative one the lower, with no clamp at 1.
    // On lane 0 a muscle of 2 gives 2 * 0.8 = 1.6 radians, and on lane 1 a muscle of -0.5 gives
    // 0.5 * -0.9 = -0.45.
    const Case cases[] = {{0, 1.0f, 0.8f},   {0, -1.0f, -0.6f}, {1, 1.0f, 0.7f},
                          {1, -1.0f, -0.9f}, {2, 1.0f, 1.1f},   {2, -1.0f, -0.5f},
                          {0, 2.0f, 1.6f},   {2, 2.0f, 2.2f},   {1, -0.5f, -0.45f}};
    for (const Case& c : cases)
    {
        float4 muscles(0, 0, 0, 0);
        (&muscles.x)[c.lane] = c.muscle;
        NodeMusclesToRotation(m_Skeleton.Get(), *m_Pose, muscles, m_Node);
        // Normalising (tan(a/2), 0, 0, 1) gives (sin(a/2), 0, 0, cos(a/2)), the usual quaternion
        // for angle a. For 0.8 radians that is about (0.389, 0, 0, 0.921).
        float4 expected(0, 0, 0, 1);
        (&expected.x)[c.lane] = std::tan(0.5f * c.angle);
        EXPECT_TRUE(Near4(QuaternionNormalize(expected), Rotation(), 1e-3f))
            << "lane " << c.lane << " muscle " << c.muscle;
    }
}

TEST_F(MuscleNodeTest, HalfAngleOfAHalfTurnIsClampedShortOfNinetyDegrees)
{
    SkeletonAxes axes = MakeAxes(0, kIdentity, kIdentity);
    axes.limitMax.x = 1.570796f;
    Use(axes);
    // Muscle 2 is an angle just short of pi (not wrapped): a half angle past
    // 89.99994 degrees, clamped there; the rotation stays finite and on the
    // positive side.
    NodeMusclesToRotation(m_Skeleton.Get(), *m_Pose, float4(2, 0, 0, 0), m_Node);
    const float4 q = Rotation();
    // The tangent grows without bound near ninety degrees and changes sign past it, which would
    // spoil the normalisation or flip x to -1. Stopped just short, w is the cosine of the half
    // angle, about 1e-6.
    ASSERT_TRUE(std::isfinite(q.x) && std::isfinite(q.w));
    EXPECT_NEAR(1.0f, q.x, 1e-5f);
    EXPECT_GT(q.w, 0.0f);
    EXPECT_LT(q.w, 1e-4f);
}

TEST_F(MuscleNodeTest, RotationToMusclesInvertsMusclesToRotation)
{
    struct Case
    {
        std::int32_t type;
        float4 sgn;
        float tolerance;
    };
    // Type 3 reads back through the two-argument arc tangent polynomial
    // (about 5e-3 radians), over limits of 0.5 radians and more.
    const Case cases[] = {{0, float4(1, 1, 1, 1), 1e-3f},   {1, float4(1, -1, 1, 1), 1e-3f},
                          {2, float4(-1, 1, -1, 1), 1e-3f}, {0, float4(-1, -1, -1, 1), 1e-3f},
                          {3, float4(1, 1, 1, 1), 1e-2f},   {3, float4(-1, -1, 1, 1), 1e-2f}};
    for (const Case& c : cases)
    {
        Use(MakeAxes(c.type, kPre, kPost, c.sgn));
        // The values cover both sides of each lane, the limits themselves on the first two lanes,
        // and zero, where the lower and upper limits meet.
        for (float a : kGrid)
            for (float b : kGrid)
                for (float d : {-0.8f, 0.0f, 0.9f})
                {
                    const float4 muscles(a, b, d, 0.0f);
                    EXPECT_TRUE(Near4(muscles, RoundTrip(muscles), c.tolerance))
                        << "type " << c.type << " sgn " << c.sgn.x << c.sgn.y << c.sgn.z;
                }
    }
}

TEST_F(MuscleNodeTest, NegativeSignInvertsTheMuscleBothWays)
{
    SkeletonAxes positive = MakeAxes(0, kPre, kPost);
    // With the default minimum of -0.9, a muscle of -0.6 would reach -0.54 radians but 0.6 only
    // 0.42, and the two poses could not match.
    positive.limitMin.y = -0.7f; // symmetric lane: -m and m reach opposite angles
    SkeletonAxes negative = positive;
    negative.sgn.y = -1.0f;
    Use(positive);
    NodeMusclesToRotation(m_Skeleton.Get(), *m_Pose, float4(0.2f, -0.6f, 0.1f, 0), m_Node);
    // This has to be a copy. Rotation() returns a reference into the pose, and the next conversion
    // overwrites that node.
    const float4 fromPositive = Rotation();
    Use(negative);
    NodeMusclesToRotation(m_Skeleton.Get(), *m_Pose, float4(0.2f, 0.6f, 0.1f, 0), m_Node);
    EXPECT_TRUE(Near4(fromPositive, Rotation(), 1e-6f));

    // The same rotation reads back with that lane's sign turned.
    EXPECT_TRUE(Near4(float4(0.2f, 0.6f, 0.1f, 0),
                      NodeRotationToMuscles(m_Skeleton.Get(), *m_Pose, m_Node), 1e-3f));
    // Only the axes change here. The pose still holds the rotation written above, now read with
    // the positive sign.
    Use(positive);
    EXPECT_TRUE(Near4(float4(0.2f, -0.6f, 0.1f, 0),
                      NodeRotationToMuscles(m_Skeleton.Get(), *m_Pose, m_Node), 1e-3f));
}

TEST_F(MuscleNodeTest, NodeWithoutAxesTakesTheMusclesAsAVectorPart)
{
    m_Node = 0;
    // The fourth muscle lane is ignored: the 7 is replaced by a w of 1 before normalising. Reading
    // back divides x, y and z by w, which undoes the normalisation, and returns 0 in the last
    // lane.
    NodeMusclesToRotation(m_Skeleton.Get(), *m_Pose, float4(0.6f, -0.4f, 0.9f, 7.0f), 0);
    EXPECT_TRUE(Near4(QuaternionNormalize(float4(0.6f, -0.4f, 0.9f, 1.0f)), Rotation(), 1e-6f));
    EXPECT_TRUE(Near4(float4(0.6f, -0.4f, 0.9f, 0.0f),
                      NodeRotationToMuscles(m_Skeleton.Get(), *m_Pose, 0), 1e-5f));
    // A w of zero divides by 1e-6 instead.
    m_Pose->m_X[0].q = float4(1e-6f, 0, 0, 0);
    // x is 1e-6 as well, so the quotient is 1.
    EXPECT_NEAR(1.0f, NodeRotationToMuscles(m_Skeleton.Get(), *m_Pose, 0).x, 1e-5f);
}

TEST_F(MuscleNodeTest, ZeroLimitsLockTheirLane)
{
    SkeletonAxes axes = MakeAxes(0, kIdentity, kIdentity);
    // With both limits at zero, any muscle value scales to an angle of zero.
    axes.limitMin.z = axes.limitMax.z = 0.0f;
    Use(axes);
    NodeMusclesToRotation(m_Skeleton.Get(), *m_Pose, float4(0, 0, 0.9f, 0), m_Node);
    EXPECT_TRUE(Near4(kIdentity, Rotation(), 1e-6f));
}

// Every node of the shared rig (types 0 to 3, mirrored signs, pre and post
// rotations) reads back the muscles it was given.
TEST(HumanRig, SyntheticRigRoundTripsEveryNode)
{
    SyntheticHumanoid humanoid;
    const human::HumanRig& rig = humanoid.GetRig();
    const SkeletonConstant& skeleton = *rig.skeleton;
    EXPECT_EQ(0, rig.boneIndex[human::kHips]);
    for (int bone = 0; bone < kHumanBoneCount; ++bone)
        EXPECT_NE(-1, rig.boneIndex[bone]) << bone;
    // An unknown ID gives -1, while looking up a node's own ID must return that node's index.
    EXPECT_EQ(-1, FindSkeletonNode(skeleton, 12345u));
    EXPECT_EQ(rig.leftHand.handBoneIndex[4],
              FindSkeletonNode(skeleton, skeleton.m_ID[rig.leftHand.handBoneIndex[4]]));

    CountingAnimationAllocator allocator;
    SkeletonPose* pose = CreateSkeletonPose(skeleton, allocator);
    CopySkeletonPose(*rig.referencePose, *pose);
    const float4 muscles(0.4f, -0.3f, 0.2f, 0.0f);
    for (std::uint32_t node = 0; node < skeleton.m_NodeCount; ++node)
    {
        // An axes index of -1 means the node has none, so it is tested before the array is
        // indexed. Type 3 nodes get the wider tolerance, as in the single-node round trip.
        const std::int32_t axesId = skeleton.m_Node[node].m_AxesId;
        const float tolerance =
            axesId != -1 && skeleton.m_AxesArray[axesId].type == 3 ? 1e-2f : 1e-3f;
        NodeMusclesToRotation(skeleton, *pose, muscles, static_cast<std::int32_t>(node));
        EXPECT_TRUE(Near4(muscles,
                          NodeRotationToMuscles(skeleton, *pose, static_cast<std::int32_t>(node)),
                          tolerance))
            << humanoid.GetPath(static_cast<std::int32_t>(node));
    }
    DestroySkeletonPose(pose, allocator);

    SyntheticHumanoidOptions lean;
    // Leaves out the optional bones. Their entries become -1, and the hierarchy closes over the
    // gap: without chest and neck, the head hangs directly from the spine.
    lean.hasChest = lean.hasNeck = lean.hasShoulders = lean.hasHands = false;
    SyntheticHumanoid small(lean);
    EXPECT_EQ(-1, small.GetRig().boneIndex[human::kChest]);
    EXPECT_EQ(-1, small.GetRig().leftHand.handBoneIndex[0]);
    EXPECT_EQ(small.GetRig().boneIndex[human::kSpine],
              small.GetSkeleton().m_Node[small.GetRig().boneIndex[human::kHead]].m_ParentId);
}

TEST(HumanRig, GoalLimbsFollowTheGoalOrder)
{
    // The table is indexed by goal, so its rows must keep the order of the goal values. Each check
    // takes a different goal and a different column, which exposes shifted rows as well as swapped
    // columns.
    EXPECT_EQ(human::kLeftFoot, human::GoalLimbTable[human::kLeftFootGoal].effector);
    EXPECT_EQ(human::kRightUpperLeg, human::GoalLimbTable[human::kRightFootGoal].top);
    EXPECT_EQ(human::kLeftLowerArm, human::GoalLimbTable[human::kLeftHandGoal].mid);
    EXPECT_EQ(human::kRightHand, human::GoalLimbTable[human::kRightHandGoal].end);
}
