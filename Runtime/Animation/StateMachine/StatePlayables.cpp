/*
 * Builds, weights, times and tears down the playables that play a state's clips. Each motion set
 * has a mixer, and the StateRole value is the port on it: the current state's mixer sits at port 0
 * and the next state's at port 1. BuildStatePlayables fills a role's port from the state's blend
 * trees. EvaluateState then evaluates those trees for weights and length, and turns one shared
 * normalized time into a time for each clip. CommitTransitionPlayables moves the next state's
 * subtree down to port 0. State times carry over between evaluations in StateMachineMemory.
 */
#include "Runtime/Animation/AnimationClip/AnimationClip.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "Runtime/Animation/Kinevra/ValueArrayConstant.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Playables/AnimationMixers.h"
#include "Runtime/Animation/Playables/BlendTree.h"
#include "Runtime/Animation/StateMachine/StateMachine.h"
#include "Runtime/Animation/StateMachine/StateMachineInternal.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace statemachine
{
const StateConstant* StateAt(const StateMachineConstant& constant, std::int32_t index)
{
    if (index < 0 || static_cast<std::uint32_t>(index) >= constant.m_StateConstantCount)
        return nullptr;
    return constant.m_StateConstantArray[static_cast<std::uint32_t>(index)].Get();
}

// The array entry itself can be null too, so callers check the result even for a motion set in
// range.
AnimationMixerPlayable* MotionSetMixer(const StateMachineOutput& output, std::uint32_t motionSet)
{
    if (output.motionSetMixers == nullptr || motionSet >= output.motionSetCount)
        return nullptr;
    return output.motionSetMixers[motionSet];
}

AnimationPlayable* RoleInput(const StateMachineOutput& output, std::uint32_t motionSet,
                             StateRole role)
{
    AnimationMixerPlayable* mixer = MotionSetMixer(output, motionSet);
    if (mixer == nullptr || mixer->GetInputCount() <= role)
        return nullptr;
    return mixer->GetAnimationInput(role);
}

// Index -1 appends a port, so connecting at 1 on a target without inputs first adds ports 0 and 1,
// then puts source at 1.
void ConnectAt(AnimationPlayable& target, AnimationPlayable& source, int index)
{
    // Ports below index are added empty (weight 1) so the port exists.
    while (target.GetInputCount() <= index)
        ConnectAnimationPlayables(nullptr, &target, 0, -1);
    ConnectAnimationPlayables(&source, &target, 0, index);
}

void DestroyInput(AnimationPlayable& target, int index, kinevra::memory::Allocator& allocator)
{
    if (target.GetInputCount() <= index)
        return;
    AnimationPlayable* node = target.GetAnimationInput(index);
    if (node == nullptr)
        return;
    // Disconnecting comes first, so target holds no link to the node while its subtree is released
    // and destroyed.
    DisconnectAnimationPlayable(&target, index);
    ReleaseGraph(*node);
    node->DestroyGraph(allocator);
}

void MoveInput(AnimationPlayable& target, int from, int to)
{
    AnimationPlayable* node =
        target.GetInputCount() > from ? target.GetAnimationInput(from) : nullptr;
    // With nothing at from, the port at to keeps what it has.
    if (node == nullptr)
        return;
    DisconnectAnimationPlayable(&target, from);
    ConnectAt(target, *node, to);
}

AnimationPosePlayable* CreateCapturingPose(kinevra::memory::Allocator& allocator)
{
    AnimationPosePlayable* pose = CreateAnimationPlayable<AnimationPosePlayable>(allocator);
    if (pose != nullptr)
        pose->SetCapture(true);
    return pose;
}

// Slots are counted per type, so the slot is only good for the value array that matches type.
bool FindParameter(const ValueArrayConstant* parameters, const ValueArray* values, std::uint32_t id,
                   std::uint32_t type, std::uint32_t& slot)
{
    if (id == 0 || parameters == nullptr || values == nullptr)
        return false;
    const std::int32_t index = FindValueIndex(parameters, id);
    if (index < 0)
        return false;
    const ValueConstant& record = parameters->m_ValueArray[static_cast<std::uint32_t>(index)];
    if (record.m_Type != type)
        return false;
    // Written before the range check, so a caller may use slot only when the result is true.
    slot = record.m_Index;
    switch (type)
    {
    case kValueKindFloat:
        return slot < values->m_FloatCount;
    case kValueKindInt:
        return slot < values->m_IntCount;
    // Types other than float and int are checked against the bool count.
    default:
        return slot < values->m_BoolCount;
    }
}
} // namespace statemachine

using namespace statemachine;

namespace
{
// Without weights, motion set 0 alone decides the state's length. A given array must have an entry
// for each motion set that is evaluated, since the index is not checked here.
float TimingWeight(const StateMachineInput& input, std::uint32_t motionSet)
{
    if (input.motionSetTimingWeights != nullptr)
        return input.motionSetTimingWeights[motionSet];
    return motionSet == 0 ? 1.0f : 0.0f;
}

// Goes through two tables: the motion set gives an index, and the index gives the tree. A negative
// index means the motion set has no tree in this state.
const BlendTreeConstant* StateBlendTree(const StateConstant& state, std::uint32_t motionSet)
{
    if (motionSet >= state.m_BlendTreeConstantIndexCount)
        return nullptr;
    const std::int32_t index = state.m_BlendTreeConstantIndexArray[motionSet];
    if (index < 0 || static_cast<std::uint32_t>(index) >= state.m_BlendTreeConstantCount)
        return nullptr;
    return state.m_BlendTreeConstantArray[static_cast<std::uint32_t>(index)].Get();
}

// This and the next three helpers return references, so the evaluation reads and writes the role's
// own field in place. A role other than current maps to the next state's field.
float& RolePreviousTime(StateMachineMemory& memory, StateRole role)
{
    return role == kStateRoleCurrent ? memory.m_CurrentStatePreviousTime
                                     : memory.m_NextStatePreviousTime;
}
float& RoleDuration(StateMachineMemory& memory, StateRole role)
{
    return role == kStateRoleCurrent ? memory.m_CurrentStateDuration : memory.m_NextStateDuration;
}
float& RoleSpeedModifier(StateMachineMemory& memory, StateRole role)
{
    return role == kStateRoleCurrent ? memory.m_CurrentStateSpeedModifier
                                     : memory.m_NextStateSpeedModifier;
}
std::int32_t& RoleEventMode(StateMachineOutput& output, StateRole role)
{
    return role == kStateRoleCurrent ? output.currentEventMode : output.nextEventMode;
}

std::int32_t StartingOrUpdateMode(const StateMachineInput& input)
{
    return input.firstEvaluationStage == 1 ? kStateEventModeStart : kStateEventModeUpdate;
}
} // namespace

// Returns the state's blended length, 0 when no tree contributes. It also sets the clip weights,
// which EvaluateState and SetStateEventMode read afterwards to tell which clips are playing.
float EvaluateStateMotions(const StateConstant& state, const StateMachineInput& input,
                           StateMachineOutput& output, StateMachineWorkspace& workspace,
                           StateRole role)
{
    bool mirror = state.m_Mirror;
    std::uint32_t slot = 0;
    // A parameter that is found replaces the state's own value; otherwise the stored value stands.
    // The cycle offset below works the same way.
    if (FindParameter(workspace.valueConstant, input.values, state.m_MirrorParamID, kValueKindBool,
                      slot))
        mirror = input.values->m_BoolValues[slot];
    float cycleOffset = state.m_CycleOffset;
    if (FindParameter(workspace.valueConstant, input.values, state.m_CycleOffsetParamID,
                      kValueKindFloat, slot))
        cycleOffset = input.values->m_FloatValues[slot];
    cycleOffset = std::clamp(cycleOffset, 0.0f, 1.0f);

    const std::uint32_t motionSets = state.m_BlendTreeConstantIndexCount;
    // duration_i * g_i * product over later motion sets with a tree of (1 - g_k),
    // summed from the last motion set down.
    float length = 0.0f;
    float attenuation = 1.0f;
    for (std::uint32_t pass = 0; pass < motionSets; ++pass)
    {
        // Counts down through an upward loop, because an unsigned index counted down would wrap at
        // 0 instead of ending the loop.
        const std::uint32_t i = motionSets - 1 - pass;
        const BlendTreeConstant* tree = StateBlendTree(state, i);
        const BlendTreeWorkspace& trees = workspace.blendTrees;
        if (tree == nullptr || i >= trees.count)
            continue;
        BlendTreeInput& treeInput = *trees.inputs[i];
        BlendTreeOutput& treeOutput = *trees.outputs[i];
        treeInput.parameterConstant = workspace.valueConstant;
        treeInput.parameterValues = input.values;
        EvaluateBlendTree(*tree, treeInput, treeOutput, *trees.memories[i], input.clipBindings,
                          input.clipBindingCount);

        AnimationPlayable* mixer = RoleInput(output, i, role);
        const int inputCount = mixer != nullptr ? mixer->GetInputCount() : 0;
        // The tree lists only its active clips, so the old weights are cleared first; otherwise a
        // clip that dropped out of the blend would keep its last weight.
        for (int k = 0; k < inputCount; ++k)
            mixer->SetInputWeight(k, 0.0f);
        for (std::uint32_t e = 0; e < treeOutput.capacity; ++e)
        {
            const BlendTreeOutputEntry& entry = treeOutput.entries[e];
            // An entry with clip ID -1 ends the list; entries after it are not read.
            if (entry.clipID == -1)
                break;
            // This also covers a missing mixer: inputCount is then 0, so every entry is skipped
            // before mixer is used.
            if (entry.inputIndex < 0 || entry.inputIndex >= inputCount)
                continue;
            mixer->SetInputWeight(entry.inputIndex, entry.weight);
            auto* clip =
                dynamic_cast<AnimationClipPlayable*>(mixer->GetAnimationInput(entry.inputIndex));
            if (clip == nullptr)
                continue;
            // The speed parameter is not part of this value; EvaluateState applies it to the time
            // step instead.
            clip->SetSpeed(state.m_Speed * entry.timeScale);
            // Two mirrors cancel out: a mirrored entry in a mirrored state plays unmirrored.
            clip->SetMirror(mirror != entry.mirror);
            // A mirrored state shifts by half a cycle. With a state offset of 0.25 and an entry
            // offset of 0.1 the clip gets 0.85. The sum can pass 1 and is not wrapped here.
            clip->SetCycleOffset(cycleOffset + entry.cycleOffset + (mirror ? 0.5f : 0.0f));
            AnimatorStateInfo& info = clip->GetStateInfo();
            info.nameID = state.m_NameID;
            info.pathID = state.m_PathID;
            info.fullPathID = state.m_FullPathID;
            info.tagID = state.m_TagID;
            info.loop = state.m_Loop ? 1 : 0;
        }
        const float g = TimingWeight(input, i);
        // For example, with durations 2 and 4 and weights 1 and 0.25 for sets 0 and 1, set 1 adds
        // 4 * 0.25 = 1 and leaves 0.75, then set 0 adds 2 * 1 * 0.75 = 1.5, giving a length of
        // 2.5.
        length += treeOutput.duration * g * attenuation;
        attenuation *= 1.0f - g;
    }
    return length;
}

// Works out the role's new normalized time, hands it to every clip of the role and stores it for
// the next evaluation. An invalid state index changes nothing.
void EvaluateState(const StateMachineConstant& constant, std::int32_t stateIndex,
                   const StateMachineInput& input, StateMachineOutput& output,
                   StateMachineMemory& memory, StateMachineWorkspace& workspace, StateRole role,
                   bool startFromGoto)
{
    const StateConstant* state = StateAt(constant, stateIndex);
    if (state == nullptr)
        return;
    float length = EvaluateStateMotions(*state, input, output, workspace, role);
    // A state without motion still needs a length: the step below divides by it, and the state's
    // time has to move on.
    if (length == 0.0f)
        length = 1.0f;

    float speedValue = 1.0f;
    std::uint32_t slot = 0;
    if (FindParameter(workspace.valueConstant, input.values, state->m_SpeedParamID, kValueKindFloat,
                      slot))
        speedValue = input.values->m_FloatValues[slot];
    RoleSpeedModifier(memory, role) = speedValue;

    // The parameter keeps its sign: a negative value runs the state backwards.
    const float effective = speedValue * std::fabs(state->m_Speed) * input.speed;
    // At zero speed the duration is infinite, which also turns a start offset divided by it into
    // 0.
    const float duration =
        effective == 0.0f ? std::numeric_limits<float>::infinity() : length / std::fabs(effective);
    RoleDuration(memory, role) = duration;
    // The step is in normalized time. With a parameter of -1, a state speed of 2, an input speed
    // of 1, a delta of 0.5 and a length of 4, effective is -2, duration 2 and step -0.25.
    const float step = effective * input.deltaTime / length;

    // Without a layer request nothing is asked; writes go to a local.
    GotoStateRequest none;
    GotoStateRequest& request = input.gotoRequest != nullptr ? *input.gotoRequest : none;
    float time = 0.0f, previous = 0.0f;
    if (memory.m_ActiveGotoState && request.stateID == 0)
    {
        // The start offset is divided by the duration to make it normalized: time 0.5 with offset
        // 0.2 and duration 2 starts at 0.6. Previous lies one step back, so this evaluation covers
        // a normal step. Clearing the flag and the offset makes the jump apply once.
        time = request.normalizedTime + request.startOffset / duration;
        previous = time - step;
        memory.m_ActiveGotoState = false;
        request.startOffset = 0.0f;
    }
    else if (startFromGoto)
    {
        // Starts from the next state's stored time whichever role is evaluated, so that field must
        // be set before the call.
        time = memory.m_NextStatePreviousTime + request.startOffset / duration;
        previous = time - step;
        request.startOffset = 0.0f;
    }
    else
    {
        previous = RolePreviousTime(memory, role);
        time = previous + step;
    }

    for (std::uint32_t m = 0; m < state->m_BlendTreeConstantIndexCount; ++m)
    {
        AnimationPlayable* mixer = RoleInput(output, m, role);
        if (mixer == nullptr)
            continue;
        const int inputCount = mixer->GetInputCount();
        for (int k = 0; k < inputCount; ++k)
        {
            auto* clip = dynamic_cast<AnimationClipPlayable*>(mixer->GetAnimationInput(k));
            // A clipless playable only holds a port and has no length to scale the time by.
            if (clip == nullptr || clip->GetClip() == nullptr)
                continue;
            // A mode that is already set, such as by SetStateEventMode, is kept; only a clip that
            // has gained weight without a mode gets one.
            if (clip->GetEventMode() == kStateEventModeNone && mixer->GetInputWeight(k) > 0.0f)
                clip->SetEventMode(StartingOrUpdateMode(input));
            const float clipLength = clip->GetClip()->GetLength();
            // Each clip scales the shared normalized time by its own length, so clips of different
            // lengths stay in phase: at 1.25 a clip of length 2 is at 2.5 and one of length 4 at
            // 5.
            clip->SetTime(time * clipLength);
            clip->SetPreviousTime(previous * clipLength);
            clip->SetStateMachineMemory(&memory);
            clip->SetWriteDefaults(state->m_WriteDefaultValues);
            AnimatorStateInfo& info = clip->GetStateInfo();
            info.normalizedTime = time;
            info.length = duration;
            info.speed = state->m_Speed;
            info.speedMultiplier = speedValue;
        }
        // The pose takes up an input, so the next evaluation finds a count of 1 and adds no second
        // one.
        if (inputCount == 0 && !state->m_WriteDefaultValues && input.allocator != nullptr)
        {
            // Without motion and without defaults the state holds the pose.
            if (AnimationPosePlayable* pose = CreateCapturingPose(*input.allocator))
                ConnectAnimationPlayables(pose, mixer, 0, -1);
        }
        std::int32_t& mode = RoleEventMode(output, role);
        if (mode == kStateEventModeNone)
            mode = StartingOrUpdateMode(input);
    }
    // Stored as computed, without wrapping, so the time of a looping state goes on past 1.
    RolePreviousTime(memory, role) = time;
}

// Makes one input per clip leaf in node order, which is the order the blend tree's input indices
// rely on. A motion set without a tree gets an empty mixer. The result belongs to the caller until
// it is connected.
AnimationMixerPlayable* BuildStateMixer(const StateConstant& state, std::uint32_t motionSet,
                                        const StateMachineInput& input)
{
    if (input.allocator == nullptr)
        return nullptr;
    kinevra::memory::Allocator& allocator = *input.allocator;
    auto* mixer = CreateAnimationPlayable<AnimationMixerPlayable>(allocator);
    const BlendTreeConstant* tree = mixer != nullptr ? StateBlendTree(state, motionSet) : nullptr;
    if (tree == nullptr)
        return mixer;
    for (std::uint32_t n = 0; n < tree->m_NodeCount; ++n)
    {
        const BlendTreeNodeConstant* node = tree->m_NodeArray[n].Get();
        // Nodes without a clip ID take no input, so they must not count towards the port order.
        if (node == nullptr || node->m_ClipID == kControllerNoIndex)
            continue;
        AnimationClip* clip = input.clips != nullptr && node->m_ClipID < input.clipCount
                                  ? input.clips[node->m_ClipID]
                                  : nullptr;
        if (clip != nullptr)
        {
            for (std::uint32_t o = 0; o < input.clipOverrideCount; ++o)
            {
                const StateClipOverride& pair = input.clipOverrides[o];
                if (pair.first.GetInstanceID() != clip->GetInstanceID())
                    continue;
                if (AnimationClip* replacement = pair.second.Get())
                    clip = replacement;
                // The first pair for the clip decides, even when its replacement is missing and
                // the original stays. Replacements are not looked up again, so overrides do not
                // chain.
                break;
            }
        }
        // A missing clip keeps its place as a clipless playable: the blend
        // tree counts every clip leaf, so later leaves keep their inputs.
        auto* playable = CreateAnimationPlayable<AnimationClipPlayable>(allocator);
        // Stopping keeps the inputs made so far in their right places; skipping just this one
        // would shift every later leaf down by a port.
        if (playable == nullptr)
            break;
        playable->SetClip(clip);
        playable->SetPlayState(kPlayStatePaused);
        ConnectAnimationPlayables(playable, mixer, 0, -1);
    }
    return mixer;
}

// Empties both roles' ports but keeps the motion-set mixers, so states can be built into them
// again.
void ClearStateSubtrees(StateMachineOutput& output, kinevra::memory::Allocator& allocator)
{
    for (std::uint32_t m = 0; m < output.motionSetCount; ++m)
    {
        AnimationMixerPlayable* mixer = MotionSetMixer(output, m);
        if (mixer == nullptr)
            continue;
        if (mixer->GetInputCount() == 2)
            DestroyInput(*mixer, 1, allocator);
        DestroyInput(*mixer, 0, allocator);
    }
}

// The role's state index must already be in memory, as it selects the state to build. If a state
// mixer can't be created, the port is left empty.
void BuildStatePlayables(const StateMachineConstant& constant, const StateMachineInput& input,
                         StateMachineOutput& output, const StateMachineMemory& memory,
                         StateRole role)
{
    const StateConstant* state = StateAt(
        constant, role == kStateRoleCurrent ? memory.m_CurrentStateIndex : memory.m_NextStateIndex);
    if (state == nullptr || input.allocator == nullptr)
        return;
    for (std::uint32_t m = 0; m < output.motionSetCount; ++m)
    {
        AnimationMixerPlayable* motionSetMixer = MotionSetMixer(output, m);
        if (motionSetMixer == nullptr)
            continue;
        AnimationMixerPlayable* stateMixer = BuildStateMixer(*state, m, input);
        // Whatever the port held goes first, so nothing is left behind.
        DestroyInput(*motionSetMixer, role, *input.allocator);
        if (stateMixer != nullptr)
            ConnectAt(*motionSetMixer, *stateMixer, role);
    }
}

// Only the graph changes here; the state indices and times in memory are left as they are. Port 0
// is emptied first so that the next state's node can take it, and port 1 stays as an empty port.
void CommitTransitionPlayables(StateMachineOutput& output, StateMachineMemory& memory,
                               kinevra::memory::Allocator& allocator)
{
    for (std::uint32_t m = 0; m < output.motionSetCount; ++m)
    {
        AnimationMixerPlayable* mixer = MotionSetMixer(output, m);
        if (mixer == nullptr || mixer->GetInputCount() < 2)
            continue;
        DestroyInput(*mixer, 0, allocator);
        MoveInput(*mixer, 1, 0);
    }
    memory.rewirePending = false;
}

void SetStateEventMode(std::int32_t mode, const StateMachineMemory&, StateMachineOutput& output,
                       StateRole role)
{
    for (std::uint32_t m = 0; m < output.motionSetCount; ++m)
    {
        AnimationPlayable* stateNode = RoleInput(output, m, role);
        if (stateNode == nullptr)
            return;
        for (int k = 0; k < stateNode->GetInputCount(); ++k)
        {
            // Inputs without weight are reset to no mode, which lets EvaluateState give them one
            // once they gain weight.
            if (AnimationPlayable* node = stateNode->GetAnimationInput(k))
                node->SetEventMode(stateNode->GetInputWeight(k) > 0.0f ? mode
                                                                       : kStateEventModeNone);
        }
    }
}

std::int32_t CountActiveStateInputs(const StateMachineOutput& output,
                                    const StateMachineMemory& memory, std::uint32_t motionSet,
                                    StateRole role)
{
    // During an interrupted transition the current role counts as one input, without looking at
    // the graph.
    if (role == kStateRoleCurrent && memory.m_InInterruptedTransition)
        return 1;
    AnimationPlayable* stateNode = RoleInput(output, motionSet, role);
    if (stateNode == nullptr)
        return 0;
    std::int32_t count = 0;
    for (int k = 0; k < stateNode->GetInputCount(); ++k)
        count += stateNode->GetInputWeight(k) != 0.0f ? 1 : 0;
    return count;
}
