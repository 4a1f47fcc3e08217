/*
 * Turns, orbits and moves objects a little in each Update. Speeds are rates per second multiplied
 * by the frame's delta time, so the pace does not depend on the frame rate. The random components
 * draw their values once in Start, and the two movers then travel by that draw for as long as they
 * run. TargetOrbiter also obeys a static switch, which EffectShowcaseDemo flips.
 */
#include "Scripts/Game/Utility/Demos/EffectMotion.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/Physics.h"
#include "Scripts/OrvixEngine/Random.h"
#include "Scripts/OrvixEngine/Time.h"

namespace Kelvandor
{
using OrvixEngine::Random;
using OrvixEngine::Space;
using OrvixEngine::Vector3;

void SpaceSpinner::Update()
{
    get_transform()->Rotate(rotationSpeed * OrvixEngine::Time::get_deltaTime(), rotationSpace);
}

void LocalSpinner::Update()
{
    // The default of 40 degrees about y gives 0.8 degrees in a frame of 0.02 seconds and a full
    // turn in 9 seconds.
    get_transform()->Rotate(rotationSpeed * OrvixEngine::Time::get_deltaTime());
}

void WorldSpinner::Update()
{
    get_transform()->Rotate(rotationSpeed * OrvixEngine::Time::get_deltaTime(), Space::World);
}

void TargetOrbiter::Update()
{
    // Tested before orbitCenter is used, so an orbiter that is switched off does not need a
    // centre.
    if (!orbitEnabled)
        return;
    // At the default 30 degrees per second, a circle around the target takes 12 seconds.
    get_transform()->RotateAround(ScriptNullCheck(orbitCenter)->get_position(), Vector3::get_up(),
                                  orbitSpeed * OrvixEngine::Time::get_deltaTime());
}

void RandomStartRotation::Start()
{
    // Drawn x, y, z in that order, so a seeded generator gives one pose.
    const float x = Random::Range(minAngles.x, maxAngles.x);
    const float y = Random::Range(minAngles.y, maxAngles.y);
    const float z = Random::Range(minAngles.z, maxAngles.z);
    get_transform()->set_eulerAngles(Vector3{x, y, z});
}

void RandomDirectionMover::Ctor()
{
    moveSpeed = 30.0f;
    directionMask = Vector3{0.0f, 0.0f, 1.0f};
}

void RandomDirectionMover::Start()
{
    const float x = Random::Range(0.0f, 360.0f);
    const float y = Random::Range(0.0f, 360.0f);
    const float z = Random::Range(0.0f, 360.0f);
    // The draws only serve as proportions, and none is negative. A draw of (0, 180, 240)
    // normalizes to (0, 0.6, 0.8), and the default mask leaves (0, 0, 0.8), which at a speed of 30
    // is 24 units per second. The sum is not normalized again, so mask and bias change the speed
    // as well as the direction.
    travelDirection =
        Vector3::Scale(Vector3{x, y, z}.get_normalized(), directionMask) + directionBias;
}

void RandomDirectionMover::Update()
{
    const float dt = OrvixEngine::Time::get_deltaTime();
    OrvixEngine::Transform* own = get_transform();
    own->Translate(travelDirection * moveSpeed * dt);
    // A constant drift of the gravity vector per second, not a fall.
    if (useGravity)
        own->Translate(OrvixEngine::Physics::get_gravity() * dt);
}

void RandomTiltForwardMover::Ctor()
{
    moveSpeed = 30.0f;
    tiltMask = Vector3{0.0f, 0.0f, 1.0f};
    moveDirection = Vector3{0.0f, 0.0f, 1.0f};
}

void RandomTiltForwardMover::Start()
{
    const float x = Random::Range(0.0f, 360.0f);
    const float y = Random::Range(0.0f, 360.0f);
    const float z = Random::Range(0.0f, 360.0f);
    // Here the draws are used as angles. The default mask turns (200, 50, 90) into (0, 0, 90), a
    // roll about z alone.
    tilt = Vector3::Scale(Vector3{x, y, z}, tiltMask);
    // Replaces the local rotation the object had instead of adding to it.
    get_transform()->set_localEulerAngles(tilt);
}

void RandomTiltForwardMover::Update()
{
    // Travel follows the object's own axes, so the tilt can steer it. With the defaults both the
    // roll and the travel are about z, so the object is turned but its path is not.
    get_transform()->Translate(moveDirection * moveSpeed * OrvixEngine::Time::get_deltaTime(),
                               Space::Self);
}

namespace
{
using OrvixEngine::MonoBehaviour;

ORVIX_SCRIPT_CLASS(SpaceSpinner, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(rotationSpeed, rotationSpace);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Update);
}
ORVIX_SCRIPT_CLASS(LocalSpinner, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(rotationSpeed);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Update);
}
ORVIX_SCRIPT_CLASS(WorldSpinner, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(rotationSpeed);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Update);
}
ORVIX_SCRIPT_CLASS(TargetOrbiter, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(orbitSpeed, orbitCenter);
    ORVIX_STATIC_FIELDS(orbitEnabled);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Update);
}
ORVIX_SCRIPT_CLASS(RandomStartRotation, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(minAngles, maxAngles);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start);
}
ORVIX_SCRIPT_CLASS(RandomDirectionMover, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(moveSpeed, directionBias, directionMask, useGravity);
    ORVIX_PRIVATE_FIELDS(travelDirection);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, Update);
}
ORVIX_SCRIPT_CLASS(RandomTiltForwardMover, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(moveSpeed, tiltMask, moveDirection);
    ORVIX_PRIVATE_FIELDS(tilt);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, Update);
}
} // namespace
} // namespace Kelvandor
