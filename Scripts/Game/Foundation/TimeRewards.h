// The return rewards: at a few moments of the menu a chain of checks shows at
// most one popup, the welcome reward on the first start, a notice of newer
// content, a one-time notice, the day reward (milestones on the 7th, 15th and
// 30th calendar day after the first start, otherwise a daily rotation) or a
// conditional reward; closing it hands its rewards to the reward granter and
// runs the checks after it. Days are local calendar dates, so a daylight
// saving change never moves a day. The first start's date is kept under
// `startDateKey`. Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace Kelvandor
{
struct StoredTimestamp;
struct TimeRewards;

inline constexpr const char* DayRewardId7 = "day_7";
inline constexpr const char* DayRewardId15 = "day_15";
inline constexpr const char* DayRewardId30 = "day_30";

// The chain: the popup lock while it waits, then the checks.
struct TimeRewardsCheckRoutine : ScriptIterator
{
    TimeRewards* owner;
    float delay;

    bool MoveNext_Impl();
};

// What a closed popup continues with, after 0.4 s.
enum class TimeRewardsFollowUp : std::int32_t
{
    AfterWelcome = 0,
    AfterOneTimeNotice = 1,
    AfterDayReward = 2,
};

struct TimeRewardsFollowUpRoutine : ScriptIterator
{
    TimeRewards* owner;
    TimeRewardsFollowUp kind;

    bool MoveNext_Impl();
};

struct TimeRewards : OrvixEngine::MonoBehaviour
{
    static inline TimeRewards* instance;

    std::int32_t raceCounter;
    StoredTimestamp* startDate;
    System::String* startDateKey;

    void Ctor();
    // Loads the start date: the stored one, else now.
    void Awake();
    // Pause: the start date is stored; resume: reloaded once start-up is done.
    void OnApplicationPause(bool paused);
    void OnApplicationQuit();
    void SaveStartDate();
    TimeRewardsCheckRoutine* CheckRoutine(float delay);
    void ShowWelcomeReward();
    bool ShowVersionNotice();
    bool ShowOneTimeNotice();
    bool ShowDayReward();
    bool ShowConditionalReward();
    // The daily rotation's next place; an index past the list restarts at 0.
    std::int32_t NextDailyIndex();
    TimeRewardsFollowUpRoutine* FollowUp(TimeRewardsFollowUp kind);
    // Days with fraction since the first start; 0 without a time rewards
    // behaviour.
    static double DaysSinceStart();
};
} // namespace Kelvandor
