// The Game Center bodies found by their script names: arguments reach the
// bridge in their order, the local-player queries on this platform's
// unavailable GameKit, and a GcLeaderboard's native field from its load to
// Dispose.
#include "Classes/GameCenter/GameCenter.h"
#include "Classes/GameCenter/GameCenterCallbacks.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "tests/Classes/GameCenter/RecordingGameKit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace GameCenterBindingTests
{
// Stands in for the managed leaderboard: its one field holds the address of the native object,
// which the load bodies fill and Dispose clears.
struct GcLeaderboard : System::Object
{
    void* m_InternalLeaderboard;
};
} // namespace GameCenterBindingTests

namespace
{
using ScriptLeaderboard = GameCenterBindingTests::GcLeaderboard;

ORVIX_SCRIPT_CLASS(ScriptLeaderboard, "GameCenterBindingTests.dll", "GameCenterBindingTests")
{
    ORVIX_FIELDS(m_InternalLeaderboard);
}

// The prefix ends in the two colons, so the compiler joins it with the method literal that follows
// into one binding name. Both macros are undefined again after the slots.
#define GC_PLATFORM "OrvixEngine.SocialPlatforms.GameCenter.GameCenterPlatform::"
#define GC_LEADERBOARD "OrvixEngine.SocialPlatforms.GameCenter.GcLeaderboard::"
ScriptBinding<std::int32_t()> s_Authenticated(GC_PLATFORM "Internal_Authenticated()");
ScriptBinding<System::String*()> s_UserName(GC_PLATFORM "Internal_UserName()");
ScriptBinding<System::String*()> s_UserID(GC_PLATFORM "Internal_UserID()");
ScriptBinding<std::int32_t()> s_Underage(GC_PLATFORM "Internal_Underage()");
ScriptBinding<void(std::int64_t, System::String*)> s_ReportScore(GC_PLATFORM
                                                                 "Internal_ReportScore(System.Int64,System.String)");
ScriptBinding<void(System::String*, double)> s_ReportProgress(GC_PLATFORM
                                                              "Internal_ReportProgress(System.String,System.Double)");
ScriptBinding<void(ScriptArray<System::String*>*)> s_LoadUsers(GC_PLATFORM "Internal_LoadUsers(System.String[])");
ScriptBinding<void(System::String*, std::int32_t)> s_ShowSpecific(
    GC_PLATFORM "Internal_ShowSpecificLeaderboardUI(System.String,System.Int32)");
ScriptBinding<void()> s_ShowLeaderboard(GC_PLATFORM "Internal_ShowLeaderboardUI()");
// For an instance method the object comes first in the C++ signature but is not part of the
// managed parameter list in the name.
ScriptBinding<void(ScriptLeaderboard*, System::String*, std::int32_t, std::int32_t, std::int32_t, std::int32_t)>
    s_LeaderboardLoad(GC_LEADERBOARD "Internal_LoadScores(System.String,System.Int32,System.Int32,System.Int32,"
                                     "System.Int32)");
ScriptBinding<void(ScriptLeaderboard*, System::String*, std::int32_t, ScriptArray<System::String*>*)>
    s_LeaderboardLoadWithUsers(GC_LEADERBOARD "Internal_LoadScoresWithUsers(System.String,System.Int32,"
                                              "System.String[])");
ScriptBinding<std::int32_t(ScriptLeaderboard*)> s_Loading(GC_LEADERBOARD "Loading()");
ScriptBinding<void(ScriptLeaderboard*)> s_Dispose(GC_LEADERBOARD "Dispose()");
#undef GC_PLATFORM
#undef GC_LEADERBOARD

// The array is made at its final length and filled in the order of the list; an empty list gives
// an array of length zero.
ScriptArray<System::String*>* StringArray(std::initializer_list<const char*> texts)
{
    auto* array = ScriptArrayNew<System::String*>(static_cast<std::int64_t>(texts.size()));
    std::int32_t i = 0;
    for (const char* text : texts)
        array->At(i++) = ScriptStringNew(text);
    return array;
}

class GameCenterBindings : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterScriptBindings(); }
    void SetUp() override
    {
        // The state is global, so it is reset before and after each test; the kit itself is new
        // each time because GoogleTest builds a fresh fixture for every test.
        ResetGameCenterState();
        SetGameCenterSystemVersion("9.0");
        SetGameKit(&m_Kit);
    }
    void TearDown() override
    {
        // The kit is a member of the fixture, so the global pointer must be cleared before the
        // fixture is destroyed.
        SetGameKit(nullptr);
        SetGameCenterSystemVersion(nullptr);
        ResetGameCenterState();
        ClearGameCenterCallbacks();
    }
    RecordingGameKit m_Kit;
};

TEST_F(GameCenterBindings, ArgumentsReachTheBridgeInTheirOrder)
{
    // The shift needs a 64-bit one. The result has no bits in its low half, so a score cut to 32
    // bits would arrive as 0.
    s_ReportScore(std::int64_t{1} << 33, ScriptStringNew("board"));
    EXPECT_EQ(std::vector<std::string>{"board=8589934592"}, m_Kit.reportedScores);
    s_ReportProgress(ScriptStringNew("ach"), 12.5);
    // Reporting progress first makes the kit load the achievements, and that load is what is
    // counted here.
    EXPECT_EQ(1, m_Kit.achievementLoads);
    s_LoadUsers(StringArray({"G:1", "G:2"}));
    // Both IDs must arrive in a single request and in array order, not as one request each.
    ASSERT_EQ(1u, m_Kit.requestedPlayers.size());
    EXPECT_EQ((std::vector<std::string>{"G:1", "G:2"}), m_Kit.requestedPlayers[0]);
    s_ShowSpecific(ScriptStringNew("board"), 1);
    s_ShowLeaderboard();
    // The call without arguments reaches the same kit method with no board and the value 2.
    EXPECT_EQ((std::vector<std::string>{"board 1", "(none) 2"}), m_Kit.leaderboardScreens);

    m_Kit.authenticated = true;
    m_Kit.underage = true;
    // The name is known and the ID is not, so the two queries cannot be answered from the same
    // field.
    m_Kit.localPlayer = {std::string("Racer"), std::nullopt};
    EXPECT_EQ(1, s_Authenticated());
    EXPECT_EQ(1, s_Underage());
    EXPECT_EQ("Racer", ScriptStringToUTF8(s_UserName()));
    EXPECT_EQ("", ScriptStringToUTF8(s_UserID())) << "an unknown ID is empty, not null";
}

TEST_F(GameCenterBindings, OnThisPlatformTheLocalPlayerIsUnknown)
{
    // Takes away the recording kit that SetUp installed, so the queries have no kit of the test to
    // ask.
    SetGameKit(nullptr);
    EXPECT_EQ(0, s_Authenticated());
    EXPECT_EQ(0, s_Underage());
    EXPECT_EQ("", ScriptStringToUTF8(s_UserName()));
    EXPECT_EQ("", ScriptStringToUTF8(s_UserID()));
}

TEST_F(GameCenterBindings, ALeaderboardKeepsItsNativeObjectUntilDispose)
{
    auto* leaderboard = ScriptNew<ScriptLeaderboard>();
    // With no native object yet, the query answers 0 and does not fail.
    EXPECT_EQ(0, s_Loading(leaderboard));
    s_LeaderboardLoad(leaderboard, ScriptStringNew("board"), 1, 25, 0, 2);
    ASSERT_NE(nullptr, leaderboard->m_InternalLeaderboard);
    // The arguments 1, 25 end up as the range, 0 as the player scope and 2 as the time scope. The
    // load comes last, after the request is fully set up.
    EXPECT_EQ((std::vector<std::string>{"category board", "time 2", "player 0", "range 1,25", "load"}),
              m_Kit.leaderboards.back()->calls);
    EXPECT_EQ(1, s_Loading(leaderboard));
    // A second load replaces the first native object.
    s_LeaderboardLoadWithUsers(leaderboard, ScriptStringNew("board"), 0, StringArray({"G:1"}));
    // The newest kit leaderboard is at the back. It was created for a list of one player, which is
    // its first recorded call.
    EXPECT_EQ("players 1", m_Kit.leaderboards.back()->calls.front());
    EXPECT_EQ(1, s_Loading(leaderboard));
    s_Dispose(leaderboard);
    EXPECT_EQ(nullptr, leaderboard->m_InternalLeaderboard);
    // Back to the answer of a leaderboard that never loaded, because Dispose cleared the field.
    EXPECT_EQ(0, s_Loading(leaderboard));
    // A second Dispose finds the null field and has nothing to release; the test needs only that
    // it returns.
    s_Dispose(leaderboard);
}
} // namespace
