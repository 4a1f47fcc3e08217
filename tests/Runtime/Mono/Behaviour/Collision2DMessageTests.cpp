// A script handler that takes the scripting API's Collision2D is accepted by
// the script cache and receives the record the 2D physics module builds for
// its side of the pair.
#include "BehaviourTestSupport.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Core/Callbacks/IPhysics2D.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/GameObject/MessageData.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Internal/CollisionListener2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Scripts/OrvixEngine/Collider2D.h"
#include "Scripts/OrvixEngine/Collision2D.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"

#include <gtest/gtest.h>

namespace BehaviourTests
{
// Keeps the last record it was handed (static storage is scanned).
struct LandingCounter : OrvixEngine::MonoBehaviour
{
    static inline OrvixEngine::Collision2D* s_Last = nullptr;
    static inline int s_Calls = 0;
    void OnCollisionEnter2D(OrvixEngine::Collision2D* collision)
    {
        s_Last = collision;
        ++s_Calls;
    }
};
} // namespace BehaviourTests

namespace
{
ORVIX_SCRIPT_CLASS(BehaviourTests::LandingCounter, "BehaviourTests.dll", "BehaviourTests")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_METHODS(OnCollisionEnter2D);
}

class Collision2DMessage : public ::testing::Test
{
protected:
    void SetUp() override { CreatePhysics2DModule(); }
    // The static is cleared first so that it no longer keeps the last record alive. The world is
    // emptied before the physics module goes, since the colliders the test added come from that
    // module.
    void TearDown() override
    {
        BehaviourTests::LandingCounter::s_Last = nullptr;
        BehaviourTests::LandingCounter::s_Calls = 0;
        ResetBehaviourTestWorld();
        DestroyPhysics2DModule();
    }
    // A null from AddComponentByName passes through the cast unchanged, so the caller asserts on
    // both boxes before using them.
    static Collider2D* AddBox(Orvix::GameObject& gameObject)
    {
        return static_cast<Collider2D*>(AddComponentByName(gameObject, "BoxCollider2D", nullptr));
    }
};

TEST_F(Collision2DMessage, AHandlerTakingCollision2DReceivesTheOtherSidesRecord)
{
    // Opened before the script is added, so that a complaint about the handler's parameter type is
    // caught by the count below.
    ReportCapture reports;
    Orvix::GameObject* crate = CreateTestGameObject("Crate", true);
    Orvix::GameObject* ground = CreateTestGameObject("Ground", true);
    Collider2D* crateBox = AddBox(*crate);
    Collider2D* groundBox = AddBox(*ground);
    ASSERT_NE(nullptr, crateBox);
    ASSERT_NE(nullptr, groundBox);
    ASSERT_NE(nullptr, AddTestScript(*crate, TestScriptClass("LandingCounter")));
    EXPECT_EQ(0, reports.CountContaining("This message parameter has to be of type"));

    Collision2DRecord record;
    // The crate is side A and also the receiver, so its handler should see the pair from A: the
    // other collider is the ground, the velocity (0, 3) arrives as (0, -3) and the normal (0, -1)
    // as (0, 1).
    record.colliderA = crateBox;
    record.colliderB = groundBox;
    record.pointCount = 1;
    record.points[0] = Vector2f(0.0f, -0.5f);
    record.normal = Vector2f(0.0f, -1.0f);
    record.relativeVelocity = Vector2f(0.0f, 3.0f);
    record.enabled = 1;
    record.fromA = 1;
    // The message carries the address of a local record, so the handler has to run while this
    // scope is alive. Delivery is immediate, which the call count right after it confirms.
    MessageData data = MessageData::FromPointer(&record, kMessageParameterCollision2D);
    crate->DeliverMessage(kMessageOnCollisionEnter2D, data);

    ASSERT_EQ(1, BehaviourTests::LandingCounter::s_Calls);
    OrvixEngine::Collision2D* received = BehaviourTests::LandingCounter::s_Last;
    ASSERT_NE(nullptr, received);
    EXPECT_EQ(GetOrCreateManagedWrapper(groundBox), received->m_Collider);
    // Neither object was given a rigidbody, so there is none to report for the ground.
    EXPECT_EQ(nullptr, received->m_Rigidbody);
    EXPECT_TRUE(received->m_Enabled);
    EXPECT_EQ(-3.0f, received->m_RelativeVelocity.y) << "turned towards the receiver";
    ASSERT_EQ(1, received->m_Contacts->Length());
    EXPECT_EQ(1.0f, received->m_Contacts->At(0).m_Normal.y);
    // Within a contact the other collider is the receiver's own crate box, whereas m_Collider of
    // the whole record is the ground box.
    EXPECT_EQ(GetOrCreateManagedWrapper(crateBox), received->m_Contacts->At(0).m_OtherCollider);
}
} // namespace
