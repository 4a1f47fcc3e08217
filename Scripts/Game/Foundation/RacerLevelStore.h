// Every racer's experience, one record per catalogue racer saved as JSON
// under its own key, and the level table of the current racer (the catalogue
// racer at ProgressManager.selectedRacer): each level's experience cost, its
// shop price and the total experience at which it is reached, built once per
// racer while the game runs from the race controller's level-cost tuning.
// One component of the start scene, reached through `Instance`. Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Dictionary.h"
#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Scripts/Game/Foundation/Records/GameRecords.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace Kelvandor
{
// The saved text's root object.
struct RacerStatsData : System::Object
{
    System::String* version;
    RecordList<RacerStats*>* racers;

    void Ctor() {}
};

// One level of a racer's table; not saved.
struct LevelStep : System::Object
{
    std::int32_t level;
    System::Object* levelRef;
    std::int32_t xpCost;
    std::int32_t levelPrice;
    // 0 for levels at or below the racer's base level.
    std::int32_t cumulativeXp;

    void Ctor() {}
};

struct RacerLevelLoadRoutine;

struct RacerLevelStore : OrvixEngine::MonoBehaviour
{
    using StepList = RecordList<LevelStep*>;
    using StepMap = System::Collections::Generic::Dictionary<System::String*, StepList*>;

    static inline RacerLevelStore* Instance;

    RacerStatsData* data;
    StepList* currentSteps;
    StepMap* stepsByRacer;
    StepList* levelUpSteps;

    static System::String* RacerStoreKey() { return ORVIX_STR("RacerLevels"); }
    static System::String* StatsVersion() { return ORVIX_STR("1"); }

    void Ctor();
    void Awake();
    void OnContentReady();
    // Waits 0.2 s, then loads, synchronises and saves.
    RacerLevelLoadRoutine* LoadRoutine();
    void OnRacerSelected(std::int32_t index);
    // A new empty list, then the saved text when there is one.
    void Load();
    void SyncWithCatalogue();
    void Save();
    static void WriteText(System::String* text);
    static System::String* ReadText();
    RacerStats* GetCurrentRacerStats();
    void BuildSteps();
    std::int32_t XpCost(std::int32_t level);
    std::int32_t LevelPrice(std::int32_t level);
    LevelStep* GetCurrentStep();
    std::int32_t GetCurrentLevel();
    std::int32_t GetNextLevel();
    LevelStep* GetNextStep();
    bool IsMaxLevel();
    float GetLevelProgress();
    StepList* GetStepsBetween(std::int32_t low, std::int32_t high);
    void SetLevelUpSteps(StepList* steps);
    bool IsMultiLevelUp();
};

struct RacerLevelLoadRoutine : ScriptIterator
{
    RacerLevelStore* store;

    bool MoveNext_Impl();
};
} // namespace Kelvandor
