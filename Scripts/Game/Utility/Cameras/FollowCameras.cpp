/*
 * Moves two kinds of camera rig after a target. The automatic one sets both position and rotation
 * in TrackTarget, carrying its turn weight, last yaw and up vector from step to step. The
 * free-look one only follows the position there and takes its rotation from the look axes in
 * Update, with yaw on the rig itself and tilt on the pivot. Both close a share of the remaining
 * gap per step, rate times frame time, so they trail the target and slow as they near it.
 */
#include "Scripts/Game/Utility/Cameras/FollowCameras.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Utility/Input/VirtualInputRegistry.h"
#include "Scripts/Game/Utility/UtilityNames.h"
#include "Scripts/OrvixEngine/Application.h"
#include "Scripts/OrvixEngine/Input.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Rigidbody.h"
#include "Scripts/OrvixEngine/SystemInfo.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor
{
using OrvixEngine::Mathf;
using OrvixEngine::Object;
using OrvixEngine::Quaternion;
using OrvixEngine::Vector3;

namespace
{
constexpr float kDegreesPerRadian = 57.29578f;
const Vector3 kWorldUp{0.0f, 1.0f, 0.0f};
} // namespace

void AutoFollowCamera::Ctor()
{
    PivotRigBase::Ctor();
    followRate = 3.0f;
    turnRate = 1.0f;
    rollRate = 0.2f;
    keepTargetTilt = true;
    spinLimit = 90.0f;
    minAlignSpeed = 4.0f;
    turnSmoothTime = 0.2f;
    // Needs a real direction from the start, because the first step uses it for its goal rotation
    // before updating it.
    upVector = kWorldUp;
}

void AutoFollowCamera::TrackTarget_Impl(float dt)
{
    // Written as a negation so that a NaN step is refused along with zero and negative ones; the
    // spin below divides by dt.
    if (!(dt > 0.0f) || Object::op_Equality(trackedTarget, nullptr))
        return;
    Vector3 heading = trackedTarget->get_forward();
    Vector3 wantedUp = trackedTarget->get_up();
    if (alignToVelocity && OrvixEngine::Application::get_isPlaying())
    {
        // This mode needs a rigidbody on the target and raises without one. At or below
        // minAlignSpeed the target's forward is kept, since the direction of a very small velocity
        // is unsteady.
        Vector3 velocity = ScriptNullCheck(trackedBody)->get_velocity();
        if (velocity.get_magnitude() > minAlignSpeed)
            heading = velocity.get_normalized();
        wantedUp = kWorldUp;
        turnWeight = Mathf::SmoothDamp(turnWeight, 1.0f, turnWeightVelocity, turnSmoothTime);
    }
    else
    {
        // Yaw is measured from the z axis toward x, so a heading of (1, 0, 0) is 90 degrees.
        const float yaw = Mathf::Atan2(heading.x, heading.z) * kDegreesPerRadian;
        if (spinLimit > 0.0f)
        {
            // DeltaAngle takes the short way round: from 350 to 10 degrees counts as 20, not 340.
            const float spin = Mathf::Abs(Mathf::DeltaAngle(prevYaw, yaw)) / dt;
            // With a limit of 90 the weight is 1 up to 67.5 degrees per second, 0.5 at 78.75 and 0
            // from 90 on, so the camera stops turning with a target that spins out.
            const float wanted = Mathf::InverseLerp(spinLimit, spinLimit * 0.75f, spin);
            // The weight falls quickly and rises slowly.
            const float smoothTime = turnWeight > wanted ? 0.1f : 1.0f;
            // Outside play mode the weight is set at once instead of being eased over frames.
            if (OrvixEngine::Application::get_isPlaying())
                turnWeight = Mathf::SmoothDamp(turnWeight, wanted, turnWeightVelocity, smoothTime);
            else
                turnWeight = wanted;
        }
        else
        {
            turnWeight = 1.0f;
        }
        prevYaw = yaw;
    }
    OrvixEngine::Transform* own = get_transform();
    // At the default rate of 3 and a 0.02 s step the camera covers 6% of the gap. Lerp limits the
    // share to 1, so a long step lands on the target and does not overshoot.
    own->set_position(
        Vector3::Lerp(own->get_position(), trackedTarget->get_position(), dt * followRate));
    if (!keepTargetTilt)
    {
        heading.y = 0.0f;
        // Only an exactly vertical heading flattens to nothing.
        if (heading.get_sqrMagnitude() < Mathf::Epsilon)
            heading = own->get_forward();
    }
    // The goal rolls by last step's up vector.
    const Quaternion goal = Quaternion::LookRotation(heading, upVector);
    // A roll rate of 0 keeps the camera upright whatever the target does.
    upVector = rollRate > 0.0f ? Vector3::Slerp(upVector, wantedUp, rollRate * dt) : kWorldUp;
    // A turn weight of 0 leaves the rotation as it is while the position goes on following.
    own->set_rotation(Quaternion::Lerp(own->get_rotation(), goal, turnRate * turnWeight * dt));
}

void FreeLookCamera::Ctor()
{
    PivotRigBase::Ctor();
    followRate = 1.0f;
    turnRate = 1.5f;
    turnSmoothing = 0.1f;
    tiltLimitPositive = 75.0f;
    tiltLimitNegative = 45.0f;
}

void FreeLookCamera::ApplyPointerLock()
{
    OrvixEngine::Cursor::set_lockState(lockPointer ? OrvixEngine::CursorLockMode::Locked
                                                   : OrvixEngine::CursorLockMode::None);
    OrvixEngine::Cursor::set_visible(!lockPointer);
}

void FreeLookCamera::Awake()
{
    // Has to come first, because pivotTransform is read just below.
    FindRigParts();
    ApplyPointerLock();
    pivotStartEuler = ScriptNullCheck(pivotTransform)->get_rotation().get_eulerAngles();
    pivotGoal = pivotTransform->get_localRotation();
    rigGoal = get_transform()->get_localRotation();
}

void FreeLookCamera::Update()
{
    HandleLook();
    // Takes the lock again on a click, in case the platform released the pointer in the meantime.
    if (lockPointer && OrvixEngine::Input::GetMouseButtonUp(0))
        ApplyPointerLock();
}

void FreeLookCamera::OnDisable()
{
    // Frees the pointer whatever lockPointer says. Enabling the camera again does not lock it at
    // once; the next release of the button in Update does.
    OrvixEngine::Cursor::set_lockState(OrvixEngine::CursorLockMode::None);
    OrvixEngine::Cursor::set_visible(true);
}

void FreeLookCamera::TrackTarget_Impl(float dt)
{
    if (Object::op_Equality(trackedTarget, nullptr))
        return;
    OrvixEngine::Transform* own = get_transform();
    own->set_position(
        Vector3::Lerp(own->get_position(), trackedTarget->get_position(), dt * followRate));
}

void FreeLookCamera::HandleLook()
{
    // While the game is paused by a zero time scale, look input is ignored and the angles stay as
    // they are.
    if (OrvixEngine::Time::get_timeScale() < Mathf::Epsilon)
        return;
    const float x = VirtualInputRegistry::GetAxis(UtilityNames::LookXAxis());
    const float y = VirtualInputRegistry::GetAxis(UtilityNames::LookYAxis());
    yawAngle += x * turnRate;
    rigGoal = Quaternion::Euler(0.0f, yawAngle, 0.0f);
    // Here the tilt comes straight from the axis and returns to level when the axis does: with the
    // default limits an axis of 0.5 gives -22.5 degrees and -0.5 gives 37.5. The other branch adds
    // up movement and holds the tilt, between -45 and 75.
    if (autoLevelTilt)
    {
        // A positive axis tilts toward the negative limit.
        tiltAngle = y > 0.0f ? Mathf::Lerp(0.0f, -tiltLimitNegative, y)
                             : Mathf::Lerp(0.0f, tiltLimitPositive, -y);
    }
    else
    {
        tiltAngle -= y * turnRate;
        tiltAngle = Mathf::Clamp(tiltAngle, -tiltLimitNegative, tiltLimitPositive);
    }
    // Only the x angle changes; y and z keep what the pivot had in Awake, as yaw belongs to the
    // rig.
    pivotGoal = Quaternion::Euler(tiltAngle, pivotStartEuler.y, pivotStartEuler.z);
    OrvixEngine::Transform* pivot = ScriptNullCheck(pivotTransform);
    OrvixEngine::Transform* own = get_transform();
    // A larger smoothing value catches up faster, while 0 applies both goals at once.
    if (turnSmoothing > 0.0f)
    {
        const float step = turnSmoothing * OrvixEngine::Time::get_deltaTime();
        pivot->set_localRotation(Quaternion::Slerp(pivot->get_localRotation(), pivotGoal, step));
        own->set_localRotation(Quaternion::Slerp(own->get_localRotation(), rigGoal, step));
    }
    else
    {
        pivot->set_localRotation(pivotGoal);
        own->set_localRotation(rigGoal);
    }
}

namespace
{
ORVIX_SCRIPT_CLASS(AutoFollowCamera, kGameImage, kGameNamespace)
{
    builder.Parent<PivotRigBase>();
    ORVIX_FIELDS(followRate, turnRate, rollRate, alignToVelocity, keepTargetTilt, spinLimit,
                 minAlignSpeed, turnSmoothTime);
    ORVIX_PRIVATE_FIELDS(prevYaw, turnWeight, turnWeightVelocity, upVector);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(TrackTarget);
}
ORVIX_SCRIPT_CLASS(FreeLookCamera, kGameImage, kGameNamespace)
{
    builder.Parent<PivotRigBase>();
    ORVIX_FIELDS(followRate, turnRate, turnSmoothing, tiltLimitPositive, tiltLimitNegative,
                 lockPointer, autoLevelTilt);
    ORVIX_PRIVATE_FIELDS(yawAngle, tiltAngle, pivotStartEuler, pivotGoal, rigGoal);
    ORVIX_CONSTRUCTOR();
    // Awake, Update and OnDisable are registered as plain methods, whereas TrackTarget replaces
    // the base's version and so is listed as an override.
    ORVIX_METHODS(Awake, Update, OnDisable);
    ORVIX_OVERRIDES(TrackTarget);
    ORVIX_METHODS(HandleLook, ApplyPointerLock);
}
} // namespace
} // namespace Kelvandor
