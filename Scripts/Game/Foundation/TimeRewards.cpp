#include "Scripts/Game/Foundation/TimeRewards.h"

#include "Scripts/Game/Foundation/GameClock.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/StoredTimestamp.h"

namespace Kelvandor
{
void TimeRewards::Ctor()
{
    startDate = ScriptNew<StoredTimestamp>();
    startDateKey = ORVIX_STR("KelvandorStartDate");
}

void TimeRewards::Awake()
{
    instance = this;
    ScriptNullCheck(startDate)->Refresh(startDateKey);
}

void TimeRewards::OnApplicationPause(bool paused)
{
    if (paused)
        SaveStartDate();
    else if (RaceContext::bootDone)
        ScriptNullCheck(startDate)->Refresh(startDateKey);
}

void TimeRewards::OnApplicationQuit()
{
    SaveStartDate();
}

void TimeRewards::SaveStartDate()
{
    StoredTimestamp::Save(startDateKey, ScriptNullCheck(startDate)->Value());
}

double TimeRewards::DaysSinceStart()
{
    TimeRewards* rewards = instance;
    if (rewards == nullptr || rewards->startDate == nullptr)
        return 0.0;
    const System::TimeSpan elapsed = GameClock::Now() - rewards->startDate->Value();
    return static_cast<double>(elapsed.get_Ticks()) /
           static_cast<double>(System::TimeSpan::kTicksPerDay);
}

namespace
{
ORVIX_SCRIPT_CLASS(TimeRewards, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_STATIC_FIELDS(instance);
    ORVIX_FIELDS(raceCounter, startDate, startDateKey);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Awake, OnApplicationPause, OnApplicationQuit, SaveStartDate, DaysSinceStart);
}
} // namespace
} // namespace Kelvandor
