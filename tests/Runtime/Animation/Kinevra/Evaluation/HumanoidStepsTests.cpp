// The Animator's humanoid steps over the synthetic rig used as its own avatar
// skeleton, with the evaluation records made as the Animator makes them.
#include "Runtime/Animation/Kinevra/Evaluation/HumanoidSteps.h"

#include "Runtime/Animation/Kinevra/Evaluation/AvatarConstant.h"
#include "Runtime/Animation/Kinevra/Evaluation/EvaluationRecords.h"
#include "Runtime/Animation/Kinevra/Evaluation/MotionOutput.h"
#include "Runtime/Animation/Kinevra/HumanBodyMeasures.h"
#include "Runtime/Animation/Kinevra/HumanPoseOperations.h"
#include "Runtime/Animation/Kinevra/HumanRig.h"
#include "Runtime/Animation/Kinevra/KinevraAllocator.h"
#include "tests/Runtime/Animation/Kinevra/Evaluation/HumanoidClipTestSupport.h"
#include "tests/Runtime/Animation/Kinevra/PoseTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace
{
using namespace human;

// An avatar over skeleton (the rig's own unless given) with the records of
// one Animator.
struct StepsWorld
{
    // Without arguments the world uses the rig's own skeleton and reference pose. Tests change the
    // scale or feet spacing of the humanoid's rig after construction and expect the steps to
    // follow, so the avatar must refer to that rig and not to a snapshot of it. A skeleton or pose
    // passed in stays owned by the caller.
    explicit StepsWorld(const SkeletonConstant* avatarSkeleton = nullptr,
                        const SkeletonPose* avatarPose = nullptr, bool humanoidAvatar = true)
    {
        const SkeletonConstant* skeleton =
            avatarSkeleton != nullptr ? avatarSkeleton : &humanoid.GetSkeleton();
        const SkeletonPose* pose =
            avatarPose != nullptr ? avatarPose : &humanoid.GetReferencePose();
        avatar = CreateAvatarConstant(skeleton, pose, nullptr,
                                      humanoidAvatar ? &humanoid.GetRig() : nullptr, nullptr, -1,
                                      nullptr, allocator);
        memory = CreateAvatarMemory(allocator);
        input = CreateAnimatorInput(allocator);
        rigPoses = CreateRigPoses(*avatar, allocator);
        workspace = CreateAvatarWorkspace(*avatar, false, true, allocator);
        // A generic avatar gets a workspace without human poses, so initialising them
        // unconditionally would dereference null.
        if (workspace->humanPose != nullptr)
        {
            HumanPoseInit(*workspace->humanPose);
            HumanPoseInit(*workspace->secondHumanPose);
        }
    }
    // Records are released in the reverse of their creation. The rig poses and the workspace were
    // made from the avatar, so the avatar goes last.
    ~StepsWorld()
    {
        DestroyAvatarWorkspace(workspace, allocator);
        DestroyRigPoses(rigPoses, allocator);
        DestroyAnimatorInput(input, allocator);
        DestroyAvatarMemory(memory, allocator);
        DestroyAvatarConstant(avatar, allocator);
    }
    // Dereferences without a check, so it may be used only when the world was built with a
    // humanoid avatar.
    HumanPose& B() { return *workspace->humanPose; }
    MotionOutput& Motion() { return *workspace->motion; }
    // Runs the five steps in their required order. Step 1 may add the pivot drift to the motion
    // velocity that step 2 integrates, and writes the root that step 3 takes. Step 3 clears and
    // sets the goal weights that step 4 acts on and clears again, and step 5 copies the finished
    // rig pose out. Swapping any neighbouring pair would make a step work on the previous frame's
    // data.
    void RunAll(bool singleSource = false)
    {
        UpdatePivotAndRoot(*avatar, *memory, outputRoot, *workspace);
        ApplyRootMotionToAvatar(*avatar, *workspace, *memory);
        HumanPoseToRig(*avatar, *input, *workspace, *memory, outputRoot, singleSource, *rigPoses);
        HumanRigIKStep(*avatar, *workspace, *memory, *rigPoses, false);
        RigToAvatarSkeleton(*avatar, *workspace, *memory, *rigPoses);
    }

    SyntheticHumanoid humanoid;
    kinevra::memory::KinevraAllocator allocator{kMemAnimation};
    AvatarConstant* avatar = nullptr;
    AvatarMemory* memory = nullptr;
    AnimatorInput* input = nullptr;
    RigPoses* rigPoses = nullptr;
    AvatarWorkspace* workspace = nullptr;
    xform outputRoot;
};

bool Finite(const xform& x)
{
    // The fourth lanes of t and s are not looked at; for the rotation all four lanes count.
    for (float lane : {x.t.x, x.t.y, x.t.z, x.q.x, x.q.y, x.q.z, x.q.w, x.s.x, x.s.y, x.s.z})
        if (!std::isfinite(lane))
            return false;
    return true;
}
} // namespace

TEST(HumanoidSteps, GenericAvatarTakesOnlyRootMotionAtScaleOne)
{
    for (const bool humanoidAvatar : {false, true})
    {
        StepsWorld world(nullptr, nullptr, humanoidAvatar);
        world.humanoid.GetRig().scale = 2.0f;
        world.Motion().deltaTime = 0.5f;
        world.Motion().velocity = float4(1.0f, 0.0f, 0.0f, 0.0f);
        ApplyRootMotionToAvatar(*world.avatar, *world.workspace, *world.memory);
        // The velocity 1 over 0.5 seconds moves 0.5. A humanoid avatar multiplies that by the rig
        // scale 2 and gets 1.0, while the generic one must ignore the scale although the rig
        // object still holds it.
        EXPECT_NEAR(humanoidAvatar ? 1.0f : 0.5f, world.memory->m_AvatarX.t.x, 1e-6f);
        if (humanoidAvatar)
            continue;
        // Steps 1, 3, 4 and 5 leave the generic avatar's records alone.
        const xform before = world.memory->m_AvatarX;
        world.RunAll();
        world.memory->m_AvatarX = before; // undo step 2 of RunAll
        EXPECT_EQ(nullptr, world.workspace->humanPose);
        EXPECT_EQ(nullptr, world.rigPoses->local);
        const SkeletonPose& pose = *world.workspace->avatarSkeletonPose;
        // A tolerance of 0 demands exact identity transforms, so even a rewrite with rounding
        // error would be noticed.
        for (std::uint32_t i = 0; i < pose.m_Count; ++i)
            EXPECT_TRUE(NearXform(xform(), pose.m_X[i], 0.0f)) << i;
        EXPECT_TRUE(NearXform(xform(), world.outputRoot, 0.0f));
    }
}

TEST(HumanoidSteps, PivotWeightFollowsTheFootSpeeds)
{
    // The left foot transform sits on the left goal (speed 0); the right one
    // 0.1 from its goal (speed 0.1 / dt).
    struct Case
    {
        // The weight runs from 0, the left foot, to 1, the right foot. With both speeds known it
        // would be the left foot's share of their sum, 0 / (0 + 1) = 0, and pivotFactor moves it
        // there from the middle: factor 0.5 gives 0.25. Without elapsed time there are no speeds,
        // so the middle 0.5 is kept even at factor 1.
        float deltaTime;
        float pivotFactor;
        float weight;
    } cases[] = {{0.0f, 1.0f, 0.5f}, {0.1f, 0.0f, 0.5f}, {0.1f, 1.0f, 0.0f}, {0.1f, 0.5f, 0.25f}};
    for (const Case& c : cases)
    {
        StepsWorld world;
        const float4 left(-0.1f, 0.0f, 0.2f, 0.0f);
        const float4 right(0.1f, 0.0f, -0.1f, 0.0f);
        world.B().m_GoalArray[kLeftFootGoal].m_X.t = left;
        world.B().m_GoalArray[kRightFootGoal].m_X.t = right;
        world.Motion().deltaTime = c.deltaTime;
        world.Motion().pivotFactor = c.pivotFactor;
        world.Motion().previousLeftFootX.t = left;
        // The right foot travelled 0.1 in 0.1 seconds in the rows with a non-zero time, a speed of
        // 1.
        world.Motion().previousRightFootX.t = right - float4(0.1f, 0.0f, 0.0f, 0.0f);
        UpdatePivotAndRoot(*world.avatar, *world.memory, world.outputRoot, *world.workspace);
        EXPECT_NEAR(c.weight, world.memory->m_PivotWeight, 1e-6f)
            << c.deltaTime << " " << c.pivotFactor;
        // The pivot is the point at that weight between the two goals: weight 0.25 gives (-0.1 +
        // 0.25 * 0.2, 0, 0.2 - 0.25 * 0.3) = (-0.05, 0, 0.125).
        EXPECT_TRUE(Near4(left + c.weight * (right - left), world.memory->m_Pivot, 1e-6f));
    }
}

TEST(HumanoidSteps, PivotDriftMovesTheRootAfterTheFirstEvaluation)
{
    StepsWorld world;
    world.humanoid.GetRig().scale = 2.0f;
    world.Motion().deltaTime = 0.5f;
    world.memory->m_PivotWeight = 0.0f;
    world.memory->m_Pivot = float4(0.2f, 0.7f, 0.0f, 0.0f);
    // The first evaluation has no earlier pivot to compare with, so it must produce no drift. It
    // runs before the other pass because outputRoot is carried over between them: a root moved too
    // early would still be there when the second result is read.
    for (const bool first : {true, false})
    {
        world.memory->m_FirstEval = first;
        // Step 1 overwrites the stored pivot, its weight and the velocity, so each pass has to set
        // them again.
        world.memory->m_Pivot = float4(0.2f, 0.7f, 0.0f, 0.0f);
        world.memory->m_PivotWeight = 0.0f;
        world.Motion().velocity = float4(0.0f, 0.0f, 0.0f, 0.0f);
        UpdatePivotAndRoot(*world.avatar, *world.memory, world.outputRoot, *world.workspace);
        // The drift (0.2, 0, 0) without its height, scaled by the rig into the root.
        EXPECT_NEAR(first ? 0.0f : 0.4f, world.outputRoot.t.x, 1e-6f) << first;
        EXPECT_NEAR(0.0f, world.outputRoot.t.y, 1e-6f) << first;
        // The velocity is left without the rig scale: 0.2 / 0.5 seconds = 0.4. The root's 0.4
        // comes from 0.2 * 2 instead; the two agree only because of the numbers chosen here. Step
        // 2 multiplies by the scale later, so scaling here too would count it twice.
        EXPECT_NEAR(first ? 0.0f : 0.4f, world.Motion().velocity.x, 1e-6f) << first;
    }
}

TEST(HumanoidSteps, StepThreeClearsWeightsAndFirstEvaluationFeetGetOnlyTheSpacing)
{
    StepsWorld world;
    world.humanoid.GetRig().feetSpacing = 0.1f;
    for (HumanGoal& goal : world.B().m_GoalArray)
    {
        goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 0.7f;
        goal.m_X.q = AxisAngle(0.0f, 1.0f, 0.0f, 0.3f);
    }
    world.B().m_LookAtWeight = float4(1.0f, 1.0f, 1.0f, 1.0f);
    HumanPose saved;
    // Step 3 edits the pose in place, so the second run needs this copy to start from the same
    // goals and weights.
    HumanPoseCopy(saved, world.B(), false);
    HumanPoseToRig(*world.avatar, *world.input, *world.workspace, *world.memory, world.outputRoot,
                   false, *world.rigPoses);
    for (const HumanGoal& goal : world.B().m_GoalArray)
        EXPECT_EQ(0.0f, goal.m_WeightT + goal.m_WeightR + goal.m_HintWeightT);
    EXPECT_TRUE(Near4(float4(0.0f, 0.0f, 0.0f, 0.0f), world.B().m_LookAtWeight, 0.0f));
    // The goals after a run without feet IK are the baseline from which the spacing is measured
    // below.
    const xform plainLeft = world.B().m_GoalArray[kLeftFootGoal].m_X;
    const xform plainRight = world.B().m_GoalArray[kRightFootGoal].m_X;

    // First evaluation with feet IK and stabilising: full foot weights, the
    // positions moved only sideways by the spacing.
    HumanPoseCopy(world.B(), saved, false);
    world.input->ikOnFeet = 1;
    world.input->stabilizeFeet = 1;
    world.input->deltaTime = 0.1f;
    HumanPoseToRig(*world.avatar, *world.input, *world.workspace, *world.memory, world.outputRoot,
                   false, *world.rigPoses);
    const float s = std::sin(0.3f), c = std::cos(0.3f);
    // With the angle 0.3 this is about (0.0296, 0, 0.0955), still 0.1 long. The offset follows the
    // foot's own rotation, not the world axes, and the left foot moves against it while the right
    // moves along it, so the feet end up 0.2 further apart.
    const float4 side(0.1f * s, 0.0f, 0.1f * c, 0.0f); // rotate(q, (0, 0, 0.1))
    const HumanGoal& left = world.B().m_GoalArray[kLeftFootGoal];
    const HumanGoal& right = world.B().m_GoalArray[kRightFootGoal];
    EXPECT_EQ(1.0f, left.m_WeightT);
    EXPECT_EQ(1.0f, right.m_WeightR);
    // Feet IK raises only the foot goals; the hand weight stays cleared.
    EXPECT_EQ(0.0f, world.B().m_GoalArray[kLeftHandGoal].m_WeightT);
    EXPECT_TRUE(Near4(plainLeft.t - side, left.m_X.t, 1e-5f));
    EXPECT_TRUE(Near4(plainRight.t + side, right.m_X.t, 1e-5f));
}

TEST(HumanoidSteps, IKRunsOnlyWhenAWeightAsksForIt)
{
    struct Case
    {
        // The x lane alone switches the look-at on: the first row has 1 in the other three lanes
        // and still must change nothing.
        float4 lookAt;
        float handWeight;
        bool changes;
    } cases[] = {{float4(0.0f, 1.0f, 1.0f, 1.0f), 0.0f, false},
                 {float4(1.0f, 1.0f, 1.0f, 1.0f), 0.0f, true},
                 {float4(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, true}};
    for (const Case& c : cases)
    {
        StepsWorld world;
        // Step 3 fills the local rig pose that the IK works on, and it clears the weights. The
        // test weights therefore have to be set after this call, or they would be lost.
        HumanPoseToRig(*world.avatar, *world.input, *world.workspace, *world.memory,
                       world.outputRoot, true, *world.rigPoses);
        HumanPose& pose = world.B();
        pose.m_LookAtWeight = c.lookAt;
        pose.m_LookAtPosition = float4(1.0f, 1.5f, 2.0f, 0.0f);
        pose.m_GoalArray[kLeftHandGoal].m_WeightT = c.handWeight;
        pose.m_GoalArray[kLeftHandGoal].m_X.t = float4(0.5f, 1.2f, 0.3f, 0.0f);
        // The IK changes the local pose in place, so the comparison needs a copy.
        std::vector<xform> before(world.rigPoses->local->m_X.Get(),
                                  world.rigPoses->local->m_X.Get() +
                                      world.rigPoses->local->m_Count);
        HumanRigIKStep(*world.avatar, *world.workspace, *world.memory, *world.rigPoses, false);
        bool changed = false;
        // Node 0 is left out, so a change to that node alone does not count as IK having run.
        for (std::uint32_t i = 1; i < world.rigPoses->local->m_Count; ++i)
            changed = changed || !NearXform(before[i], world.rigPoses->local->m_X[i], 1e-6f);
        EXPECT_EQ(c.changes, changed) << c.lookAt.x << " " << c.handWeight;
        // Weights are consumed whether or not the IK ran, and the left foot goal is stored in
        // memory in each row as well.
        EXPECT_EQ(0.0f, pose.m_GoalArray[kLeftHandGoal].m_WeightT);
        EXPECT_TRUE(Near4(float4(0.0f, 0.0f, 0.0f, 0.0f), pose.m_LookAtWeight, 0.0f));
        EXPECT_TRUE(
            NearXform(pose.m_GoalArray[kLeftFootGoal].m_X, world.memory->m_LeftFootX, 0.0f));
    }
}

TEST(HumanoidSteps, TwistShareKeepsTheChildsRelativeRotationAndTheParentsAxis)
{
    StepsWorld world;
    const HumanRig& rig = world.humanoid.GetRig();
    const SkeletonConstant& skeleton = world.humanoid.GetSkeleton();
    for (const auto& [parentBone, childBone] :
         {std::pair{kLeftLowerArm, kLeftHand}, std::pair{kRightUpperLeg, kRightLowerLeg}})
    {
        SkeletonPose& pose = *world.rigPoses->local;
        // The previous pair has altered the pose, so it starts again from the reference.
        CopySkeletonPose(world.humanoid.GetReferencePose(), pose);
        const std::int32_t parent = rig.boneIndex[parentBone];
        const std::int32_t child = rig.boneIndex[childBone];
        NodeMusclesToRotation(skeleton, pose, float4(0.8f, 0.3f, -0.2f, 0.0f), child);
        // The product of both rotations is the child's rotation as seen from the parent's own
        // parent. It must survive the move.
        const float4 together = QuaternionMultiply(pose.m_X[parent].q, pose.m_X[child].q);
        // The pose is captured by reference, so the second call sees the parent's rotation after
        // the move.
        auto axisX = [&]
        {
            return QuaternionRotate(NodePostRotation(rig, parent, pose.m_X[parent].q),
                                    float4(1.0f, 0.0f, 0.0f, 0.0f));
        };
        const float4 xBefore = axisX();
        const float twistBefore = NodeRotationToMuscles(skeleton, pose, child).x;
        // Half of the child's twist goes to the parent, and the child is turned back by as much.
        // The parent may turn only about its own x axis, which is why that axis has to point the
        // same way afterwards.
        MoveTwistShare(rig, pose, parent, child, 0.5f);
        const float4 after = QuaternionMultiply(pose.m_X[parent].q, pose.m_X[child].q);
        // q and -q are the same rotation, so the signs are matched before the lanes are compared.
        EXPECT_TRUE(Near4(QuaternionAlign(together, after), after, 1e-5f)) << parentBone;
        EXPECT_TRUE(Near4(xBefore, axisX(), 1e-5f)) << parentBone;
        // The twist has to shrink; an exact half is not demanded.
        EXPECT_LT(std::fabs(NodeRotationToMuscles(skeleton, pose, child).x), std::fabs(twistBefore))
            << parentBone;
    }
}

TEST(HumanoidSteps, AvatarWithoutTheRigsRootNodeIsWrittenOnlyInsideItsPose)
{
    SyntheticHumanoid shape;
    const SkeletonConstant& rigSkeleton = shape.GetSkeleton();
    // Two avatar nodes: one unknown to the rig, one with the rig's node 1 ID.
    TestSkeleton avatarSkeleton({-1, 0}, {0xABCDEFu, rigSkeleton.m_ID[1]});
    kinevra::memory::KinevraAllocator allocator{kMemAnimation};
    // The pose is made outside the inner block, so the world built on it is gone before the pose
    // is destroyed.
    SkeletonPose* avatarPose = CreateSkeletonPose(avatarSkeleton.Get(), allocator);
    {
        StepsWorld world(&avatarSkeleton.Get(), avatarPose);
        // The rig's node 0 has no counterpart here. Used as an index, the -1 would address memory
        // before the avatar pose, so the steps have to test for it.
        ASSERT_EQ(-1, world.avatar->m_HumanToAvatarMap[0]);
        world.memory->m_AvatarX.t = float4(1.0f, 2.0f, 3.0f, 0.0f);
        world.RunAll();
        const SkeletonPose& out = *world.workspace->avatarSkeletonPose;
        ASSERT_EQ(2u, out.m_Count);
        // Avatar node 0 takes the avatar's transform exactly even though the rig does not know it,
        // and node 1 takes the global transform of the rig node with the same ID.
        EXPECT_TRUE(NearXform(world.memory->m_AvatarX, out.m_X[0], 0.0f));
        EXPECT_TRUE(NearXform(world.rigPoses->global->m_X[1], out.m_X[1], 0.0f));
    }
    DestroySkeletonPose(avatarPose, allocator);
}

TEST(HumanoidSteps, HundredFramesOfAWalkStayFinite)
{
    using namespace HumanoidClipFixture;
    // A looping two-second walk from the muscle-clip builder: the body moves forward at 1.2 m/s
    // and bobs, each foot goal (relative to the body) is planted for half a second and swings
    // for the next, the right foot half a step behind the left, and eight muscles swing.
    const std::vector<Keyframe> leftZ = {Key(0.0f, 0.0f), Key(0.5f, -0.6f), Key(1.0f, 0.0f),
                                         Key(1.5f, -0.6f), Key(2.0f, 0.0f)};
    const std::vector<Keyframe> rightZ = {Key(0.0f, -0.6f), Key(0.5f, 0.0f), Key(1.0f, -0.6f),
                                          Key(1.5f, 0.0f), Key(2.0f, -0.6f)};
    const std::vector<Keyframe> lift = {Key(0.0f, -0.85f),  Key(0.25f, -0.75f), Key(0.5f, -0.85f),
                                        Key(0.75f, -0.75f), Key(1.0f, -0.85f),  Key(1.25f, -0.75f),
                                        Key(1.5f, -0.85f),  Key(1.75f, -0.75f), Key(2.0f, -0.85f)};
    const std::vector<Keyframe> bob = {Key(0.0f, 0.95f), Key(0.5f, 1.0f), Key(1.0f, 0.95f),
                                       Key(1.5f, 1.0f), Key(2.0f, 0.95f)};
    const std::vector<Keyframe> swing = {Key(0.0f, 0.3f), Key(1.0f, -0.3f), Key(2.0f, 0.3f)};
    // A goal takes seven curves, three for the translation and four for the rotation, so the
    // second foot starts at kGoal + 7.
    std::vector<std::pair<int, std::vector<Keyframe>>> curves = {
        {kMotionT + 2, Line(0.0f, 2.4f)}, {kRootT + 1, bob},     {kRootT + 2, Line(0.0f, 2.4f)},
        {kGoal + 0, Constant(-0.1f)},     {kGoal + 1, lift},     {kGoal + 2, leftZ},
        {kGoal + 7 + 0, Constant(0.1f)},  {kGoal + 7 + 1, lift}, {kGoal + 7 + 2, rightZ},
    };
    for (int muscle = 0; muscle < 8; ++muscle)
        curves.push_back({kMuscle + 20 + muscle, swing});
    HumanoidClip walk(curves);
    walk.C().m_LoopTime = true;

    StepsWorld world;
    world.input->ikOnFeet = 1;
    world.input->stabilizeFeet = 1;
    // One hundred frames of 0.033 seconds make 3.3 seconds, so the normalised time runs to 1.65
    // and crosses the loop boundary once.
    const float length = 2.0f, dt = 0.033f;
    for (int frame = 0; frame < 100; ++frame)
    {
        const float t = dt * float(frame + 1);
        walk.Run(Times((t - dt) / length, t / length));
        // The steps clear weights and may change the velocity, so pose and motion are taken afresh
        // from the clip each frame. The look-at is set after the copy, which would otherwise
        // overwrite it.
        world.B() = walk.pose;
        world.B().m_LookAtWeight = float4(0.5f, 0.3f, 0.6f, 1.0f);
        world.B().m_LookAtPosition = float4(0.0f, 1.6f, 5.0f + t, 0.0f);
        world.Motion() = walk.motion;
        world.input->deltaTime = dt;
        // Alternating the flag takes both paths of step 3 through the same walk.
        world.RunAll(frame % 2 == 0);
        // From the second frame on, pivot drift and feet stabilising can use the stored values of
        // the frame before.
        world.memory->m_FirstEval = false;
        const SkeletonPose& out = *world.workspace->avatarSkeletonPose;
        for (std::uint32_t i = 0; i < out.m_Count; ++i)
            ASSERT_TRUE(Finite(out.m_X[i])) << "frame " << frame << " node " << i;
    }
    EXPECT_GT(world.memory->m_AvatarX.t.z, 1.0f);
}
