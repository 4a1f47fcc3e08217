// A target camera that does not move: it smoothly sets its child camera's
// field of view so the target's largest half size fills a share of the view
// set by the zoom factor. The size is measured whenever the target is set
// and at start-up, never in between. Main thread only.
#pragma once

#include "Scripts/Game/Utility/Cameras/TargetCameraBase.h"

namespace OrvixEngine
{
struct Camera;
}

namespace Kelvandor
{
struct FieldOfViewFit : TargetCameraBase
{
    float fovSmoothTime;
    // 2 makes the largest half size fill half the view's height each side.
    float zoomFactor;
    float targetSize;
    float fovVelocity;
    OrvixEngine::Camera* fitCamera;

    void Ctor();
    void Start_Impl();
    void SetTarget_Impl(OrvixEngine::Transform* target);
    void TrackTarget_Impl(float dt);
    // The largest half extent of the bounds of the target's renderers and
    // its active descendants', particle, trail and line renderers left out
    // by exact class; 0 with none. The flag is not read.
    static float LargestBoundsExtent(OrvixEngine::Transform* target, bool includeInactive);
};
} // namespace Kelvandor
