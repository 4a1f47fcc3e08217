/*
 * Plays the weapon kit's sounds by taking a sound player from the effect pool, giving it random
 * pitch and volume, and starting it. The public methods only pick the clips and numbers; Shot,
 * Hit, Open and Close do the work and all end in PlayPlayer. Shot and Hit first test a timer that
 * Update advances and that a sound actually played sets back to zero, so Update must run for
 * sounds with a positive interval to get through again. Open and Close skip the timers, and a pool
 * with no player to give makes a sound drop out silently.
 */
#include "Scripts/Game/WeaponKit/WeaponAudioController.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/WeaponKit/WeaponEffectPool.h"
#include "Scripts/Game/WeaponKit/WeaponKind.h"
#include "Scripts/Game/WeaponKit/WeaponKitNamespace.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/AudioClip.h"
#include "Scripts/OrvixEngine/AudioSource.h"
#include "Scripts/OrvixEngine/Random.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor::WeaponKit
{
using OrvixEngine::AudioSource;
using OrvixEngine::Transform;

namespace
{
// Looks the pool up at each call instead of keeping a pointer, so a change of the active pool
// takes effect with the next sound.
WeaponEffectPool* Pool()
{
    return ScriptNullCheck(static_cast<WeaponEffectPool*>(WeaponEffectPool::activeInstance));
}

// The open, loop and close sounds' values (the gates do not apply to them).
constexpr float kOpenPitchLow = 0.8f;
constexpr float kOpenVolumeLow = 0.8f;
constexpr float kLoopPitchLow = 0.95f;
constexpr float kLoopVolumeLow = 0.95f;
// Shared by the open, loop and close sounds, while shot and hit sounds each bring their own
// distance.
constexpr float kContinuousMinDistance = 50.0f;
} // namespace

void WeaponAudioController::Awake()
{
    activeInstance = this;
}

void WeaponAudioController::Update()
{
    const float deltaTime = OrvixEngine::Time::get_deltaTime();
    // The timers move once per frame, so a gate opens on a frame boundary: with an interval of 0.1
    // and frames of 0.04 s, a gate reset to 0 reads 0.04, 0.08, then 0.12, and opens on the third
    // frame.
    shotTimer += deltaTime;
    hitTimer += deltaTime;
}

void WeaponAudioController::PlayPlayer(AudioSource* player, float pitchLow, float volumeLow,
                                       float minDistance, bool loop)
{
    // Pitch is drawn before volume.
    player->set_pitch(OrvixEngine::Random::Range(pitchLow, 1.0f));
    // Pitch, volume, distance and loop are all written on every use, before Play, so a player that
    // last served as a loop does not keep looping as a one-shot.
    player->set_volume(OrvixEngine::Random::Range(volumeLow, 1.0f));
    player->set_minDistance(minDistance);
    player->set_loop(loop);
    player->Play();
}

void WeaponAudioController::Shot(Clip* clip, float interval, float pitchLow, float volumeLow,
                                 float minDistance, Vector3 position)
{
    // The timer is common to all kinds but the interval belongs to the caller: at 0.15 s since the
    // last shot sound, a kind with interval 0.1 plays and one with 0.2 is dropped. A dropped sound
    // is not queued. An interval of 0 lets every call through.
    if (shotTimer < interval)
        return;
    AudioSource* player = Pool()->SpawnSound(clip, nullptr, position);
    if (player == nullptr)
        return; // an exhausted pool: the gate keeps running
    PlayPlayer(player, pitchLow, volumeLow, minDistance, false);
    // Reset only once a sound has started, so a call that found no free player does not cost the
    // next one its turn.
    shotTimer = 0.0f;
}

void WeaponAudioController::Hit(Clips* clips, float interval, float pitchLow, float volumeLow,
                                float minDistance, Vector3 position)
{
    if (hitTimer < interval)
        return;
    // Integer arguments pick the integer Range, whose upper bound is excluded: three clips give 0,
    // 1 or 2. The array must hold at least one clip. It is looked at only after the gate, so a
    // missing array goes unnoticed while the gate is shut.
    const std::int32_t index = OrvixEngine::Random::Range(0, ScriptNullCheck(clips)->Length());
    AudioSource* player = Pool()->SpawnSound(clips->At(index), nullptr, position);
    if (player == nullptr)
        return;
    PlayPlayer(player, pitchLow, volumeLow, minDistance, false);
    hitTimer = 0.0f;
}

void WeaponAudioController::Open(Clip* openClip, Clip* loopClip, Transform* loopParent,
                                 Vector3 position)
{
    // Fetched once, so the open sound and its loop come from the same pool.
    WeaponEffectPool* pool = Pool();
    AudioSource* open = pool->SpawnSound(openClip, nullptr, position);
    // Parented, unlike the open sound, so that the loop moves with the barrel while it lasts. No
    // handle to it is kept here, and Close only plays its own clip, so ending the loop is not done
    // by this class.
    AudioSource* loop = pool->SpawnSound(loopClip, loopParent, position);
    // Neither plays without the other; one handed out goes back through its
    // own despawn component.
    if (open == nullptr || loop == nullptr)
        return;
    PlayPlayer(open, kOpenPitchLow, kOpenVolumeLow, kContinuousMinDistance, false);
    PlayPlayer(loop, kLoopPitchLow, kLoopVolumeLow, kContinuousMinDistance, true);
}

void WeaponAudioController::Close(Clip* clip, Vector3 position)
{
    AudioSource* player = Pool()->SpawnSound(clip, nullptr, position);
    // Uses the open sound's ranges, so the two ends of a continuous weapon vary alike.
    if (player != nullptr)
        PlayPlayer(player, kOpenPitchLow, kOpenVolumeLow, kContinuousMinDistance, false);
}

// Values of the shot and hit sounds: pitch low, volume low, minimum distance.
void WeaponAudioController::VulcanShot(Vector3 p)
{
    // Reads as pitch 0.95 to 1, volume 0.8 to 1 and full loudness up to distance 5; the other shot
    // and hit methods follow the same order.
    Shot(vulcanShotClip, vulcanShotInterval, 0.95f, 0.8f, 5.0f, p);
}
void WeaponAudioController::SoloGunShot(Vector3 p)
{
    Shot(soloGunShotClip, soloGunShotInterval, 0.95f, 0.8f, 30.0f, p);
}
void WeaponAudioController::SniperShot(Vector3 p)
{
    Shot(sniperShotClip, sniperShotInterval, 0.9f, 0.8f, 6.0f, p);
}
void WeaponAudioController::ShotgunShot(Vector3 p)
{
    Shot(shotgunShotClip, shotgunShotInterval, 0.9f, 0.8f, 8.0f, p);
}
void WeaponAudioController::SeekerShot(Vector3 p)
{
    Shot(seekerShotClip, seekerShotInterval, 0.8f, 0.8f, 8.0f, p);
}
void WeaponAudioController::RailGunShot(Vector3 p)
{
    Shot(railGunShotClip, railGunShotInterval, 0.8f, 0.8f, 4.0f, p);
}
void WeaponAudioController::PlasmaGunShot(Vector3 p)
{
    Shot(plasmaGunShotClip, plasmaGunShotInterval, 0.8f, 0.8f, 4.0f, p);
}
void WeaponAudioController::LaserImpulseShot(Vector3 p)
{
    Shot(laserImpulseShotClip, laserImpulseShotInterval, 0.9f, 0.8f, 20.0f, p);
}

void WeaponAudioController::VulcanHit(Vector3 p)
{
    // Volume may fall to 0.6 here, where the other shot and hit sounds stop at 0.8.
    Hit(vulcanHitClips, vulcanHitInterval, 0.95f, 0.6f, 7.0f, p);
}
void WeaponAudioController::SoloGunHit(Vector3 p)
{
    Hit(soloGunHitClips, soloGunHitInterval, 0.95f, 0.8f, 50.0f, p);
}
void WeaponAudioController::SniperHit(Vector3 p)
{
    Hit(sniperHitClips, sniperHitInterval, 0.9f, 0.8f, 8.0f, p);
}
void WeaponAudioController::ShotgunHit(Vector3 p)
{
    Hit(shotgunHitClips, shotgunHitInterval, 0.9f, 0.8f, 7.0f, p);
}
void WeaponAudioController::SeekerHit(Vector3 p)
{
    Hit(seekerHitClips, seekerHitInterval, 0.8f, 0.8f, 25.0f, p);
}
void WeaponAudioController::RailGunHit(Vector3 p)
{
    Hit(railGunHitClips, railGunHitInterval, 0.8f, 0.8f, 20.0f, p);
}
void WeaponAudioController::PlasmaGunHit(Vector3 p)
{
    Hit(plasmaGunHitClips, plasmaGunHitInterval, 0.8f, 0.8f, 50.0f, p);
}
void WeaponAudioController::LaserImpulseHit(Vector3 p)
{
    Hit(laserImpulseHitClips, laserImpulseHitInterval, 0.8f, 0.8f, 20.0f, p);
}

void WeaponAudioController::PlasmaBeamOpen(Transform* loopParent, Vector3 position)
{
    Open(plasmaBeamOpenClip, plasmaBeamLoopClip, loopParent, position);
}
void WeaponAudioController::PlasmaBeamHeavyOpen(Transform* loopParent, Vector3 position)
{
    Open(plasmaBeamHeavyOpenClip, plasmaBeamHeavyLoopClip, loopParent, position);
}
void WeaponAudioController::LightningOpen(Transform* owner, Vector3 position)
{
    // Takes the effect itself and steps up to its parent, where the plasma beam methods are handed
    // the loop's parent directly. Passing the barrel here would hang the loop one level too high.
    Open(lightningOpenClip, lightningLoopClip, ScriptNullCheck(owner)->get_parent(), position);
}
void WeaponAudioController::FlameOpen(Transform* owner, Vector3 position)
{
    Open(flameOpenClip, flameLoopClip, ScriptNullCheck(owner)->get_parent(), position);
}

void WeaponAudioController::PlasmaBeamClose(Vector3 position)
{
    Close(plasmaBeamCloseClip, position);
}
void WeaponAudioController::PlasmaBeamHeavyClose(Vector3 position)
{
    Close(plasmaBeamHeavyCloseClip, position);
}
void WeaponAudioController::LightningClose(Vector3 position)
{
    Close(lightningCloseClip, position);
}
void WeaponAudioController::FlameClose(Vector3 position)
{
    Close(flameCloseClip, position);
}

namespace
{
// The inspector header that opens the group of kind K.
template <WeaponKind K> System::Object* GroupHeader()
{
    // The kind is a template argument rather than a parameter, so each kind yields a plain
    // function whose address the attribute registration can take.
    return ScriptNew<OrvixEngine::InspectorHeaderAttribute>(
        ScriptStringNew(FactsOf(K).audioHeader));
}

// Registers the field as well as its header, so a field named here must not appear again in the
// ORVIX_FIELDS line below it. The name text and the member pointer come from the same token and
// cannot drift apart. It needs `builder` and ORVIX_SELF in scope, hence its use only inside the
// class block.
#define ORVIX_GROUP_START(kind, field)                                                             \
    builder.Field(#field, &ORVIX_SELF::field)                                                      \
        .Attribute<OrvixEngine::InspectorHeaderAttribute>(&GroupHeader<WeaponKind::kind>)

// Fields are listed in the order the struct declares them, with each header on the first field of
// its group; a new field placed before that one would show above the header.
ORVIX_SCRIPT_CLASS(WeaponAudioController, kGameImage, kWeaponKitNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_STATIC_FIELDS(activeInstance);
    ORVIX_PRIVATE_FIELDS(shotTimer, hitTimer);
    ORVIX_GROUP_START(Vulcan, vulcanHitClips);
    ORVIX_FIELDS(vulcanShotClip, vulcanShotInterval, vulcanHitInterval);
    ORVIX_GROUP_START(SoloGun, soloGunHitClips);
    ORVIX_FIELDS(soloGunShotClip, soloGunShotInterval, soloGunHitInterval);
    ORVIX_GROUP_START(Sniper, sniperHitClips);
    ORVIX_FIELDS(sniperShotClip, sniperShotInterval, sniperHitInterval);
    ORVIX_GROUP_START(Shotgun, shotgunHitClips);
    ORVIX_FIELDS(shotgunShotClip, shotgunShotInterval, shotgunHitInterval);
    ORVIX_GROUP_START(Seeker, seekerHitClips);
    ORVIX_FIELDS(seekerShotClip, seekerShotInterval, seekerHitInterval);
    ORVIX_GROUP_START(RailGun, railGunHitClips);
    ORVIX_FIELDS(railGunShotClip, railGunShotInterval, railGunHitInterval);
    ORVIX_GROUP_START(PlasmaGun, plasmaGunHitClips);
    ORVIX_FIELDS(plasmaGunShotClip, plasmaGunShotInterval, plasmaGunHitInterval);
    ORVIX_GROUP_START(PlasmaBeam, plasmaBeamOpenClip);
    ORVIX_FIELDS(plasmaBeamLoopClip, plasmaBeamCloseClip);
    ORVIX_GROUP_START(PlasmaBeamHeavy, plasmaBeamHeavyOpenClip);
    ORVIX_FIELDS(plasmaBeamHeavyLoopClip, plasmaBeamHeavyCloseClip);
    ORVIX_GROUP_START(LightningGun, lightningOpenClip);
    ORVIX_FIELDS(lightningLoopClip, lightningCloseClip);
    ORVIX_GROUP_START(FlameGun, flameOpenClip);
    ORVIX_FIELDS(flameLoopClip, flameCloseClip);
    ORVIX_GROUP_START(LaserImpulse, laserImpulseHitClips);
    ORVIX_FIELDS(laserImpulseShotClip, laserImpulseShotInterval, laserImpulseHitInterval);
    ORVIX_METHODS(Awake, Update, VulcanShot, SoloGunShot, SniperShot, ShotgunShot, SeekerShot,
                  RailGunShot, PlasmaGunShot, LaserImpulseShot, VulcanHit, SoloGunHit, SniperHit,
                  ShotgunHit, SeekerHit, RailGunHit, PlasmaGunHit, LaserImpulseHit, PlasmaBeamOpen,
                  PlasmaBeamHeavyOpen, LightningOpen, FlameOpen, PlasmaBeamClose,
                  PlasmaBeamHeavyClose, LightningClose, FlameClose);
}
#undef ORVIX_GROUP_START
} // namespace
} // namespace Kelvandor::WeaponKit
