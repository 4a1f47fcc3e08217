// Moves a guide transform along a route ahead of its moving object: what
// steers the object aims at the guide and takes its rotation as the heading.
// The guide never moves the object. Main thread only.
#pragma once

#include "Scripts/Game/Utility/Routes/RouteLoop.h"

namespace Kelvandor
{
enum class RouteAdvanceMode : std::int32_t
{
    AlongCurve = 0,
    NodeToNode = 1,
};

struct RouteFollowerGuide : OrvixEngine::MonoBehaviour
{
    RouteLoop* route;
    float aimLeadDistance;
    float aimLeadPerSpeed;
    float headingLeadDistance;
    float headingLeadPerSpeed;
    RouteAdvanceMode advanceMode;
    float nodeReachRadius;
    OrvixEngine::Transform* guide;
    float routeProgress;
    std::int32_t progressNode;
    OrvixEngine::Vector3 previousPosition;
    float estimatedSpeed;
    RouteSample aimSample;
    RouteSample headingSample;
    RouteSample progressSample;

    void Ctor();
    void Start() { Begin(); }
    void Update() { Advance(); }
    void Begin();
    void ResetProgress();
    void Advance();
    RouteSample get_AimSample() { return aimSample; }
    void set_AimSample(RouteSample value) { aimSample = value; }
    RouteSample get_HeadingSample() { return headingSample; }
    void set_HeadingSample(RouteSample value) { headingSample = value; }
    RouteSample get_ProgressSample() { return progressSample; }
    void set_ProgressSample(RouteSample value) { progressSample = value; }
    void OnDrawGizmos();
};
} // namespace Kelvandor
