/*
 * Puts Animators on scene objects and plays them by hand. The helpers bind a controller, hide a
 * renderer, step play states and read back the height or the current state for the tests to
 * compare.
 */
#include "tests/Runtime/Animation/Animator/AnimatorTestSupport.h"

#include "Runtime/Animation/Director/DirectorManager.h"

Animator& AnimatorTest::AddAnimator(GameObject& gameObject, RuntimeAnimatorController* controller)
{
    Animator& animator = AddComponent<Animator>(gameObject);
    animator.SetRuntimeController(controller);
    animator.EnsureBound();
    return animator;
}

Animator& AnimatorTest::AddHiddenAnimator(GameObject& root, RuntimeAnimatorController& controller,
                                          int cullingMode, MeshRenderer*& renderer)
{
    GameObject& child = MakeGameObject("Child", root.GetTransform());
    renderer = &AddComponent<MeshRenderer>(child);
    Animator& animator = AddAnimator(root, &controller);
    animator.SetCullingMode(cullingMode);
    // An Animator counts as visible until its renderers report, so the report is made by hand.
    renderer->BecameInvisible();
    EXPECT_FALSE(animator.IsVisible());
    return animator;
}

void AnimatorTest::Frame(const std::vector<std::pair<Animator*, double>>& advances)
{
    // All play states are advanced before the points run, so one pass evaluates all the Animators.
    // One without a play state is left out of the advance.
    for (const auto& [animator, delta] : advances)
    {
        if (DirectorPlayState* state = animator->GetPlayState())
            DirectorManager::Advance(*state, delta);
    }
    GetDirectorManagerPtr()->RunUpdatePoint(kDirectorBeforeAnimation);
    GetDirectorManagerPtr()->RunUpdatePoint(kDirectorAfterAnimation);
}

float AnimatorTest::LocalY(GameObject& gameObject)
{
    return gameObject.GetTransform()->GetLocalPosition().y;
}

std::uint32_t AnimatorTest::CurrentStateName(Animator& animator, int layer)
{
    AnimatorStateInfo info;
    AnimatorControllerPlayable* playable = animator.GetControllerPlayable();
    // 0 stands for no controller playable or no state information.
    if (playable == nullptr || !playable->GetAnimatorStateInfo(layer, 0, info))
        return 0;
    return info.nameID;
}
