// The social API's data: the defaults of new objects and the conversions of
// the Game Center records (a score's halves joined back, the friend flag, the
// dates counted from 1970, a bad index of the profile list).
#include "Scripts/OrvixEngine/SocialPlatforms/GameCenter/GameCenterRecords.h"
#include "Scripts/OrvixEngine/SocialPlatforms/SocialData.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace
{
using OrvixEngine::SocialPlatforms::LeaderboardTimeScope;
using OrvixEngine::SocialPlatforms::LeaderboardUserScope;
using OrvixEngine::SocialPlatforms::SocialAchievement;
using OrvixEngine::SocialPlatforms::SocialLeaderboard;
using OrvixEngine::SocialPlatforms::SocialUserProfile;
using OrvixEngine::SocialPlatforms::SocialUserState;
namespace GameCenter = OrvixEngine::SocialPlatforms::GameCenter;

// Fills native Game Center records by hand, passes them through the GameCenter converters and
// compares the script objects that come out; the remaining checks look at the defaults of newly
// constructed objects. The script bindings are registered once, before the first test of the
// suite. Score records come from SplitScore, which cuts a 64-bit value into the two words that
// ToScore has to join again.
class SocialData : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterScriptBindings(); }
};

// The native writer's split: the low 32 bits, and the value shifted right by 32.
GcScoreData SplitScore(std::int64_t value)
{
    // Zeroes what is not set below, so the date stays 0 until a test fills it in.
    GcScoreData data{};
    data.category = ScriptStringNew("board");
    // Going through unsigned types keeps exactly the low 32 bits. The field itself is signed, so
    // 0x80000000 is stored as -2147483648.
    data.valueLow = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
    // The shift carries the sign into the high word: -2 is split into high -1 and low -2.
    data.valueHigh = static_cast<std::int32_t>(value >> 32);
    data.playerID = ScriptStringNew("G:1");
    data.formattedValue = ScriptStringNew("1 pt");
    data.rank = 4;
    return data;
}

TEST_F(SocialData, AScoreJoinsTheHalvesTheWriterSplit)
{
    // A low word with its top bit set is negative as a 32-bit field. A join that sign-extended it
    // would turn 0x80000000 (high 0) into -2147483648, so such low words appear under zero,
    // positive and negative high words.
    const std::int64_t values[] = {
        0,
        1,
        0x7FFFFFFF,
        0x80000000,                    // low word's top bit set
        0xFFFFFFFF,
        (std::int64_t{1} << 40) | 0x80000001,
        -1,
        -2,
        -(std::int64_t{1} << 40) + 0x80000000,
        std::numeric_limits<std::int64_t>::min(),
        std::numeric_limits<std::int64_t>::max(),
    };
    for (const std::int64_t value : values)
    {
        OrvixEngine::SocialPlatforms::SocialScore* score = GameCenter::ToScore(SplitScore(value));
        EXPECT_EQ(value, score->get_value()) << value;
        EXPECT_EQ("board", ScriptStringToUTF8(score->get_leaderboardID()));
        EXPECT_EQ("G:1", ScriptStringToUTF8(score->m_UserID));
        EXPECT_EQ(4, score->m_Rank);
    }
}

TEST_F(SocialData, OnlyAFriendFlagOfOneMakesAFriend)
{
    // 2 and -1 tell a comparison with one apart from a plain non-zero test, which would accept
    // both.
    const struct
    {
        std::int32_t flag;
        bool isFriend;
    } cases[] = {{0, false}, {1, true}, {2, false}, {-1, false}};
    for (const auto& c : cases)
    {
        GcUserProfileData data{};
        data.userName = ScriptStringNew("Ann");
        data.userID = ScriptStringNew("G:7");
        data.isFriend = c.flag;
        SocialUserProfile* profile = GameCenter::ToUserProfile(data);
        EXPECT_EQ(c.isFriend, profile->get_isFriend()) << c.flag;
        EXPECT_EQ(SocialUserState::Offline, profile->get_state());
        EXPECT_EQ("Ann", ScriptStringToUTF8(profile->get_userName()));
        EXPECT_EQ("G:7", ScriptStringToUTF8(profile->get_id()));
    }
}

TEST_F(SocialData, DatesCountFrom1970AndANewAchievementWasNeverReported)
{
    // Ten percent progress alone must set neither the completed nor the hidden flag.
    auto* fresh = ScriptNew<SocialAchievement>(ScriptStringNew("first"), 10.0);
    EXPECT_EQ(0, fresh->get_lastReportedDate().get_Ticks()) << "the minimum date, not 1970";
    EXPECT_FALSE(fresh->get_completed());
    EXPECT_FALSE(fresh->get_hidden());
    EXPECT_EQ(0, ScriptNew<SocialAchievement>()->get_lastReportedDate().get_Ticks());

    const std::int64_t ticksTo1970 = System::DateTime::Make(1970, 1, 1).get_Ticks();
    // Here any non-zero flag counts as true, hence hidden = 2, unlike the friend flag. The -86400
    // seconds are one day before 1970 and show that the sign survives the conversion.
    const struct
    {
        std::int32_t seconds;
        std::int32_t completed;
        std::int32_t hidden;
    } cases[] = {{0, 0, 0}, {1400000000, 1, 2}, {-86400, 0, 1}};
    for (const auto& c : cases)
    {
        GcAchievementData data{ScriptStringNew("a"), 55.5, c.completed, c.hidden, c.seconds};
        SocialAchievement* achievement = GameCenter::ToAchievement(data);
        // Widening the seconds first keeps the product in 64 bits; even twice 1400000000 would
        // overflow 32 bits.
        EXPECT_EQ(ticksTo1970 + std::int64_t{c.seconds} * System::TimeSpan::kTicksPerSecond,
                  achievement->get_lastReportedDate().get_Ticks())
            << c.seconds;
        EXPECT_EQ(c.completed != 0, achievement->get_completed());
        EXPECT_EQ(c.hidden != 0, achievement->get_hidden());
        EXPECT_EQ(55.5, achievement->get_percentCompleted());
    }
    // Scores carry their own date field, so the conversion from 1970 is checked for them
    // separately.
    GcScoreData score = SplitScore(3);
    score.date = 1500000000;
    EXPECT_EQ(ticksTo1970 + std::int64_t{1500000000} * System::TimeSpan::kTicksPerSecond,
              GameCenter::ToScore(score)->m_Date.get_Ticks());
}

TEST_F(SocialData, ANewLeaderboardAsksForTheTopTenOfAllTime)
{
    auto* board = ScriptNew<SocialLeaderboard>();
    // The range starts at rank 1, not 0, so a count of 10 covers ranks 1 to 10.
    EXPECT_EQ(1, board->get_range().from);
    EXPECT_EQ(10, board->get_range().count);
    EXPECT_EQ(LeaderboardUserScope::Global, board->get_userScope());
    EXPECT_EQ(LeaderboardTimeScope::AllTime, board->get_timeScope());
    EXPECT_EQ(0, board->m_Scores->Length());
    EXPECT_EQ(0, board->GetUserFilter()->Length());
    EXPECT_EQ(0u, board->m_MaxRange);
    EXPECT_FALSE(board->m_Loading);
    // ASSERT stops the test here on null, because the next lines dereference the pointer.
    ASSERT_NE(nullptr, board->m_LocalUserScore);
    EXPECT_EQ(0, board->m_LocalUserScore->get_value());
    EXPECT_EQ(-1, board->m_LocalUserScore->m_Rank);
    // The texts are compared, so the two IDs need not be the same string object.
    EXPECT_EQ(ScriptStringToUTF8(board->get_id()), ScriptStringToUTF8(board->m_LocalUserScore->get_leaderboardID()));
}

TEST_F(SocialData, AProfileOutsideTheListIsLoggedAndDropped)
{
    // With two slots the valid indices are 0 and 1, which makes 2 the first one past the end.
    auto* list = ScriptArrayNew<SocialUserProfile*>(2);
    GcUserProfileData data{};
    data.userName = ScriptStringNew("Ann");
    data.isFriend = 1;
    {
        // The block limits the capture to the two rejected calls, each of which must log one
        // message.
        ReportCapture reports;
        GameCenter::AddToArray(data, list, 2);
        GameCenter::AddToArray(data, list, -1);
        EXPECT_EQ(2u, reports.Messages().size());
    }
    EXPECT_EQ(nullptr, list->At(0));
    EXPECT_EQ(nullptr, list->At(1));
    // The last valid index must still be stored after the rejected calls.
    GameCenter::AddToArray(data, list, 1);
    ASSERT_NE(nullptr, list->At(1));
    EXPECT_TRUE(list->At(1)->get_isFriend());

    // A missing array is treated differently from a bad index: it raises a script exception
    // instead of logging.
    ScriptArray<SocialUserProfile*>* none = nullptr;
    EXPECT_THROW(GameCenter::AddToArray(data, none, 0), ZolvacExceptionWrapper);
}
} // namespace
