/*
 * Turns a camera toward its target by rebuilding the rotation from the start-up one on each step.
 * Start stores that rest rotation; LookAtStep measures clamped yaw and then pitch against it,
 * smooths both and writes the result. The smoothed angles and their velocity live on between
 * steps, and HandHeldCamera reads that velocity right after LookAtStep to scale its sway.
 */
#include "Scripts/Game/Utility/Cameras/LookAtCamera.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor
{
using OrvixEngine::Mathf;
using OrvixEngine::Quaternion;
using OrvixEngine::Vector3;

namespace
{
constexpr float kLookDegreesPerRadian = 57.29578f;
// The two noise rows sit far apart so they do not follow each other.
constexpr float kSecondNoiseRow = 100.0f;
} // namespace

void LookAtCamera::Ctor()
{
    TargetCameraBase::Ctor();
    followSmoothTime = 1.0f;
}

void LookAtCamera::Start_Impl()
{
    TargetCameraBase::Start_Impl();
    restRotation = get_transform()->get_localRotation();
}

void LookAtCamera::TrackTarget_Impl(float)
{
    LookAtStep();
}

void LookAtCamera::LookAtStep()
{
    OrvixEngine::Transform* own = get_transform();
    // Back to rest first, so the target is measured in the rest frame and last step's turn does
    // not count twice.
    own->set_localRotation(restRotation);
    Vector3 local = own->InverseTransformPoint(ScriptNullCheck(trackedTarget)->get_position());
    const float halfYaw = angleRange.y * 0.5f;
    // With a y range of 90, a target 60 degrees to the side gives 45.
    const float yaw =
        Mathf::Clamp(Mathf::Atan2(local.x, local.z) * kLookDegreesPerRadian, -halfYaw, halfYaw);
    own->set_localRotation(restRotation * Quaternion::Euler(0.0f, yaw, 0.0f));
    // Measured again after the yaw turn, so the pitch is taken in the turned frame and not in the
    // rest frame.
    local = own->InverseTransformPoint(trackedTarget->get_position());
    const float halfPitch = angleRange.x * 0.5f;
    const float pitch =
        Mathf::Clamp(Mathf::Atan2(local.y, local.z) * kLookDegreesPerRadian, -halfPitch, halfPitch);
    // Each goal angle is the nearest equivalent of the wanted one, so the
    // smoothing turns the shorter way.
    const Vector3 goal{smoothedAngles.x + Mathf::DeltaAngle(smoothedAngles.x, pitch),
                       smoothedAngles.y + Mathf::DeltaAngle(smoothedAngles.y, yaw), 0.0f};
    // angleVelocity carries over between calls; SwayStep uses the value left here.
    smoothedAngles = Vector3::SmoothDamp(smoothedAngles, goal, angleVelocity, followSmoothTime);
    // A target above the rig (positive local y) turns it up, a negative turn
    // about its x axis.
    own->set_localRotation(restRotation *
                           Quaternion::Euler(-smoothedAngles.x, smoothedAngles.y, 0.0f));
}

void HandHeldCamera::Ctor()
{
    LookAtCamera::Ctor();
    swayRate = 0.5f;
    baseSway = 0.5f;
    trackingSway = 0.5f;
}

void HandHeldCamera::TrackTarget_Impl(float)
{
    LookAtStep();
    SwayStep();
}

void HandHeldCamera::SwayStep()
{
    // Game time is read once per sample.
    const float a = Mathf::PerlinNoise(0.0f, OrvixEngine::Time::get_time() * swayRate);
    const float b =
        Mathf::PerlinNoise(0.0f, OrvixEngine::Time::get_time() * swayRate + kSecondNoiseRow);
    const float c = Mathf::PerlinNoise(0.0f, OrvixEngine::Time::get_time() * swayRate);
    const float d =
        Mathf::PerlinNoise(0.0f, OrvixEngine::Time::get_time() * swayRate + kSecondNoiseRow);
    // Noise is centred by taking off 0.5, so a sample of 1 with baseSway 0.5 gives 0.25 degrees.
    // The speed part is subtracted here and added for y because LookAtStep applies the smoothed
    // pitch negated.
    const float angleX =
        (a - 0.5f) * baseSway - (c - 0.5f + trackingBias) * (trackingSway * angleVelocity.x);
    const float angleY =
        (b - 0.5f) * baseSway + (d - 0.5f + trackingBias) * (trackingSway * angleVelocity.y);
    get_transform()->Rotate(angleX, angleY, 0.0f);
}

namespace
{
ORVIX_SCRIPT_CLASS(LookAtCamera, kGameImage, kGameNamespace)
{
    builder.Parent<TargetCameraBase>();
    ORVIX_FIELDS(angleRange, followSmoothTime);
    ORVIX_PRIVATE_FIELDS(smoothedAngles, restRotation, angleVelocity);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(Start, TrackTarget);
    ORVIX_METHODS(LookAtStep);
}
ORVIX_SCRIPT_CLASS(HandHeldCamera, kGameImage, kGameNamespace)
{
    builder.Parent<LookAtCamera>();
    ORVIX_FIELDS(swayRate, baseSway, trackingSway, trackingBias);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(TrackTarget);
    ORVIX_METHODS(SwayStep);
}
} // namespace
} // namespace Kelvandor
