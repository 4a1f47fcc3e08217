/*
 * Answers point and ray queries against the Box2D world in terms of colliders. The public
 * functions build on each other: Raycast keeps the front of RaycastAll's list, RaycastAll turns a
 * direction and distance into an end point for RaycastSegment, and RaycastSegment puts
 * OverlapPointAll's colliders ahead of the hits of a Box2D cast. Both Box2D callbacks pass
 * fixtures through AcceptedCollider, which checks trigger, layer and depth, and merge the fixtures
 * of one collider into one result. Raycast3D projects its ray onto the plane, takes
 * RaycastSegment's hits as candidates and tests them at their own depths.
 */
#include "Runtime/Physics2D/Physics2DQuery.h"

#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Internal/ContactFilter2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr float kMinSegmentLengthSquared = 1.4210855e-14f;
constexpr float kFlatRayDepth = 0.000001f;

float Length2D(const Vector2f& v)
{
    return std::sqrt(Dot(v, v));
}

bool QueriesHitTriggers()
{
    // Without a settings manager triggers count as hittable, the same value Physics2DSettings
    // starts with.
    const Physics2DSettings* settings = GetPhysics2DSettings();
    return settings == nullptr || settings->m_QueriesHitTriggers;
}

float DepthOf(const Collider2D& collider)
{
    const Transform* transform = collider.GetTransformPtr();
    return transform != nullptr ? transform->GetPosition().z : 0.0f;
}

// The fixture's collider when it has a GameObject on the mask's layers
// within the depth range.
Collider2D* AcceptedCollider(b2Fixture* fixture, int layerMask, float minDepth, float maxDepth)
{
    if (fixture->IsSensor() && !QueriesHitTriggers())
        return nullptr;
    // The user data is cast straight back to Collider2D, so a fixture must store exactly that
    // pointer type or 0; a fixture with 0 is skipped.
    auto* collider = reinterpret_cast<Collider2D*>(fixture->GetUserData().pointer);
    const Orvix::GameObject* gameObject = collider != nullptr ? collider->GetGameObjectPtr() : nullptr;
    // The layer picks one bit of the mask: layer 5 needs 0x20. The & 31 keeps the shift within the
    // word.
    if (gameObject == nullptr || (static_cast<std::uint32_t>(layerMask) & (1u << (gameObject->GetLayer() & 31))) == 0)
        return nullptr;
    const float depth = DepthOf(*collider);
    if (depth < minDepth || depth > maxDepth)
        return nullptr;
    return collider;
}

class Raycast2DQuery : public b2RayCastCallback
{
public:
    Raycast2DQuery(int layerMask, float minDepth, float maxDepth, const Vector2f& start,
                   std::vector<RaycastHit2D>& hits)
        : m_LayerMask(layerMask), m_MinDepth(minDepth), m_MaxDepth(maxDepth), m_Start(start), m_Hits(hits)
    {
    }

    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override
    {
        Collider2D* collider = AcceptedCollider(fixture, m_LayerMask, m_MinDepth, m_MaxDepth);
        // To Box2D -1 means the fixture is ignored and the ray goes on; returning 0 here would end
        // the whole cast.
        if (collider == nullptr)
            return -1.0f;
        RaycastHit2D hit;
        hit.centroid = hit.point = Vector2f(point.x, point.y);
        hit.normal = Vector2f(normal.x, normal.y);
        hit.distance = fraction > 0.0f ? Length2D(hit.point - m_Start) : 0.0f;
        hit.fraction = fraction;
        hit.collider = collider;
        // A collider can own several fixtures, and Box2D reports them in no set order, so the
        // smaller fraction replaces the entry. The search starts at m_FirstCastHit, which leaves
        // the colliders found under the start untouched.
        for (std::size_t i = m_FirstCastHit; i < m_Hits.size(); ++i)
        {
            if (m_Hits[i].collider == collider)
            {
                if (fraction < m_Hits[i].fraction)
                    m_Hits[i] = hit;
                return 1.0f;
            }
        }
        m_Hits.push_back(hit);
        // 1 leaves the ray unclipped. Returning the fraction would shorten it to this hit and lose
        // the colliders behind.
        return 1.0f;
    }

    std::size_t m_FirstCastHit = 0;

private:
    int m_LayerMask;
    float m_MinDepth;
    float m_MaxDepth;
    Vector2f m_Start;
    std::vector<RaycastHit2D>& m_Hits;
};

class OverlapPointQuery2D : public b2QueryCallback
{
public:
    OverlapPointQuery2D(const Vector2f& point, int layerMask, float minDepth, float maxDepth,
                        std::vector<Collider2D*>& colliders)
        : m_Point(point), m_LayerMask(layerMask), m_MinDepth(minDepth), m_MaxDepth(maxDepth), m_Colliders(colliders)
    {
    }

    bool ReportFixture(b2Fixture* fixture) override
    {
        Collider2D* collider = AcceptedCollider(fixture, m_LayerMask, m_MinDepth, m_MaxDepth);
        // A collider already listed needs no second test; one whose earlier fixture missed the
        // point is not listed yet, so its next fixture still gets its turn.
        if (collider == nullptr || std::find(m_Colliders.begin(), m_Colliders.end(), collider) != m_Colliders.end())
            return true;
        // The AABB query reports fixtures whose bounding boxes touch the point, so the shape
        // itself has to be tested.
        if (fixture->TestPoint(b2Vec2(m_Point.x, m_Point.y)))
            m_Colliders.push_back(collider);
        return true;
    }

private:
    Vector2f m_Point;
    int m_LayerMask;
    float m_MinDepth;
    float m_MaxDepth;
    std::vector<Collider2D*>& m_Colliders;
};

Vector2f NormalizedOrZero(const Vector2f& direction)
{
    const float length = Length2D(direction);
    // A zero direction gives a zero vector, and so does NaN, since the comparison fails for it.
    return length > 0.0f ? direction * (1.0f / length) : Vector2f(0.0f, 0.0f);
}
} // namespace

namespace Physics2DQuery
{
void NormalizeDepthRange(float& minDepth, float& maxDepth)
{
    constexpr float kLargest = std::numeric_limits<float>::max();
    const auto finite = [](float value) {
        if (value == std::numeric_limits<float>::infinity())
            return kLargest;
        if (value == -std::numeric_limits<float>::infinity())
            return -kLargest;
        return value;
    };
    minDepth = finite(minDepth);
    maxDepth = finite(maxDepth);
    if (!(minDepth < maxDepth))
        std::swap(minDepth, maxDepth);
}

int OverlapPointAll(const Vector2f& point, int layerMask, std::vector<Collider2D*>& colliders, float minDepth,
                    float maxDepth)
{
    // Cleared before the world check, so a caller's old results never survive a query that finds
    // no world.
    colliders.clear();
    b2World* world = GetPhysics2DWorld();
    if (world == nullptr)
        return 0;
    NormalizeDepthRange(minDepth, maxDepth);
    OverlapPointQuery2D query(point, layerMask, minDepth, maxDepth, colliders);
    b2AABB box;
    box.lowerBound = box.upperBound = b2Vec2(point.x, point.y);
    world->QueryAABB(&query, box);
    std::sort(colliders.begin(), colliders.end(),
              [](const Collider2D* a, const Collider2D* b) { return DepthOf(*a) < DepthOf(*b); });
    return static_cast<int>(colliders.size());
}

Collider2D* OverlapPoint(const Vector2f& point, int layerMask, float minDepth, float maxDepth)
{
    std::vector<Collider2D*> colliders;
    return OverlapPointAll(point, layerMask, colliders, minDepth, maxDepth) > 0 ? colliders.front() : nullptr;
}

int RaycastSegment(const Vector2f& start, const Vector2f& end, int layerMask, bool forceStartInColliders,
                   std::vector<RaycastHit2D>& hits, float minDepth, float maxDepth)
{
    hits.clear();
    b2World* world = GetPhysics2DWorld();
    if (world == nullptr)
        return 0;
    NormalizeDepthRange(minDepth, maxDepth);
    const Vector2f segment = end - start;
    // Box2D's ray cast needs a segment with length. A shorter one than this still reports the
    // colliders under the start, with a zero normal.
    const bool castable = Dot(segment, segment) > kMinSegmentLengthSquared;
    const Physics2DSettings* settings = GetPhysics2DSettings();
    if (forceStartInColliders || settings == nullptr || settings->m_QueriesStartInColliders)
    {
        std::vector<Collider2D*> under;
        OverlapPointAll(start, layerMask, under, minDepth, maxDepth);
        // A ray that starts inside a collider has no surface to report, so the normal points back
        // along the ray; distance and fraction keep their 0.
        const Vector2f normal = castable ? NormalizedOrZero(start - end) : Vector2f(0.0f, 0.0f);
        for (Collider2D* collider : under)
        {
            RaycastHit2D hit;
            hit.centroid = hit.point = start;
            hit.normal = normal;
            hit.collider = collider;
            hits.push_back(hit);
        }
    }
    if (castable)
    {
        Raycast2DQuery query(layerMask, minDepth, maxDepth, start, hits);
        // Set before the cast, because ReportFixture searches for duplicates from this index on.
        query.m_FirstCastHit = hits.size();
        const std::size_t first = hits.size();
        world->RayCast(&query, b2Vec2(start.x, start.y), b2Vec2(end.x, end.y));
        // Only the cast's part is sorted; the colliders under the start stay in front in their
        // depth order.
        std::sort(hits.begin() + static_cast<std::ptrdiff_t>(first), hits.end(),
                  [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.fraction < b.fraction; });
    }
    return static_cast<int>(hits.size());
}

int RaycastAll(const Vector2f& origin, const Vector2f& direction, float distance, int layerMask,
               std::vector<RaycastHit2D>& hits, float minDepth, float maxDepth)
{
    // A zero direction makes the end equal the origin, so just the colliders under the origin can
    // be found.
    const Vector2f unit = NormalizedOrZero(direction);
    const bool infinite = distance == std::numeric_limits<float>::infinity();
    const float length = infinite ? kInfiniteCastLength : distance;
    Vector2f end = origin + unit * length;
    // A huge finite distance overflows when squared: 1e20 gives 1e40, beyond float, so the length
    // turns infinite and the end moves to kInfiniteCastLength.
    if (!std::isfinite(Length2D(end - origin)))
        end = origin + unit * kInfiniteCastLength;
    RaycastSegment(origin, end, layerMask, false, hits, minDepth, maxDepth);
    if (infinite)
    {
        // A hit 25 units away has fraction 0.00025 of the 100000 cast; the product is 25 again.
        for (RaycastHit2D& hit : hits)
            hit.fraction *= kInfiniteCastLength;
    }
    return static_cast<int>(hits.size());
}

int Raycast(const Vector2f& origin, const Vector2f& direction, float distance, int layerMask, RaycastHit2D* hits,
            int capacity, float minDepth, float maxDepth)
{
    if (capacity <= 0 || hits == nullptr)
        return 0;
    std::vector<RaycastHit2D> found;
    RaycastAll(origin, direction, distance, layerMask, found, minDepth, maxDepth);
    // The full list is built and ordered first, so a small capacity drops the farthest hits, not
    // arbitrary ones.
    const int count = std::min(capacity, static_cast<int>(found.size()));
    std::copy(found.begin(), found.begin() + count, hits);
    return count;
}

int Raycast3D(const Vector3f& origin, const Vector3f& direction, float distance, int layerMask,
              std::vector<RaycastHit2D>& hits)
{
    hits.clear();
    const float directionLength = Magnitude(direction);
    if (!(directionLength > 0.0f))
        return 0;
    const Vector3f unit = direction * (1.0f / directionLength);
    const bool infinite = distance == std::numeric_limits<float>::infinity();
    const float length = infinite ? kInfiniteCastLength : distance;
    const float endDepth = origin.z + unit.z * length;
    // A ray that stays at one depth crosses no collider plane. This also rejects distance 0 and a
    // zero unit.z, which are divisors below.
    if (std::fabs(origin.z - endDepth) <= kFlatRayDepth)
        return 0;
    const Vector2f start(origin.x, origin.y);
    const Vector2f planar(unit.x, unit.y);
    std::vector<RaycastHit2D> candidates;
    // The start is forced in because a ray straight along z projects to a point, which cannot be
    // cast. The depth range may arrive reversed for a ray towards smaller z; RaycastSegment orders
    // it.
    RaycastSegment(start, start + planar * length, layerMask, true, candidates, origin.z, endDepth);
    const bool deeper = endDepth > origin.z;
    std::sort(candidates.begin(), candidates.end(), [deeper](const RaycastHit2D& a, const RaycastHit2D& b) {
        return deeper ? DepthOf(*a.collider) < DepthOf(*b.collider) : DepthOf(*a.collider) > DepthOf(*b.collider);
    });
    for (RaycastHit2D& hit : candidates)
    {
        // The ray parameter at which the collider's plane is reached. From z -8 along (0.6, 0,
        // 0.8) to a collider at z 0, t is 10 and the point lies 6 along x.
        const float t = (DepthOf(*hit.collider) - origin.z) / unit.z;
        if (!std::isfinite(t))
            continue;
        const Vector2f point = start + planar * t;
        // The projected ray may cross the collider somewhere other than where it meets its plane,
        // so the candidate must contain this point.
        if (!hit.collider->OverlapPoint(point))
            continue;
        hit.point = point;
        hit.distance = hit.fraction = infinite ? t : t / distance;
        hits.push_back(hit);
    }
    return static_cast<int>(hits.size());
}
} // namespace Physics2DQuery
