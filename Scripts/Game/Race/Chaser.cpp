/*
 * Moves the chaser behind the racer along two separately driven directions: a per-frame coroutine
 * eases its depth towards a point set by the race energy, while tweens shift it between lanes and
 * tilt it. Messenger events and lane input both end in MoveLane, where the energy state decides
 * how a lane number becomes an x position. StartChasing and ResumeChasing add the input handlers
 * and start the coroutine; StopChasing and PauseChasing undo this. The launched flag blocks lane
 * moves, and RaceContext::chaserGone blocks lane moves and following from the finish until
 * ResetComponent clears it.
 */
#include "Scripts/Game/Race/Chaser.h"

#include "Platform/TweenKit/Tween.h"
#include "Platform/TweenKit/TweenParams.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/GameTimer.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/AmbientMotion.h"
#include "Scripts/Game/Race/BeatEvent.h"
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/Game/Race/GameStateSupport.h"
#include "Scripts/Game/Race/InputEvents.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/SceneComponent.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/Random.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor
{
namespace
{
using OrvixEngine::Vector3;
using System::String;
using TweenKit::EaseType;
using TweenKit::TweenCallback;
using TweenKit::TweenParams;
using TweenKit::Tweens;

// Local positions. MoveLane uses only the x of the near one and FollowStep only its z; the y of
// -0.6 applies when ResetChaser or PlaceFar sets the whole vector.
constexpr Vector3 kNearPosition{0.0f, -0.6f, -16.0f};
constexpr Vector3 kFarPosition{0.0f, -0.6f, -34.0f};
constexpr float kTiltSeconds = 0.4f;
constexpr float kFollowPauseSeconds = 0.2f;
constexpr float kLaunchZ = 60.0f;
constexpr float kLaunchSeconds = 3.0f;
constexpr float kLaunchAimSeconds = 0.3f;
constexpr float kFlattenSeconds = 1.0f;
// Shorter than the flattening, so the chaser is switched off while that tween still runs. An
// exponential ease-out is about 98 percent done at 0.6 of its 1 second, which leaves a depth scale
// near 0.016.
constexpr float kFinishHideSeconds = 0.6f;
// A mirrored racer move takes 0.5 s after 0.2 s; the chaser's own moves
// 0.7 s, after 0.4 s when it follows into the racer's lane.
constexpr float kMirrorSeconds = 0.5f;
constexpr float kMirrorDelay = 0.2f;
constexpr float kSwitchSeconds = 0.7f;
constexpr float kFollowLaneDelay = 0.4f;

bool IsSpecialCollider(String* name)
{
    return String::Equals(name, Chaser::SpecialColliderName());
}

// Only announces the lane; RaceContext::chaserLane is not written here.
void ReportLane(std::int32_t lane)
{
    EventMessenger<RaceLane>::Broadcast(EventNames::ChaserLaneChanged(),
                                        static_cast<RaceLane>(lane),
                                        BroadcastMode::ListenerOptional);
}

// The race controller reports its race running while it exists and the race
// is not over.
bool IsRaceRunning()
{
    return LiveController() != nullptr && !RaceContext::raceOver;
}

// Right and left mirror each other, with the y and z angles changing sign together. Other values,
// kTiltNone among them, give a level pose.
Vector3 TiltAngles(std::int32_t tilt)
{
    if (tilt == Chaser::kTiltRight)
        return Vector3{0.0f, 3.0f, -4.0f};
    if (tilt == Chaser::kTiltLeft)
        return Vector3{0.0f, -3.0f, 4.0f};
    return Vector3{0.0f, 0.0f, 0.0f};
}

void PlayWithChildren(OrvixEngine::ParticleSystem* particles)
{
    ScriptNullCheck(particles)->Play(true);
}

void StopWithChildren(OrvixEngine::ParticleSystem* particles)
{
    ScriptNullCheck(particles)->Stop(true);
}
} // namespace

void Chaser::Ctor()
{
    nearPosition = kNearPosition;
    farPosition = kFarPosition;
}

// Subscribes to messenger events only. The lane input handlers are added by StartChasing and
// ResumeChasing, so lane input has no effect on the chaser until one of them has run.
void Chaser::Awake()
{
    instance = this;
    EventMessenger<String*, BeatEvent*>::AddListener(
        EventNames::BeatObjectTouched(),
        ScriptDelegateNew<EventCallback<String*, BeatEvent*>, &Chaser::OnBeatObjectTouched>(this));
    EventMessenger<String*, String*>::AddListener(
        EventNames::FinishGateReached(),
        ScriptDelegateNew<EventCallback<String*, String*>, &Chaser::OnFinishGateReached>(this));
    EventMessenger<String*, String*>::AddListener(
        EventNames::LoopGateReached(),
        ScriptDelegateNew<EventCallback<String*, String*>, &Chaser::OnLoopGateReached>(this));
    EventMessenger<>::AddListener(EventNames::BoostRequestEvent(),
                                  ScriptDelegateNew<EventCallback<>, &Chaser::PauseFollow>(this));
    EventMessenger<>::AddListener(
        EventNames::EnergyLow(),
        ScriptDelegateNew<EventCallback<>, &Chaser::FollowRacerLane>(this));
    EventMessenger<>::AddListener(EventNames::ChaserTick(),
                                  ScriptDelegateNew<EventCallback<>, &Chaser::SwitchLane>(this));
    EventMessenger<>::AddListener(EventNames::ChaserInRacerLane(),
                                  ScriptDelegateNew<EventCallback<>, &Chaser::StartDust>(this));
    EventMessenger<>::AddListener(EventNames::ChaserOffRacerLane(),
                                  ScriptDelegateNew<EventCallback<>, &Chaser::StopDust>(this));
    EventMessenger<>::AddListener(EventNames::BoostEffectEnded(),
                                  ScriptDelegateNew<EventCallback<>, &Chaser::StartChasing>(this));
}

// Writes the positions again although Ctor has set them, so a run starts from the constants
// whatever the fields held before.
void Chaser::Begin_Impl()
{
    launched = false;
    nearPosition = kNearPosition;
    farPosition = kFarPosition;
}

// Undoes what ReachFinish leaves behind: the gone flag, the flattened scale, the finish parent and
// the inactive object. The parent is restored before the local position is read and written, since
// both are relative to it. x is kept, and z starts at nearPosition.z - kReach. Following is not
// started here.
void Chaser::ResetComponent_Impl()
{
    RaceContext::chaserGone = false;
    set_localScale(Vector3{1.0f, 1.0f, 1.0f});
    set_parent(normalParent);
    get_gameObject()->SetActive(true);
    const Vector3 at = get_localPosition();
    set_localPosition(Vector3{at.x, 0.0f, nearPosition.z - kReach});
}

void Chaser::OnBeatObjectTouched(String* name, BeatEvent* beat)
{
    if (!IsSpecialCollider(name))
        return;
    // From here on the beat must not be null. Only kinds 2 and 3 make the sound, and only without
    // a shield.
    const std::int32_t kind = ScriptNullCheck(beat)->kind;
    if ((kind != 2 && kind != 3) || RaceContext::shieldActive)
        return;
    if (GameAudio* audio = Live(GameAudio::instance))
        audio->PlayGateSound(kObstacleSound);
}

void Chaser::OnFinishGateReached(String* name, String*)
{
    if (!IsSpecialCollider(name))
        return;
    // StopChasing has to come first: it stops the coroutines and the animator only while
    // chaserGone is false, and ReachFinish sets that flag.
    StopChasing();
    ReachFinish();
}

void Chaser::OnLoopGateReached(String* name, String*)
{
    // The reverse of the test in OnFinishGateReached: here the special collider is ignored and a
    // different one resets the chaser.
    if (!IsSpecialCollider(name))
        ResetComponent();
}

void Chaser::StopDust()
{
    StopWithChildren(dustParticles);
}

void Chaser::OnLaneLeft(std::int32_t lane)
{
    // Lane input moves the chaser only at energyState 0, where MoveLane takes the lane number as
    // an absolute lane.
    if (RaceContext::inMenu || RaceContext::energyState != 0)
        return;
    MoveLane(lane, kTiltLeft, EaseType::EaseOutCubic, kMirrorSeconds, kMirrorDelay);
}

void Chaser::OnLaneRight(std::int32_t lane)
{
    if (RaceContext::inMenu || RaceContext::energyState != 0)
        return;
    MoveLane(lane, kTiltRight, EaseType::EaseOutCubic, kMirrorSeconds, kMirrorDelay);
}

// Turns a lane number into an x target, then slides and tilts together. At energyState 1 a move to
// 0 from lane 2 stops at x 0, while from lane 0 or 1 it goes to -kLaneWidth, so a move never spans
// more than one lane. At other states 0 and 2 are the outer lanes around nearPosition.x, wherever
// the chaser is now. Nothing moves once the chaser is gone or launched.
void Chaser::MoveLane(std::int32_t direction, std::int32_t tilt, EaseType ease, float duration,
                      float delay)
{
    if (RaceContext::chaserGone || launched)
        return;
    // At normal energy the moves go one lane step from the chaser's lane; at
    // low energy they mirror the racer's lane around the near position.
    const bool normal = RaceContext::energyState == 1;
    const std::int32_t chaserLane = RaceContext::chaserLane;
    float targetX = 0.0f;
    if (direction == 1)
        targetX = nearPosition.x;
    else if (direction == 0)
        targetX = normal ? (chaserLane == 2 ? 0.0f : -kLaneWidth) : nearPosition.x - kLaneWidth;
    else if (direction == 2)
        targetX = normal ? (chaserLane != 0 ? kLaneWidth : 0.0f) : nearPosition.x + kLaneWidth;

    // An earlier move may still be running or waiting out its delay, and both would then drive x
    // and rotation. A tilt cut off halfway is still levelled, because the new tilt ends in its own
    // Untilt.
    KillTweens();
    OrvixEngine::Transform* transform = get_cachedTransform();
    // Only axis 0 is tweened, which leaves y and z to FollowStep.
    Tweens::To(transform, duration,
               ScriptNew<TweenParams>()
                   ->PropAxis(LocalPositionProperty(), 0, targetX)
                   ->Ease(ease)
                   ->Delay(delay));
    // With the mirror delay of 0.2 s the tilt peaks at 0.6 s and is level again at about 1.0 s,
    // while the slide ends at 0.7 s.
    Tweens::To(transform, kTiltSeconds,
               ScriptNew<TweenParams>()
                   ->Prop(RotationProperty(), TiltAngles(tilt))
                   ->Ease(EaseType::EaseOutCubic)
                   ->Delay(delay)
                   ->OnComplete(ScriptDelegateNew<TweenCallback, &Chaser::Untilt>(this)));
}

void Chaser::Untilt()
{
    Tweens::To(get_cachedTransform(), kTiltSeconds,
               ScriptNew<TweenParams>()
                   ->Prop(RotationProperty(), Vector3{0.0f, 0.0f, 0.0f})
                   ->Ease(EaseType::EaseOutCubic));
}

// Brings the chaser into the racer's lane. From an outer lane it tilts inwards; from the centre
// the tilt depends on the racer's side, with none if both are in the centre. An outer lane already
// shared with the racer needs no move, but the lane is still reported.
void Chaser::FollowRacerLane()
{
    const std::int32_t lane = RaceContext::lane;
    const std::int32_t chaserLane = RaceContext::chaserLane;
    if (chaserLane == 0 && lane != 0)
        MoveLane(lane, kTiltRight, EaseType::EaseOutCubic, kSwitchSeconds, kFollowLaneDelay);
    else if (chaserLane == 1)
        MoveLane(lane,
                 lane == 0   ? kTiltLeft
                 : lane == 2 ? kTiltRight
                             : kTiltNone,
                 EaseType::EaseOutCubic, kSwitchSeconds, kFollowLaneDelay);
    else if (chaserLane == 2 && lane != 2)
        MoveLane(lane, kTiltLeft, EaseType::EaseOutCubic, kSwitchSeconds, kFollowLaneDelay);
    ReportLane(lane);
}

// Outer lanes lead only to the centre. From lane 0 the call passes direction 2, which at
// energyState 1 resolves to x 0, so lane 1 is reported; from lane 1 the same direction resolves to
// kLaneWidth and lane 2 is reported. Each report follows its move, because MoveLane works from the
// chaserLane being left.
void Chaser::SwitchLane()
{
    const std::int32_t chaserLane = RaceContext::chaserLane;
    if (chaserLane == 1)
    {
        if (OrvixEngine::Random::RandomRangeInt(0, 2) == 1)
        {
            MoveLane(2, kTiltRight, EaseType::EaseOutCubic, kSwitchSeconds, 0.0f);
            ReportLane(2);
        }
        else
        {
            MoveLane(0, kTiltLeft, EaseType::EaseOutCubic, kSwitchSeconds, 0.0f);
            ReportLane(0);
        }
    }
    else if (chaserLane == 0)
    {
        MoveLane(2, kTiltRight, EaseType::EaseOutCubic, kSwitchSeconds, 0.0f);
        ReportLane(1);
    }
    else if (chaserLane == 2)
    {
        MoveLane(0, kTiltLeft, EaseType::EaseOutCubic, kSwitchSeconds, 0.0f);
        ReportLane(1);
    }
}

// Holds the depth for 0.2 s: FollowStep returns early while the flag is set, but the coroutine
// keeps running and lane tweens go on. An active shield makes the request a no-op.
void Chaser::PauseFollow()
{
    if (RaceContext::shieldActive)
        return;
    followPaused = true;
    GameTimer::Once(ScriptDelegateNew<EventCallback<>, &Chaser::ResumeFollow>(this),
                    kFollowPauseSeconds);
}

void Chaser::ResumeFollow()
{
    followPaused = false;
}

void Chaser::StartDust()
{
    // StopDust has no such guard, so dust can still be stopped while the race is paused or over.
    if (RaceContext::paused || RaceContext::raceOver)
        return;
    PlayWithChildren(dustParticles);
}

void Chaser::StartChasing()
{
    KillTweens();
    launched = false;
    // Copying the tutorial flag clears boostActive in a normal race and sets it in the tutorial.
    RaceContext::boostActive = RaceContext::tutorialActive.Get();
    AddLaneHandlers();
    // A chaser past the finish stays still. Its lane handlers are added all the same, and MoveLane
    // ignores their calls until ResetComponent clears the flag.
    if (!RaceContext::chaserGone)
    {
        StartFollowing();
        ScriptNullCheck(runAnimator)->Restart();
    }
    PlayWithChildren(trailParticles);
}

void Chaser::PlaceFar_Impl()
{
    set_localPosition(farPosition);
}

void Chaser::ResetChaser_Impl()
{
    get_gameObject()->SetActive(true);
    set_localPosition(nearPosition);
    KillTweens();
    KillLaunchSequence();
}

void Chaser::HideChaser_Impl()
{
    get_gameObject()->SetActive(false);
    StopWithChildren(trailParticles);
}

// Unlike PauseChasing_Impl, this acts whether or not the race is running, and it also ends a
// launch.
void Chaser::StopChasing_Impl()
{
    KillLaunchSequence();
    RemoveLaneHandlers();
    if (!RaceContext::chaserGone)
    {
        StopCoroutine(FollowRoutineName());
        StopAllCoroutines();
        ScriptNullCheck(runAnimator)->StopSpin();
    }
    StopWithChildren(dustParticles);
}

// Outside a running race only the dust is stopped; handlers and coroutines are left as they are.
void Chaser::PauseChasing_Impl()
{
    if (IsRaceRunning())
    {
        RemoveLaneHandlers();
        if (!RaceContext::chaserGone)
        {
            StopAllCoroutines();
            ScriptNullCheck(runAnimator)->StopSpin();
        }
    }
    StopWithChildren(dustParticles);
}

// Counterpart of PauseChasing_Impl with the same race check. Clearing launched lets MoveLane work
// again.
void Chaser::ResumeChasing_Impl()
{
    if (!IsRaceRunning())
        return;
    AddLaneHandlers();
    launched = false;
    if (!RaceContext::chaserGone)
    {
        StartFollowing();
        ScriptNullCheck(runAnimator)->Restart();
    }
    PlayWithChildren(trailParticles);
}

// Both tweens are inserted at time 0 and run side by side: x reaches the focus point in 0.3 s,
// while z takes 3 s to reach 60, a run of 76 units from the near position's -16. The launched flag
// stays set after EndLaunch hides the chaser, until StartChasing, ResumeChasing or Begin clears
// it.
void Chaser::Launch_Impl()
{
    launched = true;
    KillTweens();
    KillLaunchSequence();
    OrvixEngine::Transform* transform = get_cachedTransform();
    launchSequence =
        ScriptNew<TweenKit::Sequence>(ScriptNew<TweenKit::SequenceParams>()->AutoKill(true));
    launchSequence->Insert(
        0.0f,
        Tweens::To(transform, kLaunchSeconds,
                   ScriptNew<TweenParams>()
                       ->PropAxis(LocalPositionProperty(), 2, kLaunchZ)
                       ->Ease(EaseType::EaseOutCubic)
                       ->OnComplete(ScriptDelegateNew<TweenCallback, &Chaser::EndLaunch>(this))));
    launchSequence->Insert(0.0f, Tweens::To(transform, kLaunchAimSeconds,
                                            ScriptNew<TweenParams>()
                                                ->PropAxis(LocalPositionProperty(), 0,
                                                           RaceContext::focusPosition.Get().x)
                                                ->Ease(EaseType::EaseOutCubic)));
    launchSequence->Play();
}

void Chaser::EndLaunch()
{
    HideChaser();
}

void Chaser::ReachFinish()
{
    // Set before the controller check, so the chaser counts as gone even without a controller.
    // With a shield active the energy is still filled, but the chaser is neither re-parented nor
    // hidden here.
    RaceContext::chaserGone = true;
    RaceController* controller = LiveController();
    if (controller == nullptr)
        return;
    controller->SetFullEnergy();
    if (RaceContext::shieldActive)
        return;
    set_parent(finishParent);
    KillTweens();
    Tweens::To(get_cachedTransform(), kFlattenSeconds,
               ScriptNew<TweenParams>()
                   ->Prop(ScaleProperty(), Vector3{1.0f, 1.0f, 0.0f})
                   ->Ease(EaseType::EaseOutExpo)
                   ->OnComplete(ScriptDelegateNew<TweenCallback, &Chaser::RestoreScale>(this)));
    GameTimer::Once(ScriptDelegateNew<EventCallback<>, &Chaser::Deactivate>(this),
                    kFinishHideSeconds);
}

// By the set times this comes 0.4 s after Deactivate, so the scale jumps back while the object is
// hidden.
void Chaser::RestoreScale()
{
    set_localScale(Vector3{1.0f, 1.0f, 1.0f});
}

void Chaser::Deactivate()
{
    get_gameObject()->SetActive(false);
}

OrvixEngine::Vector3 Chaser::Position()
{
    return get_position();
}

System::Collections::IEnumerator* Chaser::FollowRoutine()
{
    auto* routine = ScriptNew<ChaserFollowRoutine>();
    routine->owner = this;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

// x is passed through for MoveLane's tween. The target z is nearPosition.z at energy 1 and
// nearPosition.z + reach at energy 0; at energy 0.75 and a near z of -16 it is -16 + reach / 4.
// Each step covers a share of the remaining distance, so the approach slows as it closes in.
void Chaser::FollowStep()
{
    const float reach = RaceContext::shieldActive ? kShieldReach : kReach;
    if (followPaused || RaceContext::chaserGone)
        return;
    const Vector3 at = get_localPosition();
    const Vector3 target{at.x, 0.0f, nearPosition.z + reach * (1.0f - RaceContext::energy)};
    set_localPosition(Vector3::Lerp(at, target, OrvixEngine::Time::get_deltaTime() * kFollowSpeed));
}

// The loop has no end of its own and runs until the chaser's coroutines are stopped. A paused
// follow only makes its steps idle.
bool ChaserFollowRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    for (;;)
    {
        ScriptNullCheck(owner)->FollowStep();
        ORVIX_YIELD(nullptr);
    }
    ORVIX_ITERATOR_END
}

void Chaser::AddLaneHandlers()
{
    InputEvents::Add(InputEvents::onLaneLeft,
                     ScriptDelegateNew<InputEvents::LaneCallback, &Chaser::OnLaneLeft>(this));
    InputEvents::Add(InputEvents::onLaneRight,
                     ScriptDelegateNew<InputEvents::LaneCallback, &Chaser::OnLaneRight>(this));
}

// Passes newly made delegates, so removal relies on delegates matching by object and method, not
// by identity.
void Chaser::RemoveLaneHandlers()
{
    InputEvents::Remove(InputEvents::onLaneLeft,
                        ScriptDelegateNew<InputEvents::LaneCallback, &Chaser::OnLaneLeft>(this));
    InputEvents::Remove(InputEvents::onLaneRight,
                        ScriptDelegateNew<InputEvents::LaneCallback, &Chaser::OnLaneRight>(this));
}

// Started by name, so that StopChasing_Impl can stop it by the same name.
void Chaser::StartFollowing()
{
    StartCoroutine(FollowRoutineName());
}

void Chaser::KillLaunchSequence()
{
    // Covers a chaser that was never launched, where the field is null, and a sequence with
    // nothing left in it.
    if (launchSequence == nullptr || launchSequence->IsEmpty())
        return;
    launchSequence->Clear();
    launchSequence->Kill();
}

void Chaser::KillTweens()
{
    Tweens::KillTweensOf(get_cachedTransform());
}

namespace
{
ORVIX_SCRIPT_CLASS_NAMED(ChaserFollowRoutine, kGameImage, kGameNamespace, "Chaser/FollowRoutine")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner);
    builder.Override<&ChaserFollowRoutine::MoveNext_Impl>("MoveNext");
}

ORVIX_SCRIPT_CLASS(Chaser, kGameImage, kGameNamespace)
{
    builder.Parent<CachedTransformBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Interface<ISceneComponent>();
    ORVIX_STATIC_FIELDS(instance);
    ORVIX_FIELDS(finishParent, normalParent, dustParticles, runAnimator, trailParticles,
                 nearPosition, farPosition, followPaused, launched, launchSequence);
    ORVIX_CONSTRUCTOR();
    // Each name here has its body in the method with the _Impl suffix; calls such as
    // ResetComponent() and StopChasing() in the gate handlers use the plain name.
    ORVIX_VIRTUALS(Begin, ResetComponent, ResetChaser, PlaceFar, HideChaser, StopChasing,
                   PauseChasing, ResumeChasing, Launch);
    ORVIX_METHODS(Awake, OnBeatObjectTouched, OnFinishGateReached, OnLoopGateReached, StopDust,
                  OnLaneLeft, OnLaneRight, MoveLane, Untilt, FollowRacerLane, SwitchLane,
                  PauseFollow, ResumeFollow, StartDust, StartChasing, EndLaunch, ReachFinish,
                  RestoreScale, Deactivate, Position, FollowRoutine, FollowStep);
}
} // namespace
} // namespace Kelvandor
