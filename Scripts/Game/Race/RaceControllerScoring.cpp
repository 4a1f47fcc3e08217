// The race controller's scoring: contacts and misses, combo, the combo
// multiplier, the meter, the hit percentages and the difficulty. Scoring is
// single precision, rounding half to even, integer divisions truncating.
#include "Platform/ScriptRuntime/Objects/ScriptText.h"
#include "Platform/TweenKit/Tween.h"
#include "Scripts/Game/Boot/DebugPanel.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/GameTimer.h"
#include "Scripts/Game/LiveObject.h"
#include "Scripts/Game/Race/BeatEvent.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/RacerEntry.h"
#include "Scripts/Game/Race/TrackStreamer.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Mathf.h"

namespace Kelvandor
{
namespace
{
void BroadcastMeterChanged()
{
    EventMessenger<>::Broadcast(EventNames::MeterChanged(), BroadcastMode::ListenerOptional);
}

// Kinds 2 and 3 are obstacles; kinds 0 and 1 are the notes that have their own hit counts and
// events.
bool IsObstacle(const BeatEvent* beat)
{
    return beat->kind == 2 || beat->kind == 3;
}
} // namespace

// Recomputes the difficulty from scratch on each call, so bonuses replace one another and do not
// add up. At level 1 the growth terms vanish and the result is the bonus less the racer's speed.
void RaceController::UpdateDifficulty(float bonus)
{
    const float levelsAbove = static_cast<float>(RaceContext::level - 1);
    if (!difficultyFrozen)
    {
        RacerDefinition* racer = ScriptNullCheck(RaceContext::racerRecord.Get());
        difficulty = difficultyPerLevel * levelsAbove + bonus -
                     racer->speed * (racer->speedLevelGrowth * levelsAbove + 1.0f);
    }
    // Updated even while the difficulty is frozen. With a base of 1.0 and a step of 0.1, level 4
    // gives 0.7.
    RaceContext::laneSwitchThreshold =
        RaceContext::laneSwitchBase - RaceContext::laneSwitchStep * levelsAbove;
}

void RaceController::OnBeatObjectTouched(System::String* name, BeatEvent* beat)
{
    // Tested before the null check, so a touch under this name may come without a beat.
    if (System::String::Equals(name, SpecialColliderName()))
        return;
    ScriptNullCheck(beat);
    if (IsObstacle(beat))
    {
        // Shield and intro cover obstacles only; notes touched meanwhile still go on to OnNoteHit.
        if (RaceContext::shieldActive || RaceContext::introRunning)
            return;
        CutMeter(RaceContext::obstaclePenaltyPercent);
        // Running sequences are sped up, not killed, so their completion callbacks still come. A
        // gate timer with 3 seconds left ends after 0.6.
        if (IsSequenceRunning(countdownSequence))
            countdownSequence->set_timeScale(5.0f);
        if (IsSequenceRunning(gateSequence))
            gateSequence->set_timeScale(5.0f);
        UpdateDifficulty(obstacleDifficultyBonus);
        // The bonus has no end of its own: this one-shot timer takes it away through
        // EndObstacleBonus.
        GameTimer::Once(ScriptDelegateNew<EventCallback<>, &RaceController::EndObstacleBonus>(this),
                        obstacleBonusSeconds);
        if (OrvixEngine::Object::op_Implicit(TrackStreamer::instance))
            TrackStreamer::instance->Jolt();
        return;
    }
    OnNoteHit(beat);
}

// The hit counts go up first because UpdateHitPercentages reads them; the events for the note's
// kind go out last, when combo, meter and percentages are all up to date.
void RaceController::OnNoteHit(BeatEvent* beat)
{
    ScriptNullCheck(beat);
    if (IsObstacle(beat))
        return;
    if (beat->kind == 0)
        RaceContext::hitsKind0 = RaceContext::hitsKind0 + 1;
    else if (beat->kind == 1)
        RaceContext::hitsKind1 = RaceContext::hitsKind1 + 1;
    const std::int32_t before = RaceContext::combo;
    RaceContext::combo = before + 1;
    // The old combo is compared, so equality already means a new best: best 7 and old combo 7 make
    // both 8.
    if (before >= RaceContext::bestCombo)
        RaceContext::bestCombo = RaceContext::combo.Get();
    if (!RaceContext::shieldActive)
    {
        const std::int32_t perLevel = RaceContext::comboPerLevel;
        // The combo includes this hit. With 10 per level, the tenth hit in a row is the first at
        // level 1, a combo of 25 gives level 2, and from 40 on it stays at 4. A setting of zero
        // means no multiplier and avoids an integer division by zero.
        const std::int32_t level =
            perLevel == 0 ? 0 : OrvixEngine::Mathf::Clamp(RaceContext::combo / perLevel, 0, 4);
        float factor = static_cast<float>(level) * RaceContext::multiplierStep;
        factor = factor + 1.0f;
        // Level 2 with a step of 0.5 doubles the gain: 5 per hit become 10.
        const float gain = static_cast<float>(RaceContext::meterPerHit.Get()) * factor;
        RaceContext::meter = OrvixEngine::Mathf::Clamp(
            RaceContext::meter + OrvixEngine::Mathf::RoundToInt(gain), 0, RaceContext::meterMax);
    }
    BroadcastMeterChanged();
    UpdateHitPercentages(beat->noteNumber);
    if (beat->kind == 0)
        EventMessenger<>::Broadcast(EventNames::NoteHitKind0(), BroadcastMode::ListenerOptional);
    else if (beat->kind == 1)
        EventMessenger<>::Broadcast(EventNames::NoteHitKind1(), BroadcastMode::ListenerOptional);
}

void RaceController::OnNoteMissed(BeatEvent* beat)
{
    ScriptNullCheck(beat);
    // An obstacle that was not touched is no miss and costs nothing.
    if (beat->kind != 0 && beat->kind != 1)
        return;
    CutMeter(RaceContext::missPenaltyPercent);
    UpdateHitPercentages(beat->noteNumber);
    // CutMeter has already broadcast once, but before the percentages changed; listeners to this
    // second event read the new ones.
    BroadcastMeterChanged();
}

// The percentage is the share lost, not the share kept. The combo is reset whatever its value,
// even at 0 percent.
void RaceController::CutMeter(float percent)
{
    RaceContext::combo = 0;
    // Without the clamp a negative percentage would raise the meter and one above 100 would turn
    // it negative.
    const float kept = 100.0f - OrvixEngine::Mathf::Clamp(percent, 0.0f, 100.0f);
    // Losing 30 percent of 15 leaves 10.5, which rounds to the even 10; losing 30 percent of 45
    // leaves 31.5, which becomes 32.
    const float scaled = kept * static_cast<float>(RaceContext::meter.Get()) / 100.0f;
    RaceContext::meter =
        OrvixEngine::Mathf::Clamp(OrvixEngine::Mathf::RoundToInt(scaled), 0, RaceContext::meterMax);
    BroadcastMeterChanged();
}

void RaceController::UpdateHitPercentages(std::int32_t noteNumber)
{
    const std::int32_t hits = RaceContext::hitsKind0 + RaceContext::hitsKind1 - hitBase;
    const float h = static_cast<float>(hits);
    hitPercentOfSong = h / static_cast<float>(RaceContext::noteCount.Get()) * 100.0f;
    hitPercentSoFar = h / static_cast<float>(noteNumber) * 100.0f;
}

void RaceController::ShowCountdown(float seconds)
{
    if (!showDebugText)
        return;
    // A missing panel is reported once, by ShowDebugPanel at start; the
    // countdown runs every frame and would repeat it.
    DebugPanel* panel = Live(DebugPanel::instance);
    if (panel == nullptr || !Alive(panel->countdownText))
        return;
    panel->countdownText->set_text(ScriptToString(seconds, CountdownFormat));
}

void RaceController::MarkAllSongsDone()
{
    RaceContext::allSongsDone = true;
}

// Once OnSongFinished has frozen the difficulty, a late timer changes only the lane threshold.
void RaceController::EndObstacleBonus()
{
    UpdateDifficulty(0.0f);
}

// The old difficulty stays in force until the next UpdateDifficulty call, such as the one in
// StartRaceInput_Impl.
void RaceController::UnfreezeDifficulty()
{
    difficultyFrozen = false;
}

void RaceController::OnSongFinished(std::int32_t /*songId*/)
{
    // The relief must be applied before the freeze, since UpdateDifficulty leaves a frozen value
    // alone.
    UpdateDifficulty(-songEndRelief);
    difficultyFrozen = true;
}
} // namespace Kelvandor
