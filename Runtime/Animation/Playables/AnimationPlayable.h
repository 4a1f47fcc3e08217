// AnimationPlayable: the base of every node of an animator's playable graph.
// It adds to Playable the operations of an animation graph: binding to the
// animator's data, evaluation into an output record (a pull from the root
// down to the clips), collection passes, parameter access and recursive
// destruction. Unless a node overrides it, an operation is forwarded: called
// with the same arguments on the source of every non-empty input port, in
// port order.
//
// Graph building, binding, release and destruction run on the main thread;
// Evaluate may run on a job worker, one thread per node at a time, reading
// the shared constant and writing only its output and its own temporaries.
#pragma once

#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Animation/Kinevra/Evaluation/EvaluationRecords.h"
#include "Runtime/Animation/Kinevra/HumanPoseOperations.h"
#include "Runtime/Animation/Kinevra/KinevraAllocator.h"
#include "Runtime/Animation/Kinevra/OffsetPtr.h"

#include <cstdint>
#include <vector>

class AnimationClip;
class Animator;
class Object;
struct AvatarConstant;
struct ClipBindingEntry;
struct TransformBinding;
struct ValueArray;
struct ValueArrayConstant;

// Fixed for an animator between rebinds.
struct PlayableEvaluationConstant
{
    const ValueArrayConstant* valueConstant = nullptr;
    const ValueArray* defaultValues = nullptr;
    const AvatarConstant* avatarConstant = nullptr;
    const TransformBinding* transformBindings = nullptr;
    const ClipBindingEntry* clipBindings = nullptr;
    std::int32_t clipBindingCount = 0;
    std::int32_t gravityWeightIndex = -1;
    std::uint32_t discreteStride = 0;
    std::uint8_t useBindingCurveCounts = 0;
    std::uint8_t genericRootMotion = 0;
    std::uint8_t humanoid = 0;
    std::uint8_t noSecondHumanPose = 0;
};

struct PlayableEvaluationInput
{
    const AnimatorInput* animatorInput = nullptr;
    std::uint8_t additive = 0;
    HumanPoseMask humanPoseMask;
    // What a clip without write defaults reads for the values it does not
    // animate; null when absent.
    const ValueArray* referenceValues = nullptr;
};

struct AnimatorStateInfo
{
    std::uint32_t nameID = 0;
    std::uint32_t pathID = 0;
    std::uint32_t fullPathID = 0;
    float normalizedTime = 0.0f;
    float length = 0.0f;
    float speed = 0.0f;
    float speedMultiplier = 0.0f;
    std::uint32_t tagID = 0;
    std::int32_t loop = 0;
};

// The clip an Animator's event came from, handed with the event.
struct AnimatorClipInfo
{
    std::int32_t clipInstanceID = 0;
    float weight = 0.0f;
};
// Both are copied as they are into the script-side event records.
static_assert(sizeof(AnimatorStateInfo) == 36);
static_assert(sizeof(AnimatorClipInfo) == 8);

// The runtime record of one state machine; the state machine evaluation
// creates and drives it. Self-relative, so a snapshot of it is valid wherever
// its bytes are copied.
struct StateMachineMemory
{
    std::uint32_t m_MotionSetCount = 0;
    OffsetPtr<float> m_MotionSetAutoWeightArray;
    std::int32_t m_CurrentStateIndex = 0;
    std::int32_t m_NextStateIndex = 0;
    std::int32_t m_ExitStateIndex = 0;
    std::int32_t m_TransitionIndex = -1;
    std::int32_t m_TransitionSourceStateIndex = -1;
    std::int32_t m_TransitionType = 1;
    float m_CurrentStatePreviousTime = 0.0f;
    float m_NextStatePreviousTime = 0.0f;
    float m_CurrentStateDuration = 0.0f;
    float m_NextStateDuration = 0.0f;
    float m_ExitStateDuration = 0.0f;
    float m_CurrentStateSpeedModifier = 0.0f;
    float m_NextStateSpeedModifier = 0.0f;
    float m_ExitStateSpeedModifier = 0.0f;
    float m_TransitionStartTime = 0.0f;
    float m_TransitionTime = 0.0f;
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    bool m_InInterruptedTransition = false;
    bool m_InTransition = false;
    bool m_InDynamicTransition = false;
    bool m_ActiveGotoState = false;
    bool m_FixedTransition = false;
    bool rewirePending = false;
};

// One animation event window of a clip playable.
struct AnimationEventRecord
{
    AnimationClip* clip = nullptr;
    // Seconds of clip time.
    float time = 0.0f;
    float previousTime = 0.0f;
    AnimatorStateInfo stateInfo;
    std::int32_t clipInstanceID = 0;
    float weight = 0.0f;
    // The playable's speed times the state's speed multiplier.
    float effectiveSpeed = 0.0f;
};

class AnimationPlayable : public Playable
{
public:
    AnimationPlayable();
    ~AnimationPlayable() override;

    bool HasNoScriptCallbacks() const override;
    // Clears bound, then the Playable form.
    void ReleaseScriptHandle() override;
    // The Playable form; marks the inputs changed whatever its result.
    bool SetInputConnection(Playable* source, int index) override;

    virtual void Bind(const PlayableEvaluationConstant& constant);
    // Every connected input evaluates into the same output, in port order.
    virtual void Evaluate(const PlayableEvaluationConstant& constant,
                          const PlayableEvaluationInput& input, PlayableEvaluationOutput& output);
    virtual void CollectClips(std::vector<AnimationClip*>& clips);
    // Clears the inputs-changed flag, then forwards.
    virtual void PrepareEvaluation(const PlayableEvaluationConstant& constant,
                                   const PlayableEvaluationOutput* keptOutput);
    // Each input gets its port weight times weight.
    virtual void CollectAnimationEvents(std::vector<AnimationEventRecord>& events, float weight);
    virtual void CollectControllerPlayables(std::vector<AnimationPlayable*>& playables);
    virtual void CreateBehaviours(Animator* animator);
    virtual void DestroyBehaviours();
    // This node's flag OR every input's.
    virtual bool HasInputsChanged() const;
    virtual void ClearBindings();
    virtual void AddDependencies(std::vector<Object*>& users);
    // Parameter access: 1 OR every input's result.
    virtual std::int32_t SetFloat(std::uint32_t id, float value);
    virtual std::int32_t GetFloat(std::uint32_t id, float& value);
    virtual std::int32_t SetInteger(std::uint32_t id, std::int32_t value);
    virtual std::int32_t GetInteger(std::uint32_t id, std::int32_t& value);
    virtual std::int32_t SetBool(std::uint32_t id, bool value);
    virtual std::int32_t GetBool(std::uint32_t id, bool& value);
    virtual std::int32_t ResetTrigger(std::uint32_t id);
    virtual std::int32_t SetTrigger(std::uint32_t id);
    virtual Object* GetAsset() const;
    virtual void SetEventMode(std::int32_t mode);
    // Inputs first, then this node.
    virtual void DestroyGraph(kinevra::memory::Allocator& allocator);
    // Destructor, then the node's memory back to the allocator.
    virtual void DestroySelf(kinevra::memory::Allocator& allocator);

    bool IsBound() const { return m_Bound; }
    kinevra::memory::KinevraAllocator& GetAllocator() { return m_Allocator; }
    // The source of input i when it is a node (animation graphs hold only
    // animation playables).
    AnimationPlayable* GetAnimationInput(int index) const;

    friend bool ConnectAnimationPlayables(AnimationPlayable* source, AnimationPlayable* target,
                                          int outputIndex, int inputIndex);
    friend void DisconnectAnimationPlayable(AnimationPlayable* node, int inputIndex);

protected:
    bool m_InputsChanged = false;
    kinevra::memory::KinevraAllocator m_Allocator{kMemAnimation};
    bool m_Bound = false;
};

// A node built in the allocator's memory; DestroySelf returns it there.
template <class T, class... Args>
T* CreateAnimationPlayable(kinevra::memory::Allocator& allocator, Args&&... args)
{
    void* block = allocator.Allocate(sizeof(T), alignof(T));
    return block == nullptr ? nullptr : new (block) T(std::forward<Args>(args)...);
}

// Connect, then both nodes' inputs-changed flags cleared.
bool ConnectAnimationPlayables(AnimationPlayable* source, AnimationPlayable* target,
                               int outputIndex, int inputIndex);
// Disconnect, then the node's flag cleared.
void DisconnectAnimationPlayable(AnimationPlayable* node, int inputIndex);

// Bind on the node, then on its inputs in port order.
void BindGraph(AnimationPlayable& node, const PlayableEvaluationConstant& constant);
// The inputs first, then the node's ReleaseScriptHandle.
void ReleaseGraph(AnimationPlayable& node);

// With root motion or a humanoid avatar the motion record reset; with a
// humanoid avatar both human poses cleared.
void ResetEvaluationMotion(const PlayableEvaluationConstant& constant,
                           PlayableEvaluationOutput& output);

// Around the root's Evaluate: the output starts with nothing written and a
// reset motion and human poses; afterwards unwritten values take their
// defaults and, unless the animator blends linear velocities, the blended
// displacements become velocities again.
void BeginRootEvaluation(const PlayableEvaluationConstant& constant,
                         const PlayableEvaluationInput& input, PlayableEvaluationOutput& output);
void EndRootEvaluation(const PlayableEvaluationConstant& constant,
                       const PlayableEvaluationInput& input, PlayableEvaluationOutput& output);
