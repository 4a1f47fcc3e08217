/*
 * Answers positions and directions at a distance along a closed loop of nodes. CacheRoute stores
 * the node positions and the running length of the straight legs; PositionAt wraps the distance,
 * finds its leg and interpolates there, and SampleAt derives a direction from two such points.
 * Initialise must have cached at least two nodes and set nodeCount before a query. Queries read
 * the caches, not the live transforms, so nodes that move later have no effect until the caches
 * are rebuilt, as the gizmo drawing does.
 */
#include "Scripts/Game/Utility/Routes/RouteLoop.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Gizmos.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Object.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor
{
using OrvixEngine::Mathf;
using OrvixEngine::Transform;
using OrvixEngine::Vector3;

std::int32_t RouteIndexModulo(std::int32_t a, std::int32_t n)
{
    if (n == 0)
        ScriptRaise<System::DivideByZeroException>("Attempted to divide by zero.");
    return a % n;
}

void RouteLoop::Ctor()
{
    nodes = ScriptNew<RouteNodeList>();
    smoothCurve = true;
    gizmoSteps = 100.0f;
}

void RouteLoop::Initialise()
{
    ScriptArray<Transform*>* items = ScriptNullCheck(ScriptNullCheck(nodes)->items);
    // With fewer than two nodes there is no leg to measure, so the caches stay unset.
    if (items->Length() >= 2)
        CacheRoute();
    nodeCount = items->Length();
}

void RouteLoop::CacheRoute()
{
    ScriptArray<Transform*>* items = ScriptNullCheck(ScriptNullCheck(nodes)->items);
    const std::int32_t n = items->Length();
    // The extra entry repeats the first node and holds the full length, which closes the loop. A
    // square with sides of 10 gives distances 0, 10, 20, 30, 40.
    cachedPoints = ScriptArrayNew<Vector3>(n + 1);
    cachedDistances = ScriptArrayNew<float>(n + 1);
    float sum = 0.0f;
    for (std::int32_t i = 0; i <= n; ++i)
    {
        Transform* a = items->At(RouteIndexModulo(i, n));
        Transform* b = items->At(RouteIndexModulo(i + 1, n));
        if (!OrvixEngine::Object::op_Implicit(a) || !OrvixEngine::Object::op_Implicit(b))
            continue;
        cachedPoints->At(i) = a->get_position();
        // Stored before the leg is added, so an entry holds the length up to its node. The leg
        // added in the last pass goes unused.
        cachedDistances->At(i) = sum;
        sum += Vector3::Distance(a->get_position(), b->get_position());
    }
}

Vector3 RouteLoop::PositionAt(float distance)
{
    ScriptArray<float>* distances = ScriptNullCheck(cachedDistances);
    ScriptArray<Vector3>* points = ScriptNullCheck(cachedPoints);
    // The length is taken once and then kept. Whoever rebuilds the caches must set it again, as
    // DrawRouteGizmo does.
    if (totalLength == 0.0f)
        totalLength = distances->At(distances->Length() - 1);
    // A route of length 0 would wrap to not-a-number: it answers its first node.
    if (totalLength == 0.0f)
        return points->At(0);
    const float d = Mathf::Repeat(distance, totalLength);
    std::int32_t p = 0;
    // Finds the first entry at or beyond d. The last entry equals the full length, so the scan
    // stops inside the array. On the square, d = 25 stops at p = 3, between nodes 2 and 3, with a
    // fraction of 0.5.
    while (distances->At(p) < d)
        ++p;
    // nodeCount is added because the remainder of a negative number would be negative. At d = 0, p
    // is 0 and i1 is the last node; the fraction comes out as 1, which lands on node 0.
    const std::int32_t i1 = RouteIndexModulo(p - 1 + nodeCount, nodeCount);
    segmentFraction = Mathf::InverseLerp(distances->At(i1), distances->At(p), d);
    if (smoothCurve)
    {
        // Takes the nodes on either side of the leg as well, all wrapped. Subtracting 2 stays
        // non-negative because a cached route has at least two nodes. These fields are overwritten
        // by the next query, including the second one SampleAt makes.
        controlIndex0 = RouteIndexModulo(p - 2 + nodeCount, nodeCount);
        controlIndex1 = i1;
        controlIndex2 = RouteIndexModulo(p, nodeCount);
        controlIndex3 = RouteIndexModulo(p + 1, nodeCount);
        controlPoint0 = points->At(controlIndex0);
        controlPoint1 = points->At(controlIndex1);
        controlPoint2 = points->At(controlIndex2);
        controlPoint3 = points->At(controlIndex3);
        return CatmullRomPoint(controlPoint0, controlPoint1, controlPoint2, controlPoint3,
                               segmentFraction);
    }
    controlIndex1 = i1;
    // p may equal nodeCount here; that index is valid because the cache ends with the copy of the
    // first node.
    controlIndex2 = p;
    controlPoint1 = points->At(controlIndex1);
    controlPoint2 = points->At(controlIndex2);
    return Vector3::Lerp(controlPoint1, controlPoint2, segmentFraction);
}

Vector3 RouteLoop::CatmullRomPoint(Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3, float t)
{
    // Gives p1 at t = 0 and p2 at t = 1, so the curve passes through the nodes; p0 and p3 shape
    // the bend. On the square at d = 25 it gives (5, 11.25), while the straight leg gives (5, 10).
    // As t comes from straight-leg lengths, equal steps in distance are not exactly equal steps
    // along the curve.
    const float t2 = t * t;
    const float t3 = t2 * t;
    return 0.5f * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                   (-1.0f * p0 + 3.0f * p1 - 3.0f * p2 + p3) * t3);
}

RouteSample RouteLoop::SampleAt(float distance)
{
    const Vector3 a = PositionAt(distance);
    // The direction is that of the short chord to a point 0.1 further on, which also works across
    // the loop's seam because PositionAt wraps.
    const Vector3 b = PositionAt(distance + 0.1f);
    return RouteSample{a, Vector3::Normalize(b - a)};
}

void RouteLoop::DrawRouteGizmo(bool selected)
{
    ScriptNullCheck(nodes)->owner = this;
    ScriptArray<Transform*>* items = ScriptNullCheck(nodes->items);
    const std::int32_t n = items->Length();
    if (n < 2)
        return;
    // nodeCount, the caches and the length are refreshed on each draw, before PositionAt reads
    // them, so the drawing follows nodes as they are moved.
    nodeCount = n;
    CacheRoute();
    totalLength = cachedDistances->At(cachedDistances->Length() - 1);
    OrvixEngine::Gizmos::set_color(selected ? OrvixEngine::Color::get_yellow()
                                            : OrvixEngine::Color{1.0f, 1.0f, 0.0f, 0.5f});
    Vector3 previous = ScriptNullCheck(items->At(0))->get_position();
    if (smoothCurve)
    {
        if (totalLength > 0.0f)
        {
            // Splits the length into gizmoSteps parts: 40 at 100 steps advances by 0.4. gizmoSteps
            // must be positive, since a negative step would never reach the end.
            for (float distance = 0.0f; distance < totalLength;
                 distance += totalLength / gizmoSteps)
            {
                const Vector3 next = PositionAt(distance + 1.0f);
                OrvixEngine::Gizmos::DrawLine(previous, next);
                previous = next;
            }
            OrvixEngine::Gizmos::DrawLine(previous, items->At(0)->get_position());
        }
        return;
    }
    // The last pass wraps to node 0 and draws the closing leg.
    for (std::int32_t k = 0; k < n; ++k)
    {
        const Vector3 next = ScriptNullCheck(items->At(RouteIndexModulo(k + 1, n)))->get_position();
        OrvixEngine::Gizmos::DrawLine(previous, next);
        previous = next;
    }
}

namespace
{
ORVIX_SCRIPT_CLASS(RouteNodeList, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(owner, items);
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS(RouteSample, kGameImage, kGameNamespace)
{
    ORVIX_FIELDS(position, direction);
}
ORVIX_SCRIPT_CLASS(RouteLoop, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(nodes, smoothCurve);
    // The field lists follow the struct's declaration order, which is why gizmoSteps stands
    // between two private groups.
    ORVIX_PRIVATE_FIELDS(nodeCount, cachedPoints, cachedDistances);
    ORVIX_FIELDS(gizmoSteps);
    ORVIX_PRIVATE_FIELDS(segmentFraction, controlIndex0, controlIndex1, controlIndex2,
                         controlIndex3, controlPoint0, controlPoint1, controlPoint2, controlPoint3,
                         totalLength);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Awake, Initialise, NodeTransforms, get_TotalLength, set_TotalLength, SampleAt,
                  PositionAt, CatmullRomPoint, CacheRoute, OnDrawGizmos, OnDrawGizmosSelected,
                  DrawRouteGizmo);
}
} // namespace
} // namespace Kelvandor
