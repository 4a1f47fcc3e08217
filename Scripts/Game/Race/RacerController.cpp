/*
 * Turns lane input, swipes and boost messages into tweens, hit box changes, trail settings and
 * sounds for the racer. Lane shifts, boost, exit and intro move the racer's own transform, while
 * jump and obstacle shake move its first child, so one group can be killed without the other. A
 * boost passes through StartBoost, WindDownBoost and SetNormalHitBox, each started by a message,
 * and AbortBoost cuts it short. Jump, shield and focus state is shared through RaceContext, and
 * two coroutines publish the racer's position and play delayed sounds.
 */
#include "Scripts/Game/Race/RacerController.h"

#include "Platform/TweenKit/Tween.h"
#include "Platform/TweenKit/TweenParams.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/AmbientMotion.h"
#include "Scripts/Game/Race/BeatEvent.h"
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/Game/Race/GameStateSupport.h"
#include "Scripts/Game/Race/InputEvents.h"
#include "Scripts/Game/Race/PlayerLaneMover.h"
#include "Scripts/Game/Race/PrefabPool.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/RacerEntry.h"
#include "Scripts/Game/Race/SceneComponent.h"
#include "Scripts/OrvixEngine/Collider.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Random.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

namespace Kelvandor
{
namespace
{
using OrvixEngine::BoxCollider;
using OrvixEngine::Transform;
using OrvixEngine::Vector3;
using TweenKit::EaseType;
using TweenKit::TweenCallback;
using TweenKit::TweenParams;
using TweenKit::Tweens;

constexpr float kLaneWidth = 2.5f;
constexpr float kTiltDegrees = 8.0f;
// Length of one half of the tilt: turning out and turning back take 0.4 seconds together.
constexpr float kTiltSeconds = 0.2f;
// The racer waits this far behind its place until the intro brings it in.
constexpr float kStartBehind = -40.0f;

// Sound ids of the game audio.
constexpr std::int32_t kMeterSegmentSound = 13;
constexpr std::int32_t kLaneMoveSound = 14;
constexpr std::int32_t kJumpSound = 15;
constexpr std::int32_t kObstacleSound = 16;
constexpr std::int32_t kCrashSound = 17;
constexpr std::int32_t kBoostStartSound = 21;
constexpr std::int32_t kBoostLoopSound = 22;
constexpr std::int32_t kBoostEndSound = 23;
// Wait between the two sounds of a sound routine, used both when the boost starts and when it
// winds down.
constexpr float kBoostSoundGap = 1.4f;

// The trail's settings between effects, and in the boost.
constexpr float kTrailLifetime = 0.9f;
constexpr float kTrailRate = 200.0f;
constexpr float kJumpTrailRate = 400.0f;
constexpr float kBoostTrailLifetime = 0.25f;
constexpr float kBoostTrailRate = 400.0f;
constexpr float kWindDownTrailSpeed = -40.0f;
// SetTrail leaves the emission rate as it is for a negative value.
constexpr float kKeepRate = -1.0f;

// Boost: the push forward, its return, and the boost box trailing the racer.
constexpr float kBoostPush = 20.0f;
constexpr float kBoostPushSeconds = 0.8f;
constexpr float kWindDownSeconds = 4.0f;
constexpr float kBoostBoxBehind = 9.0f;

// Jump: the sequence's pace, and the swipe down's faster landing.
constexpr float kJumpTimeScale = 1.5f;
// The jump timeline is 1.75 seconds long, which lasts about 1.17 seconds at scale 1.5 and would
// last about 0.8 at 2.2.
constexpr float kFastLandingTimeScale = 2.2f;
constexpr float kJumpColliderHeight = 6.0f;

// Shake of the body on an obstacle.
constexpr float kShakeDegrees = 15.0f;
constexpr float kShakeSeconds = 2.5f;
constexpr float kShakeAmplitude = 6.5f;
constexpr float kShakePeriod = 0.7f;

constexpr float kExitPush = 50.0f;
constexpr float kExitSeconds = 1.5f;
// A world z, unlike the local positions that the boost and the exit work with.
constexpr float kIntroStartZ = -3.0f;
constexpr float kIntroSeconds = 0.55f;
constexpr float kHoverSeconds = 3.0f;

const Vector3 kNormalBoxCentre{0.0f, 1.0f, 0.0f};
const Vector3 kNormalBoxSize{0.5f, 1.0f, 2.0f};
const Vector3 kBoostBoxCentre{0.0f, 1.0f, -1.0f};
const Vector3 kBoostBoxSize{15.0f, 12.0f, 4.0f};

// The method is a template argument, so each use names its handler at compile time and only the
// racer is passed at run time.
template <void (RacerController::*Method)()> TweenCallback* Callback(RacerController* racer)
{
    return ScriptDelegateNew<TweenCallback, Method>(racer);
}

template <void (RacerController::*Method)()>
void Listen(System::String* name, RacerController* racer)
{
    EventMessenger<>::AddListener(name, ScriptDelegateNew<EventCallback<>, Method>(racer));
}

TweenParams* Params()
{
    return ScriptNew<TweenParams>();
}

// A scene without the game audio plays none.
void RacerSound(std::int32_t id)
{
    if (GameAudio* audio = Live(GameAudio::instance))
        audio->PlayRacerSound(id);
}

void LoopSound(std::int32_t id)
{
    if (GameAudio* audio = Live(GameAudio::instance))
        audio->PlayLoopSound(id);
}

// The result of the cast is null-checked here, so callers use the box without a test of their own.
BoxCollider* OwnBox(RacerController* racer)
{
    return ScriptNullCheck(ScriptAs<BoxCollider>(racer->get_cachedCollider()));
}

// Under the shield the racer's own box sits one unit back.
float ShieldBack()
{
    // Read at the moment of the call, so take-off and landing each follow the shield state of
    // their own time.
    return RaceContext::shieldActive ? -1.0f : 0.0f;
}
} // namespace

// Begin comes last and records startPosition, which the lane and reset code depend on.
void RacerController::Awake()
{
    instance = this;
    hoverBob = GetComponent<HoverBob>();
    EventMessenger<System::String*, BeatEvent*>::AddListener(
        EventNames::BeatObjectTouched(),
        ScriptDelegateNew<EventCallback<System::String*, BeatEvent*>,
                          &RacerController::OnBeatObjectTouched>(this));
    Listen<&RacerController::PlayBoostRequestSound>(EventNames::BoostRequestEvent(), this);
    Listen<&RacerController::StartBoost>(EventNames::FullBoostRequestEvent(), this);
    Listen<&RacerController::WindDownBoost>(EventNames::BoostWindDown(), this);
    Listen<&RacerController::SetNormalHitBox>(EventNames::BoostOver(), this);
    Listen<&RacerController::AbortBoost>(EventNames::BoostReset(), this);
    Begin();
}

// Each handler added here has its counterpart in OnDisable; a new one has to be put in both, or it
// would stay attached while the racer is disabled.
void RacerController::OnEnable()
{
    using Lane = InputEvents::LaneCallback;
    InputEvents::Add(InputEvents::onSwipeUp,
                     ScriptDelegateNew<Lane, &RacerController::OnSwipeUp>(this));
    InputEvents::Add(InputEvents::onSwipeDown,
                     ScriptDelegateNew<Lane, &RacerController::OnSwipeDown>(this));
    InputEvents::Add(InputEvents::onLaneLeft,
                     ScriptDelegateNew<Lane, &RacerController::OnLaneLeft>(this));
    InputEvents::Add(InputEvents::onLaneRight,
                     ScriptDelegateNew<Lane, &RacerController::OnLaneRight>(this));
}

// The delegates are newly built, so removal relies on them matching the added ones by target and
// method and not by object identity.
void RacerController::OnDisable()
{
    using Lane = InputEvents::LaneCallback;
    InputEvents::Remove(InputEvents::onSwipeUp,
                        ScriptDelegateNew<Lane, &RacerController::OnSwipeUp>(this));
    InputEvents::Remove(InputEvents::onSwipeDown,
                        ScriptDelegateNew<Lane, &RacerController::OnSwipeDown>(this));
    InputEvents::Remove(InputEvents::onLaneLeft,
                        ScriptDelegateNew<Lane, &RacerController::OnLaneLeft>(this));
    InputEvents::Remove(InputEvents::onLaneRight,
                        ScriptDelegateNew<Lane, &RacerController::OnLaneRight>(this));
}

// The racer must stand at its real place when this runs, because its current local position
// becomes startPosition. With a start z of 0 it then waits at -40.
void RacerController::Begin()
{
    Transform* transform = get_cachedTransform();
    startPosition = transform->get_localPosition();
    // The focus takes the real place, not the waiting place behind it.
    RaceContext::focusPosition = startPosition;
    transform->set_localPosition(
        Vector3{startPosition.x, startPosition.y, startPosition.z + kStartBehind});
}

// Puts the racer directly on startPosition, where Begin leaves it 40 units behind. The focus and
// the lane go back together, so the next lane change starts from matching values.
void RacerController::ResetComponent()
{
    SetNormalHitBox();
    get_gameObject()->SetActive(true);
    RaceContext::focusPosition = startPosition;
    get_cachedTransform()->set_localPosition(startPosition);
    // Lane 1 is the middle one, at startPosition.x.
    lane = 1;
    BoxCollider* box = OwnBox(this);
    box->set_center(kNormalBoxCentre);
    box->set_size(kNormalBoxSize);
}

void RacerController::OnLaneLeft(std::int32_t newLane)
{
    MoveToLane(newLane, -1);
}

void RacerController::OnLaneRight(std::int32_t newLane)
{
    MoveToLane(newLane, 1);
}

// newLane is the lane to end in, and direction gives only the sign of the tilt. Without a
// definition the lane is still recorded, but nothing moves, since the duration depends on
// handling.
void RacerController::MoveToLane(std::int32_t newLane, std::int32_t direction)
{
    if (RaceContext::inMenu)
        return;
    lane = newLane;
    // With a start x of 0, lanes 0, 1 and 2 lie at -2.5, 0 and 2.5. An index outside that range
    // gives x 0, whatever the start.
    const float targetX = newLane == 0   ? startPosition.x - kLaneWidth
                          : newLane == 1 ? startPosition.x
                          : newLane == 2 ? startPosition.x + kLaneWidth
                                         : 0.0f;
    if (definition == nullptr)
        return;
    // Handling 0.1 gives 0.4 seconds. Handling 0.4 would give 0.1 and is held at 0.2, so values
    // above 0.3 bring no further gain, and negative ones stay at 0.5.
    const float duration = OrvixEngine::Mathf::Clamp(0.5f - definition->handling, 0.2f, 0.5f);
    // The lane mover tweens x towards the focus, so the focus goes first.
    RaceContext::focusPosition = Vector3{targetX, startPosition.y, startPosition.z};
    ScriptNullCheck(GetComponent<PlayerLaneMover>())->Move(1, duration, 0.0f, 0.0f);
    // Turns the whole racer 8 degrees about y towards the side of the move; Untilt is chained on
    // completion to bring it straight again.
    Tweens::To(get_cachedTransform(), kTiltSeconds,
               Params()
                   ->Prop(RotationProperty(),
                          Vector3{0.0f, kTiltDegrees * static_cast<float>(direction), 0.0f})
                   ->Ease(EaseType::EaseOutCubic)
                   ->OnComplete(Callback<&RacerController::Untilt>(this)));
    RacerSound(kLaneMoveSound);
}

void RacerController::Untilt()
{
    Tweens::To(get_cachedTransform(), kTiltSeconds,
               Params()
                   ->Prop(RotationProperty(), Vector3{0.0f, 0.0f, 0.0f})
                   ->Ease(EaseType::EaseOutCubic));
}

// Jump and shake act on whatever is the first child, so the order of the racer's children matters.
OrvixEngine::Transform* RacerController::Body()
{
    return ScriptNullCheck(get_cachedTransform()->GetChild(0));
}

// Does nothing for a racer without a trail, so callers need no check.
void RacerController::SetTrail(float startSpeed, float startLifetime, float emissionRate)
{
    if (!OrvixEngine::Object::op_Implicit(trailParticles))
        return;
    trailParticles->set_startSpeed(startSpeed);
    trailParticles->set_startLifetime(startLifetime);
    if (emissionRate >= 0.0f)
        trailParticles->set_emissionRate(emissionRate);
}

// The lane argument is not used. jumpActive blocks a second jump until the landing begins, which
// is before the sequence ends, so a new jump can find the old one still playing and has to clear
// it away first.
void RacerController::OnSwipeUp(std::int32_t)
{
    if (RaceContext::inMenu || RaceContext::jumpActive)
        return;
    RaceContext::jumpActive = true;
    SetTrail(0.0f, kTrailLifetime, kJumpTrailRate);
    Transform* body = Body();
    body->set_localRotation(OrvixEngine::Quaternion::get_identity());
    // The hit box doesn't follow the body's tween: it goes up to 6 at once and comes back to 1 in
    // OnJumpDescentDone.
    OwnBox(this)->set_center(Vector3{0.0f, kJumpColliderHeight, ShieldBack()});
    Tweens::KillTweensOf(body);
    // The landing steps of the previous jump may still be due; left in place, they would move the
    // body against the new jump.
    if (jumpSequence != nullptr && !jumpSequence->IsEmpty())
    {
        jumpSequence->Clear();
        jumpSequence->Kill();
    }
    jumpSequence =
        ScriptNew<TweenKit::Sequence>(ScriptNew<TweenKit::SequenceParams>()->AutoKill(true));
    TweenKit::Sequence* jump = jumpSequence;
    System::String* y = LocalPositionProperty();
    System::String* turn = RotationProperty();
    // Adds a change of the body's height at an absolute time on the sequence. The lambda captures
    // locals by reference, so it must not outlive this call.
    const auto rise = [&](float at, float to, EaseType ease, float seconds, TweenCallback* done)
    {
        TweenParams* p = Params()->PropAxis(y, 1, to)->Ease(ease);
        if (done != nullptr)
            p->OnComplete(done);
        jump->Insert(at, Tweens::To(body, seconds, p));
    };
    // Adds a pitch step about x. The caller hands over the parameters, so that a step can carry
    // its own start or completion callback.
    const auto tip = [&](float at, float pitch, EaseType ease, float seconds, TweenParams* p)
    {
        p->Prop(turn, Vector3{pitch, 0.0f, 0.0f})->Ease(ease);
        jump->Insert(at, Tweens::To(body, seconds, p));
    };
    // Heights on the timeline: a dip to -0.4 by 0.1, the peak of 8 at 0.7, down to -0.2 at 1.3 and
    // settled on 0 at 1.5. At scale 1.5 the peak comes after about 0.47 seconds.
    rise(0.0f, -0.4f, EaseType::EaseInQuad, 0.1f, nullptr);
    rise(0.1f, 8.0f, EaseType::EaseOutQuad, 0.6f, nullptr);
    rise(0.7f, -0.2f, EaseType::EaseInQuad, 0.6f,
         Callback<&RacerController::OnJumpDescentDone>(this));
    rise(1.3f, 0.0f, EaseType::EaseInOutBounce, 0.2f, nullptr);
    // The nose swings from -25 to 20 and on to 35 during the fall, then back through -20 and 2 to
    // level at 1.75. The step at 1.25 starts 0.05 before the one ahead of it ends.
    tip(0.1f, -25.0f, EaseType::EaseOutQuad, 0.2f, Params());
    tip(0.3f, 20.0f, EaseType::EaseInQuad, 0.4f, Params());
    tip(0.7f, 35.0f, EaseType::EaseOutQuad, 0.6f, Params());
    tip(1.25f, -20.0f, EaseType::EaseInQuad, 0.15f,
        Params()->OnStart(Callback<&RacerController::OnJumpLandingStart>(this)));
    tip(1.4f, 2.0f, EaseType::EaseOutQuad, 0.15f, Params());
    tip(1.55f, 0.0f, EaseType::EaseInQuad, 0.2f,
        Params()->OnComplete(Callback<&RacerController::OnJumpDone>(this)));
    jump->set_timeScale(kJumpTimeScale);
    jump->Play();
    // The jump sound goes with the effect: if the effect can't be spawned, the jump still runs,
    // but silently.
    if (SpawnEffect(JumpEffectPrefab(), JumpEffectMissingError(), Vector3{-90.0f, 0.0f, 0.0f}))
        RacerSound(kJumpSound);
}

// Runs at 1.3 on the timeline, when the body is back near the ground, and makes the racer hittable
// at its usual height again.
void RacerController::OnJumpDescentDone()
{
    OwnBox(this)->set_center(Vector3{0.0f, 1.0f, ShieldBack()});
}

// From here a new swipe up is accepted, although the landing steps are still playing.
void RacerController::OnJumpLandingStart()
{
    RaceContext::jumpActive = false;
}

// Hangs on the last pitch step, so the raised emission rate of the jump lasts until the racer is
// level.
void RacerController::OnJumpDone()
{
    if (jumpSequence != nullptr)
        jumpSequence->Kill();
    SetTrail(0.0f, kTrailLifetime, kTrailRate);
}

// Speeds up the whole sequence, callbacks included. A swipe at the peak, 0.7 on the timeline,
// leaves 0.6 to the ground, which takes about 0.27 seconds instead of 0.4.
void RacerController::OnSwipeDown(std::int32_t)
{
    if (RaceContext::inMenu)
        return;
    if (jumpSequence != nullptr)
        jumpSequence->set_timeScale(kFastLandingTimeScale);
}

// Reacts only when the touching collider is the racer part named here. Kinds 2 and 3 knock the
// racer, unless the shield is up or the intro is running.
void RacerController::OnBeatObjectTouched(System::String* colliderName, BeatEvent* beat)
{
    if (!System::String::Equals(colliderName, RacerParts::RacerPartA()))
        return;
    const std::int32_t kind = ScriptNullCheck(beat)->kind;
    if ((kind == 2 || kind == 3) && !RaceContext::shieldActive && !RaceContext::introRunning)
    {
        Transform* body = Body();
        // The jump is stopped before the shake starts, as both turn the same body.
        if (jumpSequence != nullptr)
            jumpSequence->Kill();
        body->set_localRotation(OrvixEngine::Quaternion::get_identity());
        SetTrail(0.0f, kTrailLifetime, kKeepRate);
        // Side 1 shakes towards +15 degrees about y, another value towards -15.
        const std::int32_t side = OrvixEngine::Random::RandomRangeInt(0, 2);
        // Also ends an earlier shake, so that repeated hits don't add up.
        Tweens::KillTweensOf(body);
        Tweens::StartShake(
            body, kShakeSeconds,
            Params()
                ->Prop(RotationProperty(),
                       Vector3{0.0f, side == 1 ? kShakeDegrees : -kShakeDegrees, 0.0f})
                ->OnComplete(Callback<&RacerController::OnShakeDone>(this)),
            kShakeAmplitude, kShakePeriod);
        RacerSound(kObstacleSound);
    }
    // Reached for every kind of beat object, also under the shield. A killed jump never gets to
    // OnJumpLandingStart, so without this line jumping could stay blocked.
    RaceContext::jumpActive = false;
}

void RacerController::OnShakeDone()
{
    SetTrail(0.0f, kTrailLifetime, kKeepRate);
}

// A request only makes a sound; the boost itself waits for the full boost message.
void RacerController::PlayBoostRequestSound()
{
    RacerSound(kMeterSegmentSound);
}

// Called when the boost is over or aborted and on a reset. It keeps the rule that one of the two
// boxes is enabled and the other is not.
void RacerController::SetNormalHitBox()
{
    BoxCollider* box = OwnBox(this);
    box->set_center(kNormalBoxCentre);
    box->set_size(kNormalBoxSize);
    box->set_enabled(true);
    ScriptNullCheck(boostHitBox)->set_enabled(false);
    // The boxes are already switched at this point, so a racer without a trail still gets the
    // right one.
    if (!OrvixEngine::Object::op_Implicit(trailParticles))
        return;
    trailParticles->set_startColor(ScriptNullCheck(RaceContext::raceController.Get())->baseColor);
    // The boost's particle settings stay for one return, so a boost that
    // ends at once keeps its look.
    if (!boostParticlesPending)
        SetTrail(0.0f, kTrailLifetime, kTrailRate);
    // After a boost the first call leaves lifetime 0.25 and rate 400 in place and clears the flag;
    // the next call sets 0.9 and 200.
    boostParticlesPending = false;
}

// The counterpart of SetNormalHitBox: boostHitBox takes over and the racer's own box is switched
// off. FollowBoostBox places the boost box while the boost tweens run.
void RacerController::SetBoostHitBox()
{
    BoxCollider* box = OwnBox(this);
    box->set_center(kBoostBoxCentre);
    box->set_size(kBoostBoxSize);
    box->set_enabled(false);
    ScriptNullCheck(boostHitBox)->set_enabled(true);
    boostParticlesPending = true;
    if (!OrvixEngine::Object::op_Implicit(trailParticles))
        return;
    trailParticles->set_startColor(ScriptNullCheck(RaceContext::raceController.Get())->baseColor);
    SetTrail(0.0f, kBoostTrailLifetime, kBoostTrailRate);
}

// Ignored once the race is over. The target is fixed from the current z, so a racer at 0 ends at
// 20 and one already at 5 ends at 25.
void RacerController::StartBoost()
{
    if (RaceContext::raceOver)
        return;
    Transform* transform = get_cachedTransform();
    Tweens::To(
        transform, kBoostPushSeconds,
        Params()
            ->PropAxis(LocalPositionProperty(), 2, transform->get_localPosition().z + kBoostPush)
            ->Ease(EaseType::EaseInOutQuad)
            ->OnUpdate(Callback<&RacerController::FollowBoostBox>(this)));
    SetBoostHitBox();
    // The start sound plays at once and the loop follows 1.4 seconds later.
    StartSoundRoutine(kBoostStartSound, kBoostSoundGap, kBoostLoopSound);
}

// Runs on each update of the boost tweens. At a local z of 20 the box centre lies at 11, and at 0
// it lies at -9.
void RacerController::FollowBoostBox()
{
    const float z = get_cachedTransform()->get_localPosition().z;
    ScriptNullCheck(boostHitBox)->set_center(Vector3{0.0f, 1.0f, z - kBoostBoxBehind});
}

void RacerController::WindDownBoost()
{
    if (!OrvixEngine::Object::op_Implicit(trailParticles))
        return;
    // The trail keeps this start speed until OnWindDownDone sets it back to 0.
    trailParticles->set_startSpeed(kWindDownTrailSpeed);
    // Goes back to local z 0, not to the z where the boost began. The normal hit box isn't
    // restored here but by the boost over message.
    Tweens::To(get_cachedTransform(), kWindDownSeconds,
               Params()
                   ->PropAxis(LocalPositionProperty(), 2, 0.0f)
                   ->Ease(EaseType::EaseInOutQuad)
                   ->OnUpdate(Callback<&RacerController::FollowBoostBox>(this))
                   ->OnComplete(Callback<&RacerController::OnWindDownDone>(this)));
    // A first sound of -1 is skipped, so only the end sound is heard, 1.4 seconds into the return.
    StartSoundRoutine(-1, kBoostSoundGap, kBoostEndSound);
}

void RacerController::OnWindDownDone()
{
    SetTrail(0.0f, kTrailLifetime, kTrailRate);
}

// Killing the tweens leaves the racer at the z it has reached; ResetComponent is what puts it back
// in place.
void RacerController::AbortBoost()
{
    Tweens::KillTweensOf(get_cachedTransform());
    SetNormalHitBox();
    if (GameAudio* audio = Live(GameAudio::instance))
        audio->StopLoopSound();
    // A sound routine still waiting would otherwise start its second sound after the loop was
    // stopped. This ends position tracking too, until StartTracking is called again.
    StopAllCoroutines();
}

void RacerController::StartSoundRoutine(std::int32_t firstSound, float seconds,
                                        std::int32_t secondSound)
{
    auto* routine = ScriptNew<RacerSoundRoutine>();
    routine->firstSound = firstSound;
    routine->seconds = seconds;
    routine->secondSound = secondSound;
    StartCoroutine(ScriptAs<System::Collections::IEnumerator>(routine));
}

// Resumed by the engine, so the sounds and the wait are kept in fields rather than locals: the
// first run plays firstSound and yields, the second plays secondSound and ends.
bool RacerSoundRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    if (firstSound >= 0)
        LoopSound(firstSound);
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(seconds));
    LoopSound(secondSound);
    ORVIX_ITERATOR_END
}

// Returns false after logging missingError when there is no pool or it yields no object. Callers
// use the result to decide whether their sound, or the rest of a crash, should follow.
bool RacerController::SpawnEffect(System::String* prefab, System::String* missingError,
                                  Vector3 eulerAngles)
{
    PrefabPool* pool = Live(PrefabPool::instance);
    OrvixEngine::GameObject* effect = pool != nullptr ? pool->Spawn(prefab, true) : nullptr;
    if (effect == nullptr)
    {
        OrvixEngine::Debug::LogError(missingError);
        return false;
    }
    RaceController* controller = ScriptNullCheck(RaceContext::raceController.Get());
    Transform* transform = effect->get_transform();
    // The parent is set before scale, rotation and position, because those local values are
    // relative to it.
    transform->set_parent(ScriptNullCheck(controller->effectsRoot)->get_transform());
    transform->set_localScale(Vector3{1.0f, 1.0f, 1.0f});
    transform->set_localRotation(OrvixEngine::Quaternion::Euler(eulerAngles));
    transform->set_localPosition(FrontPoint());
    // An effect without a particle system still counts as spawned.
    if (auto* particles = effect->GetComponent<OrvixEngine::ParticleSystem>())
        particles->Play(true);
    return true;
}

// The racer is hidden only once the crash effect stands in for it. If that effect is missing, the
// racer stays visible, with its trail stopped and no crash sound.
void RacerController::Crash()
{
    StopTrail();
    if (!SpawnEffect(CrashEffectPrefab(), CrashEffectMissingError(), Vector3{-90.0f, 90.0f, 0.0f}))
        return;
    Hide();
    RacerSound(kCrashSound);
}

void RacerController::PlayTrail()
{
    if (OrvixEngine::Object::op_Implicit(trailParticles))
        trailParticles->Play(true);
}

void RacerController::StopTrail()
{
    if (!OrvixEngine::Object::op_Implicit(trailParticles))
        return;
    // Clear removes the particles already in the air and Stop ends the emission of new ones.
    trailParticles->Clear(true);
    trailParticles->Stop(true);
}

// The object is activated before the trail is started on it.
void RacerController::Show()
{
    get_gameObject()->SetActive(true);
    PlayTrail();
}

void RacerController::Hide()
{
    get_gameObject()->SetActive(false);
}

// The target is 50 units ahead of the current z, wherever the racer is. Hovering ends when the
// tween completes.
void RacerController::ExitForward()
{
    Transform* transform = get_cachedTransform();
    Tweens::To(
        transform, kExitSeconds,
        Params()
            ->PropAxis(LocalPositionProperty(), 2, transform->get_localPosition().z + kExitPush)
            ->Ease(EaseType::EaseOutQuad)
            ->OnComplete(Callback<&RacerController::OnExitForwardDone>(this)));
}

void RacerController::OnExitForwardDone()
{
    SetHoverAmplitude(0.0f);
}

// Reaches the racer's own transform only; a jump or shake of the body carries on.
void RacerController::StopMoving()
{
    Tweens::KillTweensOf(get_cachedTransform());
}

// Jumps to world x and y 0 and z -3, then slides to z 0. The back easing carries it slightly past
// 0 before it settles.
void RacerController::IntroSlide()
{
    Transform* transform = get_cachedTransform();
    transform->set_position(Vector3{0.0f, 0.0f, kIntroStartZ});
    Tweens::To(transform, kIntroSeconds,
               Params()->PropAxis(WorldPositionProperty(), 2, 0.0f)->Ease(EaseType::EaseOutBack));
}

// A positive value is eased in over three seconds with the bob restarted; zero or less applies at
// once and stops the bob.
void RacerController::SetHoverAmplitude(float value)
{
    HoverBob* bob = ScriptNullCheck(hoverBob);
    // An earlier amplitude tween must go first, or it would keep overwriting the new value.
    Tweens::KillTweensOf(bob);
    if (value > 0.0f)
    {
        Tweens::To(bob, kHoverSeconds,
                   Params()->Prop(HoverAmplitudeProperty(), value)->Ease(EaseType::EaseOutCubic));
        bob->Restart();
        return;
    }
    bob->amplitude = value;
    bob->StopBob();
}

void RacerController::StartTracking()
{
    StartCoroutine(CreateTrackingRoutine());
}

// Stops all the racer's coroutines, so a boost sound still waiting for its turn is dropped as
// well.
void RacerController::StopTracking()
{
    StopAllCoroutines();
}

System::Collections::IEnumerator* RacerController::CreateTrackingRoutine()
{
    auto* routine = ScriptNew<RacerTrackingRoutine>();
    // The routine is an object of its own and reads the position through owner, so this must be
    // set before it first runs.
    routine->owner = this;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

// The loop has no end of its own: it publishes the front point once per resume until the racer's
// coroutines are stopped.
bool RacerTrackingRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    for (;;)
    {
        RaceContext::racerPosition = ScriptNullCheck(owner)->FrontPoint();
        ORVIX_YIELD(nullptr);
    }
    ORVIX_ITERATOR_END
}

// One unit ahead along world z, so the tilt of the racer has no effect: a racer at z 20 gives 21.
// Effects and position tracking share this point.
OrvixEngine::Vector3 RacerController::FrontPoint()
{
    const Vector3 p = get_cachedTransform()->get_position();
    return Vector3{p.x, p.y, p.z + 1.0f};
}

// The marker child is looked up by name on each call and has to exist, as the result is
// null-checked.
OrvixEngine::Vector3 RacerController::MarkerPosition()
{
    return ScriptNullCheck(get_cachedTransform()->Find(RacerMarkerChild()))->get_position();
}

namespace
{
ORVIX_SCRIPT_CLASS(RacerTrackingRoutine, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner);
    // The body is written as MoveNext_Impl but registered as MoveNext, the name under which an
    // enumerator is advanced.
    builder.Override<&RacerTrackingRoutine::MoveNext_Impl>("MoveNext");
}
ORVIX_SCRIPT_CLASS(RacerSoundRoutine, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(firstSound, seconds, secondSound);
    builder.Override<&RacerSoundRoutine::MoveNext_Impl>("MoveNext");
}
// Methods used as tween callbacks, such as Untilt and FollowBoostBox, are registered along with
// the rest, while helpers called directly, such as MoveToLane and SetTrail, are not.
ORVIX_SCRIPT_CLASS(RacerController, kGameImage, kGameNamespace)
{
    builder.Parent<CachedTransformBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Interface<ISceneComponent>();
    ORVIX_STATIC_FIELDS(instance);
    ORVIX_FIELDS(trailParticles, boostHitBox, lane, startPosition, hoverBob, jumpSequence,
                 boostParticlesPending, definition);
    ORVIX_METHODS(Awake, OnEnable, OnDisable, Begin, ResetComponent, OnLaneLeft, OnLaneRight,
                  OnSwipeUp, OnSwipeDown, OnBeatObjectTouched, PlayBoostRequestSound, StartBoost,
                  WindDownBoost, AbortBoost, SetNormalHitBox, SetBoostHitBox, StartTracking,
                  StopTracking, PlayTrail, StopTrail, SetHoverAmplitude, Show, Hide, Crash,
                  ExitForward, StopMoving, IntroSlide, CreateTrackingRoutine, FrontPoint,
                  MarkerPosition, Body, Untilt, FollowBoostBox, OnWindDownDone, OnExitForwardDone,
                  OnJumpDescentDone, OnJumpLandingStart, OnJumpDone, OnShakeDone);
}
} // namespace
} // namespace Kelvandor
