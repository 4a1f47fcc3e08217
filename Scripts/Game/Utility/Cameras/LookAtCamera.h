// Target cameras that stay in place and turn toward their target within a
// pitch and a yaw range around their start-up rotation, with smoothed
// angles; HandHeldCamera adds a Perlin-noise sway, part of it growing with
// the speed of the look-at angles. Main thread only.
#pragma once

#include "Scripts/Game/Utility/Cameras/TargetCameraBase.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/Vector3.h"

namespace Kelvandor
{
struct LookAtCamera : TargetCameraBase
{
    // Full pitch (x) and yaw (y) ranges in degrees; the angles stay within
    // half of each on either side.
    OrvixEngine::Vector2 angleRange;
    float followSmoothTime;
    // x pitch, y yaw, z always 0.
    OrvixEngine::Vector3 smoothedAngles;
    OrvixEngine::Quaternion restRotation;
    OrvixEngine::Vector3 angleVelocity;

    void Ctor();
    void Start_Impl();
    // dt is not used: the smoothing runs on the frame's delta time.
    void TrackTarget_Impl(float dt);
    void LookAtStep();
};

struct HandHeldCamera : LookAtCamera
{
    float swayRate;
    float baseSway;
    float trackingSway;
    float trackingBias;

    void Ctor();
    void TrackTarget_Impl(float dt);
    // Starts from the look-at rotation of the same step, so it never adds up.
    void SwayStep();
};
} // namespace Kelvandor
