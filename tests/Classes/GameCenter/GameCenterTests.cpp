// The Game Center bridge over a recording GameKit: which results reach the
// script class at which drain (all of them on the main thread, whatever
// thread completed), friends and users with photos (counted per load),
// achievements with the cache and progress reports, scores in two halves,
// leaderboards, and this platform's unavailable GameKit. Script classes with
// the bridge's names record calls.
#include "Classes/GameCenter/GameCenter.h"
#include "Classes/GameCenter/GameCenterCallbacks.h"
#include "Classes/GameCenter/GameCenterScriptData.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Sync/ThreadId.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingRuntimeAPI.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "tests/Classes/GameCenter/RecordingGameKit.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace OrvixEngine::SocialPlatforms::GameCenter
{
// Filled by the script methods below and emptied by TakeScriptCalls. It has no lock, as script
// methods are expected on the main thread only.
std::vector<std::string> g_ScriptCalls;

// The mark is part of the text, so a call from a worker fails every exact comparison in these
// tests without a check of its own.
void RecordGameCenterCall(const std::string& call)
{
    g_ScriptCalls.push_back(call + (CurrentThreadIsMainThread() ? "" : " (off the main thread!)"));
}

// Prints the two halves as they arrived, without joining them, so a wrong split shows up. A full
// line reads "board:0/256@1500000000 '1T' G:1 #1": category, low half, high half, date, formatted
// value, player and rank.
std::string ScoreText(const GcScoreData& score)
{
    return ScriptStringToUTF8(score.category) + ":" + std::to_string(score.valueLow) + "/" +
           std::to_string(score.valueHigh) + "@" + std::to_string(score.date) + " '" +
           ScriptStringToUTF8(score.formattedValue) + "' " + ScriptStringToUTF8(score.playerID) + " #" +
           std::to_string(score.rank);
}

// Receives the bridge's results. The queue names its target as text, for instance
// "ScoreCallbackWrapper", so these method names are part of the contract and have to match
// exactly.
struct GameCenterPlatform : System::Object
{
    static void AuthenticateCallbackWrapper(std::int32_t result)
    {
        RecordGameCenterCall("Authenticate " + std::to_string(result));
    }
    static void ClearFriends(std::int32_t count) { RecordGameCenterCall("ClearFriends " + std::to_string(count)); }
    static void ClearUsers(std::int32_t count) { RecordGameCenterCall("ClearUsers " + std::to_string(count)); }
    static void SetFriends(GcUserProfileData data, std::int32_t index) { RecordProfile("SetFriends", data, index); }
    static void SetUser(GcUserProfileData data, std::int32_t index) { RecordProfile("SetUser", data, index); }
    static void SetFriendImage(System::Object* image, std::int32_t index)
    {
        // Index first and then whether there was an image at all; the content is not looked at,
        // since a blank image is a valid result too.
        RecordGameCenterCall("SetFriendImage " + std::to_string(index) + (image != nullptr ? " image" : " null"));
    }
    static void SetUserImage(System::Object* image, std::int32_t index)
    {
        RecordGameCenterCall("SetUserImage " + std::to_string(index) + (image != nullptr ? " image" : " null"));
    }
    static void TriggerFriendsCallbackWrapper(std::int32_t result)
    {
        RecordGameCenterCall("TriggerFriends " + std::to_string(result));
    }
    static void TriggerUsersCallbackWrapper() { RecordGameCenterCall("TriggerUsers"); }
    static void ClearAchievementDescriptions(std::int32_t count)
    {
        RecordGameCenterCall("ClearDescriptions " + std::to_string(count));
    }
    // The image is expected to be missing at this stage, as it follows through its own call. One
    // that is present adds " image!" and spoils the comparison.
    static void SetAchievementDescription(GcAchievementDescriptionData data, std::int32_t index)
    {
        RecordGameCenterCall("SetDescription " + std::to_string(index) + " " + ScriptStringToUTF8(data.identifier) +
                             " '" + ScriptStringToUTF8(data.title) + "' " + std::to_string(data.hidden) + " " +
                             std::to_string(data.points) + (data.image == nullptr ? "" : " image!"));
    }
    static void SetAchievementDescriptionImage(System::Object* image, std::int32_t index)
    {
        RecordGameCenterCall("SetDescriptionImage " + std::to_string(index) + (image != nullptr ? " image" : " null"));
    }
    static void TriggerAchievementDescriptionCallback() { RecordGameCenterCall("TriggerDescriptions"); }
    // All achievements arrive in one array, so they form a single line; an empty array leaves just
    // the word "Achievements". The percent is cut to a whole number and the date is in seconds.
    static void AchievementCallbackWrapper(ScriptArray<GcAchievementData>* achievements)
    {
        std::string text = "Achievements";
        for (std::int32_t i = 0; i < static_cast<std::int32_t>(achievements->Length()); ++i)
        {
            const GcAchievementData& a = achievements->At(i);
            text += " " + ScriptStringToUTF8(a.identifier) + ":" + std::to_string(static_cast<int>(a.percentCompleted)) +
                    "/" + std::to_string(a.completed) + "/" + std::to_string(a.hidden) + "@" +
                    std::to_string(a.lastReportedDate);
        }
        RecordGameCenterCall(text);
    }
    static void ProgressCallbackWrapper(std::int32_t result)
    {
        RecordGameCenterCall("Progress " + std::to_string(result));
    }
    static void TriggerResetAchievementCallback(std::int32_t result)
    {
        RecordGameCenterCall("Reset " + std::to_string(result));
    }
    static void ScoreCallbackWrapper(std::int32_t result) { RecordGameCenterCall("Score " + std::to_string(result)); }
    static void ScoreLoaderCallbackWrapper(ScriptArray<GcScoreData>* scores)
    {
        // As with achievements, one line holds the whole array, so an empty result would still be
        // heard as a bare "Scores".
        std::string text = "Scores";
        for (std::int32_t i = 0; i < static_cast<std::int32_t>(scores->Length()); ++i)
            text += " " + ScoreText(scores->At(i));
        RecordGameCenterCall(text);
    }
    static void LeaderboardCallbackWrapper(std::int32_t result)
    {
        RecordGameCenterCall("Leaderboard " + std::to_string(result));
    }

private:
    // Shared by friends and users. A missing name leaves nothing before the slash, as in
    // "SetFriends 1 /G:2 friend 1", and the image is mentioned only if it came along with the
    // profile.
    static void RecordProfile(const char* method, const GcUserProfileData& data, std::int32_t index)
    {
        RecordGameCenterCall(std::string(method) + " " + std::to_string(index) + " " +
                             ScriptStringToUTF8(data.userName) + "/" + ScriptStringToUTF8(data.userID) + " friend " +
                             std::to_string(data.isFriend) + (data.image != nullptr ? " image" : ""));
    }
};

// Unlike the platform class, this one is called on an object: the load gets an instance and sets
// its results on that.
struct GcLeaderboard : System::Object
{
    void* m_InternalLeaderboard;

    void SetScores(ScriptArray<GcScoreData>* scores)
    {
        RecordGameCenterCall("SetScores " + std::to_string(scores->Length()));
    }
    void SetLocalScore(GcScoreData score) { RecordGameCenterCall("SetLocalScore " + ScoreText(score)); }
    void SetMaxRange(std::uint32_t maxRange) { RecordGameCenterCall("SetMaxRange " + std::to_string(maxRange)); }
    void SetTitle(System::String* title) { RecordGameCenterCall("SetTitle '" + ScriptStringToUTF8(title) + "'"); }
};
} // namespace OrvixEngine::SocialPlatforms::GameCenter

namespace
{
using OrvixEngine::SocialPlatforms::GameCenter::g_ScriptCalls;
using ScriptGameCenterPlatform = OrvixEngine::SocialPlatforms::GameCenter::GameCenterPlatform;
using ScriptGcLeaderboard = OrvixEngine::SocialPlatforms::GameCenter::GcLeaderboard;

constexpr const char* kGameCenterImage = "OrvixEngine.dll";
constexpr const char* kGameCenterNamespace = "OrvixEngine.SocialPlatforms.GameCenter";

// This and the three registrations after it cover the structs that cross into script code, either
// as plain arguments or, for achievements and scores, as array elements.
ORVIX_SCRIPT_CLASS(GcUserProfileData, kGameCenterImage, kGameCenterNamespace)
{
    ORVIX_FIELDS(userName, userID, isFriend, image);
}
ORVIX_SCRIPT_CLASS(GcAchievementDescriptionData, kGameCenterImage, kGameCenterNamespace)
{
    ORVIX_FIELDS(identifier, title, image, achievedDescription, unachievedDescription, hidden, points);
}
ORVIX_SCRIPT_CLASS(GcAchievementData, kGameCenterImage, kGameCenterNamespace)
{
    ORVIX_FIELDS(identifier, percentCompleted, completed, hidden, lastReportedDate);
}
ORVIX_SCRIPT_CLASS(GcScoreData, kGameCenterImage, kGameCenterNamespace)
{
    ORVIX_FIELDS(category, valueLow, valueHigh, date, formattedValue, playerID, rank);
}
// The named form is needed because the C++ alias differs from the script name: the bridge looks
// for "GameCenterPlatform", not for ScriptGameCenterPlatform.
ORVIX_SCRIPT_CLASS_NAMED(ScriptGameCenterPlatform, kGameCenterImage, kGameCenterNamespace, "GameCenterPlatform")
{
    ORVIX_METHODS(AuthenticateCallbackWrapper, ClearFriends, ClearUsers, SetFriends, SetUser,
                  SetFriendImage, SetUserImage, TriggerFriendsCallbackWrapper, TriggerUsersCallbackWrapper,
                  ClearAchievementDescriptions, SetAchievementDescription, SetAchievementDescriptionImage,
                  TriggerAchievementDescriptionCallback, AchievementCallbackWrapper, ProgressCallbackWrapper,
                  TriggerResetAchievementCallback, ScoreCallbackWrapper, ScoreLoaderCallbackWrapper,
                  LeaderboardCallbackWrapper);
}
ORVIX_SCRIPT_CLASS_NAMED(ScriptGcLeaderboard, kGameCenterImage, kGameCenterNamespace, "GcLeaderboard")
{
    ORVIX_FIELDS(m_InternalLeaderboard);
    ORVIX_METHODS(SetScores, SetLocalScore, SetMaxRange, SetTitle);
}

// Inside EXPECT_EQ a list of two or more entries needs parentheses around it, because the
// preprocessor splits macro arguments at commas even within braces.
typedef std::vector<std::string> Calls;

// The script calls since the last look.
Calls TakeScriptCalls()
{
    // Swapping with an empty list hands the calls over and leaves the record clean, so no call is
    // reported twice.
    Calls calls;
    calls.swap(g_ScriptCalls);
    return calls;
}

// One frame's drain; what the script heard in it.
Calls Frame()
{
    // Calls made before the drain and not yet taken are returned as well. A test that must tell
    // "at once" from "at the drain" therefore takes the record first and then calls this.
    DrainGameCenterCallbacks();
    return TakeScriptCalls();
}

// Console lines printed while alive.
class GameCenterConsole
{
public:
    // Lines are kept from construction on. Only one of these may be alive at a time, since the
    // destructor clears the hook and does not put an earlier one back.
    GameCenterConsole()
    {
        s_Lines.clear();
        SetConsolePrintHook(&Collect);
    }
    ~GameCenterConsole() { SetConsolePrintHook(nullptr); }
    GameCenterConsole(const GameCenterConsole&) = delete;
    GameCenterConsole& operator=(const GameCenterConsole&) = delete;
    const std::vector<std::string>& Lines() const { return s_Lines; }

private:
    // Static because the hook is a plain function pointer. The buffer cuts a message at 511
    // characters, which is enough for the lines compared here.
    static bool Collect(int, const char* format, va_list args)
    {
        char line[512];
        std::vsnprintf(line, sizeof(line), format, args);
        s_Lines.push_back(line);
        return false;
    }
    // Static so that Collect can reach it without an object; the constructor has to clear it, or
    // lines of the previous test would remain.
    static inline std::vector<std::string> s_Lines;
};

// Joins before it returns, so the work may capture locals by reference. It shows what happens on a
// foreign thread, not what happens when two run at once.
void RunOnOtherThread(const std::function<void()>& work)
{
    std::thread worker(work);
    worker.join();
}

// The bridge's state, its queue, the chosen GameKit and the graphics device are all global, so the
// fixture sets each of them up and takes them down again around a test.
class GameCenterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetGameCenterState();
        ClearGameCenterCallbacks();
        // Above 5.0, the version from which users get real photos through separate requests; the
        // test for older systems sets a lower one itself.
        SetGameCenterSystemVersion("9.3");
        SetGameKit(&m_Kit);
        // Photos become textures, which need a device.
        SetGfxDevice(&m_Device);
        SetRealGfxDevice(&m_Device);
        // Last, so that nothing caused by the resets above is counted for the test.
        g_ScriptCalls.clear();
    }
    // The order matters: the kit goes first, then the objects while the device is still set, as
    // the textures need it to be released, and only then the device and the bridge's state.
    void TearDown() override
    {
        SetGameKit(nullptr);
        // The photos' textures the script side dropped, while their device is there.
        DestroyAllObjectsForTest(GetMonoManagerPtr());
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        SetGameCenterSystemVersion(nullptr);
        ResetGameCenterState();
        ClearGameCenterCallbacks();
    }

    // The bridge is given bare pointers to the kit and the device. As members they outlive
    // TearDown, which is where those pointers are taken back.
    RecordingGameKit m_Kit;
    RecordingGfxDevice m_Device;
};

// Parts are compared as numbers: 10.2 is above 4.1 although its text sorts lower, and 4.10 stays
// below 5.0. Missing parts count as zero, so "5" equals "5.0" while "4" is below "4.1". A tail
// such as "-13-amd64" does no harm, and an empty version is below 4.1.
TEST(GameCenterVersion, DottedVersionsCompareNumerically)
{
    struct Case
    {
        const char* device;
        const char* wanted;
        bool atLeast;
    };
    const Case cases[] = {
        {"4.1", "4.1", true},     {"4.0.2", "4.1", false}, {"10.2", "4.1", true}, {"4.10", "5.0", false},
        {"5", "5.0", true},       {"4", "4.1", false},     {"6.1.0-13-amd64", "5.0", true},
        {"5.0.1", "5.0", true},   {"", "4.1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.atLeast, IsSystemVersionAtLeast(c.device, c.wanted)) << c.device << " vs " << c.wanted;
}

// Each drain handles one entry, which is why four queued entries take four frames. An entry queued
// without a number calls its method with no argument.
TEST(GameCenterQueue, OneEntryPerFrameInOrderWithoutArgumentForTheMarker)
{
    // This test uses no fixture, so it has to clear the queue and the record itself.
    ClearGameCenterCallbacks();
    g_ScriptCalls.clear();
    QueueGameCenterCallback("ScoreCallbackWrapper", 1);
    QueueGameCenterCallback("TriggerUsersCallbackWrapper");
    QueueGameCenterCallback("ProgressCallbackWrapper", 0);
    // An unknown name still uses up its frame. If the entry stayed at the head instead, nothing
    // behind it would ever be delivered.
    QueueGameCenterCallback("NoSuchMethod", 3);
    EXPECT_EQ(Calls{"Score 1"}, Frame());
    EXPECT_EQ(Calls{"TriggerUsers"}, Frame());
    EXPECT_EQ(Calls{"Progress 0"}, Frame());
    EXPECT_EQ(Calls{}, Frame()) << "a missing method is skipped and its entry removed";
    EXPECT_EQ(0u, GetGameCenterQueuedCallbackCount());
    EXPECT_EQ(Calls{}, Frame());
}

// Without a GameKit there are three kinds of answer: authentication says 0 through the queue,
// friends say 0 directly in the call, and the other requests give no answer at all.
TEST(GameCenterUnavailable, WithoutTheFrameworkAuthenticationAnswersZeroAtTheNextDrainAndQueriesAreEmpty)
{
    ResetGameCenterState();
    ClearGameCenterCallbacks();
    SetGameKit(nullptr);
    g_ScriptCalls.clear();
    GameCenterAuthenticate();
    EXPECT_EQ(Calls{}, TakeScriptCalls()) << "queued, not at once";
    EXPECT_EQ(Calls{"Authenticate 0"}, Frame());
    EXPECT_FALSE(GameCenterIsAuthenticated());
    EXPECT_FALSE(GameCenterIsUnderage());
    EXPECT_EQ("", GameCenterUserName());
    EXPECT_EQ("", GameCenterUserID());
    GameCenterLoadFriends();
    // Taken without a drain, which shows that the call itself ran the script method. Script code
    // must be ready for its callback before this request returns.
    EXPECT_EQ(Calls{"TriggerFriends 0"}, TakeScriptCalls()) << "at once, and no ClearFriends";
    GameCenterLoadAchievements();
    GameCenterReportScore(5, "board");
    GameCenterReportProgress("a", 10.0);
    GameCenterLoadScores("board");
    EXPECT_EQ(Calls{}, TakeScriptCalls());
    EXPECT_EQ(0u, GetGameCenterQueuedCallbackCount()) << "nothing ever completes";
    ResetGameCenterState();
}

// The authentication handler may run several times for one request. Each completed pass queues its
// own answer, and with one entry per drain the script sees the 0 and the 1 in separate frames.
TEST_F(GameCenterTest, TwoAuthenticationCompletionsInOneFrameReachTheScriptInTwoFrames)
{
    m_Kit.localPlayer = {std::string("Racer"), std::string("G:42")};
    GameCenterAuthenticate();
    ASSERT_TRUE(m_Kit.authenticateHandler);
    EXPECT_EQ(Calls{}, TakeScriptCalls());
    // A sign-in screen first: presented, nothing heard.
    int signIn = 0;
    // The local variable's address merely stands in for a screen; the test compares the pointer
    // and does not look behind it.
    m_Kit.authenticateHandler(&signIn, nullptr);
    EXPECT_EQ(std::vector<void*>{&signIn}, m_Kit.presented);
    EXPECT_TRUE(m_Kit.photos.empty());

    // The system's thread: one failed pass, then a signed-in one.
    RunOnOtherThread([this] { m_Kit.authenticateHandler(nullptr, nullptr); });
    // Set between the two passes, since the handler gets the same null arguments both times and
    // the outcome depends on the kit's state.
    m_Kit.authenticated = true;
    RunOnOtherThread([this] { m_Kit.authenticateHandler(nullptr, nullptr); });
    ASSERT_EQ(1u, m_Kit.photos.size()) << "the signed-in pass loads the photo";
    // Taken out of the kit before it is called, so the list is free for later requests.
    GameKitImageHandler photo = RecordingGameKit::TakeFirst(m_Kit.photos);
    RunOnOtherThread([&photo] { photo(nullptr, nullptr); });
    // Two answers for two passes: the photo's completion adds no entry of its own.
    EXPECT_EQ(2u, GetGameCenterQueuedCallbackCount());
    EXPECT_EQ(Calls{"Authenticate 0"}, Frame());
    EXPECT_EQ(Calls{"Authenticate 1"}, Frame());
    EXPECT_EQ(Calls{}, Frame());

    EXPECT_TRUE(GameCenterIsAuthenticated());
    EXPECT_EQ("Racer", GameCenterUserName());
    EXPECT_EQ("G:42", GameCenterUserID());
    // A failed photo request still yields an image object, and asking again returns the same one
    // and does not build another.
    ScriptingObjectPtr image = GameCenterUserImage();
    EXPECT_NE(nullptr, image) << "the photo (blank after its failed request)";
    EXPECT_EQ(image, GameCenterUserImage()) << "kept";
    // When already signed in, the bridge queues the answer by itself without waiting for the kit's
    // handler, but still leaves it for the next drain.
    GameCenterAuthenticate();
    EXPECT_EQ(Calls{}, TakeScriptCalls());
    EXPECT_EQ(Calls{"Authenticate 1"}, Frame()) << "already authenticated: exactly one, at the next drain";
    EXPECT_EQ(Calls{}, Frame());
}

// A load runs through three stages: the friend IDs, the players for those IDs, and one photo per
// player. The trigger tells the script that everything is there, so it must come after the last
// photo.
TEST_F(GameCenterTest, FriendsTriggerWaitsForTheLastPhoto)
{
    m_Kit.authenticated = true;
    GameCenterLoadFriends();
    ASSERT_TRUE(m_Kit.friendIDs);
    const std::vector<std::string> ids{"G:1", "G:2"};
    m_Kit.friendIDs(&ids, nullptr);
    ASSERT_EQ(1u, m_Kit.players.size());
    EXPECT_EQ(ids, m_Kit.requestedPlayers[0]);
    // The second player has no name, to check that a missing one reaches the script as an empty
    // string and the entry keeps its index.
    const std::vector<GameKitPlayer> players{{std::string("Ann"), std::string("G:1")}, {std::nullopt, std::string("G:2")}};
    RecordingGameKit::TakeFirst(m_Kit.players)(&players, nullptr);
    EXPECT_EQ(Calls{}, TakeScriptCalls()) << "nothing from the completion itself";
    // The whole list is one queue entry, so all three calls fall into one frame; the images
    // afterwards take a frame each.
    EXPECT_EQ((Calls{"ClearFriends 2", "SetFriends 0 Ann/G:1 friend 1", "SetFriends 1 /G:2 friend 1"}), Frame());
    ASSERT_EQ(2u, m_Kit.photos.size());
    {
        // Completed in reverse order: the index must belong to the request and not to the order of
        // arrival, or Ann would get the other player's photo.
        GameKitImageHandler second = m_Kit.photos[1];
        second(nullptr, nullptr);
        EXPECT_EQ(1u, GetGameCenterQueuedCallbackCount()) << "one photo still loading: no trigger yet";
        EXPECT_EQ(Calls{"SetFriendImage 1 image"}, Frame());
        // The last photo queues two entries, its image and then the trigger, and they take the
        // next two frames in that order.
        m_Kit.photos[0](nullptr, nullptr);
        EXPECT_EQ(Calls{"SetFriendImage 0 image"}, Frame());
    }
    EXPECT_EQ(Calls{"TriggerFriends 1"}, Frame());

    // Nobody to load, or no IDs at all: the trigger at once.
    m_Kit.friendIDs(nullptr, nullptr);
    // No ClearFriends comes with it, so without IDs the script hears the trigger alone.
    EXPECT_EQ(Calls{"TriggerFriends 1"}, Frame());
    EXPECT_EQ(Calls{}, Frame());
}

// Two loads in flight each count their own photos: a shared count would
// fire the first trigger after one photo of each load.
TEST_F(GameCenterTest, OverlappingUserLoadsCountTheirPhotosApart)
{
    GameCenterLoadUsers({"G:1", "G:2"});
    GameCenterLoadUsers({"G:3", "G:4"});
    ASSERT_EQ(2u, m_Kit.players.size());
    const std::vector<GameKitPlayer> first{{std::string("A"), std::string("G:1")}, {std::string("B"), std::string("G:2")}};
    const std::vector<GameKitPlayer> second{{std::string("C"), std::string("G:3")}, {std::string("D"), std::string("G:4")}};
    m_Kit.players[0](&first, nullptr);
    m_Kit.players[1](&second, nullptr);
    // Two frames for the two player lists, one entry each, so that the counts further down include
    // only images and triggers.
    Frame();
    Frame();
    ASSERT_EQ(4u, m_Kit.photos.size());
    // One photo of each load: requests 0 and 1 belong to the first load, 2 and 3 to the second.
    m_Kit.photos[0](nullptr, nullptr);
    m_Kit.photos[2](nullptr, nullptr);
    EXPECT_EQ(2u, GetGameCenterQueuedCallbackCount()) << "two images, no trigger";
    m_Kit.photos[1](nullptr, nullptr);
    // The total goes from 2 to 4: photo 1 adds its image, and as the first load's count reaches
    // zero, its trigger too. Photo 3 does the same for the second load, making 6.
    EXPECT_EQ(4u, GetGameCenterQueuedCallbackCount()) << "the first load's last image and its trigger";
    m_Kit.photos[3](nullptr, nullptr);
    EXPECT_EQ(6u, GetGameCenterQueuedCallbackCount());
    // Entries come out in the order of completion, so each trigger directly follows its own load's
    // last image even though the two loads are mixed.
    EXPECT_EQ(Calls{"SetUserImage 0 image"}, Frame());
    EXPECT_EQ(Calls{"SetUserImage 0 image"}, Frame());
    EXPECT_EQ(Calls{"SetUserImage 1 image"}, Frame());
    EXPECT_EQ(Calls{"TriggerUsers"}, Frame());
    EXPECT_EQ(Calls{"SetUserImage 1 image"}, Frame());
    EXPECT_EQ(Calls{"TriggerUsers"}, Frame());
}

// Photos completing on several system threads while the main thread drains:
// every image reaches the script on the main thread and the trigger comes
// once, after the last of them (a race on the count or the queue would lose
// an image, fire twice or run script code on a worker).
TEST_F(GameCenterTest, PhotosCompletedOnManyThreadsReachTheScriptOnTheMainThreadThenOneTrigger)
{
    constexpr int kPlayers = 16;
    std::vector<std::string> ids;
    std::vector<GameKitPlayer> players;
    for (int i = 0; i < kPlayers; ++i)
    {
        ids.push_back("G:" + std::to_string(i));
        players.push_back({std::string("P"), ids.back()});
    }
    GameCenterLoadUsers(ids);
    m_Kit.players[0](&players, nullptr);
    // All requests must be in the list before the workers start, because they read it without a
    // lock.
    ASSERT_EQ(static_cast<std::size_t>(kPlayers), m_Kit.photos.size());
    std::vector<std::thread> workers;
    // Worker w takes the photos w, w + 4, w + 8 and w + 12, so each photo completes once and no
    // two threads share one.
    for (int w = 0; w < 4; ++w)
        workers.emplace_back(
            [this, w]
            {
                for (int i = w; i < kPlayers; i += 4)
                    m_Kit.photos[static_cast<std::size_t>(i)](nullptr, nullptr);
            });
    Calls heard;
    // There are 18 entries to drain: the list, 16 images and the trigger. The workers are joined
    // in frame 16, and the 23 frames left until frame 39 are enough even if nothing had been
    // drained before.
    for (int frame = 0; frame < 2 * kPlayers + 8 || !workers.empty(); ++frame)
    {
        const Calls calls = Frame();
        heard.insert(heard.end(), calls.begin(), calls.end());
        // Joining only here lets the first 17 drains overlap with the workers, which is the
        // contention the test is after.
        if (frame == kPlayers)
        {
            for (std::thread& worker : workers)
                worker.join();
            workers.clear();
        }
    }
    // 34 calls: one ClearUsers, 16 SetUser, 16 SetUserImage and one trigger. A lost or doubled
    // entry changes the sum.
    ASSERT_EQ(static_cast<std::size_t>(2 * kPlayers + 2), heard.size());
    EXPECT_EQ("ClearUsers 16", heard.front());
    EXPECT_EQ("TriggerUsers", heard.back());
    int images = 0;
    for (const std::string& call : heard)
    {
        EXPECT_EQ(std::string::npos, call.find("main thread!")) << call;
        // A hit at position 0 means the call begins with the name, so plain SetUser calls are not
        // counted as images.
        images += call.rfind("SetUserImage", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(kPlayers, images);
}

// On an older system no photo is requested: a blank image travels with the profile itself, so
// there is nothing to wait for and the trigger is queued right behind the list.
TEST_F(GameCenterTest, BelowVersionFiveUsersGetBlankImagesAndTheTriggerRightAfterTheList)
{
    SetGameCenterSystemVersion("4.3");
    GameCenterLoadUsers({"G:9"});
    const std::vector<GameKitPlayer> players{{std::string("Old"), std::string("G:9")}};
    m_Kit.players[0](&players, nullptr);
    EXPECT_EQ((Calls{"ClearUsers 1", "SetUser 0 Old/G:9 friend 0 image"}), Frame());
    EXPECT_TRUE(m_Kit.photos.empty());
    EXPECT_EQ(Calls{"TriggerUsers"}, Frame());

    // A failed player load triggers too.
    GameCenterLoadUsers({"G:10"});
    const GameKitError error{"offline"};
    m_Kit.players[1](nullptr, &error);
    // On an error the script hears neither ClearUsers nor SetUser, only the trigger, so a waiting
    // caller is still released.
    EXPECT_EQ(Calls{"TriggerUsers"}, Frame());
    // An empty request is answered without asking the kit; the number of player requests stays at
    // 2.
    GameCenterLoadUsers({});
    EXPECT_EQ(2u, m_Kit.players.size()) << "no IDs: no request";
    EXPECT_EQ(Calls{"TriggerUsers"}, Frame());
}

// Works as the friends' load does: the texts in one entry, then an entry for each image, then the
// trigger once the count of open images is down to zero.
TEST_F(GameCenterTest, DescriptionsComeFirstAndTheirTriggerAfterTheLastImage)
{
    GameCenterLoadAchievementDescriptions();
    std::vector<GameKitAchievementDescription> descriptions(2);
    descriptions[0].identifier = "first";
    descriptions[0].title = "First";
    descriptions[0].maximumPoints = 10;
    descriptions[1].identifier = "secret";
    descriptions[1].hidden = true;
    // The capture by reference is fine here, as the worker is joined before the call returns.
    RunOnOtherThread([&] { m_Kit.descriptions(descriptions, nullptr); });
    EXPECT_EQ((Calls{"ClearDescriptions 2", "SetDescription 0 first 'First' 0 10", "SetDescription 1 secret '' 1 0"}),
              Frame());
    const GameKitError error{"no image"};
    m_Kit.photos[1](nullptr, &error);
    // If a failed image were not counted, the count would not reach zero and the trigger would be
    // lost.
    EXPECT_EQ(0u, GetGameCenterQueuedCallbackCount()) << "a failed image is counted, not set";
    RunOnOtherThread([this] { m_Kit.photos[0](nullptr, nullptr); });
    EXPECT_EQ(Calls{"SetDescriptionImage 0 image"}, Frame());
    EXPECT_EQ(Calls{"TriggerDescriptions"}, Frame());

    // None at all: the empty Clear, then the trigger.
    m_Kit.descriptions({}, nullptr);
    // Here Clear and trigger are separate entries and need two frames; the size of 0 lets the
    // script drop an earlier list.
    EXPECT_EQ(Calls{"ClearDescriptions 0"}, Frame());
    EXPECT_EQ(Calls{"TriggerDescriptions"}, Frame());
    EXPECT_EQ(Calls{}, Frame());

    GameCenterConsole console;
    // An error is handled like an empty result, with the same two calls; the console line is the
    // only difference.
    m_Kit.descriptions({}, &error);
    EXPECT_EQ(Calls{}, TakeScriptCalls());
    EXPECT_EQ(Calls{"ClearDescriptions 0"}, Frame());
    EXPECT_EQ(Calls{"TriggerDescriptions"}, Frame());
    EXPECT_EQ(std::vector<std::string>{"Failed to load achievement descriptions no image\n"}, console.Lines());
}

// A completed load has two effects: it queues the array for the script and it fills the cache from
// which later progress reports are answered.
TEST_F(GameCenterTest, LoadedAchievementsReachTheScriptOnTheMainThreadAndFillTheCache)
{
    GameCenterLoadAchievements();
    auto done = std::make_shared<GameKitAchievement>();
    done->identifier = "done";
    done->percentComplete = 100.0;
    done->completed = true;
    // The fraction is cut off and not rounded: both the console line and the script get second
    // 1400000000.
    done->lastReportedDate = 1400000000.9;
    {
        GameCenterConsole console;
        RunOnOtherThread([this, done] { m_Kit.achievements({done}, nullptr); });
        // The line is written by the completion itself, on the worker, ahead of the drain that
        // brings the array to the script.
        EXPECT_EQ(std::vector<std::string>{"Nr 0: done - 1 - 2014-05-13 16:53:20 +0000\n"}, console.Lines());
    }
    EXPECT_EQ(Calls{}, TakeScriptCalls());
    EXPECT_EQ(Calls{"Achievements done:100/1/0@1400000000"}, Frame()) << "on the main thread";

    // A report of 100 for an achievement already at 100 reports nothing.
    GameCenterReportProgress("done", 100.0);
    // The count still stands at the one load from the start of the test, so the report did not ask
    // the kit again.
    EXPECT_EQ(1, m_Kit.achievementLoads) << "the cache answers";
    EXPECT_TRUE(m_Kit.reportedAchievements.empty());
    // The script gets an answer though nothing was sent, and the 0 tells it that no report was
    // made.
    EXPECT_EQ(Calls{"Progress 0"}, Frame());

    const GameKitError error{"offline"};
    {
        GameCenterConsole console;
        GameCenterLoadAchievements();
        m_Kit.achievements({}, &error);
        EXPECT_EQ(std::vector<std::string>{"Failed to load achievements offline\n"}, console.Lines());
    }
    // After a failure the callback still comes, with an empty array, so the script has to accept a
    // length of zero.
    EXPECT_EQ(Calls{"Achievements"}, Frame());
}

// A report needs the cache. The first one therefore waits for the achievements to load and is
// carried out by that load's completion; later ones go to the kit at once.
TEST_F(GameCenterTest, AFirstReportCreatesCachesAndReportsAndEachLaterReportIsAppliedOnce)
{
    GameCenterShowDefaultAchievementBanner(false);
    GameCenterConsole console;
    GameCenterReportProgress("new", 40.0);
    // Checked before the handler is called: the report itself must have started the load.
    ASSERT_TRUE(m_Kit.achievements) << "no cache yet: the achievements load first";
    m_Kit.achievements({}, nullptr);
    // Finding no entry for "new", the completion creates one, keeps it in the cache and reports
    // it. Exactly one report may come of this.
    ASSERT_EQ(1u, m_Kit.reportedAchievements.size());
    EXPECT_EQ("new", m_Kit.reportedAchievements[0].identifier);
    EXPECT_EQ(40.0, m_Kit.reportedAchievements[0].percentComplete);
    EXPECT_FALSE(m_Kit.reportedAchievements[0].showsCompletionBanner);
    EXPECT_EQ(std::vector<std::string>{"Looking for new, cache count is 0\n"}, console.Lines());
    // Completing without an error is what becomes "Progress 1"; until then the script has heard
    // nothing.
    RecordingGameKit::TakeFirst(m_Kit.completions)(nullptr);
    EXPECT_EQ(Calls{"Progress 1"}, Frame());

    // With the cache: one report, one callback, no second load; the banner
    // flag set since then holds for it.
    GameCenterShowDefaultAchievementBanner(true);
    GameCenterReportProgress("new", 60.0);
    EXPECT_EQ(1, m_Kit.achievementLoads);
    ASSERT_EQ(2u, m_Kit.reportedAchievements.size());
    EXPECT_EQ(60.0, m_Kit.reportedAchievements[1].percentComplete);
    // The flag is read when the report is made and not when the entry was cached; the entry was
    // created while the flag was still false.
    EXPECT_TRUE(m_Kit.reportedAchievements[1].showsCompletionBanner);
    RecordingGameKit::TakeFirst(m_Kit.completions)(nullptr);
    EXPECT_EQ(Calls{"Progress 1"}, Frame());
    EXPECT_EQ(Calls{}, Frame());

    // Not above the recorded percent: nothing reported.
    GameCenterReportProgress("new", 60.0);
    // The new value must be greater than the recorded one; 60 against 60 is not, so the answer is
    // 0 and the kit is left alone.
    EXPECT_EQ(Calls{"Progress 0"}, Frame());
    const GameKitError error{"refused"};
    GameCenterReportProgress("new", 70.0);
    // 70 is above 60, so this report goes out and is refused. The script sees the same 0 as for a
    // report that was not sent.
    RecordingGameKit::TakeFirst(m_Kit.completions)(&error);
    EXPECT_EQ(Calls{"Progress 0"}, Frame());
}

// Script code gets a 64-bit score as two 32-bit halves. For 1 << 40 the low half is 0 and the high
// half is 1 << (40 - 32) = 256.
TEST_F(GameCenterTest, ScoresTravelInTwoHalvesAndReportsAnswerThroughTheQueue)
{
    GameCenterReportScore(std::int64_t{1} << 40, "board");
    EXPECT_EQ(std::vector<std::string>{"board=1099511627776"}, m_Kit.reportedScores);
    RecordingGameKit::TakeFirst(m_Kit.completions)(nullptr);
    EXPECT_EQ(Calls{"Score 1"}, Frame());

    GameCenterLoadScores("board");
    ASSERT_EQ(1u, m_Kit.leaderboards.size());
    RecordingLeaderboard* query = m_Kit.leaderboards[0];
    // Category, time and range have to be set before "load", because the query takes them as they
    // stand when it starts.
    EXPECT_EQ((std::vector<std::string>{"category board", "time 2", "range 1,1", "load"}), query->calls);
    GameKitScore score;
    score.category = "board";
    score.value = std::int64_t{1} << 40;
    score.date = 1500000000.0;
    score.formattedValue = "1T";
    score.playerID = "G:1";
    score.rank = 1;
    {
        GameCenterConsole console;
        RunOnOtherThread([&] { query->Complete({score}, nullptr); });
        EXPECT_EQ(std::vector<std::string>{"Nr 0: G:1 - 1T - 2017-07-14 02:40:00 +0000\n"}, console.Lines());
    }
    // The completion has run on the worker and printed its line, but the script call waits for the
    // drain.
    EXPECT_EQ(Calls{}, TakeScriptCalls());
    EXPECT_EQ(Calls{"Scores board:0/256@1500000000 '1T' G:1 #1"}, Frame());

    GameCenterResetAllAchievements();
    const GameKitError error{"no"};
    // Resetting uses the same list of plain completions as score and progress reports, so an error
    // turns into 0 here as well.
    RecordingGameKit::TakeFirst(m_Kit.completions)(&error);
    EXPECT_EQ(Calls{"Reset 0"}, Frame());
}

// A leaderboard load ties a script object to a native one. The completion marks the native one as
// no longer loading, the next drain sets the results on the object, and the frame after that
// reports the outcome.
TEST_F(GameCenterTest, ALeaderboardLoadCallsItsObjectThenQueuesAndDisposeEndsIt)
{
    auto* leaderboard = ScriptNew<ScriptGcLeaderboard>();
    GcLeaderboardNative* native = GcLeaderboardLoadScores(leaderboard, "board", 5, 20, 1, 0);
    ASSERT_NE(nullptr, native);
    RecordingLeaderboard* query = m_Kit.leaderboards.back();
    // The trailing arguments 5, 20, 1, 0 become range 5,20, player 1 and time 0.
    EXPECT_EQ((std::vector<std::string>{"category board", "time 0", "player 1", "range 5,20", "load"}), query->calls);
    EXPECT_TRUE(GcLeaderboardIsLoading(native));
    GameKitScore local;
    local.category = "board";
    // A negative score checks the sign: -2 splits into a low half that reads -2 and a high half of
    // -1, since the upper 32 bits are all ones.
    local.value = -2;
    local.rank = 7;
    query->localScore = local;
    // Greater than 2147483647, so it would turn negative if it passed through a signed 32-bit
    // integer on the way.
    query->maxRange = 4000000000u;
    RunOnOtherThread([&] { query->Complete({GameKitScore{}, GameKitScore{}}, nullptr); });
    // The flag drops with the completion and not with the drain, so script code can see "not
    // loading" a frame before its results arrive.
    EXPECT_FALSE(GcLeaderboardIsLoading(native));
    EXPECT_EQ(Calls{}, TakeScriptCalls());
    // All four setters run in one drain, ahead of the callback, so the object is complete when the
    // script is told of it.
    EXPECT_EQ((Calls{"SetScores 2", "SetLocalScore board:-2/-1@0 ''  #7", "SetMaxRange 4000000000", "SetTitle ''"}),
              Frame());
    EXPECT_EQ(Calls{"Leaderboard 1"}, Frame());
    DestroyGcLeaderboardNative(native);

    // Disposed while loading: the late completion changes nothing.
    native = GcLeaderboardLoadScoresWithUsers(leaderboard, "board", 1, {"G:1", "G:2"});
    query = m_Kit.leaderboards.back();
    // With a list of users the players are set first, and the range is 1,10 without being given by
    // the caller.
    EXPECT_EQ((std::vector<std::string>{"players 2", "category board", "time 1", "player 0", "range 1,10", "load"}),
              query->calls);
    // The handler is copied before the native object goes, so that it can still be called
    // afterwards like a completion that was already on its way.
    RecordingLeaderboard::ScoresHandler late = query->pending;
    DestroyGcLeaderboardNative(native);
    late({}, nullptr);
    EXPECT_EQ(Calls{}, TakeScriptCalls());
    // The late completion must recognise that its native object is gone; otherwise it would write
    // to freed memory and queue a result for a load nobody waits for.
    EXPECT_EQ(0u, GetGameCenterQueuedCallbackCount());

    const GameKitError error{"offline"};
    native = GcLeaderboardLoadScores(leaderboard, "board", 1, 1, 0, 2);
    m_Kit.leaderboards.back()->Complete({}, &error);
    EXPECT_EQ(Calls{}, TakeScriptCalls());
    // On an error no setter runs, so the object keeps what it had, and the script hears only the
    // 0.
    EXPECT_EQ(Calls{"Leaderboard 0"}, Frame());
    DestroyGcLeaderboardNative(native);
}

// The kit keeps one finish handler for the screen on display; calling it stands for the player
// closing that screen.
TEST_F(GameCenterTest, ScreensArePresentedAndDismissedWhenTheyFinish)
{
    GameCenterShowAchievementsUI();
    ASSERT_TRUE(m_Kit.screenFinished);
    m_Kit.screenFinished();
    const std::string board = "board";
    GameCenterShowLeaderboardUI(&board, 1);
    // Null means that no particular board was asked for, which the kit records as "(none)".
    GameCenterShowLeaderboardUI(nullptr, 2);
    EXPECT_EQ((std::vector<std::string>{"board 1", "(none) 2"}), m_Kit.leaderboardScreens);
    m_Kit.screenFinished();
    // One dismissal for each finish: the achievements screen and the last leaderboard screen.
    EXPECT_EQ(2, m_Kit.dismissed);
}
} // namespace
