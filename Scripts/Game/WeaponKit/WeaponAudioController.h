// The weapon kit's sounds: shot and hit sounds of the projectile and beam
// kinds, open, loop and close sounds of the continuous kinds, each played
// through one of the pool's sound players with a random pitch and volume.
// Shot and hit sounds pass two gates shared by every kind, so that a fast
// weapon cannot flood the pool. Reached through `activeInstance`. Main
// thread only.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Vector3.h"

namespace OrvixEngine
{
struct AudioClip;
struct AudioSource;
struct Transform;
} // namespace OrvixEngine

namespace Kelvandor::WeaponKit
{
struct WeaponAudioController : OrvixEngine::MonoBehaviour
{
    using Clip = OrvixEngine::AudioClip;
    using Clips = ScriptArray<OrvixEngine::AudioClip*>;
    using Vector3 = OrvixEngine::Vector3;

    // The controller that woke last.
    static inline WeaponAudioController* activeInstance;

    // Seconds since the last shot sound and the last hit sound of any kind.
    float shotTimer;
    float hitTimer;

    Clips* vulcanHitClips;
    Clip* vulcanShotClip;
    float vulcanShotInterval;
    float vulcanHitInterval;
    Clips* soloGunHitClips;
    Clip* soloGunShotClip;
    float soloGunShotInterval;
    float soloGunHitInterval;
    Clips* sniperHitClips;
    Clip* sniperShotClip;
    float sniperShotInterval;
    float sniperHitInterval;
    Clips* shotgunHitClips;
    Clip* shotgunShotClip;
    float shotgunShotInterval;
    float shotgunHitInterval;
    Clips* seekerHitClips;
    Clip* seekerShotClip;
    float seekerShotInterval;
    float seekerHitInterval;
    Clips* railGunHitClips;
    Clip* railGunShotClip;
    float railGunShotInterval;
    float railGunHitInterval;
    Clips* plasmaGunHitClips;
    Clip* plasmaGunShotClip;
    float plasmaGunShotInterval;
    float plasmaGunHitInterval;
    Clip* plasmaBeamOpenClip;
    Clip* plasmaBeamLoopClip;
    Clip* plasmaBeamCloseClip;
    Clip* plasmaBeamHeavyOpenClip;
    Clip* plasmaBeamHeavyLoopClip;
    Clip* plasmaBeamHeavyCloseClip;
    Clip* lightningOpenClip;
    Clip* lightningLoopClip;
    Clip* lightningCloseClip;
    Clip* flameOpenClip;
    Clip* flameLoopClip;
    Clip* flameCloseClip;
    Clips* laserImpulseHitClips;
    Clip* laserImpulseShotClip;
    float laserImpulseShotInterval;
    float laserImpulseHitInterval;

    void Awake();
    void Update();

    void VulcanShot(Vector3 position);
    void SoloGunShot(Vector3 position);
    void SniperShot(Vector3 position);
    void ShotgunShot(Vector3 position);
    void SeekerShot(Vector3 position);
    void RailGunShot(Vector3 position);
    void PlasmaGunShot(Vector3 position);
    void LaserImpulseShot(Vector3 position);

    void VulcanHit(Vector3 position);
    void SoloGunHit(Vector3 position);
    void SniperHit(Vector3 position);
    void ShotgunHit(Vector3 position);
    void SeekerHit(Vector3 position);
    void RailGunHit(Vector3 position);
    void PlasmaGunHit(Vector3 position);
    void LaserImpulseHit(Vector3 position);

    // The loop follows `loopParent`.
    void PlasmaBeamOpen(OrvixEngine::Transform* loopParent, Vector3 position);
    void PlasmaBeamHeavyOpen(OrvixEngine::Transform* loopParent, Vector3 position);
    // The loop follows the parent of `owner` (the barrel).
    void LightningOpen(OrvixEngine::Transform* owner, Vector3 position);
    void FlameOpen(OrvixEngine::Transform* owner, Vector3 position);

    void PlasmaBeamClose(Vector3 position);
    void PlasmaBeamHeavyClose(Vector3 position);
    void LightningClose(Vector3 position);
    void FlameClose(Vector3 position);

private:
    // Random pitch in [pitchLow, 1], then volume in [volumeLow, 1]; then plays.
    static void PlayPlayer(OrvixEngine::AudioSource* player, float pitchLow, float volumeLow,
                           float minDistance, bool loop);
    void Shot(Clip* clip, float interval, float pitchLow, float volumeLow, float minDistance,
              Vector3 position);
    void Hit(Clips* clips, float interval, float pitchLow, float volumeLow, float minDistance,
             Vector3 position);
    static void Open(Clip* openClip, Clip* loopClip, OrvixEngine::Transform* loopParent,
                     Vector3 position);
    static void Close(Clip* clip, Vector3 position);
};
} // namespace Kelvandor::WeaponKit
