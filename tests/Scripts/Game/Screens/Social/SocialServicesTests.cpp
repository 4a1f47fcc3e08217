// The social services' Game Center half and the two profile listeners, run
// in the game tests' engine (stepped game time): the sign-in two seconds
// after an online Init through a recording GameKit, the score report only
// once signed in, the listener started once however often BootFinished
// comes, its page handling, and what the login handlers put in the log.
#include "Scripts/Game/Screens/Social/SocialServices.h"

#include "Classes/GameCenter/GameCenter.h"
#include "Classes/GameCenter/GameCenterCallbacks.h"
#include "Platform/GameKit/GameKit.h"
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/SocialProfile/SocialProfile.h"
#include "Platform/URLLoading/URLConnection.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Scripts/Game/Boot/ConnectionVerifier.h"
#include "Scripts/Game/Boot/RemoteConfig.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Race/ProfileEventListener.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/Game/Screens/Social/LeaderboardListener.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/SocialPlatforms/GameCenter/GameCenterPlatform.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/SocialProfile/ProfileService.h"
#include "tests/Classes/GameCenter/RecordingGameKit.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"
#include "tests/Scripts/SocialProfile/ProfileServiceReset.h"
#include "tests/Support/LoopbackHttpServer.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using namespace KelvandorTests;
using Kelvandor::ConnectionStatus;
using Kelvandor::ConnectionVerifier;
using Kelvandor::LeaderboardListener;
using Kelvandor::ProfileEventListener;
using Kelvandor::SocialServices;
using OrvixEngine::SocialPlatforms::GameCenter::GameCenterPlatform;
using SocialProfile::Leaderboard;
using SocialProfile::LeaderboardPage;
using SocialProfile::ProfileProvider;
using SocialProfile::ProfileService;
using SocialProfile::UserProfile;

// Set on the listener as its configured board, and expected as the id of the second entry in the
// leaderboard fixture.
constexpr const char* kBoardId = "kelvandor.race.score";

// What the engine's persistent data path answers in these tests.
std::string s_PersistentDataPath;

// Reads the string anew at each call, so a test can change the folder after SetUp; the test
// without a folder does this by clearing it.
System::String* PersistentDataPathBody()
{
    return ScriptStringNew(s_PersistentDataPath.c_str());
}

// A fixture that cannot be opened comes back as an empty string, so the callers assert that the
// text is not empty before they serve it.
std::string FixtureText(const char* name)
{
    std::ifstream file(std::string(ORVIX_SOCIAL_FIXTURES) + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Joins the captured messages, one to a line, for the text that a failed check prints.
std::string Lines(const ReportCapture& reports)
{
    std::string all;
    for (const std::string& message : reports.Messages())
        all += message + "\n";
    return all;
}

// With false, the id and the names are left unset, so the handlers must cope with a profile that
// has only a provider. With true, the id and both person's names are words the log tests search
// for and must not find.
UserProfile* Profile(bool filled)
{
    auto* profile = ScriptNew<UserProfile>();
    profile->provider = ProfileProvider::Network;
    if (filled)
    {
        profile->profileId = ScriptStringNew("secret-profile-id-77");
        profile->firstName = ScriptStringNew("Ada");
        profile->lastName = ScriptStringNew("Quill");
        profile->username = ScriptStringNew("ada_racer");
    }
    return profile;
}

// The title is the same for each board, so the tests tell boards apart by id, rank and score.
Leaderboard* Board(const char* id, std::int32_t rank, std::int64_t score)
{
    auto* board = ScriptNew<Leaderboard>();
    board->id = ScriptStringNew(id);
    board->title = ScriptStringNew("Board");
    board->userRank = rank;
    board->userScore = score;
    return board;
}

// Page({}) gives a page with an array of length zero, not one without an array, so the tests can
// read Length() on each page.
LeaderboardPage* Page(std::initializer_list<Leaderboard*> boards)
{
    auto* page = ScriptNew<LeaderboardPage>();
    page->leaderboards = ScriptArrayNew<Leaderboard*>(static_cast<std::int32_t>(boards.size()));
    std::int32_t at = 0;
    for (Leaderboard* board : boards)
        page->leaderboards->At(at++) = board;
    return page;
}

class SocialTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        // Init writes the share image into the persistent data folder.
        char pattern[] = "/tmp/orvix-social-tests-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Root = pattern;
        s_PersistentDataPath = m_Root + "/Documents";
        // The data folder is created here because it lies inside a new, empty temporary folder,
        // and Init writes its file straight into it.
        std::filesystem::create_directories(s_PersistentDataPath);
        RegisterInternalCall("OrvixEngine.Application::get_persistentDataPath",
                             reinterpret_cast<const void*>(&PersistentDataPathBody));
        // The table and the profile service outlive a test. They are emptied before the components
        // are made, because one handler left over would turn the counts of one into two.
        Kelvandor::EventMessengerTable::listeners->Clear();
        ResetProfileService();
        // The signed-in user's photo becomes a texture, which needs a device.
        SetGfxDevice(&m_Device);
        SetRealGfxDevice(&m_Device);
        ResetGameCenterState();
        ClearGameCenterCallbacks();
        SetGameKit(&m_Kit);
        ForgetPlatformState();
        // Both statics are cleared before the components are added below, so no test starts with
        // an instance from an earlier one.
        SocialServices::instance = nullptr;
        LeaderboardListener::instance = nullptr;
        m_Verifier = Keep(Make("Verifier"))->AddComponent<ConnectionVerifier>();
        ASSERT_NE(nullptr, m_Verifier);
        // The verifier is disabled and its status set by hand, so a test decides by itself whether
        // the game is online. It starts without a network; SignIn and the online tests change that
        // before they call Init.
        m_Verifier->set_enabled(false);
        m_Verifier->status = ConnectionStatus::NoNetwork;
        Kelvandor::RemoteConfig::verifier = m_Verifier;
        OrvixEngine::GameObject* holder = Keep(Make("Social"));
        m_Services = holder->AddComponent<SocialServices>();
        m_Listener = holder->AddComponent<LeaderboardListener>();
        ASSERT_NE(nullptr, m_Services);
        ASSERT_NE(nullptr, m_Listener);
        // Init writes this picture out as the share image, so even tests that are about the
        // sign-in give it a small one.
        m_Services->shareImage = ScriptNew<OrvixEngine::Texture2D>(4, 4);
        m_Listener->leaderboardId = ScriptStringNew(kBoardId);
    }
    void TearDown() override
    {
        Kelvandor::RemoteConfig::verifier = nullptr;
        Kelvandor::EventMessengerTable::listeners->Clear();
        ClearGameCenterCallbacks();
        ForgetPlatformState();
        SetGameKit(nullptr);
        ResetGameCenterState();
        ResetProfileService();
        GameScriptTest::TearDown();
        // The device is a member of the fixture, as the kit is, so these pointers have to be
        // cleared before the fixture is destroyed.
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        std::filesystem::remove_all(m_Root);
    }

    static void ForgetPlatformState()
    {
        GameCenterPlatform::authenticateCallback = nullptr;
        GameCenterPlatform::scoreCallback = nullptr;
        GameCenterPlatform::localUser = nullptr;
        // Run again by hand after the three fields are cleared, to give the class its starting
        // state as in a fresh process.
        GameCenterPlatform::StaticCtor();
    }

    // Frames of game time, each draining the Game Center queue as the
    // shell's frame does.
    static void Run(double seconds)
    {
        // The half rounds to the nearest frame, because the division may come out just below a
        // whole number and the cast would then lose a frame: 1.9 seconds are 38 frames, 2.1 are
        // 42.
        const int frames = static_cast<int>(seconds / 0.05 + 0.5);
        for (int i = 0; i < frames; ++i)
        {
            RunTestFrame(0.05);
            // Game Center's answers wait in a queue and reach the scripts only when it is drained,
            // so without this line a running frame would change nothing for them.
            DrainGameCenterCallbacks();
        }
    }
    // Repeats until the queue is empty, because a callback may queue another one. No game time
    // passes here, unlike in Run.
    static void Drain()
    {
        while (GetGameCenterQueuedCallbackCount() > 0)
            DrainGameCenterCallbacks();
    }

    // Online Init, then the sign-in answered with or without an error.
    void SignIn(bool succeeds)
    {
        // The status must be set before Init, which asks for a sign-in only when the game is
        // online.
        m_Verifier->status = ConnectionStatus::Online;
        m_Services->Init();
        // The request comes after two seconds, which is frame 40; 42 frames leave a small margin.
        Run(2.1);
        ASSERT_TRUE(static_cast<bool>(m_Kit.authenticateHandler)) << "the sign-in was asked for";
        // Declared out here and not inside a branch, so the error is still alive when the queue is
        // drained at the end.
        GameKitError error{"not signed in"};
        // The kit's state is changed before the handler is called, so that code which asks the kit
        // on hearing the answer already finds the new state.
        m_Kit.authenticated = succeeds;
        if (succeeds)
            m_Kit.localPlayer = {std::string("Racer"), std::string("G:42")};
        m_Kit.authenticateHandler(nullptr, succeeds ? nullptr : &error);
        if (succeeds)
        {
            // The signed-in user's photo request.
            while (!m_Kit.photos.empty())
                RecordingGameKit::TakeFirst(m_Kit.photos)(nullptr, nullptr);
        }
        // The answers above have only been queued; the services learn of them here.
        Drain();
    }

    std::string m_Root;
    RecordingGameKit m_Kit;
    RecordingGfxDevice m_Device;
    ConnectionVerifier* m_Verifier = nullptr;
    SocialServices* m_Services = nullptr;
    LeaderboardListener* m_Listener = nullptr;
};

TEST_F(SocialTest, OnlineInitAsksForTheSignInTwoSecondsOfGameTimeLaterAndNotBefore)
{
    m_Verifier->status = ConnectionStatus::Online;
    m_Services->Init();
    // 38 frames, two short of the delay. The 4 frames after the check bring the total to 42, so
    // the request must fall between the two checks.
    Run(1.9);
    EXPECT_FALSE(static_cast<bool>(m_Kit.authenticateHandler)) << "not before 2 s";
    Run(0.2);
    EXPECT_TRUE(static_cast<bool>(m_Kit.authenticateHandler)) << "asked at 2 s";
}

TEST_F(SocialTest, ASecondOnlineInitAsksForASecondSignIn)
{
    m_Verifier->status = ConnectionStatus::Online;
    m_Services->Init();
    Run(2.1);
    ASSERT_TRUE(static_cast<bool>(m_Kit.authenticateHandler));
    // The kit keeps the handler it was given, so it is cleared here. Otherwise the last check
    // would pass on the first request alone.
    m_Kit.authenticateHandler = nullptr;
    m_Services->Init();
    Run(2.1);
    EXPECT_TRUE(static_cast<bool>(m_Kit.authenticateHandler)) << "asked again";
}

TEST_F(SocialTest, OfflineInitAsksForNoSignInAndTheScoreNeverReachesTheListener)
{
    ReportCapture reports;
    // The status is still the one from SetUp, without a network.
    m_Services->Init();
    // Longer than the two-second delay, so a request that was merely late would show.
    Run(3.0);
    EXPECT_FALSE(static_cast<bool>(m_Kit.authenticateHandler));
    m_Services->ReportScore(1234);
    // This line is written when a score is passed on for reporting, so a count of zero shows that
    // it was dropped earlier than the kit.
    EXPECT_EQ(0, reports.CountContaining(Kelvandor::ScreenTexts::ScoreReportLogA))
        << Lines(reports);
    EXPECT_TRUE(m_Kit.reportedScores.empty());
}

TEST_F(SocialTest, ASignedInPlayersScoreIsLoggedThenReportedToTheConfiguredBoard)
{
    // Starts before the sign-in, because the line about being signed in is counted too.
    ReportCapture reports;
    SignIn(true);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(m_Services->gameCenterAuthenticated);
    EXPECT_EQ(1, reports.CountContaining(Kelvandor::ScreenTexts::GameCenterSignedInLog))
        << Lines(reports);

    m_Services->ReportScore(1234);
    EXPECT_EQ(1,
              reports.CountContaining(std::string(Kelvandor::ScreenTexts::ScoreReportLogA) +
                                      "1234" + Kelvandor::ScreenTexts::ScoreReportLogB + kBoardId))
        << Lines(reports);
    // The kit notes each report as id, equals sign and score, so this checks the board and the
    // value together.
    EXPECT_EQ(std::vector<std::string>{std::string(kBoardId) + "=1234"}, m_Kit.reportedScores);

    // The platform refuses it: the failure is logged, the score line stays.
    GameKitError refused{"refused"};
    // Takes the oldest waiting completion out of the list and answers it with an error. The
    // listener hears of it only in the Drain that follows.
    RecordingGameKit::TakeFirst(m_Kit.completions)(&refused);
    Drain();
    EXPECT_EQ(1, reports.CountContaining(Kelvandor::ScreenTexts::ScoreReportFailedLog))
        << Lines(reports);
    // A refused score must not be logged as reported as well; the second score below gives the one
    // success line.
    EXPECT_EQ(0, reports.CountContaining(Kelvandor::ScreenTexts::ScoreReportedLog));

    // The first completion has been taken away, so the next TakeFirst answers this report and not
    // the refused one.
    m_Services->ReportScore(99);
    RecordingGameKit::TakeFirst(m_Kit.completions)(nullptr);
    Drain();
    EXPECT_EQ(1, reports.CountContaining(Kelvandor::ScreenTexts::ScoreReportedLog))
        << Lines(reports);

    // The screens' leaderboard button: the platform's own screen.
    SocialServices::ShowLeaderboards();
    Drain();
    EXPECT_EQ(1u, m_Kit.leaderboardScreens.size());
}

TEST_F(SocialTest, AFailedSignInLogsOnceChangesNothingAndDropsScores)
{
    ReportCapture reports;
    SignIn(false);
    ASSERT_FALSE(HasFatalFailure());
    // Three more seconds would show a second attempt: the failure has to stay at one line.
    Run(3.0);
    EXPECT_FALSE(m_Services->gameCenterAuthenticated);
    EXPECT_EQ(1, reports.CountContaining(Kelvandor::ScreenTexts::GameCenterSignInFailedLog))
        << Lines(reports);
    EXPECT_EQ(0, reports.CountContaining(Kelvandor::ScreenTexts::GameCenterSignedInLog));
    // The kit could still record a score, so the empty list below shows that the missing sign-in
    // is what stops it.
    m_Services->ReportScore(1234);
    EXPECT_EQ(0, reports.CountContaining(Kelvandor::ScreenTexts::ScoreReportLogA));
    EXPECT_TRUE(m_Kit.reportedScores.empty());
}

TEST_F(SocialTest, BootFinishedTwiceSubscribesOnceAndStartsThePackageOnce)
{
    ReportCapture reports;
    using Kelvandor::BroadcastMode;
    Kelvandor::EventMessenger<>::Broadcast(Kelvandor::EventNames::BootFinished(),
                                           BroadcastMode::ListenerOptional);
    Kelvandor::EventMessenger<>::Broadcast(Kelvandor::EventNames::BootFinished(),
                                           BroadcastMode::ListenerOptional);
    // This flag lets the second BootFinished pass without effect; the counts below show whether it
    // really does.
    EXPECT_TRUE(m_Listener->eventsSubscribed);
    EXPECT_TRUE(ProfileService::initialized);
    // The package fired Initialized once, heard by one handler.
    EXPECT_EQ(1, reports.CountContaining(Kelvandor::ScreenTexts::ProfileInitializedLog))
        << Lines(reports);
    // One handler on each notification.
    ASSERT_NE(nullptr, ProfileService::LoginFinished);
    // Each event is raised once from here on, so a handler that had been added twice would show as
    // a count of two.
    ProfileService::LoginFinished->Invoke(Profile(true), true, nullptr);
    ProfileService::LoginStarted->Invoke(ProfileProvider::Network);
    ProfileService::LogoutFinished->Invoke(ProfileProvider::Network);
    ProfileService::ShareFinished->Invoke(ProfileProvider::Network, false);
    ProfileService::LeaderboardsLoaded->Invoke(Page({}));
    EXPECT_EQ(1, reports.CountContaining(Kelvandor::ScreenTexts::LoginReportLogA));
    EXPECT_EQ(1, reports.CountContaining(Kelvandor::ScreenTexts::ProfileLoginStartedLog));
    EXPECT_EQ(1, reports.CountContaining(Kelvandor::ScreenTexts::ProfileLogoutFinishedLog));
    EXPECT_EQ(1, reports.CountContaining(Kelvandor::ScreenTexts::ProfileShareFinishedLog));
    EXPECT_EQ(1, reports.CountContaining(Kelvandor::ScreenTexts::LeaderboardCountLog));
}

TEST_F(SocialTest, ALoadedPageKeepsTheConfiguredLeaderboardOrNone)
{
    struct Case
    {
        const char* name;
        LeaderboardPage* page;
        int foundIndex; // -1: none
    };
    // Both are kept in variables because the first page puts them in a fixed order, and the
    // configured one also serves as the page result left over from before.
    Leaderboard* first = Board("daily", 7, 5000);
    Leaderboard* configured = Board(kBoardId, 3, 1234);
    const Case cases[] = {
        {"three entries, the configured second", Page({first, configured, Board("weekly", 1, 9)}),
         1},
        {"no configured id", Page({Board("daily", 2, 10), Board("weekly", 1, 9)}), -1},
        {"empty", Page({}), -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ReportCapture reports;
        // A page found earlier is replaced by every new page.
        m_Listener->currentLeaderboard = configured;
        m_Listener->OnLeaderboardsLoaded(c.page);
        // The expected count is taken from the page itself and follows the log text directly, as
        // in "3" for the first case.
        const std::int32_t count = c.page->leaderboards->Length();
        EXPECT_EQ(1,
                  reports.CountContaining(std::string(Kelvandor::ScreenTexts::LeaderboardCountLog) +
                                          std::to_string(count)))
            << Lines(reports);
        // Without a match the older board must be dropped and not kept, and there must be no line
        // about a board found.
        if (c.foundIndex < 0)
        {
            EXPECT_EQ(nullptr, m_Listener->currentLeaderboard);
            EXPECT_EQ(0, reports.CountContaining(Kelvandor::ScreenTexts::LeaderboardFoundLog))
                << Lines(reports);
        }
        else
        {
            EXPECT_EQ(c.page->leaderboards->At(c.foundIndex), m_Listener->currentLeaderboard);
            EXPECT_EQ(1, reports.CountContaining(
                             std::string(Kelvandor::ScreenTexts::LeaderboardFoundLog) + kBoardId));
        }
        // An empty page has no first entry to describe, so the count must be the only message.
        if (count == 0)
        {
            EXPECT_EQ(1u, reports.Messages().size()) << "only the count: " << Lines(reports);
        }
        else
        {
            // The first entry is described whether or not it is the configured one: in the first
            // case the log shows "daily", rank 7 and score 5000, although the second entry is
            // kept.
            Leaderboard* head = c.page->leaderboards->At(0);
            EXPECT_EQ(1, reports.CountContaining(
                             std::string(Kelvandor::ScreenTexts::LeaderboardFirstIdLog) +
                             ScriptStringToUTF8(head->id)));
            EXPECT_EQ(1, reports.CountContaining(
                             std::string(Kelvandor::ScreenTexts::LeaderboardFirstRankLog) +
                             std::to_string(head->userRank)));
            EXPECT_EQ(1, reports.CountContaining(
                             std::string(Kelvandor::ScreenTexts::LeaderboardFirstScoreLog) +
                             std::to_string(head->userScore)));
        }
    }
}

// The login handlers' lines: the listener names the provider and the flag,
// the race scene's logger the public user name and the flag; neither ever
// holds the profile id or a person's names.
TEST_F(SocialTest, LoginLinesHoldTheProviderOrTheUsernameAndTheFlagButNoProfileId)
{
    OrvixEngine::GameObject* holder = Keep(Make("ProfileEvents"));
    auto* logger = holder->AddComponent<ProfileEventListener>();
    ASSERT_NE(nullptr, logger);
    EXPECT_EQ(logger, ProfileEventListener::instance);
    // Called directly here; in the game the BootFinished message leads to it.
    m_Listener->Initialize();
    // A frame runs before the events are raised, so the new components can finish starting, and
    // the capture begins after it to leave their own lines out.
    RunTestFrame();
    ReportCapture reports;
    ASSERT_NE(nullptr, ProfileService::LoginFinished);
    ProfileService::LoginFinished->Invoke(Profile(true), true, ScriptStringNew("payload"));
    // The failed login carries an unfilled profile and no payload, so both handlers must accept
    // unset texts.
    ProfileService::LoginFinished->Invoke(Profile(false), false, nullptr);
    // Both handlers, combined with each other.
    EXPECT_EQ(1, reports.CountContaining(std::string(Kelvandor::ScreenTexts::LoginReportLogA) +
                                         "1" + Kelvandor::ScreenTexts::LoginReportLogB + "True"))
        << Lines(reports);
    // The "1" is the number of ProfileProvider::Network, which the listener writes in place of a
    // name.
    EXPECT_EQ(1, reports.CountContaining(std::string(Kelvandor::ScreenTexts::LoginReportLogA) +
                                         "1" + Kelvandor::ScreenTexts::LoginReportLogB + "False"));
    EXPECT_EQ(1, reports.CountContaining(std::string(Kelvandor::ScreenTexts::ProfileLogTextA) +
                                         "ada_racer" + Kelvandor::ScreenTexts::ProfileLogTextB +
                                         "True"))
        << Lines(reports);
    // With no user name there is nothing between the two texts, not the word "null".
    EXPECT_EQ(1, reports.CountContaining(std::string(Kelvandor::ScreenTexts::ProfileLogTextA) +
                                         Kelvandor::ScreenTexts::ProfileLogTextB + "False"));
    // The search respects case: "Ada" must be absent while the user name "ada_racer", which the
    // log may hold, is present.
    for (const char* secret : {"secret-profile-id-77", "Ada", "Quill"})
        EXPECT_EQ(0, reports.CountContaining(secret)) << secret << "\n" << Lines(reports);
    // The provider event does nothing.
    const std::size_t before = reports.Messages().size();
    ProfileService::LogoutFinished->Invoke(ProfileProvider::Network);
    // The listener writes its line about the logout and the race scene's logger adds none, which
    // makes exactly one more.
    EXPECT_EQ(before + 1, reports.Messages().size()) << "only the listener's line";
}
// The listener's view through the "http" back end: the page of the fourth
// setting's provider arrives on the URL pass and the configured board (the
// second of three) is kept.
TEST_F(SocialTest, TheListenersViewLoadsTheLeaderboardProvidersPageAndKeepsTheConfiguredBoard)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    const std::string page = FixtureText("leaderboards-three.json");
    // Checked before the route is added, so that a missing fixture is not served as an empty page.
    ASSERT_FALSE(page.empty());
    server.AddRoute("GET", "/leaderboards", page);
    SocialProfileConfig config;
    config.backend = kSocialBackendHttp;
    config.endpoint = server.Url("");
    // Index 3 is the fourth setting, the provider for leaderboards. The same number must turn up
    // in the query of the request checked below.
    config.providers[3] = 3;
    // Set before Initialize, so that the listener's service starts with this back end.
    ConfigureSocialProfile(config);
    ReportCapture reports;
    m_Listener->Initialize();
    m_Listener->ShowLeaderboards();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // URL passes alone are enough here, without game frames. The loop ends when the configured
    // board has been kept, or at the deadline with none.
    while (m_Listener->currentLeaderboard == nullptr && std::chrono::steady_clock::now() < deadline)
        RunURLLoadingPass(10);
    // Put back before the assertion and not after it, because a failed ASSERT leaves the test at
    // once and the next test would inherit the server's address.
    ConfigureSocialProfile(SocialProfileConfig());
    ASSERT_NE(nullptr, m_Listener->currentLeaderboard) << Lines(reports);
    EXPECT_EQ(kBoardId, ScriptStringToUTF8(m_Listener->currentLeaderboard->id));
    EXPECT_EQ(3, m_Listener->currentLeaderboard->userRank);
    EXPECT_EQ(91750, m_Listener->currentLeaderboard->userScore);
    const std::vector<LoopbackRequest> asked = server.RequestsTo("/leaderboards");
    ASSERT_EQ(1u, asked.size());
    EXPECT_NE(std::string::npos, asked[0].target.find("provider=3")) << asked[0].target;
    // The count, the first entry's id and the found board are logged apart: three entries,
    // "kelvandor.weekly" at the head, and the configured board behind it.
    EXPECT_EQ(
        1, reports.CountContaining(std::string(Kelvandor::ScreenTexts::LeaderboardCountLog) + "3"));
    EXPECT_EQ(1,
              reports.CountContaining(std::string(Kelvandor::ScreenTexts::LeaderboardFirstIdLog) +
                                      "kelvandor.weekly"));
    EXPECT_EQ(1, reports.CountContaining(std::string(Kelvandor::ScreenTexts::LeaderboardFoundLog) +
                                         kBoardId));
}
// Without a persistent data folder (a process without a home) the share
// image's name alone would be a file at the file system's root, so both file
// operations refuse.
TEST_F(SocialTest, WithoutAPersistentDataFolderTheFilesAreRefusedAndNothingLandsAtTheRoot)
{
    // Works after SetUp because the replaced path call reads this string each time.
    s_PersistentDataPath.clear();
    // True only for the exception about a missing folder. Another managed exception, such as the
    // one for a missing file, gives false, and so does a call that returns normally.
    const auto raisesNoFolder = [](auto call)
    {
        try
        {
            call();
        }
        catch (const ZolvacExceptionWrapper& wrapper)
        {
            return ScriptCatch<System::IO::DirectoryNotFoundException>(wrapper) != nullptr;
        }
        return false;
    };
    System::String* name = ScriptStringNew(Kelvandor::ScreenTexts::ShareImageFileName);
    // The array holds four bytes, so a refusal cannot be due to empty content.
    EXPECT_TRUE(raisesNoFolder(
        [name] { SocialServices::WriteFile(name, ScriptArrayNew<std::uint8_t>(4)); }));
    EXPECT_TRUE(raisesNoFolder([name] { SocialServices::ReadFile(name); }));
    // An empty folder joined with a slash and the name would give exactly this path.
    EXPECT_FALSE(
        std::filesystem::exists(std::string("/") + Kelvandor::ScreenTexts::ShareImageFileName));
}
// A real login through the "http" back end and the settings screen's toggle:
// both handlers log, the log holds the user name but no id, name or token of
// the answer; logout clears the logged-in test.
TEST_F(SocialTest, ALoginThroughTheServiceLogsTheUsernameButNoIdNameOrToken)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    const std::string answer = FixtureText("login-good.json");
    ASSERT_FALSE(answer.empty());
    server.AddRoute("POST", "/login", answer);
    server.AddRoute("POST", "/logout", "{}");
    SocialProfileConfig config;
    config.backend = kSocialBackendHttp;
    config.endpoint = server.Url("");
    // Index 0 is the setting that Settings()->socialProvider is read from further down. Its value
    // 1 is Network, the number the listener's log line shows.
    config.providers[0] = 1;
    ConfigureSocialProfile(config);
    auto* logger = Keep(Make("ProfileEvents"))->AddComponent<ProfileEventListener>();
    ASSERT_NE(nullptr, logger);
    m_Listener->Initialize();
    RunTestFrame();
    ReportCapture reports;
    const ProfileProvider provider = ProfileService::Settings()->socialProvider;
    // The loop below waits for this to become true, so it must be false now or the login would not
    // be tested.
    ASSERT_FALSE(SocialServices::IsLoggedIn(provider));
    SocialServices::Login(provider);
    // The wait for the logout request further down uses the same deadline, so both together have
    // ten seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!SocialServices::IsLoggedIn(provider) && std::chrono::steady_clock::now() < deadline)
        RunURLLoadingPass(10);
    EXPECT_TRUE(SocialServices::IsLoggedIn(provider)) << Lines(reports);
    EXPECT_EQ(1, reports.CountContaining(std::string(Kelvandor::ScreenTexts::ProfileLogTextA) +
                                         "mira.races" + Kelvandor::ScreenTexts::ProfileLogTextB +
                                         "True"))
        << Lines(reports);
    EXPECT_EQ(1, reports.CountContaining(std::string(Kelvandor::ScreenTexts::LoginReportLogA) +
                                         "1" + Kelvandor::ScreenTexts::LoginReportLogB + "True"));
    SocialServices::Logout(provider);
    // Checked before any further URL pass: the local state changes at once, without waiting for
    // the server's answer.
    EXPECT_FALSE(SocialServices::IsLoggedIn(provider));
    while (server.RequestsTo("/logout").empty() && std::chrono::steady_clock::now() < deadline)
        RunURLLoadingPass(10);
    // The server has the request before the game has its answer, so a few more passes may be
    // needed. The limit of 20 keeps a notification that does not come from hanging the test.
    for (int pass = 0; pass < 20 && reports.CountContaining(
                                        Kelvandor::ScreenTexts::ProfileLogoutFinishedLog) == 0;
         ++pass)
        RunURLLoadingPass(10);
    ConfigureSocialProfile(SocialProfileConfig());
    EXPECT_EQ(1, reports.CountContaining(Kelvandor::ScreenTexts::ProfileLogoutFinishedLog));
    // These are values from the login answer. The user name "mira.races" is allowed in the log and
    // does not match "Mira", because the search respects case.
    for (const char* secret : {"pid-7305-2291", "Mira", "Talvi", "tok-never-kept-9c41"})
        EXPECT_EQ(0, reports.CountContaining(secret)) << secret << "\n" << Lines(reports);
}
} // namespace
