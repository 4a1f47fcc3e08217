// State machines driven from hand-filled inputs: a controller built from a
// description (its default values serve as the live parameters), clips
// without curves (length 1) and binding entries whose clip lengths the test
// chooses, and per state machine its memory, workspace, output, motion-set
// mixers and goto request in a counting allocator.
#pragma once

#include "Runtime/Animation/AnimationClip/AnimationClip.h"
#include "Runtime/Animation/Kinevra/ChainedAllocator.h"
#include "Runtime/Animation/Kinevra/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinevra/Evaluation/ClipBindingSet.h"
#include "Runtime/Animation/Kinevra/PredefinedNames.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "Runtime/Animation/Kinevra/ValueArrayConstant.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Playables/AnimationMixers.h"
#include "Runtime/Animation/Playables/BlendTree.h"
#include "Runtime/Animation/StateMachine/StateMachine.h"
#include "Tools/AnimationBuilder/ControllerBuilder.h"
#include "tests/Runtime/Animation/Kinevra/ValueArrayTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

// A negative clip leaves the motion list empty, giving a state without motion. Clip 0 is a valid
// index, hence the test for >= 0.
inline StateDescription State(const std::string& name, std::int32_t clip = -1)
{
    StateDescription state;
    state.name = name;
    if (clip >= 0)
    {
        MotionDescription motion;
        motion.kind = MotionDescription::kClip;
        motion.clip = clip;
        state.motions.push_back(motion);
    }
    return state;
}

// The mode is passed on as a plain number, and the threshold stays 0 unless the caller sets it.
inline ConditionDescription If(const std::string& parameter, std::uint32_t mode = 1,
                               float threshold = 0.0f)
{
    ConditionDescription condition;
    condition.mode = mode;
    condition.parameter = parameter;
    condition.threshold = threshold;
    return condition;
}

// Without conditions the list stays empty; fields not set here keep the defaults of
// TransitionDescription.
inline TransitionDescription To(const std::string& destination,
                                std::vector<ConditionDescription> conditions = {})
{
    TransitionDescription transition;
    transition.destination = destination;
    transition.conditions = std::move(conditions);
    return transition;
}

// Has no conditions, so the exit time alone decides. The flag has to be set along with the time.
inline TransitionDescription OnExitTime(const std::string& destination, float exitTime)
{
    TransitionDescription transition = To(destination);
    transition.hasExitTime = true;
    transition.exitTime = exitTime;
    return transition;
}

// The name given here is the one that Value, SetBool, SetFloat and Consumed later look up.
inline ParameterDescription Parameter(const std::string& name, std::uint32_t type)
{
    ParameterDescription parameter;
    parameter.name = name;
    parameter.type = type;
    return parameter;
}

// A controller of the given state machines, one layer each (layer i plays
// state machine i); clip c has the length clipLengths[c] in its binding
// entry, and null clip objects stay missing.
struct TestController
{
    // Builds the constant through the real controller builder, then adds what a test needs around
    // it: trigger flags, one binding entry per clip length and fixed node durations. Lengths of
    // {2.0f, 0.5f} give two clips, with clip 0 running from 0 to 2 and clip 1 from 0 to 0.5.
    TestController(std::vector<ParameterDescription> parameters,
                   std::vector<StateMachineDescription> machines,
                   std::vector<float> clipLengths = {})
    {
        ControllerDescription description;
        description.parameters = std::move(parameters);
        description.clipCount = static_cast<std::uint32_t>(clipLengths.size());
        for (std::size_t m = 0; m < machines.size(); ++m)
        {
            LayerDescription layer;
            // Names are read from the machines here, before the list is moved into the description
            // below.
            layer.name = machines[m].name;
            layer.stateMachine = static_cast<std::uint32_t>(m);
            description.layers.push_back(layer);
        }
        description.stateMachines = std::move(machines);
        std::map<std::uint32_t, std::string> names;
        std::string error;
        // The constant is allocated in constantMemory, so it lives as long as this object and is
        // not freed separately.
        constant = BuildControllerConstant(description, constantMemory, names, error).constant;
        // A constructor can't use ASSERT, which returns a value-less result from a function. A
        // failed build is reported with the builder's error text, and the early return leaves
        // values null and no bindings.
        EXPECT_NE(nullptr, constant) << error;
        if (constant == nullptr)
            return;
        // Not a copy: setting a parameter writes into the constant's own default values, so all
        // machines run on this controller see it.
        values = constant->m_DefaultValues.Get();
        // One byte per bool value, so a flag shares its index with the bool it belongs to.
        consumed.assign(values->m_BoolCount, 0);
        bindings = std::make_unique<ClipBindingEntry[]>(clipLengths.size());
        for (std::size_t c = 0; c < clipLengths.size(); ++c)
        {
            // Each muscle constant is a separate heap object, so the raw pointer stored in its
            // binding entry stays valid while the vector grows.
            muscles.push_back(std::make_unique<ClipMuscleConstant>());
            muscles.back()->m_StartTime = 0.0f;
            muscles.back()->m_StopTime = clipLengths[c];
            bindings[c].clip = muscles.back().get();
        }
        clipLengthCount = static_cast<std::uint32_t>(clipLengths.size());
        // Leaves play at their clip's own pace.
        for (std::uint32_t m = 0; m < constant->m_StateMachineCount; ++m)
        {
            StateMachineConstant& machine = *constant->m_StateMachineArray[m];
            for (std::uint32_t s = 0; s < machine.m_StateConstantCount; ++s)
            {
                StateConstant& state = *machine.m_StateConstantArray[s];
                for (std::uint32_t t = 0; t < state.m_BlendTreeConstantCount; ++t)
                {
                    // All nodes of the tree get duration 1, inner nodes as well as leaves.
                    BlendTreeConstant& tree = *state.m_BlendTreeConstantArray[t];
                    for (std::uint32_t n = 0; n < tree.m_NodeCount; ++n)
                        tree.m_NodeArray[n]->m_Duration = 1.0f;
                }
            }
        }
    }

    // The index must be below m_StateMachineCount; it matches the position in the list of machines
    // given to the constructor.
    const StateMachineConstant& Machine(std::uint32_t index) const
    {
        return *constant->m_StateMachineArray[index];
    }
    // Finds the value by the ID of its name. The name must be one of the declared parameters.
    const ValueConstant& Value(const std::string& name) const
    {
        const std::int32_t index = FindValueIndex(constant->m_Values.Get(), GetNameID(name));
        EXPECT_GE(index, 0) << name;
        return constant->m_Values->m_ValueArray[static_cast<std::uint32_t>(index)];
    }
    // m_Index counts within the bool array, not within the list of all values. The parameter must
    // be a bool kind, as the type isn't checked here.
    void SetBool(const std::string& name, bool value)
    {
        values->m_BoolValues[Value(name).m_Index] = value;
    }
    // As SetBool, but for the float array, so the name must belong to a float parameter.
    void SetFloat(const std::string& name, float value)
    {
        values->m_FloatValues[Value(name).m_Index] = value;
    }
    // Reads the flags that the workspace points at during evaluation. Only parameters stored as
    // bools have an entry.
    bool Consumed(const std::string& name) const { return consumed[Value(name).m_Index] != 0; }

    // Declared first and so destroyed last, after the members that point into it.
    kinevra::memory::ChainedAllocator constantMemory;
    ControllerConstant* constant = nullptr;
    ValueArray* values = nullptr;
    std::vector<std::uint8_t> consumed;
    std::vector<std::unique_ptr<ClipMuscleConstant>> muscles;
    // The entries refer to the muscle constants without owning them; both have to stay in place
    // while a machine uses them.
    std::unique_ptr<ClipBindingEntry[]> bindings;
    // Kept separately because the owned array doesn't know its own size.
    std::uint32_t clipLengthCount = 0;
    // Clip objects by clip ID (null: missing); empty for no clip objects.
    std::vector<AnimationClip*> clips;
};

// Records the selector messages; turns invalid after failAfter messages
// (never when negative).
class FakeBehaviourSender final : public IStateMachineBehaviourSender
{
public:
    bool IsValid() const override { return valid; }
    // Agrees with the null array and zero count below, so a caller finds no behaviours to run and
    // only messages are of interest.
    bool HasBehaviourInstances() const override { return false; }
    const InstanceID* GetBehaviourInstances(std::uint32_t& count) const override
    {
        count = 0;
        return nullptr;
    }
    const StateMachineBehaviourVectorDescription* GetBehaviourDescription() const override
    {
        return nullptr;
    }
    // The message is stored before the limit is tested, so with failAfter 2 the second message is
    // still recorded and then the sender turns invalid. Later messages would be recorded too, and
    // nothing here makes it valid again.
    void SendStateMachineMessage(std::uint32_t fullPathID, std::int32_t layerIndex,
                                 std::int32_t messageID) override
    {
        messages.emplace_back(fullPathID, layerIndex, messageID);
        if (failAfter >= 0 && static_cast<int>(messages.size()) >= failAfter)
            valid = false;
    }

    bool valid = true;
    int failAfter = -1;
    std::vector<std::tuple<std::uint32_t, std::int32_t, std::int32_t>> messages;
};

// One running state machine over a shared controller. Parameters and trigger flags belong to the
// controller, while memory, workspace, output and request are its own, so several can run side by
// side. The controller has to outlive it, and it shouldn't be copied because input holds the
// addresses of its own request and allocator.
struct TestMachine
{
    TestMachine(TestController& controllerIn, std::uint32_t machineIndex = 0,
                std::uint32_t motionSets = 0)
        : controller(controllerIn), constant(controllerIn.Machine(machineIndex))
    {
        // Zero means the count from the constant; another number overrides it, which allows an
        // output with more or fewer motion sets than the machine declares.
        const std::uint32_t count = motionSets != 0 ? motionSets : constant.m_MotionSetCount;
        memory = CreateStateMachineMemory(constant, allocator);
        // Sized for the largest blend tree of this machine.
        workspace =
            CreateStateMachineWorkspace(constant, LargestBlendTreeSize(constant), allocator);
        output = CreateStateMachineOutput(count, allocator);
        workspace->valueConstant = controller.constant->m_Values.Get();
        // Borrowed from the controller's vector, so that vector must not be resized while this
        // machine exists.
        workspace->triggerConsumed = controller.consumed.data();
        workspace->triggerConsumedCount = static_cast<std::uint32_t>(controller.consumed.size());
        // Each motion set needs its mixer before the first step, since evaluation is given the
        // output with these mixers in place.
        for (std::uint32_t m = 0; m < count; ++m)
            output->motionSetMixers[m] = CreateAnimationPlayable<AnimationMixerPlayable>(allocator);
        // The pointer and count are taken once, so controller.clips has to be filled before this
        // object is made and left alone afterwards.
        input.clips = controller.clips.empty() ? nullptr : controller.clips.data();
        input.clipCount = static_cast<std::uint32_t>(controller.clips.size());
        input.clipBindings = controller.bindings.get();
        input.clipBindingCount = controller.clipLengthCount;
        input.values = controller.values;
        input.gotoRequest = &request;
        input.firstEvaluationStage = 2;
        // Layer and machine index agree because the controller gives layer i state machine i.
        input.layerIndex = static_cast<std::int32_t>(machineIndex);
        input.allocator = &allocator;
    }
    // The mixers go first, because the output holds the only pointers to them. Each is released
    // before its graph is destroyed.
    ~TestMachine()
    {
        for (std::uint32_t m = 0; m < output->motionSetCount; ++m)
        {
            ReleaseGraph(*output->motionSetMixers[m]);
            output->motionSetMixers[m]->DestroyGraph(allocator);
        }
        DestroyStateMachineOutput(output, allocator);
        DestroyStateMachineWorkspace(workspace, allocator);
        DestroyStateMachineMemory(memory, allocator);
    }

    // Only the delta time changes per call. Other edits to input, request or the parameters made
    // between steps stay in effect for the next one.
    void Step(float deltaTime)
    {
        input.deltaTime = deltaTime;
        EvaluateStateMachine(constant, input, *output, *memory, *workspace);
    }
    AnimationMixerPlayable& Mixer(std::uint32_t motionSet = 0) const
    {
        return *output->motionSetMixers[motionSet];
    }
    // The subtree at the role's input; null when empty.
    AnimationPlayable* Subtree(StateRole role, std::uint32_t motionSet = 0) const
    {
        AnimationMixerPlayable& mixer = Mixer(motionSet);
        return mixer.GetInputCount() > role ? mixer.GetAnimationInput(role) : nullptr;
    }
    // Gives null when the role has no subtree, when the index is past its inputs or when the node
    // there isn't a clip playable, so a null alone doesn't say which.
    AnimationClipPlayable* Clip(StateRole role, int index, std::uint32_t motionSet = 0) const
    {
        AnimationPlayable* subtree = Subtree(role, motionSet);
        return subtree == nullptr || subtree->GetInputCount() <= index
                   ? nullptr
                   : dynamic_cast<AnimationClipPlayable*>(subtree->GetAnimationInput(index));
    }

    // Declared first so that it outlives the other members; the destructor body returns everything
    // to it beforehand.
    CountingAnimationAllocator allocator;
    TestController& controller;
    const StateMachineConstant& constant;
    StateMachineMemory* memory = nullptr;
    StateMachineWorkspace* workspace = nullptr;
    StateMachineOutput* output = nullptr;
    // Input points at this request, so a test fills it in place and the next Step sees it.
    GotoStateRequest request;
    StateMachineInput input;
};
