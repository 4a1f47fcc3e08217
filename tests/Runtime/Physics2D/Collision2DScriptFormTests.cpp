// The script Collision2D of a reported 2D contact as each side receives it,
// in the scripting API's Collision2D and ContactPoint2D (the common class
// table finds them when the test environment loads).
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Runtime/Core/Callbacks/IPhysics2D.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Internal/CollisionListener2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Scripts/OrvixEngine/Collider2D.h"
#include "Scripts/OrvixEngine/Collision2D.h"
#include "Scripts/OrvixEngine/Object.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
using OrvixEngine::Collision2D;
using OrvixEngine::ContactPoint2D;

// Converts to the engine's vector type so that expected and actual values are compared as
// Vector2f.
Vector2f ToVector2(const OrvixEngine::Vector2& value)
{
    return Vector2f(value.x, value.y);
}

class Collision2DScriptFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The module comes first because Make reaches the converter through GetIPhysics2D.
        CreatePhysics2DModule();
        // The order fixes what each index of m_Objects means, and the tests rely on it: 0 is the
        // body, 1 and 2 are the colliders.
        const int classes[] = {Rigidbody2D::kClassID, BoxCollider2D::kClassID, BoxCollider2D::kClassID};
        for (int i = 0; i < 3; ++i)
        {
            m_Objects[i] = Object::CreateByClassID(classes[i], kInstanceIDNone, kMemBaseObject, kCreateObjectDefault);
            auto* wrapper = ScriptNew<OrvixEngine::Object>();
            // Links wrapper and native object in both directions. Each object gets a wrapper of
            // its own, so comparing against GetManagedWrapper tells the two colliders apart;
            // without wrappers those checks would compare against null.
            SetScriptingWrapperNativeObject(wrapper, m_Objects[i]->GetInstanceID(), m_Objects[i]);
            m_Objects[i]->SetManagedWrapper(wrapper);
        }
    }
    void TearDown() override
    {
        // The objects go before the module whose classes they belong to, the reverse of SetUp.
        for (Object* object : m_Objects)
            DestroyObjectNow(object);
        DestroyPhysics2DModule();
    }
    // Converts the record for the side its fromA selects, so the caller must set fromA before each
    // call.
    Collision2D* Make(const Collision2DRecord& record)
    {
        return static_cast<Collision2D*>(GetIPhysics2D()->CreateCollision2D(&record));
    }

    // Rigid body A; colliders A and B (B has no rigid body).
    Object* m_Objects[3] = {};
};
} // namespace

TEST_F(Collision2DScriptFormTest, EachSideSeesTheOtherWithVelocityAndNormalTurnedTowardsItself)
{
    Collision2DRecord record;
    record.rigidbodyA = static_cast<Rigidbody2D*>(m_Objects[0]);
    record.colliderA = static_cast<Collider2D*>(m_Objects[1]);
    record.colliderB = static_cast<Collider2D*>(m_Objects[2]);
    record.pointCount = 2;
    record.normal = Vector2f(0.0f, 1.0f);
    record.points[0] = Vector2f(1.0f, 2.0f);
    record.points[1] = Vector2f(3.0f, 4.0f);
    record.relativeVelocity = Vector2f(0.5f, -2.0f);
    record.enabled = 1;

    // Only fromA changes between the two calls, so every difference between the results comes from
    // the choice of side.
    record.fromA = 1;
    Collision2D* seenByA = Make(record);
    record.fromA = 0;
    Collision2D* seenByB = Make(record);
    ASSERT_NE(seenByA, nullptr);
    ASSERT_NE(seenByB, nullptr);

    // A sees the other side, B, which was given a collider but no rigid body.
    EXPECT_EQ(seenByA->m_Rigidbody, nullptr);
    EXPECT_EQ(seenByA->m_Collider, m_Objects[2]->GetManagedWrapper());
    EXPECT_EQ(seenByB->m_Rigidbody, m_Objects[0]->GetManagedWrapper());
    EXPECT_EQ(seenByB->m_Collider, m_Objects[1]->GetManagedWrapper());
    // The stored velocity (0.5, -2) reaches B unchanged and A negated, as (-0.5, 2).
    EXPECT_EQ(ToVector2(seenByA->m_RelativeVelocity), Vector2f(-0.5f, 2.0f));
    EXPECT_EQ(ToVector2(seenByB->m_RelativeVelocity), Vector2f(0.5f, -2.0f));
    EXPECT_EQ(seenByA->m_Enabled, 1);

    // Fatal checks, because the loop below indexes both arrays up to 2.
    ASSERT_EQ(seenByA->m_Contacts->Length(), 2);
    ASSERT_EQ(seenByB->m_Contacts->Length(), 2);
    for (int i = 0; i < 2; ++i)
    {
        const ContactPoint2D& a = seenByA->m_Contacts->At(i);
        const ContactPoint2D& b = seenByB->m_Contacts->At(i);
        // Points are world data shared by both sides: neither their values nor their order depend
        // on the receiver.
        EXPECT_EQ(ToVector2(a.m_Point), record.points[i]);
        EXPECT_EQ(ToVector2(b.m_Point), record.points[i]);
        // From B to A for A's side.
        EXPECT_EQ(ToVector2(a.m_Normal), Vector2f(0.0f, -1.0f));
        EXPECT_EQ(ToVector2(b.m_Normal), Vector2f(0.0f, 1.0f));
        // In a contact point m_Collider is the other side's collider and m_OtherCollider the
        // receiver's own, so the two swap between a and b.
        EXPECT_EQ(a.m_Collider, m_Objects[2]->GetManagedWrapper());
        EXPECT_EQ(a.m_OtherCollider, m_Objects[1]->GetManagedWrapper());
        EXPECT_EQ(b.m_Collider, m_Objects[1]->GetManagedWrapper());
        EXPECT_EQ(b.m_OtherCollider, m_Objects[2]->GetManagedWrapper());
    }

    // A trigger-like record without points: an empty array, never null.
    record.pointCount = 0;
    // The points array still holds the earlier values, so the empty result shows that pointCount
    // alone decides the length. The cleared enabled flag must come through as 0.
    record.enabled = 0;
    Collision2D* empty = Make(record);
    ASSERT_NE(empty, nullptr);
    ASSERT_NE(empty->m_Contacts, nullptr);
    EXPECT_EQ(empty->m_Contacts->Length(), 0);
    EXPECT_EQ(empty->m_Enabled, 0);
}
