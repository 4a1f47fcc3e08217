// The sample's physics in the whole player: the settings come from the main
// data file, the "Ground" gets its box shape, the player's fixed steps step
// the scene, and the "Crate" falls onto the ground through the "Gate", whose
// script counts the trigger messages. The physics module and the raycast
// interface answer while the player runs.
#include "Classes/Player/PlayerStages.h"
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Platform/PhysX/PxPhysicsAPI.h"
#include "Runtime/Core/Callbacks/IPhysics.h"
#include "Runtime/Core/Callbacks/IRaycast.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsWorld.h"
#include "Runtime/Physics/Rigidbody/Rigidbody.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Scripts/Sample/TriggerCounter.h"
#include "tests/Classes/Shell/InProcessPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// Finds the box collider on the object named "Ground", or null. The search goes by collider class
// first, so other components of that object are not considered.
BoxCollider* FindGroundCollider()
{
    dynamic_array<Object*> colliders(kMemTempAlloc);
    ListObjectsOfClass(BoxCollider::kClassID, colliders, false);
    for (Object* object : colliders)
    {
        auto* collider = static_cast<BoxCollider*>(object);
        if (collider->GetGameObjectPtr() != nullptr && std::strcmp(collider->GetName(), "Ground") == 0)
            return collider;
    }
    return nullptr;
}

// Finds the body on the object named "Crate", or null; the tests move nothing themselves and only
// watch this body.
Rigidbody* FindCrate()
{
    dynamic_array<Object*> bodies(kMemTempAlloc);
    ListObjectsOfClass(Rigidbody::kClassID, bodies, false);
    for (Object* object : bodies)
    {
        auto* body = static_cast<Rigidbody*>(object);
        if (body->GetGameObjectPtr() != nullptr && std::strcmp(body->GetName(), "Crate") == 0)
            return body;
    }
    return nullptr;
}

// Matches the object's name and not the script's class, so the caller must check the class name
// before it casts the instance.
MonoBehaviour* FindGateScript()
{
    dynamic_array<Object*> scripts(kMemTempAlloc);
    ListObjectsOfClass(MonoBehaviour::kClassID, scripts, false);
    for (Object* object : scripts)
    {
        auto* script = static_cast<MonoBehaviour*>(object);
        if (script->GetGameObjectPtr() != nullptr && std::strcmp(script->GetName(), "Gate") == 0)
            return script;
    }
    return nullptr;
}
} // namespace

TEST(PhysicsSample, TheGroundHasItsBoxAndThePlayersFixedStepsStepTheScene)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start();
    ASSERT_FALSE(HasFatalFailure());

    PhysicsManager* manager = GetPhysicsManager();
    ASSERT_NE(manager, nullptr) << "loaded from the main data file";
    ASSERT_NE(GetPxScene(), nullptr);
    EXPECT_EQ(manager->GetGravity(), Vector3f(0.0f, -9.81f, 0.0f));
    // The manager holds the setting and the PhysX scene holds its own gravity; comparing them
    // shows that the setting reached the scene.
    EXPECT_EQ(GetPxScene()->getGravity().y, manager->GetGravity().y);
    // PhysX reports contacts and triggers to this callback object, so script messages such as the
    // gate's depend on it being set.
    EXPECT_EQ(GetPxScene()->getSimulationEventCallback(), manager);

    BoxCollider* ground = FindGroundCollider();
    ASSERT_NE(ground, nullptr);
    physx::PxShape* shape = ground->GetShape();
    ASSERT_NE(shape, nullptr);
    physx::PxBoxGeometry box;
    // getBoxGeometry returns false for a shape that is not a box and then gives no usable extents,
    // so the test must stop here on failure.
    ASSERT_TRUE(shape->getBoxGeometry(box));
    // PhysX stores half sizes: 5, 0.1 and 5 mean a box of 10 by 0.2 by 10. With its centre at y =
    // -1 the top is at -0.9, the height the other tests rely on.
    EXPECT_NEAR(box.halfExtents.x, 5.0f, 1e-5f);
    EXPECT_NEAR(box.halfExtents.y, 0.1f, 1e-6f);
    EXPECT_NEAR(box.halfExtents.z, 5.0f, 1e-5f);
    EXPECT_EQ(shape->getActor()->getType(), physx::PxActorType::eRIGID_STATIC);
    EXPECT_NEAR(shape->getActor()->getGlobalPose().p.y, -1.0f, 1e-6f);

    // This test sets no capture rate, so it asks only that some time was simulated, not how much.
    for (int frame = 0; frame < 30; ++frame)
        PlayerRunFrame();
    EXPECT_GT(manager->GetSimulatedTime(), 0.0);
    InProcessPlayer::Forget();
}

TEST(PhysicsSample, TheCrateFallsAsTheClosedFormThenRestsOnTheGroundAndSleeps)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start();
    ASSERT_FALSE(HasFatalFailure());
    PhysicsManager* manager = GetPhysicsManager();
    Rigidbody* crate = FindCrate();
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(crate, nullptr);
    // With just these five components there is no joint or script on the crate to pull its fall
    // away from the formula below.
    ASSERT_EQ(crate->GetGameObjectPtr()->GetComponentCount(), 5) << "Transform, mesh, renderer, box, body";
    // One frame, one fixed step: the frame time comes from the capture rate.
    TimeManager& time = *GetTimeManager();
    const float dt = time.GetFixedDeltaTime();
    time.SetCaptureFramerate(static_cast<int>(std::lround(1.0 / dt)));

    const float startY = 3.1f;
    // The ground's top plus half the crate's height: the centre should rest at -0.4.
    const float restY = -0.9f + 0.5f;
    // Steps are counted from this moment, so it must be read before the first frame of the loop.
    const double startTime = manager->GetSimulatedTime();
    int checked = 0;
    for (int frame = 0; frame < 600 && !crate->IsSleeping(); ++frame)
    {
        PlayerRunFrame();
        // The step count comes from simulated time and not from the frame index, so a frame that
        // ran no step or two steps is still compared with the right height. Rounding removes the
        // error of the summed float steps.
        const double steps = std::round((manager->GetSimulatedTime() - startTime) / dt);
        const double n = steps;
        // Each step updates the velocity first and then moves by the new velocity, so the drop
        // after n steps is g * dt * dt * (1 + 2 + ... + n). With dt = 0.02 and n = 10 that is 9.81
        // * 0.0004 * 55 = 0.216, giving y = 2.884.
        const double expected = startY - 9.81 * double(dt) * double(dt) * n * (n + 1.0) / 2.0;
        // The formula knows nothing of the ground, so comparing stops 0.05 above the rest height.
        // With dt = 0.02 the last step compared is 41, where the formula gives about -0.279; step
        // 42 gives -0.443.
        if (expected > restY + 0.05)
        {
            EXPECT_NEAR(crate->GetTransformPtr()->GetPosition().y, expected, 1e-3) << "step " << n;
            ++checked;
        }
    }
    // Without this the test could pass with hardly any height compared, for example if the crate
    // were already asleep.
    EXPECT_GT(checked, 10);
    EXPECT_TRUE(crate->IsSleeping());
    EXPECT_NEAR(crate->GetTransformPtr()->GetPosition().y, restY, 0.02f);
    time.SetCaptureFramerate(0);
    InProcessPlayer::Forget();
}

TEST(PhysicsSample, TheCratePassesTheGateWhoseScriptCountsOneEnterAndOneExit)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start();
    ASSERT_FALSE(HasFatalFailure());
    Rigidbody* crate = FindCrate();
    MonoBehaviour* gate = FindGateScript();
    ASSERT_NE(crate, nullptr);
    ASSERT_NE(gate, nullptr);
    ASSERT_EQ("Sample.TriggerCounter", gate->GetScriptFullClassName());
    auto* counter = reinterpret_cast<Sample::TriggerCounter*>(gate->GetInstance());
    ASSERT_NE(counter, nullptr);
    // Read before any frame runs, so the counts checked at the end belong to this fall alone.
    EXPECT_EQ(counter->m_Enters, 0);
    // One frame, one fixed step.
    TimeManager& time = *GetTimeManager();
    time.SetCaptureFramerate(static_cast<int>(std::lround(1.0 / time.GetFixedDeltaTime())));
    // Running on until the crate sleeps, and not just until it has passed, lets a second enter or
    // a late exit still show in the counts.
    for (int frame = 0; frame < 600 && !crate->IsSleeping(); ++frame)
        PlayerRunFrame();
    // Reset before the next assertion, which leaves the test at once if it fails.
    time.SetCaptureFramerate(0);
    ASSERT_TRUE(crate->IsSleeping());
    EXPECT_LT(crate->GetTransformPtr()->GetPosition().y, 0.0f) << "below the gate";
    EXPECT_EQ(counter->m_Enters, 1);
    EXPECT_EQ(counter->m_Exits, 1);
    InProcessPlayer::Forget();
}

// The player registers the physics module and, with the physics library, the
// raycast interface; shut-down takes both away.
TEST(PhysicsSample, BothPhysicsInterfacesAnswerFromStartUpUntilShutDown)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start();
    ASSERT_FALSE(HasFatalFailure());
    IRaycast* raycast = GetIRaycast();
    IPhysics* physics = GetIPhysics();
    ASSERT_NE(raycast, nullptr);
    ASSERT_NE(physics, nullptr);
    EXPECT_EQ(physics->GetGravity(), GetPhysicsManager()->GetGravity());

    // Straight down onto the ground's top at y = -0.9, away from the crate.
    RaycastHit hit;
    ASSERT_TRUE(raycast->Raycast(Vector3f(4.0f, 5.0f, 4.0f), Vector3f(0.0f, -1.0f, 0.0f), 0xFFFFFFFFu, 1, &hit,
                                 100.0f));
    EXPECT_NEAR(hit.point.y, -0.9f, 1e-5f);
    ASSERT_NE(raycast->GetHitGameObject(hit), nullptr);
    EXPECT_STREQ(raycast->GetHitGameObject(hit)->GetName(), "Ground");
    // The segment crosses the ground's top at -0.9 on its way from y = 0 to y = -2, and x = z = 4
    // lies within the half size of 5. One segment goes in, so one hit is expected.
    const CollisionRay segment{0, Vector3f(4.0f, 0.0f, 4.0f), Vector3f(4.0f, -2.0f, 4.0f)};
    CollisionHit segmentHit;
    ASSERT_EQ(raycast->Intersect(&segment, 1, &segmentHit, 0xFFFFFFFFu, true, 0), 1u);
    EXPECT_EQ(segmentHit.colliderInstanceID, FindGroundCollider()->GetInstanceID());

    // The request takes effect in the next frame, which shuts the engine down. The interfaces are
    // then fetched anew, because the pointers taken above must not be used after that.
    GetInputManager()->SetShouldQuit(true);
    PlayerRunFrame();
    EXPECT_FALSE(IsEngineInitialised());
    EXPECT_EQ(GetIRaycast(), nullptr);
    EXPECT_EQ(GetIPhysics(), nullptr);
    InProcessPlayer::Forget();
}
