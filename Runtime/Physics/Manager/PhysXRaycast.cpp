// The raycast interface over the manager's scene. A segment batch makes one
// broad query for all its segments and then casts each against the few
// candidates near it, which is what keeps particle collision cheap.
#include "Runtime/Physics/Manager/PhysXRaycast.h"

#include "Platform/PhysX/PxPhysicsAPI.h"
#include "Runtime/Base/Math/Geometry/Ray.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Scene/GameObject/Component.h"
#include "Runtime/Physics/Manager/Internal/CastFilter.h"
#include "Runtime/Physics/Manager/PhysicsEvents.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <type_traits>

namespace
{
// Boxes grow by this on every side so that touching bounds meet.
constexpr float kBoundsSlack = 0.00001f;
// Segments this short or shorter have no direction to cast along.
constexpr float kShortestSegment = 0.000001f;

physx::PxVec3 ToPx(const Vector3f& v)
{
    return physx::PxVec3(v.x, v.y, v.z);
}

Vector3f FromPx(const physx::PxVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

// One candidate of a batch: its world bounds (grown by the slack) and what
// its segment casts need. 96 bytes; 256 of them per batch.
struct SegmentCandidate
{
    physx::PxVec3 centre;
    physx::PxVec3 halfExtents;
    // The shape's pose in world space, not relative to its actor.
    physx::PxTransform pose;
    // Not owned. Its userData leads to the collider once a segment hits.
    const physx::PxShape* shape = nullptr;
    physx::PxGeometryHolder geometry;
};

// Two boxes meet when, on each axis, their centres are no further apart than the sum of their half
// extents. Centres 3 apart with halves 1 and 2 still meet, since touching counts.
bool BoxesMeet(const physx::PxVec3& centreA, const physx::PxVec3& halfA, const physx::PxVec3& centreB,
               const physx::PxVec3& halfB)
{
    return std::fabs(centreA.x - centreB.x) <= halfA.x + halfB.x &&
           std::fabs(centreA.y - centreB.y) <= halfA.y + halfB.y &&
           std::fabs(centreA.z - centreB.z) <= halfA.z + halfB.z;
}

// A temporary array of n default records under the temporary-allocation
// label (records that need no destructor).
template <class T> struct TempArrayDeleter
{
    // Frees the block under the label it was allocated with and runs no destructors, which is why
    // NewTempArray insists on trivially destructible types.
    void operator()(T* p) const { MemoryFree(p, kMemTempAlloc); }
};
template <class T> std::unique_ptr<T[], TempArrayDeleter<T>> NewTempArray(std::size_t n)
{
    static_assert(std::is_trivially_destructible_v<T>);
    T* block = static_cast<T*>(MemoryAllocate(sizeof(T) * n, kMemTempAlloc, alignof(T), "", __LINE__));
    for (std::size_t i = 0; i < n; ++i)
        new (block + i) T();
    return std::unique_ptr<T[], TempArrayDeleter<T>>(block);
}

// Owns the raycast object; the interface registry is given only the raw pointer.
std::unique_ptr<PhysXRaycast> s_PhysXRaycast;
} // namespace

// Finds the nearest non-trigger hit of each segment and returns how many records it wrote.
// Segments without a hit write nothing, so hits is filled without gaps in ray order: if only
// segments 0 and 2 of three hit, the result is 2 and the rayIndex values are 0 and 2. The caller's
// hits array needs room for count records.
std::size_t PhysXRaycast::Intersect(const CollisionRay* rays, std::size_t count, CollisionHit* hits,
                                    std::uint32_t layerMask, bool staticOnly, int triggerInteraction)
{
    const PhysicsManager* manager = GetPhysicsManager();
    const physx::PxScene* scene = GetPxScene();
    if (count == 0 || rays == nullptr || hits == nullptr || manager == nullptr || scene == nullptr)
        return 0;
    // Collider and body details are reached only through this table, so without it no hit could be
    // reported.
    const PhysicsColliderCalls* calls = PhysicsManager::GetColliderCalls();
    if (calls == nullptr)
        return 0;

    // A segment with an end point that is not finite is cast nowhere and
    // stays out of the batch's box.
    auto isFinite = [](const CollisionRay& ray) { return ToPx(ray.start).isFinite() && ToPx(ray.end).isFinite(); };
    physx::PxBounds3 box;
    for (std::size_t i = 0; i < count; ++i)
    {
        if (!isFinite(rays[i]))
            continue;
        // Each end goes in as a box of zero size, because a segment's start may be above its end
        // on some axis and the pair could not serve as minimum and maximum.
        box.include(physx::PxBounds3(ToPx(rays[i].start), ToPx(rays[i].start)));
        box.include(physx::PxBounds3(ToPx(rays[i].end), ToPx(rays[i].end)));
    }
    if (box.isEmpty())
        return 0;
    // The slack also gives a flat batch some thickness: segments all lying in one plane would
    // otherwise make a box with a zero half extent.
    const physx::PxVec3 boxHalf = (box.maximum - box.minimum) * 0.5f + physx::PxVec3(kBoundsSlack);

    auto overlapHits = NewTempArray<physx::PxOverlapHit>(kMaxCandidates);
    physx::PxOverlapBuffer buffer(overlapHits.get(), static_cast<physx::PxU32>(kMaxCandidates));
    // No actor is ignored, and asking for multiple hits makes the filter answer eTOUCH, so shapes
    // are collected as touches instead of one blocking hit ending the search.
    CastFilter filter(nullptr, true, layerMask, triggerInteraction, manager->GetQueriesHitTriggers());
    // Only the pre-filter is requested. The filter's test for hits at distance 0 therefore does
    // not run here and is made by hand after each segment cast.
    const physx::PxQueryFlags flags = staticOnly
                                          ? physx::PxQueryFlag::eSTATIC | physx::PxQueryFlag::ePREFILTER
                                          : physx::PxQueryFlag::eSTATIC | physx::PxQueryFlag::eDYNAMIC |
                                                physx::PxQueryFlag::ePREFILTER;
    scene->overlap(physx::PxBoxGeometry(boxHalf), physx::PxTransform(box.getCenter()), buffer,
                   physx::PxQueryFilterData(physx::PxFilterData(), flags), &filter);
    // At most kMaxCandidates shapes take part in the casts, the size of both temporary arrays.
    const std::size_t candidateCount = std::min<std::size_t>(buffer.nbTouches, kMaxCandidates);
    if (candidateCount == 0)
        return 0;

    auto candidates = NewTempArray<SegmentCandidate>(kMaxCandidates);
    for (std::size_t c = 0; c < candidateCount; ++c)
    {
        const physx::PxOverlapHit& touch = overlapHits[c];
        SegmentCandidate& candidate = candidates[c];
        candidate.shape = touch.shape;
        candidate.geometry = touch.shape->getGeometry();
        // The shape's local pose is applied first, then the actor's global pose.
        candidate.pose = touch.actor->getGlobalPose() * touch.shape->getLocalPose();
        // An inflation of 1 keeps the library from enlarging the bounds; the slack is added
        // separately below.
        const physx::PxBounds3 bounds =
            physx::PxGeometryQuery::getWorldBounds(candidate.geometry.any(), candidate.pose, 1.0f);
        candidate.centre = bounds.getCenter();
        candidate.halfExtents = bounds.getExtents() + physx::PxVec3(kBoundsSlack);
    }

    // A segment is short beside the batch: rather than meeting every
    // candidate, it looks only at those whose bounds can reach its own along
    // the batch's longest axis. The narrow candidates are sorted by their
    // lower bound there: the ones meeting the segment's interval [low, high]
    // start no lower than low minus the widest narrow candidate and no
    // higher than high. Wide ones (a floor under the batch) are always
    // looked at.
    const unsigned axis = boxHalf.x >= boxHalf.y ? (boxHalf.x >= boxHalf.z ? 0u : 2u) : (boxHalf.y >= boxHalf.z ? 1u : 2u);
    auto lowerBound = [axis](const SegmentCandidate& c) { return c.centre[axis] - c.halfExtents[axis]; };
    // A candidate is narrow when its half extent on the chosen axis is at most a sixteenth of the
    // batch's. With a batch half of 32, a half extent of 2 is narrow and 3 is wide.
    const float wideHalf = boxHalf[axis] / 16.0f;
    SegmentCandidate* const first = candidates.get();
    SegmentCandidate* const last = first + candidateCount;
    // After this the narrow candidates lie in [first, narrowEnd) and the wide ones in [narrowEnd,
    // last). Only the first part is sorted, as the wide ones are visited regardless of position.
    SegmentCandidate* const narrowEnd =
        std::partition(first, last, [&](const SegmentCandidate& c) { return c.halfExtents[axis] <= wideHalf; });
    std::sort(first, narrowEnd,
              [&](const SegmentCandidate& a, const SegmentCandidate& b) { return lowerBound(a) < lowerBound(b); });
    float widestNarrow = 0.0f;
    // Full width, hence twice the half extent. It bounds how far below a segment a narrow
    // candidate may start and still reach it.
    for (const SegmentCandidate* c = first; c != narrowEnd; ++c)
        widestNarrow = std::max(widestNarrow, 2.0f * c->halfExtents[axis]);

    std::size_t written = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        if (!isFinite(rays[i]))
            continue;
        const physx::PxVec3 start = ToPx(rays[i].start);
        const physx::PxVec3 end = ToPx(rays[i].end);
        const physx::PxVec3 centre = (start + end) * 0.5f;
        const physx::PxVec3 d = end - start;
        const physx::PxVec3 half = physx::PxVec3(std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)) * 0.5f +
                                   physx::PxVec3(kBoundsSlack);
        const float length = d.magnitude();
        // Written as a negated comparison so that NaN is skipped too. Finite end points can still
        // be so far apart that the length overflows to infinity, which the second test catches.
        if (!(length > kShortestSegment) || !std::isfinite(length))
            continue;
        const physx::PxVec3 direction = d / length;
        physx::PxRaycastHit nearest;
        float nearestSquared = 0.0f;
        const Collider* nearestCollider = nullptr;
        const float low = centre[axis] - half[axis];
        const float high = centre[axis] + half[axis];
        // Binary search for the first narrow candidate that could reach the segment. For an
        // interval [10, 11] and a widest narrow candidate of 2, the search starts at lower bound
        // 8: one starting at 7.5 ends by 9.5 and cannot reach 10.
        const SegmentCandidate* c = std::lower_bound(
            first, narrowEnd, low - widestNarrow,
            [&](const SegmentCandidate& candidate, float value) { return lowerBound(candidate) < value; });
        for (; c != last; ++c)
        {
            // Past the narrow ones that can reach the segment: on to the wide.
            if (c < narrowEnd && lowerBound(*c) > high)
            {
                // The loop's increment turns this into narrowEnd, the first wide candidate. The
                // narrow ones are sorted, so those after this one start beyond the segment as
                // well.
                c = narrowEnd - 1;
                continue;
            }
            const SegmentCandidate& candidate = *c;
            // The search compared one axis only; this cheap test on all three spares most needless
            // exact casts.
            if (!BoxesMeet(centre, half, candidate.centre, candidate.halfExtents))
                continue;
            physx::PxRaycastHit hit;
            // The cast is limited to the segment's length and asks for one hit. A distance of 0
            // means the segment starts inside the shape, and such a hit is dropped.
            if (physx::PxGeometryQuery::raycast(start, direction, candidate.geometry.any(), candidate.pose, length,
                                                physx::PxHitFlag::ePOSITION | physx::PxHitFlag::eNORMAL |
                                                    physx::PxHitFlag::eDISTANCE,
                                                1, &hit) == 0 ||
                !(hit.distance > 0.0f))
                continue;
            const auto* collider = static_cast<const Collider*>(candidate.shape->userData);
            // Triggers are dropped here even when triggerInteraction let them through the broad
            // query, and so are shapes without a collider.
            if (collider == nullptr || calls->getIsTrigger(*collider))
                continue;
            // Squared distances give the same order without a square root. After a hit at distance
            // 5 (25), one at 3 (9) replaces it, while a second at 3 does not: on a tie the first
            // found stays.
            const float squared = (hit.position - start).magnitudeSquared();
            if (nearestCollider != nullptr && squared >= nearestSquared)
                continue;
            nearest = hit;
            nearestSquared = squared;
            nearestCollider = collider;
        }
        if (nearestCollider == nullptr)
            continue;
        Collider& collider = *const_cast<Collider*>(nearestCollider);
        const std::int32_t colliderID = calls->colliderComponent(collider).GetInstanceID();
        Rigidbody* body = calls->getAttachedRigidbody(collider);
        CollisionHit& out = hits[written++];
        out.rayIndex = static_cast<std::int32_t>(i);
        out.point = FromPx(nearest.position);
        out.normal = FromPx(nearest.normal);
        out.colliderInstanceID = colliderID;
        // The target is the attached body's component, or the collider itself when it has no body.
        out.targetInstanceID = body != nullptr ? calls->bodyComponent(*body).GetInstanceID() : colliderID;
    }
    return written;
}

bool PhysXRaycast::Raycast(const Vector3f& origin, const Vector3f& direction, std::uint32_t layerMask,
                           int triggerInteraction, RaycastHit* hit, float maxDistance)
{
    PhysicsManager* manager = GetPhysicsManager();
    if (manager == nullptr)
        return false;
    // Receives the result when the caller passes no hit and only wants the yes or no.
    RaycastHit local;
    return manager->Raycast(Ray(origin, direction), hit != nullptr ? *hit : local, layerMask, triggerInteraction,
                            maxDistance);
}

void PhysXRaycast::RaycastAll(const Vector3f& origin, const Vector3f& direction, std::uint32_t layerMask,
                              int triggerInteraction, dynamic_array<RaycastHit>& hits, float maxDistance)
{
    PhysicsManager* manager = GetPhysicsManager();
    if (manager == nullptr)
        return;
    const dynamic_array<RaycastHit>& found =
        manager->RaycastAll(Ray(origin, direction), layerMask, triggerInteraction, maxDistance);
    // Results are appended: entries already in hits stay, and the manager's results are copied in
    // behind them.
    hits.reserve(hits.size() + found.size());
    for (const RaycastHit& hit : found)
        hits.push_back(hit);
}

Orvix::GameObject* PhysXRaycast::GetHitGameObject(const RaycastHit& hit)
{
    const PhysicsColliderCalls* calls = PhysicsManager::GetColliderCalls();
    if (hit.collider == nullptr || calls == nullptr)
        return nullptr;
    // A collider attached to a body reports the body's GameObject, which may differ from the
    // collider's own.
    if (Rigidbody* body = calls->getAttachedRigidbody(*hit.collider))
        return calls->bodyComponent(*body).GetGameObjectPtr();
    return calls->colliderComponent(*hit.collider).GetGameObjectPtr();
}

void CreatePhysXRaycast()
{
    // A second call keeps the existing object, so the registered pointer stays valid.
    if (s_PhysXRaycast != nullptr)
        return;
    s_PhysXRaycast = std::make_unique<PhysXRaycast>();
    SetIRaycast(s_PhysXRaycast.get());
}

void DestroyPhysXRaycast()
{
    if (s_PhysXRaycast == nullptr)
        return;
    // The interface is cleared only if it still points to this object, so one set by someone else
    // is left in place. This comes before the reset, which would otherwise leave the registry with
    // a dangling pointer.
    if (GetIRaycast() == s_PhysXRaycast.get())
        SetIRaycast(nullptr);
    s_PhysXRaycast.reset();
}
