// The race controller's operations for the game states: race input on and
// off, the boost timer, pausing, resuming and killing its sequences, the
// flawless-run test and the revive routine.
#include "Platform/TweenKit/Tween.h"
#include "Platform/TweenKit/TweenParams.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/Boot/DebugPanel.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Race/FloatHolder.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/GameState.h"
#include "Scripts/Game/Race/InputEvents.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/Tables/RaceTuningTable.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

namespace Kelvandor
{
namespace
{
using LaneCallback = InputEvents::LaneCallback;

void SwitchTo(GameStateId id)
{
    if (OrvixEngine::Object::op_Implicit(GameFlow::instance))
        GameFlow::instance->SwitchToState(static_cast<std::int32_t>(id));
}

// Keeps pause and resume away from sequences that were not created or hold no tweens.
bool HasItems(TweenKit::Sequence* sequence)
{
    return sequence != nullptr && !sequence->IsEmpty();
}
} // namespace

// Mode 1 is tested first, so it wins even when the session is also a special one.
void RaceController::OnEnergyEmpty()
{
    if (RaceContext::mode == 1)
        SwitchTo(GameStateId::LoopEnergyOut);
    else if (RaceContext::specialSession)
        SwitchTo(GameStateId::GuidedEnergyOut);
    else
        SwitchTo(GameStateId::EnergyOut);
}

// Acts only on the way out and only in the three racing states; when the application comes back,
// nothing here resumes the race.
void RaceController::OnApplicationPause(bool paused)
{
    const std::int32_t id = RaceContext::stateId;
    const bool racing = id == static_cast<std::int32_t>(GameStateId::Race) ||
                        id == static_cast<std::int32_t>(GameStateId::Resume) ||
                        id == static_cast<std::int32_t>(GameStateId::Continue);
    if (paused && racing)
        SwitchTo(GameStateId::Pause);
}

// Must be paired with StopRaceInput_Impl. A second start without a stop would combine the lane
// handlers again, so that each swipe is handled twice, and would start a second energy drain.
void RaceController::StartRaceInput_Impl()
{
    InputEvents::onLaneLeft = ScriptDelegateCombine(
        InputEvents::onLaneLeft,
        ScriptDelegateNew<LaneCallback, &RaceController::OnRacerLaneLeft>(this));
    InputEvents::onLaneRight = ScriptDelegateCombine(
        InputEvents::onLaneRight,
        ScriptDelegateNew<LaneCallback, &RaceController::OnRacerLaneRight>(this));
    // This and the meter levels depend on RaceContext::level, so LoadLevelForSong has to run
    // before race input starts.
    UpdateDifficulty(0.0f);
    ComputeMeterMax();
    StartCoroutine(CreateEnergyDrainRoutine());
}

// Undoes StartRaceInput_Impl. The delegates built here are new objects, but removal matches them
// by target and method, so they must name the same handlers as the start does.
void RaceController::StopRaceInput_Impl()
{
    InputEvents::onLaneLeft = ScriptDelegateRemove(
        InputEvents::onLaneLeft,
        ScriptDelegateNew<LaneCallback, &RaceController::OnRacerLaneLeft>(this));
    InputEvents::onLaneRight = ScriptDelegateRemove(
        InputEvents::onLaneRight,
        ScriptDelegateNew<LaneCallback, &RaceController::OnRacerLaneRight>(this));
    // Ends every coroutine started on this controller, not just the energy drain.
    StopAllCoroutines();
    // A delayed call made by name is not a coroutine, so the line above does not reach it.
    CancelInvoke(RefillInvokeName());
    lowEnergyReported = false;
    energyOkReported = false;
}

// Ends the boost sequence alone; the gate timer and the boost flags in RaceContext are left as
// they are.
void RaceController::CancelBoost_Impl()
{
    ClearAndKillFilled(boostSequence);
    ShowCountdown(0.0f);
    EventMessenger<>::Broadcast(EventNames::BoostReset(), BroadcastMode::ListenerOptional);
}

// Picks the duration for the current song, then runs it as a tween whose completion calls
// OnBoostTimerEnded. Each frame of the tween reports through ShowGateCountdown.
void RaceController::StartBoostTimer_Impl(bool afterContinue)
{
    RaceContext::boostActive = true;
    RaceContext::boostEnded = false;
    float seconds = 0.0f;
    bool found = false;
    if (songBoostDurations != nullptr)
    {
        for (SongBoostDuration* entry : *songBoostDurations)
        {
            // The first entry for the song wins; empty entries are skipped.
            if (entry != nullptr && entry->songId == RaceContext::songId)
            {
                seconds = afterContinue ? entry->secondSeconds : entry->firstSeconds;
                found = true;
                break;
            }
        }
    }
    // The tutorial's fixed time overrides the table, and a song without an entry is then not
    // reported as an error.
    if (RaceContext::tutorialActive)
    {
        seconds = 0.3f;
    }
    else if (!found)
    {
        // A zero timer ends at once, so the drain is not held for the race.
        OrvixEngine::Debug::LogError(System::String::Concat(
            "No boost duration for song ", RaceContext::songId.Get(), " in the race tuning."));
    }
    boostTimerDuration = seconds;
    gateCountdownHolder->value = 0.0f;
    // An earlier timer writes to the same holder and would call OnBoostTimerEnded in the middle of
    // the new boost, so it goes first.
    ClearAndKillFilled(gateSequence);
    gateSequence = ScriptNew<TweenKit::Sequence>(
        ScriptNew<TweenKit::SequenceParams>()->AutoKill(true)->TimeScale(1.0f));
    // The holder rises linearly from 0 to the duration over that same time, so its value is the
    // seconds elapsed: 2.0 after two seconds of a five-second timer.
    gateSequence->Insert(
        0.0f,
        TweenKit::Tweens::To(
            gateCountdownHolder, seconds,
            ScriptNew<TweenKit::TweenParams>()
                ->Prop(TweenValueProperty(), seconds)
                ->Ease(TweenKit::EaseType::Linear)
                ->OnUpdate(
                    ScriptDelegateNew<TweenKit::TweenCallback, &RaceController::ShowGateCountdown>(
                        this))
                ->OnComplete(
                    ScriptDelegateNew<TweenKit::TweenCallback, &RaceController::OnBoostTimerEnded>(
                        this))));
    gateSequence->Play();
}

void RaceController::PauseTweens_Impl()
{
    for (TweenKit::Sequence* sequence : {gateSequence, boostSequence, countdownSequence})
    {
        if (HasItems(sequence))
            sequence->Pause();
    }
}

// Takes the same three sequences as PauseTweens_Impl; a sequence added to one list belongs in the
// other.
void RaceController::ResumeTweens_Impl()
{
    for (TweenKit::Sequence* sequence : {gateSequence, boostSequence, countdownSequence})
    {
        if (HasItems(sequence))
            sequence->Play();
    }
}

// The boost sequence is not among them; CancelBoost_Impl ends that one.
void RaceController::KillTweens_Impl()
{
    ClearAndKillFilled(countdownSequence);
    ClearAndKillFilled(gateSequence);
}

bool RaceController::IsFlawlessRun()
{
    if (DebugPanel::instance != nullptr && DebugPanel::instance->forceFlawlessRun)
        return true;
    // Misses and unshielded obstacles reset the combo, so it can match the note count only through
    // an unbroken run. With 120 notes, a miss on the last but 60th leaves a combo of 60 at most.
    return RaceContext::combo == RaceContext::noteCount;
}

// Puts the racer back into the race with full energy and a grace time of three seconds.
bool ReviveRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    RaceContext::raceOver = false;
    RaceContext::paused = false;
    // While this is set, OnBeatObjectTouched ignores obstacles, so the racer cannot lose meter or
    // combo to one right after the revival. Notes count as usual.
    RaceContext::introRunning = true;
    RaceContext::energy = 1.0f;
    RaceContext::chaserLane = 1;
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(3.0f));
    // Obstacles count again from here. If the coroutine were stopped during the wait, the flag
    // would stay set.
    RaceContext::introRunning = false;
    ORVIX_ITERATOR_END
}

// Only builds the routine; RaceContext changes when a caller starts it and the first step runs.
System::Collections::IEnumerator* RaceController::CreateReviveRoutine()
{
    return ScriptAs<System::Collections::IEnumerator>(ScriptNew<ReviveRoutine>());
}
} // namespace Kelvandor
