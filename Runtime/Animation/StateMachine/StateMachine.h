// One state machine of an animator controller, evaluated once per frame: its
// states advance in time, their blend trees weight the clip playables of the
// state mixers, transitions fire on conditions and exit times (interruption,
// ordered interruption, selectors, goto requests), an interrupted state
// freezes as a captured pose, and the state subtrees under each motion-set
// mixer are built, weighted and rewired. The controller playable fills the
// input, owns the motion-set mixers and calls EvaluateStateMachine for each
// of its state machines in turn.
//
// No lock: everything touched belongs to one controller playable, evaluated
// on one thread at a time.
#pragma once

#include "Runtime/Animation/Kinevra/ControllerConstant.h"
#include "Runtime/Animation/Playables/AnimationPlayable.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Objects/PPtr.h"

#include <cstdint>
#include <utility>

class AnimationClip;
class AnimationMixerPlayable;
struct BlendTreeInput;
struct BlendTreeMemory;
struct BlendTreeOutput;
struct ClipBindingEntry;
struct StateMachineBehaviourVectorDescription;
struct ValueArray;
struct ValueArrayConstant;
namespace kinevra::memory
{
class Allocator;
}

// Message IDs of the selector messages.
constexpr std::int32_t kStateMachineMessageEnter = 32;
constexpr std::int32_t kStateMachineMessageExit = 64;

// Event modes written into clip playables and the output.
constexpr std::int32_t kStateEventModeNone = 128;
constexpr std::int32_t kStateEventModeStart = 25;
constexpr std::int32_t kStateEventModeUpdate = 28;
constexpr std::int32_t kStateEventModeExit = 26;

// What the controller playable offers the state machines for behaviour
// messages; it implements it as its second base. A callback may destroy or
// replace the controller: the sender is then no longer valid and the
// evaluation stops at once.
class IStateMachineBehaviourSender
{
public:
    virtual ~IStateMachineBehaviourSender() = default;
    virtual bool IsValid() const = 0;
    virtual bool HasBehaviourInstances() const = 0;
    // count set to the array's length; null for none.
    virtual const InstanceID* GetBehaviourInstances(std::uint32_t& count) const = 0;
    virtual const StateMachineBehaviourVectorDescription* GetBehaviourDescription() const = 0;
    // Message 32 or 64 for the selector of that full path ID.
    virtual void SendStateMachineMessage(std::uint32_t fullPathID, std::int32_t layerIndex,
                                         std::int32_t messageID) = 0;
};

// True when there is a sender and it is no longer valid.
bool IsBehaviourSenderLost(const IStateMachineBehaviourSender* sender);

// One per layer; all zero at first.
struct GotoStateRequest
{
    // 0: no state.
    std::uint32_t stateID = 0;
    float normalizedTime = 0.0f;
    float transitionDuration = 0.0f;
    float transitionTime = 0.0f;
    // Seconds added to the next state's start time; cleared when used.
    float startOffset = 0.0f;
    bool fixedDuration = false;
};

// (clip to replace, replacement) pairs; the first member is matched by
// instance ID.
typedef std::pair<PPtr<AnimationClip>, PPtr<AnimationClip>> StateClipOverride;

struct StateMachineInput
{
    float deltaTime = 0.0f;
    const StateClipOverride* clipOverrides = nullptr;
    std::uint32_t clipOverrideCount = 0;
    // The controller's clips by a leaf's clip ID; entries may be null.
    AnimationClip* const* clips = nullptr;
    std::uint32_t clipCount = 0;
    // The same clips' binding entries, which give the blend trees their
    // clip lengths.
    const ClipBindingEntry* clipBindings = nullptr;
    std::uint32_t clipBindingCount = 0;
    float speed = 1.0f;
    const ValueArray* values = nullptr;
    // One per motion set; null: 1 for motion set 0, 0 for the others.
    const float* motionSetTimingWeights = nullptr;
    // Null: a request that never asks for anything.
    GotoStateRequest* gotoRequest = nullptr;
    // 0 while no time has passed, 1 on the first frame that advances, 2 later.
    std::int32_t firstEvaluationStage = 0;
    IStateMachineBehaviourSender* behaviourSender = nullptr;
    std::int32_t layerIndex = 0;
    // Where state mixers, clip and pose playables come from and go back.
    kinevra::memory::Allocator* allocator = nullptr;
};

struct StateMachineOutput
{
    bool ikOnFeet = false;
    std::int32_t currentEventMode = kStateEventModeNone;
    std::int32_t nextEventMode = kStateEventModeNone;
    // One per motion set, owned by the controller playable; input 0 holds the
    // current state's subtree, input 1 the next one's.
    AnimationMixerPlayable** motionSetMixers = nullptr;
    std::uint32_t motionSetCount = 0;
    // A transition or goto started in this evaluation while another ran.
    bool interrupted = false;
};

// Per motion set, blend tree records sized for the largest tree.
struct BlendTreeWorkspace
{
    std::uint32_t count = 0;
    BlendTreeInput** inputs = nullptr;
    BlendTreeOutput** outputs = nullptr;
    BlendTreeMemory** memories = nullptr;
};

struct StateMachineWorkspace
{
    BlendTreeWorkspace blendTrees;
    const ValueArrayConstant* valueConstant = nullptr;
    // One flag per bool value, shared by every state machine of the
    // controller; the controller resets the marked triggers after the frame.
    std::uint8_t* triggerConsumed = nullptr;
    std::uint32_t triggerConsumedCount = 0;
};

enum StateRole : std::int32_t
{
    kStateRoleCurrent = 0,
    kStateRoleNext = 1,
};

// Null when the allocator has no memory; destroying null does nothing.
StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant,
                                             kinevra::memory::Allocator& allocator);
void DestroyStateMachineMemory(StateMachineMemory* memory, kinevra::memory::Allocator& allocator);
StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& constant,
                                                   std::uint32_t largestBlendTreeSize,
                                                   kinevra::memory::Allocator& allocator);
void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace,
                                  kinevra::memory::Allocator& allocator);
// Both event modes 128, motionSetCount empty mixer slots.
StateMachineOutput* CreateStateMachineOutput(std::uint32_t motionSetCount,
                                             kinevra::memory::Allocator& allocator);
void DestroyStateMachineOutput(StateMachineOutput* output, kinevra::memory::Allocator& allocator);

// The node count of the state machine's largest blend tree.
std::uint32_t LargestBlendTreeSize(const StateMachineConstant& constant);

void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineInput& input,
                          StateMachineOutput& output, StateMachineMemory& memory,
                          StateMachineWorkspace& workspace);

// The first state whose full path ID, path ID or name ID is id; -1 for none.
std::int32_t FindStateIndexByID(const StateMachineConstant& constant, std::uint32_t id);

// False for a parameter not found, a mode outside 1-4, 6, 7 and a mode used on
// a type it does not take; ints are compared as floats.
bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* parameters,
                       const ValueArray* values);

// The exit-time test and the conditions; overshoot is how far past the exit
// time the state went (normalized), 0 without an exit time.
bool EvaluateTransition(const TransitionConstant& transition, const ValueArrayConstant* parameters,
                        const ValueArray* values, float before, float after, float& overshoot);

// The state index a destination leads to through the selectors (messages 32
// and 64 through the sender); 0 for no destination, a selector without a
// satisfied branch, a selector cycle, an index out of range or a sender that
// turned invalid.
std::int32_t ResolveDestination(const StateMachineConstant& constant, std::uint32_t destination,
                                const StateMachineInput& input, StateMachineMemory& memory,
                                StateMachineWorkspace& workspace);

// State playables.

// Advances one state in the role (input 0 or 1 of the motion-set mixers).
void EvaluateState(const StateMachineConstant& constant, std::int32_t stateIndex,
                   const StateMachineInput& input, StateMachineOutput& output,
                   StateMachineMemory& memory, StateMachineWorkspace& workspace, StateRole role,
                   bool startFromGoto);
// Blend tree weights into the role's state mixers and the clip parameters;
// returns the weighted motion length.
float EvaluateStateMotions(const StateConstant& state, const StateMachineInput& input,
                           StateMachineOutput& output, StateMachineWorkspace& workspace,
                           StateRole role);
void BuildStatePlayables(const StateMachineConstant& constant, const StateMachineInput& input,
                         StateMachineOutput& output, const StateMachineMemory& memory,
                         StateRole role);
// One clip playable per clip leaf in node order; a leaf whose clip is missing
// gets a clip playable without a clip, so every leaf keeps its input index.
AnimationMixerPlayable* BuildStateMixer(const StateConstant& state, std::uint32_t motionSet,
                                        const StateMachineInput& input);
// Destroys the next state's subtree, then the current one's, under every
// motion-set mixer: the next evaluation builds them again from the memory (a
// restored snapshot).
void ClearStateSubtrees(StateMachineOutput& output, kinevra::memory::Allocator& allocator);
void CommitTransitionPlayables(StateMachineOutput& output, StateMachineMemory& memory,
                               kinevra::memory::Allocator& allocator);
void SetStateEventMode(std::int32_t mode, const StateMachineMemory& memory,
                       StateMachineOutput& output, StateRole role);
std::int32_t CountActiveStateInputs(const StateMachineOutput& output,
                                    const StateMachineMemory& memory, std::uint32_t motionSet,
                                    StateRole role);
