// The sample's player in the whole player: its CharacterController lands on
// the ground and its "Walker" script walks it to the crate, which stops it
// (the crate is taller than the step offset), counting the controller's
// hits on the way.
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Physics/CharacterController/CharacterController.h"
#include "Runtime/Physics/Rigidbody/Rigidbody.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Scripts/Sample/Walker.h"
#include "tests/Classes/Shell/InProcessPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
template <class T> T* FindCharacterSampleComponent(int classID, const char* name)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    ListObjectsOfClass(classID, objects, false);
    for (Object* object : objects)
    {
        auto* component = static_cast<T*>(object);
        if (component->GetGameObjectPtr() != nullptr && std::strcmp(component->GetName(), name) == 0)
            return component;
    }
    return nullptr;
}
} // namespace

TEST(CharacterSample, ThePlayerLandsAndWalksToTheCrateCountingItsHits)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start();
    ASSERT_FALSE(HasFatalFailure());
    auto* controller = FindCharacterSampleComponent<CharacterController>(CharacterController::kClassID, "Player");
    auto* walker = FindCharacterSampleComponent<MonoBehaviour>(MonoBehaviour::kClassID, "Player");
    auto* crate = FindCharacterSampleComponent<Rigidbody>(Rigidbody::kClassID, "Crate");
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(walker, nullptr);
    ASSERT_NE(crate, nullptr);
    ASSERT_NE(controller->GetController(), nullptr);
    EXPECT_EQ(controller->GetHeight(), 1.0f);
    EXPECT_EQ(controller->GetRadius(), 0.3f);
    ASSERT_EQ("Sample.Walker", walker->GetScriptFullClassName());
    auto* script = reinterpret_cast<Sample::Walker*>(walker->GetInstance());
    ASSERT_NE(script, nullptr);

    TimeManager& time = *GetTimeManager();
    time.SetCaptureFramerate(60);
    Transform& player = *controller->GetTransformPtr();
    // Standing on the ground's top (y = -0.9): the capsule's half height
    // and the skin below its centre.
    const float standingY = -0.9f + 0.5f + 0.08f;
    bool landed = false;
    for (int frame = 0; frame < 360; ++frame)
    {
        PlayerRunFrame();
        landed = landed || std::fabs(player.GetPosition().y - standingY) < 0.01f;
    }
    time.SetCaptureFramerate(0);
    EXPECT_TRUE(landed);
    const Vector3f at = player.GetPosition();
    const Vector3f crateAt = crate->GetTransformPtr()->GetPosition();
    EXPECT_NEAR(at.y, standingY, 0.01f) << "on the ground, not on the crate";
    // At the crate's face (half size 0.5) with the radius and the skin
    // between, not inside it.
    const float gap = std::sqrt((crateAt.x - at.x) * (crateAt.x - at.x) + (crateAt.z - at.z) * (crateAt.z - at.z));
    EXPECT_NEAR(gap, 0.5f + 0.3f + 0.08f, 0.05f);
    EXPECT_GE(script->m_Hits, 1);
    InProcessPlayer::Forget();
}
