// Collision records as each side of one contact pair receives it, with
// stand-ins for the scripting API's collision and contact point classes
// (MonoTestClasses.h; the common class table finds them when the test
// environment loads).
#include "MonoTestClasses.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Core/Objects/EditorExtension.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Mono/CollisionRecord.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Scripts/OrvixEngine/Object.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
using MonoTests::Body;
using MonoTests::Float3;
using OrvixEngine::Collision;
using OrvixEngine::ContactPoint;

const ScriptClassRegistration<Float3> s_Float3("MonoTests.dll", "MonoTests", "Float3",
                                               [](ScriptClassBuilder<Float3>& builder)
                                               {
                                                   builder.Field("x", &Float3::x);
                                                   builder.Field("y", &Float3::y);
                                                   builder.Field("z", &Float3::z);
                                               });
const ScriptClassRegistration<Body>
    s_Body("MonoTests.dll", "MonoTests", "Body",
           [](ScriptClassBuilder<Body>& builder) { builder.Parent<OrvixEngine::Object>(); });
const ScriptClassRegistration<ContactPoint> s_ContactPoint(
    "OrvixEngine.dll", "OrvixEngine", "ContactPoint",
    [](ScriptClassBuilder<ContactPoint>& builder)
    {
        builder.Field("m_Point", &ContactPoint::m_Point);
        builder.Field("m_Normal", &ContactPoint::m_Normal);
        builder.Field("m_ThisColliderInstanceID", &ContactPoint::m_ThisColliderInstanceID);
        builder.Field("m_OtherColliderInstanceID", &ContactPoint::m_OtherColliderInstanceID);
    });
const ScriptClassRegistration<Collision>
    s_Collision("OrvixEngine.dll", "OrvixEngine", "Collision",
                [](ScriptClassBuilder<Collision>& builder)
                {
                    builder.Field("m_Impulse", &Collision::m_Impulse);
                    builder.Field("m_RelativeVelocity", &Collision::m_RelativeVelocity);
                    builder.Field("m_Rigidbody", &Collision::m_Rigidbody);
                    builder.Field("m_Collider", &Collision::m_Collider);
                    builder.Field("m_Contacts", &Collision::m_Contacts);
                });

class CollisionRecordTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (Object*& object : m_Objects)
        {
            object = Object::CreateByClassID(EditorExtension::kClassID, kInstanceIDNone,
                                             kMemBaseObject, kCreateObjectDefault);
            Body* wrapper = ScriptNew<Body>();
            SetScriptingWrapperNativeObject(wrapper, object->GetInstanceID(), object);
            object->SetManagedWrapper(wrapper);
        }
    }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyObjectNow(object);
    }
    static Vector3f ToVector(const Float3& v) { return Vector3f(v.x, v.y, v.z); }

    // Rigidbodies 0 and 1, colliders 2 and 3.
    Object* m_Objects[4] = {};
};

TEST_F(CollisionRecordTest, EachSideSeesTheOtherWithVelocityAndNormalsTurnedTowardsItself)
{
    const CollisionContact contacts[] = {
        {Vector3f(1, 2, 3), Vector3f(0, 1, 0), {m_Objects[2], m_Objects[3]}},
        {Vector3f(4, 5, 6), Vector3f(0, 0, -1), {m_Objects[2], nullptr}},
    };
    CollisionContactPair pair = {{m_Objects[0], nullptr},
                                 {m_Objects[2], m_Objects[3]},
                                 false,
                                 Vector3f(0.5f, -2, 7),
                                 Vector3f(9, 8, 7),
                                 contacts,
                                 2};
    auto* first = reinterpret_cast<Collision*>(CreateCollisionRecord(pair));
    pair.receiverIsSecond = true;
    auto* second = reinterpret_cast<Collision*>(CreateCollisionRecord(pair));
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);

    // The first side sees side 1: no rigidbody there.
    EXPECT_EQ(nullptr, first->m_Rigidbody);
    EXPECT_EQ(m_Objects[3]->GetManagedWrapper(), first->m_Collider);
    EXPECT_EQ(m_Objects[0]->GetManagedWrapper(), second->m_Rigidbody);
    EXPECT_EQ(m_Objects[2]->GetManagedWrapper(), second->m_Collider);
    EXPECT_EQ(Vector3f(-0.5f, 2, -7), ToVector(first->m_RelativeVelocity));
    EXPECT_EQ(Vector3f(0.5f, -2, 7), ToVector(second->m_RelativeVelocity));
    EXPECT_EQ(Vector3f(9, 8, 7), ToVector(first->m_Impulse));
    EXPECT_EQ(Vector3f(9, 8, 7), ToVector(second->m_Impulse));

    ASSERT_EQ(2, first->m_Contacts->Length());
    ASSERT_EQ(2, second->m_Contacts->Length());
    const InstanceID collider0 = m_Objects[2]->GetInstanceID();
    const InstanceID collider1 = m_Objects[3]->GetInstanceID();
    const struct
    {
        const ContactPoint& point;
        Vector3f position;
        Vector3f normal;
        InstanceID self;
        InstanceID other;
    } cases[] = {
        {first->m_Contacts->At(0), Vector3f(1, 2, 3), Vector3f(0, 1, 0), collider0, collider1},
        {first->m_Contacts->At(1), Vector3f(4, 5, 6), Vector3f(0, 0, -1), collider0, 0},
        {second->m_Contacts->At(0), Vector3f(1, 2, 3), Vector3f(0, -1, 0), collider1, collider0},
        {second->m_Contacts->At(1), Vector3f(4, 5, 6), Vector3f(0, 0, 1), 0, collider0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.position, ToVector(c.point.m_Point));
        EXPECT_EQ(c.normal, ToVector(c.point.m_Normal));
        EXPECT_EQ(c.self, c.point.m_ThisColliderInstanceID);
        EXPECT_EQ(c.other, c.point.m_OtherColliderInstanceID);
    }
}

TEST_F(CollisionRecordTest, APairWithoutContactsGivesAnEmptyArray)
{
    const CollisionContactPair pair = {{nullptr, nullptr}, {nullptr, nullptr}, true,
                                       Vector3f(0, 0, 0),  Vector3f(0, 0, 0),  nullptr,
                                       0};
    auto* record = reinterpret_cast<Collision*>(CreateCollisionRecord(pair));
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(nullptr, record->m_Rigidbody);
    EXPECT_EQ(nullptr, record->m_Collider);
    ASSERT_NE(nullptr, record->m_Contacts);
    EXPECT_EQ(0, record->m_Contacts->Length());
}
} // namespace
