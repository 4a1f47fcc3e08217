// Turns a two-axis turret towards the point under the mouse (a base that
// yaws about its up axis, a head below it that pitches about the base's
// right axis, both smoothed and limited) and is the weapon kit's trigger:
// the primary button's press fires the selected weapon, its release stops
// it. Main thread only.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Physics.h"
#include "Scripts/OrvixEngine/Vector3.h"

namespace OrvixEngine
{
struct Transform;
}

namespace Kelvandor::WeaponKit
{
struct TurretAim : OrvixEngine::MonoBehaviour
{
    using Vector3 = OrvixEngine::Vector3;

    OrvixEngine::Transform* turretBase;
    OrvixEngine::Transform* turretHead;
    OrvixEngine::RaycastHit aimHit;
    bool triggerHeld;
    float yawAngle;
    float pitchAngle;

    // v less its part along the unit normal n.
    static Vector3 ProjectedOnPlane(Vector3 v, Vector3 n);
    // The angle from `from` to `to` in degrees, signed by the turn about
    // `axis`; a zero triple product counts as positive.
    static float SignedAngleAbout(Vector3 from, Vector3 to, Vector3 axis);

    void Update();

private:
    void Aim();
    void Trigger();
};
} // namespace Kelvandor::WeaponKit
