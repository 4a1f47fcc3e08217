// Clips built in code (a root position curve per clip, root motion along x
// when asked) and two-state-or-more loop controllers built by the controller
// builder, for the Animator tests and benchmarks of any fixture.
#pragma once

#include "Runtime/Animation/AnimationClip/AnimationClip.h"
#include "Runtime/Animation/Controller/AnimatorController.h"

#include <string>
#include <utility>
#include <vector>

// A clip moving the root's local position from (x, from, z) to (x, to, z)
// over its length, linearly; events at the given times.
struct ClipSpec
{
    std::string name;
    float from = 0.0f;
    float to = 1.0f;
    float x = 0.0f;
    float z = 0.0f;
    float length = 1.0f;
    std::string path;
    std::vector<std::pair<float, std::string>> events;
    // Root motion along x, units per second (0: no motion curves).
    float motionSpeed = 0.0f;
};

// A state per clip, each going on to the next (the last to the first) at
// exit time 1.0 with duration 0.
struct LoopSpec
{
    std::vector<ClipSpec> clips;
    std::uint32_t layers = 1;
    bool ikPass = false;
};

struct StateMachineDescription;

// Built in the object registry; they go with it.
AnimationClip& MakeTestClip(const ClipSpec& spec);
// A state per name, each playing a still clip of that name (the controller's
// next clip references), appended to the machine without transitions.
void AddStillClipStates(AnimatorController& controller, StateMachineDescription& machine,
                        const std::vector<const char*>& names);
AnimatorController& MakeTestLoopController(const LoopSpec& spec);
