// The social-profile service's own parts: the answers it accepts and refuses
// (the fixtures), the multipart body of a share, the endpoint check, the
// choice of back end, and the "http" back end's limits against the loopback
// server.
#include "Platform/SocialProfile/SocialProfile.h"

#include "Platform/SocialProfile/Internal/SocialBackends.h"
#include "Platform/URLLoading/URLConnection.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Support/LoopbackHttpServer.h"
#include "tests/Support/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
std::string Fixture(const std::string& name)
{
    return ReadTestFile("Fixtures/" + name);
}

// Takes the whole string by its length, so zero bytes inside an image are kept.
std::vector<std::uint8_t> Bytes(const std::string& text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

TEST(SocialProfileAnswers, LoginAnswersAreTakenOnlyWhenEveryFieldIsAText)
{
    SocialProfileUser user;
    // The provider is the caller's, not part of the answer. It is set beforehand to show that the
    // reader fills in the four texts and leaves this field alone.
    user.provider = 4;
    std::string reason;
    ASSERT_TRUE(ParseSocialLoginAnswer(Fixture("login-good.json"), user, reason)) << reason;
    EXPECT_EQ(user.provider, 4);
    EXPECT_EQ(user.profileId, "pid-7305-2291");
    EXPECT_EQ(user.firstName, "Mira");
    EXPECT_EQ(user.lastName, "Talvi");
    EXPECT_EQ(user.username, "mira.races");

    struct Case
    {
        std::string body;
        const char* reasonPart;
    };
    // Each body is paired with a fragment of its reason, so a refusal on the wrong ground fails
    // too. The two deep cases hold 500000 opening and 500000 closing brackets, about a million
    // bytes and so still below 1 MiB; they have to end in an ordinary refusal, not in an exhausted
    // stack. The last one also shows that a missing profileId is reported before the wrong type of
    // username.
    const Case refused[] = {
        {Fixture("login-missing-field.json"), "no \"username\""},
        {Fixture("login-wrong-type.json"), "\"username\" is not a text"},
        {"{\"profileId\": \"a\", \"firstName\": null, \"lastName\": \"c\", \"username\": \"d\"}",
         "\"firstName\" is not a text"},
        {"{\"profileId\": \"a\"", "not JSON"},
        {"", "not JSON"},
        {"[\"pid-7305-2291\"]", "not a JSON object"},
        {"\"mira\"", "not a JSON object"},
        // Nesting as deep as an answer within the size limit can go.
        {std::string(500000, '[') + std::string(500000, ']'), "not a JSON object"},
        {"{\"username\": " + std::string(500000, '[') + std::string(500000, ']') + "}", "no \"profileId\""},
    };
    for (const Case& entry : refused)
    {
        SocialProfileUser untouched;
        untouched.provider = 2;
        reason.clear();
        // Only the first 80 characters go into the failure message, since some bodies are a
        // million bytes long.
        EXPECT_FALSE(ParseSocialLoginAnswer(entry.body, untouched, reason)) << entry.body.substr(0, 80);
        EXPECT_NE(reason.find(entry.reasonPart), std::string::npos) << reason;
        // Never half-filled.
        EXPECT_EQ(untouched.provider, 2);
        EXPECT_TRUE(untouched.profileId.empty() && untouched.firstName.empty() &&
                    untouched.lastName.empty() && untouched.username.empty());
        // The reason never quotes the answer.
        EXPECT_EQ(reason.find("pid-7305"), std::string::npos);
    }
}

TEST(SocialProfileAnswers, LeaderboardPagesKeepTheirOrderWithinTheEntryLimit)
{
    std::vector<SocialLeaderboardEntry> page;
    std::string reason;
    ASSERT_TRUE(ParseSocialLeaderboardPage(Fixture("leaderboards-three.json"), page, reason)) << reason;
    // Fatal on purpose: the checks below index the page and must not run on a shorter one.
    ASSERT_EQ(page.size(), 3u);
    EXPECT_EQ(page[0].id, "kelvandor.weekly");
    EXPECT_EQ(page[1].id, "kelvandor.race.score");
    EXPECT_EQ(page[1].title, "Best race");
    EXPECT_EQ(page[1].userRank, 3);
    EXPECT_EQ(page[1].userScore, 91750);
    EXPECT_EQ(page[2].id, "kelvandor.combo");

    // The page still holds the three entries from above, so an accepted empty list has to replace
    // the old content, not add to it.
    ASSERT_TRUE(ParseSocialLeaderboardPage(Fixture("leaderboards-empty.json"), page, reason));
    EXPECT_TRUE(page.empty());

    // The limit itself is a page; one more is not.
    std::string thousand = "{\"leaderboards\": [";
    // The comma goes before every entry but the first, which keeps the list valid JSON. All
    // entries share the id "b", so repeated ids are no ground for refusal.
    for (int i = 0; i < 1000; ++i)
        thousand += std::string(i == 0 ? "" : ",") +
                    "{\"id\": \"b\", \"title\": \"t\", \"userRank\": 1, \"userScore\": 2}";
    thousand += "]}";
    ASSERT_TRUE(ParseSocialLeaderboardPage(thousand, page, reason)) << reason;
    EXPECT_EQ(page.size(), 1000u);
}

TEST(SocialProfileAnswers, MalformedOrOversizedPagesAreRefusedWithTheirReason)
{
    struct Case
    {
        std::string body;
        const char* reasonPart;
    };
    // The two range cases lie just where a narrowing would go unnoticed: 4294967296 is 2^32 and
    // would become 0 if cut to 32 bits, and 18446744073709551615 is 2^64 - 1, which would turn
    // into -1 as a signed 64-bit number. The others go from a missing list down to a single wrong
    // or missing field.
    const Case refused[] = {
        {Fixture("leaderboards-1001.json"), "1001 leaderboards, more than 1000"},
        {"{}", "no \"leaderboards\" list"},
        {"{\"leaderboards\": {}}", "no \"leaderboards\" list"},
        {"{\"leaderboards\": [7]}", "not an object"},
        {"{\"leaderboards\": [{\"id\": 1, \"title\": \"t\", \"userRank\": 1, \"userScore\": 2}]}",
         "\"id\" is not a text"},
        {"{\"leaderboards\": [{\"id\": \"b\", \"title\": \"t\", \"userRank\": \"1\", \"userScore\": 2}]}",
         "\"userRank\" is not an integer"},
        {"{\"leaderboards\": [{\"id\": \"b\", \"title\": \"t\", \"userRank\": 1.5, \"userScore\": 2}]}",
         "\"userRank\" is not an integer"},
        {"{\"leaderboards\": [{\"id\": \"b\", \"title\": \"t\", \"userRank\": 4294967296, \"userScore\": 2}]}",
         "\"userRank\" is out of range"},
        {"{\"leaderboards\": [{\"id\": \"b\", \"title\": \"t\", \"userRank\": 1, \"userScore\": "
         "18446744073709551615}]}",
         "\"userScore\" is out of range"},
        {"{\"leaderboards\": [{\"id\": \"b\", \"title\": \"t\", \"userRank\": 1}]}", "no \"userScore\""},
        {"{\"leaderboards\": [", "not JSON"},
    };
    for (const Case& entry : refused)
    {
        // Starts with one marked entry, so that a refused page shows whether the reader cleared,
        // replaced or extended the caller's list.
        std::vector<SocialLeaderboardEntry> page(1);
        page[0].id = "kept";
        std::string reason;
        EXPECT_FALSE(ParseSocialLeaderboardPage(entry.body, page, reason)) << entry.body.substr(0, 80);
        EXPECT_NE(reason.find(entry.reasonPart), std::string::npos) << reason;
        ASSERT_EQ(page.size(), 1u);
        EXPECT_EQ(page[0].id, "kept");
    }
}

TEST(SocialProfileShareBody, IsTheMultipartFormOfTheFixture)
{
    const std::string image = Fixture("share-image.jpg");
    // Compared byte for byte with the stored body, so line ends, part order and the closing
    // boundary all count. A change to the body's format needs a new fixture, which the share test
    // below compares with as well.
    EXPECT_EQ(BuildSocialShareBody("Race me on Kelvandor!", Bytes(image), "share-image.jpg",
                                   kSocialShareBoundary),
              Fixture("share-body.bin"));
    // A file name cannot end its quoted parameter or add a header line.
    const std::string odd = BuildSocialShareBody("m", {}, "a\"b\r\nX: y.jpg", "B");
    // The quote, the carriage return and the line feed each become one underscore, so a"b, CR, LF,
    // X turns into a_b__X and the rest of the name stays inside the quotes.
    EXPECT_NE(odd.find("filename=\"a_b__X: y.jpg\"\r\n"), std::string::npos) << odd;
}

TEST(SocialProfileShareBody, TheBoundaryOccursInNeitherPart)
{
    // With no clash the standard boundary is used unchanged, which is what lets the stored body
    // match.
    EXPECT_EQ(ChooseSocialShareBoundary("hello", {1, 2, 3}), kSocialShareBoundary);
    // The image holds both the plain boundary and the one ending in 1. The choice has to pass over
    // both and take the first free number, 2; the message alone would have allowed the plain one.
    const std::string boundary =
        ChooseSocialShareBoundary("x", Bytes(std::string("..") + kSocialShareBoundary + "1 and " +
                                             kSocialShareBoundary + ".."));
    EXPECT_EQ(boundary, std::string(kSocialShareBoundary) + "2");
}

TEST(SocialProfileConfiguration, OnlyAbsoluteHttpAddressesAreEndpoints)
{
    struct Case
    {
        const char* text;
        bool isAddress;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080", true},
        {"https://social.example.com/api", true},
        {"http://", false},
        {"https:///path", false},
        {"http://:80", false},
        {"ftp://social.example.com", false},
        {"file:///etc/passwd", false},
        {"social.example.com", false},
        {"/api", false},
        {"", false},
        {"http://host name", false},
        {"http://host\r\nX: y", false},
    };
    for (const Case& entry : cases)
        EXPECT_EQ(IsSocialEndpointAddress(entry.text), entry.isAddress) << entry.text;
}

TEST(SocialProfileConfiguration, BackEndsArePickedByNameAndFallBackToUnavailable)
{
    ReportCapture reports;
    SocialProfileConfig config;
    // A configuration left at its defaults gives the unavailable back end silently; the check for
    // no messages further down covers this call too.
    EXPECT_STREQ(CreateSocialProfileBackend(config)->GetName(), kSocialBackendUnavailable);
    config.backend = kSocialBackendHttp;
    config.endpoint = "http://127.0.0.1:9/";
    EXPECT_STREQ(CreateSocialProfileBackend(config)->GetName(), kSocialBackendHttp);
    EXPECT_TRUE(reports.Messages().empty());

    // The back end is still "http" here, so the endpoint alone causes the fallback, and that is
    // reported.
    config.endpoint = "not an address";
    EXPECT_STREQ(CreateSocialProfileBackend(config)->GetName(), kSocialBackendUnavailable);
    // The bad endpoint is still set, but an unknown name is reported as such: the endpoint message
    // is expected once in all, from the call before.
    config.backend = "carrier-pigeon";
    EXPECT_STREQ(CreateSocialProfileBackend(config)->GetName(), kSocialBackendUnavailable);
    EXPECT_EQ(reports.CountContaining("needs an absolute http(s) endpoint"), 1);
    EXPECT_EQ(reports.CountContaining("no back end is named \"carrier-pigeon\""), 1);
}

// The "http" back end against the loopback server.
class SocialProfileHttp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works with a
        // service that was never made.
        ASSERT_TRUE(m_Server.IsListening());
        SocialProfileConfig config;
        config.backend = kSocialBackendHttp;
        config.endpoint = m_Server.Url("");
        // Share takes no provider argument; the share test expects this 5 to come back in its
        // callback.
        config.providers[0] = 5;
        m_Service = std::make_unique<SocialProfileService>(config);
    }

    // Runs loading passes until the callback has set the flag or ten seconds are over. The flag is
    // taken by reference so that the loop sees the change. Running out of time is not reported
    // here, so callers have to check the flag themselves.
    static void RunUntil(const bool& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done && std::chrono::steady_clock::now() < end)
            RunURLLoadingPass(20);
    }

    // Runs one login to its end and returns its outcome. It also checks on each call that the
    // callback comes, names the provider asked for, and carries no identity after a failure.
    bool Login(std::int32_t provider)
    {
        bool done = false;
        bool succeeded = false;
        m_Service->Login(provider, [&](const SocialProfileUser& user, bool success) {
            EXPECT_EQ(user.provider, provider);
            if (!success)
            {
                EXPECT_TRUE(user.username.empty() && user.profileId.empty());
            }
            succeeded = success;
            done = true;
        });
        RunUntil(done);
        EXPECT_TRUE(done);
        return succeeded;
    }

    // Declared before the service, so it is destroyed after it: members go in reverse order, and
    // the service never outlives the server it talks to.
    LoopbackHttpServer m_Server;
    std::unique_ptr<SocialProfileService> m_Service;
};

TEST_F(SocialProfileHttp, AnAnswerAboveTheLimitIsRefusedAnnouncedOrNot)
{
    ReportCapture reports;
    std::string big = Fixture("login-good.json");
    // The padding goes in before the last two characters, so the object's end stays in place and
    // the four login fields remain good. Size is then the only ground for refusal.
    big.insert(big.size() - 2, ", \"padding\": \"" + std::string(kSocialProfileMaxAnswerBytes, 'p') + "\"");
    // With the length announced the answer can be refused from its header; without it the limit
    // has to be kept while the bytes arrive.
    for (const bool announced : {true, false})
    {
        m_Server.AddRoute("POST", "/login", big, 200, "", announced);
        EXPECT_FALSE(Login(2)) << announced;
    }
    EXPECT_EQ(reports.CountContaining("login failed: the answer is larger than 1 MiB"), 2);
    // At the limit it is still an answer.
    std::string limit = Fixture("login-good.json");
    // The count is worked out before the insertion, so the body ends at exactly the limit: a
    // fixture of 200 bytes gets the limit less 200 spaces. Spaces there are plain JSON white space
    // and change no field.
    limit.insert(limit.size() - 2, std::string(kSocialProfileMaxAnswerBytes - limit.size(), ' '));
    m_Server.AddRoute("POST", "/login", limit, 200, "", false);
    EXPECT_TRUE(Login(2));

    // Announced by its length only, its bytes never sent in whole.
    m_Server.AddBody("/leaderboards", std::string(kSocialProfileMaxAnswerBytes + 1, ' '), 10);
    bool loaded = false;
    m_Service->LoadLeaderboards(2, [&](const std::vector<SocialLeaderboardEntry>&) { loaded = true; });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // A failed load is not expected to call back, so there is no flag for RunUntil to wait on; the
    // report marks the end instead.
    while (reports.CountContaining("the leaderboards failed") == 0 && std::chrono::steady_clock::now() < end)
        RunURLLoadingPass(20);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(reports.CountContaining("the leaderboards failed: the answer is larger than 1 MiB"), 1);
}

TEST_F(SocialProfileHttp, LoginSendsTheProviderAndLogsNeitherIdentifierNorToken)
{
    ReportCapture reports;
    m_Server.AddRoute("POST", "/login", Fixture("login-good.json"));
    EXPECT_TRUE(Login(3));
    EXPECT_TRUE(m_Service->IsLoggedIn(3));
    EXPECT_FALSE(m_Service->IsLoggedIn(5));
    // Registering the same route again changes what the server answers from here on, so the second
    // login fails while both requests are recorded under one path.
    m_Server.AddRoute("POST", "/login", Fixture("login-wrong-type.json"));
    EXPECT_FALSE(Login(4));
    const std::vector<LoopbackRequest> requests = m_Server.RequestsTo("/login");
    ASSERT_EQ(requests.size(), 2u);
    // The body is compared as text, so the space after the colon counts too.
    EXPECT_EQ(requests[0].body, "{\"provider\": 3}");
    EXPECT_EQ(requests[0].headers.at("content-type"), "application/json");
    // Goes through the messages of both logins, the accepted and the refused one, since a failure
    // report could quote the answer as easily as a success could.
    for (const std::string& message : reports.Messages())
    {
        EXPECT_EQ(message.find("pid-7305"), std::string::npos) << message;
        EXPECT_EQ(message.find("tok-"), std::string::npos) << message;
        EXPECT_EQ(message.find("mira"), std::string::npos) << message;
    }
}

TEST_F(SocialProfileHttp, ShareSendsTheFileBytesOrRefusesAMissingFileBeforeAnyRequest)
{
    ReportCapture reports;
    // 204 has no body, so success is judged by the status and not by any content.
    m_Server.AddRoute("POST", "/share", "", 204);
    bool done = false;
    bool wasSent = false;
    // -1 is no provider used here, so a callback that never ran cannot look like a share.
    std::int32_t sharedAs = -1;
    auto record = [&](std::int32_t provider, bool sent) {
        sharedAs = provider;
        wasSent = sent;
        done = true;
    };
    m_Service->Share("Race me on Kelvandor!", TestSourcePath("Fixtures/share-image.jpg"), record);
    RunUntil(done);
    EXPECT_TRUE(wasSent);
    EXPECT_EQ(sharedAs, 5);
    std::vector<LoopbackRequest> requests = m_Server.RequestsTo("/share");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, Fixture("share-body.bin"));
    EXPECT_EQ(requests[0].headers.at("content-type"),
              std::string("multipart/form-data; boundary=") + kSocialShareBoundary);

    done = false;
    // Set to true first, so that the false below has to come from the callback and is not left
    // over.
    wasSent = true;
    m_Service->Share("Race me", "/nonexistent/share-image.jpg", record);
    // No loading pass has run since the call, so the refusal has to call back from within Share
    // itself.
    EXPECT_TRUE(done);
    EXPECT_FALSE(wasSent);
    EXPECT_EQ(reports.CountContaining("share refused: the image file \"/nonexistent/share-image.jpg\""), 1);

    // A refusal of the service is no share.
    m_Server.AddRoute("POST", "/share", "full", 503);
    done = false;
    m_Service->Share("Race me", TestSourcePath("Fixtures/share-image.jpg"), record);
    RunUntil(done);
    EXPECT_FALSE(wasSent);
    EXPECT_EQ(reports.CountContaining("share failed: the service answered 503"), 1);
    // The first share and the one answered with 503 make two; the missing file added none.
    EXPECT_EQ(m_Server.RequestsTo("/share").size(), 2u);
}

TEST_F(SocialProfileHttp, AnUnreachableServiceFailsEveryRequest)
{
    ReportCapture reports;
    SocialProfileConfig config;
    config.backend = kSocialBackendHttp;
    // Nothing listens on the discard port of the loopback address.
    config.endpoint = "http://127.0.0.1:9";
    // Replaces the service made in SetUp, so the loopback server plays no part in this test.
    m_Service = std::make_unique<SocialProfileService>(config);
    EXPECT_FALSE(Login(1));
    // The fragment stops after the colon because the rest depends on how the connection failed.
    EXPECT_EQ(reports.CountContaining("Social profile: login failed: "), 1);
}
} // namespace
