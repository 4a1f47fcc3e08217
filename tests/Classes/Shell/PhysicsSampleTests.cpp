// The sample's physics in the whole player: the settings come from the main
// data file, the "Ground" gets its box shape, and the player's fixed steps
// step the scene.
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Platform/PhysX/PxPhysicsAPI.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsWorld.h"
#include "tests/Classes/Shell/InProcessPlayer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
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
    EXPECT_EQ(GetPxScene()->getGravity().y, manager->GetGravity().y);
    EXPECT_EQ(GetPxScene()->getSimulationEventCallback(), manager);

    BoxCollider* ground = FindGroundCollider();
    ASSERT_NE(ground, nullptr);
    physx::PxShape* shape = ground->GetShape();
    ASSERT_NE(shape, nullptr);
    physx::PxBoxGeometry box;
    ASSERT_TRUE(shape->getBoxGeometry(box));
    EXPECT_NEAR(box.halfExtents.x, 5.0f, 1e-5f);
    EXPECT_NEAR(box.halfExtents.y, 0.1f, 1e-6f);
    EXPECT_NEAR(box.halfExtents.z, 5.0f, 1e-5f);
    EXPECT_EQ(shape->getActor()->getType(), physx::PxActorType::eRIGID_STATIC);
    EXPECT_NEAR(shape->getActor()->getGlobalPose().p.y, -1.0f, 1e-6f);

    for (int frame = 0; frame < 30; ++frame)
        PlayerRunFrame();
    EXPECT_GT(manager->GetSimulatedTime(), 0.0);
    InProcessPlayer::Forget();
}
