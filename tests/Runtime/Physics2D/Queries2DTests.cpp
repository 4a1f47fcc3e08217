// Ray casts and point overlaps in the 2D world: colliders under the start,
// one hit per collider by fraction, capacity, infinite rays, triggers,
// depth ranges, overlaps by depth and the 3D ray on the colliders' planes.
#include "Runtime/Core/Callbacks/IPhysics2D.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Internal/ContactFilter2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DQuery.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "tests/Support/Physics2DScenes.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
constexpr float kQueryInfinity = std::numeric_limits<float>::infinity();
constexpr int kAllLayers = -1;

class Queries2DTest : public ::testing::Test
{
protected:
    void SetUp() override { m_Settings = &Physics2DScenes::StartPhysics2DScene(); }
    void TearDown() override { Physics2DScenes::StopPhysics2DScene(); }

    // A static unit box centred at (x, y, z).
    static BoxCollider2D& MakeBox2D(const char* name, float x, float y = 0.0f, float z = 0.0f, bool trigger = false)
    {
        return Physics2DScenes::MakeBox2D(name, Vector3f(x, y, z), Physics2DScenes::Body2D::kNone, trigger);
    }
    static std::vector<RaycastHit2D> CastAll(const Vector2f& origin, const Vector2f& direction, float distance,
                                             float minDepth = -kQueryInfinity, float maxDepth = kQueryInfinity)
    {
        std::vector<RaycastHit2D> hits;
        Physics2DQuery::RaycastAll(origin, direction, distance, kAllLayers, hits, minDepth, maxDepth);
        return hits;
    }

    Physics2DSettings* m_Settings = nullptr;
};
} // namespace

TEST_F(Queries2DTest, StartInCollidersTwoBoxesCapacityAndInfiniteRays)
{
    BoxCollider2D& inside = MakeBox2D("inside", 0.0f);
    BoxCollider2D& near = MakeBox2D("near", 5.5f);
    BoxCollider2D& far = MakeBox2D("far", 30.5f);

    // Starting inside: that box first at the origin, normal against the ray.
    std::vector<RaycastHit2D> hits = CastAll(Vector2f(0.0f, 0.0f), Vector2f(2.0f, 0.0f), 40.0f);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].collider, &inside);
    EXPECT_EQ(hits[0].fraction, 0.0f);
    EXPECT_EQ(hits[0].distance, 0.0f);
    EXPECT_EQ(hits[0].point, Vector2f(0.0f, 0.0f));
    EXPECT_EQ(hits[0].normal, Vector2f(-1.0f, 0.0f));
    // Each box once, nearer first, at its entry face.
    EXPECT_EQ(hits[1].collider, &near);
    EXPECT_NEAR(hits[1].point.x, 5.0f, 1e-4f);
    EXPECT_NEAR(hits[1].distance, 5.0f, 1e-4f);
    EXPECT_NEAR(hits[1].fraction, 5.0f / 40.0f, 1e-5f);
    EXPECT_EQ(hits[1].normal, Vector2f(-1.0f, 0.0f));
    EXPECT_EQ(hits[2].collider, &far);

    m_Settings->m_QueriesStartInColliders = false;
    hits = CastAll(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), 40.0f);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].collider, &near);

    RaycastHit2D one[2];
    EXPECT_EQ(Physics2DQuery::Raycast(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), 40.0f, kAllLayers, one, 1,
                                      -kQueryInfinity, kQueryInfinity),
              1);
    EXPECT_EQ(one[0].collider, &near);
    EXPECT_EQ(Physics2DQuery::Raycast(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), 40.0f, kAllLayers, one, 0,
                                      -kQueryInfinity, kQueryInfinity),
              0);

    // Infinite: the fraction is the distance along the ray.
    hits = CastAll(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), kQueryInfinity);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_NEAR(hits[1].fraction, 30.0f, 1e-2f);
    EXPECT_NEAR(hits[1].distance, 30.0f, 1e-3f);

    // A zero direction casts nothing; the box under the start still comes,
    // with normal (0, 0).
    m_Settings->m_QueriesStartInColliders = true;
    hits = CastAll(Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f), 40.0f);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].collider, &inside);
    EXPECT_EQ(hits[0].normal, Vector2f(0.0f, 0.0f));
}

TEST_F(Queries2DTest, TriggersLayersAndDepthRanges)
{
    BoxCollider2D& trigger = MakeBox2D("trigger", 3.5f, 0.0f, 0.0f, true);
    BoxCollider2D& deep = MakeBox2D("deep", 6.5f, 0.0f, 5.0f);
    BoxCollider2D& layered = MakeBox2D("layered", 9.5f);
    layered.GetGameObjectPtr()->SetLayer(4);
    const Vector2f origin(0.0f, 0.0f);
    const Vector2f right(1.0f, 0.0f);

    std::vector<RaycastHit2D> hits = CastAll(origin, right, 20.0f, -1.0f, 1.0f);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].collider, &trigger);
    EXPECT_EQ(hits[1].collider, &layered);
    // The range given the wrong way round is swapped.
    EXPECT_EQ(CastAll(origin, right, 20.0f, 1.0f, -1.0f).size(), 2u);
    hits = CastAll(origin, right, 20.0f, 6.0f, 4.0f);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].collider, &deep);

    m_Settings->m_QueriesHitTriggers = false;
    hits = CastAll(origin, right, 20.0f);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].collider, &deep);

    std::vector<RaycastHit2D> masked;
    Physics2DQuery::RaycastAll(origin, right, 20.0f, ~(1 << 4), masked, -kQueryInfinity, kQueryInfinity);
    ASSERT_EQ(masked.size(), 1u);
    EXPECT_EQ(masked[0].collider, &deep);
}

TEST_F(Queries2DTest, OverlapsComeByDepthAndTheThreeDRayFindsTheNearestPlaneFirst)
{
    BoxCollider2D& at3 = MakeBox2D("at3", 0.0f, 0.0f, 3.0f);
    BoxCollider2D& at1 = MakeBox2D("at1", 0.2f, 0.0f, 1.0f);
    BoxCollider2D& at2 = MakeBox2D("at2", -0.2f, 0.0f, 2.0f);
    std::vector<Collider2D*> colliders;
    ASSERT_EQ(Physics2DQuery::OverlapPointAll(Vector2f(0.0f, 0.0f), kAllLayers, colliders, -kQueryInfinity,
                                              kQueryInfinity),
              3);
    EXPECT_EQ(colliders, (std::vector<Collider2D*>{&at1, &at2, &at3}));
    EXPECT_EQ(Physics2DQuery::OverlapPoint(Vector2f(0.0f, 0.0f), kAllLayers, -kQueryInfinity, kQueryInfinity),
              &at1);
    EXPECT_EQ(Physics2DQuery::OverlapPoint(Vector2f(5.0f, 0.0f), kAllLayers, -kQueryInfinity, kQueryInfinity),
              nullptr);

    // From the camera at z = -10 looking along +z: the plane at z 1 first.
    std::vector<RaycastHit2D> hits;
    ASSERT_EQ(Physics2DQuery::Raycast3D(Vector3f(0.0f, 0.0f, -10.0f), Vector3f(0.0f, 0.0f, 1.0f), 100.0f, kAllLayers,
                                        hits),
              3);
    EXPECT_EQ(hits[0].collider, &at1);
    EXPECT_EQ(hits[2].collider, &at3);
    EXPECT_NEAR(hits[0].distance, 11.0f / 100.0f, 1e-6f);
    // From behind, looking along -z: the plane at z 3 first.
    ASSERT_EQ(Physics2DQuery::Raycast3D(Vector3f(0.0f, 0.0f, 10.0f), Vector3f(0.0f, 0.0f, -1.0f), kQueryInfinity,
                                        kAllLayers, hits),
              3);
    EXPECT_EQ(hits[0].collider, &at3);
    EXPECT_NEAR(hits[0].distance, 7.0f, 1e-4f);
    // Parallel to the plane: nothing.
    EXPECT_EQ(Physics2DQuery::Raycast3D(Vector3f(-5.0f, 0.0f, 1.0f), Vector3f(1.0f, 0.0f, 0.0f), 100.0f, kAllLayers,
                                        hits),
              0);

    // Through the module: the first hit and its GameObject.
    RaycastHit2DRecord record;
    ASSERT_TRUE(GetPhysics2DManager()->Raycast3D(Vector3f(0.0f, 0.0f, -10.0f), Vector3f(0.0f, 0.0f, 1.0f), 100.0f,
                                                 0xFFFFFFFFu, record));
    EXPECT_EQ(record.collider, &at1);
    EXPECT_EQ(record.point, Vector3f(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(GetPhysics2DManager()->GetHitGameObject(record), at1.GetGameObjectPtr());
}
