// Builds controller constants from a compact description: parameters with
// their defaults, state machines with states (a clip, a 1D, 2D or direct
// blend tree per motion set), transitions with conditions, exit times and
// interruption settings, entry and exit selectors, and layers with their
// masks and blending. Names become IDs through the engine's CRC-32
// (GetNameID); every name and path hashed goes into the string table.
// Used by the tests, the benchmarks and the data builder. One thread.
#pragma once

#include "Runtime/Animation/Kinevra/ControllerConstant.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kinevra::memory
{
class Allocator;
}

struct ConditionDescription
{
    std::uint32_t mode = 1;
    std::string parameter;
    float threshold = 0.0f;
    float exitTime = 0.0f;
};

// The destination is a state of the same machine by name, else the selector
// of that index (-1: none, the transition leaves the machine).
struct TransitionDescription
{
    std::string name;
    std::string destination;
    std::int32_t selector = -1;
    std::vector<ConditionDescription> conditions;
    float duration = 0.0f;
    float offset = 0.0f;
    float exitTime = 0.9f;
    bool hasExitTime = false;
    bool hasFixedDuration = false;
    std::int32_t interruptionSource = 0;
    bool orderedInterruption = true;
    bool canTransitionToSelf = false;
};

struct BlendChildDescription
{
    // An index into the controller's clip list.
    std::int32_t clip = -1;
    float threshold = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    // Direct blending: the parameter that weighs this child.
    std::string parameter;
};

// What a state plays in one motion set: nothing, one clip, or a blend tree
// (its root node of blendType over one leaf per child).
struct MotionDescription
{
    enum Kind
    {
        kNothing,
        kClip,
        kBlendTree,
    };
    Kind kind = kNothing;
    std::int32_t clip = -1;
    // 0 1D, 1-3 2D, 4 direct.
    std::uint32_t blendType = 0;
    std::string parameter;
    std::string parameterY;
    bool normalizedBlendValues = false;
    std::vector<BlendChildDescription> children;
};

struct StateDescription
{
    std::string name;
    std::string tag;
    float speed = 1.0f;
    float cycleOffset = 0.0f;
    std::string speedParameter;
    std::string mirrorParameter;
    std::string cycleOffsetParameter;
    bool ikOnFeet = true;
    bool writeDefaultValues = true;
    bool loop = false;
    bool mirror = false;
    // One per motion set; missing ones play nothing.
    std::vector<MotionDescription> motions;
    std::vector<TransitionDescription> transitions;
};

struct SelectorBranchDescription
{
    std::string destination;
    std::int32_t selector = -1;
    std::vector<ConditionDescription> conditions;
};

struct SelectorDescription
{
    std::string name;
    bool isEntry = true;
    std::vector<SelectorBranchDescription> branches;
};

struct StateMachineDescription
{
    std::string name;
    std::vector<StateDescription> states;
    std::vector<TransitionDescription> anyStateTransitions;
    std::vector<SelectorDescription> selectors;
    // The first state when empty.
    std::string defaultState;
    std::uint32_t motionSetCount = 1;
};

struct LayerDescription
{
    std::string name;
    std::uint32_t stateMachine = 0;
    std::uint32_t motionSet = 0;
    HumanPoseMask bodyMask;
    std::vector<SkeletonMaskElement> skeletonMask;
    std::uint32_t binding = 0;
    std::int32_t blendingMode = 0;
    float defaultWeight = 1.0f;
    bool ikPass = true;
    bool syncedLayerAffectsTiming = false;
};

struct ParameterDescription
{
    std::string name;
    // A ValueKind: float, int, bool or trigger.
    std::uint32_t type = kValueKindFloat;
    float defaultFloat = 0.0f;
    std::int32_t defaultInt = 0;
    bool defaultBool = false;
};

struct ControllerDescription
{
    std::vector<ParameterDescription> parameters;
    std::vector<StateMachineDescription> stateMachines;
    std::vector<LayerDescription> layers;
    // The number of clips the clip indices refer to.
    std::uint32_t clipCount = 0;
};

struct BuiltControllerConstant
{
    ControllerConstant* constant = nullptr;
    // Bytes that hold the whole constant in one block whatever the order of
    // its allocations: a fitting "m_ControllerSize".
    std::uint32_t reservationSize = 0;
};

// The constant in the allocator, the hashed names added to names. A null
// constant and the reason in error when the description refers to a state,
// selector, clip or state machine that is not there.
BuiltControllerConstant BuildControllerConstant(const ControllerDescription& description,
                                                kinevra::memory::Allocator& allocator,
                                                std::map<std::uint32_t, std::string>& names,
                                                std::string& error);
