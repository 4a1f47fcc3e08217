// The 2D world with its settings, box colliders and 2D rigid bodies: the
// step's limits, contacts refreshed after a step, where fixtures live, the
// write-back and the smoothing, mass and constraints.
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/Messages/RootMotionRecord.h"
#include "Runtime/Core/Scene/GameObject/MessageData.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Internal/ContactFilter2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Physics2DTuning.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Runtime/Services/Time/ManagerTestSupport.h"
#include "tests/Support/EngineClasses.h"

#include <box2d/b2_body.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_wheel_joint.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace
{
// Drives a real Box2D world through the engine's own components and compares transforms, bodies
// and fixtures with numbers worked out by hand. The test class starts the engine objects, the
// physics module and one settings object, then tests build game objects by component name and
// advance the world in steps of 0.02 s. Settings and bodies meet in one global world and manager,
// which is why both are set up and torn down around each test. A changed setting is followed by
// OnAfterLoad or CheckConsistency where the test wants it applied or clamped.
constexpr float kStep = 0.02f;

class Physics2DTest : public ::testing::Test
{
protected:
    // The order matters: the engine objects must run before a settings object can be created, and
    // the defaults must be filled in before they are loaded. A missing world stops the test here
    // instead of at a null pointer later.
    void SetUp() override
    {
        StartEngineObjectsForTest();
        CreatePhysics2DModule();
        m_Settings = static_cast<Physics2DSettings*>(Object::CreateByClassID(
            Physics2DSettings::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        m_Settings->Reset();
        SetGlobalManager(kManagerPhysics2DSettings, m_Settings);
        // Loading is the step that hands values such as the gravity to the world, so it comes
        // after Reset and after the object is registered as the global settings.
        m_Settings->OnAfterLoad(0);
        ASSERT_NE(GetPhysics2DWorld(), nullptr);
    }
    void TearDown() override
    {
        // The reverse of SetUp: the components go while the module that holds their bodies and
        // fixtures still exists.
        StopEngineObjectsForTest();
        DestroyPhysics2DModule();
    }

    // Parents and places the object before it adds the components, so bodies and fixtures are
    // created at the final pose and no later move is mixed into the test. Components are added in
    // list order, which decides whether a box finds a body already there.
    static Orvix::GameObject& MakeGameObject(const char* name, std::initializer_list<const char*> components,
                                             const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f),
                                             Transform* parent = nullptr)
    {
        Orvix::GameObject* gameObject = CreateGameObjectWithComponents(name, {"Transform"});
        if (parent != nullptr)
            gameObject->GetTransform()->SetParent(parent);
        // A world position, set after the parenting, so the object lands there whatever pose the
        // parent has.
        gameObject->GetTransform()->SetPosition(position);
        for (const char* component : components)
            AddComponentByName(*gameObject, component, nullptr);
        return *gameObject;
    }
    // The object must already carry a component of class T, because the query result is
    // dereferenced at once.
    template <class T> static T& Get(Orvix::GameObject& gameObject)
    {
        return *static_cast<T*>(gameObject.QueryComponentDerivedFrom(T::kClassID));
    }
    // Steps the manager directly with the fixed length, so the result depends on the count alone
    // and not on a clock.
    static void Step(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            GetPhysics2DManager()->StepWorld(kStep);
    }
    // The fixture's polygon points in world space.
    static std::vector<b2Vec2> WorldPoints(const BoxCollider2D& box)
    {
        std::vector<b2Vec2> points;
        // Reads only the first fixture and treats its shape as a polygon, so the box must have at
        // least one fixture. A box that is too thin has none.
        const b2Fixture* fixture = box.GetFixtures().front();
        const auto* shape = static_cast<const b2PolygonShape*>(fixture->GetShape());
        for (int i = 0; i < shape->m_count; ++i)
            points.push_back(b2Mul(fixture->GetBody()->GetTransform(), shape->m_vertices[i]));
        return points;
    }

    Physics2DSettings* m_Settings = nullptr;
};

// Smallest x and y, then largest x and y.
std::array<float, 4> Bounds(const std::vector<b2Vec2>& points)
{
    // Seeded with the first point rather than with zeros, which would stretch the bounds to the
    // origin. The list must not be empty.
    std::array<float, 4> bounds = {points[0].x, points[0].y, points[0].x, points[0].y};
    for (const b2Vec2& p : points)
        bounds = {std::min(bounds[0], p.x), std::min(bounds[1], p.y), std::max(bounds[2], p.x),
                  std::max(bounds[3], p.y)};
    return bounds;
}

// Box2D updates the velocity before the position, so step k moves the body by gravity * dt * dt *
// k, and n steps add up to n * (n + 1) / 2 such parts. From 10 with gravity -9.81, one step gives
// 10 - 0.003924 and fifty steps give 10 - 0.003924 * 1275, about 4.997. The textbook half g t
// squared would be off by half a step of speed.
float FreeFallY(float start, float gravity, int steps)
{
    return start + gravity * kStep * kStep * static_cast<float>(steps * (steps + 1)) * 0.5f;
}
} // namespace

// First checks the plain fall, then a fall so fast that a fixed limit of 2 units per step would
// show, and last a limit lowered through the settings.
TEST_F(Physics2DTest, ABoxFallsByTheStepFormulaAndTheStepLimitIsTheSettingsOne)
{
    Orvix::GameObject& crate = MakeGameObject("crate", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0.0f, 10.0f, 0.0f));
    for (int n = 1; n <= 50; ++n)
    {
        Step();
        ASSERT_NEAR(crate.GetTransform()->GetPosition().y, FreeFallY(10.0f, -9.81f, n), 1e-4f) << n;
    }

    // Far beyond the library's own per-step cut of 2 units.
    m_Settings->m_Gravity = Vector2f(0.0f, -1000.0f);
    m_Settings->OnAfterLoad(0);
    Rigidbody2D& body = Get<Rigidbody2D>(crate);
    // Puts the body back at the origin at rest, so the second fall starts from zero and the
    // formula needs no carried-over speed.
    body.GetBody()->SetTransform(b2Vec2(0.0f, 0.0f), 0.0f);
    body.GetBody()->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
    for (int n = 1; n <= 20; ++n)
    {
        Step();
        const float expected = FreeFallY(0.0f, -1000.0f, n);
        // Compares the ratio, since the distance grows to 0.4 * 210 = 84 units and a fixed
        // tolerance would be too strict at the end. Step n moves 0.4 * n units, so from step 6 on
        // each one is longer than 2.
        ASSERT_NEAR(body.GetBody()->GetPosition().y / expected, 1.0f, 1e-5f) << n;
    }

    // The limit counts units per step, not per second. After twenty steps the body falls at 400
    // units per second, 8 units a step, and is now cut to 1.
    m_Settings->m_MaxTranslationSpeed = 1.0f;
    m_Settings->OnAfterLoad(0);
    for (int n = 0; n < 5; ++n)
    {
        const float before = body.GetBody()->GetPosition().y;
        Step();
        EXPECT_NEAR(before - body.GetBody()->GetPosition().y, 1.0f, 1e-4f);
    }
}

// Checks the resting height, the untouched z, and that moving a sleeping crate leaves its old
// contact in place until the contacts are updated.
TEST_F(Physics2DTest, ACrateComesToRestOnTheGroundAndAMoveRefreshesItsContactsAfterTheStep)
{
    Orvix::GameObject& ground = MakeGameObject("ground", {"BoxCollider2D"});
    Get<BoxCollider2D>(ground).SetSize(Vector2f(20.0f, 1.0f));
    // Created without components so the box can be added before the body. The box starts with no
    // body of its own and must be taken over when the body arrives. The z of 5 shows whether the
    // 2D step disturbs depth.
    Orvix::GameObject& crate = MakeGameObject("crate", {}, Vector3f(0.0f, 4.5f, 5.0f));
    AddComponentByName(crate, "BoxCollider2D", nullptr);
    AddComponentByName(crate, "Rigidbody2D", nullptr);
    Rigidbody2D& body = Get<Rigidbody2D>(crate);
    ASSERT_EQ(Get<BoxCollider2D>(crate).GetAttachedRigidbody(), &body) << "the added body takes the box";
    // Six seconds: the fall of 3.5 units takes under one, and the rest lets the crate settle and
    // fall asleep.
    Step(300);
    // The ground is 1 high and centred on 0, so its top is at 0.5, and half the crate's height
    // puts its centre at 1. The tolerance leaves room for the thin skin around both shapes.
    EXPECT_NEAR(crate.GetTransform()->GetPosition().y, 1.0f, 0.03f);
    EXPECT_EQ(crate.GetTransform()->GetPosition().z, 5.0f);
    EXPECT_TRUE(body.IsSleeping());

    b2World& world = *GetPhysics2DWorld();
    ASSERT_EQ(world.GetContactCount(), 1);
    ASSERT_TRUE(world.GetContactList()->IsTouching());
    // Moving the transform moves the body, but the contact list belongs to the world and still
    // holds the pair from the last step.
    crate.GetTransform()->SetPosition(Vector3f(0.0f, 10.0f, 5.0f));
    EXPECT_EQ(world.GetContactCount(), 1) << "not refreshed yet";
    // Drops the pair that no longer overlaps without advancing time.
    world.UpdateContacts();
    EXPECT_EQ(world.GetContactCount(), 0);
}

// Changes the sleep time twice on a living world, so a value copied only when the world or the
// body was created would fail the test.
TEST_F(Physics2DTest, TheSleepTimeIsReadWhenTheWorldSteps)
{
    Orvix::GameObject& ground = MakeGameObject("ground", {"BoxCollider2D"});
    Get<BoxCollider2D>(ground).SetSize(Vector2f(20.0f, 1.0f));
    // Starts exactly on top of the ground, so the crate is at rest almost from the first step and
    // only the sleep time decides.
    Orvix::GameObject& crate = MakeGameObject("crate", {}, Vector3f(0.0f, 1.0f, 0.0f));
    AddComponentByName(crate, "BoxCollider2D", nullptr);
    AddComponentByName(crate, "Rigidbody2D", nullptr);
    Rigidbody2D& body = Get<Rigidbody2D>(crate);
    m_Settings->m_TimeToSleep = 100.0f;
    m_Settings->OnAfterLoad(0);
    // 300 steps are 6 s, far below the 100 s asked for. The 60 steps further down are 1.2 s, well
    // above 0.5 s.
    Step(300);
    EXPECT_FALSE(body.IsSleeping()) << "at rest, but not for 100 s";
    m_Settings->m_TimeToSleep = 0.5f;
    m_Settings->OnAfterLoad(0);
    Step(60);
    EXPECT_TRUE(body.IsSleeping());
}

TEST_F(Physics2DTest, SettingsResetClampAndLayerMatrix)
{
    EXPECT_EQ(m_Settings->m_Gravity, Vector2f(0.0f, -9.81f));
    EXPECT_EQ(m_Settings->m_VelocityIterations, 8);
    EXPECT_EQ(m_Settings->m_PositionIterations, 3);
    EXPECT_EQ(m_Settings->m_MaxTranslationSpeed, 100.0f);
    EXPECT_EQ(m_Settings->m_MaxRotationSpeed, 360.0f);
    EXPECT_EQ(m_Settings->m_MinPenetrationForPenalty, 0.01f);
    EXPECT_EQ(m_Settings->m_BaumgarteTimeOfImpactScale, 0.75f);
    EXPECT_EQ(m_Settings->m_AngularSleepTolerance, 2.0f);
    EXPECT_TRUE(m_Settings->m_QueriesHitTriggers);
    EXPECT_FALSE(m_Settings->m_ChangeStopsCallbacks);
    ASSERT_EQ(m_Settings->m_LayerCollisionMatrix.size(), 32u);
    EXPECT_EQ(m_Settings->m_LayerCollisionMatrix[31], 0xFFFFFFFFu);
    // The setting is in degrees and the tuning value in radians: 360 becomes 2 pi.
    EXPECT_NEAR(GetPhysics2DTuning().maxRotation, 6.2831853f, 1e-5f);

    // One bad value for each kind of limit: zero and negative counts, a value above its upper
    // bound, a zero where a positive number is needed, not-a-number, and a value beyond the
    // largest allowed.
    m_Settings->m_VelocityIterations = 0;
    m_Settings->m_PositionIterations = -4;
    m_Settings->m_MinPenetrationForPenalty = 5.0f;
    m_Settings->m_MaxRotationSpeed = 0.0f;
    m_Settings->m_TimeToSleep = std::numeric_limits<float>::quiet_NaN();
    m_Settings->m_MaxTranslationSpeed = 3e6f;
    m_Settings->CheckConsistency();
    EXPECT_EQ(m_Settings->m_VelocityIterations, 1);
    EXPECT_EQ(m_Settings->m_PositionIterations, 1);
    EXPECT_EQ(m_Settings->m_MinPenetrationForPenalty, 1.0f);
    EXPECT_EQ(m_Settings->m_MaxRotationSpeed, 0.0001f);
    // Not-a-number ends at the lower bound. Comparisons with it are false, so a clamp has to be
    // written in a way that still replaces it, and a rewrite that swaps the comparisons can let it
    // through.
    EXPECT_EQ(m_Settings->m_TimeToSleep, 0.0001f);
    EXPECT_EQ(m_Settings->m_MaxTranslationSpeed, 1000000.0f);

    LogCapture log;
    // Layer 32 is one past the end of the 32 rows. The call logs one message and answers false,
    // while 31 with 31 below is the last legal pair and logs nothing.
    EXPECT_FALSE(m_Settings->GetIgnoreLayerCollision(3, 32));
    EXPECT_EQ(log.Count("Failed GetIgnoreLayerCollision : layer numbers must be between 0 and 31"), 1);
    EXPECT_FALSE(m_Settings->GetIgnoreLayerCollision(31, 31));
    // Clears bit 9 in row 8 only. The lookup reads the row of its first argument, so (8, 9) is
    // ignored and (9, 8) is not: the matrix is not mirrored for the caller.
    m_Settings->m_LayerCollisionMatrix[8] &= ~(1u << 9);
    EXPECT_TRUE(m_Settings->GetIgnoreLayerCollision(8, 9));
    EXPECT_FALSE(m_Settings->GetIgnoreLayerCollision(9, 8));
    EXPECT_EQ(log.Count("Failed GetIgnoreLayerCollision : layer numbers must be between 0 and 31"), 1);
}

// Two sleeping bodies differ only in their gravity scale, so the one that wakes shows the scale is
// looked at.
TEST_F(Physics2DTest, NewGravityWakesSleepingBodiesThatFeelItAndNoGravityWakesNone)
{
    Orvix::GameObject& felt = MakeGameObject("felt", {"Rigidbody2D", "BoxCollider2D"});
    Orvix::GameObject& floating = MakeGameObject("floating", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(5.0f, 0, 0));
    Get<Rigidbody2D>(floating).SetGravityScale(0.0f);
    for (Orvix::GameObject* gameObject : {&felt, &floating})
        Get<Rigidbody2D>(*gameObject).GetBody()->SetAwake(false);

    // Zero gravity is still a change and reaches the world, but it gives a resting body no reason
    // to move, so the sleeper stays asleep.
    m_Settings->m_Gravity = Vector2f(0.0f, 0.0f);
    m_Settings->OnAfterLoad(0);
    EXPECT_EQ(GetPhysics2DWorld()->GetGravity(), b2Vec2(0.0f, 0.0f));
    EXPECT_TRUE(Get<Rigidbody2D>(felt).IsSleeping());

    m_Settings->m_Gravity = Vector2f(1.0f, -3.0f);
    m_Settings->OnAfterLoad(0);
    EXPECT_FALSE(Get<Rigidbody2D>(felt).IsSleeping());
    EXPECT_TRUE(Get<Rigidbody2D>(floating).IsSleeping());
}

TEST_F(Physics2DTest, FixturesLiveOnTheNearestBodyWithTheTransformsBakedIn)
{
    // No body anywhere: the ground body, world vertices.
    Orvix::GameObject& loose = MakeGameObject("loose", {"BoxCollider2D"}, Vector3f(3.0f, 2.0f, 0.0f));
    // Scaled after the box exists, so the fixture has to be rebuilt with the new scale.
    loose.GetTransform()->SetLocalScale(Vector3f(2.0f, 1.0f, 1.0f));
    const BoxCollider2D& looseBox = Get<BoxCollider2D>(loose);
    EXPECT_EQ(looseBox.GetBody(), GetPhysics2DGroundBody());
    EXPECT_EQ(looseBox.GetAttachedRigidbody(), nullptr);
    // A unit box scaled to 2 x 1 around (3, 2) reaches from 2 to 4 and from 1.5 to 2.5. The ground
    // body adds no offset here, so the points are world positions.
    EXPECT_EQ(Bounds(WorldPoints(looseBox)), (std::array<float, 4>{2.0f, 1.5f, 4.0f, 2.5f}));
    EXPECT_EQ(looseBox.GetFixtures().front()->GetShape()->m_radius, 0.01f);

    // A body turned 90 degrees about z and scaled by 2; a child box 1 to the
    // right of it in its own space.
    Orvix::GameObject& parent = MakeGameObject("parent", {"Rigidbody2D"}, Vector3f(1.0f, 1.0f, 0.0f));
    parent.GetTransform()->SetRotation(RotationAboutZ(1.5707964f));
    parent.GetTransform()->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    Orvix::GameObject& child = MakeGameObject("child", {}, Vector3f(0.0f, 0.0f, 0.0f), parent.GetTransform());
    child.GetTransform()->SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));
    // The child's own scale is fixed at 1 after the parenting, so the factor of 2 comes from the
    // parent alone.
    child.GetTransform()->SetLocalScale(Vector3f(1.0f, 1.0f, 1.0f));
    AddComponentByName(child, "BoxCollider2D", nullptr);
    const BoxCollider2D& childBox = Get<BoxCollider2D>(child);
    Rigidbody2D& body = Get<Rigidbody2D>(parent);
    ASSERT_EQ(childBox.GetAttachedRigidbody(), &body);
    EXPECT_NEAR(body.GetBody()->GetAngle(), 1.5707964f, 1e-6f);
    // In the body's space: offset (2, 0) from the scaled parent, half size 1.
    const auto* shape = static_cast<const b2PolygonShape*>(childBox.GetFixtures().front()->GetShape());
    const std::array<float, 4> local =
        Bounds(std::vector<b2Vec2>(shape->m_vertices, shape->m_vertices + shape->m_count));
    // The offset is 1 * 2 = 2 and the half size 0.5 * 2 = 1, which gives x from 1 to 3 and y from
    // -1 to 1. The 90 degree turn must not show here, because the body carries it and would
    // otherwise apply it twice.
    const float expected[4] = {1.0f, -1.0f, 3.0f, 1.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(local[i], expected[i], 1e-5f) << i;

    // The body's own box: only the turn leaves the matrix, the scale stays.
    AddComponentByName(parent, "BoxCollider2D", nullptr);
    const Matrix4x4f& own = Get<BoxCollider2D>(parent).GetShapeMatrix();
    EXPECT_NEAR(own.Get(0, 0), 2.0f, 1e-5f);
    EXPECT_NEAR(own.Get(0, 1), 0.0f, 1e-5f);
    EXPECT_NEAR(own.Get(0, 3), 0.0f, 1e-6f);

    // Destroying the body hands both boxes to the ground body.
    body.DestroyBody();
    EXPECT_EQ(childBox.GetBody(), GetPhysics2DGroundBody());
    EXPECT_EQ(Get<BoxCollider2D>(parent).GetBody(), GetPhysics2DGroundBody());
}

TEST_F(Physics2DTest, SizeChangesBelowTheThresholdAreIgnoredAndDegenerateBoxesWaitForTheNextChange)
{
    Orvix::GameObject& owner = MakeGameObject("box", {"BoxCollider2D"});
    BoxCollider2D& box = Get<BoxCollider2D>(owner);
    // The width is raised to the minimum of 0.0001 and the height is taken as given.
    box.SetSize(Vector2f(0.00005f, 5.0f));
    EXPECT_EQ(box.GetSize(), Vector2f(0.0001f, 5.0f));
    // The height differs by 0.000005, too little to count as a change, so the stored size stays
    // and no rebuild is due.
    box.SetSize(Vector2f(0.0001f, 5.000005f));
    EXPECT_EQ(box.GetSize(), Vector2f(0.0001f, 5.0f));
    EXPECT_TRUE(box.GetFixtures().empty()) << "0.0001 wide welds to a line";

    box.SetSize(Vector2f(1.0f, 1.0f));
    EXPECT_EQ(box.GetFixtures().size(), 1u);
    // A zero scale flattens the box to a line, and the box then has no fixture while the component
    // lives on.
    owner.GetTransform()->SetLocalScale(Vector3f(0.0f, 1.0f, 1.0f));
    EXPECT_TRUE(box.GetFixtures().empty());
    owner.GetTransform()->SetLocalScale(Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(box.GetFixtures().size(), 1u) << "rebuilt although the matrix is the identity again";

    // Turning the box into a trigger must leave exactly one fixture, now a sensor, and not add a
    // second beside the solid one.
    box.SetIsTrigger(true);
    ASSERT_EQ(box.GetFixtures().size(), 1u);
    EXPECT_TRUE(box.GetFixtures().front()->IsSensor());

    box.SetOffset(Vector2f(0.0f, 0.000005f));
    EXPECT_EQ(box.GetOffset(), Vector2f(0.0f, 0.0f));
    // The box now spans y from 1.5 to 2.5. The point at 2.3 is inside and the one at 0.3, inside
    // before the move, is not.
    box.SetOffset(Vector2f(0.0f, 2.0f));
    EXPECT_TRUE(box.OverlapPoint(Vector2f(0.2f, 2.3f)));
    EXPECT_FALSE(box.OverlapPoint(Vector2f(0.2f, 0.3f)));
}

TEST_F(Physics2DTest, PolygonCheckTable)
{
    struct Case
    {
        std::vector<Vector2f> points;
        bool valid;
    };
    // The refused rows cover too few points, points so close that fewer than three corners remain,
    // points on one line, a coordinate that is not finite, and a square with sides of 0.0001. The
    // last row shows that a triangle with sides of 0.01 is still large enough.
    const Case cases[] = {
        {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true},
        {{{0, 0}, {1, 0}}, false},
        {{{0, 0}, {0.001f, 0}, {0, 0.001f}, {0.002f, 0.002f}}, false},
        {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}, false},
        {{{0, 0}, {1, 0}, {std::numeric_limits<float>::infinity(), 1}}, false},
        {{{0, 0}, {1e-4f, 0}, {1e-4f, 1e-4f}, {0, 1e-4f}}, false},
        {{{0, 0}, {0.01f, 0}, {0, 0.01f}}, true},
    };
    // A failure prints the point count and the second point's x to tell the rows apart, so each
    // row needs at least two points.
    for (const Case& c : cases)
        EXPECT_EQ(IsValidPolygon2D(c.points.data(), static_cast<int>(c.points.size())), c.valid)
            << c.points.size() << " " << c.points[1].x;
}

TEST_F(Physics2DTest, TheWriteBackKeepsZAndTiltGoesParentsFirstAndResetsNonFiniteBodies)
{
    Orvix::GameObject& parent = MakeGameObject("parent", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0, 5, 5));
    // A quaternion holds the half angle, so 0.25 here is a tilt of 0.5 radians about x.
    const Quaternionf tilt(std::sin(0.25f), 0.0f, 0.0f, std::cos(0.25f));
    parent.GetTransform()->SetRotation(tilt);
    Orvix::GameObject& child = MakeGameObject("child", {}, Vector3f(3, 5, 5), parent.GetTransform());
    AddComponentByName(child, "Rigidbody2D", nullptr);
    AddComponentByName(child, "BoxCollider2D", nullptr);
    Rigidbody2D& parentBody = Get<Rigidbody2D>(parent);
    Rigidbody2D& childBody = Get<Rigidbody2D>(child);
    // One step turns the parent by about 0.02 radians, which swings a child 3 units away by about
    // 0.06. That is far above the tolerance below, so writing the child before the parent would be
    // noticed.
    parentBody.GetBody()->SetAngularVelocity(1.0f);

    Step();
    Vector3f position;
    Quaternionf rotation;
    parent.GetTransform()->GetPositionAndRotation(position, rotation);
    EXPECT_EQ(position.z, 5.0f);
    EXPECT_NEAR(ZAngleOf(rotation), parentBody.GetBody()->GetAngle(), 1e-5f);
    // The tilt about x is kept: the rotation is the old one turned about z.
    const Quaternionf expected = RotationAboutZ(parentBody.GetBody()->GetAngle()) * tilt;
    // A quaternion and its negative are the same rotation, so only the size of the dot product
    // counts.
    EXPECT_NEAR(std::fabs(Dot(rotation, expected)), 1.0f, 1e-5f);
    // The child was written after its parent moved it: it shows its own body.
    EXPECT_NEAR(child.GetTransform()->GetPosition().x, childBody.GetBody()->GetPosition().x, 1e-4f);
    EXPECT_NEAR(child.GetTransform()->GetPosition().y, childBody.GetBody()->GetPosition().y, 1e-4f);
    EXPECT_EQ(child.GetTransform()->GetPosition().z, 5.0f);

    // Sets the bad position on the Box2D body itself, as a broken simulation would. The next step
    // must put the body at the origin with no speed instead of passing the value on to the
    // transform.
    childBody.GetBody()->SetTransform(b2Vec2(std::numeric_limits<float>::quiet_NaN(), 1.0f), 0.0f);
    Step();
    EXPECT_EQ(childBody.GetBody()->GetPosition(), b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(childBody.GetBody()->GetLinearVelocity(), b2Vec2(0.0f, 0.0f));

    // A sleeping body is not written.
    parentBody.GetBody()->SetAwake(false);
    // Moves the transform without telling the body, so the two disagree on purpose. If the step
    // wrote sleeping bodies, the 7s would be overwritten.
    parent.GetTransform()->SetPositionWithoutNotification(Vector3f(7.0f, 7.0f, 7.0f));
    Step();
    EXPECT_EQ(parent.GetTransform()->GetPosition(), Vector3f(7.0f, 7.0f, 7.0f));
}

// Checks the blend between the last two poses, its upper end, its precision at large clock values,
// and how a moved transform is told from a smoothed one.
TEST_F(Physics2DTest, InterpolationSpansTheLastTwoStepsAlsoLateInTheDay)
{
    Orvix::GameObject& crate = MakeGameObject("crate", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0, 10, 5));
    Rigidbody2D& body = Get<Rigidbody2D>(crate);
    body.SetInterpolate(1);
    Physics2DManager& manager = *GetPhysics2DManager();
    Step(2);
    ASSERT_FALSE(manager.GetInterpolationList().IsEmpty());
    Step();
    // Read from the body and not computed, so the cases below test the blend alone and not the
    // fall.
    const float previous = body.m_PreviousPosition.y;
    const float latest = body.m_LatestPosition.y;
    ASSERT_LT(latest, previous);

    struct Case
    {
        double now;
        double last;
        float y;
    };
    // At 86400 neighbouring floats are about 0.0078 apart, so a gap of 0.005 s would be lost if
    // the times were cut to float before the subtraction. The times must stay double until the
    // difference is taken.
    const double day = 86400.0;
    // The weight is the time since the last step divided by 0.02, and at most 1. A gap of 0.005
    // gives 0.25, so three quarters of the previous pose and one quarter of the latest, while 0.5
    // s is held at the latest pose instead of running past it.
    const Case cases[] = {
        {10.0, 10.0, previous},
        {10.02, 10.0, latest},
        {10.5, 10.0, latest},
        {day + 0.01, day, (previous + latest) * 0.5f},
        {day + 0.005, day, previous * 0.75f + latest * 0.25f},
    };
    for (const Case& c : cases)
    {
        manager.InterpolateAt(c.now, c.last, kStep);
        EXPECT_NEAR(crate.GetTransform()->GetPosition().y, c.y, 1e-5f) << c.now;
        EXPECT_EQ(crate.GetTransform()->GetPosition().z, 5.0f);
    }
    EXPECT_EQ(Physics2DManager::TimeSinceFixedStep(day + 0.005, day), 0.005f);

    // Setting the pose the smoothing wrote is no teleport.
    manager.InterpolateAt(10.01, 10.0, kStep);
    const Vector3f shown = crate.GetTransform()->GetPosition();
    crate.GetTransform()->SetPosition(shown);
    EXPECT_EQ(body.m_PosesValid, 1);
    // A real move makes the two stored poses invalid, so smoothing cannot pull the object back,
    // and the body follows to the new place.
    crate.GetTransform()->SetPosition(shown + Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(body.m_PosesValid, 0);
    EXPECT_NEAR(body.GetBody()->GetPosition().y, shown.y + 1.0f, 1e-5f);
}

TEST_F(Physics2DTest, MassComesFromTheBodyAndConstraintsHoldThroughLineJoints)
{
    Orvix::GameObject& crate = MakeGameObject("crate", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(2, 10, 0));
    Get<BoxCollider2D>(crate).SetSize(Vector2f(2.0f, 2.0f));
    Rigidbody2D& body = Get<Rigidbody2D>(crate);
    body.SetMass(2.0f);
    // A 2 x 2 box at density 1 weighs 4 with inertia 4 * 8 / 12.
    EXPECT_FLOAT_EQ(body.GetBody()->GetMass(), 2.0f);
    // A box's inertia is mass * (w * w + h * h) / 12, here 4 * 8 / 12 = 2.667. Setting the mass
    // from 4 to 2 must scale it by the same half, to 1.333.
    EXPECT_NEAR(body.GetBody()->GetInertia(), 0.5f * 4.0f * 8.0f / 12.0f, 1e-5f);
    body.SetMass(0.0f);
    EXPECT_EQ(body.GetMass(), 0.0001f);

    body.SetConstraints(Rigidbody2D::kFreezePositionX);
    ASSERT_NE(body.GetFreezeJoint(0), nullptr);
    // Unhindered, this speed would carry the body 1.2 units in the 20 steps. The line joint must
    // hold x at 2 while y still falls by about 0.82.
    body.GetBody()->SetLinearVelocity(b2Vec2(3.0f, 0.0f));
    Step(20);
    EXPECT_NEAR(body.GetBody()->GetPosition().x, 2.0f, 1e-3f);
    EXPECT_LT(body.GetBody()->GetPosition().y, 9.5f);
    // A teleport must move the joint's line along with the body, or the joint would drag it back
    // towards x = 2.
    crate.GetTransform()->SetPosition(Vector3f(-4.0f, 10.0f, 0.0f));
    Step(10);
    EXPECT_NEAR(body.GetBody()->GetPosition().x, -4.0f, 1e-3f) << "the line moved with the teleport";

    // The new mask replaces the old one, so the joint for x goes away. Rotation needs no joint, as
    // Box2D has its own flag for it.
    body.SetConstraints(Rigidbody2D::kFreezeRotation);
    EXPECT_EQ(body.GetFreezeJoint(0), nullptr);
    EXPECT_TRUE(body.GetBody()->IsFixedRotation());
    // Box2D recomputes the mass from the fixtures when that flag changes, so the body's own mass
    // has to be set again afterwards.
    EXPECT_FLOAT_EQ(body.GetBody()->GetMass(), 0.0001f) << "the library's own mass does not come back";

    body.SetIsKinematic(true);
    EXPECT_EQ(body.GetBody()->GetType(), b2_kinematicBody);
    EXPECT_EQ(body.GetVelocity(), Vector2f(0.0f, 0.0f));
}

TEST_F(Physics2DTest, OnlyAnEmptyWorldIsRecreatedAfterAnUnloadWithTheSettingsGravity)
{
    // Set without loading, so the running world keeps -9.81. Only a world created later can pick
    // up the -2, and that tells the two apart.
    m_Settings->m_Gravity = Vector2f(0.0f, -2.0f);
    Orvix::GameObject& crate = MakeGameObject("crate", {"Rigidbody2D"});
    const b2World* before = GetPhysics2DWorld();
    ContactFilter2D::ResetWorldIfEmpty();
    EXPECT_EQ(GetPhysics2DWorld(), before);
    EXPECT_EQ(GetPhysics2DWorld()->GetGravity(), b2Vec2(0.0f, -9.81f));
    // With the body gone, only the ground body is left, and such a world counts as empty.
    Get<Rigidbody2D>(crate).DestroyBody();
    ContactFilter2D::ResetWorldIfEmpty();
    // Checks the gravity and not the pointer, since a new world may be placed at the old one's
    // address.
    EXPECT_EQ(GetPhysics2DWorld()->GetGravity(), b2Vec2(0.0f, -2.0f));
    EXPECT_EQ(GetPhysics2DWorld()->GetBodyCount(), 1);
}

TEST_F(Physics2DTest, RootMotionDrivesTheBodyForOneStepAndItsOwnSpinComesBack)
{
    auto* time = static_cast<TimeManager*>(
        Object::CreateByClassID(TimeManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    time->Reset();
    // This test needs a time manager, because root motion is turned into speeds by dividing by
    // time steps.
    SetGlobalManager(kManagerTimeManager, time);
    const float fixedDelta = time->GetFixedDeltaTime();
    ASSERT_GT(fixedDelta, 0.0f);

    Orvix::GameObject& walker = MakeGameObject("walker", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0, 5, 0));
    Rigidbody2D& body = Get<Rigidbody2D>(walker);
    body.GetBody()->SetLinearVelocity(b2Vec2(0.0f, -3.0f));
    body.GetBody()->SetAngularVelocity(2.0f);
    // The position is a distance to move, but the rotation is the pose to reach. The kinematic
    // case below shows it: a body at 1.57 radians ends at 0.5, not at the sum.
    RootMotionRecord motion{Vector3f(0.1f, 0.0f, 0.0f), RotationAboutZ(1.5707964f), 1.0f, 0};
    MessageData data = MessageData::FromPointer(&motion, kMessageParameterAnimatorMoveBuiltin);
    walker.DeliverMessage(kMessageOnAnimatorMoveBuiltin, data);
    // The receiver sets this flag in the sender's record, so the record must outlive the delivery.
    EXPECT_EQ(motion.handled, 1);
    const float inverseDelta = time->GetInvDeltaTime();
    EXPECT_NEAR(body.GetBody()->GetLinearVelocity().x, 0.1f * inverseDelta, 1e-4f);
    EXPECT_NEAR(body.GetBody()->GetLinearVelocity().y, -3.0f, 1e-5f) << "gravity weight 1 keeps the fall";
    // A quarter turn spread over one fixed step. The damping is zero for that step, as it would
    // otherwise stop the turn short.
    EXPECT_NEAR(body.GetBody()->GetAngularVelocity(), 1.5707964f / fixedDelta, 1e-3f);
    EXPECT_EQ(body.GetBody()->GetAngularDamping(), 0.0f);
    // While the borrowed spin is active, the component reports the saved one, so scripts do not
    // see the root motion's speed.
    EXPECT_NEAR(body.GetAngularVelocity(), 2.0f * 57.29578f, 1e-3f) << "the saved spin, in degrees";

    // Must be one step of the same length the spin was computed for. After it the angle is reached
    // and the saved spin and damping are back.
    GetPhysics2DManager()->StepWorld(fixedDelta);
    EXPECT_NEAR(body.GetBody()->GetAngle(), 1.5707964f, 1e-4f);
    EXPECT_EQ(body.GetBody()->GetAngularVelocity(), 2.0f);
    EXPECT_EQ(body.GetBody()->GetAngularDamping(), 0.05f);

    // Kinematic: moved straight to the pose.
    body.SetIsKinematic(true);
    RootMotionRecord kinematic{Vector3f(1.0f, 2.0f, 0.0f), RotationAboutZ(0.5f), 1.0f, 0};
    const b2Vec2 before = body.GetBody()->GetPosition();
    MessageData kinematicData = MessageData::FromPointer(&kinematic, kMessageParameterAnimatorMoveBuiltin);
    walker.DeliverMessage(kMessageOnAnimatorMoveBuiltin, kinematicData);
    EXPECT_NEAR(body.GetBody()->GetPosition().x, before.x + 1.0f, 1e-5f);
    EXPECT_NEAR(body.GetBody()->GetPosition().y, before.y + 2.0f, 1e-5f);
    EXPECT_NEAR(body.GetBody()->GetAngle(), 0.5f, 1e-6f);
}

TEST_F(Physics2DTest, AParentsWriteBackCarriesASleepingChildBodyButNotAnAwakeOne)
{
    for (const bool childAwake : {false, true})
    {
        SCOPED_TRACE(childAwake);
        Orvix::GameObject& parent = MakeGameObject("parent", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0, 10, 0));
        Orvix::GameObject& child = MakeGameObject("child", {}, Vector3f(5, 10, 0), parent.GetTransform());
        AddComponentByName(child, "Rigidbody2D", nullptr);
        AddComponentByName(child, "BoxCollider2D", nullptr);
        Rigidbody2D& childBody = Get<Rigidbody2D>(child);
        // Without gravity the child has no motion of its own, so any change in its height comes
        // from the parent.
        childBody.SetGravityScale(0.0f);
        childBody.GetBody()->SetAwake(childAwake);
        Step();
        const float parentDrop = 10.0f - parent.GetTransform()->GetPosition().y;
        ASSERT_GT(parentDrop, 0.0f);
        // The parent falls by about 0.0039 in the step. A sleeping child body is carried down by
        // that much, while an awake one keeps its own height of 10 and its transform is written
        // back to it.
        EXPECT_NEAR(childBody.GetBody()->GetPosition().y, childAwake ? 10.0f : 10.0f - parentDrop, 1e-5f);
        EXPECT_NEAR(child.GetTransform()->GetPosition().y, childBody.GetBody()->GetPosition().y, 1e-5f);
        // The next round builds its pair at the same places, so this pair must leave the world
        // first or the boxes would collide.
        parent.SetActive(false);
    }
}
