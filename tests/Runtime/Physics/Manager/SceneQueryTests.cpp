// The manager's scene queries against colliders in the physics library's
// scene: which colliders the filter lets through, hits at distance 0, hit
// distances against the analytic ones, and result lists longer than one
// touch buffer.
#include "tests/Runtime/Physics/Support/PhysicsTestSupport.h"

#include "Runtime/Base/Math/Geometry/Ray.h"
#include "Runtime/Core/Callbacks/IRaycast.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Physics/Rigidbody/Rigidbody.h"
#include "tests/Runtime/Services/Time/TransferTestSupport.h"
#include "tests/Support/HexFixture.h"

#include <cmath>
#include <limits>

namespace
{
// Every bit is set, so no layer is masked out. A query that wants one layer left out clears its
// bit, as ~(1u << 8) does for layer 8.
constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Starts at x = -10 and heads along +x through the origin. A default box there has its near face
// at x = -0.5, which gives the distance 9.5 expected in several tests.
const Ray kAlongX(Vector3f(-10.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f));

// Builds on the physics fixture's manager and scene. Tests place colliders on separate lines,
// mostly at different z, so that one ray meets just the colliders it is about.
class SceneQueryTest : public PhysicsTest
{
protected:
    // Returns the new collider by reference so that a test can compare its address with
    // hit.collider. The box keeps its default size, 0.5 to each side of the position.
    Collider& MakeBox(const char* name, const Vector3f& position, bool trigger = false)
    {
        // Made without components so that the transform is placed before the collider is added.
        Orvix::GameObject& gameObject = MakeGameObject(name, {});
        gameObject.GetTransform()->SetPosition(position);
        AddComponentByName(gameObject, "BoxCollider", nullptr);
        auto& box = Get<BoxCollider>(gameObject);
        box.SetIsTrigger(trigger);
        return box;
    }
};
} // namespace

TEST_F(SceneQueryTest, TheClosestHitIsExactAndAHitAtDistanceZeroIsDropped)
{
    Collider& near = MakeBox("near", Vector3f(0.0f, 0.0f, 0.0f));
    MakeBox("far", Vector3f(5.0f, 0.0f, 0.0f));
    // At z = 10 the ball lies off kAlongX, so it cannot affect the first raycast; the second ray
    // is aimed at it.
    Orvix::GameObject& ball = MakeGameObject("ball", {"SphereCollider"});
    ball.GetTransform()->SetPosition(Vector3f(0.0f, 0.0f, 10.0f));

    RaycastHit hit;
    ASSERT_TRUE(m_Manager->Raycast(kAlongX, hit, kAllLayers, 0, kInfinity));
    EXPECT_EQ(hit.collider, &near);
    EXPECT_NEAR(hit.distance, 9.5f, 1e-5f);
    EXPECT_EQ(hit.point, Vector3f(-0.5f, 0.0f, 0.0f));
    EXPECT_EQ(hit.normal, Vector3f(-1.0f, 0.0f, 0.0f));
    EXPECT_EQ(hit.faceID, 0xFFFFFFFFu);

    // The sphere (radius 0.5) from an angle: the analytic entry distance.
    const Vector3f origin(3.0f, 0.2f, 10.0f);
    ASSERT_TRUE(m_Manager->Raycast(Ray(origin, Vector3f(-1.0f, 0.0f, 0.0f)), hit, kAllLayers, 0, kInfinity));
    // The ray passes 0.2 above the centre, so half the chord is sqrt(0.5² - 0.2²), about 0.458. It
    // enters at x = 0.458, a distance of about 2.542 from x = 3.
    EXPECT_NEAR(hit.distance, 3.0f - std::sqrt(0.25f - 0.04f), 1e-5f);
    EXPECT_EQ(hit.faceID, 0xFFFFFFFFu);

    // From inside the near box: only the far box is left.
    ASSERT_TRUE(m_Manager->Raycast(Ray(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)), hit, kAllLayers, 0,
                                   kInfinity));
    EXPECT_NE(hit.collider, &near);
    // The near box contains the origin, and its hit at distance 0 is dropped. The far box's face
    // is at 5 - 0.5 = 4.5.
    EXPECT_NEAR(hit.distance, 4.5f, 1e-5f);
    // Kept to show that a failed raycast leaves the caller's result as it was. Towards -x there is
    // only the near box, which the ray starts in.
    const RaycastHit before = hit;
    EXPECT_FALSE(m_Manager->Raycast(Ray(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(-1.0f, 0.0f, 0.0f)), hit, kAllLayers, 0,
                                    kInfinity));
    EXPECT_EQ(hit.collider, before.collider) << "untouched without a hit";
    EXPECT_FALSE(m_Manager->Raycast(kAlongX, hit, kAllLayers, 0, 9.0f)) << "shorter than the first face";
}

TEST_F(SceneQueryTest, LayersTriggersAndBodiesWithoutCollisionsFollowTheFilter)
{
    // Each collider gets its own line: the layered box at z = 0, the trigger at z = 5 and the
    // ghost at z = 10.
    Collider& layered = MakeBox("layered", Vector3f(0.0f, 0.0f, 0.0f));
    layered.GetGameObjectPtr()->SetLayer(8);
    Collider& trigger = MakeBox("trigger", Vector3f(0.0f, 0.0f, 5.0f), true);
    Orvix::GameObject& ghost = MakeGameObject("ghost", {"Rigidbody", "BoxCollider"});
    ghost.GetTransform()->SetPosition(Vector3f(0.0f, 0.0f, 10.0f));
    Get<Rigidbody>(ghost).SetDetectCollisions(false);

    RaycastHit hit;
    EXPECT_TRUE(m_Manager->Raycast(kAlongX, hit, kAllLayers, 0, kInfinity));
    EXPECT_FALSE(m_Manager->Raycast(kAlongX, hit, ~(1u << 8), 0, kInfinity)) << "layer 8 masked out";
    // Interaction 2 admits triggers whatever the manager's setting, so the trigger filter cannot
    // be the reason for this miss.
    EXPECT_FALSE(m_Manager->Raycast(Ray(Vector3f(-10.0f, 0.0f, 10.0f), Vector3f(1.0f, 0.0f, 0.0f)), hit, kAllLayers,
                                    2, kInfinity))
        << "a body that does not detect collisions";

    const Ray throughTrigger(Vector3f(-10.0f, 0.0f, 5.0f), Vector3f(1.0f, 0.0f, 0.0f));
    struct Case
    {
        bool queriesHitTriggers;
        int interaction;
        bool hits;
    };
    // Interaction 1 leaves triggers out and 2 lets them in, each against the manager's setting.
    // With 0, and with values outside that range such as 7 and -3, the manager's own setting
    // decides.
    const Case cases[] = {
        {true, 0, true}, {false, 0, false}, {false, 2, true}, {true, 1, false}, {false, 7, false}, {true, -3, true},
    };
    // A second manager supplies the setting "queries do not hit triggers", which it reads from the
    // fixture. It still finds the trigger when the interaction is 2, so both managers query the
    // same colliders.
    PhysicsManager* fromFixture = NewManager();
    ASSERT_TRUE(ReadPlain(*fromFixture, ReadHexFixture("Fixtures/PhysicsManagerV2LE.hex")));
    ASSERT_FALSE(fromFixture->GetQueriesHitTriggers());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.queriesHitTriggers << " " << c.interaction);
        PhysicsManager& manager = c.queriesHitTriggers ? *m_Manager : *fromFixture;
        EXPECT_EQ(manager.Raycast(throughTrigger, hit, kAllLayers, c.interaction, kInfinity), c.hits);
        // The small sphere sits at the trigger's centre, far from the other colliders, so the list
        // has one entry or none.
        EXPECT_EQ(manager.OverlapSphere(Vector3f(0.0f, 0.0f, 5.0f), 0.1f, kAllLayers, c.interaction).size(),
                  c.hits ? 1u : 0u);
    }
    // The sizes above do not tell which collider was found, so its identity is checked once.
    EXPECT_EQ(m_Manager->OverlapSphere(Vector3f(0.0f, 0.0f, 5.0f), 0.1f, kAllLayers, 2)[0], &trigger);
}

TEST_F(SceneQueryTest, RaycastAllReturnsEveryTouchBeyondOneBuffer)
{
    // Boxes stand at x = 0, 2, up to 398, with gaps of 1 between them, so the ray enters each one
    // separately.
    for (int i = 0; i < 200; ++i)
        MakeBox("box", Vector3f(2.0f * static_cast<float>(i), 0.0f, 0.0f));
    const dynamic_array<RaycastHit>& hits =
        m_Manager->RaycastAll(Ray(Vector3f(-2.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)), kAllLayers, 0, kInfinity);
    ASSERT_EQ(hits.size(), 200u);
    for (const RaycastHit& hit : hits)
    {
        ASSERT_NE(hit.collider, nullptr);
        const float boxX = hit.collider->GetTransformPtr()->GetPosition().x;
        // The near face is at boxX - 0.5 and the ray starts at -2, hence boxX + 1.5: 1.5 for the
        // first box and 399.5 for the last. Taking boxX from the hit itself means no order is
        // assumed. Floats near 400 are about 3e-5 apart, so the tolerance is wider than elsewhere.
        EXPECT_NEAR(hit.distance, boxX + 1.5f, 1e-4f);
        EXPECT_EQ(hit.faceID, 0xFFFFFFFFu);
    }
    // The boxes at 0 and 2 end at 0.5 and 1.5, both 0.5 away from the sphere's centre. A radius of
    // 0.6 reaches into both and no others.
    EXPECT_EQ(m_Manager->OverlapSphere(Vector3f(1.0f, 0.0f, 0.0f), 0.6f, kAllLayers, 0).size(), 2u);
}

TEST_F(SceneQueryTest, CapsuleSweepsReportStartingOverlapsAtZeroAndMatchSphereSweepsWhenFlat)
{
    Collider& box = MakeBox("box", Vector3f(5.0f, 0.0f, 0.0f));
    Collider& start = MakeBox("start", Vector3f(0.0f, 0.0f, 0.0f));
    const Vector3f right(1.0f, 0.0f, 0.0f);

    // A flat capsule (p1 = p2) of radius 0.25 is a sphere sweep: it touches
    // the box's face at 4.5 after 4.25.
    const Vector3f p(0.0f, 0.0f, 0.0f);
    const dynamic_array<RaycastHit>& flat = m_Manager->CapsuleCastAll(p, p, 0.25f, right, 10.0f, kAllLayers, 0);
    // Unlike Raycast, the sweep keeps the collider it starts in, so both boxes are listed. The
    // loop tells them apart by address because the order is not fixed here.
    ASSERT_EQ(flat.size(), 2u);
    for (const RaycastHit& hit : flat)
    {
        if (hit.collider == &start)
            EXPECT_EQ(hit.distance, 0.0f) << "starts inside: reported at 0";
        else
        {
            EXPECT_EQ(hit.collider, &box);
            EXPECT_NEAR(hit.distance, 4.25f, 1e-5f);
            EXPECT_NEAR(hit.point.x, 4.5f, 1e-4f);
            EXPECT_NEAR(hit.normal.x, -1.0f, 1e-4f);
            EXPECT_EQ(hit.uv[0], 0.0f);
        }
    }

    // An upright capsule from y = 2 to y = 4 along +x over the box's top edge
    // (y = 0.5) misses it; moved down to reach 0.3 it touches at 4.5 - 0.2.
    EXPECT_TRUE(m_Manager
                    ->CapsuleCastAll(Vector3f(0.0f, 2.0f, 3.0f), Vector3f(0.0f, 4.0f, 3.0f), 0.2f, right, 10.0f,
                                     kAllLayers, 0)
                    .empty());
    const dynamic_array<RaycastHit>& upright = m_Manager->CapsuleCastAll(
        Vector3f(-3.0f, 0.3f, 0.0f), Vector3f(-3.0f, 4.0f, 0.0f), 0.2f, right, 20.0f, kAllLayers, 0);
    ASSERT_EQ(upright.size(), 2u);
    // The lower end of the axis, y = 0.3, is below the boxes' top edge, so the capsule's straight
    // side meets the faces. From x = -3 that is 2.5 - 0.2 = 2.3 to the first box and 7.5 - 0.2 =
    // 7.3 to the second.
    for (const RaycastHit& hit : upright)
        EXPECT_NEAR(hit.distance, hit.collider == &start ? 2.3f : 7.3f, 1e-5f);
}

TEST_F(SceneQueryTest, WithoutThePhysicsLibraryQueriesFindNothing)
{
    MakeBox("box", Vector3f(0.0f, 0.0f, 0.0f));
    // The box component still exists when the library goes, so the queries must cope with
    // colliders but no scene: false for a single hit, an empty list for the others.
    CleanupPhysics();
    RaycastHit hit;
    EXPECT_FALSE(m_Manager->Raycast(kAlongX, hit, kAllLayers, 0, kInfinity));
    EXPECT_TRUE(m_Manager->RaycastAll(kAlongX, kAllLayers, 0, kInfinity).empty());
    EXPECT_TRUE(m_Manager->OverlapSphere(Vector3f(0.0f, 0.0f, 0.0f), 1.0f, kAllLayers, 0).empty());
}

TEST_F(SceneQueryTest, AColliderRaycastSeesOnlyItsOwnShapeAndNotFromInside)
{
    Collider& box = MakeBox("box", Vector3f(0.0f, 0.0f, 0.0f));
    MakeBox("blocker", Vector3f(-3.0f, 0.0f, 0.0f));
    RaycastHit hit;
    // A query of the whole scene would stop at the blocker's face, x = -3.5, after 6.5.
    ASSERT_TRUE(box.Raycast(kAlongX, hit, kInfinity)) << "the blocker in front is not looked at";
    EXPECT_EQ(hit.collider, &box);
    EXPECT_NEAR(hit.distance, 9.5f, 1e-5f);
    EXPECT_EQ(hit.faceID, 0xFFFFFFFFu);
    EXPECT_FALSE(box.Raycast(Ray(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)), hit, kInfinity));
    EXPECT_FALSE(box.Raycast(kAlongX, hit, 9.0f));
    // Disabling the collider takes its shape away, and with no shape to test the raycast reports
    // no hit.
    box.SetEnabled(false);
    EXPECT_FALSE(box.Raycast(kAlongX, hit, kInfinity)) << "no shape";
}

TEST_F(SceneQueryTest, QueriesSeeCollidersWhereTheyAreNowAfterMovesAndSteps)
{
    Collider& box = MakeBox("box", Vector3f(0.0f, 0.0f, 0.0f));
    Orvix::GameObject& falling = MakeGameObject("falling", {"Rigidbody", "BoxCollider"});
    falling.GetTransform()->SetPosition(Vector3f(0.0f, 0.0f, 20.0f));
    RaycastHit hit;
    ASSERT_TRUE(m_Manager->Raycast(kAlongX, hit, kAllLayers, 0, kInfinity));

    // No step runs between this move and the next query, so the query itself has to see the new
    // position.
    box.GetTransformPtr()->SetPosition(Vector3f(0.0f, 5.0f, 0.0f));
    EXPECT_FALSE(m_Manager->Raycast(kAlongX, hit, kAllLayers, 0, kInfinity)) << "moved off the ray";
    EXPECT_TRUE(m_Manager->Raycast(Ray(Vector3f(-10.0f, 5.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)), hit, kAllLayers, 0,
                                   kInfinity));

    const Ray atStart(Vector3f(-10.0f, 0.0f, 20.0f), Vector3f(1.0f, 0.0f, 0.0f));
    ASSERT_TRUE(m_Manager->Raycast(atStart, hit, kAllLayers, 0, kInfinity));
    // Twenty-five steps of 0.02 make half a second, in which default gravity pulls the body down
    // by a little over 1.2.
    for (int i = 0; i < 25; ++i)
        m_Manager->StepScene(0.02f);
    // Guards the last check: with its centre below -1, the box's top is below -0.5 and clear of
    // the ray at y = 0.
    ASSERT_LT(falling.GetTransform()->GetPosition().y, -1.0f);
    EXPECT_FALSE(m_Manager->Raycast(atStart, hit, kAllLayers, 0, kInfinity)) << "the body fell out of the ray";
}
