// The raycast interface the manager registers: segment batches against
// colliders in the physics library's scene (candidates, triggers, bodies,
// the candidate limit, short segments, batches on several threads), the
// forwarded rays and the hit's GameObject.
#include "tests/Runtime/Physics/Support/PhysicsTestSupport.h"

#include "Runtime/Core/Callbacks/IRaycast.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Manager/PhysXRaycast.h"
#include "Runtime/Physics/Rigidbody/Rigidbody.h"

#include <limits>
#include <thread>
#include <vector>

namespace
{
constexpr std::uint32_t kEveryLayer = 0xFFFFFFFFu;

class PhysXRaycastTest : public PhysicsTest
{
protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        m_Raycast = GetIRaycast();
        ASSERT_NE(m_Raycast, nullptr) << "registered by the physics start-up";
    }

    static Collider& MakeBox(const char* name, const Vector3f& position, bool trigger = false)
    {
        Orvix::GameObject& gameObject = MakeGameObject(name, {"BoxCollider"});
        gameObject.GetTransform()->SetPosition(position);
        auto& box = Get<BoxCollider>(gameObject);
        box.SetIsTrigger(trigger);
        return box;
    }

    // A kinematic body at the origin whose child carries a unit box.
    static Orvix::GameObject& MakeBodyWithChildBox()
    {
        Orvix::GameObject& body = MakeGameObject("body", {"Rigidbody"});
        Get<Rigidbody>(body).SetIsKinematic(true);
        Orvix::GameObject& child = MakeGameObject("child", {});
        child.GetTransform()->SetParent(body.GetTransform());
        AddComponentByName(child, "BoxCollider", nullptr);
        EXPECT_EQ(Get<BoxCollider>(child).GetAttachedRigidbody(), &Get<Rigidbody>(body));
        return body;
    }

    std::vector<CollisionHit> Intersect(const std::vector<CollisionRay>& rays, bool staticOnly = false,
                                        std::uint32_t layerMask = kEveryLayer)
    {
        std::vector<CollisionHit> hits(rays.size());
        const std::size_t count =
            m_Raycast->Intersect(rays.data(), rays.size(), hits.data(), layerMask, staticOnly, 0);
        EXPECT_LE(count, rays.size());
        hits.resize(count);
        return hits;
    }

    static CollisionRay Segment(const Vector3f& start, const Vector3f& end)
    {
        CollisionRay ray;
        ray.start = start;
        ray.end = end;
        return ray;
    }

    IRaycast* m_Raycast = nullptr;
};
} // namespace

TEST_F(PhysXRaycastTest, SegmentsReportTheNearestSolidColliderInSegmentOrder)
{
    // A trigger at x = 0 in front of a solid box at x = 2, a second solid
    // box at z = 5, and a box on layer 8.
    Collider& trigger = MakeBox("trigger", Vector3f(0.0f, 0.0f, 0.0f), true);
    Collider& solid = MakeBox("solid", Vector3f(2.0f, 0.0f, 0.0f));
    Collider& side = MakeBox("side", Vector3f(0.0f, 0.0f, 5.0f));
    Collider& layered = MakeBox("layered", Vector3f(0.0f, 0.0f, -5.0f));
    layered.GetGameObjectPtr()->SetLayer(8);

    const std::vector<CollisionRay> rays = {
        Segment(Vector3f(-3.0f, 0.0f, 0.0f), Vector3f(4.0f, 0.0f, 0.0f)),   // through the trigger into solid
        Segment(Vector3f(0.0f, 3.0f, 5.0f), Vector3f(0.0f, -3.0f, 5.0f)),   // down through side
        Segment(Vector3f(0.0f, 3.0f, 2.0f), Vector3f(0.0f, -3.0f, 2.0f)),   // between the boxes: nothing
        Segment(Vector3f(2.0f, 0.0f, 0.0f), Vector3f(2.0f, 0.0f, 0.1f)),    // starts inside solid: distance 0
        Segment(Vector3f(2.0f, 3.0f, 0.0f), Vector3f(2.0f, 0.6f, 0.0f)),    // stops short of solid
        Segment(Vector3f(0.0f, 3.0f, -5.0f), Vector3f(0.0f, -3.0f, -5.0f)), // layer 8
        Segment(Vector3f(3.0f, 0.0f, 0.0f), Vector3f(3.0f, 0.0f, 0.0f)),    // zero length
        Segment(Vector3f(5.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)),    // back into solid from +x
    };
    std::vector<CollisionHit> hits = Intersect(rays);
    ASSERT_EQ(hits.size(), 4u);
    struct Expected
    {
        std::int32_t ray;
        Vector3f point;
        Vector3f normal;
        const Collider* collider;
    };
    const Expected expected[] = {
        {0, Vector3f(1.5f, 0.0f, 0.0f), Vector3f(-1.0f, 0.0f, 0.0f), &solid},
        {1, Vector3f(0.0f, 0.5f, 5.0f), Vector3f(0.0f, 1.0f, 0.0f), &side},
        {5, Vector3f(0.0f, 0.5f, -5.0f), Vector3f(0.0f, 1.0f, 0.0f), &layered},
        {7, Vector3f(2.5f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), &solid},
    };
    for (std::size_t i = 0; i < hits.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(hits[i].rayIndex, expected[i].ray);
        EXPECT_NEAR(Magnitude(hits[i].point - expected[i].point), 0.0f, 1e-5f);
        EXPECT_NEAR(Magnitude(hits[i].normal - expected[i].normal), 0.0f, 1e-5f);
        EXPECT_EQ(hits[i].colliderInstanceID, expected[i].collider->GetInstanceID());
        EXPECT_EQ(hits[i].targetInstanceID, expected[i].collider->GetInstanceID()) << "no body: the collider";
    }
    EXPECT_NE(trigger.GetInstanceID(), hits[0].colliderInstanceID);

    hits = Intersect(rays, false, ~(1u << 8));
    EXPECT_EQ(hits.size(), 3u) << "layer 8 masked out";
    std::vector<CollisionRay> withBadPoints = rays;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    withBadPoints.insert(withBadPoints.begin(), Segment(Vector3f(nan, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)));
    withBadPoints.push_back(
        Segment(Vector3f(-3.0f, 0.0f, 0.0f), Vector3f(std::numeric_limits<float>::infinity(), 0.0f, 0.0f)));
    hits = Intersect(withBadPoints);
    ASSERT_EQ(hits.size(), 4u) << "segments that are not finite are passed over";
    EXPECT_EQ(hits[0].rayIndex, 1);

    // Segments far from every collider, and only segments that are too short.
    EXPECT_TRUE(Intersect({Segment(Vector3f(100.0f, 0.0f, 0.0f), Vector3f(101.0f, 0.0f, 0.0f))}).empty());
    EXPECT_TRUE(Intersect({Segment(Vector3f(1.5f, 0.0f, 0.0f), Vector3f(1.5f, 0.0f, 0.0f)),
                           Segment(Vector3f(-1.0f, 0.0f, 0.0f), Vector3f(-1.0f, 0.0f, 0.0f))})
                    .empty());
    EXPECT_EQ(m_Raycast->Intersect(rays.data(), 0, hits.data(), kEveryLayer, false, 0), 0u);
}

TEST_F(PhysXRaycastTest, StaticOnlyLeavesBodiesOutAndABodyHitNamesTheBody)
{
    Orvix::GameObject& body = MakeBodyWithChildBox();
    Orvix::GameObject& child = *body.GetTransform()->GetChild(0).GetGameObjectPtr();
    const Collider& collider = Get<BoxCollider>(child);

    const std::vector<CollisionRay> rays = {Segment(Vector3f(0.0f, 2.0f, 0.0f), Vector3f(0.0f, -2.0f, 0.0f))};
    const std::vector<CollisionHit> hits = Intersect(rays);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].colliderInstanceID, collider.GetInstanceID());
    EXPECT_EQ(hits[0].targetInstanceID, Get<Rigidbody>(body).GetInstanceID());
    EXPECT_TRUE(Intersect(rays, true).empty()) << "static only";
}

// The overlap names at most 256 candidates: of 300 boxes, each under its
// own segment, only 256 can be hit.
TEST_F(PhysXRaycastTest, OnlyTheFirst256CandidatesOfTheOverlapAreTested)
{
    std::vector<CollisionRay> rays;
    for (int i = 0; i < 300; ++i)
    {
        const float x = 2.0f * static_cast<float>(i);
        MakeBox("box", Vector3f(x, 0.0f, 0.0f));
        rays.push_back(Segment(Vector3f(x, 2.0f, 0.0f), Vector3f(x, -2.0f, 0.0f)));
    }
    const std::vector<CollisionHit> hits = Intersect(rays);
    EXPECT_EQ(hits.size(), PhysXRaycast::kMaxCandidates);
    for (std::size_t i = 1; i < hits.size(); ++i)
        EXPECT_LT(hits[i - 1].rayIndex, hits[i].rayIndex) << "segment order";

    // A batch whose box holds fewer candidates hits each of them.
    rays.resize(100);
    EXPECT_EQ(Intersect(rays).size(), 100u);
}

// Small boxes in a row above a long floor: each segment finds the box it
// crosses, the floor between boxes, and boxes of every size along the row
// (the first and last included).
TEST_F(PhysXRaycastTest, SegmentsFindSmallAndWideCollidersAlongTheBatch)
{
    Collider& floor = MakeBox("floor", Vector3f(20.0f, -1.0f, 0.0f));
    static_cast<BoxCollider&>(floor).SetSize(Vector3f(44.0f, 1.0f, 1.0f));
    std::vector<Collider*> boxes;
    for (int i = 0; i <= 20; ++i)
    {
        boxes.push_back(&MakeBox("box", Vector3f(2.0f * static_cast<float>(i), 1.0f, 0.0f)));
        // Every fifth box is 2.4 long along the row: still narrow beside the
        // batch, but reaching further back than the others.
        if (i % 5 == 0)
            static_cast<BoxCollider*>(boxes.back())->SetSize(Vector3f(2.4f, 1.0f, 1.0f));
    }
    std::vector<CollisionRay> rays;
    std::vector<const Collider*> expected;
    for (int i = 0; i <= 20; ++i)
    {
        const float x = 2.0f * static_cast<float>(i);
        // Through the box's far end along the row, then down between boxes.
        const float edge = i % 5 == 0 ? 1.1f : 0.4f;
        rays.push_back(Segment(Vector3f(x + edge, 2.0f, 0.0f), Vector3f(x + edge, 1.2f, 0.0f)));
        expected.push_back(boxes[i]);
        if (i % 5 != 4 && i != 20)
        {
            rays.push_back(Segment(Vector3f(x + 1.0f, 2.0f, 0.0f), Vector3f(x + 1.0f, -1.0f, 0.0f)));
            expected.push_back(i % 5 == 0 ? boxes[i] : &floor);
        }
    }
    const std::vector<CollisionHit> hits = Intersect(rays);
    ASSERT_EQ(hits.size(), rays.size());
    for (std::size_t i = 0; i < hits.size(); ++i)
        EXPECT_EQ(hits[i].colliderInstanceID, expected[i]->GetInstanceID()) << "segment " << i;
}

// Particle jobs of several systems batch at once while the main thread's
// scripts cast rays. Under ThreadSanitizer this is the check that the
// physics layer's bounds refresh and broad-phase walks, shared by every
// query, take turns.
TEST_F(PhysXRaycastTest, BatchesOnSeveralThreadsBesideMainThreadRaysAgreeWithOneThread)
{
    std::vector<CollisionRay> rays;
    for (int i = 0; i < 40; ++i)
    {
        const float x = 2.0f * static_cast<float>(i);
        MakeBox("box", Vector3f(x, 0.0f, 0.0f));
        rays.push_back(Segment(Vector3f(x + 0.3f, 1.0f, 0.0f), Vector3f(x + 0.3f, 0.2f, 0.0f)));
    }
    const std::vector<CollisionHit> reference = Intersect(rays);
    ASSERT_EQ(reference.size(), rays.size());

    // A moved collider leaves the layer's bounds stale: the first query of
    // the race refreshes them.
    MakeBox("moved", Vector3f(0.0f, 0.0f, 9.0f)).GetGameObjectPtr()->GetTransform()->SetPosition(
        Vector3f(0.0f, 0.0f, 8.0f));
    std::vector<std::vector<CollisionHit>> results(4, std::vector<CollisionHit>(rays.size()));
    std::vector<std::size_t> counts(results.size(), 0);
    std::vector<std::thread> workers;
    for (std::size_t t = 0; t < results.size(); ++t)
    {
        workers.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
                counts[t] = m_Raycast->Intersect(rays.data(), rays.size(), results[t].data(), kEveryLayer, true, 0);
        });
    }
    int rayHits = 0;
    for (int round = 0; round < 200; ++round)
    {
        RaycastHit hit;
        rayHits += m_Raycast->Raycast(Vector3f(1.0f * static_cast<float>(round % 80), 5.0f, 0.0f),
                                      Vector3f(0.0f, -1.0f, 0.0f), kEveryLayer, 0, &hit, 10.0f)
                       ? 1
                       : 0;
    }
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_GT(rayHits, 0);
    for (std::size_t t = 0; t < results.size(); ++t)
    {
        ASSERT_EQ(counts[t], reference.size()) << "thread " << t;
        for (std::size_t i = 0; i < reference.size(); ++i)
        {
            EXPECT_EQ(results[t][i].rayIndex, reference[i].rayIndex);
            EXPECT_EQ(results[t][i].colliderInstanceID, reference[i].colliderInstanceID);
            EXPECT_EQ(results[t][i].point, reference[i].point);
        }
    }
}

TEST_F(PhysXRaycastTest, RaysForwardToTheManagerAndHitsNameTheirGameObject)
{
    Orvix::GameObject& body = MakeBodyWithChildBox();
    Orvix::GameObject& child = *body.GetTransform()->GetChild(0).GetGameObjectPtr();
    Collider& loose = MakeBox("loose", Vector3f(3.0f, 0.0f, 0.0f));

    const Vector3f origin(-5.0f, 0.0f, 0.0f);
    const Vector3f alongX(1.0f, 0.0f, 0.0f);
    RaycastHit hit;
    ASSERT_TRUE(m_Raycast->Raycast(origin, alongX, kEveryLayer, 0, &hit, 100.0f));
    EXPECT_EQ(hit.collider, &Get<BoxCollider>(child));
    EXPECT_NEAR(hit.distance, 4.5f, 1e-5f);
    EXPECT_EQ(m_Raycast->GetHitGameObject(hit), &body) << "a child collider's body";
    EXPECT_TRUE(m_Raycast->Raycast(origin, alongX, kEveryLayer, 0, nullptr, 100.0f)) << "no hit record wanted";
    EXPECT_FALSE(m_Raycast->Raycast(origin, alongX, kEveryLayer, 0, &hit, 4.0f));

    RaycastHit looseHit;
    looseHit.collider = &loose;
    EXPECT_EQ(m_Raycast->GetHitGameObject(looseHit), loose.GetGameObjectPtr());
    EXPECT_EQ(m_Raycast->GetHitGameObject(RaycastHit()), nullptr) << "no collider";

    // Appended after what the caller's array already holds.
    dynamic_array<RaycastHit> hits;
    hits.push_back(looseHit);
    hits.back().distance = -1.0f;
    m_Raycast->RaycastAll(origin, alongX, kEveryLayer, 0, hits, std::numeric_limits<float>::infinity());
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].distance, -1.0f);
    EXPECT_NE(hits[1].collider, hits[2].collider);
    for (std::size_t i = 1; i < 3; ++i)
        EXPECT_TRUE(hits[i].collider == &loose || hits[i].collider == &Get<BoxCollider>(child));
}

TEST_F(PhysXRaycastTest, TheInterfaceIsRegisteredOnlyWhileThePhysicsLibraryRuns)
{
    EXPECT_EQ(GetIRaycast(), m_Raycast);
    CleanupPhysics();
    EXPECT_EQ(GetIRaycast(), nullptr);
    InitializePhysics();
    EXPECT_NE(GetIRaycast(), nullptr);
}
