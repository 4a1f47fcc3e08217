/*
 * Advances one animation state machine by a frame and sets the mixer weights that show it. Each
 * call evaluates the current state, takes up a requested jump or tests transitions, and while a
 * transition runs also evaluates the next state and fades mixer input 0 (current) into input 1
 * (next). When the fade is complete the next state becomes the current one in memory, and the
 * playables follow at the start of the next call. State indices, times and flags last from call to
 * call in the memory record, while the workspace carries per-frame data such as the consumed
 * trigger flags. The memory, workspace and output records have to be created from the same
 * constant before the first evaluation.
 */
#include "Runtime/Animation/StateMachine/StateMachine.h"

#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "Runtime/Animation/Kinevra/ValueArrayConstant.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Playables/AnimationMixers.h"
#include "Runtime/Animation/Playables/BlendTree.h"
#include "Runtime/Animation/StateMachine/StateMachineInternal.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <type_traits>

using namespace statemachine;

namespace
{
// The records here are trivially destructible: a block back to the
// allocator is all a destroy needs.
template <class T> T* NewRecord(kinevra::memory::Allocator& allocator)
{
    // Enforces at compile time what the destroy functions rely on: no destructor has to run before
    // the block is freed.
    static_assert(std::is_trivially_destructible_v<T>);
    void* block = allocator.Allocate(sizeof(T), alignof(T));
    return block == nullptr ? nullptr : new (block) T();
}

// count copies of value; null for 0.
template <class T> T* NewArray(kinevra::memory::Allocator& allocator, std::uint32_t count, T value)
{
    if (count == 0)
        return nullptr;
    // The size is computed in 64 bits so that a large count cannot wrap it.
    T* elements = static_cast<T*>(allocator.Allocate(sizeof(T) * std::uint64_t(count), alignof(T)));
    for (std::uint32_t i = 0; elements != nullptr && i < count; ++i)
        new (elements + i) T(value);
    return elements;
}

void Free(void* block, kinevra::memory::Allocator& allocator)
{
    // Null is skipped, so a half-built record can go through the ordinary destroy function.
    if (block != nullptr)
        allocator.Deallocate(block);
}
} // namespace

// Having no sender at all does not count as lost. The distinction matters because a message can
// make a sender invalid in the middle of an evaluation, and the callers then stop.
bool IsBehaviourSenderLost(const IStateMachineBehaviourSender* sender)
{
    return sender != nullptr && !sender->IsValid();
}

StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant,
                                             kinevra::memory::Allocator& allocator)
{
    StateMachineMemory* memory = NewRecord<StateMachineMemory>(allocator);
    if (memory == nullptr)
        return nullptr;
    memory->m_MotionSetCount = constant.m_MotionSetCount;
    memory->m_MotionSetAutoWeightArray.Set(NewArray(allocator, constant.m_MotionSetCount, 0.0f));
    // A null array is a failure only when there are motion sets; for a count of 0 it is the
    // expected result.
    if (constant.m_MotionSetCount != 0 && memory->m_MotionSetAutoWeightArray.IsNull())
    {
        Free(memory, allocator);
        return nullptr;
    }
    // The machine starts in its default state. No playables exist yet; the first evaluation builds
    // them.
    memory->m_CurrentStateIndex = static_cast<std::int32_t>(constant.m_DefaultState);
    return memory;
}

void DestroyStateMachineMemory(StateMachineMemory* memory, kinevra::memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    // The array is freed before the record that holds its pointer.
    Free(memory->m_MotionSetAutoWeightArray.Get(), allocator);
    Free(memory, allocator);
}

// Gives the largest node count among the trees of all states. Blend tree records of that size can
// be reused for whichever state is playing. Null states and trees are passed over, and a machine
// without trees yields 0.
std::uint32_t LargestBlendTreeSize(const StateMachineConstant& constant)
{
    std::uint32_t largest = 0;
    for (std::uint32_t s = 0; s < constant.m_StateConstantCount; ++s)
    {
        const StateConstant* state = constant.m_StateConstantArray[s].Get();
        for (std::uint32_t t = 0; state != nullptr && t < state->m_BlendTreeConstantCount; ++t)
        {
            if (const BlendTreeConstant* tree = state->m_BlendTreeConstantArray[t].Get())
                largest = std::max(largest, tree->m_NodeCount);
        }
    }
    return largest;
}

void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace,
                                  kinevra::memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    BlendTreeWorkspace& trees = workspace->blendTrees;
    // count stays 0 until all three tables exist, so this loop does not index a missing table.
    // Entries that were never filled are null, which the blend tree destroy functions accept.
    for (std::uint32_t m = 0; m < trees.count; ++m)
    {
        DestroyBlendTreeInput(trees.inputs[m], allocator);
        DestroyBlendTreeOutput(trees.outputs[m], allocator);
        DestroyBlendTreeMemory(trees.memories[m], allocator);
    }
    Free(trees.inputs, allocator);
    Free(trees.outputs, allocator);
    Free(trees.memories, allocator);
    Free(workspace, allocator);
}

// Builds one set of blend tree records per motion set. On a failure everything made so far is
// released and null is returned, so the caller gets a workspace with every record present or none.
StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& constant,
                                                   std::uint32_t largestBlendTreeSize,
                                                   kinevra::memory::Allocator& allocator)
{
    StateMachineWorkspace* workspace = NewRecord<StateMachineWorkspace>(allocator);
    if (workspace == nullptr)
        return nullptr;
    const std::uint32_t count = constant.m_MotionSetCount;
    BlendTreeWorkspace& trees = workspace->blendTrees;
    trees.inputs = NewArray<BlendTreeInput*>(allocator, count, nullptr);
    trees.outputs = NewArray<BlendTreeOutput*>(allocator, count, nullptr);
    trees.memories = NewArray<BlendTreeMemory*>(allocator, count, nullptr);
    bool complete = count == 0 || (trees.inputs != nullptr && trees.outputs != nullptr &&
                                   trees.memories != nullptr);
    // Published before the entries are filled, so that a failure in the loop below still has them
    // destroyed. The entries start as null.
    if (complete)
        trees.count = count;
    for (std::uint32_t m = 0; complete && m < count; ++m)
    {
        trees.inputs[m] = CreateBlendTreeInput(allocator);
        trees.outputs[m] = CreateBlendTreeOutput(largestBlendTreeSize, allocator);
        trees.memories[m] = CreateBlendTreeMemory(largestBlendTreeSize, allocator);
        // This tests the records, not the arrays inside them. A record without its arrays has
        // capacity 0 and passes here; evaluating a tree with it is then refused.
        complete = trees.inputs[m] != nullptr && trees.outputs[m] != nullptr &&
                   trees.memories[m] != nullptr;
    }
    if (!complete)
    {
        DestroyStateMachineWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

StateMachineOutput* CreateStateMachineOutput(std::uint32_t motionSetCount,
                                             kinevra::memory::Allocator& allocator)
{
    StateMachineOutput* output = NewRecord<StateMachineOutput>(allocator);
    if (output == nullptr)
        return nullptr;
    // The mixer slots start as null, and the evaluation skips a motion set whose mixer is missing.
    output->motionSetMixers = NewArray<AnimationMixerPlayable*>(allocator, motionSetCount, nullptr);
    if (motionSetCount != 0 && output->motionSetMixers == nullptr)
    {
        Free(output, allocator);
        return nullptr;
    }
    output->motionSetCount = motionSetCount;
    return output;
}

void DestroyStateMachineOutput(StateMachineOutput* output, kinevra::memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    // Frees the table of pointers; the mixers it points to are not destroyed here.
    Free(output->motionSetMixers, allocator);
    Free(output, allocator);
}

// An ID may be the hash of the full path, the path or the bare name. The first state in array
// order that matches in one of the three wins, so an ID shared by several states finds the lowest
// index. The result is -1 when none matches.
std::int32_t FindStateIndexByID(const StateMachineConstant& constant, std::uint32_t id)
{
    for (std::uint32_t s = 0; s < constant.m_StateConstantCount; ++s)
    {
        const StateConstant* state = constant.m_StateConstantArray[s].Get();
        if (state != nullptr &&
            (state->m_FullPathID == id || state->m_PathID == id || state->m_NameID == id))
            return static_cast<std::int32_t>(s);
    }
    return -1;
}

// Looks the parameter up by ID and compares it as its type allows. An unknown parameter, a slot
// out of range, or a mode that does not suit the type makes the condition false, so a transition
// is held back and not let through.
bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* parameters,
                       const ValueArray* values)
{
    if (parameters == nullptr || values == nullptr)
        return false;
    const std::int32_t index = FindValueIndex(parameters, condition.m_EventID);
    if (index < 0)
        return false;
    const ValueConstant& record = parameters->m_ValueArray[static_cast<std::uint32_t>(index)];
    // The slot counts within the array of the parameter's own type, so it is checked against that
    // type's count before a value is read. Triggers are stored with the bools.
    const std::uint32_t slot = record.m_Index;
    const bool isBool = record.m_Type == kValueKindBool || record.m_Type == kValueKindTrigger;
    const bool isInt = record.m_Type == kValueKindInt;
    const bool isFloat = record.m_Type == kValueKindFloat;
    if ((isBool && slot >= values->m_BoolCount) || (isInt && slot >= values->m_IntCount) ||
        (isFloat && slot >= values->m_FloatCount))
        return false;
    // Integers are compared as floats, which is exact for whole numbers up to 16777216.
    const float number = isInt     ? static_cast<float>(values->m_IntValues[slot])
                         : isFloat ? values->m_FloatValues[slot]
                                   : 0.0f;
    const float threshold = condition.m_EventThreshold;
    switch (condition.m_ConditionMode)
    {
    case 1:
        return isBool && values->m_BoolValues[slot];
    case 2:
        return isBool && !values->m_BoolValues[slot];
    case 3:
        return (isInt || isFloat) && number > threshold;
    case 4:
        return (isInt || isFloat) && number < threshold;
    // Equality and inequality are offered for integers; a float parameter fails both modes.
    case 6:
        return isInt && number == threshold;
    case 7:
        return isInt && number != threshold;
    default:
        return false;
    }
}

namespace
{
// All conditions must hold. An empty list holds, which lets a transition with just an exit time,
// or a selector branch without conditions, go through. A null entry counts as not met.
bool ConditionsHold(const OffsetPtr<OffsetPtr<ConditionConstant>>& conditions, std::uint32_t count,
                    const ValueArrayConstant* parameters, const ValueArray* values)
{
    for (std::uint32_t c = 0; c < count; ++c)
    {
        const ConditionConstant* condition = conditions[c].Get();
        if (condition == nullptr || !EvaluateCondition(*condition, parameters, values))
            return false;
    }
    return true;
}

// Marks the triggers the conditions tested true for reset after the frame.
void ConsumeTriggers(const OffsetPtr<OffsetPtr<ConditionConstant>>& conditions, std::uint32_t count,
                     StateMachineWorkspace& workspace)
{
    for (std::uint32_t c = 0; c < count; ++c)
    {
        const ConditionConstant* condition = conditions[c].Get();
        // Mode 1 is the test for true. A trigger tested for false has not been used and stays as
        // it is.
        if (condition == nullptr || condition->m_ConditionMode != 1)
            continue;
        const std::int32_t index = FindValueIndex(workspace.valueConstant, condition->m_EventID);
        if (index < 0)
            continue;
        const ValueConstant& record =
            workspace.valueConstant->m_ValueArray[static_cast<std::uint32_t>(index)];
        // Sets a flag and leaves the value alone, so further conditions tested in the same frame
        // still see the trigger as set.
        if (record.m_Type == kValueKindTrigger && workspace.triggerConsumed != nullptr &&
            record.m_Index < workspace.triggerConsumedCount)
            workspace.triggerConsumed[record.m_Index] = 1;
    }
}

float Fraction(float time)
{
    // Truncation goes towards zero, so the sign is kept: 2.75 gives 0.75 and -0.25 stays -0.25.
    return time - std::trunc(time);
}
} // namespace

// Decides whether a transition fires for the stretch of normalised time from before to after.
// overshoot tells how far past the exit time the frame went, and means something only when the
// result is true.
bool EvaluateTransition(const TransitionConstant& transition, const ValueArrayConstant* parameters,
                        const ValueArray* values, float before, float after, float& overshoot)
{
    overshoot = 0.0f;
    // A transition with neither an exit time nor conditions starts out false and cannot fire.
    bool fired = transition.m_ConditionConstantCount > 0;
    if (transition.m_HasExitTime)
    {
        const float exit = transition.m_ExitTime;
        bool passed = false;
        if (exit > 1.0f)
        {
            // An exit time above 1 is met once, in that particular loop. The stretch excludes
            // before and includes after, so two adjoining frames do not both pass it. With exit
            // 2.5, before 2.4 and after 2.6 the overshoot is 0.1.
            passed = before < exit && exit <= after;
            if (passed)
                overshoot = after - exit;
        }
        else
        {
            // An exit time up to 1 is met again in each loop, so just the fractions are compared.
            const float fractionBefore = Fraction(before);
            const float fractionAfter = Fraction(after);
            // A wrap widens both bounds by one cycle.
            const bool wrapped = fractionBefore > fractionAfter;
            // From 0.9 to 1.1 the fractions are 0.9 and 0.1, widened to -0.1 and 1.1. Exit 0.05
            // passes the first test with overshoot 0.05, and exit 0.95 passes the second with
            // overshoot 0.15. Without the widening both would be missed.
            const float widenedBefore = wrapped ? fractionBefore - 1.0f : fractionBefore;
            const float widenedAfter = wrapped ? fractionAfter + 1.0f : fractionAfter;
            if (widenedBefore < exit && fractionAfter >= exit)
            {
                passed = true;
                overshoot = fractionAfter - exit;
            }
            else if (fractionBefore < exit && widenedAfter >= exit)
            {
                passed = true;
                overshoot = widenedAfter - exit;
            }
        }
        if (!passed)
        {
            overshoot = 0.0f;
            return false;
        }
        // Passing the exit time is enough without conditions, but conditions that exist are still
        // tested below.
        fired = true;
    }
    if (fired)
        fired = ConditionsHold(transition.m_ConditionConstantArray,
                               transition.m_ConditionConstantCount, parameters, values);
    return fired;
}

// Follows a transition's destination through selectors until it reaches a real state. Whatever
// cannot be resolved ends at state 0: no destination, an index out of range, a null selector, or
// no branch that holds. A lost sender gives 0 as well, so the caller must test the sender before
// using the result.
std::int32_t ResolveDestination(const StateMachineConstant& constant, std::uint32_t destination,
                                const StateMachineInput& input, StateMachineMemory& memory,
                                StateMachineWorkspace& workspace)
{
    IStateMachineBehaviourSender* sender = input.behaviourSender;
    // A path that repeats no selector passes each at most once; one more step
    // means a cycle, which would otherwise never end.
    std::uint32_t selectorSteps = 0;
    std::uint32_t d = destination;
    for (;;)
    {
        if (IsBehaviourSenderLost(sender) || d == kControllerNoIndex)
            return 0;
        if (d < kSelectorStateBase)
            return d < constant.m_StateConstantCount ? static_cast<std::int32_t>(d) : 0;
        // Values from kSelectorStateBase upwards number the selectors; smaller ones are state
        // indices.
        const std::uint32_t index = d - kSelectorStateBase;
        if (index >= constant.m_SelectorStateConstantCount ||
            selectorSteps == constant.m_SelectorStateConstantCount)
            return 0;
        ++selectorSteps;
        const SelectorStateConstant* selector = constant.m_SelectorStateConstantArray[index].Get();
        if (selector == nullptr)
            return 0;
        // Adds a bit for each kind of selector passed. The caller starts the value at 1, so a path
        // through one entry selector ends as 1 | 2 = 3.
        memory.m_TransitionType |= selector->m_IsEntry ? 2 : 4;
        if (sender != nullptr)
        {
            sender->SendStateMachineMessage(selector->m_FullPathID, input.layerIndex,
                                            selector->m_IsEntry ? kStateMachineMessageEnter
                                                                : kStateMachineMessageExit);
            // The message may have made the sender invalid, so this is tested again before going
            // on.
            if (!sender->IsValid())
                return 0;
        }
        const SelectorTransitionConstant* taken = nullptr;
        // The first branch in order whose conditions hold is taken. One without conditions holds
        // at once and hides those after it.
        for (std::uint32_t b = 0; b < selector->m_TransitionConstantCount && taken == nullptr; ++b)
        {
            const SelectorTransitionConstant* branch = selector->m_TransitionConstantArray[b].Get();
            if (branch != nullptr &&
                ConditionsHold(branch->m_ConditionConstantArray, branch->m_ConditionConstantCount,
                               workspace.valueConstant, input.values))
                taken = branch;
        }
        if (taken == nullptr)
            return 0;
        // Just the branch taken uses up triggers; the branches tested and rejected before it do
        // not.
        ConsumeTriggers(taken->m_ConditionConstantArray, taken->m_ConditionConstantCount,
                        workspace);
        d = taken->m_Destination;
    }
}

namespace
{
// Stands for a state duration without a finite value. It is tested before multiplying, because an
// overshoot of 0 times infinity would be NaN.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Names whose transitions a pass tests: those of the machine as a whole, of the current state, or
// of the next state.
enum TransitionList
{
    kListAnyState,
    kListSource,
    kListDestination,
};

// Describes how a running transition may be interrupted: how many passes are made and which list
// each one reads.
struct InterruptionRow
{
    // Includes pass 0, which reads the any-state list whatever the row says. 0 means that nothing
    // can interrupt.
    std::int32_t passes;
    TransitionList pass1;
    TransitionList pass2;
    // By source kind 0, 1, 2; -1: no pass is ordered.
    std::int32_t orderedPass[3];
};

// Indexed by the running transition's m_InterruptionSource, 0 to 4. Row 3 tests any state, then
// current, then next; row 4 swaps the last two. The third column gives the pass that reads the
// list the running transition itself came from, which is why its last two numbers are swapped
// between those rows.
constexpr InterruptionRow kInterruptionTable[] = {
    {0, kListSource, kListSource, {0, -1, -1}},
    {2, kListSource, kListSource, {0, 1, -1}},
    {2, kListDestination, kListDestination, {0, -1, 1}},
    {3, kListSource, kListDestination, {0, 1, 2}},
    {3, kListDestination, kListSource, {0, 2, 1}},
};

// The negative test comes first, because the cast would turn -1 into a large index.
const TransitionConstant* TransitionAt(const OffsetPtr<OffsetPtr<TransitionConstant>>& list,
                                       std::uint32_t count, std::int32_t index)
{
    if (index < 0 || static_cast<std::uint32_t>(index) >= count)
        return nullptr;
    return list[static_cast<std::uint32_t>(index)].Get();
}

// Finds the running transition again from the two indices kept in memory. A source of -1 means the
// any-state list. A jump by request sets both indices to -1, so it has no transition record and
// this returns null.
const TransitionConstant* GetActiveTransition(const StateMachineConstant& constant,
                                              const StateMachineMemory& memory)
{
    if (memory.m_TransitionIndex == -1)
        return nullptr;
    if (memory.m_TransitionSourceStateIndex == -1)
        return TransitionAt(constant.m_AnyStateTransitionConstantArray,
                            constant.m_AnyStateTransitionConstantCount, memory.m_TransitionIndex);
    const StateConstant* state = StateAt(constant, memory.m_TransitionSourceStateIndex);
    return state == nullptr
               ? nullptr
               : TransitionAt(state->m_TransitionConstantArray, state->m_TransitionConstantCount,
                              memory.m_TransitionIndex);
}

// Tests the first count transitions of a list in order and starts the first
// that fires; overshoot is the fired one's.
bool EvaluateTransitionList(const StateMachineConstant& constant,
                            const OffsetPtr<OffsetPtr<TransitionConstant>>& list,
                            std::uint32_t count, std::int32_t sourceIndex, float before,
                            float after, const StateMachineInput& input, StateMachineOutput& output,
                            StateMachineMemory& memory, StateMachineWorkspace& workspace,
                            GotoStateRequest& request, float& overshoot)
{
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const TransitionConstant* transition = list[i].Get();
        if (transition == nullptr)
            continue;
        float exceeded = 0.0f;
        if (!EvaluateTransition(*transition, workspace.valueConstant, input.values, before, after,
                                exceeded))
            continue;
        // Outside a transition, one that leads back to the current state is passed over unless it
        // allows that. During a transition the test does not apply.
        if (!transition->m_CanTransitionToSelf && !memory.m_InTransition &&
            transition->m_DestinationState ==
                static_cast<std::uint32_t>(memory.m_CurrentStateIndex))
            continue;
        // Comes after the last reason to pass the transition over, so a skipped one uses up no
        // triggers.
        ConsumeTriggers(transition->m_ConditionConstantArray, transition->m_ConditionConstantCount,
                        workspace);

        // Has to be copied before m_InTransition is set on the next line, or each transition would
        // count as an interruption.
        memory.m_InInterruptedTransition = memory.m_InTransition;
        memory.m_InTransition = true;
        // Reset before the destination is resolved, since the selectors add their bits to it.
        memory.m_TransitionType = 1;
        const std::int32_t next =
            ResolveDestination(constant, transition->m_DestinationState, input, memory, workspace);
        // Tested before next is stored, because the 0 returned for a lost sender is not a real
        // destination.
        if (IsBehaviourSenderLost(input.behaviourSender))
            return false;
        memory.m_NextStateIndex = next;
        // Together with sourceIndex, which is -1 for the any-state list, this lets
        // GetActiveTransition find the transition in later frames.
        memory.m_TransitionIndex = static_cast<std::int32_t>(i);
        memory.m_TransitionSourceStateIndex = sourceIndex;
        memory.m_TransitionDuration = transition->m_TransitionDuration;
        memory.m_TransitionOffset = transition->m_TransitionOffset;
        memory.m_TransitionTime = 0.0f;
        memory.m_TransitionStartTime = transition->m_HasExitTime ? transition->m_ExitTime : after;
        // Lets a jump be requested again. EvaluateStateMachine clears the flag when it starts one.
        memory.m_ActiveGotoState = true;
        memory.m_FixedTransition = transition->m_HasFixedDuration;
        // An ID of 0 means that no jump is requested. The request record is reused here to hand
        // over the start position of the next state.
        request.stateID = 0;
        // The overshoot is in normalised time and is multiplied by the state's duration for the
        // start offset: 0.1 of a state lasting 2 gives 0.2.
        request.normalizedTime = transition->m_TransitionOffset;
        // The next state starts at the offset plus the part of the frame
        // after the exit time.
        request.startOffset = memory.m_CurrentStateDuration == kInfinity
                                  ? 0.0f
                                  : exceeded * memory.m_CurrentStateDuration;
        output.nextEventMode = kStateEventModeStart;
        overshoot = exceeded;
        return true;
    }
    return false;
}

// Puts a pose playable in place of the current state's playables on input 0 of every mixer, so
// that the new transition fades from there. If no pose can be created, the input stays empty.
void FreezeCurrentState(StateMachineOutput& output, kinevra::memory::Allocator& allocator)
{
    for (std::uint32_t m = 0; m < output.motionSetCount; ++m)
    {
        AnimationMixerPlayable* mixer = MotionSetMixer(output, m);
        if (mixer == nullptr)
            continue;
        // The old input is destroyed first because the pose takes the same slot.
        DestroyInput(*mixer, 0, allocator);
        if (AnimationPosePlayable* pose = CreateCapturingPose(allocator))
            ConnectAt(*mixer, *pose, 0);
    }
}

// Looks at motion set 0 alone and takes it as representative of the others. Without a mixer there
// the answer is false.
bool HasInput(const StateMachineOutput& output, int index)
{
    AnimationMixerPlayable* mixer = MotionSetMixer(output, 0);
    return mixer != nullptr && mixer->GetInputCount() > index &&
           mixer->GetAnimationInput(index) != nullptr;
}
} // namespace

// Runs in a fixed order: rewire what the last call finished, evaluate the current state, take up a
// jump request, test transitions, advance the fade, and promote the next state when the fade is
// complete. Later steps read times and durations that earlier ones have stored in memory, so the
// order cannot be changed freely.
void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineInput& input,
                          StateMachineOutput& output, StateMachineMemory& memory,
                          StateMachineWorkspace& workspace)
{
    output.interrupted = false;
    // The weights are sized by the memory's count and the mixers by the output's, so loops that
    // use both stop at the smaller one.
    const std::uint32_t motionSets = std::min(memory.m_MotionSetCount, output.motionSetCount);
    const StateConstant* current = StateAt(constant, memory.m_CurrentStateIndex);
    // With no current state, or no allocator to build playables with, every motion set gets weight
    // 0 and nothing else is advanced.
    if (current == nullptr || input.allocator == nullptr)
    {
        for (std::uint32_t m = 0; m < memory.m_MotionSetCount; ++m)
            memory.m_MotionSetAutoWeightArray[m] = 0.0f;
        return;
    }
    kinevra::memory::Allocator& allocator = *input.allocator;
    GotoStateRequest none;
    // A local record takes the place of a missing request, so the code below can read and write it
    // without null tests.
    GotoStateRequest& request = input.gotoRequest != nullptr ? *input.gotoRequest : none;

    // The modes apply to a single frame and are cleared before this one sets its own.
    output.currentEventMode = kStateEventModeNone;
    output.nextEventMode = kStateEventModeNone;
    SetStateEventMode(kStateEventModeNone, memory, output, kStateRoleCurrent);
    SetStateEventMode(kStateEventModeNone, memory, output, kStateRoleNext);

    // The previous call has already changed the state indices, so the playables must be brought in
    // line before input 0 is looked at.
    if (memory.rewirePending)
        CommitTransitionPlayables(output, memory, allocator);
    // Covers the first evaluation, when no playables are connected yet.
    if (!HasInput(output, 0))
        BuildStatePlayables(constant, input, output, memory, kStateRoleCurrent);
    // Full weight on the current state is the starting point. It stands when no transition runs;
    // otherwise the fade overwrites it further down.
    for (std::uint32_t m = 0; m < output.motionSetCount; ++m)
    {
        if (AnimationMixerPlayable* mixer = MotionSetMixer(output, m))
            mixer->SetInputWeight(0, 1.0f);
    }

    // Saved before the state is evaluated. Together with the time found afterwards it bounds the
    // stretch in which exit times are tested.
    const float currentTimeBefore = memory.m_CurrentStatePreviousTime;
    // After an interruption the current state is no longer evaluated. Its time then stands still,
    // so the stretch tested for its exit times is empty.
    if (!memory.m_InInterruptedTransition)
        EvaluateState(constant, memory.m_CurrentStateIndex, input, output, memory, workspace,
                      kStateRoleCurrent, false);
    output.ikOnFeet = current->m_IKOnFeet;
    for (std::uint32_t m = 0; m < motionSets; ++m)
    {
        // A motion set for which the current state plays nothing gets weight 0. An interrupted
        // transition counts as active, although the state itself is not evaluated.
        const bool active = memory.m_InInterruptedTransition ||
                            CountActiveStateInputs(output, memory, m, kStateRoleCurrent) > 0;
        memory.m_MotionSetAutoWeightArray[m] = active ? 1.0f : 0.0f;
    }

    bool gotoStarted = false;
    // The flag keeps a request from being taken up again while its jump is under way. An ID that
    // matches no state changes nothing.
    if (memory.m_ActiveGotoState && request.stateID != 0)
    {
        const std::int32_t target = FindStateIndexByID(constant, request.stateID);
        if (target >= 0)
        {
            // Read before m_InTransition is set, as it decides whether the jump counts as an
            // interruption.
            const bool wasInTransition = memory.m_InTransition;
            memory.m_ActiveGotoState = false;
            memory.m_NextStateIndex = target;
            // The two -1 values mark a transition without a transition record, so its duration and
            // offset have to come from the request.
            memory.m_TransitionSourceStateIndex = -1;
            memory.m_TransitionIndex = -1;
            memory.m_InTransition = true;
            // Blocks the transition tests below until the fade is complete.
            memory.m_InDynamicTransition = true;
            memory.m_TransitionDuration = request.transitionDuration;
            memory.m_TransitionOffset = request.normalizedTime;
            memory.m_TransitionTime = request.transitionTime;
            memory.m_FixedTransition = request.fixedDuration;
            memory.m_TransitionStartTime = memory.m_CurrentStatePreviousTime;
            memory.m_NextStatePreviousTime = request.normalizedTime + request.transitionTime;
            memory.m_InInterruptedTransition = wasInTransition;
            output.interrupted = wasInTransition;
            output.nextEventMode = kStateEventModeStart;
            gotoStarted = true;
        }
    }

    // In stage 0 an ordinary transition is neither tested nor advanced; a jump by request goes on.
    if (input.firstEvaluationStage == 0 && !memory.m_InDynamicTransition)
        return;

    // Looked up before the passes below can overwrite the indices in memory, so it stays the
    // transition that was running when the call began.
    const TransitionConstant* active = GetActiveTransition(constant, memory);
    const bool wasInTransition = memory.m_InTransition;
    // With no transition running there are two passes: any state, then the current state. A
    // running one takes its number from the table, and a source outside 0 to 4 allows none.
    std::int32_t passes = 2;
    const InterruptionRow* row = nullptr;
    if (active != nullptr)
    {
        const std::int32_t source = active->m_InterruptionSource;
        row = source >= 0 && source <= 4 ? &kInterruptionTable[source] : nullptr;
        passes = row != nullptr ? row->passes : 0;
    }
    // Tells where the running transition came from: 0 for any state or none, 1 for the current
    // state, 2 for another state. It selects the entry in orderedPass.
    const std::int32_t sourceKind =
        memory.m_TransitionSourceStateIndex == -1                           ? 0
        : memory.m_TransitionSourceStateIndex == memory.m_CurrentStateIndex ? 1
                                                                            : 2;
    const std::int32_t orderedPass = row != nullptr ? row->orderedPass[sourceKind] : -1;
    const bool ordered = wasInTransition && active != nullptr && active->m_OrderedInterruption;
    const float scaledDelta = input.deltaTime * input.speed;

    bool fired = false;
    float overshoot = 0.0f;
    if (!memory.m_InDynamicTransition && !gotoStarted)
    {
        for (std::int32_t p = 0; p < passes && !fired; ++p)
        {
            TransitionList list = kListAnyState;
            if (p > 0)
                list = row == nullptr ? kListSource : (p == 1 ? row->pass1 : row->pass2);
            const OffsetPtr<OffsetPtr<TransitionConstant>>* transitions =
                &constant.m_AnyStateTransitionConstantArray;
            std::uint32_t count = constant.m_AnyStateTransitionConstantCount;
            std::int32_t sourceIndex = -1;
            float before = currentTimeBefore;
            float after = memory.m_CurrentStatePreviousTime;
            if (list != kListAnyState)
            {
                sourceIndex =
                    list == kListSource ? memory.m_CurrentStateIndex : memory.m_NextStateIndex;
                const StateConstant* state = StateAt(constant, sourceIndex);
                transitions = state != nullptr ? &state->m_TransitionConstantArray : nullptr;
                count = state != nullptr ? state->m_TransitionConstantCount : 0;
                if (list == kListDestination)
                {
                    after = memory.m_NextStatePreviousTime;
                    // No earlier time was saved for the next state, so the frame's step is
                    // subtracted: at time 0.5, with a delta of 0.1 and a duration of 2, the
                    // stretch starts at 0.45.
                    before = after - scaledDelta / memory.m_NextStateDuration;
                }
            }
            // With ordered interruption, just the transitions ahead of the running one may replace
            // it. If it has index 2 in its list, entries 0 and 1 are tested in that pass, and
            // later passes test nothing.
            if (ordered && orderedPass >= 0)
            {
                if (p > orderedPass)
                    count = 0;
                else if (p == orderedPass && sourceKind != 2)
                    count = std::min(count, static_cast<std::uint32_t>(memory.m_TransitionIndex));
            }
            if (transitions == nullptr || count == 0)
                continue;
            fired =
                EvaluateTransitionList(constant, *transitions, count, sourceIndex, before, after,
                                       input, output, memory, workspace, request, overshoot);
            // The transition may be half stored at this point, so the rest of the frame is
            // skipped.
            if (IsBehaviourSenderLost(input.behaviourSender))
                return;
            output.interrupted = fired && wasInTransition;
            // Comes before the next state's playables are built for the new target, and just when
            // a fade was already under way.
            if (fired && wasInTransition)
                FreezeCurrentState(output, allocator);
        }
    }

    // Nothing to fade, so the current state keeps the full weight set above.
    if (!memory.m_InTransition)
        return;

    // Input 1 is rebuilt for a new target, and also when it is missing although a transition is
    // running.
    if (fired || gotoStarted || !HasInput(output, 1))
    {
        BuildStatePlayables(constant, input, output, memory, kStateRoleNext);
        SetStateEventMode(kStateEventModeStart, memory, output, kStateRoleNext);
    }

    // Decides the unit of the transition's duration: the same as deltaTime when fixed, otherwise a
    // share of the current state's duration.
    const bool fixedDuration =
        memory.m_FixedTransition || (active != nullptr && active->m_HasFixedDuration);
    float baseStep = 0.0f;
    float overshootTerm = 0.0f;
    if (fired)
    {
        // In the frame in which a transition fires, just the part after the exit time counts. For
        // a fixed duration that normalised part is converted to time: 0.1 of a state lasting 2
        // gives 0.2.
        const float scale = !fixedDuration ? 1.0f
                            : memory.m_CurrentStateDuration == kInfinity
                                ? 1.0f
                                : memory.m_CurrentStateDuration;
        overshootTerm = overshoot * scale;
    }
    else
    {
        // Converts the time step to normalised time unless the duration is fixed: 0.1 in a state
        // lasting 2 gives 0.05. A duration of 0 divides by 1 instead.
        const float divisor = fixedDuration ? 1.0f
                              : memory.m_CurrentStateDuration == 0.0f
                                  ? 1.0f
                                  : memory.m_CurrentStateDuration;
        baseStep = scaledDelta / divisor;
    }
    // The progress is a share of the whole fade: 0.1 of a duration of 0.25 adds 0.4. A duration of
    // 0 completes the fade in this call and avoids the division.
    const float step = memory.m_TransitionDuration == 0.0f
                           ? 1.0f
                           : (baseStep + overshootTerm) / memory.m_TransitionDuration;
    memory.m_TransitionTime += step;
    // Just the weight is clamped. The stored time may go past 1, which the test for completion at
    // the end allows for.
    const float w = std::clamp(memory.m_TransitionTime, 0.0f, 1.0f);

    // The target is evaluated in its first frame too, so its duration and time are in memory
    // before they can be promoted below.
    EvaluateState(constant, memory.m_NextStateIndex, input, output, memory, workspace,
                  kStateRoleNext, gotoStarted);
    // Either state asking for foot IK is enough while both are shown.
    if (const StateConstant* next = StateAt(constant, memory.m_NextStateIndex))
        output.ikOnFeet = output.ikOnFeet || next->m_IKOnFeet;

    for (std::uint32_t m = 0; m < motionSets; ++m)
    {
        AnimationMixerPlayable* mixer = MotionSetMixer(output, m);
        if (mixer == nullptr)
            continue;
        const bool currentActive = CountActiveStateInputs(output, memory, m, kStateRoleCurrent) > 0;
        const bool nextActive = CountActiveStateInputs(output, memory, m, kStateRoleNext) > 0;
        float& autoWeight = memory.m_MotionSetAutoWeightArray[m];
        // If both states play something in this motion set, or neither does, the two inputs are
        // cross-faded and the set's weight stays as set earlier.
        if (currentActive == nextActive)
        {
            mixer->SetInputWeight(0, 1.0f - w);
            mixer->SetInputWeight(1, w);
        }
        else if (currentActive)
        {
            // Just the current state plays here. Fading it against an empty input is avoided: it
            // keeps full weight in the mixer, and the motion set as a whole fades out.
            mixer->SetInputWeight(0, 1.0f);
            mixer->SetInputWeight(1, 0.0f);
            autoWeight = 1.0f - w;
        }
        else
        {
            // The reverse case: at w = 0.3 the next state has weight 1 in the mixer and the motion
            // set has weight 0.3.
            mixer->SetInputWeight(0, 0.0f);
            mixer->SetInputWeight(1, 1.0f);
            autoWeight = w;
        }
    }

    if (memory.m_TransitionTime >= 1.0f)
    {
        // The values of the state being left are saved before the next state's overwrite them
        // further down.
        memory.m_ExitStateIndex = memory.m_CurrentStateIndex;
        memory.m_ExitStateDuration = memory.m_CurrentStateDuration;
        memory.m_ExitStateSpeedModifier = memory.m_CurrentStateSpeedModifier;
        output.currentEventMode = kStateEventModeExit;
        SetStateEventMode(kStateEventModeExit, memory, output, kStateRoleCurrent);
        memory.m_InTransition = false;
        memory.m_InInterruptedTransition = false;
        // Ends the block on transition tests that a jump by request had put in place.
        memory.m_InDynamicTransition = false;
        memory.m_TransitionTime = 0.0f;
        memory.m_TransitionOffset = 0.0f;
        // Both indices at -1 make GetActiveTransition return null in the next call, so the
        // ordinary two passes apply again.
        memory.m_TransitionIndex = -1;
        memory.m_TransitionSourceStateIndex = -1;
        // The next state's time is carried over with its index, so it plays on from where the fade
        // left it.
        memory.m_CurrentStateIndex = memory.m_NextStateIndex;
        memory.m_CurrentStatePreviousTime = memory.m_NextStatePreviousTime;
        memory.m_CurrentStateDuration = memory.m_NextStateDuration;
        memory.m_CurrentStateSpeedModifier = memory.m_NextStateSpeedModifier;
        // The mixers still have the finished state on input 0 and the new current one on input 1,
        // with the weights set above. The next call rewires them before it evaluates anything.
        memory.rewirePending = true;
    }
}
