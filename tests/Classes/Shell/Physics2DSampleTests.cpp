// The sample's 2D physics in the whole player: the settings come from the
// main data file, the player's fixed steps step the 2D world, and "Crate2D"
// comes to rest on "Ground2D" and sleeps, its script counting one landing.
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Scripts/Sample/CollisionCounter2D.h"
#include "tests/Classes/Shell/InProcessPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// Returns the first listed component of class T whose game object has this name, or null when
// there is none, which the callers assert on. The game object is tested before the name, so a
// component without one is passed over. The cast is unchecked and relies on the list holding
// objects of T's class.
template <class T> T* FindNamed(const char* name)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    ListObjectsOfClass(T::kClassID, objects, false);
    for (Object* object : objects)
    {
        auto* component = static_cast<T*>(object);
        if (component->GetGameObjectPtr() != nullptr && std::strcmp(component->GetName(), name) == 0)
            return component;
    }
    return nullptr;
}
} // namespace

TEST(Physics2DSample, TheCrateLandsOnceOnTheGroundAndSleepsWithItsDepthKept)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start();
    // A fatal failure inside Start returns only from Start, so the test has to look for it here
    // and stop.
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(GetPhysics2DSettings(), nullptr) << "loaded from the main data file";
    ASSERT_EQ(GetIPhysics2D(), GetPhysics2DManager());
    ASSERT_NE(GetPhysics2DManager(), nullptr);

    BoxCollider2D* ground = FindNamed<BoxCollider2D>("Ground2D");
    Rigidbody2D* crate = FindNamed<Rigidbody2D>("Crate2D");
    ASSERT_NE(ground, nullptr);
    ASSERT_NE(crate, nullptr);
    ASSERT_EQ(ground->GetFixtures().size(), 1u);
    auto* crateBox = static_cast<BoxCollider2D*>(crate->GetGameObjectPtr()->QueryComponentDerivedFrom(
        BoxCollider2D::kClassID));
    ASSERT_NE(crateBox, nullptr);
    EXPECT_EQ(crateBox->GetAttachedRigidbody(), crate);
    MonoBehaviour* script = FindNamed<MonoBehaviour>("Crate2D");
    ASSERT_NE(script, nullptr);
    ASSERT_EQ(script->GetScriptFullClassName(), "Sample.CollisionCounter2D");
    // The cast checks nothing itself; the class name compared just above is what justifies reading
    // the instance as this type.
    auto* counter = reinterpret_cast<Sample::CollisionCounter2D*>(script->GetInstance());
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->m_Enters, 0);

    // One frame, one fixed step: the frame time comes from the capture rate.
    TimeManager& time = *GetTimeManager();
    // A fixed step of 0.02 s gives a rate of 50. Rounding keeps a quotient just under a whole
    // number from losing a frame per second.
    time.SetCaptureFramerate(static_cast<int>(std::lround(1.0 / time.GetFixedDeltaTime())));
    const float groundTop = ground->GetTransformPtr()->GetPosition().y + 0.1f;
    // Taken before any frame runs and compared exactly afterwards: the 2D simulation works in x
    // and y, so writing a pose back must leave the depth untouched.
    const float z = crate->GetTransformPtr()->GetPosition().z;
    // The bound ends the test if the crate never sleeps; the check after the loop tells the two
    // endings apart.
    for (int frame = 0; frame < 900 && !crate->IsSleeping(); ++frame)
        PlayerRunFrame();
    EXPECT_TRUE(crate->IsSleeping());
    EXPECT_NEAR(crate->GetTransformPtr()->GetPosition().y, groundTop + 0.5f, 0.03f);
    EXPECT_EQ(crate->GetTransformPtr()->GetPosition().z, z);
    // A bounce that broke contact and landed again would make this more than one.
    EXPECT_EQ(counter->m_Enters, 1);
    time.SetCaptureFramerate(0);
    InProcessPlayer::Forget();
}
