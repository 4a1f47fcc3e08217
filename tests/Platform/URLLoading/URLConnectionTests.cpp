#include "Platform/URLLoading/URLConnection.h"

#include "tests/Support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <dlfcn.h>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Writes down every report as a line; answers challenges as told.
class RecordingDelegate : public URLConnectionDelegate
{
public:
    void DidReceiveResponse(URLConnection&, const URLResponse& response) override
    {
        m_Response = response;
        Note("response " + std::to_string(response.statusCode) + (response.isHTTP ? " http" : ""));
    }
    void DidReceiveData(URLConnection& connection, const std::uint8_t* bytes,
                        std::size_t size) override
    {
        m_Data.append(reinterpret_cast<const char*>(bytes), size);
        if (m_Events.empty() || m_Events.back() != "data")
            Note("data");
        if (m_CancelOnData)
            connection.Cancel();
    }
    void DidSendBodyData(URLConnection&, std::int64_t, std::int64_t total,
                         std::int64_t expected) override
    {
        if (total == expected)
            Note("sent " + std::to_string(total));
    }
    void DidFinishLoading(URLConnection&) override { Note("finish"); }
    void DidFail(URLConnection&, const std::string& description) override
    {
        m_Failure = description;
        Note("fail");
    }
    void WillSendRequestForAuthenticationChallenge(
        URLConnection& connection, const URLAuthenticationChallenge& challenge) override
    {
        Note("challenge " + challenge.authenticationMethod + " " +
             std::to_string(challenge.previousFailureCount));
        if (m_Password.empty() || challenge.previousFailureCount > 0)
            connection.CancelAuthenticationChallenge();
        else
            connection.UseCredential("player", m_Password);
    }

    void Note(const std::string& event)
    {
        m_Events.push_back(event);
        m_OnLoopThread = m_OnLoopThread && std::this_thread::get_id() == m_LoopThread;
    }

    std::thread::id m_LoopThread = std::this_thread::get_id();
    bool m_OnLoopThread = true;
    std::vector<std::string> m_Events;
    URLResponse m_Response;
    std::string m_Data;
    std::string m_Failure;
    std::string m_Password;
    bool m_CancelOnData = false;
};

typedef std::vector<std::string> Events;

// Runs passes until nothing is queued or running (at most 20 s).
void RunUntilIdle()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (RunURLLoadingPass(20) > 0)
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "connections never ended";
}

std::shared_ptr<RecordingDelegate> Load(const URLRequest& request)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    URLConnection::Start(request, delegate);
    RunUntilIdle();
    return delegate;
}

// Set by every request these tests make: all are built here.
bool s_RequestMade = false;

URLRequest Get(const std::string& url)
{
    s_RequestMade = true;
    URLRequest request;
    request.url = url;
    return request;
}

// A port nothing listens on: bound, then closed.
int ClosedPort()
{
    LoopbackHttpServer server;
    return server.Port();
}
bool IsCurlLoaded()
{
    void* library = dlopen("libcurl.so.4", RTLD_LAZY | RTLD_NOLOAD);
    if (library != nullptr)
        dlclose(library);
    return library != nullptr;
}
} // namespace

// Curl is loaded by the first transfer, not by the program nor by the run
// loop's passes with nothing to do (every frame of a player makes one).
TEST(URLConnection, CurlIsLoadedByTheFirstTransferOnly)
{
    if (s_RequestMade)
        GTEST_SKIP() << "an earlier test in this process has made a request";
    EXPECT_FALSE(IsCurlLoaded());
    RunURLLoadingPass(0);
    RunURLLoadingPass(5);
    EXPECT_FALSE(IsCurlLoaded());

    LoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    const auto delegate = Load(Get(server.Url("/text")));
    EXPECT_EQ((Events{"response 200 http", "data", "finish"}), delegate->m_Events);
    EXPECT_TRUE(IsCurlLoaded());
}

TEST(URLConnection, GetReportsResponseThenDataThenFinishOnTheLoopThread)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    URLRequest request = Get(server.Url("/text"));
    request.headerFields = {{"X-Test", "one"}, {"X-Empty", ""}};
    const auto delegate = Load(request);
    EXPECT_EQ((Events{"response 200 http", "data", "finish"}), delegate->m_Events);
    EXPECT_TRUE(delegate->m_OnLoopThread);
    EXPECT_EQ("hello from loopback", delegate->m_Data);
    EXPECT_EQ(19, delegate->m_Response.expectedContentLength);
    EXPECT_EQ(server.Url("/text"), delegate->m_Response.url);
    EXPECT_EQ((URLHeaderFields{{"Server", "loopback"},
                               {"Connection", "close"},
                               {"Content-Type", "text/plain"},
                               {"Content-Length", "19"}}),
              delegate->m_Response.headerFields);
    ASSERT_EQ(1u, server.Requests().size());
    EXPECT_EQ("one", server.Requests()[0].headers["x-test"]);
    EXPECT_EQ("", server.Requests()[0].headers["x-empty"]);
    EXPECT_EQ(0u, server.Requests()[0].headers.count("expect"));
}

TEST(URLConnection, RedirectionsAreFollowedWithoutBeingReported)
{
    LoopbackHttpServer server;
    const auto delegate = Load(Get(server.Url("/redirect")));
    EXPECT_EQ((Events{"response 200 http", "data", "finish"}), delegate->m_Events);
    EXPECT_EQ(server.Url("/text"), delegate->m_Response.url);
    EXPECT_EQ("hello from loopback", delegate->m_Data);
}

TEST(URLConnection, FileUrlsAnswerWithoutStatusOrHeaders)
{
    char path[] = "/tmp/orvix-url-XXXXXX";
    const int file = mkstemp(path);
    ASSERT_GE(file, 0);
    const std::string contents = "0:01\t0\t1\n0:02\t1\t0\n";
    ASSERT_EQ(ssize_t(contents.size()), write(file, contents.data(), contents.size()));
    close(file);
    const auto delegate = Load(Get(std::string("file://") + path));
    EXPECT_EQ((Events{"response 0", "data", "finish"}), delegate->m_Events);
    EXPECT_EQ(contents, delegate->m_Data);
    EXPECT_TRUE(delegate->m_Response.headerFields.empty());
    std::remove(path);

    const auto missing = Load(Get(std::string("file://") + path));
    EXPECT_EQ((Events{"fail"}), missing->m_Events);
    EXPECT_NE(std::string::npos, missing->m_Failure.find(path)) << missing->m_Failure;
}

TEST(URLConnection, PostSendsItsBodyAndReportsUploadBeforeTheResponse)
{
    LoopbackHttpServer server;
    URLRequest request = Get(server.Url("/echo"));
    request.httpMethod = "POST";
    for (int i = 0; i < 100000; ++i)
        request.body.push_back(static_cast<std::uint8_t>(i * 7));
    const auto delegate = Load(request);
    EXPECT_EQ((Events{"sent 100000", "response 200 http", "data", "finish"}), delegate->m_Events);
    EXPECT_EQ(std::string(request.body.begin(), request.body.end()), delegate->m_Data);
    EXPECT_EQ("100000", server.Requests().at(0).headers["content-length"]);
}

TEST(URLConnection, ChallengesGoToTheDelegateWhichAnswersOrCancels)
{
    LoopbackHttpServer server;
    auto answered = std::make_shared<RecordingDelegate>();
    answered->m_Password = "secret";
    URLConnection::Start(Get(server.Url("/auth")), answered);
    RunUntilIdle();
    EXPECT_EQ((Events{"challenge Basic 0", "response 200 http", "data", "finish"}),
              answered->m_Events);
    EXPECT_EQ("welcome", answered->m_Data);
    const std::vector<LoopbackRequest> requests = server.Requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ(0u, requests[0].headers.count("authorization"));
    EXPECT_EQ(1u, requests[1].headers.count("authorization"));

    auto wrong = std::make_shared<RecordingDelegate>();
    wrong->m_Password = "guess";
    URLConnection::Start(Get(server.Url("/auth")), wrong);
    RunUntilIdle();
    EXPECT_EQ((Events{"challenge Basic 0", "challenge Basic 1", "fail"}), wrong->m_Events);

    const auto refused = Load(Get(server.Url("/auth")));
    EXPECT_EQ((Events{"challenge Basic 0", "fail"}), refused->m_Events);
    EXPECT_NE(std::string::npos, refused->m_Failure.find("401"));
    EXPECT_TRUE(refused->m_Data.empty());
}

TEST(URLConnection, CancelStopsEveryReportAndLetsTheDelegateGo)
{
    LoopbackHttpServer server;
    auto delegate = std::make_shared<RecordingDelegate>();
    delegate->m_CancelOnData = true;
    std::weak_ptr<RecordingDelegate> watch = delegate;
    std::shared_ptr<URLConnection> connection =
        URLConnection::Start(Get(server.Url("/slow")), delegate);
    RunUntilIdle();
    EXPECT_EQ((Events{"response 200 http", "data"}), delegate->m_Events);
    EXPECT_EQ(1000u, delegate->m_Data.size());
    EXPECT_TRUE(connection->IsCancelled());
    delegate.reset();
    EXPECT_TRUE(watch.expired()); // the connection let its delegate go

    // Cancelled before the first pass: never started.
    auto early = std::make_shared<RecordingDelegate>();
    URLConnection::Start(Get(server.Url("/text")), early)->Cancel();
    RunUntilIdle();
    EXPECT_TRUE(early->m_Events.empty());
}

TEST(URLConnection, BadRequestsFailWithTheLoadersDescription)
{
    URLRequest split = Get("http://127.0.0.1:1/");
    split.headerFields = {{"X-Split", "a\r\nInjected: yes"}};
    const struct
    {
        URLRequest request;
        const char* inDescription;
    } cases[] = {
        {Get("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/"), "onnect"},
        {Get("http://[::1"), "URL"},
        {Get("gopher://127.0.0.1/"), "gopher"},
        {Get(""), "URL"},
        {split, "line break"},
    };
    for (const auto& c : cases)
    {
        const auto delegate = Load(c.request);
        EXPECT_EQ((Events{"fail"}), delegate->m_Events) << c.request.url;
        EXPECT_NE(std::string::npos, delegate->m_Failure.find(c.inDescription))
            << c.request.url << ": " << delegate->m_Failure;
    }
}

TEST(URLConnection, StartedOnAnotherThreadReportsOnTheLoopThread)
{
    LoopbackHttpServer server;
    auto delegate = std::make_shared<RecordingDelegate>();
    std::thread([&] { URLConnection::Start(Get(server.Url("/text")), delegate); }).join();
    RunUntilIdle();
    EXPECT_EQ((Events{"response 200 http", "data", "finish"}), delegate->m_Events);
    EXPECT_TRUE(delegate->m_OnLoopThread);
}

TEST(SynchronousURLRequest, AnswersResponsesAndFailures)
{
    LoopbackHttpServer server;
    URLResponse response;
    std::vector<std::uint8_t> data;
    std::string error;
    ASSERT_TRUE(SendSynchronousURLRequest(Get(server.Url("/missing")), response, data, error));
    EXPECT_EQ(404, response.statusCode);
    EXPECT_EQ("no such page", std::string(data.begin(), data.end()));

    // A user and password in the URL are sent as basic authentication.
    ASSERT_TRUE(SendSynchronousURLRequest(
        Get("http://player:secret@127.0.0.1:" + std::to_string(server.Port()) + "/auth"),
        response, data, error));
    EXPECT_EQ(200, response.statusCode);

    EXPECT_FALSE(SendSynchronousURLRequest(
        Get("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/"), response, data, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(data.empty());
}

TEST(LocalizedStringForStatusCode, StandardTextsAndClasses)
{
    EXPECT_STREQ("Not Found", LocalizedStringForStatusCode(404));
    EXPECT_STREQ("OK", LocalizedStringForStatusCode(200));
    EXPECT_STREQ("Client Error", LocalizedStringForStatusCode(499));
    EXPECT_STREQ("Unknown", LocalizedStringForStatusCode(999));
}
