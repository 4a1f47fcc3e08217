// One frame of an Animator's humanoid steps on the 24-bone synthetic rig
// (pivot, root motion, retargeting with feet, the IK pass with all four goals
// and a weighted look-at, the write into the avatar skeleton), beside the
// plain local-to-global composition of the same rig as the baseline.
#include "Runtime/Animation/Kinevra/Evaluation/AvatarConstant.h"
#include "Runtime/Animation/Kinevra/Evaluation/EvaluationRecords.h"
#include "Runtime/Animation/Kinevra/Evaluation/HumanoidSteps.h"
#include "Runtime/Animation/Kinevra/Evaluation/MotionOutput.h"
#include "Runtime/Animation/Kinevra/HumanPoseOperations.h"
#include "Runtime/Animation/Kinevra/HumanRig.h"
#include "Runtime/Animation/Kinevra/KinevraAllocator.h"
#include "Runtime/Animation/Kinevra/Skeleton.h"
#include "tests/Support/EngineStartup.h"
#include "tests/Support/SyntheticHumanoid.h"

#include <benchmark/benchmark.h>

namespace
{
// Times one frame of humanoid animation on a synthetic rig and, for comparison, the
// local-to-global composition of that rig's pose. StepsWorld owns the avatar constant, memory,
// input, poses and workspace, and both benchmarks build their own outside the timed loop. A frame
// writes pose and motion into the workspace, then runs pivot, root motion, retargeting, IK and the
// skeleton write over that shared state. The order matters: the goal weights are filled in between
// retargeting and IK.
struct StepsWorld
{
    StepsWorld()
    {
        StartEngineBaseForTests();
        avatar = CreateAvatarConstant(&humanoid.GetSkeleton(), &humanoid.GetReferencePose(),
                                      nullptr, &humanoid.GetRig(), nullptr, -1, nullptr, allocator);
        memory = CreateAvatarMemory(allocator);
        input = CreateAnimatorInput(allocator);
        rigPoses = CreateRigPoses(*avatar, allocator);
        workspace = CreateAvatarWorkspace(*avatar, false, true, allocator);
        input->deltaTime = 0.033f;
        input->ikOnFeet = 1;
        input->stabilizeFeet = 1;
        // Cleared by hand so the first timed frame does not start out flagged as a first
        // evaluation, unlike the frames after it.
        memory->m_FirstEval = false;
    }
    ~StepsWorld()
    {
        // Released in reverse order of creation: the workspace and rig poses were made from the
        // avatar, so it goes last. The allocator is a member, so it outlives this body.
        DestroyAvatarWorkspace(workspace, allocator);
        DestroyRigPoses(rigPoses, allocator);
        DestroyAnimatorInput(input, allocator);
        DestroyAvatarMemory(memory, allocator);
        DestroyAvatarConstant(avatar, allocator);
    }
    // The controller's output of one frame: muscles, goals and look-at.
    void FillPose()
    {
        HumanPose& pose = *workspace->humanPose;
        HumanPoseInit(pose);
        // Seven values repeat over the muscles, from -0.05 at i = 0 up to 0.07 at i = 6, so
        // neighbouring muscles differ and each frame gets the same pose.
        for (int i = 0; i < HumanPose::kDoFCount; ++i)
            pose.m_DoFArray[i] = 0.02f * float(i % 7) - 0.05f;
        pose.m_RootX.t = float4(0.0f, 1.0f, 0.0f, 0.0f);
        const float4 goals[] = {float4(-0.1f, 0.05f, 0.1f, 0.0f), float4(0.1f, 0.05f, -0.1f, 0.0f),
                                float4(-0.4f, 1.0f, 0.2f, 0.0f), float4(0.4f, 1.0f, 0.2f, 0.0f)};
        // The goals table has four entries, so kGoalCount must not exceed four unless the table
        // grows too.
        for (int i = 0; i < HumanPose::kGoalCount; ++i)
        {
            pose.m_GoalArray[i].m_X.t = goals[i];
            pose.m_GoalArray[i].m_X.q = AxisAngle(0.2f, 1.0f, 0.1f, 0.3f);
        }
        pose.m_LookAtPosition = float4(0.5f, 1.6f, 3.0f, 0.0f);
        MotionOutput& motion = *workspace->motion;
        motion.deltaTime = 0.033f;
        motion.velocity = float4(0.0f, 0.0f, 1.0f, 0.0f);
        motion.pivotFactor = 1.0f;
    }
    // Goals and look-at are consumed by steps 3 and 4: set again after step 3.
    void Frame()
    {
        FillPose();
        UpdatePivotAndRoot(*avatar, *memory, outputRoot, *workspace);
        ApplyRootMotionToAvatar(*avatar, *workspace, *memory);
        HumanPoseToRig(*avatar, *input, *workspace, *memory, outputRoot, true, *rigPoses);
        HumanPose& pose = *workspace->humanPose;
        // FillPose sets goal positions and rotations but no weights; they get full weight here, in
        // time for the IK step.
        for (HumanGoal& goal : pose.m_GoalArray)
            goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 1.0f;
        pose.m_LookAtWeight = float4(0.5f, 0.3f, 0.6f, 1.0f);
        HumanRigIKStep(*avatar, *workspace, *memory, *rigPoses, true);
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

void BM_HumanoidStepsFrame(benchmark::State& state)
{
    StepsWorld world;
    for (auto _ : state)
    {
        // Puts the avatar back at the default transform, so root motion (1 unit per second over
        // 0.033 s, about 0.033 units) cannot add up over the iterations and change the work
        // measured.
        world.memory->m_AvatarX = xform();
        world.Frame();
        benchmark::DoNotOptimize(world.workspace->avatarSkeletonPose->m_X[1]);
    }
}
BENCHMARK(BM_HumanoidStepsFrame);

// Baseline: the rig's reference pose composed into globals once.
void BM_SkeletonPoseLocalToGlobal(benchmark::State& state)
{
    StepsWorld world;
    // Copied once, outside the timing: the loop reads the local pose and writes the global one, so
    // the input stays the same.
    CopySkeletonPose(world.humanoid.GetReferencePose(), *world.rigPoses->local);
    for (auto _ : state)
    {
        SkeletonPoseLocalToGlobal(world.humanoid.GetSkeleton(), *world.rigPoses->local,
                                  *world.rigPoses->global);
        benchmark::DoNotOptimize(world.rigPoses->global->m_X[1]);
    }
}
BENCHMARK(BM_SkeletonPoseLocalToGlobal);
} // namespace

BENCHMARK_MAIN();
