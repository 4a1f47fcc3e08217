// The player program end to end, on the sample data the build makes: headless
// start-up, frames, shut-down, the missing-data failure and preferences kept
// across runs, the sample's music on SDL's disk device. Small frame counts:
// each run boots the whole engine.
#include "tests/Platform/AudioKit/AudioKitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
struct RunResult
{
    int status = -1;
    std::string output;
};

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class PlayerProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/orvix-player-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Folder = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + m_Folder + "'").c_str()); }

    RunResult Run(const std::string& arguments, const std::string& environment = std::string())
    {
        const std::string log = m_Folder + "/output.txt";
        const std::string command = environment + "ORVIX_PLATFORM_ROOT='" + m_Folder +
                                    "/root' '" ORVIX_PLAYER_PATH "' " + arguments + " > '" + log +
                                    "' 2>&1";
        RunResult result;
        const int raw = std::system(command.c_str());
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.output = ReadFile(log);
        return result;
    }

    std::string m_Folder;
};

TEST_F(PlayerProcessTest, HeadlessRunStartsRendersPresentsAndExitsCleanly)
{
    // The frame shown at start-up counts: one frame asked for is one shown.
    for (const char* frames : {"1", "3", "30"})
    {
        const RunResult run =
            Run(std::string("--headless --frames ") + frames + " '" ORVIX_SAMPLE_BUNDLE "'");
        EXPECT_EQ(0, run.status) << run.output;
        const std::string presented = std::string("Presented ") + frames + " frames (headless)";
        for (const char* line :
             {"-> applicationDidFinishLaunching()", "-> applicationDidBecomeActive()",
              "Initialize engine version: 7.4.2p3 (383123ade41b)", "-> applicationWillTerminate()",
              presented.c_str()})
            EXPECT_NE(std::string::npos, run.output.find(line)) << line << "\n" << run.output;
        // No endpoint is configured: the report says so once and stays due.
        const std::string noEndpoint = "Hardware statistics report: no endpoint is set, nothing sent";
        EXPECT_NE(std::string::npos, run.output.find(noEndpoint)) << run.output;
        EXPECT_EQ(run.output.find(noEndpoint), run.output.rfind(noEndpoint));
        // The stages in their order.
        EXPECT_LT(run.output.find("applicationDidFinishLaunching"),
                  run.output.find("Initialize engine version"));
        EXPECT_LT(run.output.find("Initialize engine version"),
                  run.output.find("applicationWillTerminate"));
        for (const char* fault : {"failed", "Skipped", "still alive", "stale"})
            EXPECT_EQ(std::string::npos, run.output.find(fault)) << fault << "\n" << run.output;
    }
}

TEST_F(PlayerProcessTest, SampleMusicReachesSDLsDiskDevice)
{
    // SDL paces the disk device in real time: 120 frames leave a fraction of
    // a second of the looping music as float samples.
    const std::string output = m_Folder + "/audio.raw";
    const RunResult run = Run("--headless --frames 120 '" ORVIX_SAMPLE_BUNDLE "'",
                              "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + output + "' ");
    ASSERT_EQ(0, run.status) << run.output;
    const std::string bytes = ReadFile(output);
    std::vector<float> heard(bytes.size() / sizeof(float));
    std::memcpy(heard.data(), bytes.data(), heard.size() * sizeof(float));
    // The looping 44.1 kHz stereo ringtone at full volume, resampled to the
    // device's 48 kHz stereo mix, from its first sound on.
    using namespace AudioKitTestSupport;
    const VorbisReference ringtone =
        DecodeWithVorbisfile(std::string(kFreedesktop) + "phone-incoming-call.oga");
    ASSERT_EQ(2, ringtone.channels);
    const std::size_t frames = heard.size() / 2;
    const std::vector<float> expected =
        ResampleAsTheMixerPlays(ringtone.samples, 2, ringtone.rate, 48000, 2, frames + 48000, true);
    // The last blocks may fall in the player's shut-down.
    const std::size_t sounding = frames - FirstNonZeroFrame(heard, 2);
    ASSERT_GE(sounding, 8192u) << run.output;
    ExpectSameSoundFromItsStart(heard, expected, 2, (sounding - 4096) * 2, 1e-5f);
}

TEST_F(PlayerProcessTest, MissingMainDataEndsWithStatusOne)
{
    mkdir((m_Folder + "/bundle").c_str(), 0755);
    mkdir((m_Folder + "/bundle/Data").c_str(), 0755);
    const RunResult run = Run("--headless --frames 1 '" + m_Folder + "/bundle'");
    EXPECT_EQ(1, run.status) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("No mainData file was found, quitting player!"))
        << run.output;
    EXPECT_NE(std::string::npos, run.output.find("   engine intialization failed")) << run.output;
}

TEST_F(PlayerProcessTest, MalformedOptionsAreRefusedBeforeStartUp)
{
    for (const char* arguments : {"--frames 0 x", "--frames", "--wobble x", "--headless"})
    {
        const RunResult run = Run(arguments);
        EXPECT_EQ(2, run.status) << arguments << "\n" << run.output;
        EXPECT_NE(std::string::npos, run.output.find("usage: orvix-player")) << arguments;
    }
}

TEST_F(PlayerProcessTest, PreferencesOfOneRunAreThereForTheNext)
{
    const std::string documents = m_Folder + "/root/Documents";
    ASSERT_EQ(0, std::system(("mkdir -p '" + documents + "'").c_str()));
    const std::string stored =
        "OrvixUserDefaults 1\ni\tcoins\t120\ns\tsave_store\t{\"level\":3}\nf\tvolume\t2.5\n";
    {
        std::ofstream file(documents + "/PlayerPreferences", std::ios::binary);
        file << stored;
    }
    const RunResult first = Run("--headless --frames 1 '" ORVIX_SAMPLE_BUNDLE "'");
    ASSERT_EQ(0, first.status) << first.output;
    // Read at start-up, written back at shut-down with every value and kind.
    EXPECT_EQ(stored, ReadFile(documents + "/PlayerPreferences"));
    const RunResult second = Run("--headless --frames 1 '" ORVIX_SAMPLE_BUNDLE "'");
    ASSERT_EQ(0, second.status) << second.output;
    EXPECT_EQ(stored, ReadFile(documents + "/PlayerPreferences"));
}
} // namespace
