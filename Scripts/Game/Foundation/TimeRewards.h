// The return rewards' clock: the date of the first start, kept in the
// preferences under `startDateKey`, and the days since it. The menu states
// count the races into `raceCounter`. Main thread.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace Kelvandor
{
struct StoredTimestamp;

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
    // Days with fraction since the first start; 0 without a time rewards
    // behaviour.
    static double DaysSinceStart();
};
} // namespace Kelvandor
