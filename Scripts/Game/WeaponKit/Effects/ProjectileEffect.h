// A projectile of the vulcan, solo-gun, seeker, plasma-gun and laser-impulse
// kinds: flies straight along its forward axis at a fixed speed, finds hits
// by a ray a little longer than its step, asks the effect controller for the
// kind's impact in the frame after the hit, pushes the hit body and returns
// itself to the pool, at once or after a delay in which its kept trails fade
// while the rest are cleared. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/Game/WeaponKit/WeaponKind.h"
#include "Scripts/OrvixEngine/LayerMask.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Physics.h"

namespace OrvixEngine
{
struct ParticleSystem;
struct Transform;
} // namespace OrvixEngine

namespace Kelvandor::WeaponKit
{
struct ProjectileEffect : OrvixEngine::MonoBehaviour
{
    WeaponKind weaponKind;
    OrvixEngine::LayerMask hitLayers;
    float maxFlightTime;
    float despawnDelay;
    float flightSpeed;
    float rayLengthFactor;
    bool delayDespawn;
    // Only stopped at a hit, so their particles fade; the rest are cleared.
    ScriptArray<OrvixEngine::ParticleSystem*>* keepParticles;
    ScriptArray<OrvixEngine::ParticleSystem*>* allParticles;
    OrvixEngine::Transform* selfTransform;
    OrvixEngine::RaycastHit rayHit;
    bool hasHit;
    bool impactDone;
    float ageSeconds;

    void Ctor();
    void Awake();
    void OnPoolSpawned();
    void Update();

private:
    void Impact();
    void SettleParticles();
};
} // namespace Kelvandor::WeaponKit
