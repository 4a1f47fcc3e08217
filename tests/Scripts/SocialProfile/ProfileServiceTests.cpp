// The social-profile package end to end: the notifications, their order and
// the logged-in state, against the loopback server as the configured
// endpoint (the fixtures of Platform/SocialProfile) and without an endpoint.
#include "Scripts/SocialProfile/ProfileService.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/SocialProfile/SocialProfile.h"
#include "Platform/URLLoading/URLConnection.h"
#include "tests/Scripts/SocialProfile/ProfileServiceReset.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Support/LoopbackHttpServer.h"
#include "tests/Support/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace
{
using SocialProfile::Leaderboard;
using SocialProfile::LeaderboardPage;
using SocialProfile::ProfileProvider;
using SocialProfile::ProfileService;
using SocialProfile::UserProfile;

// The name is joined to a fixed relative folder, so callers pass only a file name such as
// "login-good.json".
std::string FixturePath(const std::string& name)
{
    return TestSourcePath("../../Platform/SocialProfile/Fixtures/" + name);
}

// A null script string becomes the visible word "<null>", so an event line tells a missing text
// from an empty one. The expected lines of the failed logins depend on that spelling.
std::string Text(System::String* text)
{
    return text != nullptr ? ScriptStringToUTF8(text) : "<null>";
}

std::string Fixture(const std::string& name)
{
    return ReadTestFile(FixturePath(name));
}

// Every notification as one line, in the order raised.
std::vector<std::string> s_Events;

// Adds one handler to each of the six notifications that ResetProfileService clears. The handlers
// capture nothing and write to s_Events, so a second call without a reset in between would record
// every notification twice.
void RecordEvents()
{
    ScriptEventAdd(ProfileService::Initialized,
                   ScriptLambda<SocialProfile::InitializedHandler>([] { s_Events.push_back("Initialized"); }));
    ScriptEventAdd(ProfileService::LoginStarted,
                   ScriptLambda<SocialProfile::LoginStartedHandler>([](ProfileProvider provider) {
                       s_Events.push_back("LoginStarted " + std::to_string(static_cast<int>(provider)));
                   }));
    ScriptEventAdd(ProfileService::LoginFinished,
                   ScriptLambda<SocialProfile::LoginFinishedHandler>(
                       [](UserProfile* profile, bool success, System::String* payload) {
                           // The profile is read without a null check, so a failed login must also
                           // hand over a profile object, with its texts left null. The order is
                           // provider, id, first name, last name, username, success, payload, as
                           // in "LoginFinished 1 pid-7305-2291 Mira Talvi mira.races true from
                           // settings".
                           s_Events.push_back("LoginFinished " +
                                              std::to_string(static_cast<int>(profile->provider)) + " " +
                                              Text(profile->profileId) + " " + Text(profile->firstName) +
                                              " " + Text(profile->lastName) + " " + Text(profile->username) +
                                              (success ? " true " : " false ") + Text(payload));
                       }));
    ScriptEventAdd(ProfileService::LogoutFinished,
                   ScriptLambda<SocialProfile::LogoutFinishedHandler>([](ProfileProvider provider) {
                       s_Events.push_back("LogoutFinished " + std::to_string(static_cast<int>(provider)));
                   }));
    ScriptEventAdd(ProfileService::ShareFinished,
                   ScriptLambda<SocialProfile::ShareFinishedHandler>([](ProfileProvider provider, bool sent) {
                       s_Events.push_back("ShareFinished " + std::to_string(static_cast<int>(provider)) +
                                          (sent ? " true" : " false"));
                   }));
    ScriptEventAdd(ProfileService::LeaderboardsLoaded,
                   ScriptLambda<SocialProfile::LeaderboardsLoadedHandler>([](LeaderboardPage* page) {
                       // The line starts with the count, so an empty page still leaves a trace:
                       // "LeaderboardsLoaded 0".
                       std::string line = "LeaderboardsLoaded " + std::to_string(page->leaderboards->Length());
                       for (std::int32_t i = 0; i < page->leaderboards->Length(); ++i)
                       {
                           // The element access does no range check; the loop bound is what keeps
                           // the index valid.
                           Leaderboard* board = page->leaderboards->AtUnchecked(i);
                           line += " " + Text(board->id) + "/" + Text(board->title) + "/" +
                                   std::to_string(board->userRank) + "/" + std::to_string(board->userScore);
                       }
                       s_Events.push_back(line);
                   }));
}

class ProfileServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The event list and the service's handlers and settings are statics that outlive a test,
        // so both are put back before each one.
        s_Events.clear();
        ResetProfileService();
    }
    void TearDown() override
    {
        ResetProfileService();
        // The configuration outlives the test too, while its endpoint points at m_Server, which
        // goes with the fixture. The default one is put back so that the next test does not
        // inherit that address.
        ConfigureSocialProfile(SocialProfileConfig{});
    }

    // Must run before the first use of ProfileService in a test, so that the settings are read
    // from this configuration. Slot 0 becomes the social provider (1) and slot 3 the leaderboard
    // provider (3).
    void UseLoopback()
    {
        ASSERT_TRUE(m_Server.IsListening());
        SocialProfileConfig config;
        config.backend = kSocialBackendHttp;
        config.endpoint = m_Server.Url("");
        config.providers[0] = 1;
        config.providers[3] = 3;
        ConfigureSocialProfile(config);
    }

    // Runs the URL loading pass until `count` events arrived (or 10 s).
    static void WaitForEvents(std::size_t count)
    {
        // The count is the total in s_Events since it was last cleared, not the number of new
        // events: after a login has recorded "LoginStarted 1", waiting for 2 waits for one more. A
        // timeout returns silently, and the caller's comparison of s_Events then reports what is
        // missing.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (s_Events.size() < count && std::chrono::steady_clock::now() < end)
            RunURLLoadingPass(20);
    }
    // Runs the pass until nothing is in flight.
    static void Drain()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The pass stands first in the condition, so it runs at least once. This is the wait for
        // cases where no event is expected and there is no count to reach.
        while (RunURLLoadingPass(20) > 0 && std::chrono::steady_clock::now() < end)
        {
        }
    }

    // Each test gets a new fixture object and with it a new server, so routes and recorded
    // requests do not carry over between tests.
    LoopbackHttpServer m_Server;
};

TEST_F(ProfileServiceTest, WithoutAnEndpointEveryOperationFailsAtOnceAndSaysSoOncePerOperation)
{
    ConfigureSocialProfile(SocialProfileConfig{});
    ReportCapture reports;
    RecordEvents();
    ProfileService::Initialize();
    // Two rounds separate what happens on each call from what happens once: the events must double
    // while each report stays at one.
    for (int round = 0; round < 2; ++round)
    {
        ProfileService::Login(ProfileProvider::Network, ORVIX_STR("payload"), false);
        ProfileService::Logout(ProfileProvider::Network);
        ProfileService::MultiShare(ORVIX_STR("look"), ORVIX_STR("/proc/self/cmdline"));
        ProfileService::ShowLeaderboards(ProfileProvider::Scores, ORVIX_STR(""), false);
    }
    // Nothing has run the URL loading pass by now, so the events compared below must have been
    // raised inside the calls themselves.
    EXPECT_FALSE(ProfileService::IsLoggedIn(ProfileProvider::Network));
    const std::vector<std::string> once = {
        "LoginStarted 1", "LoginFinished 1 <null> <null> <null> <null> false payload", "LogoutFinished 1",
        "ShareFinished 0 false"};
    // One "Initialized" and two rounds of four lines make nine. ShowLeaderboards adds no line,
    // since a failed load raises no notification, and the 0 in the share line is the social
    // provider under a default configuration.
    std::vector<std::string> expected = {"Initialized"};
    expected.insert(expected.end(), once.begin(), once.end());
    expected.insert(expected.end(), once.begin(), once.end());
    EXPECT_EQ(s_Events, expected);
    EXPECT_EQ(reports.CountContaining("no social service is configured here"), 1);
    EXPECT_EQ(reports.CountContaining("login is unavailable here"), 1);
    EXPECT_EQ(reports.CountContaining("logout is unavailable here"), 1);
    EXPECT_EQ(reports.CountContaining("no share sheet"), 1);
    EXPECT_EQ(reports.CountContaining("no leaderboard view exists here"), 1);
}

TEST_F(ProfileServiceTest, InitializeRunsOnceAndReadsTheSettings)
{
    SocialProfileConfig config;
    // The four slots get four different values, so a setting read from the wrong slot would show.
    // The 7 is compared as a number below.
    config.providers[0] = 1;
    config.providers[1] = 7;
    config.providers[2] = 2;
    config.providers[3] = 3;
    ConfigureSocialProfile(config);
    RecordEvents();
    ProfileService::Initialize();
    // The second call must raise nothing; a repeated run would add another "Initialized" line.
    ProfileService::Initialize();
    EXPECT_EQ(s_Events, std::vector<std::string>{"Initialized"});
    SocialProfile::ProfileSettings* settings = ProfileService::Settings();
    EXPECT_EQ(settings->socialProvider, ProfileProvider::Network);
    EXPECT_EQ(static_cast<int>(settings->secondProvider), 7);
    EXPECT_EQ(settings->thirdProvider, ProfileProvider::Photos);
    EXPECT_EQ(settings->leaderboardProvider, ProfileProvider::Scores);
}

TEST_F(ProfileServiceTest, AHandlerThatRaisesIsLoggedAndTheOthersStillRun)
{
    ConfigureSocialProfile(SocialProfileConfig{});
    ReportCapture reports;
    // Added before the recording handlers, so it runs ahead of them. Its raise is why
    // "Initialized" is missing from the expected events; added after them, it would leave that
    // line in place.
    ScriptEventAdd(ProfileService::Initialized, ScriptLambda<SocialProfile::InitializedHandler>([] {
                       ScriptRaise<System::InvalidOperationException>("handler broke");
                   }));
    RecordEvents();
    ProfileService::Initialize();
    // Getting this far shows that the raise did not escape Initialize, and the recorded logout
    // shows that other notifications still reach their handlers.
    ProfileService::Logout(ProfileProvider::Network);
    // The raise ends that invocation (as in script code); later ones still run.
    EXPECT_EQ(s_Events, std::vector<std::string>{"LogoutFinished 1"});
    EXPECT_EQ(reports.CountContaining("handler broke"), 1);
}
TEST_F(ProfileServiceTest, ALoginWithTheGoodAnswerFillsTheProfileAndLogsTheProviderIn)
{
    UseLoopback();
    m_Server.AddRoute("POST", "/login", Fixture("login-good.json"));
    RecordEvents();
    ProfileService::Login(ProfileProvider::Network, ORVIX_STR("from settings"), false);
    // Started at once; finished when the answer has come in.
    EXPECT_EQ(s_Events, std::vector<std::string>{"LoginStarted 1"});
    // No loading pass has run yet, so the answer cannot have been handled: a started login does
    // not count as logged in.
    EXPECT_FALSE(ProfileService::IsLoggedIn(ProfileProvider::Network));
    WaitForEvents(2);
    EXPECT_EQ(s_Events, (std::vector<std::string>{
                            "LoginStarted 1",
                            "LoginFinished 1 pid-7305-2291 Mira Talvi mira.races true from settings"}));
    EXPECT_TRUE(ProfileService::IsLoggedIn(ProfileProvider::Network));
    // The login state is kept per provider; logging in provider 1 must not affect provider 3.
    EXPECT_FALSE(ProfileService::IsLoggedIn(ProfileProvider::Scores));
}

TEST_F(ProfileServiceTest, RefusedLoginAnswersFinishUnsuccessfullyAndLeaveTheProviderLoggedOut)
{
    UseLoopback();
    RecordEvents();
    struct Case
    {
        std::string body;
        int status;
        const char* reason;
    };
    // The first two cases pair status 200 with a body that must be refused. The third pairs the
    // good body with 500, so there the status alone has to cause the refusal.
    const Case cases[] = {
        {Fixture("login-missing-field.json"), 200, "login failed: the answer has no \"username\""},
        {Fixture("login-wrong-type.json"), 200, "login failed: the answer's \"username\" is not a text"},
        {Fixture("login-good.json"), 500, "login failed: the service answered 500"},
    };
    for (const Case& entry : cases)
    {
        // Made anew in each round, so the count of one below covers this case's report only.
        ReportCapture reports;
        s_Events.clear();
        // The same path is registered again in each round, and the new answer has to take the
        // place of the previous one.
        m_Server.AddRoute("POST", "/login", entry.body, entry.status);
        ProfileService::Login(ProfileProvider::Network, nullptr, false);
        WaitForEvents(2);
        // All four profile texts stay null, even in the 500 case where the body holds a complete
        // profile, so nothing from a refused answer reaches the handlers.
        EXPECT_EQ(s_Events, (std::vector<std::string>{
                                "LoginStarted 1", "LoginFinished 1 <null> <null> <null> <null> false <null>"}))
            << entry.reason;
        EXPECT_EQ(reports.CountContaining(entry.reason), 1) << entry.reason;
        EXPECT_FALSE(ProfileService::IsLoggedIn(ProfileProvider::Network));
    }
}

TEST_F(ProfileServiceTest, LogoutClearsTheLoginAndFiresLogoutFinishedWhateverTheAnswer)
{
    UseLoopback();
    m_Server.AddRoute("POST", "/login", Fixture("login-good.json"));
    RecordEvents();
    // Each round logs in again, because the logout of the round before cleared the state.
    for (const int status : {200, 500})
    {
        s_Events.clear();
        ProfileService::Login(ProfileProvider::Network, nullptr, false);
        WaitForEvents(2);
        // Without a confirmed login, the logged-out check below would pass without proving
        // anything.
        ASSERT_TRUE(ProfileService::IsLoggedIn(ProfileProvider::Network));
        // Drops the two login lines, so that the wait for one event below means the logout.
        s_Events.clear();
        m_Server.AddRoute("POST", "/logout", "", status);
        ProfileService::Logout(ProfileProvider::Network);
        // Checked before any loading pass: the state is cleared by the call itself, not by the
        // server's answer.
        EXPECT_FALSE(ProfileService::IsLoggedIn(ProfileProvider::Network));
        WaitForEvents(1);
        EXPECT_EQ(s_Events, std::vector<std::string>{"LogoutFinished 1"}) << status;
    }
    const std::vector<LoopbackRequest> logouts = m_Server.RequestsTo("/logout");
    // Stops the test here when requests are missing, as the lines below index the list.
    ASSERT_EQ(logouts.size(), 2u);
    EXPECT_EQ(logouts[0].method, "POST");
    EXPECT_EQ(logouts[0].body, "{\"provider\": 1}");
}

TEST_F(ProfileServiceTest, LeaderboardPagesArriveInOrderEmptyOrNotAtAll)
{
    UseLoopback();
    RecordEvents();
    m_Server.AddRoute("GET", "/leaderboards", Fixture("leaderboards-three.json"));
    // The provider comes from slot 3 of the configuration, which is where the "provider=3" in the
    // request target below comes from.
    ProfileService::ShowLeaderboards(ProfileService::Settings()->leaderboardProvider, ORVIX_STR(""), false);
    WaitForEvents(1);
    // After the count of 3, each board reads id/title/rank/score: the first one has rank 12 and
    // score 48200.
    EXPECT_EQ(s_Events, std::vector<std::string>{
                            "LeaderboardsLoaded 3 kelvandor.weekly/This week/12/48200 "
                            "kelvandor.race.score/Best race/3/91750 kelvandor.combo/Longest combo/140/77"});
    ASSERT_EQ(m_Server.RequestsTo("/leaderboards").size(), 1u);
    EXPECT_EQ(m_Server.RequestsTo("/leaderboards")[0].target, "/leaderboards?provider=3");

    s_Events.clear();
    m_Server.AddRoute("GET", "/leaderboards", Fixture("leaderboards-empty.json"));
    ProfileService::ShowLeaderboards(ProfileProvider::Scores, nullptr, false);
    WaitForEvents(1);
    EXPECT_EQ(s_Events, std::vector<std::string>{"LeaderboardsLoaded 0"});

    ReportCapture reports;
    s_Events.clear();
    // One board more than the limit of 1000: the whole page is dropped with a report, not cut down
    // to 1000.
    m_Server.AddRoute("GET", "/leaderboards", Fixture("leaderboards-1001.json"));
    ProfileService::ShowLeaderboards(ProfileProvider::Scores, nullptr, false);
    // No event will come, so the request is run to its end instead. Without this, the empty event
    // list would only show that the answer had not arrived yet.
    Drain();
    EXPECT_TRUE(s_Events.empty());
    EXPECT_EQ(reports.CountContaining("the page holds 1001 leaderboards, more than 1000"), 1);
    // One request for each of the three calls, so the refused page was not asked for again.
    EXPECT_EQ(m_Server.RequestsTo("/leaderboards").size(), 3u);
}

TEST_F(ProfileServiceTest, MultiShareSendsTheMessageAndTheFileAsTheSocialProvider)
{
    UseLoopback();
    RecordEvents();
    m_Server.AddRoute("POST", "/share", "");
    ProfileService::MultiShare(ORVIX_STR("Race me on Kelvandor!"),
                               ScriptStringNew(FixturePath("share-image.jpg").c_str()));
    WaitForEvents(1);
    // MultiShare takes no provider; the 1 is the social provider from slot 0 of the configuration.
    EXPECT_EQ(s_Events, std::vector<std::string>{"ShareFinished 1 true"});
    const std::vector<LoopbackRequest> shares = m_Server.RequestsTo("/share");
    ASSERT_EQ(shares.size(), 1u);
    // The whole body is compared, so a change to the message, the image or the body's layout needs
    // a matching share-body.bin.
    EXPECT_EQ(shares[0].body, Fixture("share-body.bin"));
}
} // namespace
