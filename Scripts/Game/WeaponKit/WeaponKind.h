// The twelve weapons of the weapon-effects kit, and what each one shows: the
// table both the effect controller and the audio controller read, so that
// the kit's parts agree on every kind's firing, spawns and hits.
#pragma once

#include <array>
#include <cstdint>

namespace Kelvandor::WeaponKit
{
// The effect controller's weapon index is the value.
enum class WeaponKind : std::int32_t
{
    Vulcan = 0,
    SoloGun = 1,
    Sniper = 2,
    Shotgun = 3,
    Seeker = 4,
    RailGun = 5,
    PlasmaGun = 6,
    PlasmaBeam = 7,
    PlasmaBeamHeavy = 8,
    LightningGun = 9,
    FlameGun = 10,
    LaserImpulse = 11,
};

inline constexpr std::int32_t kWeaponKindCount = 12;

// How a kind fires while the trigger is held.
enum class WeaponFiring : std::uint8_t
{
    Repeating, // a shot every `shotIntervalSeconds`
    Held,      // spawned once at barrels 0 and 2, kept until the release
    Flame,     // spawned once at barrels 0 and 2, ends itself at the release
};

// What the spawned prefab's behaviour is.
enum class WeaponBehaviour : std::uint8_t
{
    Projectile,
    LaserBeam,
    PelletEmitter,
    LightningBeam,
    Flamethrower,
};

struct WeaponKindFacts
{
    WeaponKind kind;
    const char* audioHeader;  // inspector header of the kind's audio group
    const char* effectHeader; // inspector header of the kind's effect group
    WeaponFiring firing;
    float shotIntervalSeconds; // 0 for kinds that fire once
    bool muzzleFlash;
    bool shell;                  // one shell particle per shot
    float projectileAheadMetres; // projectile spawned this far ahead; 0: none or at the barrel
    WeaponBehaviour behaviour;
    float impactOffset; // impact effect this far off the surface; 0: no impact effect
    float push;         // strength handed to the hit rigidbody (per frame for held beams)
    bool hitSound;      // impact sound on hit (or per pellet collision)
    bool loopSounds;    // open, loop and close sounds
};

inline constexpr std::array<WeaponKindFacts, kWeaponKindCount> kWeaponKindFacts = {{
    {WeaponKind::Vulcan, "Vulcan", "Vulcan", WeaponFiring::Repeating, 0.05f, true, true, 1.0f,
     WeaponBehaviour::Projectile, 0.2f, 2.5f, true, false},
    {WeaponKind::SoloGun, "Solo gun", "Solo gun", WeaponFiring::Repeating, 0.2f, true, false, 1.0f,
     WeaponBehaviour::Projectile, 0.2f, 25.0f, true, false},
    {WeaponKind::Sniper, "Sniper", "Sniper", WeaponFiring::Repeating, 0.3f, true, true, 0.0f,
     WeaponBehaviour::LaserBeam, 0.2f, 4.0f, true, false},
    {WeaponKind::Shotgun, "Shot gun", "Shotgun", WeaponFiring::Repeating, 0.3f, true, true, 0.0f,
     WeaponBehaviour::PelletEmitter, 0.0f, 50.0f, true, false},
    {WeaponKind::Seeker, "Seeker", "Seeker", WeaponFiring::Repeating, 0.2f, false, false, 0.0f,
     WeaponBehaviour::Projectile, 1.0f, 30.0f, false, false},
    {WeaponKind::RailGun, "Rail gun", "Rail gun", WeaponFiring::Repeating, 0.2f, true, true, 0.0f,
     WeaponBehaviour::LaserBeam, 0.2f, 7.0f, true, false},
    {WeaponKind::PlasmaGun, "Plasma gun", "Plasma gun", WeaponFiring::Repeating, 0.2f, true, false,
     0.0f, WeaponBehaviour::Projectile, 0.2f, 25.0f, true, false},
    {WeaponKind::PlasmaBeam, "Plasma beam", "Plasma beam", WeaponFiring::Held, 0.0f, false, false,
     0.0f, WeaponBehaviour::LaserBeam, 0.0f, 0.5f, false, true},
    {WeaponKind::PlasmaBeamHeavy, "Plasma beam heavy", "Plasma beam heavy", WeaponFiring::Held,
     0.0f, false, false, 0.0f, WeaponBehaviour::LaserBeam, 0.0f, 2.0f, false, true},
    {WeaponKind::LightningGun, "Lightning gun", "Lightning gun", WeaponFiring::Held, 0.0f, false,
     false, 0.0f, WeaponBehaviour::LightningBeam, 0.0f, 0.1f, false, true},
    {WeaponKind::FlameGun, "Flame gun", "Flame", WeaponFiring::Flame, 0.0f, false, false, 0.0f,
     WeaponBehaviour::Flamethrower, 0.0f, 0.0f, false, true},
    {WeaponKind::LaserImpulse, "Laser impulse", "Laser impulse", WeaponFiring::Repeating, 0.15f,
     true, false, 0.0f, WeaponBehaviour::Projectile, 0.2f, 25.0f, true, false},
}};

constexpr const WeaponKindFacts& FactsOf(WeaponKind kind)
{
    return kWeaponKindFacts[static_cast<std::size_t>(kind)];
}
} // namespace Kelvandor::WeaponKit
