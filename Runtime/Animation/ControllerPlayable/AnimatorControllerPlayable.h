// AnimatorControllerPlayable: the root of an Animator's graph while it plays
// a controller. It owns the controller's runtime records (input, memory,
// workspace) in its own allocator, builds the layer mixer with one
// motion-set mixer per layer, evaluates every state machine each frame and
// sets the layer weights, and serves parameters, goto requests and state
// information. It is the state machines' behaviour sender.
//
// Main thread, or the thread that updates its Animator; no lock.
#pragma once

#include "Runtime/Animation/ControllerMemory/ControllerMemory.h"
#include "Runtime/Animation/Playables/AnimationPlayable.h"
#include "Runtime/Animation/StateMachine/StateMachine.h"

#include <cstdint>
#include <vector>

class AnimationLayerMixerPlayable;
class RuntimeAnimatorController;

constexpr std::int32_t kParameterDone = 1;
constexpr std::int32_t kParameterWrongType = 2;
constexpr std::int32_t kParameterNotFound = 4;
constexpr std::int32_t kParameterNoMemory = 8;
constexpr std::int32_t kParameterDrivenByCurve = 16;

struct ControllerInput
{
    float speed = 1.0f;
    // One per layer.
    GotoStateRequest* gotoRequests = nullptr;
    std::uint32_t layerCount = 0;
};

struct ControllerWorkspace
{
    std::uint32_t stateMachineCount = 0;
    StateMachineWorkspace** workspaces = nullptr;
    StateMachineOutput** outputs = nullptr;
    // One per bool or trigger value; null when there are none.
    std::uint8_t* triggerConsumed = nullptr;
    std::uint32_t triggerConsumedCount = 0;
    // Sized for the largest motion set count.
    float* motionSetTimingWeights = nullptr;
    std::uint32_t motionSetTimingWeightCount = 0;
    bool ikOnFeet = false;
};

class AnimatorControllerPlayable final : public AnimationPlayable,
                                         public IStateMachineBehaviourSender
{
public:
    AnimatorControllerPlayable();
    ~AnimatorControllerPlayable() override;

    // Rebuilds from scratch: all state machine state is lost.
    void SetController(RuntimeAnimatorController* controller);
    RuntimeAnimatorController* GetController() const { return m_Controller; }

    // Updates the controller with the frame's delta unless it plays recorded
    // frames; the first frame that advances moves the first-evaluation stage
    // from 0 to 1.
    void PrepareFrame(const FrameData& frameData) override;
    // The graph's evaluation, then the parameters a clip curve drives take
    // their evaluated values.
    void Evaluate(const PlayableEvaluationConstant& constant, const PlayableEvaluationInput& input,
                  PlayableEvaluationOutput& output) override;
    // With the release flag set, drops the controller first.
    void ReleaseScriptHandle() override;
    void CollectClips(std::vector<AnimationClip*>& clips) override;
    void PrepareEvaluation(const PlayableEvaluationConstant& constant,
                           const PlayableEvaluationOutput* keptOutput) override;
    void CollectControllerPlayables(std::vector<AnimationPlayable*>& playables) override;
    // One instance per behaviour reference with a script class: the
    // referenced object itself when that class is shared between Animators,
    // else a clone hidden with flags 61 (0 when the clone is no script
    // component; that clone is destroyed at once).
    void CreateBehaviours(Animator* animator) override;
    // Destroys the clones; shared behaviours stay.
    void DestroyBehaviours() override;
    // The Animator (as an object) whose script object the behaviour messages
    // pass; set by the Animator before it creates the behaviours.
    void SetBehaviourOwner(Object* animator) { m_Owner = animator; }
    // Rebuilds when the controller's constant is no longer the one held.
    void ClearBindings() override;
    void AddDependencies(std::vector<Object*>& users) override;

    std::int32_t SetFloat(std::uint32_t id, float value) override;
    std::int32_t GetFloat(std::uint32_t id, float& value) override;
    std::int32_t SetInteger(std::uint32_t id, std::int32_t value) override;
    std::int32_t GetInteger(std::uint32_t id, std::int32_t& value) override;
    std::int32_t SetBool(std::uint32_t id, bool value) override;
    std::int32_t GetBool(std::uint32_t id, bool& value) override;
    std::int32_t ResetTrigger(std::uint32_t id) override;
    std::int32_t SetTrigger(std::uint32_t id) override;

    void UpdateController(float deltaTime);
    // layer -1 searches the owning layers for the state; normalizedTime -inf
    // leaves a state that is already current alone, else starts at 0.
    void GotoState(std::int32_t layer, std::uint32_t stateID, float normalizedTime,
                   float transitionDuration, float transitionTime);
    // which: 0 current, 1 next (only in a transition), 2 exited.
    bool GetAnimatorStateInfo(std::int32_t layer, std::int32_t which, AnimatorStateInfo& info) const;
    // The role comes from the index: current, else next, else exited.
    static void FillStateInfo(const StateMachineConstant& constant, const StateMachineMemory& memory,
                              std::int32_t stateIndex, AnimatorStateInfo& info);
    bool IsLayerInTransition(std::int32_t layer) const;
    std::int32_t GetLayerCount() const;
    void FinishFirstEvaluation();
    void SetSpeed(float speed);

    // Writes a piecewise memory into one block from the allocator.
    void CompactMemory(kinevra::memory::Allocator& allocator);
    // The recorded memory replaces the present one (m_InPlayback set) and the
    // state subtrees are emptied for the next evaluation to rebuild.
    void RestoreMemory(ControllerMemory& recorded, kinevra::memory::Allocator& allocator);

    ControllerMemory* GetControllerMemory() const { return m_Memory.memory; }
    std::uint64_t GetSingleBlockSize() const { return m_Memory.singleBlockSize; }
    const ControllerWorkspace* GetControllerWorkspace() const { return m_Memory.workspace; }
    const ControllerInput* GetControllerInput() const { return m_Memory.input; }
    AnimationLayerMixerPlayable* GetLayerMixer() const;
    void SetReleaseFlag(bool release) { m_Release = release; }

    // The behaviour sender: valid while the controller memory exists.
    bool IsValid() const override { return m_Memory.memory != nullptr; }
    bool HasBehaviourInstances() const override { return !m_BehaviourInstances.empty(); }
    const InstanceID* GetBehaviourInstances(std::uint32_t& count) const override;
    const StateMachineBehaviourVectorDescription* GetBehaviourDescription() const override;
    void SendStateMachineMessage(std::uint32_t fullPathID, std::int32_t layerIndex,
                                 std::int32_t messageID) override;
    // Message ID 1, 2, 4, 8 or 16 to the behaviours of the state (key: its
    // full path ID and the layer); true when one ran without an exception.
    bool SendStateMessage(AnimatorStateInfo& info, std::int32_t layerIndex, std::int32_t messageID);
    // The playable's script object, the behaviour methods' optional last
    // argument; null without the scripting manager.
    ScriptingObjectPtr GetScriptObject();

private:
    struct Memory
    {
        const ControllerConstant* constant = nullptr;
        ControllerInput* input = nullptr;
        ControllerMemory* memory = nullptr;
        ControllerWorkspace* workspace = nullptr;
        std::uint64_t singleBlockSize = 0;
    };
    struct MotionSetMixers
    {
        AnimationMixerPlayable** mixers = nullptr;
        std::uint32_t count = 0;
    };

    void Rebuild();
    void TearDown();
    bool DispatchBehaviourMessage(std::int32_t messageID, std::uint32_t keyID,
                                  std::int32_t layerIndex, AnimatorStateInfo* info);
    void BuildGraph();
    // Rebuilds when the constant changed.
    void CheckController();
    const ValueConstant* FindParameter(std::uint32_t id, std::int32_t& index) const;
    bool IsDrivenByCurve(std::int32_t parameterIndex) const;
    template <class T>
    std::int32_t Access(std::uint32_t id, bool set, bool (*typeOk)(std::uint32_t), T& value);

    RuntimeAnimatorController* m_Controller = nullptr;
    bool m_Release = false;
    Memory m_Memory;
    std::vector<InstanceID> m_BehaviourInstances;
    // Per instance: shared, so not destroyed with the playable.
    std::vector<bool> m_BehaviourShared;
    // The Animator the behaviours are made for: their messages' first argument.
    Object* m_Owner = nullptr;
    std::vector<MotionSetMixers> m_MotionSetMixers;
    // The controller's clips by clip ID and its overrides, taken at rebuild.
    std::vector<AnimationClip*> m_Clips;
    std::vector<StateClipOverride> m_ClipOverrides;
};
