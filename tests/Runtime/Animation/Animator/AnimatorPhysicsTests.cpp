// An Animator with root motion over the physics components: a Rigidbody and
// a CharacterController take "OnAnimatorMoveBuiltin" through their own
// receivers, move their bodies and mark it handled, so the Animator leaves
// the Transform to them.
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Physics/CharacterController/CharacterController.h"
#include "Runtime/Physics/Rigidbody/Rigidbody.h"
#include "tests/Runtime/Animation/Animator/AnimatorClips.h"
#include "tests/Runtime/Physics/Support/PhysicsTestSupport.h"

#include <gtest/gtest.h>

namespace
{
ClipSpec Walk(const char* name)
{
    ClipSpec spec;
    spec.name = name;
    spec.from = 0.0f;
    spec.to = 0.0f;
    spec.motionSpeed = 2.0f;
    return spec;
}

class AnimatorPhysicsTest : public PhysicsTest
{
};
} // namespace

TEST_F(AnimatorPhysicsTest, ABodyOrControllerBelowARootMotionAnimatorTakesTheMotionItself)
{
    for (const char* component : {"Rigidbody", "CharacterController"})
    {
        SCOPED_TRACE(component);
        Orvix::GameObject& object = MakeGameObject(component, {component});
        if (auto* body = object.QueryComponent<Rigidbody>())
            body->SetIsKinematic(true);
        LoopSpec spec;
        spec.clips = {Walk("WalkA"), Walk("WalkB")};
        auto* animator = static_cast<Animator*>(AddComponentByName(object, "Animator", nullptr));
        ASSERT_NE(nullptr, animator);
        animator->SetRuntimeController(&MakeTestLoopController(spec));
        animator->SetApplyRootMotion(true);
        ASSERT_TRUE(animator->EnsureBound());
        ASSERT_NE(nullptr, animator->GetPlayState());
        const Vector3f start = object.GetTransform()->GetPosition();
        for (int frame = 0; frame < 2; ++frame)
        {
            DirectorManager::Advance(*animator->GetPlayState(), 0.25);
            GetDirectorManagerPtr()->RunUpdatePoint(kDirectorBeforeAnimation);
            GetDirectorManagerPtr()->RunUpdatePoint(kDirectorAfterAnimation);
        }
        EXPECT_NEAR(0.5f, animator->GetDeltaPosition().x, 1e-4) << "the motion of a frame";
        const Vector3f now = object.GetTransform()->GetPosition();
        if (auto* body = object.QueryComponent<Rigidbody>())
        {
            // The kinematic body moved; its Transform waits for the physics
            // write-back, where the Animator would have set it at once.
            EXPECT_NEAR(start.x + 1.0f, body->GetPosition().x, 1e-3) << "the body moved";
            EXPECT_NEAR(start.x, now.x, 1e-4) << "the Animator did not set the Transform";
        }
        else
        {
            // The controller's Move carried the Transform.
            EXPECT_NEAR(start.x + 1.0f, now.x, 1e-3);
        }
        object.SetActive(false);
    }
}
