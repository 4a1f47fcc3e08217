// The race scene's scoring behaviour: per-kind hits, combo, the combo
// multiplier and the meter, the difficulty, and the tuning copied from the
// game's data tables. Its counts live in RaceContext, which holds it as
// raceController. One class in files by concern: set-up and reset here and in
// RaceController.cpp, scoring in RaceControllerScoring.cpp, tuning in
// RaceControllerTuning.cpp. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/Game/Foundation/Records/GameRecords.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace OrvixEngine
{
struct GameObject;
}

namespace TweenKit
{
struct Sequence;
}

namespace System::Collections
{
struct IEnumerator;
}

namespace Kelvandor
{
struct BeatEvent;
struct EffectProfile;
struct FloatHolder;
struct RacerEntry;
struct SongBoostDuration;
struct SongEnergyDuration;
struct WarningDelay;

// The three lanes, as the chaser reports them.
enum class RaceLane : std::int32_t
{
    Left = 0,
    Middle = 1,
    Right = 2,
};

// The racer's two collider names: beat objects, gates and the controller
// score only these.
struct RacerParts
{
    static System::String* RacerPartA() { return ORVIX_STR("RacerBody"); }
    static System::String* RacerPartB() { return ORVIX_STR("RacerTail"); }
    static bool IsRacerPart(System::String* name);
};

struct RaceController;

// Once per frame while the race input is on: drain, refill, distance and the
// low-energy state.
struct EnergyDrainRoutine : ScriptIterator
{
    RaceController* owner;

    bool MoveNext_Impl();
};

// After a continue: 3 s of protection from obstacles.
struct ReviveRoutine : ScriptIterator
{
    bool MoveNext_Impl();
};

// The results screen's routine: the two reward payments, each waited for,
// then the race copied into the song's record and the player's record and
// the three stores saved.
struct RaceResultsRoutine : ScriptIterator
{
    // The behaviour the payments run on.
    OrvixEngine::MonoBehaviour* host;
    // The payment being waited for; null between payments.
    System::Collections::IEnumerator* pending;

    bool MoveNext_Impl();
    void CopyIntoRecords();
};

struct RaceController : OrvixEngine::MonoBehaviour
{
    using Color = OrvixEngine::Color;

    // Contacts of this collider never score.
    static System::String* SpecialColliderName() { return ORVIX_STR("RacerShieldZone"); }
    static System::String* LowEndProfileName() { return ORVIX_STR("LowEnd"); }
    static System::String* StandardProfileName() { return ORVIX_STR("Standard"); }
    // The delayed invoke's name of ChaserStep.
    static System::String* RefillInvokeName() { return ORVIX_STR("ChaserStep"); }
    // The tween kit's name of a holder's value.
    static System::String* TweenValueProperty() { return ORVIX_STR("value"); }
    // The debug panel's countdown seconds.
    static constexpr const char* CountdownFormat = "0.00";

    bool useDownloadedContent;
    bool testMode;
    bool noDrain;
    bool showDebugText;
    bool showRacerStats;
    bool effectLevelOverride;
    std::int32_t effectLevelIndex;
    bool playMode;
    bool skipFirstRun;
    OrvixEngine::GameObject* effectsRoot;
    float difficulty;
    float difficultyPerLevel;
    float obstacleDifficultyBonus;
    float obstacleBonusSeconds;
    float energyDuration;
    float lowEnergyMark;
    RecordList<SongEnergyDuration*>* songEnergyDurations;
    RecordList<WarningDelay*>* warningDelays;
    RecordList<SongBoostDuration*>* songBoostDurations;
    float refillTarget;
    float boostRefillTarget;
    float energyMax;
    float songEndRelief;
    Color burstColor;
    Color baseColor;
    Color obstacleFlashColor;
    Color sparkColor;
    Color shieldColor;
    // Level 0, level 1, levels 2 and 3.
    ScriptArray<Color>* tintColors;
    Color powerOverlayColor;
    ScriptArray<Color>* textColors;
    // Currency A and a non-owned item's tint.
    Color lockedColour;
    // Currency B.
    Color highlightColour;
    Color selectColour;
    Color fullSegmentColour;
    std::int32_t continueCount;
    std::int32_t restartCount;
    std::int32_t levelCostBase;
    float levelCostGrowth;
    float levelCostGrowthStep;
    float levelCostSecondFactor;
    RecordList<RacerEntry*>* racerEntries;
    EffectProfile* effectProfile;
    float savedEnergy;
    bool lowEnergyReported;
    bool energyOkReported;
    FloatHolder* speedHolder;
    FloatHolder* countdownHolder;
    FloatHolder* gateCountdownHolder;
    TweenKit::Sequence* boostSequence;
    TweenKit::Sequence* gateSequence;
    TweenKit::Sequence* countdownSequence;
    float savedSpeedFactor;
    float hitPercentOfSong;
    float hitPercentSoFar;
    std::int32_t hitBase;
    bool difficultyFrozen;
    float boostSpeed;
    // The table's meter levels before the per-level growth: RaceContext's
    // scaled levels are rebuilt from these, never scaled twice.
    RecordList<std::int32_t>* unscaledMeterLevels;

    void Ctor();

    // Engine messages: wake runs the set-up, start shows the debug panel.
    void Awake();
    void Start();

    // Set-up and race reset (the scene component's Begin and ResetComponent).
    void Setup();
    void ShowDebugPanel();
    ORVIX_VIRTUAL(ResetRace) void ResetRace_Impl();

    // Tuning (RaceControllerTuning.cpp).
    void ApplyRemoteSettings();
    std::int32_t LoadLevelForSong(std::int32_t songId);
    void LoadEnergyDuration(std::int32_t songId);
    void SetNoteCounts(std::int32_t kind0, std::int32_t kind1, std::int32_t obstacles);
    // RaceContext.meterLevels scaled for RaceContext.level; meterMax their sum.
    ORVIX_VIRTUAL(ComputeMeterMax) void ComputeMeterMax_Impl();

    // Scoring (RaceControllerScoring.cpp).
    void UpdateDifficulty(float bonus);
    void OnBeatObjectTouched(System::String* name, BeatEvent* beat);
    void OnNoteHit(BeatEvent* beat);
    void OnNoteMissed(BeatEvent* beat);
    void CutMeter(float percent);
    void UpdateHitPercentages(std::int32_t noteNumber);
    void ShowCountdown(float seconds);
    void MarkAllSongsDone();
    // The obstacle bonus has run out.
    void EndObstacleBonus();
    void UnfreezeDifficulty();
    void OnSongFinished(std::int32_t songId);

    // Energy, refill, boost and chaser timing (RaceControllerEnergy.cpp).
    System::Collections::IEnumerator* CreateEnergyDrainRoutine();
    // One frame of the drain routine.
    void EnergyStep(float frameTime);
    void SpendMeterSegment();
    void StartRefill();
    void StartCountdown(float seconds);
    void ShowCountdownProgress();
    void OnCountdownEnded();
    void StartBoost();
    void FollowBoostSpeed();
    void DrainBoostMeter();
    void AnnounceBoostWindDown();
    void OnBoostEnded();
    void SetChaserLane(RaceLane lane);
    void OnRacerLaneLeft(std::int32_t lane);
    void OnRacerLaneRight(std::int32_t lane);
    void ReportChaserLane();
    void ChaserStep();
    // The warning delay the chaser's next tick waits: 0, 1 or 2.
    std::int32_t PickWarningDelay();
    void OnFinishGate(System::String* colliderName, System::String* tag);
    void OnLoopGate(System::String* colliderName, System::String* tag);
    void TweenSpeedFactor(float target);
    void FollowSpeedHolder();
    void SetFullEnergy();
    bool GateTimerFlag();
    void ShowGateCountdown();
    void OnBoostTimerEnded();

    // Operations of the game states (RaceControllerStates.cpp), and the
    // two switches the controller asks the game flow for.
    void OnEnergyEmpty();
    void OnApplicationPause(bool paused);
    ORVIX_VIRTUAL(StartRaceInput) void StartRaceInput_Impl();
    ORVIX_VIRTUAL(StopRaceInput) void StopRaceInput_Impl();
    ORVIX_VIRTUAL(CancelBoost) void CancelBoost_Impl();
    ORVIX_VIRTUAL(StartBoostTimer) void StartBoostTimer_Impl(bool afterContinue);
    ORVIX_VIRTUAL(PauseTweens) void PauseTweens_Impl();
    ORVIX_VIRTUAL(ResumeTweens) void ResumeTweens_Impl();
    ORVIX_VIRTUAL(KillTweens) void KillTweens_Impl();
    bool IsFlawlessRun();
    System::Collections::IEnumerator* CreateReviveRoutine();

    // Race end and the results copy (RaceControllerResults.cpp). The end
    // reasons are compared by value.
    static System::String* RaceEndReasonFailed() { return ORVIX_STR("RaceFailed"); }
    static System::String* RaceEndReasonCompleted() { return ORVIX_STR("RaceCompleted"); }
    static System::String* RaceEndReasonGuided() { return ORVIX_STR("GuidedRunEnded"); }
    // The economy's item type and item id of a race's payments.
    static System::String* RaceRewardReason() { return ORVIX_STR("race_reward"); }
    static System::String* RaceRewardSource() { return ORVIX_STR("race_end"); }
    static System::String* NonFiniteHitPercentWarning()
    {
        return ORVIX_STR("Hit percentages not finite at the race end, sent as 0: ");
    }
    // The score and the two rewards into RaceContext, the racer's experience,
    // and the race-end design events of the reason.
    ORVIX_VIRTUAL(ProcessRaceEnd) void ProcessRaceEnd_Impl(System::String* reason);
    // The results screen starts it on itself (the host).
    System::Collections::IEnumerator* CreateResultsRoutine(OrvixEngine::MonoBehaviour* host);

    // Still running: neither finished, killed nor paused.
    static bool IsSequenceRunning(TweenKit::Sequence* sequence);
    // Clears and kills a sequence that exists and holds items.
    static void ClearAndKillFilled(TweenKit::Sequence* sequence);

    // The countdown's and the boost timer's durations, for their updates.
    float countdownDuration;
    float boostTimerDuration;
    // The meter when the boost started.
    std::int32_t boostStartMeter;
};
} // namespace Kelvandor
