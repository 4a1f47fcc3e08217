// The physics module's script form of a collision, read back through the
// scripting API's Collision and ContactPoint (the common class table finds
// them when the test environment loads): side 1 sees the normals turned.
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Runtime/Core/Callbacks/IPhysics.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Manager/PhysicsEvents.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Module/PhysicsModule.h"
#include "Runtime/Physics/Rigidbody/Rigidbody.h"
#include "Scripts/OrvixEngine/Collision.h"
#include "Scripts/OrvixEngine/Object.h"

#include <gtest/gtest.h>

namespace
{
using OrvixEngine::Collision;
using OrvixEngine::ContactPoint;

// What the collider library installs at start-up, which this program does
// not run.
const PhysicsColliderCalls kColliderCalls = {
    [](const Collider& collider) { return collider.GetShape(); },
    [](const Collider& collider) { return collider.SupportsIsTrigger() && collider.GetIsTrigger(); },
    [](const Collider& collider) { return collider.GetAttachedRigidbody(); },
    [](Collider& collider) -> Orvix::Component& { return collider; },
    [](Rigidbody& body) -> Orvix::Component& { return body; },
};

// Creates a body and two colliders directly by class ID, gives each a script wrapper, and has the
// module convert a hand-filled collision record. No simulation runs, so every expected value comes
// from the record.
class PhysicsModuleScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Installed before any object is created and cleared only after all are destroyed, so the
        // calls are in place for the objects' whole life. The table is a namespace constant and
        // outlives the tests.
        PhysicsManager::SetColliderCalls(&kColliderCalls);
        CreatePhysicsModule();
        const int classes[] = {Rigidbody::kClassID, BoxCollider::kClassID, BoxCollider::kClassID};
        for (int i = 0; i < 3; ++i)
        {
            m_Objects[i] = Object::CreateByClassID(classes[i], kInstanceIDNone, kMemBaseObject, kCreateObjectDefault);
            ASSERT_NE(m_Objects[i], nullptr);
            auto* wrapper = ScriptNew<OrvixEngine::Object>();
            // The link is made both ways: the wrapper learns its native object here, and the
            // object learns its wrapper on the next line. Wrapper() later returns that same
            // pointer for comparison.
            SetScriptingWrapperNativeObject(wrapper, m_Objects[i]->GetInstanceID(), m_Objects[i]);
            m_Objects[i]->SetManagedWrapper(wrapper);
        }
    }
    void TearDown() override
    {
        for (Object* object : m_Objects)
        {
            // An assertion that fails in SetUp leaves the later entries null, and TearDown still
            // runs.
            if (object != nullptr)
                DestroyObjectNow(object);
        }
        DestroyPhysicsModule();
        PhysicsManager::SetColliderCalls(nullptr);
    }
    static Vector3f ToVector(const OrvixEngine::Vector3& v) { return Vector3f(v.x, v.y, v.z); }
    void* Wrapper(int object) const { return m_Objects[object]->GetManagedWrapper(); }

    // Rigid body 0 and its collider 1 on side 0; collider 2 alone on side 1.
    Object* m_Objects[3] = {};
};
} // namespace

TEST_F(PhysicsModuleScriptTest, EachSideGetsTheOtherAndSideOneTheNormalsTurned)
{
    PhysicsCollisionRecord record;
    // Only side 0 gets a body. The entry for side 1 stays empty, which is why the receiver on side
    // 0 must see a null rigid body.
    record.bodies[0] = static_cast<Rigidbody*>(m_Objects[0]);
    record.colliders[0] = static_cast<Collider*>(m_Objects[1]);
    record.colliders[1] = static_cast<Collider*>(m_Objects[2]);
    record.relativeVelocity = Vector3f(1.0f, 2.0f, 3.0f);
    record.pointCount = 2;
    // The two normals lie on different axes, so mixing up the points would show as well as a
    // missing turn.
    record.points[0] = {Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f)};
    record.points[1] = {Vector3f(2.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, -1.0f)};

    IPhysics& physics = *GetIPhysics();
    // The same record is converted once for each side; receiverSide alone decides whose view the
    // script object shows.
    record.receiverSide = 0;
    auto* side0 = reinterpret_cast<Collision*>(physics.ConvertCollisionToScript(record));
    record.receiverSide = 1;
    auto* side1 = reinterpret_cast<Collision*>(physics.ConvertCollisionToScript(record));
    ASSERT_NE(side0, nullptr);
    ASSERT_NE(side1, nullptr);

    // Each receiver is given the other side's parts: side 0 gets collider 2, and side 1 gets
    // collider 1 with body 0.
    EXPECT_EQ(Wrapper(2), static_cast<void*>(side0->m_Collider));
    EXPECT_EQ(nullptr, side0->m_Rigidbody);
    EXPECT_EQ(Wrapper(1), static_cast<void*>(side1->m_Collider));
    EXPECT_EQ(Wrapper(0), static_cast<void*>(side1->m_Rigidbody));
    // The velocity turns for the opposite side from the normals: side 0 gets it negated, side 1 as
    // recorded.
    EXPECT_EQ(ToVector(side0->get_relativeVelocity()), Vector3f(-1.0f, -2.0f, -3.0f));
    EXPECT_EQ(ToVector(side1->get_relativeVelocity()), Vector3f(1.0f, 2.0f, 3.0f));
    ASSERT_EQ(side0->get_contacts()->Length(), 2);
    ASSERT_EQ(side1->get_contacts()->Length(), 2);
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        const Vector3f normal = record.points[i].normal;
        EXPECT_EQ(ToVector(ContactPoint(side0->m_Contacts->At(i)).get_normal()), normal);
        // For point 0 the recorded normal (0, 1, 0) reads (0, -1, 0) on side 1. Positions are the
        // same for both sides.
        EXPECT_EQ(ToVector(ContactPoint(side1->m_Contacts->At(i)).get_normal()), -normal);
        EXPECT_EQ(ToVector(ContactPoint(side1->m_Contacts->At(i)).get_point()), record.points[i].position);
    }
}
