// Scene queries: the broad phase names the actors whose boxes a ray, swept
// shape or overlap box meets; each of their query shapes is filtered by the
// host's callback and tested exactly (rays analytically, sweeps by advancing
// along the distance between the convex shapes, which is convex in the
// travelled distance; mesh shapes through MeshQuery). Blocks and touches
// then go to the hit callback. Between steps; queries may run on several
// threads at once while nothing changes the scene.
#include "Platform/PhysX/Internal/SceneImpl.h"

#include "Platform/PhysX/Internal/BulletConversions.h"
#include "Platform/PhysX/Internal/FoundationImpl.h"
#include "Platform/PhysX/Internal/MeshQuery.h"
#include "Platform/PhysX/Internal/RigidCore.h"
#include "Platform/PhysX/Internal/ShapeImpl.h"
#include "Platform/PhysX/Internal/SimulationWorld.h"
#include "Platform/PhysX/geometry/PxGeometryQuery.h"

#include <BulletCollision/BroadphaseCollision/btBroadphaseInterface.h>
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>

#include <algorithm>
#include <cmath>

namespace physx
{
namespace impl
{
namespace
{
// Sweeps stop within this distance of a touch.
constexpr PxReal kSweepContactTolerance = 1e-6f;
// Caps the Newton steps of one sweep. If the cap ends the loop, the gap that remains decides:
// SweepAgainst still accepts up to 1e-4 as a touch.
constexpr int kMaxSweepIterations = 64;
// Each golden-section step keeps 0.618 of the interval, so about 44 steps would shrink [0, 1] to
// 1e-9. Near 0.5 neighbouring floats lie further apart than that, so the cap is what ends a search
// whose width stalls on rounding.
constexpr int kSegmentSearchIterations = 80;

// Collects the actors a segment may meet. Bullet's rayTest reads the inverse direction, the signs
// and the length from the callback object, so the constructor must fill them before the test runs.
class CandidateRayCallback final : public btBroadphaseRayCallback
{
public:
    CandidateRayCallback(const btVector3& from, const btVector3& to, Vector<RigidCore*>& out) : m_Out(out)
    {
        btVector3 direction = to - from;
        const btScalar length = direction.length();
        // A query of zero distance gives a zero-length ray. Its direction stays zero instead of
        // being divided by zero.
        if (length > 0.0f)
            direction /= length;
        for (int axis = 0; axis < 3; ++axis)
        {
            // A zero component gets a large finite inverse rather than infinity, because infinity
            // times a zero offset would be NaN in the slab test. Direction (0, 0, -1) gives the
            // inverses (1e18, 1e18, -1) and the signs (0, 0, 1).
            m_rayDirectionInverse[axis] = direction[axis] == 0.0f ? btScalar(BT_LARGE_FLOAT) : 1.0f / direction[axis];
            m_signs[axis] = m_rayDirectionInverse[axis] < 0.0f;
        }
        // The direction is normalised above, so the limit along the ray is the plain length of the
        // segment.
        m_lambda_max = length;
    }
    bool process(const btBroadphaseProxy* proxy) override
    {
        // The cast relies on each proxy in the broad phase carrying a collision object that
        // belongs to a RigidCore.
        m_Out.push_back(&GetRigidCore(*static_cast<const btCollisionObject*>(proxy->m_clientObject)));
        return true;
    }

private:
    Vector<RigidCore*>& m_Out;
};

// The box counterpart, used by sweeps and overlaps. It needs no set-up, and like the ray version
// it appends to the caller's list without clearing it.
class CandidateBoxCallback final : public btBroadphaseAabbCallback
{
public:
    explicit CandidateBoxCallback(Vector<RigidCore*>& out) : m_Out(out) {}
    bool process(const btBroadphaseProxy* proxy) override
    {
        m_Out.push_back(&GetRigidCore(*static_cast<const btCollisionObject*>(proxy->m_clientObject)));
        return true;
    }

private:
    Vector<RigidCore*>& m_Out;
};

// Whatever is not static counts as dynamic. With neither flag set no actor passes, and the query
// finds nothing.
bool ActorSelected(const RigidCore& core, PxQueryFlags flags)
{
    return core.IsStatic() ? flags.isSet(PxQueryFlag::eSTATIC) : flags.isSet(PxQueryFlag::eDYNAMIC);
}

// The type a shape's hit gets when no pre-filter is asked.
PxQueryHitType::Enum DefaultHitType(PxQueryFlags flags)
{
    return flags.isSet(PxQueryFlag::eNO_BLOCK) ? PxQueryHitType::eTOUCH : PxQueryHitType::eBLOCK;
}

// The closest points of segments [p1, q1] and [p2, q2] (c1 on the first).
void ClosestBetweenSegments(const PxVec3& p1, const PxVec3& q1, const PxVec3& p2, const PxVec3& q2, PxVec3& c1,
                            PxVec3& c2)
{
    // With points p1 + d1 * s and p2 + d2 * t, s and t in [0, 1], the squared distance is
    // quadratic in both. The code solves for s, derives the best t from it, and if t leaves its
    // range clamps it and solves s again.
    const PxVec3 d1 = q1 - p1;
    const PxVec3 d2 = q2 - p2;
    const PxVec3 r = p1 - p2;
    const PxReal a = d1.magnitudeSquared();
    const PxReal e = d2.magnitudeSquared();
    const PxReal f = d2.dot(r);
    PxReal s = 0.0f;
    PxReal t = 0.0f;
    // Both segments are points, as for a sphere against a sphere. Dividing by a or e below would
    // fail here.
    if (a <= 1e-12f && e <= 1e-12f)
    {
        c1 = p1;
        c2 = p2;
        return;
    }
    // The first segment is a point, as for a swept sphere against a capsule: project it on the
    // second segment.
    if (a <= 1e-12f)
        t = std::clamp(f / e, 0.0f, 1.0f);
    else
    {
        const PxReal c = d1.dot(r);
        // The second segment is a point, as for a swept capsule against a sphere: project it on
        // the first.
        if (e <= 1e-12f)
            s = std::clamp(-c / a, 0.0f, 1.0f);
        else
        {
            const PxReal b = d1.dot(d2);
            const PxReal denominator = a * e - b * b;
            // Parallel segments make the denominator zero. Many pairs are then equally close, so s
            // = 0 serves and t follows from it.
            s = denominator > 0.0f ? std::clamp((b * f - c * e) / denominator, 0.0f, 1.0f) : 0.0f;
            t = (b * s + f) / e;
            // The nearest point of the second line lies before its start. For (0,0,0)-(2,0,0) and
            // (3,1,0)-(3,3,0), s clamps from 1.5 to 1 and t comes out as -0.5. It becomes 0, s is
            // solved again as 6/4 and clamped to 1, giving the points (2,0,0) and (3,1,0).
            if (t < 0.0f)
            {
                t = 0.0f;
                s = std::clamp(-c / a, 0.0f, 1.0f);
            }
            else if (t > 1.0f)
            {
                t = 1.0f;
                s = std::clamp((b - c) / a, 0.0f, 1.0f);
            }
        }
    }
    c1 = p1 + d1 * s;
    c2 = p2 + d2 * t;
}

// The closest point of a box (half extents h, local frame) to p (local).
PxVec3 ClosestOnBox(const PxVec3& h, const PxVec3& p)
{
    // A point inside the box comes back unchanged, so its distance is 0 and says nothing about
    // depth.
    return PxVec3(std::clamp(p.x, -h.x, h.x), std::clamp(p.y, -h.y, h.y), std::clamp(p.z, -h.z, h.z));
}

// A sphere or capsule as its core segment (world space) and radius.
struct SweptCore
{
    // For a sphere a and b are the same point.
    PxVec3 a;
    PxVec3 b;
    PxReal radius;
};

// The target shape's core (world space): a segment and radius for spheres
// and capsules, a box otherwise.
struct TargetCore
{
    // The type decides which fields count: pose and halfExtents for a box, a, b and radius for the
    // others.
    PxGeometryType::Enum type;
    PxTransform pose;
    PxVec3 a;
    PxVec3 b;
    // Stays 0 for a box, so the separation formulas can subtract it without asking for the type.
    PxReal radius = 0.0f;
    PxVec3 halfExtents;
};

// Returns false and leaves the outputs untouched for other geometry types. The sweep relies on
// this to reject query shapes it cannot handle.
bool MakeCore(const PxGeometry& geometry, const PxTransform& pose, PxVec3& a, PxVec3& b, PxReal& radius)
{
    switch (geometry.getType())
    {
    case PxGeometryType::eSPHERE:
        a = b = pose.p;
        radius = static_cast<const PxSphereGeometry&>(geometry).radius;
        return true;
    case PxGeometryType::eCAPSULE:
    {
        const auto& capsule = static_cast<const PxCapsuleGeometry&>(geometry);
        // A capsule lies along its local x axis, and halfHeight leaves out the round caps. With
        // halfHeight 1 and radius 0.5 at the origin, unrotated, the segment runs from x = -1 to x
        // = 1 and the capsule is 3 long.
        const PxVec3 axis = pose.q.rotate(PxVec3(capsule.halfHeight, 0.0f, 0.0f));
        a = pose.p - axis;
        b = pose.p + axis;
        radius = capsule.radius;
        return true;
    }
    default:
        return false;
    }
}

// Expects a box, sphere or capsule. Sweep and overlap ask IsMeshQueryTarget first and send the
// shapes it picks to the mesh tests instead.
TargetCore MakeTarget(const ShapeImpl& shape, const PxTransform& pose)
{
    TargetCore target;
    target.type = shape.getGeometryType();
    target.pose = pose;
    // any() refers into the holder, so the holder is kept in a local until the sizes have been
    // copied out.
    const PxGeometryHolder holder = shape.getGeometry();
    if (target.type == PxGeometryType::eBOX)
        target.halfExtents = static_cast<const PxBoxGeometry&>(holder.any()).halfExtents;
    else
        MakeCore(holder.any(), pose, target.a, target.b, target.radius);
    return target;
}

// Distance between the core segment [a, b] and the target's core; fills the
// closest points (on the segment, on the target's core).
PxReal CoreDistance(const PxVec3& a, const PxVec3& b, const TargetCore& target, PxVec3& onSegment, PxVec3& onTarget)
{
    if (target.type != PxGeometryType::eBOX)
    {
        ClosestBetweenSegments(a, b, target.a, target.b, onSegment, onTarget);
        return (onSegment - onTarget).magnitude();
    }
    // The distance from a point moving along the segment to a box is convex
    // in the segment parameter: a golden-section search finds its minimum.
    const PxVec3 la = target.pose.transformInv(a);
    // In the box's own frame the closest point is a clamp per axis. The pose is rigid, so
    // distances there equal world distances.
    const PxVec3 lb = target.pose.transformInv(b);
    auto distanceAt = [&](PxReal s) {
        const PxVec3 p = la + (lb - la) * s;
        return (p - ClosestOnBox(target.halfExtents, p)).magnitude();
    };
    PxReal low = 0.0f;
    PxReal high = 1.0f;
    // A sphere's segment has no length. The search is skipped, and s = 0.5 below yields the same
    // point as any other s.
    if ((lb - la).magnitudeSquared() > 0.0f)
    {
        // The square of this ratio equals one minus the ratio, so one probe of each step can serve
        // again in the next. From [0, 1] the probes are 0.382 and 0.618; if the left one is lower
        // the interval becomes [0, 0.618], 0.382 turns into its right probe and only 0.236 is new.
        const PxReal ratio = 0.6180339887f;
        PxReal x1 = high - ratio * (high - low);
        PxReal x2 = low + ratio * (high - low);
        PxReal f1 = distanceAt(x1);
        PxReal f2 = distanceAt(x2);
        for (int i = 0; i < kSegmentSearchIterations && high - low > 1e-9f; ++i)
        {
            // By convexity a minimum lies at or left of x2 when the left probe is not higher, so
            // the part beyond x2 can go. Otherwise the part before x1 goes.
            if (f1 <= f2)
            {
                high = x2;
                x2 = x1;
                f2 = f1;
                x1 = high - ratio * (high - low);
                f1 = distanceAt(x1);
            }
            else
            {
                low = x1;
                x1 = x2;
                f1 = f2;
                x2 = low + ratio * (high - low);
                f2 = distanceAt(x2);
            }
        }
    }
    // The middle of the final interval. The closest points go back to world space, as the callers
    // build normals and positions from them.
    const PxReal s = 0.5f * (low + high);
    const PxVec3 p = la + (lb - la) * s;
    onSegment = target.pose.transform(p);
    onTarget = target.pose.transform(ClosestOnBox(target.halfExtents, p));
    // Zero once the segment touches or enters the box, so against a box the separation goes no
    // lower than minus the swept radius.
    return (onSegment - onTarget).magnitude();
}

// Separation of the swept shape moved by t along dir from the target
// (negative inside by at most the radii); fills the closest points.
PxReal SweptSeparation(const SweptCore& swept, const PxVec3& dir, PxReal t, const TargetCore& target,
                       PxVec3& onSegment, PxVec3& onTarget)
{
    // A sphere of radius 0.5 at x = 0 and a target sphere of radius 1 at x = 5 have a core
    // distance of 5 and a separation of 3.5.
    return CoreDistance(swept.a + dir * t, swept.b + dir * t, target, onSegment, onTarget) - swept.radius -
           target.radius;
}

// Finds the first t in [0, maxDistance] at which the shapes touch. dir must have unit length for t
// to be a distance. In the example above with dir +x, the slope is -1, one step gives t = 3.5, the
// normal is (-1,0,0) and the position x = 4.
bool SweepAgainst(const SweptCore& swept, const PxVec3& dir, PxReal maxDistance, const TargetCore& target,
                  PxSweepHit& hit)
{
    PxVec3 onSegment, onTarget;
    PxReal separation = SweptSeparation(swept, dir, 0.0f, target, onSegment, onTarget);
    // The shapes already touch at the start. No approach exists to take a normal from, so the hit
    // opposes the motion and sits at the first end of the core segment, at distance 0.
    if (separation <= 0.0f)
    {
        hit.distance = 0.0f;
        hit.normal = -dir;
        hit.position = swept.a;
        return true;
    }
    // Newton steps on the separation, which is convex in t: its slope is the
    // direction along the line between the closest points, and a tangent of
    // a convex function meets zero no later than the function does.
    PxReal t = 0.0f;
    for (int i = 0; i < kMaxSweepIterations && separation > kSweepContactTolerance; ++i)
    {
        const PxVec3 away = onSegment - onTarget;
        const PxReal length = away.magnitude();
        if (length <= 0.0f)
            break;
        const PxReal slope = dir.dot(away / length);
        // The shapes are not closing in. A convex separation that has stopped falling will not
        // fall later, so this is a miss. The small margin also keeps the division below from
        // giving a huge step.
        if (slope >= -1e-6f)
            return false;
        const PxReal previous = t;
        // Separation is positive and slope negative, so t grows. A gap of 3.5 closing at slope
        // -0.5 moves t on by 7.
        t -= separation / slope;
        // The tangent's zero is a lower bound for the touch, so once it lies beyond the range the
        // touch does too.
        if (t > maxDistance)
            return false;
        separation = SweptSeparation(swept, dir, t, target, onSegment, onTarget);
        if (separation < 0.0f)
        {
            // Rounding overshot the touch: halve back onto it.
            PxReal low = previous;
            PxReal high = t;
            // The low end stays on the side that is not penetrating and the high end on the side
            // that is, so ending on low leaves the shapes just apart.
            for (int j = 0; j < 40 && high - low > 1e-7f; ++j)
            {
                const PxReal middle = 0.5f * (low + high);
                if (SweptSeparation(swept, dir, middle, target, onSegment, onTarget) < 0.0f)
                    high = middle;
                else
                    low = middle;
            }
            t = low;
            // The last probe may have been at another t, so the separation and both closest points
            // are taken again for the t that is reported.
            separation = SweptSeparation(swept, dir, t, target, onSegment, onTarget);
            break;
        }
    }
    // Looser than the loop's tolerance, so a sweep that used up its iterations with a tiny gap
    // left still counts as a hit.
    if (separation > 1e-4f)
        return false;
    const PxVec3 away = onSegment - onTarget;
    const PxReal length = away.magnitude();
    // The normal points from the target towards the swept shape. Coinciding core points have no
    // direction between them, so the reversed motion stands in.
    hit.normal = length > 0.0f ? away / length : -dir;
    // Moves from the target's core out to its surface. A box has radius 0, so its closest point is
    // already there.
    hit.position = onTarget + hit.normal * target.radius;
    hit.distance = t;
    return true;
}

// Passes the centre as a segment of no length. Shapes that just touch count as overlapping.
bool OverlapsSphere(const PxVec3& centre, PxReal radius, const TargetCore& target)
{
    PxVec3 onSegment, onTarget;
    return CoreDistance(centre, centre, target, onSegment, onTarget) <= radius + target.radius;
}

// Separating-axis test of two oriented boxes: the three face normals of
// each and the nine cross products of their edges.
bool BoxesOverlap(const PxTransform& a, const PxVec3& ha, const PxTransform& b, const PxVec3& hb)
{
    const PxVec3 axesA[3] = {a.q.rotate(PxVec3(1.0f, 0.0f, 0.0f)), a.q.rotate(PxVec3(0.0f, 1.0f, 0.0f)),
                             a.q.rotate(PxVec3(0.0f, 0.0f, 1.0f))};
    const PxVec3 axesB[3] = {b.q.rotate(PxVec3(1.0f, 0.0f, 0.0f)), b.q.rotate(PxVec3(0.0f, 1.0f, 0.0f)),
                             b.q.rotate(PxVec3(0.0f, 0.0f, 1.0f))};
    const PxVec3 offset = b.p - a.p;
    auto separates = [&](const PxVec3& axis) {
        // Near-parallel edges give a vanishing cross product: no axis there.
        if (axis.magnitudeSquared() < 1e-12f)
            return false;
        // Half the length of each box's shadow on the axis. The axis need not be normalised, since
        // both sides of the comparison scale with its length.
        const PxReal ra = std::fabs(axesA[0].dot(axis)) * ha.x + std::fabs(axesA[1].dot(axis)) * ha.y +
                          std::fabs(axesA[2].dot(axis)) * ha.z;
        const PxReal rb = std::fabs(axesB[0].dot(axis)) * hb.x + std::fabs(axesB[1].dot(axis)) * hb.y +
                          std::fabs(axesB[2].dot(axis)) * hb.z;
        // Strictly greater, so touching boxes overlap: two cubes with half extents 0.5 and centres
        // 1 apart compare 1 > 0.5 + 0.5, which does not separate them.
        return std::fabs(offset.dot(axis)) > ra + rb;
    };
    for (int i = 0; i < 3; ++i)
    {
        // One separating axis proves the boxes apart, so the cheap face normals are tried before
        // the cross products of the same round.
        if (separates(axesA[i]) || separates(axesB[i]))
            return false;
        for (int j = 0; j < 3; ++j)
            if (separates(axesA[i].cross(axesB[j])))
                return false;
    }
    // None of the 15 axes separates the boxes, which for two convex boxes means they meet.
    return true;
}

// The query shape of an overlap: a sphere or an oriented box.
struct OverlapQuery
{
    PxTransform pose;
    // The sphere's radius, or 0 for a box.
    PxReal radius = 0.0f;
    PxVec3 halfExtents;
    bool isBox = false;
};

// Picks the exact test for the pair of shapes. Mesh shapes do not come here.
bool Overlaps(const OverlapQuery& query, const TargetCore& target)
{
    if (!query.isBox)
        return OverlapsSphere(query.pose.p, query.radius, target);
    if (target.type == PxGeometryType::eBOX)
        return BoxesOverlap(query.pose, query.halfExtents, target.pose, target.halfExtents);
    // Distance is symmetric, so a query box against a sphere or capsule swaps the roles: the query
    // becomes the target box and the shape supplies the segment and the radius.
    TargetCore box;
    box.type = PxGeometryType::eBOX;
    box.pose = query.pose;
    box.halfExtents = query.halfExtents;
    PxVec3 onSegment, onBox;
    return CoreDistance(target.a, target.b, box, onSegment, onBox) <= target.radius;
}

// The world box around the query shape.
PxBounds3 OverlapQueryBounds(const OverlapQuery& query)
{
    if (!query.isBox)
        return PxBounds3(query.pose.p - PxVec3(query.radius), query.pose.p + PxVec3(query.radius));
    PxVec3 extent(0.0f);
    const PxVec3 axes[3] = {PxVec3(1.0f, 0.0f, 0.0f), PxVec3(0.0f, 1.0f, 0.0f), PxVec3(0.0f, 0.0f, 1.0f)};
    const PxReal h[3] = {query.halfExtents.x, query.halfExtents.y, query.halfExtents.z};
    for (int i = 0; i < 3; ++i)
    {
        // Each half axis adds its absolute reach along x, y and z. Half extents (2, 1, 1) turned
        // by 90 degrees about z give (0, 2, 0), then (1, 0, 0), then (0, 0, 1), so the extent is
        // (1, 2, 1).
        const PxVec3 axis = query.pose.q.rotate(axes[i]) * h[i];
        extent += PxVec3(std::fabs(axis.x), std::fabs(axis.y), std::fabs(axis.z));
    }
    return PxBounds3(query.pose.p - extent, query.pose.p + extent);
}

// Pre-filter of one shape; eNONE drops it.
PxQueryHitType::Enum PreFilter(const ShapeImpl& shape, const RigidCore& core, const PxQueryFilterData& filterData,
                               PxQueryFilterCallback* filterCall, PxHitFlags& hitFlags)
{
    if (filterCall == nullptr || !filterData.flags.isSet(PxQueryFlag::ePREFILTER))
        return DefaultHitType(filterData.flags);
    // The host may change hitFlags here, and the exact test of this shape then uses the changed
    // flags.
    return filterCall->preFilter(filterData.data, &shape, &core.Actor(), hitFlags);
}

// The post-filter's answer replaces the pre-filter's. An eNONE drops the hit, because the callers
// store only blocks and touches.
PxQueryHitType::Enum PostFilter(PxQueryHitType::Enum type, const PxQueryHit& hit,
                                const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall)
{
    if (filterCall == nullptr || !filterData.flags.isSet(PxQueryFlag::ePOSTFILTER))
        return type;
    return filterCall->postFilter(filterData.data, hit);
}

// Each query shape of the candidates (once per actor) that the flags and
// the pre-filter keep, with its world pose and hit type.
template <class Visit>
void ForEachQueryShape(const Vector<RigidCore*>& candidates, const PxQueryFilterData& filterData,
                       PxQueryFilterCallback* filterCall, PxHitFlags hitFlags, Visit visit)
{
    for (std::size_t i = 0; i < candidates.size(); ++i)
    {
        // The broad phase names each actor once.
        const RigidCore& core = *candidates[i];
        if (!ActorSelected(core, filterData.flags))
            continue;
        const PxTransform actorPose = core.CachedPose();
        for (ShapeImpl* shape : core.Shapes())
        {
            if (!shape->getFlags().isSet(PxShapeFlag::eSCENE_QUERY_SHAPE))
                continue;
            // A fresh copy for each shape, so a change the pre-filter makes for one shape does not
            // reach the next.
            PxHitFlags flags = hitFlags;
            const PxQueryHitType::Enum type = PreFilter(*shape, core, filterData, filterCall, flags);
            if (type == PxQueryHitType::eNONE)
                continue;
            // The local pose applies first, then the actor's. The pre-filter has run by now, so it
            // also sees shapes that the exact test then misses.
            visit(*shape, core, actorPose * shape->getLocalPose(), type, flags);
        }
    }
}

// Passes the touches that keep allows through the callback's touch buffer,
// handing each full buffer to processTouches. A false return ends the
// query with the buffer's touches left in place (nbTouches counts them: a
// hit buffer reads them there); a true return takes them over.
template <class HitType, class Keep>
void FlushTouches(PxHitCallback<HitType>& hitCall, const Vector<HitType>& touches, Keep keep)
{
    hitCall.nbTouches = 0;
    PxU32 filled = 0;
    bool go = true;
    for (const HitType& touch : touches)
    {
        // keep is asked before the buffer is checked, and the order matters: Report notes in it
        // that a touch was found, which must work for a callback without a touch buffer too.
        if (!keep(touch) || hitCall.touches == nullptr || hitCall.maxNbTouches == 0)
            continue;
        hitCall.touches[filled++] = touch;
        // With room for 2 and 5 touches kept, processTouches gets 2, 2 and then 1 after the loop.
        if (filled == hitCall.maxNbTouches)
        {
            go = hitCall.processTouches(hitCall.touches, filled);
            if (!go)
                break;
            filled = 0;
        }
    }
    if (go && filled > 0)
        go = hitCall.processTouches(hitCall.touches, filled);
    // After a refusal filled still holds the size of the refused batch, because it is reset only
    // when the host agrees to go on.
    hitCall.nbTouches = go ? 0 : filled;
    hitCall.finalizeQuery();
}

// Hands the found hits to the callback: the closest block, then the touches
// not farther than it through the touch buffer.
template <class HitType>
bool Report(PxHitCallback<HitType>& hitCall, const Vector<HitType>& touches, const HitType* block)
{
    // The block is stored before the touches are flushed, so processTouches can already read it
    // from the callback.
    hitCall.hasBlock = block != nullptr;
    if (block != nullptr)
        hitCall.block = *block;
    bool any = block != nullptr;
    FlushTouches(hitCall, touches, [block, &any](const HitType& touch) {
        // Equal distance is kept: with a block at 5, touches at 3 and 5 pass and one at 7 is
        // dropped.
        if (block != nullptr && touch.distance > block->distance)
            return false;
        any = true;
        return true;
    });
    return any;
}

// On equal distances the earlier block stays. The result points into the caller's vector, which
// must not grow afterwards; the callers therefore choose once all blocks are stored.
template <class HitType> HitType* CloserBlock(HitType* current, HitType& candidate)
{
    return current == nullptr || candidate.distance < current->distance ? &candidate : current;
}
} // namespace

void SceneImpl::QueryCandidates(const PxVec3& from, const PxVec3& to, Vector<RigidCore*>& out) const
{
    // Guards the stale flag and the refresh, so of several threads one updates the bounds and the
    // rest wait for it. The lock ends with this function, before any filter or hit callback runs,
    // so a callback may start a query of its own without deadlock.
    std::lock_guard<std::mutex> lock(m_QueryMutex);
    // Bounds are brought up to date by the first query that needs them, and later queries skip the
    // work. Without this the broad phase would test old boxes and could miss actors that have
    // moved.
    if (m_QueryBoundsStale)
    {
        m_World->updateAabbs();
        m_QueryBoundsStale = false;
    }
    CandidateRayCallback callback(ToBullet(from), ToBullet(to), out);
    m_Broadphase->rayTest(ToBullet(from), ToBullet(to), callback);
}

// Follows the same locking and refresh as the ray version. Actors are named by their boxes alone,
// so the exact test has to drop the near misses.
void SceneImpl::QueryCandidates(const PxBounds3& box, Vector<RigidCore*>& out) const
{
    std::lock_guard<std::mutex> lock(m_QueryMutex);
    if (m_QueryBoundsStale)
    {
        m_World->updateAabbs();
        m_QueryBoundsStale = false;
    }
    CandidateBoxCallback callback(out);
    m_Broadphase->aabbTest(ToBullet(box.minimum), ToBullet(box.maximum), callback);
}

bool SceneImpl::raycast(const PxVec3& origin, const PxVec3& unitDir, PxReal distance, PxRaycastCallback& hitCall,
                        PxHitFlags hitFlags, const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall,
                        const PxQueryCache*) const
{
    // Refused before hitCall is touched, so the callback keeps its earlier contents and
    // finalizeQuery is not called.
    if (m_Simulating)
    {
        PXI_REPORT(eINVALID_OPERATION, "PxScene::raycast: not allowed while the scene simulates");
        return false;
    }
    // Written as a negated comparison so that a NaN distance is refused too. An infinite distance
    // passes.
    if (!origin.isFinite() || !unitDir.isFinite() || !(distance >= 0.0f))
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxScene::raycast: the ray is not finite");
        return false;
    }
    Vector<RigidCore*> candidates;
    // Limits the broad-phase ray so that its squared length, at most about 1e36, still fits in a
    // float. The exact test below gets the distance unchanged.
    QueryCandidates(origin, origin + unitDir * std::min(distance, 1e18f), candidates);
    Vector<PxRaycastHit> touches;
    Vector<PxRaycastHit> blocks;
    ForEachQueryShape(candidates, filterData, filterCall, hitFlags,
                      [&](ShapeImpl& shape, const RigidCore& core, const PxTransform& pose, PxQueryHitType::Enum type,
                          PxHitFlags flags) {
                          PxRaycastHit hit;
                          // Asks for at most one hit per shape.
                          if (PxGeometryQuery::raycast(origin, unitDir, shape.getGeometry().any(), pose, distance,
                                                       flags, 1, &hit) == 0)
                              return;
                          // Shape and actor are filled in before the post-filter, which is handed
                          // this hit.
                          hit.shape = &shape;
                          hit.actor = &core.Actor();
                          type = PostFilter(type, hit, filterData, filterCall);
                          if (type == PxQueryHitType::eBLOCK)
                              blocks.push_back(hit);
                          else if (type == PxQueryHitType::eTOUCH)
                              touches.push_back(hit);
                      });
    PxRaycastHit* block = nullptr;
    for (PxRaycastHit& candidate : blocks)
        block = CloserBlock(block, candidate);
    return Report(hitCall, touches, block);
}

bool SceneImpl::sweep(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDir, PxReal distance,
                      PxSweepCallback& hitCall, PxHitFlags hitFlags, const PxQueryFilterData& filterData,
                      PxQueryFilterCallback* filterCall, const PxQueryCache*, PxReal inflation) const
{
    if (m_Simulating)
    {
        PXI_REPORT(eINVALID_OPERATION, "PxScene::sweep: not allowed while the scene simulates");
        return false;
    }
    SweptCore swept;
    const bool capsuleValid = geometry.getType() != PxGeometryType::eCAPSULE ||
                              (static_cast<const PxCapsuleGeometry&>(geometry).halfHeight >= 0.0f &&
                               static_cast<const PxCapsuleGeometry&>(geometry).radius > 0.0f);
    // MakeCore does two jobs here: it fills swept and refuses geometry other than a sphere or
    // capsule. After a failure swept is not used.
    if (!capsuleValid || !MakeCore(geometry, pose, swept.a, swept.b, swept.radius) || !pose.isValid() ||
        !unitDir.isFinite() || !(distance >= 0.0f))
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxScene::sweep: a sphere or capsule at a valid pose is needed");
        return false;
    }
    // Inflation thickens the shape, so radius 0.5 with inflation 0.1 sweeps as 0.6. A negative
    // value is ignored.
    swept.radius += std::max(inflation, 0.0f);
    // The same swept shape in the form the mesh test takes, built after the inflation so that both
    // exact tests use one radius.
    QueryVolume volume;
    volume.type = geometry.getType();
    volume.pose = pose;
    volume.radius = swept.radius;
    if (volume.type == PxGeometryType::eCAPSULE)
        volume.halfHeight = static_cast<const PxCapsuleGeometry&>(geometry).halfHeight;
    // Keeps the far ends finite for an unlimited sweep. The exact tests get the full distance.
    const PxReal reach = std::min(distance, 1e18f);
    PxBounds3 box;
    for (const PxVec3& end : {swept.a, swept.b, swept.a + unitDir * reach, swept.b + unitDir * reach})
        box.include(PxBounds3(end, end));
    box.minimum -= PxVec3(swept.radius);
    box.maximum += PxVec3(swept.radius);
    Vector<RigidCore*> candidates;
    QueryCandidates(box, candidates);
    Vector<PxSweepHit> touches;
    Vector<PxSweepHit> blocks;
    ForEachQueryShape(candidates, filterData, filterCall, hitFlags,
                      [&](ShapeImpl& shape, const RigidCore& core, const PxTransform& shapePose,
                          PxQueryHitType::Enum type, PxHitFlags flags) {
                          PxSweepHit hit;
                          // Both branches fill distance, position and normal through the same hit,
                          // so filtering and sorting below need not know which one ran.
                          const bool touched =
                              IsMeshQueryTarget(shape)
                                  ? SweepAgainstMeshShape(volume, unitDir, distance, shape, shapePose, hit)
                                  : SweepAgainst(swept, unitDir, distance, MakeTarget(shape, shapePose), hit);
                          if (!touched)
                              return;
                          hit.flags = flags;
                          hit.shape = &shape;
                          hit.actor = &core.Actor();
                          type = PostFilter(type, hit, filterData, filterCall);
                          if (type == PxQueryHitType::eBLOCK)
                              blocks.push_back(hit);
                          else if (type == PxQueryHitType::eTOUCH)
                              touches.push_back(hit);
                      });
    PxSweepHit* block = nullptr;
    for (PxSweepHit& candidate : blocks)
        block = CloserBlock(block, candidate);
    return Report(hitCall, touches, block);
}

bool SceneImpl::overlap(const PxGeometry& geometry, const PxTransform& pose, PxOverlapCallback& hitCall,
                        const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall) const
{
    if (m_Simulating)
    {
        PXI_REPORT(eINVALID_OPERATION, "PxScene::overlap: not allowed while the scene simulates");
        return false;
    }
    OverlapQuery query;
    query.pose = pose;
    // Collects the checks of pose and geometry so that one report below covers every refusal.
    // Nothing is queried until it has passed.
    bool valid = pose.isValid();
    if (geometry.getType() == PxGeometryType::eSPHERE)
    {
        valid = valid && static_cast<const PxSphereGeometry&>(geometry).isValid();
        query.radius = static_cast<const PxSphereGeometry&>(geometry).radius;
    }
    else if (geometry.getType() == PxGeometryType::eBOX)
    {
        valid = valid && static_cast<const PxBoxGeometry&>(geometry).isValid();
        query.halfExtents = static_cast<const PxBoxGeometry&>(geometry).halfExtents;
        query.isBox = true;
    }
    else
    {
        valid = false;
    }
    if (!valid)
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxScene::overlap: a valid sphere or box at a valid pose is needed");
        return false;
    }
    // The query in the form the mesh test takes. The field that does not fit the type is copied
    // along with its default.
    QueryVolume volume;
    volume.type = query.isBox ? PxGeometryType::eBOX : PxGeometryType::eSPHERE;
    volume.pose = pose;
    volume.radius = query.radius;
    volume.halfExtents = query.halfExtents;
    Vector<RigidCore*> candidates;
    QueryCandidates(OverlapQueryBounds(query), candidates);
    Vector<PxOverlapHit> touches;
    Vector<PxOverlapHit> blocks;
    // Overlaps take no hit flags, so the pre-filter starts from an empty set and its changes to it
    // are ignored.
    ForEachQueryShape(candidates, filterData, filterCall, PxHitFlags(),
                      [&](ShapeImpl& shape, const RigidCore& core, const PxTransform& shapePose,
                          PxQueryHitType::Enum type, PxHitFlags) {
                          const bool touched = IsMeshQueryTarget(shape)
                                                       ? OverlapsMeshShape(volume, shape, shapePose)
                                                       : Overlaps(query, MakeTarget(shape, shapePose));
                          if (!touched)
                              return;
                          // The pre-filter's type stands, as no post-filter is asked for overlaps.
                          PxOverlapHit hit;
                          hit.shape = &shape;
                          hit.actor = &core.Actor();
                          // Overlaps have no distance: every block is as close as any touch.
                          if (type == PxQueryHitType::eBLOCK)
                              blocks.push_back(hit);
                          else if (type == PxQueryHitType::eTOUCH)
                              touches.push_back(hit);
                      });
    hitCall.hasBlock = !blocks.empty();
    // With no distance to compare, the first block found is reported, so the choice follows the
    // order of the candidates and their shapes.
    if (hitCall.hasBlock)
        hitCall.block = blocks[0];
    // Each touch is kept, since there is no block distance to cut them off at.
    FlushTouches(hitCall, touches, [](const PxOverlapHit&) { return true; });
    // Touches count as a result even if the callback has no buffer to receive them.
    return hitCall.hasBlock || !touches.empty();
}
} // namespace impl
} // namespace physx
