// Graphs of animation playables in tests: a value constant of one float, one
// position, one quaternion, one scale and one int with distinct defaults; the
// evaluation records over it; and a leaf node that writes fixed values (or,
// like a clip without write defaults, copies the reference values) and
// records what it was handed.
#pragma once

#include "Runtime/Animation/Kinevra/Evaluation/EvaluationRecords.h"
#include "Runtime/Animation/Kinevra/Evaluation/MotionOutput.h"
#include "Runtime/Animation/Kinevra/HumanPoseOperations.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "Runtime/Animation/Playables/AnimationPlayable.h"
#include "tests/Runtime/Animation/Kinevra/ValueArrayTestSupport.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

enum TestValue : std::uint32_t
{
    kTestFloat = 0,
    kTestPosition,
    kTestQuaternion,
    kTestScale,
    kTestInt,
};

struct EvaluationFixture
{
    explicit EvaluationFixture(bool rootMotion = false, bool humanoid = false)
        : values(memory, {kValueKindFloat, kValueKindPosition, kValueKindQuaternion,
                          kValueKindScale, kValueKindInt})
    {
        ValueArray& defaults = *values.values;
        defaults.m_FloatValues[0] = 10.0f;
        defaults.m_PositionValues[0] = float4(1.0f, 2.0f, 3.0f, 0.0f);
        defaults.m_QuaternionValues[0] = float4(0.0f, 0.0f, 0.0f, 1.0f);
        defaults.m_ScaleValues[0] = float4(2.0f, 2.0f, 2.0f, 1.0f);
        defaults.m_IntValues[0] = 7;
        constant.valueConstant = values.constant;
        constant.defaultValues = values.values;
        constant.genericRootMotion = rootMotion;
        constant.humanoid = humanoid;
        output = CreateEvaluationOutput(*values.constant, rootMotion, humanoid, false, memory);
        input.animatorInput = &animatorInput;
        input.humanPoseMask = FullHumanPoseMask();
    }
    ~EvaluationFixture() { DestroyEvaluationOutput(output, memory); }

    CountingAnimationAllocator memory;
    ValueSet values;
    PlayableEvaluationConstant constant;
    AnimatorInput animatorInput;
    PlayableEvaluationInput input;
    PlayableEvaluationOutput* output = nullptr;
};

// A leaf: writes its float, position, quaternion and its motion translation
// and human root rotation, marking those values written; with
// copyReference it copies the float from the reference values instead.
class FixedPlayable : public AnimationPlayable
{
public:
    void Evaluate(const PlayableEvaluationConstant& constant, const PlayableEvaluationInput& input,
                  PlayableEvaluationOutput& output) override
    {
        ++evaluations;
        lastOutput = &output;
        lastAdditive = input.additive != 0;
        lastMask = input.humanPoseMask;
        ClearValueArrayMask(*output.mask);
        if (copyReference)
        {
            readReference =
                input.referenceValues != nullptr ? input.referenceValues->m_FloatValues[0] : -1.0f;
            output.values->m_FloatValues[0] = readReference;
        }
        else
            output.values->m_FloatValues[0] = floatValue;
        output.mask->m_FloatValues[0] = true;
        if (!floatOnly)
        {
            output.values->m_PositionValues[0] = position;
            output.values->m_QuaternionValues[0] = rotation;
            output.mask->m_PositionValues[0] = true;
            output.mask->m_QuaternionValues[0] = true;
        }
        if (output.motion != nullptr)
        {
            MotionOutputReset(*output.motion);
            output.motion->motionX.t = motionT;
            output.motion->velocity = motionT;
            output.motion->gravityWeight = gravityWeight;
        }
        if (output.humanPose != nullptr)
        {
            HumanPoseInit(*output.humanPose);
            output.humanPose->m_RootX.q = rotation;
            output.humanPose->m_LeftHandPose.m_DoFArray[0] = handDoF;
        }
    }

    float floatValue = 0.0f;
    float4 position = float4(0.0f, 0.0f, 0.0f, 0.0f);
    float4 rotation = float4(0.0f, 0.0f, 0.0f, 1.0f);
    float4 motionT = float4(0.0f, 0.0f, 0.0f, 0.0f);
    float gravityWeight = 0.0f;
    float handDoF = 0.0f;
    bool copyReference = false;
    bool floatOnly = false;

    int evaluations = 0;
    PlayableEvaluationOutput* lastOutput = nullptr;
    bool lastAdditive = false;
    HumanPoseMask lastMask;
    float readReference = 0.0f;
};

// Nodes made in the allocator and destroyed as graphs at the end.
struct GraphOwner
{
    ~GraphOwner()
    {
        for (AnimationPlayable* root : roots)
        {
            ReleaseGraph(*root);
            root->DestroyGraph(memory);
        }
    }
    template <class T, class... Args> T* Make(Args&&... args)
    {
        return CreateAnimationPlayable<T>(memory, std::forward<Args>(args)...);
    }
    // A root: destroyed with its inputs.
    template <class T> T* Root()
    {
        T* node = Make<T>();
        roots.push_back(node);
        return node;
    }

    CountingAnimationAllocator memory;
    std::vector<AnimationPlayable*> roots;
};

inline void Attach(AnimationPlayable* source, AnimationPlayable* target, float weight)
{
    const int index = target->GetInputCount();
    ASSERT_TRUE(ConnectAnimationPlayables(source, target, 0, -1));
    target->SetInputWeight(index, weight);
}
