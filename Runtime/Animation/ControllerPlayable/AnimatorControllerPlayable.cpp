/*
 * Runs an animator controller as a node of the playable graph. It owns the controller's records
 * (input, memory, workspace) and a layer mixer with one mixer per layer below it. SetController
 * rebuilds records and graph together. PrepareFrame evaluates the state machines and sets the
 * layer weights, and Evaluate copies curve results back into the parameters. Parameter setters and
 * GotoState just write into the records, so the next update is what acts on them. A behaviour
 * callback may replace the controller, and with it the records, in the middle of an update, hence
 * the IsValid checks around such calls.
 */
#include "Runtime/Animation/ControllerPlayable/AnimatorControllerPlayable.h"

#include "Runtime/Animation/ClipBinding/ClipBindingConstant.h"
#include "Runtime/Animation/Controller/RuntimeAnimatorController.h"
#include "Runtime/Animation/Kinevra/BlobTransfer.h"
#include "Runtime/Animation/Kinevra/ControllerConstant.h"
#include "Runtime/Animation/Kinevra/Evaluation/ClipBindingSet.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "Runtime/Animation/Kinevra/ValueArrayConstant.h"
#include "Runtime/Animation/Playables/AnimationMixers.h"
#include "Runtime/Animation/StateMachine/StateMachineInternal.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Lifecycle/CloneObject.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingRuntimeAPI.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

namespace
{
// Hidden and not saved: a behaviour clone belongs to its controller playable.
constexpr int kBehaviourCloneHideFlags = 61;
// Compared with m_Type of the parameters in the controller's constant, so these values have to
// stay equal to the ones stored there.
constexpr std::uint32_t kTypeFloat = 1;
constexpr std::uint32_t kTypeInt = 3;
constexpr std::uint32_t kTypeBool = 4;
constexpr std::uint32_t kTypeTrigger = 9;

bool IsFloatType(std::uint32_t type)
{
    return type == kTypeFloat;
}
bool IsIntType(std::uint32_t type)
{
    return type == kTypeInt;
}
// A trigger is stored as a bool: both kinds share m_BoolValues, and the bool setters and the
// trigger setters accept either.
bool IsBoolType(std::uint32_t type)
{
    return type == kTypeBool || type == kTypeTrigger;
}

// Null for an index outside 0 to m_LayerCount - 1, so a layer number from a caller can be passed
// straight in. A slot in range may hold null as well; the two cases look alike to the caller.
const LayerConstant* LayerAt(const ControllerConstant& constant, std::int32_t layer)
{
    if (layer < 0 || static_cast<std::uint32_t>(layer) >= constant.m_LayerCount)
        return nullptr;
    return constant.m_LayerArray[static_cast<std::uint32_t>(layer)].Get();
}

// An index past the end gives null. That covers a layer without a state machine, whose index is
// the largest 32-bit value.
const StateMachineConstant* MachineAt(const ControllerConstant& constant, std::uint32_t index)
{
    return index < constant.m_StateMachineCount ? constant.m_StateMachineArray[index].Get()
                                                : nullptr;
}

// instanceID names the object the message belongs to; callers here pass the controller's ID, or 0
// when there is no controller.
void Warn(const char* message, std::int32_t instanceID)
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeWarning, instanceID);
}

// Also takes an input that CreateControllerInput could not finish, where gotoRequests is still
// null. The requests go first because their pointer lives in the record.
void DestroyControllerInput(ControllerInput* input, kinevra::memory::Allocator& allocator)
{
    if (input == nullptr)
        return;
    allocator.Deallocate(input->gotoRequests);
    allocator.Deallocate(input);
}

// Also cleans up after a failed CreateControllerWorkspace, so either pointer array may be missing
// and slots may be unfilled. Contents go before the arrays that hold their pointers, and the
// record goes last.
void DestroyControllerWorkspace(ControllerWorkspace* workspace,
                                kinevra::memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    for (std::uint32_t i = 0; i < workspace->stateMachineCount; ++i)
    {
        if (workspace->workspaces != nullptr)
            DestroyStateMachineWorkspace(workspace->workspaces[i], allocator);
        if (workspace->outputs != nullptr)
            DestroyStateMachineOutput(workspace->outputs[i], allocator);
    }
    allocator.Deallocate(workspace->workspaces);
    allocator.Deallocate(workspace->outputs);
    allocator.Deallocate(workspace->triggerConsumed);
    allocator.Deallocate(workspace->motionSetTimingWeights);
    allocator.Deallocate(workspace);
}

// One goto request per layer, indexed by layer number. Null when memory runs out, with nothing
// left allocated.
ControllerInput* CreateControllerInput(const ControllerConstant& constant,
                                       kinevra::memory::Allocator& allocator)
{
    ControllerInput* input =
        AllocateBlobArray<ControllerInput>(allocator, 1, alignof(ControllerInput));
    if (input == nullptr)
        return nullptr;
    input->gotoRequests = AllocateBlobArray<GotoStateRequest>(allocator, constant.m_LayerCount,
                                                              alignof(GotoStateRequest));
    // A controller without layers needs no request array, so a null array is a failure only when
    // the layer count is not 0.
    if (constant.m_LayerCount != 0 && input->gotoRequests == nullptr)
    {
        DestroyControllerInput(input, allocator);
        return nullptr;
    }
    input->layerCount = constant.m_LayerCount;
    return input;
}

// Builds the scratch data that UpdateController uses: a workspace and an output per state machine,
// plus two arrays that the machines share. All or nothing: the first refused allocation ends the
// work, and the half-built workspace is destroyed.
ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant,
                                               kinevra::memory::Allocator& allocator)
{
    ControllerWorkspace* workspace =
        AllocateBlobArray<ControllerWorkspace>(allocator, 1, alignof(ControllerWorkspace));
    if (workspace == nullptr)
        return nullptr;
    const std::uint32_t count = constant.m_StateMachineCount;
    workspace->workspaces = AllocateBlobArray<StateMachineWorkspace*>(
        allocator, count, alignof(StateMachineWorkspace*));
    workspace->outputs =
        AllocateBlobArray<StateMachineOutput*>(allocator, count, alignof(StateMachineOutput*));
    bool complete =
        count == 0 || (workspace->workspaces != nullptr && workspace->outputs != nullptr);
    // Set only once both arrays exist, since DestroyControllerWorkspace and the update loop walk
    // the slots up to this count.
    if (complete)
        workspace->stateMachineCount = count;
    std::uint32_t largestMotionSetCount = 0;
    for (std::uint32_t i = 0; complete && i < count; ++i)
    {
        const StateMachineConstant* machine = MachineAt(constant, i);
        // The slots of a missing machine stay unfilled. BuildGraph tests the output for null and
        // UpdateController skips the machine, so neither uses them.
        if (machine == nullptr)
            continue;
        workspace->workspaces[i] =
            CreateStateMachineWorkspace(*machine, LargestBlendTreeSize(*machine), allocator);
        workspace->outputs[i] = CreateStateMachineOutput(machine->m_MotionSetCount, allocator);
        complete = workspace->workspaces[i] != nullptr && workspace->outputs[i] != nullptr;
        // The timing weights are one array reused by each machine in turn, so it is sized for the
        // largest: machines with 1 and 3 motion sets give 3 floats.
        if (machine->m_MotionSetCount > largestMotionSetCount)
            largestMotionSetCount = machine->m_MotionSetCount;
    }
    // One consumed flag for each entry of the bool values, triggers and plain bools alike, so that
    // flag k belongs to m_BoolValues[k]. Parameters of types bool, float, trigger give 2 flags.
    std::uint32_t boolCount = 0;
    if (const ValueArrayConstant* values = constant.m_Values.Get())
    {
        for (std::uint32_t v = 0; v < values->m_Count; ++v)
        {
            if (IsBoolType(values->m_ValueArray[v].m_Type))
                ++boolCount;
        }
    }
    if (complete)
    {
        workspace->triggerConsumed =
            AllocateBlobArray<std::uint8_t>(allocator, boolCount, alignof(std::uint8_t));
        workspace->motionSetTimingWeights =
            AllocateBlobArray<float>(allocator, largestMotionSetCount, alignof(float));
        // As above, a null array counts as failure only when its size is not 0; a controller
        // without bools or motion sets is still complete.
        complete = (boolCount == 0 || workspace->triggerConsumed != nullptr) &&
                   (largestMotionSetCount == 0 || workspace->motionSetTimingWeights != nullptr);
        workspace->triggerConsumedCount = boolCount;
        workspace->motionSetTimingWeightCount = largestMotionSetCount;
    }
    if (!complete)
    {
        DestroyControllerWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}
} // namespace

AnimatorControllerPlayable::AnimatorControllerPlayable() = default;

AnimatorControllerPlayable::~AnimatorControllerPlayable()
{
    TearDown();
}

// Setting the same controller again does nothing. A change inside that controller is noticed by
// CheckController instead.
void AnimatorControllerPlayable::SetController(RuntimeAnimatorController* controller)
{
    if (controller == m_Controller)
        return;
    m_Controller = controller;
    Rebuild();
}

// Frees the records and forgets everything derived from them. The graph's mixers stay until
// BuildGraph removes them. Calling it twice does no harm, because the pointers are reset to a
// fresh Memory in between.
void AnimatorControllerPlayable::TearDown()
{
    kinevra::memory::Allocator& allocator = GetAllocator();
    DestroyControllerInput(m_Memory.input, allocator);
    // The block size tells how the memory was allocated: not 0 after CompactMemory or a restore
    // into one block, and then it must be freed as one block, not piece by piece.
    DestroyControllerMemory(m_Memory.memory, allocator, m_Memory.singleBlockSize != 0);
    DestroyControllerWorkspace(m_Memory.workspace, allocator);
    m_Memory = Memory();
    // The lists are the outputs' mixer slots: they went with the workspace.
    m_MotionSetMixers.clear();
    m_Clips.clear();
    m_ClipOverrides.clear();
}

// Old records go first, then new ones are made, then the graph, because BuildGraph links its
// mixers into the new workspace. It also runs without a controller, which just leaves the playable
// empty.
void AnimatorControllerPlayable::Rebuild()
{
    TearDown();
    const ControllerConstant* constant =
        m_Controller != nullptr ? m_Controller->GetControllerConstant() : nullptr;
    if (constant != nullptr)
    {
        kinevra::memory::Allocator& allocator = GetAllocator();
        m_Memory.constant = constant;
        m_Memory.input = CreateControllerInput(*constant, allocator);
        m_Memory.memory = CreateControllerMemory(*constant, allocator);
        m_Memory.workspace = CreateControllerWorkspace(*constant, allocator);
        // The three records exist together or not at all, which is why other methods test just one
        // of them. After this TearDown m_Memory.constant is null and differs from the controller's
        // constant, so the next CheckController that gets as far as comparing tries the rebuild
        // again.
        if (m_Memory.input == nullptr || m_Memory.memory == nullptr ||
            m_Memory.workspace == nullptr)
        {
            ReportLogMessage("No memory for the records of an animator controller.", 0, __FILE__,
                             __LINE__, kLogModeError, m_Controller->GetInstanceID());
            TearDown();
        }
        else
        {
            // The clips and override pairs are copied into lists of this playable because
            // UpdateController hands the state machines plain pointers to them.
            for (const PPtr<AnimationClip>& clip : m_Controller->GetClipReferences())
                m_Clips.push_back(clip);
            AnimationClipOverrides overrides(kMemTempAlloc);
            m_Controller->GetClipOverrides(overrides);
            for (const auto& pair : overrides)
                m_ClipOverrides.emplace_back(pair.first, pair.second);
        }
    }
    BuildGraph();
}

// Replaces the whole input tree: this playable, one layer mixer, one mixer per layer, each with
// two empty inputs for states. Needs the records of Rebuild. When a playable cannot be created it
// stops there, and the users of the tree cope with missing parts.
void AnimatorControllerPlayable::BuildGraph()
{
    kinevra::memory::Allocator& allocator = GetAllocator();
    // From last to first, so removing an input cannot shift the ones still to be visited.
    for (int i = GetInputCount() - 1; i >= 0; --i)
        statemachine::DestroyInput(*this, i, allocator);
    const ControllerConstant* constant = m_Memory.constant;
    if (m_Controller == nullptr || constant == nullptr)
        return;
    AnimationLayerMixerPlayable* layerMixer =
        CreateAnimationPlayable<AnimationLayerMixerPlayable>(allocator);
    if (layerMixer == nullptr)
        return;
    // Input 0 is used again when the slot is still there; with no inputs at all, -1 asks for a new
    // one.
    ConnectAnimationPlayables(layerMixer, this, 0, GetInputCount() == 0 ? -1 : 0);
    ControllerWorkspace& workspace = *m_Memory.workspace;
    m_MotionSetMixers.resize(workspace.stateMachineCount);
    for (std::uint32_t i = 0; i < workspace.stateMachineCount; ++i)
    {
        // Only the pointer and the count are copied. Writing into the list below therefore writes
        // into the state machine's output, which is how evaluation finds the mixer to fill.
        if (StateMachineOutput* output = workspace.outputs[i])
            m_MotionSetMixers[i] = {output->motionSetMixers, output->motionSetCount};
    }
    for (std::uint32_t j = 0; j < constant->m_LayerCount; ++j)
    {
        AnimationMixerPlayable* mixer = CreateAnimationPlayable<AnimationMixerPlayable>(allocator);
        if (mixer == nullptr)
            return;
        // Layer mixer input j is layer j; input 0 the current state, 1 the next.
        ConnectAnimationPlayables(mixer, layerMixer, 0, -1);
        ConnectAnimationPlayables(nullptr, mixer, 0, -1);
        ConnectAnimationPlayables(nullptr, mixer, 0, -1);
        const LayerConstant* layer = constant->m_LayerArray[j].Get();
        // The mixer has already been connected, so a layer that drives nothing still takes its
        // input and the later layers keep input number equal to layer number.
        if (layer == nullptr || layer->m_StateMachineIndex >= m_MotionSetMixers.size())
            continue;
        MotionSetMixers& list = m_MotionSetMixers[layer->m_StateMachineIndex];
        // The motion set index picks the slot. If layer 0 is set 0 and layer 2 is set 1 of the
        // same machine, slot 0 gets the mixer of layer 0 and slot 1 that of layer 2.
        if (layer->m_StateMachineMotionSetIndex < list.count)
            list.mixers[layer->m_StateMachineMotionSetIndex] = mixer;
    }
}

// Rebuilds when the controller now has another constant than the one the records were made from.
// Records, graph and pointers into them may be replaced, so callers must read them again
// afterwards.
void AnimatorControllerPlayable::CheckController()
{
    if (m_Controller != nullptr && m_Controller->GetControllerConstant() != m_Memory.constant)
        Rebuild();
}

// Null before the graph is built, when building it failed, or when input 0 is some other playable.
AnimationLayerMixerPlayable* AnimatorControllerPlayable::GetLayerMixer() const
{
    if (GetInputCount() == 0)
        return nullptr;
    return dynamic_cast<AnimationLayerMixerPlayable*>(GetAnimationInput(0));
}

// The per-frame entry: decides whether this controller advances, works out the time step and hands
// over to UpdateController.
void AnimatorControllerPlayable::PrepareFrame(const FrameData& frameData)
{
    if (m_Controller == nullptr || GetLayerMixer() == nullptr || m_Memory.memory == nullptr)
        return;
    CheckController();
    // Tested again because CheckController may have rebuilt the records and failed. In playback
    // the memory comes from recorded frames, and an update would move it away from them.
    if (m_Memory.memory == nullptr || m_Memory.memory->m_InPlayback)
        return;
    // Subtracted first and narrowed to float afterwards, so the small step does not lose precision
    // to a large running time.
    const float delta = static_cast<float>(frameData.time - frameData.previousTime);
    // The first step that is not zero starts the first evaluation; FinishFirstEvaluation ends it.
    // Updates with a zero delta before that leave the stage at 0.
    if (m_Memory.memory->m_FirstEval == 0 && delta != 0.0f)
        m_Memory.memory->m_FirstEval = 1;
    UpdateController(delta);
}

// Evaluates each state machine once, clears the triggers they consumed and sets the layer weights
// from the result. A delta of 0 still evaluates. The references to memory and workspace hold only
// as long as IsValid does after each machine.
void AnimatorControllerPlayable::UpdateController(float deltaTime)
{
    const ControllerConstant* constant = m_Memory.constant;
    if (m_Controller == nullptr || constant == nullptr || m_Memory.memory == nullptr)
        return;
    ControllerMemory& memory = *m_Memory.memory;
    ControllerWorkspace& workspace = *m_Memory.workspace;
    // The flags collect over all the machines of one update, so they are cleared here and not
    // inside the loop.
    for (std::uint32_t k = 0; k < workspace.triggerConsumedCount; ++k)
        workspace.triggerConsumed[k] = 0;
    workspace.ikOnFeet = false;

    const ClipBindingConstant* bindings = m_Controller->GetClipBindings();
    const ClipBindingSet* set = bindings != nullptr ? bindings->animationSet : nullptr;
    for (std::uint32_t i = 0; i < workspace.stateMachineCount; ++i)
    {
        const StateMachineConstant* machine = MachineAt(*constant, i);
        StateMachineMemory* machineMemory =
            i < memory.m_StateMachineCount ? memory.m_StateMachineMemory[i].Get() : nullptr;
        if (machine == nullptr || machineMemory == nullptr)
            continue;
        // The array still holds the weights of the previous machine, which may have had more
        // motion sets.
        for (std::uint32_t m = 0; m < workspace.motionSetTimingWeightCount; ++m)
            workspace.motionSetTimingWeights[m] = 0.0f;
        StateMachineInput input;
        // Finds the layers that play this machine. The one with motion set 0 leads: it supplies
        // the layer index and the goto request. The others are synced layers and add only a timing
        // weight.
        for (std::uint32_t j = 0; j < constant->m_LayerCount; ++j)
        {
            const LayerConstant* layer = constant->m_LayerArray[j].Get();
            if (layer == nullptr || layer->m_StateMachineIndex != i ||
                layer->m_StateMachineMotionSetIndex >= workspace.motionSetTimingWeightCount)
                continue;
            float& weight = workspace.motionSetTimingWeights[layer->m_StateMachineMotionSetIndex];
            if (layer->m_StateMachineMotionSetIndex == 0)
            {
                weight = 1.0f;
                input.layerIndex = static_cast<std::int32_t>(j);
                input.gotoRequest = &m_Memory.input->gotoRequests[j];
            }
            else
            {
                // A synced layer takes part in timing with its layer weight if it is set to, else
                // not at all. With a leading layer and a synced one of weight 0.5 that affects
                // timing, the weights are 1.0 and 0.5.
                weight = layer->m_SyncedLayerAffectsTiming ? memory.m_LayerWeights[j] : 0.0f;
            }
        }
        input.deltaTime = deltaTime;
        // Empty lists are passed as null with count 0.
        input.clipOverrides = m_ClipOverrides.empty() ? nullptr : m_ClipOverrides.data();
        input.clipOverrideCount = static_cast<std::uint32_t>(m_ClipOverrides.size());
        input.clips = m_Clips.empty() ? nullptr : m_Clips.data();
        input.clipCount = static_cast<std::uint32_t>(m_Clips.size());
        input.clipBindings = set != nullptr ? set->clips : nullptr;
        input.clipBindingCount = set != nullptr ? set->clipCount : 0;
        input.speed = m_Memory.input->speed;
        input.values = memory.m_Values.Get();
        input.motionSetTimingWeights = workspace.motionSetTimingWeights;
        input.firstEvaluationStage = memory.m_FirstEval;
        input.behaviourSender = this;
        input.allocator = &GetAllocator();

        // The trigger flags are one array lent to each machine in turn, so what one machine
        // consumes shows up in the flags of the whole update.
        StateMachineWorkspace& machineWorkspace = *workspace.workspaces[i];
        machineWorkspace.valueConstant = constant->m_Values.Get();
        machineWorkspace.triggerConsumed = workspace.triggerConsumed;
        machineWorkspace.triggerConsumedCount = workspace.triggerConsumedCount;
        StateMachineOutput& output = *workspace.outputs[i];
        EvaluateStateMachine(*machine, input, output, *machineMemory, machineWorkspace);
        // A behaviour may have replaced the controller: everything is gone.
        if (!IsValid())
            return;
        // One machine asking for foot IK is enough, whatever the machines after it say.
        workspace.ikOnFeet = workspace.ikOnFeet || output.ikOnFeet;
    }

    // Consumed triggers are reset after the loop, not inside it. A trigger that machine 0 consumed
    // has thus not been cleared here by the time machine 1 is evaluated. Flag k and bool value k
    // belong to the same parameter.
    if (ValueArray* values = memory.m_Values.Get())
    {
        for (std::uint32_t k = 0; k < workspace.triggerConsumedCount && k < values->m_BoolCount;
             ++k)
        {
            if (workspace.triggerConsumed[k] != 0)
                values->m_BoolValues[k] = false;
        }
    }

    AnimationLayerMixerPlayable* layerMixer = GetLayerMixer();
    if (layerMixer == nullptr)
        return;
    // Bounded by the mixer's inputs too, because BuildGraph may have stopped before the last
    // layer.
    for (std::uint32_t j = 0;
         j < constant->m_LayerCount && static_cast<int>(j) < layerMixer->GetInputCount(); ++j)
    {
        const LayerConstant* layer = constant->m_LayerArray[j].Get();
        // The base layer has full weight whatever its stored weight says.
        float weight = 1.0f;
        if (j != 0)
        {
            // A further layer counts only if its machine and motion set exist; otherwise it stays
            // at 0 and adds nothing to the pose.
            weight = 0.0f;
            if (layer != nullptr && layer->m_StateMachineIndex < memory.m_StateMachineCount)
            {
                const StateMachineMemory& machineMemory =
                    *memory.m_StateMachineMemory[layer->m_StateMachineIndex];
                // The weight the state machine worked out for the motion set scales the weight set
                // for the layer: 0.5 and 0.8 give 0.4.
                if (layer->m_StateMachineMotionSetIndex < machineMemory.m_MotionSetCount)
                    weight = machineMemory
                                 .m_MotionSetAutoWeightArray[layer->m_StateMachineMotionSetIndex] *
                             memory.m_LayerWeights[j];
            }
        }
        layerMixer->SetInputWeight(static_cast<int>(j), weight);
        // Copied every update rather than once in BuildGraph, so newly built mixers need no setup
        // of their own. Blending mode 1 is additive; other values are not.
        if (layer != nullptr)
            layerMixer->GetLayer(j)->additive = layer->m_LayerBlendingMode == 1;
    }
}

// The base class evaluates the inputs first, which puts the blended curve values into output.
// Those that drive a parameter are then copied into the controller's values, where the next update
// reads them.
void AnimatorControllerPlayable::Evaluate(const PlayableEvaluationConstant& constant,
                                          const PlayableEvaluationInput& input,
                                          PlayableEvaluationOutput& output)
{
    AnimationPlayable::Evaluate(constant, input, output);
    if (m_Controller == nullptr || m_Memory.memory == nullptr || m_Memory.memory->m_Values.IsNull() ||
        output.values == nullptr || constant.valueConstant == nullptr)
        return;
    const ClipBindingConstant* bindings = m_Controller->GetClipBindings();
    const ClipBindingSet* set = bindings != nullptr ? bindings->animationSet : nullptr;
    const ValueArrayConstant* parameters = m_Memory.constant->m_Values.Get();
    // The map has one entry per parameter, the curve's output value or -1.
    if (set == nullptr || set->indices == nullptr || parameters == nullptr ||
        set->indexCount < parameters->m_Count)
        return;
    ValueArrayRemapCopy(*constant.valueConstant, *output.values, *parameters,
                        *m_Memory.memory->m_Values, set->indices);
}

// The managed object of this playable, the same one on each call. Null when the scripting side has
// no class for it; a later call then tries again.
ScriptingObjectPtr AnimatorControllerPlayable::GetScriptObject()
{
    if (m_ManagedObject != nullptr)
        return m_ManagedObject;
    const ScriptingManager* manager = GetScriptingManagerPtr();
    ScriptingClassPtr klass =
        manager != nullptr ? manager->GetCommonClasses().m_AnimatorControllerPlayable : nullptr;
    if (klass == nullptr)
        return nullptr;
    // Made on first use: only behaviours that take it ever see it. The handle
    // keeps it alive until the playable releases its script handle.
    m_ManagedObject = ScriptingObjectNew(klass);
    if (m_ManagedObject != nullptr)
        m_GCHandle = ScriptingGCHandleNew(m_ManagedObject);
    return m_ManagedObject;
}

// A playable marked for release drops its controller first. Rebuild without a controller frees the
// records and removes the inputs, so the base class lets go of a playable that is already empty.
void AnimatorControllerPlayable::ReleaseScriptHandle()
{
    if (m_Release && m_Controller != nullptr)
    {
        m_Controller = nullptr;
        Rebuild();
    }
    AnimationPlayable::ReleaseScriptHandle();
}

// Appends to the list and does not clear it. The clips come from the controller itself, not from
// the copies in m_Clips.
void AnimatorControllerPlayable::CollectClips(std::vector<AnimationClip*>& clips)
{
    if (m_Controller == nullptr || m_Memory.memory == nullptr)
        return;
    for (const PPtr<AnimationClip>& clip : m_Controller->GetClipReferences())
        clips.push_back(clip);
}

// Prepares the layer mixer and then its inputs, in that order, because each input is handed the
// output the layer mixer keeps for it.
void AnimatorControllerPlayable::PrepareEvaluation(const PlayableEvaluationConstant& constant,
                                                   const PlayableEvaluationOutput* keptOutput)
{
    AnimationLayerMixerPlayable* layerMixer = GetLayerMixer();
    if (m_Controller == nullptr || layerMixer == nullptr || m_Memory.constant == nullptr)
        return;
    m_InputsChanged = false;
    layerMixer->PrepareEvaluation(constant, keptOutput);
    for (int i = 0; i < layerMixer->GetInputCount(); ++i)
    {
        AnimationPlayable* input = layerMixer->GetAnimationInput(i);
        if (input == nullptr)
            continue;
        input->PrepareEvaluation(constant,
                                 layerMixer->GetKeptOutput(static_cast<std::uint32_t>(i)));
        // The mask is a pointer into the controller's constant, not a copy, so it is good only
        // while that constant lives.
        if (const LayerConstant* layer = LayerAt(*m_Memory.constant, i))
            layerMixer->GetLayer(static_cast<std::uint32_t>(i))->bodyMask = &layer->m_BodyMask;
    }
}

// This playable comes before the controllers nested below it.
void AnimatorControllerPlayable::CollectControllerPlayables(
    std::vector<AnimationPlayable*>& playables)
{
    playables.push_back(this);
    AnimationPlayable::CollectControllerPlayables(playables);
}

// A changed constant is picked up first, so the base class clears the bindings of the graph that
// is going to be used and not of one about to be replaced.
void AnimatorControllerPlayable::ClearBindings()
{
    CheckController();
    AnimationPlayable::ClearBindings();
}

void AnimatorControllerPlayable::AddDependencies(std::vector<Object*>& users)
{
    if (m_Controller != nullptr)
        users.push_back(m_Controller);
    AnimationPlayable::AddDependencies(users);
}

// index is the parameter's position in the constant's list, negative when the ID is unknown. Needs
// the constant; Access makes sure of that by testing the memory first.
const ValueConstant* AnimatorControllerPlayable::FindParameter(std::uint32_t id,
                                                               std::int32_t& index) const
{
    const ValueArrayConstant* values = m_Memory.constant->m_Values.Get();
    index = FindValueIndex(values, id);
    return index < 0 ? nullptr : &values->m_ValueArray[static_cast<std::uint32_t>(index)];
}

// Looks the parameter up in the map that Evaluate copies by: any entry but -1 means that a curve
// writes it. parameterIndex is the position in the parameter list, not the place in the typed
// arrays. Needs a controller.
bool AnimatorControllerPlayable::IsDrivenByCurve(std::int32_t parameterIndex) const
{
    const ClipBindingConstant* bindings = m_Controller->GetClipBindings();
    const ClipBindingSet* set = bindings != nullptr ? bindings->animationSet : nullptr;
    return set != nullptr && set->indices != nullptr &&
           static_cast<std::uint32_t>(parameterIndex) < set->indexCount &&
           set->indices[parameterIndex] != -1;
}

// The common body of the parameter getters and setters; T picks the typed array. value is read
// when set is true and written otherwise, and in the second case only together with
// kParameterDone. The order of the tests decides the answer: a set on a curve-driven parameter of
// the wrong type reports the curve.
template <class T>
std::int32_t AnimatorControllerPlayable::Access(std::uint32_t id, bool set,
                                                bool (*typeOk)(std::uint32_t), T& value)
{
    if (m_Memory.memory == nullptr || m_Memory.memory->m_Values.IsNull())
        return kParameterNoMemory;
    std::int32_t index = -1;
    const ValueConstant* parameter = FindParameter(id, index);
    if (parameter == nullptr)
        return kParameterNotFound;
    // Evaluate would overwrite the value, so a set is refused. Reading such a parameter is
    // allowed.
    if (set && IsDrivenByCurve(index))
        return kParameterDrivenByCurve;
    if (!typeOk(parameter->m_Type))
        return kParameterWrongType;
    ValueArray& values = *m_Memory.memory->m_Values;
    T* slot = nullptr;
    // Two indices are in play. For parameters float, float, bool the bool has list position 2,
    // used for the curve map, but m_Index 0, its place among the bools.
    if constexpr (std::is_same_v<T, float>)
        slot = parameter->m_Index < values.m_FloatCount ? &values.m_FloatValues[parameter->m_Index]
                                                        : nullptr;
    else if constexpr (std::is_same_v<T, std::int32_t>)
        slot = parameter->m_Index < values.m_IntCount ? &values.m_IntValues[parameter->m_Index]
                                                      : nullptr;
    else
        slot = parameter->m_Index < values.m_BoolCount ? &values.m_BoolValues[parameter->m_Index]
                                                       : nullptr;
    if (slot == nullptr)
        return kParameterNotFound;
    if (set)
        *slot = value;
    else
        value = *slot;
    return kParameterDone;
}

std::int32_t AnimatorControllerPlayable::SetFloat(std::uint32_t id, float value)
{
    // Access takes a reference; here it is bound to this function's own copy of the value.
    return Access(id, true, IsFloatType, value);
}

// The result says whether the read worked; value is 0 whenever it did not, so it can be used
// without looking at the result.
std::int32_t AnimatorControllerPlayable::GetFloat(std::uint32_t id, float& value)
{
    value = 0.0f;
    const std::int32_t result = Access(id, false, IsFloatType, value);
    if (result != kParameterDone)
        value = 0.0f;
    return result;
}

std::int32_t AnimatorControllerPlayable::SetInteger(std::uint32_t id, std::int32_t value)
{
    return Access(id, true, IsIntType, value);
}

std::int32_t AnimatorControllerPlayable::GetInteger(std::uint32_t id, std::int32_t& value)
{
    value = 0;
    const std::int32_t result = Access(id, false, IsIntType, value);
    if (result != kParameterDone)
        value = 0;
    return result;
}

std::int32_t AnimatorControllerPlayable::SetBool(std::uint32_t id, bool value)
{
    return Access(id, true, IsBoolType, value);
}

std::int32_t AnimatorControllerPlayable::GetBool(std::uint32_t id, bool& value)
{
    value = false;
    const std::int32_t result = Access(id, false, IsBoolType, value);
    if (result != kParameterDone)
        value = false;
    return result;
}

// A trigger is a bool, so resetting it means storing false. This also works on a plain bool
// parameter.
std::int32_t AnimatorControllerPlayable::ResetTrigger(std::uint32_t id)
{
    bool value = false;
    return Access(id, true, IsBoolType, value);
}

// The trigger stays set until UpdateController finds it marked as consumed or ResetTrigger clears
// it.
std::int32_t AnimatorControllerPlayable::SetTrigger(std::uint32_t id)
{
    bool value = true;
    return Access(id, true, IsBoolType, value);
}

// Leaves a request for the given layer's state machine; nothing moves before the next update. Only
// a layer with motion set 0 can take one, since synced layers follow it. A second call for the
// same layer before that update overwrites the first.
void AnimatorControllerPlayable::GotoState(std::int32_t layer, std::uint32_t stateID,
                                           float normalizedTime, float transitionDuration,
                                           float transitionTime)
{
    if (m_Memory.memory == nullptr)
        return;
    const ControllerConstant& constant = *m_Memory.constant;
    const std::int32_t instanceID = m_Controller != nullptr ? m_Controller->GetInstanceID() : 0;
    // Layer -1 means any layer. Without a state ID there is nothing to search for, so layer 0 is
    // taken.
    if (layer == -1)
    {
        if (stateID == 0)
        {
            layer = 0;
        }
        else
        {
            // The first layer whose machine knows the state wins. Synced layers are passed over
            // because they share the machine of a leading layer.
            for (std::uint32_t j = 0; j < constant.m_LayerCount && layer == -1; ++j)
            {
                const LayerConstant* candidate = constant.m_LayerArray[j].Get();
                if (candidate == nullptr || candidate->m_StateMachineMotionSetIndex != 0)
                    continue;
                const StateMachineConstant* machine =
                    MachineAt(constant, candidate->m_StateMachineIndex);
                if (machine != nullptr && FindStateIndexByID(*machine, stateID) >= 0)
                    layer = static_cast<std::int32_t>(j);
            }
            // layer is still -1, so the test below fails as well, warns about the index and
            // returns.
            if (layer == -1)
                Warn("Animator.GotoState: State could not be found", instanceID);
        }
    }
    const LayerConstant* layerConstant = LayerAt(constant, layer);
    if (layerConstant == nullptr)
    {
        char message[64];
        std::snprintf(message, sizeof(message), "Invalid Layer Index '%d'", layer);
        Warn(message, instanceID);
        return;
    }
    // This index marks a layer without a state machine, which is a valid setup; the call is
    // dropped without a warning.
    if (layerConstant->m_StateMachineIndex == std::numeric_limits<std::uint32_t>::max())
        return;
    if (layerConstant->m_StateMachineIndex >= constant.m_StateMachineCount ||
        layerConstant->m_StateMachineIndex >= m_Memory.memory->m_StateMachineCount)
    {
        Warn("Animator.GotoState: Cannot find statemachine", instanceID);
        return;
    }
    if (layerConstant->m_StateMachineMotionSetIndex != 0)
    {
        Warn("Calling Animator.GotoState on Synchronize layer", instanceID);
        return;
    }
    StateMachineMemory& machineMemory =
        *m_Memory.memory->m_StateMachineMemory[layerConstant->m_StateMachineIndex];
    // Negative infinity means that no start time was given. If the layer is already in that state,
    // by any of its three IDs, it goes on undisturbed; otherwise the state starts at 0. An
    // explicit 0 thus restarts the current state, while negative infinity does not.
    if (std::isinf(normalizedTime) && normalizedTime < 0.0f)
    {
        AnimatorStateInfo current;
        if (GetAnimatorStateInfo(layer, 0, current) &&
            (stateID == current.fullPathID || stateID == current.pathID ||
             stateID == current.nameID))
            return;
        normalizedTime = 0.0f;
    }
    // The flag is kept in the memory and the details in the input record; both have to be set for
    // the same layer.
    machineMemory.m_ActiveGotoState = true;
    GotoStateRequest& request = m_Memory.input->gotoRequests[layer];
    request.stateID = stateID;
    request.normalizedTime = normalizedTime;
    request.transitionDuration = transitionDuration;
    request.transitionTime = transitionTime;
}

// which selects the state: 0 the current one, 1 the next one, 2 the exit state. Next exists only
// during a transition. When false is returned, info has not been touched.
bool AnimatorControllerPlayable::GetAnimatorStateInfo(std::int32_t layer, std::int32_t which,
                                                      AnimatorStateInfo& info) const
{
    const LayerConstant* layerConstant =
        m_Memory.memory != nullptr ? LayerAt(*m_Memory.constant, layer) : nullptr;
    if (layerConstant == nullptr)
    {
        char message[64];
        std::snprintf(message, sizeof(message), "Invalid Layer Index '%d'", layer);
        Warn(message, m_Controller != nullptr ? m_Controller->GetInstanceID() : 0);
        return false;
    }
    const StateMachineConstant* machine =
        MachineAt(*m_Memory.constant, layerConstant->m_StateMachineIndex);
    if (machine == nullptr ||
        layerConstant->m_StateMachineIndex >= m_Memory.memory->m_StateMachineCount)
        return false;
    const StateMachineMemory& memory =
        *m_Memory.memory->m_StateMachineMemory[layerConstant->m_StateMachineIndex];
    // Stays -1 for an unknown selector and for a next state outside a transition, and the range
    // test below turns that into false.
    std::int32_t index = -1;
    if (which == 0)
        index = memory.m_CurrentStateIndex;
    else if (which == 1 && memory.m_InTransition)
        index = memory.m_NextStateIndex;
    else if (which == 2)
        index = memory.m_ExitStateIndex;
    if (index < 0 || static_cast<std::uint32_t>(index) >= machine->m_StateConstantCount)
        return false;
    FillStateInfo(*machine, memory, index, info);
    return true;
}

// The IDs, speed, tag and loop flag come from the constant; time, length and speed multiplier come
// from the memory, which keeps a separate set for each role a state can have.
void AnimatorControllerPlayable::FillStateInfo(const StateMachineConstant& constant,
                                               const StateMachineMemory& memory,
                                               std::int32_t stateIndex, AnimatorStateInfo& info)
{
    const StateConstant* state = statemachine::StateAt(constant, stateIndex);
    if (state == nullptr)
        return;
    info.nameID = state->m_NameID;
    info.pathID = state->m_PathID;
    info.fullPathID = state->m_FullPathID;
    if (stateIndex == memory.m_CurrentStateIndex)
    {
        info.normalizedTime = memory.m_CurrentStatePreviousTime;
        info.length = memory.m_CurrentStateDuration;
        info.speedMultiplier = memory.m_CurrentStateSpeedModifier;
    }
    else if (stateIndex == memory.m_NextStateIndex)
    {
        info.normalizedTime = memory.m_NextStatePreviousTime;
        info.length = memory.m_NextStateDuration;
        info.speedMultiplier = memory.m_NextStateSpeedModifier;
    }
    else
    {
        // For the exit state no time is read from the memory; it is reported as having reached its
        // end.
        info.normalizedTime = 1.0f;
        info.length = memory.m_ExitStateDuration;
        info.speedMultiplier = memory.m_ExitStateSpeedModifier;
    }
    info.speed = state->m_Speed;
    info.tagID = state->m_TagID;
    info.loop = state->m_Loop ? 1 : 0;
}

// Unlike GetAnimatorStateInfo it answers false for a bad layer index without a warning.
bool AnimatorControllerPlayable::IsLayerInTransition(std::int32_t layer) const
{
    if (m_Memory.memory == nullptr)
        return false;
    const LayerConstant* layerConstant = LayerAt(*m_Memory.constant, layer);
    if (layerConstant == nullptr ||
        layerConstant->m_StateMachineIndex >= m_Memory.memory->m_StateMachineCount)
        return false;
    return m_Memory.memory->m_StateMachineMemory[layerConstant->m_StateMachineIndex]
        ->m_InTransition;
}

std::int32_t AnimatorControllerPlayable::GetLayerCount() const
{
    return m_Memory.memory != nullptr ? static_cast<std::int32_t>(m_Memory.constant->m_LayerCount)
                                      : 0;
}

// Moves the stage from 1 to 2. Stages 0 and 2 stay as they are, so calling it on frames other than
// the first has no effect.
void AnimatorControllerPlayable::FinishFirstEvaluation()
{
    if (m_Controller != nullptr && m_Memory.memory != nullptr && m_Memory.memory->m_FirstEval == 1)
        m_Memory.memory->m_FirstEval = 2;
}

// The speed is kept in the input record, which a rebuild replaces, and is handed to each state
// machine at the next update. Without records the call does nothing.
void AnimatorControllerPlayable::SetSpeed(float speed)
{
    if (m_Memory.input != nullptr)
        m_Memory.input->speed = speed;
}

// Turns the memory from separate pieces into one block with the same content. Memory that is
// already one block is left alone.
void AnimatorControllerPlayable::CompactMemory(kinevra::memory::Allocator& allocator)
{
    if (m_Memory.memory == nullptr || m_Memory.singleBlockSize != 0)
        return;
    dynamic_array<std::uint8_t> snapshot(kMemTempAlloc);
    WriteControllerMemorySnapshot(*m_Memory.memory, snapshot);
    // The block is obtained before the old memory is destroyed, so a refused allocation leaves the
    // controller as it was.
    void* block = allocator.Allocate(snapshot.size(), kControllerSnapshotAlignment);
    if (block == nullptr)
        return;
    // A plain byte copy is enough because the snapshot's pointers are offsets relative to
    // themselves.
    std::memcpy(block, snapshot.data(), snapshot.size());
    // Still the piecewise form: the test at the top made sure that the old memory was not one
    // block. The size stored below switches later frees to the one-block form.
    DestroyControllerMemory(m_Memory.memory, GetAllocator());
    m_Memory.memory = static_cast<ControllerMemory*>(block);
    m_Memory.singleBlockSize = snapshot.size();
}

// Takes over the state of a recorded frame. RestoreControllerMemory may swap the block, so
// pointers into the old memory are not valid afterwards; it also sets m_InPlayback, which stops
// PrepareFrame from updating.
void AnimatorControllerPlayable::RestoreMemory(ControllerMemory& recorded,
                                               kinevra::memory::Allocator& allocator)
{
    if (m_Memory.memory == nullptr)
        return;
    if (!RestoreControllerMemory(m_Memory.memory, m_Memory.singleBlockSize, recorded, allocator))
        return;
    // The mixers may still hold subtrees for the states that were active before the restore, so
    // they are cleared for each machine.
    for (std::uint32_t i = 0; i < m_Memory.workspace->stateMachineCount; ++i)
    {
        if (StateMachineOutput* output = m_Memory.workspace->outputs[i])
            ClearStateSubtrees(*output, GetAllocator());
    }
}

// Makes the behaviour objects of this controller, once: a filled list means they exist already.
// The two lists run in parallel, the second telling whether entry i belongs to somebody else. The
// base class is called in either case.
void AnimatorControllerPlayable::CreateBehaviours(Animator* animator)
{
    if (m_Controller != nullptr && m_BehaviourInstances.empty() && m_Memory.constant != nullptr)
    {
        const ScriptingManager* manager = GetScriptingManagerPtr();
        ScriptingClassPtr sharedAttribute =
            manager != nullptr ? manager->GetCommonClasses().m_SharedBetweenAnimatorsAttribute
                               : nullptr;
        const StateMachineBehaviours& behaviours = m_Controller->GetBehaviourList();
        m_BehaviourInstances.reserve(behaviours.size());
        for (const BehaviourReference& reference : behaviours)
        {
            auto* source = dynamic_cast<MonoBehaviour*>(DereferencePPtr(reference.m_InstanceID));
            ScriptingClassPtr klass = source != nullptr ? source->GetClass() : nullptr;
            if (klass == nullptr)
                continue;
            // A behaviour whose class carries this attribute is not cloned. The source object
            // itself is listed and marked as shared, so DestroyBehaviours leaves it alone.
            if (sharedAttribute != nullptr && ScriptingClassHasAttribute(klass, sharedAttribute))
            {
                m_BehaviourInstances.push_back(source->GetInstanceID());
                m_BehaviourShared.push_back(true);
                continue;
            }
            Object* clone = CloneObject(*source);
            // A clone of another class could not take the messages, so it is not used. The entry
            // is made all the same, with an ID that stands for no object.
            if (clone != nullptr && clone->GetClassID() == MonoBehaviour::kClassID)
            {
                clone->SetHideFlags(kBehaviourCloneHideFlags);
                m_BehaviourInstances.push_back(clone->GetInstanceID());
            }
            else
            {
                // Nothing to call and, not being listed, never destroyed
                // later: such a clone goes now.
                if (clone != nullptr)
                    DestroyObjectChecked(clone);
                m_BehaviourInstances.push_back(kInstanceIDNone);
            }
            m_BehaviourShared.push_back(false);
        }
    }
    AnimationPlayable::CreateBehaviours(animator);
}

// Destroys the clones but not the shared sources, then empties both lists, which lets
// CreateBehaviours make new ones.
void AnimatorControllerPlayable::DestroyBehaviours()
{
    for (std::size_t i = 0; i < m_BehaviourInstances.size(); ++i)
    {
        if (m_BehaviourShared[i])
            continue;
        // Looked up by ID and not by a kept pointer, so a clone that was destroyed elsewhere is
        // just passed over.
        if (Object* clone = FindObjectInInstanceIDMap(m_BehaviourInstances[i]))
            DestroyObjectChecked(clone);
    }
    m_BehaviourInstances.clear();
    m_BehaviourShared.clear();
    AnimationPlayable::DestroyBehaviours();
}

// The pointer leads into this playable's own list and holds until CreateBehaviours or
// DestroyBehaviours changes it. Null when count is 0.
const InstanceID* AnimatorControllerPlayable::GetBehaviourInstances(std::uint32_t& count) const
{
    count = static_cast<std::uint32_t>(m_BehaviourInstances.size());
    return m_BehaviourInstances.empty() ? nullptr : m_BehaviourInstances.data();
}

const StateMachineBehaviourVectorDescription*
AnimatorControllerPlayable::GetBehaviourDescription() const
{
    return m_Controller != nullptr ? &m_Controller->GetBehaviourDescription() : nullptr;
}

// For entering or leaving a state machine. There is no state info, so the behaviour receives the
// path ID instead.
void AnimatorControllerPlayable::SendStateMachineMessage(std::uint32_t fullPathID,
                                                         std::int32_t layerIndex,
                                                         std::int32_t messageID)
{
    DispatchBehaviourMessage(messageID, fullPathID, layerIndex, nullptr);
}

// For messages about a state, which carry its info and the layer. True when at least one behaviour
// took the message without an exception.
bool AnimatorControllerPlayable::SendStateMessage(AnimatorStateInfo& info, std::int32_t layerIndex,
                                                  std::int32_t messageID)
{
    return DispatchBehaviourMessage(messageID, info.fullPathID, layerIndex, &info);
}

// Finds the behaviours registered for the key and layer and calls the matching method on each.
// info decides the form of the call: with it, state info and layer are passed; without it, keyID.
// False when nothing is registered or no call ended without an exception.
bool AnimatorControllerPlayable::DispatchBehaviourMessage(std::int32_t messageID,
                                                          std::uint32_t keyID,
                                                          std::int32_t layerIndex,
                                                          AnimatorStateInfo* info)
{
    const StateMachineBehaviourVectorDescription* description = GetBehaviourDescription();
    const StateRange* range =
        description != nullptr ? description->FindRange(keyID, layerIndex) : nullptr;
    if (range == nullptr)
        return false;
    Object* animator = m_Owner;
    const InstanceID animatorID = animator != nullptr ? animator->GetInstanceID() : 0;
    bool delivered = false;
    for (std::uint32_t k = 0; k < range->m_Count; ++k)
    {
        // The behaviour called in the previous round may have removed the controller, and range
        // and description with it, so this is tested before they are read again.
        if (!IsValid())
            break;
        // The range covers a run of the index list, and each index picks a behaviour. Start 4 and
        // count 2 read places 4 and 5; if those hold 7 and 1, behaviours 7 and 1 are called, in
        // that order.
        const std::uint32_t entry =
            description->m_StateMachineBehaviourIndices[range->m_StartIndex + k];
        if (entry >= m_BehaviourInstances.size())
            continue;
        auto* behaviour =
            dynamic_cast<MonoBehaviour*>(FindObjectInInstanceIDMap(m_BehaviourInstances[entry]));
        // Skips behaviours that are gone, have no managed instance or are disabled; the others in
        // the range are still called.
        if (behaviour == nullptr || behaviour->GetInstance() == nullptr || !behaviour->GetEnabled())
            continue;
        int slot = -1;
        // Each message ID is a single bit and maps to one cached method. An unknown ID is logged
        // for each behaviour in the range and calls nothing.
        switch (messageID)
        {
        case 1:
            slot = kScriptCacheOnStateEnter;
            break;
        case 2:
            slot = kScriptCacheOnStateExit;
            break;
        case 4:
            slot = kScriptCacheOnStateUpdate;
            break;
        case 8:
            slot = kScriptCacheOnStateMove;
            break;
        case 16:
            slot = kScriptCacheOnStateIK;
            break;
        case 32:
            slot = kScriptCacheOnStateMachineEnter;
            break;
        case 64:
            slot = kScriptCacheOnStateMachineExit;
            break;
        default:
            break;
        }
        if (slot < 0)
        {
            char text[64];
            std::snprintf(text, sizeof(text), "Unknow Message ID: %x",
                          static_cast<unsigned>(messageID));
            ReportLogMessage(text, 0, __FILE__, __LINE__, kLogModeWarning, animatorID);
            continue;
        }
        const ScriptingMethodHandle method = behaviour->GetMethod(slot);
        // The class does not implement this message, which is normal and not worth a log entry.
        if (method.method == nullptr)
            continue;
        ScriptingInvocation invocation(method);
        invocation.m_Target = behaviour->GetInstance();
        invocation.m_ObjectInstanceID = behaviour->GetInstanceID();
        // Arguments are added in the order of the method's parameters, so these steps cannot be
        // swapped: the animator first, then what the form of the message needs.
        invocation.Arguments().AddObject(GetOrCreateManagedWrapper(animator));
        if (info != nullptr)
        {
            invocation.Arguments().AddStruct(info);
            invocation.Arguments().AddInt(layerIndex);
        }
        else
            invocation.Arguments().AddInt(static_cast<std::int32_t>(keyID));
        // A method may take this playable as one more argument at the end. With state info the
        // plain form has 3 parameters and the longer one 4; without it they have 2 and 3. The
        // managed object is fetched only when it is asked for.
        if (ScriptingMethodGetParamCount(method.method) == (info != nullptr ? 4 : 3))
            invocation.Arguments().AddObject(GetScriptObject());
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(exception);
        // An exception in one behaviour does not keep the following ones from being called, and
        // one success is enough for true.
        delivered = delivered || exception == nullptr;
    }
    return delivered;
}
