// The player's own loop carries downloads: a request made before the shell
// starts is started by the frame's message loop and run to its end by the
// shell's once-per-frame pass over the URL connections.
#include "Classes/Orvix/iPhoneWWW.h"
#include "Classes/Shell/OrvixAppController.h"
#include "Runtime/Services/WWW/WWW.h"
#include "tests/Classes/Shell/InProcessPlayer.h"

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
