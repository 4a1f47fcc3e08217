// Dates kept in the preferences, in two zones: the 64-bit forms of one
// instant, save and load of local times on both sides of a daylight-saving
// change, the fallback for nothing stored and for a bad text, minutes from
// now, the game clock following the engine's real-time clock, and the date
// text the claims use.
#include "Scripts/Game/Race/StoredTimestamp.h"

#include "Runtime/Base/Sync/Clock.h"
#include "Scripts/Game/Foundation/GameClock.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"
#include "tests/Scripts/Game/Foundation/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace
{
using namespace KelvandorTests;
using Kelvandor::GameClock;
using Kelvandor::StoredTimestamp;
using System::DateTime;
using System::DateTimeKind;

// Runs every test once per zone, with the zone's name as the parameter. The TZ variable and the
// clock source belong to the whole process, so SetUp remembers both and TearDown puts them back.
class StoredTimestampTest : public StoreTest, public ::testing::WithParamInterface<const char*>
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // The value is copied into m_Zone before setenv runs, because setenv may invalidate the
        // pointer getenv returned. m_HadZone tells an unset variable from an empty one, which a
        // string alone can't.
        const char* zone = std::getenv("TZ");
        m_HadZone = zone != nullptr;
        m_Zone = m_HadZone ? zone : "";
        setenv("TZ", GetParam(), 1);
        // Makes the C library take up the changed TZ; the same call is needed after the variable
        // is restored.
        tzset();
        // The former clock is kept for two uses: m_Clock passes monotonic time through to it, and
        // TearDown installs it again.
        m_Clock.previous = SetClockSource(&m_Clock);
    }
    void TearDown() override
    {
        // m_Clock is a member, so it must stop being the clock source before the fixture is
        // destroyed.
        SetClockSource(m_Clock.previous);
        if (m_HadZone)
            setenv("TZ", m_Zone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        StoreTest::TearDown();
    }
    void SetRealTime(DateTime utc)
    {
        // A tick is 100 ns. For 2020-01-01 the difference is 637134336000000000 -
        // 621355968000000000 = 15778368000000000 ticks, which gives 1577836800000000000 ns since
        // 1970.
        m_Clock.realNanoseconds = (utc.get_Ticks() - kUnixEpochTicks) * 100;
    }
    static DateTime Utc(std::int32_t year, std::int32_t month, std::int32_t day,
                        std::int32_t hour = 0, std::int32_t minute = 0)
    {
        // SpecifyKind only labels the value as UTC; the ticks are not shifted by the zone.
        return DateTime::SpecifyKind(DateTime::Make(year, month, day, hour, minute),
                                     DateTimeKind::Utc);
    }
    bool NewYork() const { return std::string(GetParam()) == "America/New_York"; }

    SetRealTimeClock m_Clock;
    bool m_HadZone = false;
    std::string m_Zone;
};

TEST_P(StoredTimestampTest, OneInstantHasTheSameTicksUtcBinaryAndLocalBinaryInEveryZone)
{
    const DateTime utc = Utc(2020, 1, 1);
    EXPECT_EQ(637134336000000000LL, utc.get_Ticks());
    // The UTC form is the ticks plus 2^62 as the kind mark: 637134336000000000 +
    // 4611686018427387904.
    EXPECT_EQ(5248820354427387904LL, utc.ToBinary());
    const DateTime local = utc.ToLocalTime();
    EXPECT_EQ(DateTimeKind::Local, local.get_Kind());
    // New York is five hours behind in January, so midnight UTC is 19:00 on the day before.
    EXPECT_EQ(NewYork() ? 19 : 0, local.get_Hour());
    // The local form holds the UTC ticks under the sign bit: -9223372036854775808 +
    // 637134336000000000. That is why one number is expected in both zones although the local
    // ticks differ.
    EXPECT_EQ(-8586237700854775808LL, local.ToBinary());
    const DateTime back = DateTime::FromBinary(local.ToBinary());
    EXPECT_EQ(DateTimeKind::Local, back.get_Kind());
    EXPECT_EQ(local.get_Ticks(), back.get_Ticks());
    EXPECT_EQ(utc.get_Ticks(), back.ToUniversalTime().get_Ticks());
    EXPECT_EQ(DateTimeKind::Utc, DateTime::FromBinary(utc.ToBinary()).get_Kind());
    // The same ticks under another kind compare equal, so an equality check alone doesn't prove
    // the kind; the tests check get_Kind separately.
    EXPECT_TRUE(utc == DateTime::SpecifyKind(utc, DateTimeKind::Local)) << "kinds do not compare";
}

TEST_P(StoredTimestampTest, SavedLocalTimesLoadAsTheSameInstantInLocalTimeAcrossADaylightChange)
{
    System::String* key = ORVIX_STR("test.timestamp");
    // Before and after the 2021 spring change, and after the autumn one.
    for (const DateTime utc : {Utc(2021, 3, 14, 6, 30), Utc(2021, 3, 14, 7, 30),
                               Utc(2021, 7, 1, 12, 0), Utc(2021, 11, 7, 7, 15)})
    {
        // In New York the four instants are 01:30 standard time, 03:30 daylight time, 08:00
        // daylight time and 02:15 standard time. A fixed offset would get some of them wrong.
        const DateTime local = utc.ToLocalTime();
        StoredTimestamp::Save(key, local);
        EXPECT_EQ(std::to_string(local.ToBinary()), Stored(key).value_or(""));
        // MinValue is the fallback, so a load that failed would show up at once in the kind and
        // the ticks.
        const DateTime loaded = StoredTimestamp::Load(key, DateTime::MinValue);
        EXPECT_EQ(DateTimeKind::Local, loaded.get_Kind());
        EXPECT_EQ(local.get_Ticks(), loaded.get_Ticks());
        EXPECT_EQ(utc.get_Ticks(), loaded.ToUniversalTime().get_Ticks());
    }
    if (NewYork())
    {
        // Clocks there jump at 07:00 UTC, from 02:00 to 03:00, so these instants an hour apart
        // read two hours apart.
        EXPECT_EQ(1, Utc(2021, 3, 14, 6, 30).ToLocalTime().get_Hour());
        EXPECT_EQ(3, Utc(2021, 3, 14, 7, 30).ToLocalTime().get_Hour()) << "02:00 is skipped";
    }
}

TEST_P(StoredTimestampTest, NothingStoredOrABadTextGivesTheFallbackAndABadTextOneReport)
{
    const DateTime fallback = Utc(2022, 5, 6);
    EXPECT_EQ(fallback, StoredTimestamp::Load(ORVIX_STR("test.never"), fallback));
    // A stored "0" is treated like a missing entry and does not come back as the date with zero
    // ticks.
    Store(ORVIX_STR("test.zero"), "0");
    EXPECT_EQ(fallback, StoredTimestamp::Load(ORVIX_STR("test.zero"), fallback));
    // Respectively: no number, digits with a tail, a value above the 64-bit range, a hexadecimal
    // form, and 2^62 - 1, which fits 64 bits but lies beyond the last tick a DateTime can hold.
    for (const char* bad : {"soon", "12:30", "99999999999999999999", "0x10", "4611686018427387903"})
    {
        Store(ORVIX_STR("test.bad"), bad);
        // A new capture for each text, so the count of one belongs to this load alone.
        ReportCapture capture;
        EXPECT_EQ(fallback, StoredTimestamp::Load(ORVIX_STR("test.bad"), fallback)) << bad;
        EXPECT_EQ(1, capture.CountContaining("test.bad")) << bad;
        EXPECT_EQ(bad, Stored(ORVIX_STR("test.bad")).value_or("")) << "the text stays";
    }
}

TEST_P(StoredTimestampTest, TheGameClockFollowsTheRealTimeClockAndRefreshAndMinutesFromNowReadIt)
{
    SetRealTime(Utc(2020, 1, 1));
    const DateTime now = GameClock::Now();
    EXPECT_EQ(DateTimeKind::Local, now.get_Kind());
    EXPECT_EQ(Utc(2020, 1, 1).ToLocalTime().get_Ticks(), now.get_Ticks());
    // At midnight UTC on 1 January it is still 31 December in New York.
    EXPECT_EQ(NewYork() ? 31 : 1, now.get_Day());

    auto* stamp = ScriptNew<StoredTimestamp>();
    System::String* key = ORVIX_STR("test.gift");
    stamp->Refresh(key);
    EXPECT_EQ(now.get_Ticks(), stamp->Value().get_Ticks()) << "nothing stored: now";
    // A copy of all preferences, compared after both SetMinutesFromNow calls to show that they
    // change only the object in memory and store nothing under the key.
    const auto before = m_Prefs.values;
    stamp->SetMinutesFromNow(key, 90.0f);
    EXPECT_EQ(now.get_Ticks() + 90LL * 60 * 10000000, stamp->Value().get_Ticks());
    // 0.00001 minutes is 0.6 ms, which rounds to 1 ms, or 10000 ticks.
    stamp->SetMinutesFromNow(key, 0.00001f);
    EXPECT_EQ(now.get_Ticks() + 10000, stamp->Value().get_Ticks()) << "whole milliseconds";
    EXPECT_EQ(before, m_Prefs.values);

    // With a date stored under the key, Refresh must take it and no longer fall back to the
    // current time.
    StoredTimestamp::Save(key, Utc(2030, 2, 3).ToLocalTime());
    stamp->Refresh(key);
    EXPECT_EQ(Utc(2030, 2, 3).ToLocalTime().get_Ticks(), stamp->Value().get_Ticks());

    // Moves the real-time clock on by three hours; the game clock must show the same step without
    // being told.
    SetRealTime(Utc(2020, 1, 1, 3));
    EXPECT_EQ(3LL * 3600 * 10000000, (GameClock::Now() - now).get_Ticks());
    UnloadScene();
    EXPECT_EQ(GameClock::s_Instance, GameClock::Ensure()) << "kept across scene loads";
}

TEST_P(StoredTimestampTest, TheDefaultDateTextParsesBackAndOtherTextsAreRefused)
{
    EXPECT_EQ("01/01/0001 00:00:00", Text(DateTime(DateTime::MinValue).ToString_Impl()));
    // A leap day with different hour, minute and second values, so that swapped fields would be
    // noticed.
    DateTime date = DateTime::Make(2024, 2, 29, 23, 59, 58);
    EXPECT_EQ(date, DateTime::Parse(date.ToString_Impl()));
    EXPECT_EQ(DateTime::MinValue, DateTime::Parse(ORVIX_STR("01/01/0001 00:00:00")));
    // The form is strict, month first. Refused are an empty text, year-first order, 30 February,
    // month 13, hour 24, a letter among the seconds and a leading space.
    for (const char* bad : {"", "2024-02-29 23:59:58", "02/30/2024 00:00:00", "13/01/2024 00:00:00",
                            "01/01/2024 24:00:00", "01/01/2024 00:00:0x", " 01/01/2024 00:00:00"})
        EXPECT_EQ("System.FormatException",
                  RaisedClass([&] { DateTime::Parse(ScriptStringNew(bad)); }))
            << bad;
}

// GoogleTest allows only letters, digits and underscores in test names, so the slash in
// "America/New_York" can't be used and each zone gets a plain name.
INSTANTIATE_TEST_SUITE_P(Zones, StoredTimestampTest, ::testing::Values("UTC", "America/New_York"),
                         [](const auto& zone)
                         { return std::string(zone.param) == "UTC" ? "Utc" : "NewYork"; });
} // namespace
