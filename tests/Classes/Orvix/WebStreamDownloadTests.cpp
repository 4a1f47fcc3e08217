// Web streams served over HTTP from a loopback server in this process: the
// platform request detects them, the web-stream reader turns them into files
// in "mem:/" or in the download cache, and a bad stream's error reaches the
// request with its URL. Frames are run by hand: the transport's pass and the
// PlayerLoop hook the reader installed.
#include "Classes/Orvix/URLConnectionExtended.h"
#include "Classes/Orvix/iPhoneWWW.h"

#include "Platform/URLLoading/URLConnection.h"
#include "Runtime/Base/Files/Accessor/FileAccessor.h"
#include "Runtime/Base/Threads/MessageLoop.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/Services/DownloadCache/DownloadCache.h"
#include "Runtime/Services/DownloadCache/WebStream.h"
#include "tests/Runtime/Services/DownloadCache/DownloadCacheTestSupport.h"
#include "tests/Runtime/Services/DownloadCache/WebStreamFixtures.h"
#include "tests/Support/HexFixture.h"
#include "tests/Support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace
{
std::string StreamText(const char* hex)
{
    const std::vector<std::uint8_t> bytes = ParseHexFixture(hex);
    return std::string(bytes.begin(), bytes.end());
}

std::string ReadMemoryFileOfStream(const std::string& path)
{
    std::string text;
    ReadWholeFile(text, path.c_str());
    return text;
}

class WebStreamDownloadTest : public DownloadCacheTest
{
protected:
    void SetUp() override
    {
        DownloadCacheTest::SetUp();
        InstallIPhoneWWWFactory();
        ASSERT_TRUE(m_Server.IsListening());
        m_Server.AddBody("/stored", StreamText(kStoredStream));
        m_Server.AddBody("/xz", StreamText(kXzStream));
        m_Server.AddBody("/long", StreamText(kStoredStream) + "!");
    }
    void TearDown() override
    {
        SetWWWFactory(nullptr);
        while (RunURLLoadingPass(10) > 0)
            ExecuteMessageLoopJobs();
        DestroyCachingManager();
        DownloadCacheTest::TearDown();
    }

    WWW* Get(const std::string& path, bool cache = false, std::uint32_t crc = 0)
    {
        return CreateWWW(m_Server.Url(path).c_str(), nullptr, -1, {}, cache, 0x0f2c, 1, crc);
    }

    // Frames until the request is done (at most 20 s): the transport's pass
    // and the web streams' integration as PlayerLoop runs it.
    static void RunFramesUntilDone(WWW* request)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!request->IsDone())
        {
            ExecuteMessageLoopJobs();
            RunURLLoadingPass(10);
            CallPlayerLoopHook(GetPlayerLoopHooks().integrateWebStreams);
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the request never ended";
        }
    }

    LoopbackHttpServer m_Server;
};
} // namespace

TEST_F(WebStreamDownloadTest, XzStreamLandsInMemoryOrInTheCacheWhenTheRequestCaches)
{
    ASSERT_NE(nullptr, GetPlayerLoopHooks().integrateWebStreams);
    {
        WWW* request = Get("/xz", false, kStreamFilesCrc);
        RunFramesUntilDone(request);
        EXPECT_EQ(nullptr, request->GetError());
        ASSERT_NE(nullptr, request->GetWebStream());
        EXPECT_FALSE(request->IsCacheEnabled());
        EXPECT_EQ(ReadMemoryFileOfStream("mem:/CAB-0f2c/CAB-0f2c"), "0123456789");
        EXPECT_EQ(ReadMemoryFileOfStream("mem:/CAB-0f2c/CAB-0f2c.resS"), "abcdef");
        request->Release();
    }
    EXPECT_FALSE(IsDirectoryCreated("mem:/CAB-0f2c"));

    WWW* cached = Get("/xz", true);
    EXPECT_TRUE(cached->IsCacheEnabled());
    RunFramesUntilDone(cached);
    EXPECT_EQ(nullptr, cached->GetError());
    EXPECT_TRUE(cached->IsCacheEnabled());
    const std::string entry = GetEntryFolder(cached->GetUrl(), Hash128FromWords(0x0f2c, 1));
    EXPECT_EQ(ReadTextFile(entry + "/CAB-0f2c"), "0123456789");
    EXPECT_EQ(ReadTextFile(entry + "/CAB-0f2c.resS"), "abcdef");
    cached->Release();
    EXPECT_EQ(WebStream::GetRegisteredCount(), 0u);
}

TEST_F(WebStreamDownloadTest, AStoredStreamOneByteTooLongFailsWithItsUrl)
{
    WWW* request = Get("/long");
    RunFramesUntilDone(request);
    // Without a CRC the request is done once its levels are in; the length
    // check comes when the stream's thread finishes the body.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (request->GetError() == nullptr && std::chrono::steady_clock::now() < deadline)
    {
        RunURLLoadingPass(10);
        CallPlayerLoopHook(GetPlayerLoopHooks().integrateWebStreams);
    }
    ASSERT_NE(nullptr, request->GetError());
    EXPECT_EQ(std::string(request->GetError()), "Bad file length. URL: " + m_Server.Url("/long"));
    // The same text on later calls.
    EXPECT_EQ(std::string(request->GetError()), "Bad file length. URL: " + m_Server.Url("/long"));
    request->Release();
}

TEST_F(WebStreamDownloadTest, BlockUntilDoneFinishesTheStreamOnceTheDataIsIn)
{
    WWW* request = Get("/stored");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!request->HasDownloadedData())
    {
        ExecuteMessageLoopJobs();
        RunURLLoadingPass(10);
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    }
    request->BlockUntilDone();
    EXPECT_TRUE(request->IsDone());
    EXPECT_EQ(nullptr, request->GetError());
    EXPECT_EQ(ReadMemoryFileOfStream("mem:/CAB-0f2c/CAB-0f2c.resS"), "abcdef");
    request->Release();
}
