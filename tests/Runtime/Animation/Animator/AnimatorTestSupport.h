// The Animator tests' world: the scene fixture with the Animator class, the
// director manager of the start-up callbacks, clips built in code (a root
// position curve per clip) and controllers built by the controller builder.
// Frames advance each Animator's play state by hand and run update points 3
// and 4, so no clock is involved.
#pragma once

#include "Runtime/Animation/AnimationClip/AnimationClip.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/ControllerPlayable/AnimatorControllerPlayable.h"
#include "Tools/AnimationBuilder/ControllerBuilder.h"
#include "tests/Runtime/Core/Scene/SceneTestSupport.h"

#include <string>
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
};

// A state per clip, each going on to the next (the last to the first) at
// exit time 1.0 with duration 0.
struct LoopSpec
{
    std::vector<ClipSpec> clips;
    std::uint32_t layers = 1;
    bool ikPass = false;
};

class AnimatorTest : public SceneTest
{
protected:
    void TearDown() override;

    AnimationClip& MakeClip(const ClipSpec& spec);
    AnimatorController& MakeLoopController(const LoopSpec& spec);
    // An Animator on the object, its controller set, bound and playing.
    Animator& AddAnimator(GameObject& gameObject, RuntimeAnimatorController* controller);
    // Advances each Animator's state by its delta, then points 3 and 4.
    void Frame(const std::vector<std::pair<Animator*, double>>& advances);
    void Frame(Animator& animator, double delta) { Frame({{&animator, delta}}); }
    static float LocalY(GameObject& gameObject);
    static std::uint32_t CurrentStateName(Animator& animator, int layer = 0);
};
