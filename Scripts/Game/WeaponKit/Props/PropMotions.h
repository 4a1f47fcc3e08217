// Props of the turret scene that move by themselves every frame: a spin
// about the object's own up axis, a circle about the start position, a field
// of debris flying past and wrapping round, and a part swinging about its x
// axis towards random targets on a chain of one-shot timers. Main thread only.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Vector3.h"

namespace Kelvandor::WeaponKit
{
struct SpinAboutUp : OrvixEngine::MonoBehaviour
{
    // Degrees per second.
    float spinSpeed;

    void Update();
};

struct CircleMover : OrvixEngine::MonoBehaviour
{
    float circleRadius;
    // Radians per second.
    float angularSpeed;
    // The world position at wake.
    OrvixEngine::Vector3 circleCenter;

    void Awake();
    void Update();
};

struct DebrisFlyby : OrvixEngine::MonoBehaviour
{
    // Flies towards −z at this many units a second and wraps at kWrapZ.
    static constexpr float kSpeed = 1000.0f;
    static constexpr float kWrapZ = 2150.0f;

    void Update();
};

struct RandomSwing : OrvixEngine::MonoBehaviour
{
    // Degrees.
    float maxAngle;
    float swingSpeed;
    float swingRate;
    float targetAngle;

    // Once per object: the retarget chain needs the timer service.
    void Start();
    void Update();
    // A new target and a one-shot timer of 1 to 4 whole seconds for the next.
    void Retarget();
};
} // namespace Kelvandor::WeaponKit
