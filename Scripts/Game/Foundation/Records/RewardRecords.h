// The reward configuration (the boot loader's fifth data table): the welcome
// reward, notices, daily and milestone rewards and the conditional rewards,
// each a reward item with its list of reward entries. Field-only.
#pragma once

#include "Scripts/Game/Foundation/Records/GameRecords.h"

namespace Kelvandor
{
// One grant: what it is (a currency id among others), how much, and for timed
// entries their interval.
struct RewardEntry : System::Object
{
    System::String* sourceLabel;
    System::String* id;
    std::int32_t amount;
    float intervalMinutes;

    void Ctor() {}
};

struct RewardItem : System::Object
{
    System::String* id;
    RecordList<RewardEntry*>* rewards;
    // Read by the reward popup only.
    System::String* title;
    System::String* body;
    RecordList<System::String*>* options;

    void Ctor() {}
};

struct RewardCondition : System::Object
{
    float threshold;
    std::int32_t level;
    std::int32_t days;

    void Ctor() {}
};

struct ConditionalRewardItem : RewardItem
{
    RewardCondition* condition;

    void Ctor() {}
};

struct RewardConfig : System::Object
{
    RewardItem* welcomeReward;
    RecordList<ConditionalRewardItem*>* versionNotices;
    RecordList<RewardItem*>* oneTimeNotices;
    RecordList<ConditionalRewardItem*>* conditionalRewards;
    RecordList<RewardItem*>* dailyRewards;
    RecordList<RewardItem*>* milestoneRewards;

    void Ctor() {}
};
} // namespace Kelvandor
