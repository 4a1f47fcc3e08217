// Humanoid clips from the muscle-clip builder for the evaluation tests:
// the curve slots, the clip with its cache and output, and the clip input.
#pragma once

#include "Runtime/Animation/Kinevra/Evaluation/ClipSampleCache.h"
#include "Runtime/Animation/Kinevra/Evaluation/ClipSampling.h"
#include "Runtime/Animation/Kinevra/Evaluation/HumanoidClip.h"
#include "Runtime/Animation/Kinevra/Evaluation/MotionOutput.h"
#include "Runtime/Animation/Kinevra/Evaluation/RootMotion.h"
#include "Runtime/Animation/Kinevra/HumanPose.h"
#include "Runtime/Animation/Kinevra/HumanPoseOperations.h"
#include "tests/Runtime/Animation/Kinevra/Evaluation/EvaluationTestSupport.h"
#include "tests/Runtime/Animation/Kinevra/ValueArrayTestSupport.h"

#include <utility>
#include <vector>

namespace HumanoidClipFixture
{
// Slots of the humanoid curves.
inline constexpr int kMotionT = 0, kMotionQ = 3, kRootT = 7, kRootQ = 10;
inline constexpr int kGoal = 14;
inline constexpr int kMuscle = 42;

inline std::vector<Keyframe> Constant(float value)
{
    return Line(value, value);
}

// A humanoid clip of the given (slot, keys) curves, 2 seconds long, with
// every root setting off; its cache and clip output.
struct HumanoidClip
{
    explicit HumanoidClip(const std::vector<std::pair<int, std::vector<Keyframe>>>& curves)
        : built(DescribeSlotCurves(curves)),
          cache(CreateClipSampleCache(built.GetClip(), GetClipCurveCount(built.GetClip()),
                                      allocator)),
          output(CreateClipOutput(built.GetClip(), allocator))
    {
        built.constant->m_KeepOriginalPositionY = false;
    }
    ~HumanoidClip()
    {
        DestroyClipOutput(output, allocator);
        DestroyClipSampleCache(cache, allocator);
    }

    ClipMuscleConstant& C() { return *built.constant; }

    // What the clip playable does: the previous motion, the whole clip at
    // the current time, then the evaluation.
    void Run(const ClipInput& input)
    {
        SampleHumanoidPreviousMotion(C(), input, motion, *cache);
        previous = motion;
        float u = 0.0f, whole = 0.0f;
        const float time = ComputeClipTime(C().m_LoopTime, u, whole, input.normalizedTime < 0.0f,
                                           input.normalizedTime, C().m_StartTime, C().m_StopTime,
                                           C().m_CycleOffset + input.cycleOffset, input.speed);
        SampleClip(built.GetClip(), time, *cache, output);
        HumanPoseInit(sampled);
        HumanPoseFromClipOutput(C(), output, sampled);
        HumanPoseInit(pose);
        EvaluateHumanoidClip(C(), input, output, motion, pose, *cache);
    }

    xform SampledAt(int slot, float time)
    {
        if (slot == kMotionT)
            return SampleMotionX(C(), *cache, time);
        if (slot == kRootT)
            return SampleRootX(C(), *cache, time);
        return SampleGoalX(C(), *cache, (slot - kGoal) / 7, time);
    }

    BuiltMuscleClip built;
    CountingAnimationAllocator allocator;
    ClipSampleCache* cache;
    float* output;
    MotionOutput motion;
    // The motion as SampleHumanoidPreviousMotion left it, and the pose of
    // the clip output alone.
    MotionOutput previous;
    HumanPose sampled;
    HumanPose pose;
};

inline ClipInput Times(float previous, float current, float speed = 1.0f)
{
    ClipInput input;
    input.previousNormalizedTime = previous;
    input.normalizedTime = current;
    input.speed = speed;
    return input;
}
} // namespace HumanoidClipFixture
