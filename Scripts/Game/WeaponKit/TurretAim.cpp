/*
 * Casts a ray from the main camera through the mouse each frame, eases two transforms towards the
 * hit point, then turns trigger presses into calls on the weapon controller. The base turns first
 * and the head second, because the head's pitch is measured against the axes the base has just
 * taken. If either transform is missing or the ray hits nothing, the turret holds its pose for
 * that frame, while the trigger is still read.
 */
#include "Scripts/Game/WeaponKit/TurretAim.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/WeaponKit/KitServices.h"
#include "Scripts/Game/WeaponKit/WeaponKitNamespace.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Input.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Ray.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor::WeaponKit
{
using OrvixEngine::Quaternion;

namespace
{
constexpr float kAimDistance = 500.0f;
// Every layer but 2, which ray casts skip.
constexpr std::int32_t kAimLayers = -5;
constexpr float kYawLimit = 60.0f;
constexpr float kPitchDown = -30.0f;
constexpr float kPitchUp = 15.0f;
constexpr float kTurnRate = 5.0f;
constexpr std::int32_t kTriggerKey = 323;
} // namespace

TurretAim::Vector3 TurretAim::ProjectedOnPlane(Vector3 v, Vector3 n)
{
    return v - n * Vector3::Dot(v, n);
}

float TurretAim::SignedAngleAbout(Vector3 from, Vector3 to, Vector3 axis)
{
    // Vector3::Angle has no sign, so the side comes from the cross product. With axis (0,1,0),
    // from (0,0,1) and to (1,0,0), the cross is (1,0,0) and its dot with `to` is 1, giving +90; to
    // (-1,0,0) gives -90.
    const float sign = Vector3::Dot(Vector3::Cross(axis, from), to) >= 0.0f ? 1.0f : -1.0f;
    return Vector3::Angle(from, to) * sign;
}

void TurretAim::Update()
{
    Aim();
    Trigger();
}

void TurretAim::Aim()
{
    if (!OrvixEngine::Object::op_Implicit(turretBase) ||
        !OrvixEngine::Object::op_Implicit(turretHead))
        return;
    const OrvixEngine::Ray ray = ScriptNullCheck(OrvixEngine::Camera::get_main())
                                     ->ScreenPointToRay(OrvixEngine::Input::get_mousePosition());
    if (!OrvixEngine::Physics::Raycast(ray, aimHit, kAimDistance, kAimLayers))
        return;
    // The share of the remaining angle covered this frame: 0.02 s gives 0.1, so the turn slows as
    // it nears the target.
    const float turn = OrvixEngine::Time::get_deltaTime() * kTurnRate;

    const Vector3 forward = get_transform()->get_forward();
    const Vector3 toYaw =
        ProjectedOnPlane(aimHit.get_point() - turretBase->get_position(), turretBase->get_up());
    Quaternion yawTarget = Quaternion::LookRotation(toYaw);
    yawAngle = SignedAngleAbout(forward, toYaw, Vector3::get_up());
    // The limit is taken from this object's own forward, not the base's: a target at 80 degrees
    // gives a heading at 60.
    if (yawAngle <= -kYawLimit)
        yawTarget = Quaternion::LookRotation(Quaternion::Euler(0.0f, -kYawLimit, 0.0f) * forward);
    else if (yawAngle >= kYawLimit)
        yawTarget = Quaternion::LookRotation(Quaternion::Euler(0.0f, kYawLimit, 0.0f) * forward);
    turretBase->set_rotation(Quaternion::Slerp(turretBase->get_rotation(), yawTarget, turn));

    const Vector3 right = turretBase->get_right();
    const Vector3 baseForward = turretBase->get_forward();
    const Vector3 toPitch =
        ProjectedOnPlane(aimHit.get_point() - turretHead->get_position(), right);
    Quaternion pitchTarget = Quaternion::LookRotation(toPitch);
    pitchAngle = SignedAngleAbout(baseForward, toPitch, right);
    // With right (1,0,0) and base forward (0,0,1), a target along (0,-1,1) measures +45 and is
    // held to 15; targets on the base's up side measure negative and stop at -30.
    if (pitchAngle < kPitchDown)
        pitchTarget =
            Quaternion::LookRotation(Quaternion::AngleAxis(kPitchDown, right) * baseForward);
    else if (pitchAngle > kPitchUp)
        pitchTarget =
            Quaternion::LookRotation(Quaternion::AngleAxis(kPitchUp, right) * baseForward);
    turretHead->set_rotation(Quaternion::Slerp(turretHead->get_rotation(), pitchTarget, turn));
}

void TurretAim::Trigger()
{
    // Two separate tests, so a press and a release seen in the same frame still fire and then
    // stop.
    if (!triggerHeld && OrvixEngine::Input::GetKeyDownInt(kTriggerKey))
    {
        triggerHeld = true;
        KitController()->Fire();
    }
    if (triggerHeld && OrvixEngine::Input::GetKeyUpInt(kTriggerKey))
    {
        triggerHeld = false;
        KitController()->StopFiring();
    }
}

namespace
{
ORVIX_SCRIPT_CLASS(TurretAim, kGameImage, kWeaponKitNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(turretBase, turretHead);
    ORVIX_PRIVATE_FIELDS(aimHit, triggerHeld, yawAngle, pitchAngle);
    ORVIX_METHODS(Update);
}
} // namespace
} // namespace Kelvandor::WeaponKit
