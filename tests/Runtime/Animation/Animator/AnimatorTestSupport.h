// The Animator tests' world: the scene fixture with the Animator class and
// the director manager of the start-up callbacks. Frames advance each Animator's play state by hand
// and run update points 3 and 4, so no clock is involved.
#pragma once

#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/ControllerPlayable/AnimatorControllerPlayable.h"
#include "Runtime/Camera/MeshRenderer/MeshRenderer.h"
#include "tests/Runtime/Animation/Animator/AnimatorClips.h"
#include "tests/Runtime/Core/Scene/SceneTestSupport.h"

#include <string>
#include <vector>

class AnimatorTest : public SceneTest
{
protected:
    AnimationClip& MakeClip(const ClipSpec& spec) { return MakeTestClip(spec); }
    AnimatorController& MakeLoopController(const LoopSpec& spec)
    {
        return MakeTestLoopController(spec);
    }
    // An Animator on the object, its controller set, bound and playing.
    Animator& AddAnimator(GameObject& gameObject, RuntimeAnimatorController* controller);
    // An Animator whose one culling renderer, on a child, has reported
    // itself invisible.
    Animator& AddHiddenAnimator(GameObject& root, RuntimeAnimatorController& controller,
                                int cullingMode, MeshRenderer*& renderer);
    // Advances each Animator's state by its delta, then points 3 and 4.
    void Frame(const std::vector<std::pair<Animator*, double>>& advances);
    void Frame(Animator& animator, double delta) { Frame({{&animator, delta}}); }
    static float LocalY(GameObject& gameObject);
    static std::uint32_t CurrentStateName(Animator& animator, int layer = 0);
};
