// The shell's HTTP transport end to end: CreateWWW through the installed
// factory, the connection delegate and the platform's WWW, against a
// loopback server in this process and file URLs.
#include "Classes/Orvix/URLConnectionExtended.h"
#include "Classes/Orvix/WWWConnection.h"
#include "Classes/Orvix/iPhoneWWW.h"

#include "Platform/URLLoading/URLConnection.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Sync/ThreadId.h"
#include "Runtime/Base/Threads/MessageLoop.h"
#include "Runtime/Base/Threads/OperationQueue.h"
#include "tests/Support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Every line the engine logged or printed while a capture lives.
class TransportLogCapture
{
public:
    TransportLogCapture()
    {
        s_Lines.clear();
        SetLogMessageHook(&Collect);
        SetConsolePrintHook(&CollectPrint);
    }
    ~TransportLogCapture()
    {
        SetLogMessageHook(nullptr);
        SetConsolePrintHook(nullptr);
    }
    TransportLogCapture(const TransportLogCapture&) = delete;
    TransportLogCapture& operator=(const TransportLogCapture&) = delete;

    int Count(const std::string& part) const
    {
        int count = 0;
        for (const std::string& line : s_Lines)
            count += line.find(part) != std::string::npos ? 1 : 0;
        return count;
    }

private:
    static void Collect(const char* message, std::string&, std::string&, int, std::string&, int&,
                        int, std::int32_t)
    {
        s_Lines.push_back(message);
    }
    static bool CollectPrint(int, const char* format, va_list args)
    {
        char line[2048];
        std::vsnprintf(line, sizeof(line), format, args);
        s_Lines.push_back(line);
        return false;
    }
    static inline std::vector<std::string> s_Lines;
};

// The main thread's frame work for downloads: message-loop jobs (the
// connections' starts) and one loading pass.
void TransportFrame()
{
    ExecuteMessageLoopJobs();
    RunURLLoadingPass(10);
}

// Frames until the request is done (at most 20 s).
void RunUntilDone(WWW* request)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!request->IsDone())
    {
        TransportFrame();
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the request never ended";
    }
    // The connection lets go of its delegate on the pass after its end.
    TransportFrame();
}

std::string DataOf(WWW* request)
{
    const std::uint8_t* data = request->GetData();
    return data != nullptr ? std::string(reinterpret_cast<const char*>(data), request->GetSize())
                           : std::string();
}

class WWWTransportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallIPhoneWWWFactory();
        ASSERT_TRUE(m_Server.IsListening());
    }
    void TearDown() override
    {
        SetWWWFactory(nullptr);
        while (RunURLLoadingPass(10) > 0)
            ExecuteMessageLoopJobs();
    }

    WWW* Get(const std::string& url, const WWWHeaders& headers = {})
    {
        return CreateWWW(url.c_str(), nullptr, -1, headers, false, 0, 0, 0);
    }

    LoopbackHttpServer m_Server;
};

// A delegate subclass (through the class-name setting) that records what
// the request looked like right after each report, and on which thread.
iPhoneWWW* g_Watched = nullptr;
std::vector<std::string> g_Reports;
bool g_ReportsOnMainThread = true;

void NoteReport(const std::string& what)
{
    g_ReportsOnMainThread = g_ReportsOnMainThread && CurrentThreadIsMainThread();
    if (g_Watched == nullptr)
        return;
    const char* error = g_Watched->GetError();
    g_Reports.push_back(what + (g_Watched->IsDone() ? " done" : "") +
                        (error != nullptr ? std::string(" error=") + error : std::string()));
}

class ReportWatchingDelegate : public OrvixWWWConnectionDelegate
{
public:
    void DidReceiveResponse(URLConnection& connection, const URLResponse& response) override
    {
        OrvixWWWConnectionDelegate::DidReceiveResponse(connection, response);
        NoteReport("response");
    }
    void DidReceiveData(URLConnection& connection, const std::uint8_t* bytes,
                        std::size_t size) override
    {
        OrvixWWWConnectionDelegate::DidReceiveData(connection, bytes, size);
        if (g_Reports.empty() || g_Reports.back().rfind("data", 0) != 0)
            NoteReport("data");
    }
    void DidFinishLoading(URLConnection& connection) override
    {
        OrvixWWWConnectionDelegate::DidFinishLoading(connection);
        NoteReport("finish");
    }
    void DidFail(URLConnection& connection, const std::string& description) override
    {
        OrvixWWWConnectionDelegate::DidFail(connection, description);
        NoteReport("fail+finish");
    }
};

std::shared_ptr<OrvixWWWConnectionDelegate> NewReportWatchingDelegate()
{
    return std::make_shared<ReportWatchingDelegate>();
}

class WatchedTransportTest : public WWWTransportTest
{
protected:
    void SetUp() override
    {
        WWWTransportTest::SetUp();
        static bool s_Registered = false;
        if (!s_Registered)
            RegisterWWWConnectionDelegateClass("ReportWatchingDelegate", &NewReportWatchingDelegate);
        s_Registered = true;
        SetWWWConnectionDelegateClassName("ReportWatchingDelegate");
        g_Reports.clear();
        g_ReportsOnMainThread = true;
    }
    void TearDown() override
    {
        SetWWWConnectionDelegateClassName("OrvixWWWConnectionDelegate");
        g_Watched = nullptr;
        WWWTransportTest::TearDown();
    }
};

typedef std::vector<std::string> Reports;
} // namespace

TEST_F(WWWTransportTest, GetDeliversDataHeadersAndTheVersionHeaderReplacingTheCallers)
{
    TransportLogCapture log;
    WWW* request = Get(m_Server.Url("/text"), {{"X-Orvix-Version", "0.1"}, {"X-Game", "kelvandor"}});
    ASSERT_NE(nullptr, request);
    EXPECT_FALSE(request->IsDone());
    RunUntilDone(request);
    EXPECT_EQ(nullptr, request->GetError());
    EXPECT_EQ("hello from loopback", DataOf(request));
    EXPECT_TRUE(request->HasDownloadedData());
    EXPECT_EQ(1.0f, request->GetProgress());
    EXPECT_EQ(1.0f, request->GetUploadProgress());
    EXPECT_EQ(0.0, request->GetETA());
    EXPECT_EQ(19u, static_cast<iPhoneWWW*>(request)->GetExpectedSize());
    EXPECT_EQ("Status: HTTP/1.1 200 OK\nServer: loopback\nConnection: close\n"
              "Content-Type: text/plain\nContent-Length: 19\n",
              request->GetResponseHeaders());
    EXPECT_STREQ(m_Server.Url("/text").c_str(), request->GetUrl());
    EXPECT_TRUE(request->IsStreamChecked());
    request->Release();

    const std::vector<LoopbackRequest> seen = m_Server.Requests();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ("GET", seen[0].method);
    EXPECT_EQ("7.4.2p3", seen[0].headers.at("x-orvix-version"));
    EXPECT_EQ("kelvandor", seen[0].headers.at("x-game"));
    EXPECT_EQ(1, log.Count("You are using download over http."));
}

TEST_F(WatchedTransportTest, NotFoundReportsErrorStatusAndResponseThenDataThenFinish)
{
    WWW* request = Get(m_Server.Url("/missing"));
    g_Watched = static_cast<iPhoneWWW*>(request);
    RunUntilDone(request);
    EXPECT_EQ((Reports{"response done error=404: Not Found", "data done error=404: Not Found",
                       "finish done error=404: Not Found"}),
              g_Reports);
    EXPECT_STREQ("404: Not Found", request->GetError());
    EXPECT_EQ("no such page", DataOf(request)); // the body is kept
    EXPECT_EQ(0u, request->GetResponseHeaders().find("Status: HTTP/1.1 404 Not Found\n"));
    request->Release();
}

TEST_F(WatchedTransportTest, RequestMadeOnAnotherThreadReportsOnTheMainThread)
{
    WWW* request = nullptr;
    std::thread([&] { request = Get(m_Server.Url("/text")); }).join();
    ASSERT_NE(nullptr, request);
    g_Watched = static_cast<iPhoneWWW*>(request);
    RunUntilDone(request);
    EXPECT_EQ((Reports{"response", "data", "finish done"}), g_Reports);
    EXPECT_TRUE(g_ReportsOnMainThread);
    request->Release();
}

TEST_F(WWWTransportTest, PostSendsItsBodyWithItsLengthAndAnEmptyPostIsAGet)
{
    const std::string form = "name=kelvandor&lane=2";
    WWW* post = CreateWWW(m_Server.Url("/echo").c_str(), form.data(), std::int32_t(form.size()),
                          {{"Content-Type", "application/x-www-form-urlencoded"}}, false, 0, 0, 0);
    RunUntilDone(post);
    EXPECT_EQ(form, DataOf(post));
    EXPECT_EQ(1.0f, post->GetUploadProgress());
    post->Release();

    WWW* empty = CreateWWW(m_Server.Url("/text").c_str(), form.data(), 0, {}, false, 0, 0, 0);
    RunUntilDone(empty);
    empty->Release();

    const std::vector<LoopbackRequest> seen = m_Server.Requests();
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ("POST", seen[0].method);
    EXPECT_EQ(std::to_string(form.size()), seen[0].headers.at("content-length"));
    EXPECT_EQ("application/x-www-form-urlencoded", seen[0].headers.at("content-type"));
    EXPECT_EQ("GET", seen[1].method);
}

TEST_F(WWWTransportTest, UrlCredentialsAnswerTheFirstChallengeOnlyAndAreNeverShown)
{
    TransportLogCapture log;
    const std::string port = std::to_string(m_Server.Port());
    WWW* request = Get("http://player:secret@127.0.0.1:" + port + "/auth?x=1#top");
    RunUntilDone(request);
    EXPECT_EQ(nullptr, request->GetError());
    EXPECT_EQ("welcome", DataOf(request));
    EXPECT_STREQ(("http://127.0.0.1:" + port + "/auth?x=1#top").c_str(), request->GetUrl());
    request->Release();

    // A refused credential meets a second challenge, which is cancelled;
    // without a password no challenge is answered at all.
    for (const char* credential : {"player:guess@", "player@"})
    {
        WWW* refused = Get(std::string("http://") + credential + "127.0.0.1:" + port + "/auth");
        RunUntilDone(refused);
        ASSERT_NE(nullptr, refused->GetError()) << credential;
        EXPECT_NE(std::string::npos, std::string(refused->GetError()).find("401")) << credential;
        refused->Release();
    }

    const std::vector<LoopbackRequest> seen = m_Server.Requests();
    ASSERT_EQ(5u, seen.size()); // challenge, answer; challenge, answer; challenge
    EXPECT_EQ(0u, seen[0].headers.count("authorization"));
    EXPECT_EQ(1u, seen[1].headers.count("authorization"));
    EXPECT_EQ(0u, seen[4].headers.count("authorization"));
    for (const LoopbackRequest& one : seen)
    {
        EXPECT_EQ(std::string::npos, one.target.find("secret"));
        EXPECT_EQ(std::string::npos, one.headers.at("host").find("player"));
    }
    EXPECT_EQ(0, log.Count("secret"));
    EXPECT_EQ(0, log.Count("guess"));
}

TEST(WWWConnectionDelegate, ExtractsUserAndPasswordKeepingEveryOtherPart)
{
    std::shared_ptr<OrvixWWWConnectionDelegate> delegate =
        OrvixWWWConnectionDelegate::newDelegateWithURL(
            "https://us%40er:p%3Ass@downloads.example:8443/maps/a.txt?v=2#beat", nullptr);
    EXPECT_EQ("https://downloads.example:8443/maps/a.txt?v=2#beat", delegate->url());
    EXPECT_EQ("us@er", delegate->user());
    EXPECT_EQ("p:ss", delegate->password());

    const auto plain = OrvixWWWConnectionDelegate::newDelegateWithURL("file:///a@b/c", nullptr);
    EXPECT_EQ("file:///a@b/c", plain->url());
    EXPECT_EQ("", plain->user());
}

TEST_F(WWWTransportTest, AbortStopsAtTheNextPieceAndFinishesWithoutError)
{
    WWW* request = Get(m_Server.Url("/slow"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (request->GetSize() == 0 && std::chrono::steady_clock::now() < deadline)
        TransportFrame();
    ASSERT_EQ(1000, request->GetSize());
    EXPECT_FALSE(request->IsDone());
    EXPECT_FLOAT_EQ(0.25f, request->GetProgress());
    EXPECT_GE(request->GetETA(), 0.0);
    request->Cancel();
    RunUntilDone(request);
    EXPECT_EQ(2000, request->GetSize()); // the next piece arrived, then it stopped
    EXPECT_EQ(nullptr, request->GetError());
    EXPECT_EQ(1.0f, request->GetProgress());
    request->Release();
}

TEST_F(WWWTransportTest, DestroyedRequestDropsEveryLaterReport)
{
    WWW* request = Get(m_Server.Url("/slow"));
    while (request->GetSize() == 0)
        TransportFrame();
    void* stale = request;
    request->Release();
    // The connection's own reports stop; reports for the pointer do nothing.
    for (int i = 0; i < 30; ++i)
        TransportFrame();
    WWWDidReceiveErrorStatus(stale, 500, "Internal Server Error");
    WWWDidReceiveResponse(stale, 200, 10, "Status: HTTP/1.1 200 OK\n");
    WWWDidReceiveData(stale, 5, 10);
    WWWDidSendBodyData(stale, 1, 2);
    WWWDidFail(stale, "late");
    WWWDidFinish(stale);
    EXPECT_EQ(0, RunURLLoadingPass());

    // Destroyed before its start: no connection is ever made.
    WWW* never = Get(m_Server.Url("/text"));
    never->Release();
    for (int i = 0; i < 5; ++i)
        TransportFrame();
    EXPECT_EQ(1u, m_Server.Requests().size());
}

// The race it would expose: a request destroyed on a worker while the main
// thread runs a report for it (the registry lookup, the web-stream feed and
// the delegate's buffer against destruction). Run under ThreadSanitizer.
TEST_F(WWWTransportTest, RequestsMadeAndDestroyedOnWorkersWhileReportsRun)
{
    std::atomic<int> finishedWorkers{0};
    std::vector<std::thread> workers;
    for (int worker = 0; worker < 4; ++worker)
    {
        workers.emplace_back([&, worker] {
            for (int i = 0; i < 8; ++i)
            {
                WWW* request = Get(m_Server.Url(i % 2 == 0 ? "/slow" : "/text"));
                std::this_thread::sleep_for(std::chrono::milliseconds(5 * ((worker + i) % 4)));
                request->Release();
            }
            ++finishedWorkers;
        });
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (finishedWorkers.load() < 4 && std::chrono::steady_clock::now() < deadline)
        TransportFrame();
    for (std::thread& worker : workers)
        worker.join();
    while (RunURLLoadingPass(10) > 0 && std::chrono::steady_clock::now() < deadline)
        ExecuteMessageLoopJobs();
    EXPECT_EQ(0, RunURLLoadingPass());
}

TEST_F(WWWTransportTest, FileUrlReadsTheFileWithoutHeadersOrVersion)
{
    const char* path = "/usr/share/common-licenses/GPL-3";
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file.good());
    const std::string expected((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
    TransportLogCapture log;
    WWW* request = Get(std::string("file://") + path);
    RunUntilDone(request);
    EXPECT_EQ(nullptr, request->GetError());
    EXPECT_EQ(expected, DataOf(request));
    EXPECT_EQ("", request->GetResponseHeaders());
    EXPECT_EQ(0u, static_cast<iPhoneWWW*>(request)->GetExpectedSize());
    EXPECT_EQ(0, log.Count("download over http"));
    request->Release();
}

TEST_F(WWWTransportTest, BadUrlsRefusedConnectionsAndUnknownHostsFailThenFinish)
{
    int closedPort = 0;
    {
        LoopbackHttpServer closed;
        closedPort = closed.Port();
    }
    const std::string cases[] = {
        "http://[::1",
        "http://127.0.0.1:" + std::to_string(closedPort) + "/",
        // A reserved name that never resolves (the resolver may take a few
        // seconds to say so without a network).
        "http://no-such-host.invalid/",
        "file:///no/such/file",
    };
    for (const std::string& url : cases)
    {
        WWW* request = Get(url);
        RunUntilDone(request);
        ASSERT_NE(nullptr, request->GetError()) << url;
        EXPECT_GT(std::strlen(request->GetError()), 10u) << url << ": " << request->GetError();
        EXPECT_EQ(nullptr, request->GetData()) << url;
        EXPECT_EQ(1.0f, request->GetProgress());
        request->Release();
    }
}

TEST_F(WWWTransportTest, AnnouncedLengthIsOnlyAHintAndAShortBodyFails)
{
    WWW* request = Get(m_Server.Url("/huge"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (request->GetSize() == 0 && std::chrono::steady_clock::now() < deadline)
        TransportFrame();
    ASSERT_EQ(1000, request->GetSize());
    EXPECT_EQ(3ull << 30, static_cast<iPhoneWWW*>(request)->GetExpectedSize());
    // Nothing near the announced 3 GiB was taken for the buffer.
    const struct mallinfo2 heap = mallinfo2();
    EXPECT_LT(heap.hblkhd + heap.uordblks, std::size_t(256) << 20);
    RunUntilDone(request);
    ASSERT_NE(nullptr, request->GetError()); // the body ended early
    EXPECT_EQ(1000, request->GetSize());
    request->Release();
}

TEST_F(WWWTransportTest, ResponseWithoutLengthHasNoProgressUntilDone)
{
    WWW* request = Get(m_Server.Url("/nolength"));
    RunUntilDone(request);
    EXPECT_EQ("until the end", DataOf(request));
    EXPECT_EQ(0u, static_cast<iPhoneWWW*>(request)->GetExpectedSize());
    EXPECT_EQ(1.0f, request->GetProgress());
    request->Release();
}

namespace
{
void EchoLogToStandardError(const char* message, std::string&, std::string&, int, std::string&,
                            int&, int, std::int32_t)
{
    std::fprintf(stderr, "%s\n", message);
}
} // namespace

TEST(WWWConnectionSettings, ClassNamesMustNameADelegateSubclassAndAProvider)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RegisterWWWRequestProviderClass("TestProvider", &OrvixWWWRequestDefaultProviderAllocRequest);
    EXPECT_DEATH(
        {
            SetLogMessageHook(&EchoLogToStandardError);
            SetWWWConnectionDelegateClassName("TestProvider");
            StartWWWGet(nullptr, {}, "http://127.0.0.1/");
        },
        "You MUST subclass OrvixWWWConnectionDelegate");
    EXPECT_DEATH(
        {
            SetLogMessageHook(&EchoLogToStandardError);
            SetWWWRequestProviderClassName("NoSuchProvider");
            StartWWWGet(nullptr, {}, "http://127.0.0.1/");
        },
        "You MUST implement OrvixWWWRequestProvider protocol");

    // A registered provider serves.
    SetWWWRequestProviderClassName("TestProvider");
    WWWConnection* connection = StartWWWGet(nullptr, {}, "file:///dev/null");
    EXPECT_STREQ("file:///dev/null", GetWWWURL(connection));
    DestroyWWWConnection(connection);
    SetWWWRequestProviderClassName("OrvixWWWRequestDefaultProvider");
    ExecuteMessageLoopJobs();
    EXPECT_EQ(0, RunURLLoadingPass());
}

TEST(URLConnectionExtended, RequestRunsOnTheCallersQueueAndAnswersThere)
{
    LoopbackHttpServer server;
    URLRequest request;
    request.url = server.Url("/text");
    std::string answer;
    std::thread::id answeredOn;
    {
        SerialOperationQueue queue("OrvixTestURLs");
        customSendAsynchronousRequest(request, queue,
                                      [&](const URLResponse* response,
                                          const std::vector<std::uint8_t>* data,
                                          const std::string* error) {
                                          ASSERT_NE(nullptr, response);
                                          ASSERT_EQ(nullptr, error);
                                          answer.assign(data->begin(), data->end());
                                          answeredOn = std::this_thread::get_id();
                                      });
    }
    EXPECT_EQ("hello from loopback", answer);
    EXPECT_NE(std::this_thread::get_id(), answeredOn);

    // On the main queue it runs, blocking, in the message loop.
    request.url = "http://127.0.0.1:1/";
    std::string failure;
    customSendAsynchronousRequest(request, GetMainOperationQueue(),
                                  [&](const URLResponse* response, const std::vector<std::uint8_t>*,
                                      const std::string* error) {
                                      EXPECT_EQ(nullptr, response);
                                      failure = error != nullptr ? *error : "";
                                  });
    EXPECT_TRUE(failure.empty());
    ExecuteMessageLoopJobs();
    EXPECT_FALSE(failure.empty());
}
