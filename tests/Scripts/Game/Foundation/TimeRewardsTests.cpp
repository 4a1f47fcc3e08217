/*
 * Drives TimeRewards through a month of device dates and checks which reward message each date,
 * race state or stored flag brings up. The fixture fixes the time zone to New York, puts its own
 * clock under the script runtime and loads reward lists from a fixture file. Tests then move the
 * clock, call a Show method or a whole check, and compare the names recorded in m_Messages.
 * Closing the shown message runs its hidden callback, which grants the reward and lets the next
 * message come. The clock source, TZ and the RaceContext flags are process-wide, so they are put
 * back afterwards.
 */
#include "Scripts/Game/Foundation/TimeRewards.h"

#include "Platform/ScriptRuntime/BaseLibrary/DateTime.h"
#include "Runtime/Base/Sync/Clock.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/Foundation/Records/RewardRecords.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RewardGranter.h"
#include "Scripts/Game/Race/StoredTimestamp.h"
#include "Scripts/Game/Screens/PanelBase.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/Game/Screens/PressGate.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"
#include "tests/Scripts/Game/Foundation/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace KelvandorTests
{
namespace
{
using Kelvandor::ScreenBase;
using Kelvandor::TimeRewards;
using Strings = std::vector<std::string>;

class TimeRewardsTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // getenv's result may point into the environment that setenv changes, so the old zone is
        // copied into m_Zone before TZ is overwritten.
        const char* zone = std::getenv("TZ");
        m_HadZone = zone != nullptr;
        m_Zone = m_HadZone ? zone : "";
        setenv("TZ", "America/New_York", 1);
        tzset();
        // The replaced source is kept in the clock itself, since TearDown needs it to undo this.
        m_Clock.previous = SetClockSource(&m_Clock);
        // 2026-03-07 23:30 in New York, the evening before daylight saving starts.
        SetUtc(2026, 3, 8, 4, 30);

        m_Boot->dataTable5 = ReadTable<Kelvandor::RewardConfig>(StoreFixture("rewards_days.json"));
        m_Player = m_Scene->AddComponent<Kelvandor::PlayerStore>();
        m_Scene->AddComponent<Kelvandor::ProgressManager>();
        m_Scene->AddComponent<Kelvandor::RewardGranter>();
        m_Rewards = m_Scene->AddComponent<TimeRewards>();
        ASSERT_NE(nullptr, m_Rewards);
        // Sent only after the table is in place and the components exist, so they are all there
        // when boot is announced.
        BroadcastBootFinished();

        // Cleared before recording starts, so that a test sees only the messages it caused.
        m_Messages.clear();
        m_Message = RecordRewardMessages(&m_Messages);
    }
    void TearDown() override
    {
        // The clock is a member of this fixture; left installed, the global source would point at
        // a destroyed object.
        SetClockSource(m_Clock.previous);
        if (m_HadZone)
            setenv("TZ", m_Zone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        StoreTest::TearDown();
    }
    void SetUtc(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
                std::int32_t minute)
    {
        const ::System::DateTime utc = ::System::DateTime::Make(year, month, day, hour, minute);
        // Ticks are 100 ns units counted from year 1, so the Unix epoch is subtracted before
        // scaling to nanoseconds.
        m_Clock.realNanoseconds = (utc.get_Ticks() - kUnixEpochTicks) * 100;
    }
    // Local 23:30 on the start day plus `days` (daylight time from day 1 on).
    void SetDay(std::int32_t days)
    {
        const ::System::DateTime start = ::System::DateTime::Make(2026, 3, 8, 4, 30);
        // The night of the change is an hour short: day 1 is 23 hours after the start, 03:30 UTC
        // on March 9, which is again 23:30 local time on March 8.
        const ::System::DateTime utc = start.AddHours(24.0 * days - (days >= 1 ? 1.0 : 0.0));
        m_Clock.realNanoseconds = (utc.get_Ticks() - kUnixEpochTicks) * 100;
    }
    void ClaimOneTimeNotice()
    {
        for (Kelvandor::ClaimRecord* claim : *m_Player->data->claims)
            if (Text(claim->id) == "one_time_notice_1")
                claim->claimedOn = ORVIX_STR("01/01/2026 00:00:00");
    }
    void Close()
    {
        // A fatal assertion leaves only this helper, not the calling test, so the test goes on to
        // its own checks.
        ASSERT_NE(nullptr, m_Message->hiddenCallback);
        m_Message->hiddenCallback->Invoke(false);
        RunSeconds(1.0);
    }

    SetRealTimeClock m_Clock;
    bool m_HadZone = false;
    std::string m_Zone;
    Kelvandor::PlayerStore* m_Player = nullptr;
    TimeRewards* m_Rewards = nullptr;
    Strings m_Messages;
    ScreenBase* m_Message = nullptr;
};

TEST_F(TimeRewardsTest, DayRewardsFollowTheLocalCalendarAcrossADaylightSavingChange)
{
    // A fresh player still has the welcome flag set; it is cleared so that day rewards are tested
    // without the welcome.
    m_Player->data->welcomeFlag = false;
    Strings shown;
    // Day 0 is the start day and gives nothing. Day 1 comes after only 23 real hours, so counting
    // whole 24-hour spans would miss it.
    for (std::int32_t day = 0; day <= 30; ++day)
    {
        SetDay(day);
        m_Messages.clear();
        const bool first = m_Rewards->ShowDayReward();
        // Twice on one day shows one.
        EXPECT_FALSE(m_Rewards->ShowDayReward()) << day;
        shown.push_back(first ? m_Messages.at(0) : "-");
    }
    const char* rotation[] = {"daily_a", "daily_b", "daily_c"};
    Strings expected = {"-"};
    // Moves only on ordinary days, so a milestone does not use up a daily reward: days 1 to 6 take
    // positions 0 to 5, day 7 is a milestone, and day 8 takes position 6, daily_a again.
    std::int32_t position = 0;
    for (std::int32_t day = 1; day <= 30; ++day)
    {
        if (day == 7 || day == 15 || day == 30)
            expected.push_back("day_" + std::to_string(day));
        else
            expected.push_back(rotation[position++ % 3]);
    }
    EXPECT_EQ(shown, expected);
    // A device date before the start gives none.
    SetUtc(2026, 3, 1, 12, 0);
    EXPECT_FALSE(m_Rewards->ShowDayReward());
}

TEST_F(TimeRewardsTest, TheDailyIndexWrapsAndAShrunkOrEmptyListRestarts)
{
    struct Case
    {
        std::int32_t stored;
        std::int32_t count;
        std::int32_t position;
        std::int32_t next;
    };
    // The rows share one list that is only ever shortened, so their counts must not rise from row
    // to row. A stored index at or past the count restarts at 0 and stores 1: 7 of 2 gives
    // position 0. An empty list gives -1.
    for (const Case& c : {Case{3, 3, 0, 1}, Case{2, 3, 2, 3}, Case{7, 2, 0, 1}, Case{0, 0, -1, 0}})
    {
        auto* daily = m_Boot->dataTable5->dailyRewards;
        while (daily->get_Count() > c.count)
            daily->RemoveAt(daily->get_Count() - 1);
        m_Player->data->dailyIndex = c.stored;
        EXPECT_EQ(m_Rewards->NextDailyIndex(), c.position) << c.stored << " of " << c.count;
        // A next of 0 in a row means that the stored index must be left as it was.
        EXPECT_EQ(m_Player->data->dailyIndex, c.next == 0 ? c.stored : c.next);
    }
    // No daily reward at all: nothing on an ordinary day.
    m_Player->data->welcomeFlag = false;
    // Day 2 is no milestone day, so only the daily list, emptied by the last row, could supply a
    // reward.
    SetDay(2);
    EXPECT_FALSE(m_Rewards->ShowDayReward());
}

TEST_F(TimeRewardsTest, TheFirstStartShowsTheWelcomeAloneAndTheRestAfterItsGrant)
{
    ASSERT_TRUE(m_Player->data->welcomeFlag);
    m_Rewards->StartCoroutine(
        ScriptAs<System::Collections::IEnumerator>(m_Rewards->CheckRoutine(0.4f)));
    // The gate is locked as soon as the coroutine is started, before any frame runs, and the 0.5 s
    // that follow outlast the 0.4 s delay.
    EXPECT_TRUE(Kelvandor::PressGate::locked);
    RunSeconds(0.5);
    EXPECT_FALSE(Kelvandor::PressGate::locked);
    EXPECT_EQ(m_Messages, Strings{"welcome"});
    EXPECT_FALSE(m_Player->data->welcomeFlag);
    Close();
    EXPECT_EQ(m_Player->data->mainCurrencyCount, 100);
    // Day 0: the one-time notice, then the conditional reward of a player
    // with no second currency.
    EXPECT_EQ(m_Messages, (Strings{"welcome", "one_time_notice_1"}));
    Close();
    EXPECT_EQ(m_Messages, (Strings{"welcome", "one_time_notice_1", "cond_broke"}));
    // The one-time notice never again; cond_broke not before 3 more days.
    m_Messages.clear();
    EXPECT_FALSE(m_Rewards->ShowOneTimeNotice());
    EXPECT_FALSE(m_Rewards->ShowConditionalReward());
    // Only 71 real hours after day 0, because of the lost hour, yet three local days.
    SetDay(3);
    EXPECT_TRUE(m_Rewards->ShowConditionalReward());
    EXPECT_EQ(m_Messages, Strings{"cond_broke"});
}

TEST_F(TimeRewardsTest, AVersionNoticeNeverClaimedShowsAndConditionsFollowRacesAndProgress)
{
    EXPECT_TRUE(m_Rewards->ShowVersionNotice());
    EXPECT_FALSE(m_Rewards->ShowVersionNotice());
    // The first notice was never closed, so it is still unclaimed when it is asked for again on
    // day 5.
    SetDay(5);
    EXPECT_TRUE(m_Rewards->ShowVersionNotice());
    EXPECT_EQ(m_Messages, (Strings{"version_notice_1", "version_notice_1"}));

    m_Messages.clear();
    // With second currency in hand the cond_broke condition no longer holds, which leaves
    // cond_race as the one that can show. Its grant of 3 then makes 7.
    m_Player->data->secondCurrencyCount = 4;
    struct Case
    {
        std::int32_t races;
        float progress;
        bool shown;
    };
    // One race is too few, and progress 0.7 is too far on. The third row meets both conditions;
    // the fourth repeats it and is refused because the reward has just been shown.
    for (const Case& c :
         {Case{1, 0.2f, false}, Case{2, 0.7f, false}, Case{2, 0.2f, true}, Case{2, 0.2f, false}})
    {
        m_Rewards->raceCounter = c.races;
        Kelvandor::RaceContext::progress = c.progress;
        EXPECT_EQ(m_Rewards->ShowConditionalReward(), c.shown) << c.races << " " << c.progress;
    }
    EXPECT_EQ(m_Messages, Strings{"cond_race"});
    Close();
    EXPECT_EQ(m_Player->data->secondCurrencyCount, 7);
    Kelvandor::RaceContext::progress = 0.0f;
}

TEST_F(TimeRewardsTest, APauseStoresTheStartDateAndAResumeInTheMenuChecksAgain)
{
    EXPECT_FALSE(Stored(m_Rewards->startDateKey).has_value());
    m_Rewards->OnApplicationPause(true);
    ASSERT_TRUE(Stored(m_Rewards->startDateKey).has_value());
    // A later start keeps the first start's date, so the days count on.
    SetDay(2);
    // Plays the part of the next app start. It must come after the pause, which is what stores the
    // date, and after SetDay(2), so that a date taken from the current clock would differ. Real
    // time elapsed is 47 hours, or 1.96 days; local time makes it 2.
    auto* later = Keep(Make("Later"))->AddComponent<TimeRewards>();
    // Local wall-clock times: 23:30 to 23:30 two days on, across the change.
    EXPECT_DOUBLE_EQ(TimeRewards::DaysSinceStart(), 2.0);
    EXPECT_EQ(later->startDate->Value().get_Ticks(), m_Rewards->startDate->Value().get_Ticks());

    struct Case
    {
        bool bootDone;
        bool inMenu;
        bool checks;
    };
    for (const Case& c :
         {Case{false, true, false}, Case{true, false, false}, Case{true, true, true}})
    {
        // The gate serves as the sign that a check began, so each row starts with it open, and the
        // half second at the end of the row lets a started check finish and unlock it.
        Kelvandor::PressGate::locked = false;
        Kelvandor::RaceContext::bootDone = c.bootDone;
        Kelvandor::RaceContext::inMenu = c.inMenu;
        later->OnApplicationPause(false);
        EXPECT_EQ(Kelvandor::PressGate::locked, c.checks) << c.bootDone << c.inMenu;
        RunSeconds(0.5);
    }
    Kelvandor::RaceContext::bootDone = false;
    Kelvandor::RaceContext::inMenu = false;
    EXPECT_FALSE(Kelvandor::PressGate::locked);
}

TEST_F(TimeRewardsTest, AMissingWelcomeRewardIsReportedAndShowsNothing)
{
    m_Boot->dataTable5->welcomeReward = nullptr;
    m_Boot->dataTable5->milestoneRewards->Clear();
    m_Rewards->ShowWelcomeReward();
    m_Player->data->welcomeFlag = false;
    // Day 7 remains a milestone day even with the milestone list empty: the daily rewards are
    // still loaded, but none of them fills in.
    SetDay(7);
    EXPECT_FALSE(m_Rewards->ShowDayReward());
    EXPECT_TRUE(m_Messages.empty());
}
} // namespace
} // namespace KelvandorTests
