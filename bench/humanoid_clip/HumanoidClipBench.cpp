// Humanoid work per frame, each beside its floor: one evaluation of a
// humanoid clip with root, four goals and 52 muscles (motion derived from the
// root, loop blend, a goal target) beside reading the same pose out of the
// clip output alone; the centre of mass and the body orientation of the
// synthetic rig beside composing that rig's local pose into global space.
#include "Runtime/Animation/Kinevra/ChainedAllocator.h"
#include "Runtime/Animation/Kinevra/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinevra/Evaluation/ClipSampleCache.h"
#include "Runtime/Animation/Kinevra/Evaluation/ClipSampling.h"
#include "Runtime/Animation/Kinevra/Evaluation/HumanoidClip.h"
#include "Runtime/Animation/Kinevra/Evaluation/MotionOutput.h"
#include "Runtime/Animation/Kinevra/Evaluation/RootMotion.h"
#include "Runtime/Animation/Kinevra/HumanBodyMeasures.h"
#include "Runtime/Animation/Kinevra/HumanPoseOperations.h"
#include "Runtime/Animation/Kinevra/KinevraAllocator.h"
#include "Runtime/Animation/Kinevra/Skeleton.h"
#include "Tools/AnimationBuilder/MuscleClipBuilder.h"
#include "tests/Support/EngineStartup.h"
#include "tests/Support/SyntheticHumanoid.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
// Builds a humanoid clip from generated curves and a synthetic rig, then times single evaluation
// steps on them. HumanoidClipWorld samples the clip once into output and prepares the motion of
// the previous moment, so the loops evaluate the same frame again and again. RigWorld composes the
// rig's reference pose into global space once, for the body measures to read. Each benchmark makes
// its own world before its loop, so none sees what another has changed.
constexpr int kRootSlot = 7;
constexpr int kMuscleSlot = 42;
constexpr int kMuscleCurves = 52;
// Twenty-one keys over two seconds put one key every 0.1 seconds.
constexpr int kKeyCount = 21;
constexpr float kDuration = 2.0f;

struct HumanoidClipWorld
{
    HumanoidClipWorld()
    {
        StartEngineBaseForTests();
        MuscleClipDescription description;
        description.stopTime = kDuration;
        // Root 7-13, goals 14-41, muscles 42-93: 87 keyed curves.
        for (int slot = kRootSlot; slot < kMuscleSlot + kMuscleCurves; ++slot)
        {
            // The w part of a rotation stays at 1 with flat slopes while x, y and z swing by at
            // most 0.3 at the keys, so the quaternions stay well away from zero length.
            const bool w = IsRotationWMuscleSlot(slot);
            std::vector<Keyframe> keys;
            for (int k = 0; k < kKeyCount; ++k)
            {
                const float time = kDuration * float(k) / float(kKeyCount - 1);
                const float value = w ? 1.0f : 0.3f * std::sin(0.7f * float(slot) + 1.3f * time);
                Keyframe key(time, value);
                // 0.39 is 0.3 * 1.3, the factor in the derivative of the sine above. The slope is
                // taken at time 0 and is the same for all keys of a curve.
                key.inSlope = key.outSlope = w ? 0.0f : 0.39f * std::cos(0.7f * float(slot));
                keys.push_back(key);
            }
            // The index is the size before the curve is added below, so this has to come first:
            // slot 7 gets curve 0 and slot 93 gets curve 86.
            description.slotCurves.push_back(
                {slot, std::int32_t(description.streamedCurves.size())});
            description.streamedCurves.push_back(keys);
        }
        // The clip is built in blob's memory, so the destructor has no separate call to free it.
        constant = BuildMuscleClip(description, blob);
        constant->m_LoopTime = true;
        constant->m_LoopBlend = true;
        constant->m_HeightFromFeet = true;
        constant->m_DeltaPose.m_RootX.t = float4(0.1f, 0.0f, 0.05f, 0.0f);
        // The offsets run 0, 0.01, 0.02, 0.03, 0.04 and repeat, so most muscles have a loop
        // difference to blend.
        for (int i = 0; i < HumanPose::kDoFCount; ++i)
            constant->m_DeltaPose.m_DoFArray[i] = 0.01f * float(i % 5);
        cache = CreateClipSampleCache(*constant->m_Clip, GetClipCurveCount(*constant), allocator);
        output = CreateClipOutput(*constant->m_Clip, allocator);
        // 0.8 seconds is 0.4 of the two-second clip, matching the normalizedTime set below. The
        // previous time, 0.39, is 0.78 seconds, so the step between them is 0.02 seconds.
        SampleClip(*constant->m_Clip, 0.8f, *cache, output);
        HumanPoseInit(pose);
        input.previousNormalizedTime = 0.39f;
        input.normalizedTime = 0.4f;
        input.targetIndex = 2;
        input.targetTime = 0.6f;
        // Needs the times in input and the cache, so it runs last.
        SampleHumanoidPreviousMotion(*constant, input, motion, *cache);
    }
    // Both are returned to the allocator they came from, which is still alive because members are
    // destroyed after this body.
    ~HumanoidClipWorld()
    {
        DestroyClipOutput(output, allocator);
        DestroyClipSampleCache(cache, allocator);
    }

    kinevra::memory::ChainedAllocator blob;
    kinevra::memory::KinevraAllocator allocator{kMemAnimation};
    ClipMuscleConstant* constant = nullptr;
    ClipSampleCache* cache = nullptr;
    float* output = nullptr;
    ClipInput input;
    MotionOutput motion;
    HumanPose pose;
};

void BM_EvaluateHumanoidClip(benchmark::State& state)
{
    HumanoidClipWorld world;
    // Keeps the prepared references, as world.motion is handed to each evaluation to be written.
    const MotionOutput previous = world.motion;
    for (auto _ : state)
    {
        // The previous references are refilled before every evaluation.
        world.motion = previous;
        EvaluateHumanoidClip(*world.constant, world.input, world.output, world.motion, world.pose,
                             *world.cache);
        benchmark::DoNotOptimize(world.motion);
        benchmark::DoNotOptimize(world.pose);
    }
}
BENCHMARK(BM_EvaluateHumanoidClip);

void BM_HumanPoseFromClipOutput(benchmark::State& state)
{
    HumanoidClipWorld world;
    const MotionOutput previous = world.motion;
    for (auto _ : state)
    {
        // The function below does not take the motion; the copy is made so that this loop carries
        // the same overhead as the full evaluation.
        world.motion = previous;
        HumanPoseFromClipOutput(*world.constant, world.output, world.pose);
        benchmark::DoNotOptimize(world.motion);
        benchmark::DoNotOptimize(world.pose);
    }
}
BENCHMARK(BM_HumanPoseFromClipOutput);

struct RigWorld
{
    RigWorld()
    {
        StartEngineBaseForTests();
        global = CreateSkeletonPose(humanoid.GetSkeleton(), allocator);
        // The body measures take a global pose, so it has to be composed before either of them
        // runs.
        SkeletonPoseLocalToGlobal(humanoid.GetSkeleton(), humanoid.GetReferencePose(), *global);
    }
    ~RigWorld() { DestroySkeletonPose(global, allocator); }

    kinevra::memory::KinevraAllocator allocator{kMemAnimation};
    SyntheticHumanoid humanoid;
    SkeletonPose* global = nullptr;
};

void BM_HumanCentreOfMass(benchmark::State& state)
{
    RigWorld world;
    for (auto _ : state)
        benchmark::DoNotOptimize(human::HumanCentreOfMass(world.humanoid.GetRig(), *world.global));
}
BENCHMARK(BM_HumanCentreOfMass);

void BM_HumanBodyOrientation(benchmark::State& state)
{
    RigWorld world;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            human::HumanBodyOrientation(world.humanoid.GetRig(), *world.global));
}
BENCHMARK(BM_HumanBodyOrientation);

void BM_SkeletonPoseLocalToGlobal(benchmark::State& state)
{
    RigWorld world;
    for (auto _ : state)
    {
        // Writes the same result over the same pose each time, since the reference pose does not
        // change.
        SkeletonPoseLocalToGlobal(world.humanoid.GetSkeleton(), world.humanoid.GetReferencePose(),
                                  *world.global);
        benchmark::DoNotOptimize(world.global->m_X[world.global->m_Count - 1]);
    }
}
BENCHMARK(BM_SkeletonPoseLocalToGlobal);
} // namespace

BENCHMARK_MAIN();
