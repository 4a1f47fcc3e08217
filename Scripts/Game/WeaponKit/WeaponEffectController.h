// The weapon kit's turret controller: holds each kind's prefabs, fires the
// selected weapon from the turret's four barrels while the trigger is held
// (a repeating timer for the shot kinds, two held instances for the beam,
// lightning and flame kinds), spawns impacts on request of projectiles and
// beams, and steps through the weapons by its panel or the arrow keys.
// Reached through `activeInstance`. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace OrvixEngine
{
struct ParticleSystem;
struct Transform;
} // namespace OrvixEngine

namespace Kelvandor::WeaponKit
{
enum class WeaponKind : std::int32_t;

struct WeaponEffectController : OrvixEngine::MonoBehaviour
{
    using Prefab = OrvixEngine::Transform;
    using Vector3 = OrvixEngine::Vector3;

    // The controller that started last.
    static inline WeaponEffectController* activeInstance;

    ScriptArray<System::String*>* weaponNames;
    std::int32_t barrelIndex;
    std::int32_t fireTimerId;
    ScriptArray<OrvixEngine::Transform*>* barrels;
    // One per barrel, same indices.
    ScriptArray<OrvixEngine::ParticleSystem*>* shellEmitters;
    std::int32_t weaponIndex;

    Prefab* vulcanProjectile;
    Prefab* vulcanMuzzle;
    Prefab* vulcanImpact;
    Prefab* soloGunProjectile;
    Prefab* soloGunMuzzle;
    Prefab* soloGunImpact;
    Prefab* sniperBeam;
    Prefab* sniperMuzzle;
    Prefab* sniperImpact;
    Prefab* shotgunPellets;
    Prefab* shotgunMuzzle;
    Prefab* shotgunImpact; // kept, never read
    Prefab* seekerProjectile;
    Prefab* seekerMuzzle; // kept, never read: the seeker has no flash
    Prefab* seekerImpact;
    Prefab* railGunBeam;
    Prefab* railGunMuzzle;
    Prefab* railGunImpact;
    Prefab* plasmaGunProjectile;
    Prefab* plasmaGunMuzzle;
    Prefab* plasmaGunImpact;
    Prefab* plasmaBeam;
    Prefab* plasmaBeamHeavy;
    Prefab* lightningBeam;
    Prefab* flame;
    Prefab* laserImpulseProjectile;
    Prefab* laserImpulseMuzzle;
    Prefab* laserImpulseImpact;

    void Ctor();
    void Start();
    void OnGUI();
    void Update();

    // Starts the selected weapon; a repeating timer still running is ended
    // first, so at most one exists.
    void Fire();
    void StopFiring();
    void NextWeapon();
    void PreviousWeapon();

    // The timer callbacks: one shot of the kind from the current barrel.
    void VulcanShot();
    void SoloGunShot();
    void SniperShot();
    void ShotgunShot();
    void SeekerShot();
    void RailGunShot();
    void PlasmaGunShot();
    void LaserImpulseShot();

    void VulcanImpact(Vector3 position);
    void SoloGunImpact(Vector3 position);
    void SniperImpact(Vector3 position);
    void SeekerImpact(Vector3 position);
    void RailGunImpact(Vector3 position);
    void PlasmaGunImpact(Vector3 position);
    void LaserImpulseImpact(Vector3 position);

    static System::String* HintText()
    {
        return ORVIX_STR("Arrow keys or buttons: change weapon. Mouse: aim and fire.");
    }
    static System::String* PreviousText() { return ORVIX_STR("< Previous"); }
    static System::String* NextText() { return ORVIX_STR("Next >"); }

private:
    void Shot(WeaponKind kind);
    void Impact(WeaponKind kind, Vector3 position);
    void SpawnHeldPair(Prefab* prefab);
};
} // namespace Kelvandor::WeaponKit
