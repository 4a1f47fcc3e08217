// The race tuning table (the boot loader's second data table): scoring,
// rewards, lanes, energy, refill, the reward granter's entries and the racers.
// JSON keys are the field names. Field-only.
#pragma once

#include "Scripts/Game/Foundation/Records/GameRecords.h"

#include <cstdint>

namespace Kelvandor
{
struct RacerEntry;
struct RewardEntry;

struct MeterTuning : System::Object
{
    std::int32_t meterPerHit;
    float multiplierStep;
    std::int32_t comboPerLevel;
    // Read by the combo popup only.
    std::int32_t comboMilestoneStep;
    RecordList<std::int32_t>* meterLevels;
    float meterGrowth;
    float missPenaltyPercent;
    float obstaclePenaltyPercent;

    void Ctor() {}
};

struct RewardTuning : System::Object
{
    float rewardPerHit;
    float secondaryRewardPerHit;
    float comboDivisor;
    float comboRewardFactor;

    void Ctor() {}
};

struct LaneTuning : System::Object
{
    float laneSwitchBase;
    float laneSwitchStep;
    std::int32_t effectComboStep;

    void Ctor() {}
};

// A song's seconds of full energy at difficulty 0.
struct SongEnergyDuration : System::Object
{
    std::int32_t songId;
    float seconds;

    void Ctor() {}
};

// One choice of the chaser's tick: its delay and its weight.
struct WarningDelay : System::Object
{
    float delay;
    std::int32_t weight;

    void Ctor() {}
};

// A song's two loop-gate boost timer durations.
struct SongBoostDuration : System::Object
{
    std::int32_t songId;
    float firstSeconds;
    float secondSeconds;

    void Ctor() {}
};

struct EnergyTuning : System::Object
{
    RecordList<SongEnergyDuration*>* songEnergyDurations;
    float difficultyPerLevel;
    float obstacleDifficultyBonus;
    float obstacleBonusSeconds;
    float lowEnergyMark;
    float energyMax;
    float songEndRelief;
    RecordList<WarningDelay*>* warningDelays;
    RecordList<SongBoostDuration*>* songBoostDurations;

    void Ctor() {}
};

struct RefillTuning : System::Object
{
    float refillTarget;
    // Read by nothing.
    std::int32_t refillSteps;
    float boostRefillTarget;

    void Ctor() {}
};

struct RacerTuning : System::Object
{
    std::int32_t levelCostBase;
    float levelCostGrowth;
    float levelCostGrowthStep;
    float levelCostSecondFactor;
    RecordList<RacerEntry*>* racerEntries;

    void Ctor() {}
};

struct RaceTuningTable : System::Object
{
    MeterTuning* meter;
    RewardTuning* rewards;
    LaneTuning* lanes;
    EnergyTuning* energy;
    RefillTuning* refill;
    // The reward granter's.
    RecordList<RewardEntry*>* rewardEntries;
    RacerTuning* racers;
    // The continue offer's base price, which the economy keeps.
    float continuePriceBase;
    // Combo per theme level, read by the theme manager.
    std::int32_t themeStep;

    void Ctor() {}
};
} // namespace Kelvandor
