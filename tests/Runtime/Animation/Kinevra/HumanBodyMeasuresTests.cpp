/*
 * Checks the measures taken from a humanoid rig: which muscles turn which bone, where a bone's
 * centre lies, the centre of mass, the body's orientation and the hint positions of limb goals.
 * Body builds a synthetic humanoid and converts its reference pose from local to global space
 * once. Tests of the muscles write into the local pose, while tests of the measures read the
 * global one, some after moving bones in it by hand. Changes to the local pose therefore do not
 * reach the global pose. Expected values come from glm, from sums written out here, or from
 * rebuilding a result with lower-level calls such as NodeMusclesToRotation.
 */
#include "Runtime/Animation/Kinevra/HumanBodyMeasures.h"

#include "tests/Runtime/Animation/Kinevra/PoseTestSupport.h"
#include "tests/Runtime/Animation/Kinevra/ValueArrayTestSupport.h"
#include "tests/Support/SyntheticHumanoid.h"

// As the skeleton tests set it: one definition of glm's types per program.
#define GLM_FORCE_CTOR_INIT
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <cstring>

using namespace human;

namespace
{
// A rig with its reference pose in global space, and a scratch local pose.
struct Body
{
    // The local pose has to hold the reference pose before the conversion, because the global pose
    // is computed from it. Nothing refreshes the global pose later.
    explicit Body(const SyntheticHumanoidOptions& options = {}) : humanoid(options)
    {
        global = CreateSkeletonPose(humanoid.GetSkeleton(), allocator);
        local = CreateSkeletonPose(humanoid.GetSkeleton(), allocator);
        CopySkeletonPose(humanoid.GetReferencePose(), *local);
        SkeletonPoseLocalToGlobal(humanoid.GetSkeleton(), *local, *global);
    }
    // The destructor's body runs before the members are destroyed, so the allocator and the
    // humanoid still exist while the two poses are given back.
    ~Body()
    {
        DestroySkeletonPose(global, allocator);
        DestroySkeletonPose(local, allocator);
    }
    const HumanRig& Rig() const { return humanoid.GetRig(); }
    // Indexes the pose with the rig's node index unchecked. A missing bone has index -1, so a test
    // may ask only for bones its rig has.
    float4 Pos(std::int32_t bone) const { return global->m_X[Rig().boneIndex[bone]].t; }
    // Gives a reference into the global pose, so that a test can move or turn one bone directly.
    // No other bone follows, since the hierarchy is not evaluated again.
    xform& Global(std::int32_t bone) { return global->m_X[Rig().boneIndex[bone]]; }

    CountingAnimationAllocator allocator;
    SyntheticHumanoid humanoid;
    SkeletonPose* global = nullptr;
    SkeletonPose* local = nullptr;
};

// The arguments name what is missing and the options name what is present, hence the negations.
// Without(true, false, false) gives a rig with no chest but with its neck and shoulders.
SyntheticHumanoidOptions Without(bool chest, bool neck, bool shoulders)
{
    SyntheticHumanoidOptions options;
    options.hasChest = !chest;
    options.hasNeck = !neck;
    options.hasShoulders = !shoulders;
    return options;
}

// The caller passes the scale, which must be one over the number of points for the result to be a
// mean. The sum relies on a default float4 being zero.
float4 Mean(std::initializer_list<float4> points, float scale)
{
    float4 sum;
    for (const float4& p : points)
        sum = sum + p;
    return scale * sum;
}

// glm's constructor takes w first, whereas float4 keeps it last. Passing the lanes in their stored
// order would give a different rotation.
glm::quat ToGlm(const float4& q)
{
    return glm::quat(q.w, q.x, q.y, q.z);
}

float4 FromGlm(const glm::quat& q)
{
    return float4(q.x, q.y, q.z, q.w);
}

// Equal rotations up to sign.
::testing::AssertionResult SameRotation(const float4& expected, const float4& actual,
                                        float tolerance)
{
    // A quaternion and its negation turn a vector alike. With expected (0, 0, 0, 1) and actual (0,
    // 0, 0, -1) the dot product is -1, so the expected value is negated and the two match.
    const float dot = QuaternionDot(expected, actual);
    return Near4(dot < 0.0f ? -expected : expected, actual, tolerance);
}
} // namespace

TEST(HumanBodyMeasures, TablesAndGoalOffsets)
{
    // The third muscle of a lower limb and the missing ones.
    EXPECT_EQ(22, BoneMuscleTable[kLeftLowerLeg][2]);
    // An entry of -1 marks a muscle the bone lacks. It has to be tested for before the entry is
    // used as an index into the pose's muscles.
    EXPECT_EQ(-1, BoneMuscleTable[kLeftLowerLeg][1]);
    EXPECT_EQ(-1, BoneMuscleTable[kHips][0]);
    EXPECT_EQ(51, BoneMuscleTable[kRightHand][1]);
    EXPECT_EQ(17, BoneMuscleTable[kJaw][1]);

    // 0.707107 as written, not the nearest float to the root of one half.
    const float a = GoalOrientationOffset(kLeftHandGoal).x;
    // The bits are compared because the gap is tiny: the nearest float to the root of one half is
    // 0x3F3504F3, four steps below this one, or about 2.4e-7. A usual tolerance would hide it.
    std::uint32_t bits;
    std::memcpy(&bits, &a, sizeof(bits));
    EXPECT_EQ(0x3F3504F7u, bits);
    EXPECT_TRUE(Near4(float4(0.5f, -0.5f, 0.5f, 0.5f), GoalOrientationOffset(kRightFootGoal), 0));
    EXPECT_TRUE(Near4(float4(a, 0, a, 0), GoalOrientationOffset(kLeftHandGoal), 0));
    EXPECT_TRUE(Near4(float4(0, a, 0, a), GoalOrientationOffset(kRightHandGoal), 0));
    // Index 4 yields the identity, which leaves a rotation multiplied by it unchanged.
    EXPECT_TRUE(Near4(float4(0, 0, 0, 1), GoalOrientationOffset(4), 0));
}

TEST(HumanBodyMeasures, PostRotationAgreesWithGlmAndTakesNoFrameWithoutAxes)
{
    Body body;
    const HumanRig& rig = body.Rig();
    const std::int32_t foot = rig.boneIndex[kLeftFoot];
    // A node refers to its axes by an index into the skeleton's axes array. That index is -1 for a
    // node without axes, so this lookup works only for a node such as the foot.
    const float4 post = body.humanoid.GetSkeleton()
                            .m_AxesArray[body.humanoid.GetSkeleton().m_Node[foot].m_AxesId]
                            .postQ;
    const float4 rotation = AxisAngle(0.4f, -1.0f, 0.2f, 1.1f);
    // The order of the product matters: the node's rotation stands on the left and the post
    // rotation on the right. The inverse form uses the conjugate, which equals the inverse for a
    // unit quaternion.
    EXPECT_TRUE(SameRotation(FromGlm(ToGlm(rotation) * ToGlm(post)),
                             NodePostRotation(rig, foot, rotation), 1e-6f));
    EXPECT_TRUE(SameRotation(FromGlm(ToGlm(rotation) * glm::conjugate(ToGlm(post))),
                             NodePostRotationInverse(rig, foot, rotation), 1e-6f));

    // The hips have no axes: the rotation, normalised.
    const std::int32_t hips = rig.boneIndex[kHips];
    // An assertion that ends the test, since the expectations below hold only for a node without
    // axes.
    ASSERT_EQ(-1, body.humanoid.GetSkeleton().m_Node[hips].m_AxesId);
    // Doubling gives a quaternion of length 2 for the same rotation. Getting the unit one back
    // shows that the path without axes still normalises.
    const float4 unnormalised = 2.0f * rotation;
    EXPECT_TRUE(Near4(rotation, NodePostRotation(rig, hips, unnormalised), 1e-6f));
    EXPECT_TRUE(Near4(rotation, NodePostRotationInverse(rig, hips, unnormalised), 1e-6f));
}

TEST(HumanBodyMeasures, MissingBonesFoldTheirMusclesIntoTheirNeighbours)
{
    struct Case
    {
        const char* name;
        SyntheticHumanoidOptions options;
        // The options remove both shoulders together, so a rig lacking just the left one is made
        // by setting that bone's index to -1 once the humanoid is built.
        bool dropLeftShoulder;
        // muscle index and its value after folding; every other muscle keeps
        // its value.
        std::vector<std::pair<int, float>> changed;
    };
    // Muscle i starts at 0.01 (i + 1).
    const auto m = [](int i) { return 0.01f * float(i + 1); };
    const Case cases[] = {
        {"full rig", {}, false, {}},
        {"no chest",
         Without(true, false, false),
         false,
         {{0, m(0) + m(3)}, {1, m(1) + m(4)}, {2, m(2) + m(5)}, {3, 0}, {4, 0}, {5, 0}}},
        {"no neck",
         Without(false, true, false),
         false,
         {{9, m(9) + m(6)}, {10, m(10) + m(7)}, {11, m(11) + m(8)}, {6, 0}, {7, 0}, {8, 0}}},
        {"no left shoulder",
         {},
         true,
         {{36, m(36) + 0.15f * m(34)}, {37, m(37) + 0.28125f * m(35)}, {34, 0}, {35, 0}}},
        {"no shoulders",
         Without(false, false, true),
         false,
         {{36, m(36) + 0.15f * m(34)},
          {37, m(37) + 0.28125f * m(35)},
          {34, 0},
          {35, 0},
          {45, m(45) + 0.15f * m(43)},
          {46, m(46) + 0.28125f * m(44)},
          {43, 0},
          {44, 0}}},
    };
    for (const Case& c : cases)
    {
        SyntheticHumanoid humanoid(c.options);
        if (c.dropLeftShoulder)
            humanoid.GetRig().boneIndex[kLeftShoulder] = -1;
        HumanPose pose;
        for (int i = 0; i < HumanPose::kDoFCount; ++i)
            pose.m_DoFArray[i] = m(i);
        FoldMissingBoneMuscles(humanoid.GetRig(), pose);
        // Starts from the unfolded values and overwrites the listed ones, so the final loop also
        // catches a change to a muscle that should have been left alone. For the full rig the list
        // is empty and nothing may change.
        float expected[HumanPose::kDoFCount];
        for (int i = 0; i < HumanPose::kDoFCount; ++i)
            expected[i] = m(i);
        for (const auto& [index, value] : c.changed)
            expected[index] = value;
        for (int i = 0; i < HumanPose::kDoFCount; ++i)
            EXPECT_FLOAT_EQ(expected[i], pose.m_DoFArray[i]) << c.name << " muscle " << i;
    }
}

TEST(HumanBodyMeasures, BoneMusclesAreAppliedThirdSecondFirstAndTheHipsStay)
{
    Body body;
    const HumanRig& rig = body.Rig();
    HumanPose pose;
    // The values differ from muscle to muscle, so reading the wrong muscle or swapping two of them
    // shows up in the result.
    for (int i = 0; i < HumanPose::kDoFCount; ++i)
        pose.m_DoFArray[i] = 0.9f - 0.03f * float(i);
    const xform hips = body.local->m_X[rig.boneIndex[kHips]];
    ApplyHumanPoseMuscles(rig, pose, *body.local);
    EXPECT_TRUE(NearXform(hips, body.local->m_X[rig.boneIndex[kHips]], 0));

    // Each bone's rotation is the conversion of (third, second, first), a
    // muscle it lacks reading 0.
    SkeletonPose* expected = CreateSkeletonPose(body.humanoid.GetSkeleton(), body.allocator);
    // Starts after the hips, which were checked above. The node index is used unchecked, so the
    // rig must have all of these bones, as the default one does.
    for (std::int32_t bone = kLeftUpperLeg; bone < kHumanBoneCount; ++bone)
    {
        // For the left lower leg the second entry is -1 and the third is 22, so x is 0.9 - 0.66 =
        // 0.24, y is 0 and z is the first muscle's value.
        const std::int32_t* muscles = BoneMuscleTable[bone];
        const auto value = [&](int j)
        { return muscles[j] < 0 ? 0.0f : pose.m_DoFArray[muscles[j]]; };
        const std::int32_t node = rig.boneIndex[bone];
        NodeMusclesToRotation(body.humanoid.GetSkeleton(), *expected,
                              float4(value(2), value(1), value(0), 0), node);
        EXPECT_TRUE(Near4(expected->m_X[node].q, body.local->m_X[node].q, 0)) << "bone " << bone;
    }
    // The pose came from the body's allocator, so it must be released before the body goes out of
    // scope.
    DestroySkeletonPose(expected, body.allocator);
}

TEST(HumanBodyMeasures, HandMusclesSkipMissingPhalangesAndSpreadOnlyTheProximal)
{
    Body body;
    HumanRig& rig = body.humanoid.GetRig();
    const SkeletonConstant& skeleton = body.humanoid.GetSkeleton();
    // The index finger's intermediate phalange is missing from the rig.
    const std::int32_t skipped = rig.leftHand.handBoneIndex[1 * kPhalangeCount + 1];
    rig.leftHand.handBoneIndex[1 * kPhalangeCount + 1] = -1;
    HumanPose pose;
    for (int i = 0; i < HandPose::kDoFCount; ++i)
    {
        pose.m_LeftHandPose.m_DoFArray[i] = 0.7f - 0.05f * float(i);
        pose.m_RightHandPose.m_DoFArray[i] = -0.4f + 0.04f * float(i);
    }
    // The right hand is not the rig's: its phalanges stay.
    rig.hasRightHand = 0;
    // The right hand's node indices stay valid, so only the cleared flag can keep its muscles from
    // being applied.
    const std::int32_t rightThumb = rig.rightHand.handBoneIndex[0];
    const xform rightBefore = body.local->m_X[rightThumb];
    const xform skippedBefore = body.local->m_X[skipped];
    ApplyHumanPoseMuscles(rig, pose, *body.local);
    EXPECT_TRUE(NearXform(skippedBefore, body.local->m_X[skipped], 0));
    EXPECT_TRUE(NearXform(rightBefore, body.local->m_X[rightThumb], 0));

    SkeletonPose* expected = CreateSkeletonPose(skeleton, body.allocator);
    const float* v = pose.m_LeftHandPose.m_DoFArray;
    for (int f = 0; f < kFingerCount; ++f)
    {
        // Each finger owns four values: two for the first phalange, in z and y, and one in z for
        // each of the others. Finger 1 reads v[4] = 0.5, v[5] = 0.45, v[6] = 0.4 and v[7] = 0.35.
        // Its missing middle phalange leaves v[6] unused, and the last one still reads v[7]; the
        // values do not move up.
        const float4 muscles[kPhalangeCount] = {float4(0, v[4 * f + 1], v[4 * f + 0], 0),
                                                float4(0, 0, v[4 * f + 2], 0),
                                                float4(0, 0, v[4 * f + 3], 0)};
        for (int j = 0; j < kPhalangeCount; ++j)
        {
            const std::int32_t node = rig.leftHand.handBoneIndex[kPhalangeCount * f + j];
            if (node < 0)
                continue;
            NodeMusclesToRotation(skeleton, *expected, muscles[j], node);
            EXPECT_TRUE(Near4(expected->m_X[node].q, body.local->m_X[node].q, 0))
                << "finger " << f << " phalange " << j;
        }
    }
    DestroySkeletonPose(expected, body.allocator);
}

TEST(HumanBodyMeasures, BoneCentresUseTheirFallbacksForMissingChestNeckAndShoulders)
{
    {
        Body body;
        const HumanRig& rig = body.Rig();
        EXPECT_TRUE(
            Near4(Mean({body.Pos(kLeftUpperLeg), body.Pos(kRightUpperLeg), body.Pos(kSpine)},
                       0.33333334f),
                  BoneCentre(rig, *body.global, kHips), 1e-6f));
        EXPECT_TRUE(Near4(Mean({body.Pos(kSpine), body.Pos(kChest)}, 0.5f),
                          BoneCentre(rig, *body.global, kSpine), 1e-6f));
        EXPECT_TRUE(Near4(Mean({body.Pos(kChest), body.Pos(kNeck), body.Pos(kLeftShoulder),
                                body.Pos(kRightShoulder)},
                               0.25f),
                          BoneCentre(rig, *body.global, kChest), 1e-6f));
        EXPECT_TRUE(Near4(Mean({body.Pos(kRightLowerLeg), body.Pos(kRightFoot)}, 0.5f),
                          BoneCentre(rig, *body.global, kRightLowerLeg), 1e-6f));
        EXPECT_TRUE(Near4(Mean({body.Pos(kLeftShoulder), body.Pos(kLeftUpperArm)}, 0.5f),
                          BoneCentre(rig, *body.global, kLeftShoulder), 1e-6f));
        EXPECT_TRUE(Near4(Mean({body.Pos(kRightLowerArm), body.Pos(kRightHand)}, 0.5f),
                          BoneCentre(rig, *body.global, kRightLowerArm), 1e-6f));
        // The jaw has no second bone to average with, so its centre is its own position and must
        // match exactly.
        EXPECT_TRUE(Near4(body.Pos(kJaw), BoneCentre(rig, *body.global, kJaw), 0));
        EXPECT_TRUE(Near4(float4(), BoneCentre(rig, *body.global, 24), 0));
    }
    {
        Body body(Without(true, false, false));
        // The weights 0.1, 0.45 and 0.45 add up to 1. The result is a point nine tenths of the way
        // from the spine to the middle of the upper arms.
        const float4 arms = body.Pos(kLeftUpperArm) + body.Pos(kRightUpperArm);
        EXPECT_TRUE(Near4(0.1f * body.Pos(kSpine) + 0.45f * arms,
                          BoneCentre(body.Rig(), *body.global, kSpine), 1e-6f));
    }
    {
        // This rig still has its shoulders. Lacking the neck alone makes the chest use the upper
        // arms in place of the shoulders, rather than just dropping the neck from the mean.
        Body body(Without(false, true, false));
        EXPECT_TRUE(
            Near4(Mean({body.Pos(kChest), body.Pos(kLeftUpperArm), body.Pos(kRightUpperArm)},
                       0.33333334f),
                  BoneCentre(body.Rig(), *body.global, kChest), 1e-6f));
    }
}

TEST(HumanBodyMeasures, CentreOfMassWeighsTheBoneCentres)
{
    Body body;
    HumanRig& rig = body.humanoid.GetRig();
    float masses[kHumanBoneCount];
    std::memcpy(masses, rig.boneMass, sizeof(masses));

    // The rig's own masses: the weighted mean over every present bone.
    float4 sum;
    float total = 0.0f;
    for (std::int32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        sum = sum + rig.boneMass[bone] * BoneCentre(rig, *body.global, bone);
        total += rig.boneMass[bone];
    }
    // Dividing by the total makes the result independent of whether the masses add up to 1.
    EXPECT_TRUE(Near4((1.0f / total) * sum, HumanCentreOfMass(rig, *body.global), 1e-5f));

    // Two bones of mass 1: the mean of their centres.
    for (float& mass : rig.boneMass)
        mass = 0.0f;
    // With the other masses at zero the total is 2, so each of the two centres gets a weight of
    // one half.
    rig.boneMass[kLeftUpperLeg] = 1.0f;
    rig.boneMass[kHead] = 1.0f;
    EXPECT_TRUE(Near4(
        Mean({BoneCentre(rig, *body.global, kLeftUpperLeg), BoneCentre(rig, *body.global, kHead)},
             0.5f),
        HumanCentreOfMass(rig, *body.global), 1e-6f));

    // No mass at all: every present bone weighs the same, a finite centre.
    rig.boneMass[kLeftUpperLeg] = rig.boneMass[kHead] = 0.0f;
    float4 plain;
    for (std::int32_t bone = 0; bone < kHumanBoneCount; ++bone)
        plain = plain + BoneCentre(rig, *body.global, bone);
    // Dividing by the full bone count is right because the default rig lacks no bone. Dividing by
    // the total mass here would be zero over zero.
    EXPECT_TRUE(Near4((1.0f / float(kHumanBoneCount)) * plain, HumanCentreOfMass(rig, *body.global),
                      1e-5f));
    std::memcpy(rig.boneMass, masses, sizeof(masses));
}

TEST(HumanBodyMeasures, BodyOrientationIsTheRotationOfTheHipsAndShouldersFrame)
{
    // Upper legs at (-1, 0, 0) and (1, 0, 0), upper arms at (-1, 2, 0) and
    // (1, 2, 0), turned by each rotation: the rotation comes back, through
    // each of the four cases of the matrix conversion (glm as oracle).
    const glm::quat rotations[] = {
        glm::quat(1, 0, 0, 0),
        glm::angleAxis(0.7f, glm::vec3(0, 1, 0)),
        glm::angleAxis(3.0f, glm::normalize(glm::vec3(1, 0.1f, 0))),
        glm::angleAxis(3.0f, glm::normalize(glm::vec3(0.1f, 1, 0))),
        glm::angleAxis(3.0f, glm::normalize(glm::vec3(0, 0.1f, 1))),
        glm::angleAxis(2.2f, glm::normalize(glm::vec3(-0.3f, 0.5f, 0.8f))),
    };
    Body body;
    HumanRig& rig = body.humanoid.GetRig();
    // Left to right runs along X and hips to arms along Y, so the unturned frame is the identity
    // and the expected result is the rotation itself.
    const std::pair<std::int32_t, glm::vec3> places[] = {{kLeftUpperLeg, {-1, 0, 0}},
                                                         {kRightUpperLeg, {1, 0, 0}},
                                                         {kLeftUpperArm, {-1, 2, 0}},
                                                         {kRightUpperArm, {1, 2, 0}}};
    for (const glm::quat& rotation : rotations)
    {
        for (const auto& [bone, place] : places)
        {
            const glm::vec3 p = rotation * place;
            // Only positions are moved. The bones keep their reference rotations, so the
            // orientation has to come from the positions alone.
            body.Global(bone).t = float4(p.x, p.y, p.z, 0);
        }
        const glm::mat3 m = glm::mat3_cast(rotation);
        const float4 expected = FromGlm(glm::normalize(glm::quat_cast(m)));
        // The root is reset on each pass, because the previous pass left it turned.
        rig.rootX.q = float4(0, 0, 0, 1);
        EXPECT_TRUE(SameRotation(expected, HumanBodyOrientation(rig, *body.global), 1e-5f))
            << rotation.w;
        // Relative to the root's rotation.
        const float4 root = AxisAngle(0.2f, 1, 0.1f, -0.9f);
        // The result multiplied by the root's rotation on its right must give the body's rotation,
        // hence the conjugate on the right of the expected value.
        rig.rootX.q = root;
        EXPECT_TRUE(SameRotation(FromGlm(rotation * glm::conjugate(ToGlm(root))),
                                 HumanBodyOrientation(rig, *body.global), 1e-5f))
            << rotation.w;
    }
    rig.rootX.q = float4(0, 0, 0, 1);
}

TEST(HumanBodyMeasures, HandHintsIgnoreTheHandAndFootHintsFollowTheFoot)
{
    Body body;
    HumanRig& rig = body.humanoid.GetRig();
    // The half unit expected for the foot hint below belongs to this scale of 2. The hand hints
    // must equal the elbow exactly in spite of it.
    rig.scale = 2.0f;
    const float4 elbow = body.Pos(kLeftLowerArm);
    EXPECT_TRUE(Near4(elbow, GoalHintPosition(rig, *body.global, kLeftHandGoal), 0));
    body.Global(kLeftHand).q = AxisAngle(1, 0.2f, 0, 1.3f);
    EXPECT_TRUE(Near4(elbow, GoalHintPosition(rig, *body.global, kLeftHandGoal), 0));
    EXPECT_TRUE(
        Near4(body.Pos(kRightLowerArm), GoalHintPosition(rig, *body.global, kRightHandGoal), 0));

    const SkeletonConstant& skeleton = body.humanoid.GetSkeleton();
    // With the identity the direction comes from the foot's post rotation alone; the second
    // rotation shows that the hint turns with the foot.
    for (const float4& footRotation : {float4(0, 0, 0, 1), AxisAngle(1, 0, 0.3f, 0.8f)})
    {
        body.Global(kRightFoot).q = footRotation;
        const std::int32_t node = rig.boneIndex[kRightFoot];
        const glm::quat r =
            ToGlm(footRotation) * ToGlm(skeleton.m_AxesArray[skeleton.m_Node[node].m_AxesId].postQ);
        const glm::vec3 y = r * glm::vec3(0, 1, 0);
        const float4 knee = body.Pos(kRightLowerLeg);
        // The hint lies half a unit from the knee, against the Y axis of the foot's frame. If that
        // axis pointed to (0, 1, 0), the hint would be the knee lowered by 0.5.
        EXPECT_TRUE(Near4(knee - 0.5f * float4(y.x, y.y, y.z, 0),
                          GoalHintPosition(rig, *body.global, kRightFootGoal), 1e-5f));
    }
    rig.scale = 1.0f;
}
