// The race controller's energy: the per-frame drain, refills paid with meter
// segments, the full-meter boost, the gates' effect on these timers, and the
// chaser's lane reports and random tick.
#include "Platform/TweenKit/Tween.h"
#include "Platform/TweenKit/TweenParams.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Race/FloatHolder.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/Tables/RaceTuningTable.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Random.h"
#include "Scripts/OrvixEngine/Time.h"

#include <cmath>

namespace Kelvandor
{
namespace
{
using OrvixEngine::Mathf;

// The optional mode lets an event go out when nothing listens to it, such as a screen that is not
// open.
void Broadcast(System::String* name)
{
    EventMessenger<>::Broadcast(name, BroadcastMode::ListenerOptional);
}

// The method is a template argument, so each tween callback is bound to a fixed member function
// that takes no arguments.
template <void (RaceController::*Method)()>
TweenKit::TweenCallback* Step(RaceController* controller)
{
    return ScriptDelegateNew<TweenKit::TweenCallback, Method>(controller);
}

// The sequence must not be null. The caller's field keeps pointing at the killed sequence, which
// is why IsSequenceRunning also tests the killed flag.
void ClearAndKill(TweenKit::Sequence* sequence)
{
    sequence->Clear();
    sequence->Kill();
}

// A new self-killing sequence of time scale 1.
TweenKit::Sequence* NewSequence(TweenKit::SequenceParams* parameters)
{
    return ScriptNew<TweenKit::Sequence>(parameters->AutoKill(true)->TimeScale(1.0f));
}

// Seconds a refill to `target` lasts at the current drain rate.
float RefillSeconds(float target, float energy, float duration)
{
    // The refill pays for the energy above the full level of 1. With target 2, energy 0.2 and a
    // drain of 1/30 per second, 1.2 times 30 gives 36 s. The result never exceeds the given
    // duration, so at a drain of 1/60 the 72 s are cut to a duration of 60.
    return Mathf::Clamp((target + energy - 1.0f) / std::fabs(RaceContext::energyDrainRate.Get()),
                        0.0f, duration);
}
} // namespace

bool RaceController::IsSequenceRunning(TweenKit::Sequence* sequence)
{
    // A null sequence counts as not running, so callers may test a field that was never filled.
    return sequence != nullptr && !sequence->m_IsComplete && !sequence->m_IsKilled &&
           !sequence->m_IsPaused;
}

void RaceController::ClearAndKillFilled(TweenKit::Sequence* sequence)
{
    // Unlike the running test, this also catches a paused sequence, as only null and empty ones
    // are left alone.
    if (sequence == nullptr || sequence->IsEmpty())
        return;
    ClearAndKill(sequence);
}

bool RacerParts::IsRacerPart(System::String* name)
{
    return System::String::Equals(name, RacerPartA()) || System::String::Equals(name, RacerPartB());
}

bool EnergyDrainRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    for (;;)
    {
        // The loop has no exit of its own: it does one step per frame until the coroutine is
        // stopped from outside.
        ScriptNullCheck(owner)->EnergyStep(OrvixEngine::Time::get_deltaTime());
        ORVIX_YIELD(nullptr);
    }
    ORVIX_ITERATOR_END
}

System::Collections::IEnumerator* RaceController::CreateEnergyDrainRoutine()
{
    auto* routine = ScriptNew<EnergyDrainRoutine>();
    // MoveNext checks the owner on every step, so it has to be set before the routine first runs.
    // This method only builds the routine; the caller starts it.
    routine->owner = this;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

// The order matters: drain or report empty, then refill, then distance, then the low or normal
// state, so the state is judged on the energy this frame ends with.
void RaceController::EnergyStep(float frameTime)
{
    if (RaceContext::energy > 0.0f)
    {
        // Any one of these flags stops the drain. The drain rate is then not recomputed either, so
        // refill lengths use the last rate.
        const bool held = RaceContext::inMenu || RaceContext::shieldActive ||
                          RaceContext::refillActive || testMode || RaceContext::chaserGone ||
                          noDrain || RaceContext::boostActive;
        if (!held)
        {
            // With difficulty 0.25 and energyDuration 40 the rate is 1.25 / 40 = 0.03125 per
            // second, so a full energy of 1 lasts 32 s.
            RaceContext::energyDrainRate = (difficulty + 1.0f) * (1.0f / energyDuration);
            RaceContext::energy = Mathf::Clamp(
                RaceContext::energy - frameTime * RaceContext::energyDrainRate, 0.0f, energyMax);
        }
    }
    else if (!RaceContext::raceOver)
    {
        // Energy that drains to 0 in one step is reported in the next, since the drain and this
        // branch exclude each other.
        OnEnergyEmpty();
    }
    if (RaceContext::refillActive)
    {
        const bool shield = RaceContext::shieldActive;
        const float target = shield ? boostRefillTarget : refillTarget;
        const float rate = shield ? 10.0f : 5.0f;
        // Past the target the energy is set back, then climbs again, so it hovers there until the
        // countdown ends. With energyMax 1, target 2 and a gain of 0.1 per frame it moves between
        // 2.0 and 2.1. An energyMax above the target wins.
        if (RaceContext::energy > target)
            RaceContext::energy = Mathf::Max(energyMax, target);
        else
            RaceContext::energy = RaceContext::energy + frameTime * rate;
    }
    // With speed 10 and factor 0.8 one step adds 10 * 0.5 * 0.006 = 0.03. A factor below 0.3 would
    // take distance away.
    RaceContext::distance =
        RaceContext::distance + RaceContext::speed * (RaceContext::speedFactor - 0.3f) * 0.006f;
    // The two flags act as a latch: each state is announced once when it is entered, not on every
    // frame. Energy exactly at the mark counts as low.
    if (RaceContext::energy > lowEnergyMark)
    {
        if (!energyOkReported)
        {
            RaceContext::energyState = 1;
            lowEnergyReported = false;
            energyOkReported = true;
            if (RaceContext::tutorialActive)
            {
                ReportChaserLane();
            }
            else
            {
                Broadcast(EventNames::EnergyNormal());
                // Starts the chain of chaser ticks after one second. ChaserStep then schedules
                // itself again until the low state cancels it or the tutorial is on.
                Invoke(RefillInvokeName(), 1.0f);
            }
        }
    }
    else if (!lowEnergyReported)
    {
        RaceContext::energyState = 0;
        lowEnergyReported = true;
        energyOkReported = false;
        Broadcast(EventNames::EnergyLow());
        CancelInvoke(RefillInvokeName());
    }
}

void RaceController::SpendMeterSegment()
{
    if (RaceContext::shieldActive)
        return;
    // The segment is paid before StartRefill compares the lanes, so a request in the wrong lane
    // costs the meter and brings no refill.
    RaceContext::meter = RaceContext::meterPreview.Get();
    // Kept from before the refill raises the energy, because StartRefill works out the refill's
    // length from it.
    savedEnergy = RaceContext::energy;
    // StartRefill refuses while this is set. Clearing it first lets a second segment restart the
    // countdown of a refill already under way.
    RaceContext::boostActive = false;
    Broadcast(EventNames::MeterChanged());
    StartRefill();
}

void RaceController::StartRefill()
{
    if ((RaceContext::lane == RaceContext::chaserLane || RaceContext::shieldActive) &&
        !RaceContext::boostActive)
    {
        RaceContext::refillActive = true;
        RaceContext::boostActive = true;
        const float target = RaceContext::shieldActive ? boostRefillTarget : refillTarget;
        StartCountdown(RefillSeconds(target, savedEnergy, energyDuration));
        RaceContext::refillCount = RaceContext::refillCount + 1;
    }
    else
    {
        // A miss also stops the gain of an earlier refill. Since SpendMeterSegment has cleared
        // boostActive, the drain is no longer held by either flag.
        RaceContext::refillActive = false;
    }
    RaceContext::meterUses = RaceContext::meterUses + 1;
}

void RaceController::StartCountdown(float seconds)
{
    RaceContext::boostEnded = false;
    // The tween runs from the holder's current value up to the number of seconds, linearly over
    // that same time. Starting at 0 makes the value equal the seconds elapsed.
    countdownHolder->value = 0.0f;
    // An earlier countdown has to go first, or its completion would end the new refill too soon.
    if (IsSequenceRunning(countdownSequence))
        ClearAndKill(countdownSequence);
    countdownDuration = seconds;
    countdownSequence = NewSequence(ScriptNew<TweenKit::SequenceParams>());
    countdownSequence->Insert(
        0.0f,
        TweenKit::Tweens::To(countdownHolder, seconds,
                             ScriptNew<TweenKit::TweenParams>()
                                 ->Prop(TweenValueProperty(), seconds)
                                 ->Ease(TweenKit::EaseType::Linear)
                                 ->OnUpdate(Step<&RaceController::ShowCountdownProgress>(this))
                                 ->OnComplete(Step<&RaceController::OnCountdownEnded>(this))));
    countdownSequence->Play();
}

void RaceController::ShowCountdownProgress()
{
    // For a countdown of 36 s with the holder at 10, this shows 26.
    ShowCountdown(countdownDuration - countdownHolder->value);
}

void RaceController::OnCountdownEnded()
{
    RaceContext::refillActive = false;
    // Removes the surplus above 1, so the drain resumes from the full level.
    RaceContext::energy = 1.0f;
    RaceContext::boostActive = false;
    RaceContext::boostEnded = true;
    Broadcast(EventNames::RefillEnded());
}

// Runs two timers side by side: a six-second sequence for speed, meter and shield, and a longer
// countdown for the refill. They end separately, in OnBoostEnded and OnCountdownEnded.
void RaceController::StartBoost()
{
    if (RaceContext::shieldActive)
        return;
    RaceContext::shieldActive = true;
    RaceContext::refillActive = true;
    RaceContext::boostActive = true;
    boostSpeed = RaceContext::speedFactor;
    // Taken before the sequence starts, as DrainBoostMeter computes each new meter value from this
    // one and not from the falling meter.
    boostStartMeter = RaceContext::meter;
    Broadcast(EventNames::MeterChanged());
    ShowCountdown(0.0f);
    savedSpeedFactor = RaceContext::speedFactor;
    if (IsSequenceRunning(boostSequence))
        ClearAndKill(boostSequence);
    // The update callback sits on the sequence, so the meter drains evenly across both speed
    // tweens.
    boostSequence = NewSequence(ScriptNew<TweenKit::SequenceParams>()->OnUpdate(
        Step<&RaceController::DrainBoostMeter>(this)));
    // The first three seconds raise the speed to 4, quickly at first and then more gently. The
    // second tween begins at second 3 and returns to the speed saved above.
    boostSequence->Insert(
        0.0f, TweenKit::Tweens::To(this, 3.0f,
                                   ScriptNew<TweenKit::TweenParams>()
                                       ->Prop(ORVIX_STR("boostSpeed"), 4.0f)
                                       ->Ease(TweenKit::EaseType::EaseOutCubic)
                                       ->OnUpdate(Step<&RaceController::FollowBoostSpeed>(this))));
    boostSequence->Insert(
        3.0f, TweenKit::Tweens::To(this, 3.0f,
                                   ScriptNew<TweenKit::TweenParams>()
                                       ->Prop(ORVIX_STR("boostSpeed"), savedSpeedFactor)
                                       ->Ease(TweenKit::EaseType::EaseInCubic)
                                       ->OnStart(Step<&RaceController::AnnounceBoostWindDown>(this))
                                       ->OnUpdate(Step<&RaceController::FollowBoostSpeed>(this))
                                       ->OnComplete(Step<&RaceController::OnBoostEnded>(this))));
    boostSequence->Play();
    const float seconds = RefillSeconds(boostRefillTarget, RaceContext::energy, energyDuration);
    OrvixEngine::Debug::Log(System::String::Concat("Boost refill of ", seconds, " s from energy ",
                                                   RaceContext::energy.Get(), " at drain rate ",
                                                   RaceContext::energyDrainRate.Get()));
    // The extra 6 s cover the speed sequence. With energy 0.5, target 4, a drain of 0.125 and
    // energyDuration 40, the refill is 3.5 / 0.125 = 28 s and the countdown 34 s.
    StartCountdown(seconds + 6.0f);
    RaceContext::meterUses = RaceContext::meterUses + 1;
    RaceContext::refillCount = RaceContext::refillCount + 1;
    RaceContext::fullMeterBoosts = RaceContext::fullMeterBoosts + 1;
}

void RaceController::FollowBoostSpeed()
{
    // The tween can only move a named field of an object, so the shared static value is copied
    // from that field on every update.
    RaceContext::speedFactor = boostSpeed;
}

void RaceController::DrainBoostMeter()
{
    // The two tweens make the duration 6 s. After 1.5 s of a boost begun with a meter of 10, 0.75
    // * 10 = 7.5 is rounded down to 7; at the end the meter is 0.
    const float left = 1.0f - boostSequence->Elapsed() / boostSequence->Duration();
    RaceContext::meter =
        static_cast<std::int32_t>(std::floor(left * static_cast<float>(boostStartMeter)));
    Broadcast(EventNames::MeterChanged());
}

void RaceController::AnnounceBoostWindDown()
{
    Broadcast(EventNames::BoostWindDown());
}

void RaceController::OnBoostEnded()
{
    // refillActive and boostActive stay set for the countdown to clear. Without the shield,
    // EnergyStep falls back to the lower refill target and rate.
    RaceContext::shieldActive = false;
    Broadcast(EventNames::BoostOver());
    Broadcast(EventNames::MeterChanged());
}

void RaceController::SetChaserLane(RaceLane lane)
{
    RaceContext::chaserLane = static_cast<std::int32_t>(lane);
    ReportChaserLane();
}

// While the energy is low the chaser mirrors the racer's lanes.
void RaceController::OnRacerLaneLeft(std::int32_t lane)
{
    OnRacerLaneRight(lane);
}

void RaceController::OnRacerLaneRight(std::int32_t lane)
{
    if (RaceContext::energyState == 0)
        RaceContext::chaserLane = lane;
    // The report compares RaceContext's lane, not the argument, so that field should already hold
    // the racer's new lane.
    ReportChaserLane();
}

void RaceController::ReportChaserLane()
{
    // Sends one of the two events on every call, even if nothing has changed, so listeners must
    // accept repeats.
    Broadcast(RaceContext::lane == RaceContext::chaserLane ? EventNames::ChaserInRacerLane()
                                                           : EventNames::ChaserOffRacerLane());
}

// Draws a delay index at random, shifting weight from the first entry to the third as the energy
// falls. The list needs at least three entries, with the first weight no smaller than the last, or
// the clamp bounds would be reversed.
std::int32_t RaceController::PickWarningDelay()
{
    RecordList<WarningDelay*>* delays = ScriptNullCheck(warningDelays);
    WarningDelay* w0 = ScriptNullCheck(delays->get_Item(0));
    WarningDelay* w1 = ScriptNullCheck(delays->get_Item(1));
    WarningDelay* w2 = ScriptNullCheck(delays->get_Item(2));
    const std::int32_t first = w0->weight;
    const std::int32_t last = ScriptNullCheck(delays->get_Item(delays->get_Count() - 1))->weight;
    const float span = static_cast<float>(first - last);
    const float e = Mathf::Clamp(RaceContext::energy, 0.0f, 1.0f);
    // 0 at full energy and 1 at the low mark. Below the mark it passes 1, and the clamps then hold
    // the weights in range.
    const float k = (1.0f - e) / (1.0f - lowEnergyMark);
    // With weights 60, 30, 10 and a low mark of 0.2, energy 0.6 gives k = 0.5 and a = c = 35. At
    // energy 1 they are 60 and 10, at 0.2 they are 10 and 60.
    const std::int32_t a =
        Mathf::Clamp(Mathf::RoundToInt(static_cast<float>(w0->weight) - span * k), last, first);
    const std::int32_t b = w1->weight;
    const std::int32_t c =
        Mathf::Clamp(Mathf::RoundToInt(static_cast<float>(w2->weight) + span * k), last, first);
    const std::int32_t r = OrvixEngine::Random::Range(1, 100);
    // The smaller outer weight is tested first. At full energy in that example, a draw below 10
    // picks 2, below 40 picks 1, and the rest pick 0.
    if (a > c)
        return r < c ? 2 : (r < c + b ? 1 : 0);
    return r < a ? 0 : (r < a + b ? 1 : 2);
}

void RaceController::ChaserStep()
{
    const std::int32_t choice = PickWarningDelay();
    if (!RaceContext::tutorialActive)
    {
        Broadcast(EventNames::ChaserTick());
        // Schedules this same method again, so the chain lives on until the low energy state
        // cancels it or the tutorial flag is found set.
        Invoke(RefillInvokeName(), warningDelays->get_Item(choice)->delay);
    }
    ReportChaserLane();
}

void RaceController::OnFinishGate(System::String* colliderName, System::String* /*tag*/)
{
    if (!RacerParts::IsRacerPart(colliderName))
        return;
    if (RaceContext::mode == 0)
        hitBase = RaceContext::hitsKind0 + RaceContext::hitsKind1 - hitBase;
    // The flags are cleared by hand and the energy is left as it stands, with no refill-ended
    // event. The loop gate sets the energy to 1 as well.
    if (IsSequenceRunning(countdownSequence))
    {
        ClearAndKill(countdownSequence);
        ShowCountdown(0.0f);
        RaceContext::refillActive = false;
        RaceContext::boostActive = false;
    }
    if (IsSequenceRunning(gateSequence))
        ClearAndKill(gateSequence);
}

void RaceController::OnLoopGate(System::String* colliderName, System::String* /*tag*/)
{
    if (!RacerParts::IsRacerPart(colliderName))
        return;
    StartBoostTimer(false);
    if (IsSequenceRunning(countdownSequence))
    {
        ClearAndKill(countdownSequence);
        ShowCountdown(0.0f);
        RaceContext::refillActive = false;
        RaceContext::boostActive = false;
        // A refill cut short may have left a surplus above 1, so this gives the same level a
        // finished countdown would.
        RaceContext::energy = 1.0f;
    }
}

void RaceController::TweenSpeedFactor(float target)
{
    // The tween starts from the holder's value, so it has to be loaded with the current speed or
    // the speed would jump. Going from 0.8 to 1.2, the factor is 1.0 after one second.
    speedHolder->value = RaceContext::speedFactor;
    // Ends an earlier change of speed, so that two tweens do not write to the same holder.
    TweenKit::Tweens::KillTweensOf(speedHolder);
    TweenKit::Tweens::To(speedHolder, 2.0f,
                         ScriptNew<TweenKit::TweenParams>()
                             ->Prop(TweenValueProperty(), target)
                             ->Ease(TweenKit::EaseType::Linear)
                             ->OnUpdate(Step<&RaceController::FollowSpeedHolder>(this)));
}

void RaceController::FollowSpeedHolder()
{
    RaceContext::speedFactor = speedHolder->value;
}

void RaceController::SetFullEnergy()
{
    RaceContext::energy = 1.0f;
}

bool RaceController::GateTimerFlag()
{
    // The chaser pauses its chase while the gate's boost timer plays.
    return IsSequenceRunning(gateSequence);
}

void RaceController::ShowGateCountdown()
{
    // The gate timer has its own holder and duration, so it can run without disturbing the refill
    // countdown's values.
    ShowCountdown(boostTimerDuration - gateCountdownHolder->value);
}

void RaceController::OnBoostTimerEnded()
{
    // Lets the drain resume unless another flag holds it. Unlike OnCountdownEnded, this leaves the
    // energy and refillActive alone.
    RaceContext::boostActive = false;
    RaceContext::boostEnded = true;
    Broadcast(EventNames::BoostEffectEnded());
}
} // namespace Kelvandor
