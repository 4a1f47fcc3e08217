// The 3D physics API of scripts: the defaults each short query form fills in,
// the one crossing into the engine, the hit record read back, and the value
// properties going through locals. Recording bodies stand in for the physics
// bindings, which nobody registers here.
#include "Scripts/OrvixEngine/Collider.h"
#include "Scripts/OrvixEngine/Physics.h"
#include "Scripts/OrvixEngine/Rigidbody.h"

#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace
{
using OrvixEngine::CharacterController;
using OrvixEngine::Collider;
using OrvixEngine::CollisionFlags;
using OrvixEngine::ForceMode;
using OrvixEngine::Physics;
using OrvixEngine::QueryTriggerInteraction;
using OrvixEngine::Quaternion;
using OrvixEngine::Ray;
using OrvixEngine::RaycastHit;
using OrvixEngine::Rigidbody;
using OrvixEngine::Vector3;

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// What the last query body was handed.
struct PhysicsQueryCall
{
    // Points at a string literal, so it stays valid after the body returns. Null means that no
    // recording body has run since the last reset.
    const char* body = nullptr;
    // The three vectors are shared by all bodies and change meaning with them: first is a ray
    // origin, a sphere centre, a capsule end, a force or a motion.
    Vector3 first{};
    Vector3 second{};
    Vector3 third{};
    float radius = 0.0f;
    float maxDistance = 0.0f;
    std::int32_t layerMask = 0;
    QueryTriggerInteraction query = QueryTriggerInteraction::Collide;
    // Held as the common base type so that rigid bodies, colliders and character controllers all
    // fit; tests compare it by address only.
    System::Object* receiver = nullptr;
    // Starts at -1 because 0 is a real force mode and could not be told from a call that never
    // came.
    std::int32_t mode = -1;
    // Counts crossings, so a form that reached the engine twice, or not at all, would be noticed.
    std::int32_t calls = 0;
};
PhysicsQueryCall g_PhysicsCall;
// The record the raycast bodies write on a hit.
RaycastHit g_WrittenHit{};

// Sets only the name and the count. Fields a body does not write keep the values of an earlier
// call until the test resets g_PhysicsCall.
void RecordQuery(const char* body)
{
    g_PhysicsCall.body = body;
    ++g_PhysicsCall.calls;
}

// The return value depends on the prepared record: with a collider in g_WrittenHit the cast hits,
// and with the cleared record it misses. The record is copied out in both cases.
std::int32_t RecordRaycast(Vector3* origin, Vector3* direction, RaycastHit* hit, float maxDistance,
                           std::int32_t layerMask, QueryTriggerInteraction query)
{
    RecordQuery("Raycast");
    g_PhysicsCall.first = *origin;
    g_PhysicsCall.second = *direction;
    g_PhysicsCall.maxDistance = maxDistance;
    g_PhysicsCall.layerMask = layerMask;
    g_PhysicsCall.query = query;
    *hit = g_WrittenHit;
    return hit->m_Collider != nullptr ? 1 : 0;
}

ScriptArray<RaycastHit>* RecordRaycastAll(Vector3* origin, Vector3* direction, float maxDistance,
                                          std::int32_t layerMask, QueryTriggerInteraction query)
{
    RecordQuery("RaycastAll");
    g_PhysicsCall.first = *origin;
    g_PhysicsCall.second = *direction;
    g_PhysicsCall.maxDistance = maxDistance;
    g_PhysicsCall.layerMask = layerMask;
    g_PhysicsCall.query = query;
    // An empty array rather than null, so the caller receives a real object with nothing in it.
    return ScriptArrayNew<RaycastHit>(0);
}

ScriptArray<Collider*>* RecordOverlapSphere(Vector3* position, float radius,
                                            std::int32_t layerMask, QueryTriggerInteraction query)
{
    RecordQuery("OverlapSphere");
    g_PhysicsCall.first = *position;
    g_PhysicsCall.radius = radius;
    g_PhysicsCall.layerMask = layerMask;
    g_PhysicsCall.query = query;
    return ScriptArrayNew<Collider*>(0);
}

ScriptArray<RaycastHit>* RecordCapsuleCastAll(Vector3* point1, Vector3* point2, float radius,
                                              Vector3* direction, float maxDistance,
                                              std::int32_t layerMask,
                                              QueryTriggerInteraction query)
{
    RecordQuery("CapsuleCastAll");
    // Both capsule ends and the direction are kept apart, which lets a test see that a sphere
    // sweep passes the same point twice.
    g_PhysicsCall.first = *point1;
    g_PhysicsCall.second = *point2;
    g_PhysicsCall.third = *direction;
    g_PhysicsCall.radius = radius;
    g_PhysicsCall.maxDistance = maxDistance;
    g_PhysicsCall.layerMask = layerMask;
    g_PhysicsCall.query = query;
    return ScriptArrayNew<RaycastHit>(0);
}

void RecordAddForceAtPosition(Rigidbody* self, Vector3* force, Vector3* position, ForceMode mode)
{
    RecordQuery("AddForceAtPosition");
    g_PhysicsCall.receiver = self;
    g_PhysicsCall.first = *force;
    g_PhysicsCall.second = *position;
    // Stored as a plain number so that the test can check the value itself: 0 for the default and
    // 1 for an impulse.
    g_PhysicsCall.mode = static_cast<std::int32_t>(mode);
}

// The body's velocity as the engine keeps it.
Vector3 g_BodyVelocity{};
void RecordGetVelocity(Rigidbody*, Vector3* value)
{
    *value = g_BodyVelocity;
}
// Copies the value behind the pointer, and the getter body above reads the same variable. A set
// followed by a get therefore passes through both crossings.
void RecordSetVelocity(Rigidbody*, Vector3* value)
{
    g_BodyVelocity = *value;
}

// Null unless a test sets it; SetUp clears it, so a body cannot leak into the next test.
Rigidbody* g_AttachedBody = nullptr;
Rigidbody* RecordAttachedRigidbody(Collider* self)
{
    RecordQuery("attachedRigidbody");
    g_PhysicsCall.receiver = self;
    return g_AttachedBody;
}

// Reports a hit every time and writes only the collider, naming the receiver itself. A test can
// thus recognise the component again in the hit record.
std::int32_t RecordColliderRaycast(Collider* self, Ray* ray, RaycastHit* hit, float maxDistance)
{
    RecordQuery("Collider.Raycast");
    g_PhysicsCall.receiver = self;
    g_PhysicsCall.first = ray->m_Origin;
    g_PhysicsCall.second = ray->m_Direction;
    g_PhysicsCall.maxDistance = maxDistance;
    hit->m_Collider = self;
    return 1;
}

CollisionFlags RecordMove(CharacterController* self, Vector3* motion)
{
    RecordQuery("Move");
    g_PhysicsCall.receiver = self;
    g_PhysicsCall.first = *motion;
    // A non-default flag, so the test can see that the return value crosses back.
    return CollisionFlags::Below;
}

class PhysicsScriptApi : public ::testing::Test
{
protected:
    // Runs once for the suite and binds each full script name to its recording body. The
    // value-type members are registered under INTERNAL names and take their vectors by pointer,
    // while get_attachedRigidbody keeps its plain name.
    static void SetUpTestSuite()
    {
        const struct
        {
            const char* name;
            // The function types are lost in this cast, so a parameter changed in a body above
            // must be changed in the matching wrapper declaration too; the compiler will not
            // notice a mismatch.
            const void* body;
        } bodies[] = {
            {"OrvixEngine.Physics::INTERNAL_CALL_Internal_Raycast", (const void*)&RecordRaycast},
            {"OrvixEngine.Physics::INTERNAL_CALL_RaycastAll", (const void*)&RecordRaycastAll},
            {"OrvixEngine.Physics::INTERNAL_CALL_OverlapSphere", (const void*)&RecordOverlapSphere},
            {"OrvixEngine.Physics::INTERNAL_CALL_CapsuleCastAll",
             (const void*)&RecordCapsuleCastAll},
            {"OrvixEngine.Rigidbody::INTERNAL_CALL_AddForceAtPosition",
             (const void*)&RecordAddForceAtPosition},
            {"OrvixEngine.Rigidbody::INTERNAL_get_velocity", (const void*)&RecordGetVelocity},
            {"OrvixEngine.Rigidbody::INTERNAL_set_velocity", (const void*)&RecordSetVelocity},
            {"OrvixEngine.Collider::get_attachedRigidbody", (const void*)&RecordAttachedRigidbody},
            {"OrvixEngine.Collider::INTERNAL_CALL_Internal_Raycast",
             (const void*)&RecordColliderRaycast},
            {"OrvixEngine.CharacterController::INTERNAL_CALL_Move", (const void*)&RecordMove},
        };
        for (const auto& entry : bodies)
            RegisterInternalCall(entry.name, entry.body);
    }
    void SetUp() override
    {
        // Assigning an empty value brings back the member defaults, including mode -1 and query
        // Collide, and not plain zeros. g_BodyVelocity is left alone, so a test must set a
        // velocity before reading it.
        g_PhysicsCall = {};
        g_WrittenHit = {};
        g_AttachedBody = nullptr;
    }

    static Ray MakeRay(Vector3 origin, Vector3 direction)
    {
        Ray ray{};
        // The constructor scales the direction to length 1, which the tests below rely on: (0, 4,
        // 0) is expected to arrive as (0, 1, 0).
        ray.Ctor(origin, direction);
        return ray;
    }
    static void ExpectVector(Vector3 expected, Vector3 actual, const char* what)
    {
        // Compares exactly, component by component, since the values used are small whole numbers
        // that pass through unrounded.
        EXPECT_EQ(expected.x, actual.x) << what;
        EXPECT_EQ(expected.y, actual.y) << what;
        EXPECT_EQ(expected.z, actual.z) << what;
    }
};

TEST_F(PhysicsScriptApi, EveryRaycastFormCrossesOnceWithItsDefaults)
{
    const Vector3 origin{1.0f, 2.0f, 3.0f};
    const Vector3 up{0.0f, 1.0f, 0.0f};
    // The direction has length 4 on purpose. The ray forms must deliver the same unit vector that
    // the origin forms are given directly, so one expectation serves all rows.
    const Ray ray = MakeRay(origin, Vector3{0.0f, 4.0f, 0.0f});
    const auto kIgnore = QueryTriggerInteraction::Ignore;
    const auto kGlobal = QueryTriggerInteraction::UseGlobal;
    RaycastHit hit{};
    const struct
    {
        const char* form;
        // Every form gets the same argument list and ignores what it does not need. The lambdas
        // capture nothing and so convert to this plain function pointer.
        bool (*cast)(Ray, Vector3, Vector3, RaycastHit&);
        float maxDistance;
        // The default mask of -5 has every bit set except bit 2, since -5 is the complement of 4.
        // A row that passes 7 shows that an explicit mask, which includes that bit, is not
        // altered.
        std::int32_t layerMask;
        // Omitting the argument must give UseGlobal. The recorder starts out with Collide, so a
        // value that never arrived would not match either expected result.
        QueryTriggerInteraction query;
    } cases[] = {
        {"origin, full", [](Ray, Vector3 o, Vector3 d, RaycastHit& h)
         { return Physics::Raycast(o, d, h, 9.0f, 7, QueryTriggerInteraction::Ignore); },
         9.0f, 7, kIgnore},
        {"origin, mask", [](Ray, Vector3 o, Vector3 d, RaycastHit& h)
         { return Physics::Raycast(o, d, h, 9.0f, 7); }, 9.0f, 7, kGlobal},
        {"origin, distance", [](Ray, Vector3 o, Vector3 d, RaycastHit& h)
         { return Physics::Raycast(o, d, h, 9.0f); }, 9.0f, -5, kGlobal},
        {"ray, full", [](Ray r, Vector3, Vector3, RaycastHit& h)
         { return Physics::Raycast(r, h, 9.0f, 7, QueryTriggerInteraction::Ignore); },
         9.0f, 7, kIgnore},
        {"ray, mask", [](Ray r, Vector3, Vector3, RaycastHit& h)
         { return Physics::Raycast(r, h, 9.0f, 7); }, 9.0f, 7, kGlobal},
        {"ray, distance", [](Ray r, Vector3, Vector3, RaycastHit& h)
         { return Physics::Raycast(r, h, 9.0f); }, 9.0f, -5, kGlobal},
        {"ray only", [](Ray r, Vector3, Vector3, RaycastHit& h) { return Physics::Raycast(r, h); },
         kInfinity, -5, kGlobal},
    };
    for (const auto& c : cases)
    {
        // Reset for every row, so that the count of 1 and the recorded arguments belong to this
        // form alone.
        g_PhysicsCall = {};
        // SetUp cleared g_WrittenHit, so there is no collider and each form must answer false even
        // though the body did run.
        EXPECT_FALSE(c.cast(ray, origin, up, hit)) << c.form << ": no collider, no hit";
        EXPECT_EQ(1, g_PhysicsCall.calls) << c.form;
        EXPECT_EQ(c.maxDistance, g_PhysicsCall.maxDistance) << c.form;
        EXPECT_EQ(c.layerMask, g_PhysicsCall.layerMask) << c.form;
        EXPECT_EQ(c.query, g_PhysicsCall.query) << c.form;
        ExpectVector(origin, g_PhysicsCall.first, c.form);
        ExpectVector(up, g_PhysicsCall.second, c.form);
    }
}

TEST_F(PhysicsScriptApi, TheAllHitsAndSweepFormsFillTheirDefaults)
{
    const Vector3 origin{1.0f, 2.0f, 3.0f};
    const Ray ray = MakeRay(origin, Vector3{0.0f, 0.0f, 2.0f});
    const Vector3 forward{0.0f, 0.0f, 1.0f};

    ScriptArray<RaycastHit>* hits = Physics::RaycastAll(ray, 4.0f);
    ASSERT_NE(nullptr, hits);
    EXPECT_STREQ("RaycastAll", g_PhysicsCall.body);
    EXPECT_EQ(-5, g_PhysicsCall.layerMask);
    EXPECT_EQ(QueryTriggerInteraction::UseGlobal, g_PhysicsCall.query);
    // The ray was built with (0, 0, 2) and must cross as the unit vector.
    ExpectVector(forward, g_PhysicsCall.second, "ray direction");
    Physics::RaycastAll(ray, 4.0f, 3);
    // No reset is needed before this call, because the body overwrites the mask each time it runs.
    EXPECT_EQ(3, g_PhysicsCall.layerMask);

    // A sphere sweep is a capsule sweep with both ends at the ray's origin.
    Physics::SphereCastAll(ray, 0.5f, 6.0f);
    EXPECT_STREQ("CapsuleCastAll", g_PhysicsCall.body);
    // Both ends equal the origin, so the capsule has no length and only the radius of 0.5 gives it
    // a shape.
    ExpectVector(origin, g_PhysicsCall.first, "point1");
    ExpectVector(origin, g_PhysicsCall.second, "point2");
    ExpectVector(forward, g_PhysicsCall.third, "direction");
    EXPECT_EQ(0.5f, g_PhysicsCall.radius);
    EXPECT_EQ(6.0f, g_PhysicsCall.maxDistance);
    EXPECT_EQ(-5, g_PhysicsCall.layerMask);
    EXPECT_EQ(QueryTriggerInteraction::UseGlobal, g_PhysicsCall.query);

    // Overlaps look at every layer, unlike the raycasts.
    Physics::OverlapSphere(origin, 2.0f);
    EXPECT_STREQ("OverlapSphere", g_PhysicsCall.body);
    // -1 has all 32 bits set, while the raycast default of -5 leaves out bit 2.
    EXPECT_EQ(-1, g_PhysicsCall.layerMask);
    EXPECT_EQ(2.0f, g_PhysicsCall.radius);
    EXPECT_EQ(QueryTriggerInteraction::UseGlobal, g_PhysicsCall.query);
}

TEST_F(PhysicsScriptApi, AHitRecordReadsBackAndItsBodyNeedsALiveCollider)
{
    auto* collider = ScriptNew<Collider>();
    // Any non-null pointer makes the collider count as live. It is only tested for null here, so
    // the made-up address must never be followed.
    collider->m_CachedPtr = reinterpret_cast<void*>(0x1000);
    auto* body = ScriptNew<Rigidbody>();
    g_AttachedBody = body;
    // In order: point, normal, face ID, distance, a pair this test does not read back, and the
    // collider. The collider is what turns the cast below into a hit.
    g_WrittenHit = {{1.0f, 2.0f, 3.0f}, {0.0f, 1.0f, 0.0f}, -1, 4.5f, {0.25f, 0.75f}, collider};

    RaycastHit hit{};
    // Stops the test on a miss, because the checks below read the record that the hit fills.
    ASSERT_TRUE(Physics::Raycast(MakeRay(Vector3{}, Vector3{1.0f, 0.0f, 0.0f}), hit));
    ExpectVector(Vector3{1.0f, 2.0f, 3.0f}, hit.get_point(), "point");
    ExpectVector(Vector3{0.0f, 1.0f, 0.0f}, hit.get_normal(), "normal");
    EXPECT_EQ(4.5f, hit.get_distance());
    EXPECT_EQ(collider, hit.get_collider());
    EXPECT_EQ(-1, hit.m_FaceID);
    // The record holds no rigid body; the getter asks the collider for the one attached to it.
    EXPECT_EQ(body, hit.get_rigidbody());
    EXPECT_EQ(collider, g_PhysicsCall.receiver) << "asked the collider for its body";

    // Nothing hit, or the collider destroyed since: null without asking.
    g_PhysicsCall = {};
    RaycastHit nothing{};
    EXPECT_EQ(nullptr, nothing.get_rigidbody());
    EXPECT_EQ(nullptr, nothing.get_collider());
    // Clearing the pointer destroys the collider in the eyes of scripts. The hit still refers to
    // the wrapper, but its rigid body must now be null.
    collider->m_CachedPtr = nullptr;
    EXPECT_EQ(nullptr, hit.get_rigidbody());
    // The record was reset before these checks, so 0 proves that neither the empty hit nor the
    // dead collider led to a crossing.
    EXPECT_EQ(0, g_PhysicsCall.calls);
}

TEST_F(PhysicsScriptApi, ComponentMembersPassTheirReceiverAndValuesByAddress)
{
    auto* body = ScriptNew<Rigidbody>();
    // The short form leaves out the mode and must pass 0 itself; the next call passes Impulse,
    // which is 1.
    body->AddForceAtPosition(Vector3{1.0f, 0.0f, 0.0f}, Vector3{0.0f, 2.0f, 0.0f});
    EXPECT_STREQ("AddForceAtPosition", g_PhysicsCall.body);
    EXPECT_EQ(body, g_PhysicsCall.receiver);
    EXPECT_EQ(0, g_PhysicsCall.mode) << "the plain force mode";
    ExpectVector(Vector3{0.0f, 2.0f, 0.0f}, g_PhysicsCall.second, "position");
    body->AddForceAtPosition(Vector3{}, Vector3{}, ForceMode::Impulse);
    EXPECT_EQ(1, g_PhysicsCall.mode);

    body->set_velocity(Vector3{3.0f, 4.0f, 5.0f});
    // Setter and getter hand over the address of a vector. Three different components would reveal
    // a swapped or dropped one.
    ExpectVector(Vector3{3.0f, 4.0f, 5.0f}, body->get_velocity(), "velocity through locals");

    auto* controller = ScriptNew<CharacterController>();
    // The controller's answer comes straight from the body, and the motion must arrive unscaled.
    EXPECT_EQ(CollisionFlags::Below, controller->Move(Vector3{0.0f, -1.0f, 0.0f}));
    EXPECT_EQ(controller, g_PhysicsCall.receiver);
    ExpectVector(Vector3{0.0f, -1.0f, 0.0f}, g_PhysicsCall.first, "motion");

    RaycastHit hit{};
    // The controller has no binding of its own for this; the call goes through the one registered
    // for Collider and still has to pass the controller as receiver.
    EXPECT_TRUE(controller->Raycast(MakeRay(Vector3{0.0f, 5.0f, 0.0f}, Vector3{0.0f, -1.0f, 0.0f}),
                                    hit, 10.0f));
    EXPECT_STREQ("Collider.Raycast", g_PhysicsCall.body);
    EXPECT_EQ(controller, g_PhysicsCall.receiver);
    ExpectVector(Vector3{0.0f, 5.0f, 0.0f}, g_PhysicsCall.first, "ray origin");
    EXPECT_EQ(10.0f, g_PhysicsCall.maxDistance);
    // The body wrote its receiver into the caller's record, so this shows that the hit is filled
    // in place and not in a lost copy.
    EXPECT_EQ(controller, hit.get_collider());
}
} // namespace
