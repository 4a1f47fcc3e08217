// The player's own loop carries downloads: a request made before the shell
// starts is started by the frame's message loop and run to its end by the
// shell's once-per-frame pass over the URL connections; a web stream still
// arriving at shut-down is stopped.
#include "Classes/Orvix/iPhoneWWW.h"
#include "Classes/Shell/OrvixAppController.h"
#include "Runtime/Services/DownloadCache/WebStream.h"
#include "Runtime/Services/WWW/WWW.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Runtime/Services/DownloadCache/WebStreamFixtures.h"
#include "tests/Support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

TEST(ShellDownloads, HeadlessRunCarriesAFileDownloadToItsEnd)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::s_Started = true;
    char folder[] = "/tmp/orvix-shell-www-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    setenv("ORVIX_PLATFORM_ROOT", folder, 1);
    const char* path = "/usr/share/common-licenses/GPL-3";
    std::ifstream file(path, std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
    ASSERT_FALSE(expected.empty());

    InstallIPhoneWWWFactory();
    WWW* request = CreateWWW((std::string("file://") + path).c_str(), nullptr, -1, {}, false, 0,
                             0, 0);
    ASSERT_NE(nullptr, request);
    const char* arguments[] = {"orvix-player", "--headless", "--frames", "3", ORVIX_SAMPLE_BUNDLE};
    EXPECT_EQ(0, RunOrvixApplication(5, arguments));
    EXPECT_EQ(3, GetPresentedFrameCount());
    EXPECT_TRUE(request->IsDone());
    EXPECT_EQ(nullptr, request->GetError());
    ASSERT_EQ(std::int32_t(expected.size()), request->GetSize());
    EXPECT_EQ(expected, std::string(reinterpret_cast<const char*>(request->GetData()),
                                    expected.size()));
    request->Release();
    std::system((std::string("rm -rf '") + folder + "'").c_str());
}

// A player that shuts down while a web stream is still arriving stops the
// stream's decompression thread and joins it in its clean-up; the request
// released afterwards deletes the stream without waiting for more data.
TEST(ShellDownloads, ShutDownJoinsTheThreadOfAWebStreamStillDownloading)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::s_Started = true;
    char folder[] = "/tmp/orvix-shell-webstream-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    setenv("ORVIX_PLATFORM_ROOT", folder, 1);
    LoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    const std::vector<std::uint8_t> stream = BigStoredStream(1000, 4 * WebStream::kChunkBytes);
    // Two chunks go out; the rest never comes while the player runs.
    server.AddBody("/stream", std::string(stream.begin(), stream.end()),
                   2 * WebStream::kChunkBytes + 100);

    InstallIPhoneWWWFactory();
    WWW* request = CreateWWW(server.Url("/stream").c_str(), nullptr, -1, {}, false, 0, 0, 0);
    ASSERT_NE(nullptr, request);
    const char* arguments[] = {"orvix-player", "--headless", "--frames", "60",
                               ORVIX_SAMPLE_BUNDLE};
    EXPECT_EQ(0, RunOrvixApplication(5, arguments));
    ASSERT_NE(nullptr, request->GetWebStream());
    WebStream* webStream = request->GetWebStream();
    EXPECT_FALSE(request->IsDownloadDone());
    EXPECT_FALSE(webStream->IsFinished());
    EXPECT_EQ(0u, WebStream::GetRegisteredCount());
    EXPECT_FALSE(webStream->IsThreadRunning());
    request->Release();
    std::system((std::string("rm -rf '") + folder + "'").c_str());
}
