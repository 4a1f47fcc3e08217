/*
 * Moves a pooled projectile one step per frame and looks ahead with a ray before each step. Update
 * has two phases split by hasHit: in flight it casts, moves and checks the age limit; after a hit
 * it runs Impact once and then waits to despawn. rayHit carries the contact from the casting frame
 * to the next one, where Impact reads it. ageSeconds is the flight time and, with delayDespawn,
 * later the time since the hit.
 */
#include "Scripts/Game/WeaponKit/Effects/ProjectileEffect.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/WeaponKit/Effects/BeamSupport.h"
#include "Scripts/Game/WeaponKit/KitServices.h"
#include "Scripts/Game/WeaponKit/WeaponKitNamespace.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor::WeaponKit
{
using OrvixEngine::Vector3;

void ProjectileEffect::Ctor()
{
    // Flying 300 units a second for 5 seconds gives a default reach of about 1500 units.
    maxFlightTime = 5.0f;
    flightSpeed = 300.0f;
    rayLengthFactor = 2.0f;
}

void ProjectileEffect::Awake()
{
    selfTransform = GetComponent<OrvixEngine::Transform>();
    allParticles = GetComponentsInChildren<OrvixEngine::ParticleSystem>();
}

void ProjectileEffect::OnPoolSpawned()
{
    // A pooled object comes back with its last flight's state; a hasHit left set would skip the
    // flight altogether.
    ageSeconds = 0.0f;
    hasHit = false;
    impactDone = false;
    rayHit = OrvixEngine::RaycastHit{};
}

void ProjectileEffect::Impact()
{
    const Vector3 p = rayHit.get_point();
    const Vector3 n = rayHit.get_normal();
    const Vector3 forward = ScriptNullCheck(selfTransform)->get_forward();
    switch (weaponKind)
    {
    case WeaponKind::Vulcan:
        KitController()->VulcanImpact(p + n * 0.2f);
        PushHitBody(rayHit, forward, 2.5f);
        break;
    case WeaponKind::SoloGun:
        KitController()->SoloGunImpact(p + n * 0.2f);
        PushHitBody(rayHit, forward, 25.0f);
        break;
    case WeaponKind::Seeker:
        // The seeker's impact stands a full unit off the surface, against 0.2 for the other kinds.
        KitController()->SeekerImpact(p + n * 1.0f);
        PushHitBody(rayHit, forward, 30.0f);
        break;
    case WeaponKind::PlasmaGun:
        KitController()->PlasmaGunImpact(p + n * 0.2f);
        PushHitBody(rayHit, forward, 25.0f);
        break;
    case WeaponKind::LaserImpulse:
        KitController()->LaserImpulseImpact(p + n * 0.2f);
        PushHitBody(rayHit, forward, 25.0f);
        break;
    default: // the beam and pellet kinds hit silently here
        break;
    }
    impactDone = true;
}

void ProjectileEffect::Update()
{
    const float deltaTime = OrvixEngine::Time::get_deltaTime();
    OrvixEngine::Transform* self = ScriptNullCheck(selfTransform);
    if (hasHit)
    {
        // Impact comes before the despawn test, so a projectile without a delay still gets its
        // impact before it goes back to the pool.
        if (!impactDone)
            Impact();
        if (!delayDespawn || ageSeconds >= despawnDelay)
            KitPool()->Despawn(self);
    }
    else
    {
        Vector3 step = self->get_forward() * deltaTime * flightSpeed;
        // At 60 frames a second and the default speed the step is 5 units, and a factor of 2 makes
        // the ray 10 long. A factor under 1 would leave part of each step unchecked, and thin
        // targets could be passed through.
        if (OrvixEngine::Physics::Raycast(self->get_position(), self->get_forward(), rayHit,
                                          step.get_magnitude() * rayLengthFactor, hitLayers.m_Mask))
        {
            hasHit = true;
            if (delayDespawn)
            {
                // Restarting the age makes despawnDelay count from the hit instead of from the
                // hand-out.
                ageSeconds = 0.0f;
                SettleParticles();
            }
        }
        else if (ageSeconds >= maxFlightTime)
        {
            KitPool()->Despawn(self);
        }
        // The step is taken in the frame of the hit too; after that the projectile stands still.
        self->set_position(self->get_position() + step);
    }
    ageSeconds += deltaTime;
}

void ProjectileEffect::SettleParticles()
{
    ScriptArray<OrvixEngine::ParticleSystem*>* all = ScriptNullCheck(allParticles);
    ScriptArray<OrvixEngine::ParticleSystem*>* kept = ScriptNullCheck(keepParticles);
    // With no kept systems listed, nothing is stopped or cleared here and the particles run on.
    if (all->Length() == 0 || kept->Length() == 0)
        return;
    for (std::int32_t i = 0; i < all->Length(); ++i)
    {
        OrvixEngine::ParticleSystem* system = ScriptNullCheck(all->At(i));
        bool keep = false;
        for (std::int32_t k = 0; k < kept->Length() && !keep; ++k)
            keep = OrvixEngine::Object::op_Equality(system, kept->At(k));
        // Passing false limits the call to this one system. Children have their own entries, and
        // including them would let a cleared parent wipe out a kept child's particles.
        system->Stop(false);
        if (!keep)
            system->Clear(false);
    }
}

namespace
{
ORVIX_SCRIPT_CLASS(ProjectileEffect, kGameImage, kWeaponKitNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(weaponKind, hitLayers, maxFlightTime, despawnDelay, flightSpeed, rayLengthFactor,
                 delayDespawn, keepParticles);
    ORVIX_PRIVATE_FIELDS(allParticles, selfTransform, rayHit, hasHit, impactDone, ageSeconds);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Awake, OnPoolSpawned, Update);
}
} // namespace
} // namespace Kelvandor::WeaponKit
