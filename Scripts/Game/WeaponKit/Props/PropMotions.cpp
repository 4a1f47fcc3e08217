/*
 * Four independent components that move their own transform in Update. SpinAboutUp, DebrisFlyby
 * and RandomSwing step on from the current pose by the frame time, while CircleMover computes its
 * position afresh from the clock. RandomSwing alone also depends on the timer service.
 */
#include "Scripts/Game/WeaponKit/Props/PropMotions.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/WeaponKit/WeaponKitNamespace.h"
#include "Scripts/Game/WeaponKit/WeaponTimerService.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Random.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor::WeaponKit
{
using OrvixEngine::Mathf;
using OrvixEngine::Quaternion;
using OrvixEngine::Random;
using OrvixEngine::Time;
using OrvixEngine::Transform;
using OrvixEngine::Vector3;

void SpinAboutUp::Update()
{
    Transform* transform = get_transform();
    // The step is multiplied on the right, which turns about the object's own y axis; on the left
    // it would turn about the world's.
    transform->set_rotation(
        Quaternion::Multiply(transform->get_rotation(),
                             Quaternion::Euler(0.0f, spinSpeed * Time::get_deltaTime(), 0.0f)));
}

void CircleMover::Awake()
{
    circleCenter = get_transform()->get_position();
}

void CircleMover::Update()
{
    // Taken from the absolute time, so no error builds up and movers of equal speed stay in phase.
    // At angle 0 the object sits circleRadius along +z from the centre.
    const float angle = Time::get_time() * angularSpeed;
    get_transform()->set_position(
        Vector3::Add(circleCenter, Vector3{Mathf::Sin(angle) * circleRadius, 0.0f,
                                           Mathf::Cos(angle) * circleRadius}));
}

void DebrisFlyby::Update()
{
    Transform* transform = get_transform();
    // Uses the world's forward axis, so the random rotation given at a wrap does not bend the
    // path.
    Vector3 position = Vector3::Subtract(
        transform->get_position(),
        Vector3::Multiply(Vector3::get_forward(), Time::get_deltaTime() * kSpeed));
    transform->set_position(position);
    if (position.z >= -kWrapZ)
        return;
    // Only z is replaced, so x and y survive the wrap; the 4300 units back to −kWrapZ take 4.3 s.
    position.z = kWrapZ;
    transform->set_position(position);
    transform->set_rotation(Random::get_rotation());
    // The integer range excludes its upper bound: scales run from 200 to 799, equal on all axes.
    transform->set_localScale(Vector3::Multiply(
        Vector3::get_one(), static_cast<float>(Random::RandomRangeInt(200, 800))));
}

void RandomSwing::Start()
{
    swingRate = 0.0f;
    Retarget();
}

void RandomSwing::Retarget()
{
    targetAngle = Random::Range(-maxAngle, maxAngle);
    // Each call arms its own successor, so another call from elsewhere would start a second chain
    // beside the first.
    ScriptNullCheck(static_cast<WeaponTimerService*>(WeaponTimerService::activeInstance))
        ->AddTimer(1, ScriptDelegateNew<WeaponTimerCallback, &RandomSwing::Retarget>(this),
                   static_cast<float>(Random::Range(1, 5)));
}

void RandomSwing::Update()
{
    const float deltaTime = Time::get_deltaTime();
    swingRate = Mathf::Lerp(swingRate, targetAngle, deltaTime * swingSpeed);
    Transform* transform = get_transform();
    const Quaternion rotation = transform->get_rotation();
    // Blending by deltaTime makes swingRate act as degrees per second: a rate of 30 at 0.02 s
    // turns about 0.6 degrees. The random target is therefore a turning speed, not a final angle.
    transform->set_rotation(Quaternion::Lerp(
        rotation, Quaternion::Multiply(rotation, Quaternion::Euler(swingRate, 0.0f, 0.0f)),
        deltaTime));
}

namespace
{
ORVIX_SCRIPT_CLASS(SpinAboutUp, kGameImage, kWeaponKitNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(spinSpeed);
    ORVIX_METHODS(Update);
}

ORVIX_SCRIPT_CLASS(CircleMover, kGameImage, kWeaponKitNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(circleRadius, angularSpeed, circleCenter);
    ORVIX_METHODS(Awake, Update);
}

ORVIX_SCRIPT_CLASS(DebrisFlyby, kGameImage, kWeaponKitNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_METHODS(Update);
}

ORVIX_SCRIPT_CLASS(RandomSwing, kGameImage, kWeaponKitNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(maxAngle, swingSpeed, swingRate, targetAngle);
    ORVIX_METHODS(Start, Update, Retarget);
}
} // namespace
} // namespace Kelvandor::WeaponKit
