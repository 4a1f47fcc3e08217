// A closed route through node transforms (the last node leads back to the
// first) that answers the point at a distance along it, on a uniform
// Catmull-Rom curve through the nodes or on the straight legs; and the
// guide that runs ahead of a moving object along it. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace OrvixEngine
{
struct Transform;
}

namespace Kelvandor
{
struct RouteLoop;

struct RouteNodeList : System::Object
{
    RouteLoop* owner;
    ScriptArray<OrvixEngine::Transform*>* items;

    void Ctor() { items = ScriptArrayNew<OrvixEngine::Transform*>(0); }
};

// Six floats: the point, then the unit direction there (zero when none).
struct RouteSample
{
    OrvixEngine::Vector3 position;
    OrvixEngine::Vector3 direction;
};

struct RouteLoop : OrvixEngine::MonoBehaviour
{
    RouteNodeList* nodes;
    bool smoothCurve;
    std::int32_t nodeCount;
    ScriptArray<OrvixEngine::Vector3>* cachedPoints;
    ScriptArray<float>* cachedDistances;
    float gizmoSteps;
    float segmentFraction;
    // The last query's four control points.
    std::int32_t controlIndex0, controlIndex1, controlIndex2, controlIndex3;
    OrvixEngine::Vector3 controlPoint0, controlPoint1, controlPoint2, controlPoint3;
    float totalLength;

    void Ctor();
    void Awake() { Initialise(); }
    void Initialise();
    ScriptArray<OrvixEngine::Transform*>* NodeTransforms() { return ScriptNullCheck(nodes)->items; }
    float get_TotalLength() { return totalLength; }
    void set_TotalLength(float value) { totalLength = value; }
    RouteSample SampleAt(float distance);
    OrvixEngine::Vector3 PositionAt(float distance);
    static OrvixEngine::Vector3 CatmullRomPoint(OrvixEngine::Vector3 p0, OrvixEngine::Vector3 p1,
                                                OrvixEngine::Vector3 p2, OrvixEngine::Vector3 p3,
                                                float t);
    void CacheRoute();
    void OnDrawGizmos() { DrawRouteGizmo(false); }
    void OnDrawGizmosSelected() { DrawRouteGizmo(true); }
    void DrawRouteGizmo(bool selected);
};

// a mod n with the truncating remainder; n 0 raises DivideByZeroException.
std::int32_t RouteIndexModulo(std::int32_t a, std::int32_t n);
} // namespace Kelvandor
