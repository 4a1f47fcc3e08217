// The Game Center platform end to end: script requests through the bindings
// and the shell's bridge to a recording GameKit, whose completions (on the
// main thread or a worker) reach the script callbacks only at the per-frame
// drain, on the main thread; the static state the results fill; the checks
// of the signed-in user; leaderboard requests and their loading flag.
#include "Scripts/OrvixEngine/SocialPlatforms/GameCenter/GameCenterPlatform.h"
#include "Scripts/OrvixEngine/SocialPlatforms/GameCenter/GcLeaderboard.h"
#include "Scripts/OrvixEngine/SocialPlatforms/SocialService.h"

#include "Classes/GameCenter/GameCenter.h"
#include "Classes/GameCenter/GameCenterCallbacks.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Runtime/Base/Sync/ThreadId.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Mono/MonoManager.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "tests/Classes/GameCenter/RecordingGameKit.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using OrvixEngine::SocialPlatforms::ActiveSocialPlatform;
using OrvixEngine::SocialPlatforms::LeaderboardTimeScope;
using OrvixEngine::SocialPlatforms::LeaderboardUserScope;
using OrvixEngine::SocialPlatforms::SocialAchievement;
using OrvixEngine::SocialPlatforms::SocialAchievementDescription;
using OrvixEngine::SocialPlatforms::SocialAchievementDescriptionsCallback;
using OrvixEngine::SocialPlatforms::SocialAchievementsCallback;
using OrvixEngine::SocialPlatforms::SocialLeaderboard;
using OrvixEngine::SocialPlatforms::SocialLocalUser;
using OrvixEngine::SocialPlatforms::SocialRange;
using OrvixEngine::SocialPlatforms::SocialResultCallback;
using OrvixEngine::SocialPlatforms::SocialService;
using OrvixEngine::SocialPlatforms::SocialUserProfile;
using OrvixEngine::SocialPlatforms::GameCenter::GameCenterPlatform;
using OrvixEngine::SocialPlatforms::GameCenter::GcLeaderboard;

// What the script callbacks heard, each marked when off the main thread.
std::vector<std::string> g_Heard;

// The suffix becomes part of the text, so the exact comparisons in the tests also check the
// thread. The list has no lock; worker threads are joined before the test reads it.
void Hear(const std::string& what)
{
    g_Heard.push_back(what + (CurrentThreadIsMainThread() ? "" : " (off the main thread!)"));
}

// The swap empties the list, so a callback is reported once. Without a drain of its own, this
// shows what was called directly inside a request.
std::vector<std::string> TakeHeard()
{
    std::vector<std::string> heard;
    heard.swap(g_Heard);
    return heard;
}

// One frame's drain; what the scripts heard in it.
std::vector<std::string> Frame()
{
    // The result also includes anything heard since the last TakeHeard. A test that must tell a
    // direct answer from a drained one therefore calls TakeHeard first.
    DrainGameCenterCallbacks();
    return TakeHeard();
}

// The lambda keeps the pointer, not a copy of the text, so the name must outlive the callback. The
// tests pass string literals. A success of "score" is heard as "score true".
SocialResultCallback* ResultCallback(const char* name)
{
    return ScriptLambda<SocialResultCallback>([name](bool ok) { Hear(std::string(name) + (ok ? " true" : " false")); });
}

// Records just the number of entries, as in "achievements 0", so an empty result can be told from
// no call at all.
SocialAchievementsCallback* AchievementsCallback()
{
    return ScriptLambda<SocialAchievementsCallback>(
        [](ScriptArray<SocialAchievement*>* achievements)
        { Hear("achievements " + std::to_string(achievements->Length())); });
}

SocialAchievementDescriptionsCallback* DescriptionsCallback()
{
    return ScriptLambda<SocialAchievementDescriptionsCallback>(
        [](ScriptArray<SocialAchievementDescription*>* descriptions)
        { Hear("descriptions " + std::to_string(descriptions->Length())); });
}

// Waits for the thread to end, so whatever the work queued is there when the function returns.
// This also lets the work capture locals by reference.
void RunOnOtherThread(const std::function<void()>& work)
{
    std::thread worker(work);
    worker.join();
}

// Puts a recording GameKit and graphics device behind the real bindings, and resets the platform's
// static state around each test. Tests start requests, complete them by hand through m_Kit, then
// call Frame to let the results through.
class GameCenterPlatformTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterScriptBindings(); }
    void SetUp() override
    {
        // The bridge and its callback queue are global and outlive a test, so both are emptied
        // before the new kit goes in.
        ResetGameCenterState();
        ClearGameCenterCallbacks();
        SetGameCenterSystemVersion("9.3");
        SetGameKit(&m_Kit);
        // Photos and profile images become textures, which need a device.
        SetGfxDevice(&m_Device);
        SetRealGfxDevice(&m_Device);
        ForgetPlatformState();
        g_Heard.clear();
        // Created last, when the kit, the device and fresh statics are in place.
        m_Platform = ScriptNew<GameCenterPlatform>();
    }
    void TearDown() override
    {
        // Completions a test left queued must not reach the script callbacks of the next one.
        ClearGameCenterCallbacks();
        ForgetPlatformState();
        // The bridge holds a plain pointer to m_Kit, which dies with the fixture, so it is taken
        // away here.
        SetGameKit(nullptr);
        // The textures the script side dropped, while their device is there.
        DestroyAllObjectsForTest(GetMonoManagerPtr());
        // Cleared after the textures are destroyed and before m_Device goes out of existence.
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        SetGameCenterSystemVersion(nullptr);
        ResetGameCenterState();
    }

    // The platform's statics as a fresh program has them.
    static void ForgetPlatformState()
    {
        // A callback left by one test could otherwise be called by a result in another.
        GameCenterPlatform::authenticateCallback = nullptr;
        GameCenterPlatform::friendsCallback = nullptr;
        GameCenterPlatform::achievementDescriptionLoaderCallback = nullptr;
        GameCenterPlatform::achievementLoaderCallback = nullptr;
        GameCenterPlatform::progressCallback = nullptr;
        GameCenterPlatform::scoreCallback = nullptr;
        GameCenterPlatform::scoreLoaderCallback = nullptr;
        GameCenterPlatform::leaderboardCallback = nullptr;
        GameCenterPlatform::usersCallback = nullptr;
        GameCenterPlatform::resetAchievementsCallback = nullptr;
        // Dropping the user makes the next get_LocalUser build a new one, which takes its values
        // from the sign-in state at that time.
        GameCenterPlatform::localUser = nullptr;
        // Called by hand because the assignments above leave out statics that the tests read, such
        // as friends, users and gcBoards.
        GameCenterPlatform::StaticCtor();
    }

    // Changes the kit alone and tells the platform nothing. Call it before the first get_LocalUser
    // if the user is to be filled from the player.
    void SignIn()
    {
        m_Kit.authenticated = true;
        m_Kit.localPlayer = {std::string("Racer"), std::string("G:42")};
    }

    // The globals point at these two members, so TearDown has to detach both before the fixture is
    // destroyed.
    RecordingGameKit m_Kit;
    RecordingGfxDevice m_Device;
    // A script object owned by the script heap; the fixture does not delete it.
    GameCenterPlatform* m_Platform = nullptr;
};

TEST_F(GameCenterPlatformTest, SignedInAuthenticationAnswersOnceAtTheNextDrainWithTheUserFilledIn)
{
    SignIn();
    // Fetched after SignIn, so the ID is already there before any authentication has been asked
    // for.
    SocialLocalUser* user = SocialService::get_LocalUser();
    EXPECT_EQ("G:42", ScriptStringToUTF8(user->get_id())) << "a signed-in player fills the new user";
    user->Authenticate(ResultCallback("authenticate"));
    // TakeHeard does not drain, so an answer given directly inside Authenticate would show here.
    EXPECT_EQ(std::vector<std::string>{}, TakeHeard()) << "not inside the request";
    EXPECT_EQ(std::vector<std::string>{"authenticate true"}, Frame());
    // A second drain with nothing pending shows that the result left the queue when it was
    // delivered.
    EXPECT_EQ(std::vector<std::string>{}, Frame()) << "exactly one";
    EXPECT_TRUE(user->get_authenticated());
    EXPECT_EQ("Racer", ScriptStringToUTF8(user->get_userName()));
    EXPECT_NE(nullptr, user->m_Image);
    EXPECT_EQ(user, SocialService::get_LocalUser());
    EXPECT_EQ(SocialService::get_Active(), ActiveSocialPlatform::get_Instance()) << "one platform, kept";

    // A sign-in that completes on the system's thread, photo and all.
    ResetGameCenterState();
    // Signed out again, so this authentication cannot be answered from the current state and has
    // to wait for the handler.
    m_Kit.authenticated = false;
    m_Platform->Authenticate(user, ResultCallback("again"));
    // The state changes before the handler runs, because the handler is told of no error and has
    // to look up whether the player is signed in.
    m_Kit.authenticated = true;
    RunOnOtherThread([this] { m_Kit.authenticateHandler(nullptr, nullptr); });
    // The sign-in also asks for the player's photo, and this completes that request with neither
    // image nor error.
    RunOnOtherThread([this] { RecordingGameKit::TakeFirst(m_Kit.photos)(nullptr, nullptr); });
    EXPECT_EQ(std::vector<std::string>{}, TakeHeard());
    // The exact text also shows that the callback ran on the main thread, although both
    // completions came from workers.
    EXPECT_EQ(std::vector<std::string>{"again true"}, Frame());
}

TEST_F(GameCenterPlatformTest, WithoutGameKitAuthenticationFailsAtTheNextDrainAndTheNameIsEmpty)
{
    SetGameKit(nullptr);
    // SetUp prepared the bridge for a kit, so its state is reset once the kit is gone.
    ResetGameCenterState();
    System::String* name = GameCenterPlatform::Internal_UserName();
    // The name must be an empty string, not null, so script code can use it without a check.
    ASSERT_NE(nullptr, name);
    EXPECT_EQ("", ScriptStringToUTF8(name));
    SocialService::get_LocalUser()->Authenticate(ResultCallback("authenticate"));
    // The failure also waits for the drain, so callers see the same timing as for a success.
    EXPECT_EQ(std::vector<std::string>{"authenticate false"}, Frame());
    EXPECT_FALSE(SocialService::get_LocalUser()->get_authenticated());
}

TEST_F(GameCenterPlatformTest, SignedOutRequestsAnswerAtOnceWithoutReachingGameKitExceptFriends)
{
    // The address of the array is kept to show later that it was neither replaced nor cleared
    // through a new one.
    ScriptArray<SocialUserProfile*>* friendsBefore = GameCenterPlatform::friends;
    ReportCapture reports;
    m_Platform->LoadAchievements(AchievementsCallback());
    m_Platform->LoadAchievementDescriptions(DescriptionsCallback());
    m_Platform->ReportScore(5, ScriptStringNew("board"), ResultCallback("score"));
    m_Platform->ReportProgress(ScriptStringNew("a"), 50.0, ResultCallback("progress"));
    // Heard without a drain and in request order, so the platform itself called back inside each
    // request.
    EXPECT_EQ((std::vector<std::string>{"achievements 0", "descriptions 0", "score false", "progress false"}),
              TakeHeard());
    EXPECT_EQ(4u, reports.Messages().size()) << "each logs the sign-in text";
    // The kit keeps the completion of a request here, so an empty function means that none was
    // made.
    EXPECT_FALSE(m_Kit.achievements) << "nothing reached the engine";
    EXPECT_FALSE(m_Kit.descriptions);
    EXPECT_TRUE(m_Kit.reportedScores.empty());
    EXPECT_TRUE(m_Kit.reportedAchievements.empty());

    // Friends go to the engine, which says no at once and clears nothing.
    m_Platform->LoadFriends(SocialService::get_LocalUser(), ResultCallback("friends"));
    EXPECT_EQ(std::vector<std::string>{"friends false"}, TakeHeard());
    EXPECT_EQ(friendsBefore, GameCenterPlatform::friends.Get()) << "no ClearFriends";
    // The platform and the user share one array, so a clear on either side would show.
    EXPECT_EQ(friendsBefore, SocialService::get_LocalUser()->m_Friends);
    EXPECT_EQ(std::vector<std::string>{}, Frame());

    // The signed-out path calls the callback inside the request, so a null one throws here and not
    // at some later drain.
    EXPECT_THROW(m_Platform->LoadAchievements(nullptr), ZolvacExceptionWrapper) << "a null callback where called";
}

TEST_F(GameCenterPlatformTest, NoDescriptionsGiveAnEmptyClearAndOneCallback)
{
    SignIn();
    m_Platform->LoadAchievementDescriptions(DescriptionsCallback());
    ASSERT_TRUE(m_Kit.descriptions);
    RunOnOtherThread([this] { m_Kit.descriptions({}, nullptr); });
    // Set to null between the completion and the drain, so the array found afterwards can only
    // have been made by the clear delivered in that drain.
    GameCenterPlatform::achievementDescriptions = nullptr;
    // The clear and the callback are two queued steps that arrive at separate drains; the callback
    // must not come first, as it reads the array.
    EXPECT_EQ(std::vector<std::string>{}, Frame()) << "the empty Clear";
    ASSERT_NE(nullptr, GameCenterPlatform::achievementDescriptions.Get());
    EXPECT_EQ(0, GameCenterPlatform::achievementDescriptions->Length());
    // Started after the first drain, so the count covers the log of the callback step alone.
    ReportCapture reports;
    EXPECT_EQ(std::vector<std::string>{"descriptions 0"}, Frame());
    EXPECT_EQ(1u, reports.Messages().size()) << "an empty result is logged";
    EXPECT_EQ(std::vector<std::string>{}, Frame());
}

TEST_F(GameCenterPlatformTest, FriendsArriveOnWorkerThreadsAndReachTheLocalUserAtTheDrains)
{
    SignIn();
    SocialLocalUser* user = SocialService::get_LocalUser();
    m_Platform->LoadFriends(user, ResultCallback("friends"));
    // The kit asks in two stages, first for the IDs and then for the players, so the answers are
    // prepared in both forms with matching IDs.
    const std::vector<std::string> ids{"G:1", "G:2"};
    const std::vector<GameKitPlayer> players{{std::string("Ann"), std::string("G:1")},
                                             {std::string("Bo"), std::string("G:2")}};
    RunOnOtherThread(
        [&]
        {
            // The order matters: answering with the IDs causes the players request, and answering
            // that causes the photo requests. Before that, players[0] and the photos entries do
            // not exist.
            m_Kit.friendIDs(&ids, nullptr);
            m_Kit.players[0](&players, nullptr);
            // The photos finish in reverse order, so each image has to carry the index of its
            // friend and not rely on the order of arrival. An answer without image or error still
            // leaves the friend with a texture.
            m_Kit.photos[1](nullptr, nullptr);
            m_Kit.photos[0](nullptr, nullptr);
        });
    // Four drains in all: one for the list, one for each of the two images, and the last for the
    // callback. When the script hears "friends true", the images are already set.
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(std::vector<std::string>{}, Frame()) << "the list, then two images";
    EXPECT_EQ(std::vector<std::string>{"friends true"}, Frame());
    ScriptArray<SocialUserProfile*>* friends = user->m_Friends;
    // Stops the test on a wrong length, since the lines below index both entries.
    ASSERT_EQ(2, friends->Length());
    EXPECT_EQ("Ann", ScriptStringToUTF8(friends->At(0)->get_userName()));
    EXPECT_EQ("G:2", ScriptStringToUTF8(friends->At(1)->get_id()));
    EXPECT_TRUE(friends->At(1)->get_isFriend());
    EXPECT_NE(nullptr, friends->At(0)->m_Image);
    EXPECT_NE(nullptr, friends->At(1)->m_Image);

    // An image for an index past the list: two log lines, nothing changed.
    OrvixEngine::Texture2D* before = friends->At(1)->m_Image;
    auto* stray = ScriptNew<OrvixEngine::Texture2D>(4, 4);
    ReportCapture reports;
    // With two friends the valid indices are 0 and 1, so 2 is the first one past the end.
    GameCenterPlatform::SetFriendImage(stray, 2);
    EXPECT_EQ(2u, reports.Messages().size());
    EXPECT_EQ(before, friends->At(1)->m_Image);
    // The user's array is still the one the platform holds, so later images reach the user too.
    EXPECT_EQ(friends, GameCenterPlatform::friends.Get());
}

TEST_F(GameCenterPlatformTest, AchievementsAndTopScoresArriveConvertedAtTheDrain)
{
    SignIn();
    // Stays null until the callback runs, which separates "not called" from "called with an empty
    // array". The lambda writes to this local, so the drain has to happen within the test.
    ScriptArray<SocialAchievement*>* heardAchievements = nullptr;
    m_Platform->LoadAchievements(ScriptLambda<SocialAchievementsCallback>(
        [&heardAchievements](ScriptArray<SocialAchievement*>* achievements) { heardAchievements = achievements; }));
    auto done = std::make_shared<GameKitAchievement>();
    done->identifier = "lap";
    done->percentComplete = 100.0;
    done->completed = true;
    // Seconds since the start of 1970: 86400 is one day, so the script date must be 2 January
    // 1970.
    done->lastReportedDate = 86400.0;
    RunOnOtherThread([&] { m_Kit.achievements({done}, nullptr); });
    // The worker has finished by now, yet the callback waits for the drain.
    EXPECT_EQ(nullptr, heardAchievements);
    Frame();
    ASSERT_NE(nullptr, heardAchievements);
    ASSERT_EQ(1, heardAchievements->Length());
    SocialAchievement* lap = heardAchievements->At(0);
    EXPECT_EQ("lap", ScriptStringToUTF8(lap->get_id()));
    EXPECT_TRUE(lap->get_completed());
    EXPECT_EQ(System::DateTime::Make(1970, 1, 2).get_Ticks(), lap->get_lastReportedDate().get_Ticks());

    ScriptArray<OrvixEngine::SocialPlatforms::SocialScore*>* heardScores = nullptr;
    m_Platform->LoadScores(ScriptStringNew("laps"),
                           ScriptLambda<OrvixEngine::SocialPlatforms::SocialScoresCallback>(
                               [&heardScores](ScriptArray<OrvixEngine::SocialPlatforms::SocialScore*>* scores)
                               { heardScores = scores; }));
    ASSERT_EQ(1u, m_Kit.leaderboards.size());
    // The calls are compared in order, and "load" must be last, because the query has to be set up
    // in full before it starts.
    EXPECT_EQ((std::vector<std::string>{"category laps", "time 2", "range 1,1", "load"}),
              m_Kit.leaderboards[0]->calls)
        << "all time, the top score";
    GameKitScore best;
    best.category = "laps";
    // A negative score shows that the sign survives the conversion to the script value.
    best.value = -5;
    best.rank = 1;
    RunOnOtherThread([&] { m_Kit.leaderboards[0]->Complete({best}, nullptr); });
    Frame();
    ASSERT_NE(nullptr, heardScores);
    ASSERT_EQ(1, heardScores->Length());
    EXPECT_EQ(-5, heardScores->At(0)->get_value());
}

TEST_F(GameCenterPlatformTest, BadIndicesAndNullArraysOfTheEngineAreRefused)
{
    // Makes one slot, so index 0 is the only valid one and index 1 is just past the end.
    GameCenterPlatform::ClearAchievementDescriptions(1);
    GcAchievementDescriptionData description{};
    description.identifier = ScriptStringNew("d");
    // Storing a description at a bad index throws, while a bad index for an image, further down,
    // is only logged.
    EXPECT_THROW(GameCenterPlatform::SetAchievementDescription(description, 1), ZolvacExceptionWrapper);
    GameCenterPlatform::SetAchievementDescription(description, 0);
    SocialAchievementDescription* stored = GameCenterPlatform::achievementDescriptions->At(0);
    ASSERT_NE(nullptr, stored);
    {
        ReportCapture reports;
        GameCenterPlatform::SetAchievementDescriptionImage(ScriptNew<OrvixEngine::Texture2D>(4, 4), 1);
        EXPECT_EQ(1u, reports.Messages().size());
    }
    // The one stored description did not get the image meant for index 1.
    EXPECT_EQ(nullptr, stored->m_Image);

    // Real callbacks are installed, so the exceptions below come from the null arrays and not from
    // a missing callback. They would also record a call if one got through.
    GameCenterPlatform::achievementLoaderCallback = ScriptLambda<SocialAchievementsCallback>(
        [](ScriptArray<SocialAchievement*>*) { Hear("achievements"); });
    GameCenterPlatform::scoreLoaderCallback = ScriptLambda<OrvixEngine::SocialPlatforms::SocialScoresCallback>(
        [](ScriptArray<OrvixEngine::SocialPlatforms::SocialScore*>*) { Hear("scores"); });
    EXPECT_THROW(GameCenterPlatform::AchievementCallbackWrapper(nullptr), ZolvacExceptionWrapper);
    EXPECT_THROW(GameCenterPlatform::ScoreLoaderCallbackWrapper(nullptr), ZolvacExceptionWrapper);
    auto* request = ScriptNew<GcLeaderboard>(ScriptNew<SocialLeaderboard>());
    EXPECT_THROW(request->SetScores(nullptr), ZolvacExceptionWrapper);
    // The null array is refused before the callback is called, so script code does not see it.
    EXPECT_EQ(std::vector<std::string>{}, TakeHeard());
}

TEST_F(GameCenterPlatformTest, AClearOfTheSameLengthKeepsTheArray)
{
    GameCenterPlatform::ClearUsers(3);
    // Compared by address: a second clear to length 3 must return the same array object, and a
    // clear to 2 must make a new one.
    ScriptArray<SocialUserProfile*>* first = GameCenterPlatform::users;
    GameCenterPlatform::ClearUsers(3);
    EXPECT_EQ(first, GameCenterPlatform::users.Get());
    GameCenterPlatform::ClearUsers(2);
    EXPECT_NE(first, GameCenterPlatform::users.Get());
    EXPECT_EQ(2, GameCenterPlatform::users->Length());
}

TEST_F(GameCenterPlatformTest, ALeaderboardLoadRequestsItsRangeOrItsUsersAndFillsTheBoardAtTheDrains)
{
    SignIn();
    auto* board = ScriptNew<SocialLeaderboard>();
    board->set_id(ScriptStringNew("laps"));
    SocialRange range{};
    // The braces above only zero the range; Ctor sets the values that reach the query as "range
    // 3,7".
    range.Ctor(3, 7);
    board->set_range(range);
    board->set_userScope(LeaderboardUserScope::FriendsOnly);
    board->set_timeScope(LeaderboardTimeScope::Week);
    m_Platform->LoadScores(board, ResultCallback("board"));
    ASSERT_EQ(1u, m_Kit.leaderboards.size());
    RecordingLeaderboard* query = m_Kit.leaderboards[0];
    // FriendsOnly goes out as "player 1" and Week as "time 1". The range is sent because no user
    // filter is set.
    EXPECT_EQ((std::vector<std::string>{"category laps", "time 1", "player 1", "range 3,7", "load"}), query->calls);
    // The query has started but not completed, so the board counts as loading.
    EXPECT_TRUE(m_Platform->GetLoading(board));

    GameKitScore top;
    top.category = "laps";
    // 2^33 + 2^31 = 10737418240, which needs 64 bits. Its low half has the top bit set, so joining
    // the halves with a sign-extended low word would give 6442450944 and fail the checks below.
    top.value = (std::int64_t{1} << 33) + 0x80000000;
    top.playerID = "G:1";
    top.rank = 1;
    query->localScore = top;
    // Above 2147483647, so it would turn negative if it passed through a signed 32-bit integer.
    query->maxRange = 4000000000u;
    query->title = "Laps";
    RunOnOtherThread([&] { query->Complete({top, top}, nullptr); });
    // Filling the board and calling back take separate drains, in this order, so the script finds
    // the scores in place when it is called.
    EXPECT_EQ(std::vector<std::string>{}, Frame()) << "the board is filled first";
    ASSERT_EQ(2, board->m_Scores->Length());
    EXPECT_EQ(top.value, board->m_Scores->At(1)->get_value());
    EXPECT_EQ(top.value, board->m_LocalUserScore->get_value());
    EXPECT_EQ(4000000000u, board->m_MaxRange);
    EXPECT_EQ("Laps", ScriptStringToUTF8(board->m_Title));
    EXPECT_EQ(std::vector<std::string>{"board true"}, Frame());
    EXPECT_FALSE(m_Platform->GetLoading(board));

    // With a user filter: exactly those players, the board's time scope.
    auto* filter = ScriptArrayNew<System::String*>(2);
    filter->At(0) = ScriptStringNew("G:5");
    filter->At(1) = ScriptStringNew("G:6");
    // Set on the board directly. From here on the load asks for these two players instead of a
    // range.
    board->m_UserIDs = filter;
    m_Platform->LoadScores(board, ResultCallback("filtered"));
    ASSERT_EQ(2u, m_Kit.leaderboards.size());
    // The board's own range 3,7 and its friends scope are not used: the query keeps "range 1,10"
    // and "player 0". Only the category and "time 1" still come from the board.
    EXPECT_EQ((std::vector<std::string>{"players 2", "category laps", "time 1", "player 0", "range 1,10", "load"}),
              m_Kit.leaderboards[1]->calls);
}

// A signed-out load calls back once and requests nothing; it used to go on
// with the request after the false.
TEST_F(GameCenterPlatformTest, ASignedOutLeaderboardLoadCallsBackOnceAndRequestsNothing)
{
    auto* board = ScriptNew<SocialLeaderboard>();
    // The number of requests kept by the platform; it must not grow when a load is refused.
    const std::int32_t boardsBefore = GameCenterPlatform::gcBoards->get_Count();
    m_Platform->LoadScores(board, ResultCallback("board"));
    // Taken without a drain, so the refusal comes inside the call, and one entry means it comes
    // once.
    EXPECT_EQ(std::vector<std::string>{"board false"}, TakeHeard());
    EXPECT_TRUE(m_Kit.leaderboards.empty());
    EXPECT_EQ(boardsBefore, GameCenterPlatform::gcBoards->get_Count());
    EXPECT_EQ(nullptr, GameCenterPlatform::leaderboardCallback.Get()) << "no pending request";
}

// The loading flag of a board loaded twice comes from the newer request; it
// used to come from the first, long finished.
TEST_F(GameCenterPlatformTest, GetLoadingAnswersFromTheNewestRequestOfTheBoard)
{
    SignIn();
    auto* board = ScriptNew<SocialLeaderboard>();
    m_Platform->LoadScores(board, ResultCallback("first"));
    m_Platform->LoadScores(board, ResultCallback("second"));
    ASSERT_EQ(2u, m_Kit.leaderboards.size());
    // Completed on the main thread and not drained. The flag follows the state of the query, so no
    // Frame is needed for it to change.
    m_Kit.leaderboards[0]->Complete({}, nullptr);
    // The first query is finished and the second still runs, so an answer taken from the first
    // would be false.
    EXPECT_TRUE(m_Platform->GetLoading(board));
    m_Kit.leaderboards[1]->Complete({}, nullptr);
    EXPECT_FALSE(m_Platform->GetLoading(board));
    EXPECT_FALSE(m_Platform->GetLoading(ScriptNew<SocialLeaderboard>())) << "never loaded";
}

TEST_F(GameCenterPlatformTest, ARequestIsNotLoadingBeforeItsLoadNorAfterDispose)
{
    SignIn();
    auto* request = ScriptNew<GcLeaderboard>(ScriptNew<SocialLeaderboard>());
    // No native query exists before the load, and the flag must cope with that null pointer.
    EXPECT_FALSE(request->Loading());
    request->Internal_LoadScores(ScriptStringNew("laps"), 1, 5, 0, 2);
    EXPECT_NE(nullptr, request->nativeLeaderboard);
    EXPECT_TRUE(request->Loading());
    // Disposed while the query is still running: the flag must drop because the native object is
    // gone, without a completion.
    request->Dispose();
    EXPECT_EQ(nullptr, request->nativeLeaderboard);
    EXPECT_FALSE(request->Loading());
    // The second call finds the pointer already null and must leave it so.
    request->Dispose();
    EXPECT_EQ(nullptr, request->nativeLeaderboard);
}

TEST_F(GameCenterPlatformTest, ReportsAndScreensGoThroughTheServiceAndAnswerAtTheDrain)
{
    SignIn();
    // 2^40 does not fit in 32 bits, so the text checked next shows that the score crossed the
    // bindings whole.
    SocialService::ReportScore(std::int64_t{1} << 40, ScriptStringNew("laps"), ResultCallback("score"));
    EXPECT_EQ(std::vector<std::string>{"laps=1099511627776"}, m_Kit.reportedScores);
    // A null error means success. The report itself reached the kit at once; only the answer waits
    // for the drain.
    RunOnOtherThread([this] { RecordingGameKit::TakeFirst(m_Kit.completions)(nullptr); });
    EXPECT_EQ(std::vector<std::string>{"score true"}, Frame());

    SocialService::ShowPlatformUI();
    EXPECT_EQ(std::vector<std::string>{"(none) 2"}, m_Kit.leaderboardScreens) << "the leaderboards screen";
    GameCenterPlatform::ShowLeaderboardUI(ScriptStringNew("laps"), LeaderboardTimeScope::Today);
    EXPECT_EQ("laps 0", m_Kit.leaderboardScreens.back());

    // The setting applies to reports made after it, so it comes before ReportProgress.
    GameCenterPlatform::ShowDefaultAchievementCompletionBanner(true);
    m_Platform->ReportProgress(ScriptStringNew("lap"), 20.0, ResultCallback("progress"));
    // Reporting progress first asks the kit for the existing achievements. Until that list is
    // answered, here with an empty one, nothing is reported and the next line would find no entry.
    m_Kit.achievements({}, nullptr);
    ASSERT_EQ(1u, m_Kit.reportedAchievements.size());
    EXPECT_TRUE(m_Kit.reportedAchievements[0].showsCompletionBanner);
    // Completed on the main thread this time, and the callback still goes through the queue to the
    // drain.
    RecordingGameKit::TakeFirst(m_Kit.completions)(nullptr);
    EXPECT_EQ(std::vector<std::string>{"progress true"}, Frame());

    GameCenterPlatform::ResetAllAchievements(ResultCallback("reset"));
    RecordingGameKit::TakeFirst(m_Kit.completions)(nullptr);
    EXPECT_EQ(std::vector<std::string>{"reset true"}, Frame());
}
} // namespace
