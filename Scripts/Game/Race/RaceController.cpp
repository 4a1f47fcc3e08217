/*
 * Builds the race controller, connects it to the game's events, restores the race values and
 * describes its types to the script runtime. Waking runs the set-up, which publishes the
 * controller in RaceContext and adds its listeners; from then on messages drive the scoring,
 * energy and gate methods. The reset writes the shared RaceContext fields together with the
 * controller's own report flags, so that the next energy step starts from a matching state. The
 * registrations at the end matter at run time, because tweens and delayed calls reach fields and
 * methods by name.
 */
#include "Scripts/Game/Race/RaceController.h"

#include "Platform/TweenKit/Tween.h"
#include "Scripts/Game/Boot/DebugPanel.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/BeatEvent.h"
#include "Scripts/Game/Race/FloatHolder.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RacerEntry.h"
#include "Scripts/Game/Race/SceneComponent.h"
#include "Scripts/Game/Race/Tables/EffectsTable.h"
#include "Scripts/Game/Race/Tables/RaceTuningTable.h"
#include "Scripts/OrvixEngine/Application.h"
#include "Scripts/OrvixEngine/GameObject.h"

namespace Kelvandor
{
// The three holders are created here because the countdown and speed methods write to them without
// a null check. They are objects, not plain floats, since a tween needs a target object and a
// property name.
void RaceController::Ctor()
{
    difficultyPerLevel = 0.05f;
    obstacleDifficultyBonus = 0.2f;
    obstacleBonusSeconds = 3.0f;
    // Energy at or below this share counts as low. PickWarningDelay divides by 1 minus this value,
    // so it must stay below 1.
    lowEnergyMark = 0.2f;
    // Both targets lie above the full level of 1, so a refill gives a surplus until its countdown
    // ends and sets the energy back to 1.
    refillTarget = 2.0f;
    boostRefillTarget = 4.0f;
    speedHolder = ScriptNew<FloatHolder>();
    countdownHolder = ScriptNew<FloatHolder>();
    gateCountdownHolder = ScriptNew<FloatHolder>();
}

void RaceController::Awake()
{
    Setup();
}

void RaceController::Start()
{
    ShowDebugPanel();
}

void RaceController::Setup()
{
    // Leaving before the first write means that outside play neither the shared pointer nor a
    // listener is set.
    if (!OrvixEngine::Application::get_isPlaying())
        return;
    RaceContext::raceController = this;
    // The messenger's type arguments have to match the handler's parameters, here a name and a
    // beat. The delegate is bound to this controller.
    EventMessenger<System::String*, BeatEvent*>::AddListener(
        EventNames::BeatObjectTouched(),
        ScriptDelegateNew<EventCallback<System::String*, BeatEvent*>,
                          &RaceController::OnBeatObjectTouched>(this));
    EventMessenger<BeatEvent*>::AddListener(
        EventNames::NoteMissed(),
        ScriptDelegateNew<EventCallback<BeatEvent*>, &RaceController::OnNoteMissed>(this));
    // This request pays one meter segment for a refill, while the full boost request below drains
    // the whole meter under the shield.
    EventMessenger<>::AddListener(
        EventNames::BoostRequestEvent(),
        ScriptDelegateNew<EventCallback<>, &RaceController::SpendMeterSegment>(this));
    EventMessenger<>::AddListener(
        EventNames::FullBoostRequestEvent(),
        ScriptDelegateNew<EventCallback<>, &RaceController::StartBoost>(this));
    EventMessenger<RaceLane>::AddListener(
        EventNames::ChaserLaneChanged(),
        ScriptDelegateNew<EventCallback<RaceLane>, &RaceController::SetChaserLane>(this));
    EventMessenger<System::String*, System::String*>::AddListener(
        EventNames::FinishGateReached(),
        ScriptDelegateNew<EventCallback<System::String*, System::String*>,
                          &RaceController::OnFinishGate>(this));
    EventMessenger<System::String*, System::String*>::AddListener(
        EventNames::LoopGateReached(),
        ScriptDelegateNew<EventCallback<System::String*, System::String*>,
                          &RaceController::OnLoopGate>(this));
    // Music starting and music stopping share one handler, so either of them ends a difficulty
    // freeze.
    EventMessenger<>::AddListener(
        EventNames::MusicStarted(),
        ScriptDelegateNew<EventCallback<>, &RaceController::UnfreezeDifficulty>(this));
    EventMessenger<>::AddListener(
        EventNames::MusicStopped(),
        ScriptDelegateNew<EventCallback<>, &RaceController::UnfreezeDifficulty>(this));
    EventMessenger<std::int32_t>::AddListener(
        EventNames::SongFinished(),
        ScriptDelegateNew<EventCallback<std::int32_t>, &RaceController::OnSongFinished>(this));
}

void RaceController::ShowDebugPanel()
{
    if (!showDebugText)
        return;
    // With the flag on, the scene must contain the debug panel and its first panel. The race
    // reset, in contrast, accepts a scene without one.
    ScriptNullCheck(ScriptNullCheck(DebugPanel::instance)->firstPanel)->SetActive(true);
}

// Sequences are not stopped here. A boost still playing would go on writing speedFactor and meter
// over these values, so end it before the reset.
void RaceController::ResetRace_Impl()
{
    RaceContext::shieldActive = false;
    RaceContext::refillActive = false;
    RaceContext::songCompleted = false;
    RaceContext::paused = false;
    RaceContext::raceOver = false;
    RaceContext::introRunning = false;
    RaceContext::jumpActive = false;
    RaceContext::boostLocked = false;
    // This is the full level, not energyMax.
    RaceContext::energy = 1.0f;
    RaceContext::bestCombo = 0;
    RaceContext::distance = 0.0f;
    RaceContext::hitsKind0 = 0;
    RaceContext::hitsKind1 = 0;
    RaceContext::combo = 0;
    RaceContext::meter = 0;
    RaceContext::meterUses = 0;
    RaceContext::refillCount = 0;
    RaceContext::fullMeterBoosts = 0;
    RaceContext::speedFactor = 0.8f;
    RaceContext::energyState = 1;
    RaceContext::chaserLane = 1;
    RaceContext::laneSwitchThreshold = 0.5f;
    // Mode 0 starts from the first song at level 1. Other modes keep the song and level set before
    // the reset.
    if (RaceContext::mode == 0)
    {
        RaceContext::songId = 1;
        RaceContext::level = 1;
    }
    // The panel is a developer aid: a scene without one has nothing to clear.
    if (DebugPanel::instance != nullptr)
        DebugPanel::instance->forceFlawlessRun = false;
    boostSpeed = 0.8f;
    // With both flags down, the next energy step reports the state afresh: at energy 1 it takes
    // the normal branch and, outside the tutorial, starts the chaser's ticks.
    lowEnergyReported = false;
    energyOkReported = false;
    hitBase = 0;
    ShowCountdown(0.0f);
}

namespace
{
// The tweens address this field by the text that TweenValueProperty returns, so a rename has to
// change both.
ORVIX_SCRIPT_CLASS(FloatHolder, kGameImage, kGameNamespace)
{
    ORVIX_FIELDS(value);
    ORVIX_CONSTRUCTOR();
}
// SetChaserLane stores the enum as a plain number in RaceContext, so Left, Middle and Right must
// keep the values 0, 1 and 2.
ORVIX_SCRIPT_CLASS(RaceLane, kGameImage, kGameNamespace)
{
    ORVIX_ENUM_VALUES(Left, Middle, Right);
}
// The owner is routine state that has to survive from one MoveNext call to the next.
ORVIX_SCRIPT_CLASS(EnergyDrainRoutine, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner);
    builder.Override<&EnergyDrainRoutine::MoveNext_Impl>("MoveNext");
}
ORVIX_SCRIPT_CLASS(ReviveRoutine, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    builder.Override<&ReviveRoutine::MoveNext_Impl>("MoveNext");
}
ORVIX_SCRIPT_CLASS(RaceResultsRoutine, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(host, pending);
    builder.Override<&RaceResultsRoutine::MoveNext_Impl>("MoveNext");
    ORVIX_METHODS(CopyIntoRecords);
}
ORVIX_SCRIPT_CLASS(RaceController, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Interface<ISceneComponent>();
    // The names follow the header's declaration order. StartBoost tweens boostSpeed by its name,
    // so that entry must keep its spelling.
    ORVIX_FIELDS(
        useDownloadedContent, testMode, noDrain, showDebugText, showRacerStats, effectLevelOverride,
        effectLevelIndex, playMode, skipFirstRun, effectsRoot, difficulty, difficultyPerLevel,
        obstacleDifficultyBonus, obstacleBonusSeconds, energyDuration, lowEnergyMark,
        songEnergyDurations, warningDelays, songBoostDurations, refillTarget, boostRefillTarget,
        energyMax, songEndRelief, burstColor, baseColor, obstacleFlashColor, sparkColor,
        shieldColor, tintColors, powerOverlayColor, textColors, lockedColour, highlightColour,
        selectColour, fullSegmentColour, continueCount, restartCount, levelCostBase,
        levelCostGrowth, levelCostGrowthStep, levelCostSecondFactor, racerEntries, effectProfile,
        savedEnergy, lowEnergyReported, energyOkReported, speedHolder, countdownHolder,
        gateCountdownHolder, boostSequence, gateSequence, countdownSequence, savedSpeedFactor,
        hitPercentOfSong, hitPercentSoFar, hitBase, difficultyFrozen, boostSpeed,
        unscaledMeterLevels, countdownDuration, boostTimerDuration, boostStartMeter);
    ORVIX_CONSTRUCTOR();
    // These are called by the name without the _Impl ending, as OnLoopGate does with
    // StartBoostTimer, so a derived type's override is reached.
    ORVIX_VIRTUALS(ResetRace, ComputeMeterMax, StartRaceInput, StopRaceInput, CancelBoost,
                   StartBoostTimer, PauseTweens, ResumeTweens, KillTweens, ProcessRaceEnd);
    // ChaserStep is started through Invoke with its name as text, so it has to stay listed under
    // exactly that name.
    ORVIX_METHODS(Awake, Start, Setup, ShowDebugPanel, ApplyRemoteSettings, LoadLevelForSong,
                  LoadEnergyDuration, SetNoteCounts, UpdateDifficulty, OnBeatObjectTouched,
                  OnNoteHit, OnNoteMissed, CutMeter, UpdateHitPercentages, ShowCountdown,
                  MarkAllSongsDone, EndObstacleBonus, UnfreezeDifficulty, OnSongFinished,
                  CreateEnergyDrainRoutine, EnergyStep, SpendMeterSegment, StartRefill,
                  StartCountdown, ShowCountdownProgress, OnCountdownEnded, StartBoost,
                  FollowBoostSpeed, DrainBoostMeter, AnnounceBoostWindDown, OnBoostEnded,
                  SetChaserLane, OnRacerLaneLeft, OnRacerLaneRight, ReportChaserLane, ChaserStep,
                  PickWarningDelay, OnFinishGate, OnLoopGate, TweenSpeedFactor, FollowSpeedHolder,
                  SetFullEnergy, GateTimerFlag, ShowGateCountdown, OnBoostTimerEnded, IsFlawlessRun,
                  CreateReviveRoutine, OnEnergyEmpty, OnApplicationPause, CreateResultsRoutine);
    // Code that holds only the scene component interface reaches the set-up as Begin and the race
    // reset as ResetComponent.
    builder.ExplicitImplementation<ISceneComponent, &RaceController::Setup>("Begin");
    builder.ExplicitImplementation<ISceneComponent, &RaceController::ResetRace_Impl>(
        "ResetComponent");
}
} // namespace
} // namespace Kelvandor
