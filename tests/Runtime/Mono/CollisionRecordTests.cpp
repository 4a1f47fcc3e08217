// Collision records as each side of one contact pair receives it, read back
// through the scripting API's Collision and ContactPoint (the common class
// table finds them when the test environment loads).
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Runtime/Core/Objects/EditorExtension.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Mono/CollisionRecord.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Scripts/OrvixEngine/Collider.h"
#include "Scripts/OrvixEngine/Collision.h"
#include "Scripts/OrvixEngine/Object.h"
#include "Scripts/OrvixEngine/Rigidbody.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
using OrvixEngine::Collision;
using OrvixEngine::ContactPoint;

// Makes collision records from a hand-built contact pair and reads them back through the
// script-side Collision and ContactPoint. The fixture supplies four plain native objects with
// managed wrappers to play the rigidbodies and colliders. The same pair is converted twice, once
// per receiving side, and each record must name the other side's objects. Relative velocity,
// contact normals and the order of collider IDs depend on the receiver, while contact positions
// and the impulse do not.
class CollisionRecordTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Taken by reference to the pointer, so the loop fills m_Objects itself.
        for (Object*& object : m_Objects)
        {
            object = Object::CreateByClassID(EditorExtension::kClassID, kInstanceIDNone,
                                             kMemBaseObject, kCreateObjectDefault);
            auto* wrapper = ScriptNew<OrvixEngine::Object>();
            // The link is made in both directions: the wrapper learns its native object here, and
            // the object learns its wrapper on the next line. The expected values are read through
            // the second link.
            SetScriptingWrapperNativeObject(wrapper, object->GetInstanceID(), object);
            object->SetManagedWrapper(wrapper);
        }
    }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyObjectNow(object);
    }
    static Vector3f ToVector(const OrvixEngine::Vector3& v) { return Vector3f(v.x, v.y, v.z); }
    static System::Object* Wrapper(Object* object) { return object->GetManagedWrapper(); }

    // Rigidbodies 0 and 1, colliders 2 and 3.
    Object* m_Objects[4] = {};
};

TEST_F(CollisionRecordTest, EachSideSeesTheOtherWithVelocityAndNormalsTurnedTowardsItself)
{
    // The second contact has no collider on side 1, which tests the ID written for a missing one.
    const CollisionContact contacts[] = {
        {Vector3f(1, 2, 3), Vector3f(0, 1, 0), {m_Objects[2], m_Objects[3]}},
        {Vector3f(4, 5, 6), Vector3f(0, 0, -1), {m_Objects[2], nullptr}},
    };
    // Side 1 has a collider but no rigidbody. The pair refers to the contacts array, so that array
    // has to stay alive for both conversions.
    CollisionContactPair pair = {{m_Objects[0], nullptr},
                                 {m_Objects[2], m_Objects[3]},
                                 false,
                                 Vector3f(0.5f, -2, 7),
                                 Vector3f(9, 8, 7),
                                 contacts,
                                 2};
    auto* first = reinterpret_cast<Collision*>(CreateCollisionRecord(pair));
    // Nothing else in the pair changes, so every difference between the two records comes from the
    // receiving side.
    pair.receiverIsSecond = true;
    auto* second = reinterpret_cast<Collision*>(CreateCollisionRecord(pair));
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);

    // The first side sees side 1: no rigidbody there.
    EXPECT_EQ(nullptr, first->m_Rigidbody);
    EXPECT_EQ(Wrapper(m_Objects[3]), first->m_Collider);
    EXPECT_EQ(Wrapper(m_Objects[0]), second->m_Rigidbody);
    EXPECT_EQ(Wrapper(m_Objects[2]), second->m_Collider);
    // The pair's velocity is stored as the second side sees it. The first side gets it negated:
    // (0.5, -2, 7) becomes (-0.5, 2, -7).
    EXPECT_EQ(Vector3f(-0.5f, 2, -7), ToVector(first->get_relativeVelocity()));
    EXPECT_EQ(Vector3f(0.5f, -2, 7), ToVector(second->get_relativeVelocity()));
    // The impulse is handed to both sides unchanged.
    EXPECT_EQ(Vector3f(9, 8, 7), ToVector(first->m_Impulse));
    EXPECT_EQ(Vector3f(9, 8, 7), ToVector(second->m_Impulse));

    // Both lengths are asserted first because the table below reads elements 0 and 1.
    ASSERT_EQ(2, first->get_contacts()->Length());
    ASSERT_EQ(2, second->get_contacts()->Length());
    const InstanceID collider0 = m_Objects[2]->GetInstanceID();
    const InstanceID collider1 = m_Objects[3]->GetInstanceID();
    // For the second side the normal (0, 1, 0) turns into (0, -1, 0) and the two IDs trade places.
    // A missing collider has ID 0, so in the second contact the first side has 0 as the other
    // collider and the second side has 0 as its own.
    const struct
    {
        ContactPoint point;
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
        EXPECT_EQ(c.position, ToVector(ContactPoint(c.point).get_point()));
        EXPECT_EQ(c.normal, ToVector(ContactPoint(c.point).get_normal()));
        EXPECT_EQ(c.self, c.point.m_ThisColliderInstanceID);
        EXPECT_EQ(c.other, c.point.m_OtherColliderInstanceID);
    }
}

TEST_F(CollisionRecordTest, APairWithoutContactsGivesAnEmptyArray)
{
    // No bodies, no colliders and a null contact pointer with a count of zero: the smallest pair
    // that must still give a record.
    const CollisionContactPair pair = {{nullptr, nullptr}, {nullptr, nullptr}, true,
                                       Vector3f(0, 0, 0),  Vector3f(0, 0, 0),  nullptr,
                                       0};
    auto* record = reinterpret_cast<Collision*>(CreateCollisionRecord(pair));
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(nullptr, record->m_Rigidbody);
    EXPECT_EQ(nullptr, record->m_Collider);
    // The array exists with length 0 and is not null, so a script can loop over the contacts
    // without testing for null first.
    ASSERT_NE(nullptr, record->m_Contacts);
    EXPECT_EQ(0, record->m_Contacts->Length());
}
} // namespace
