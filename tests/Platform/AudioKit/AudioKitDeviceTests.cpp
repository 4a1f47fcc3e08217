// The device output through SDL's "disk" driver, a real device that writes
// the stream it is given to a file: what the file holds, from the first
// sound on, is the manual output's mix of the same input, block for block.
#include "tests/Platform/AudioKit/AudioKitTestSupport.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace AudioKitTestSupport;

namespace
{
class DiskDriverEnvironment
{
public:
    explicit DiskDriverEnvironment(const std::string& file)
    {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "0", 1);
    }
    ~DiskDriverEnvironment()
    {
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIODELAY");
    }
};

// Plays `sound` on a system inited on the disk device until the DSP clock
// has run `frames` past the start, releases the system and reads what the
// device wrote to `file`.
void PlayOnDiskUntil(AudioKit::System& system, AudioKit::Sound sound, std::uint64_t frames,
                     const std::string& file, std::vector<float>& heard)
{
    unsigned high = 0;
    unsigned low = 0;
    ASSERT_EQ(AudioKit::kResultOK, system.getDSPClock(&high, &low));
    const std::uint64_t start = static_cast<std::uint64_t>(high) << 32 | low;
    AudioKit::Channel channel;
    ASSERT_EQ(AudioKit::kResultOK, system.playSound(-1, sound, false, &channel));
    std::uint64_t clock = start;
    for (int i = 0; i < 20000 && clock < start + frames; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(AudioKit::kResultOK, system.getDSPClock(&high, &low));
        clock = static_cast<std::uint64_t>(high) << 32 | low;
    }
    ASSERT_GE(clock, start + frames);
    ASSERT_EQ(AudioKit::kResultOK, system.release());
    const std::string bytes = ReadBytes(file);
    heard.resize(bytes.size() / sizeof(float));
    std::memcpy(heard.data(), bytes.data(), heard.size() * sizeof(float));
    std::remove(file.c_str());
}

TEST(AudioKitDevice, DiskDeviceWritesTheMixWithNoBlockLostOrDoubled)
{
    const std::string icon = std::string(kSoundIcons) + "xylofon.wav";
    constexpr int kBlocks = 50;
    const std::string file = ::testing::TempDir() + "audiokit_disk_" + std::to_string(getpid()) + ".raw";
    std::vector<float> heard;
    {
        DiskDriverEnvironment disk(file);
        AudioKit::System system;
        ASSERT_EQ(AudioKit::kResultOK, AudioKit::SystemCreate(&system));
        int drivers = 0;
        ASSERT_EQ(AudioKit::kResultOK, system.getNumDrivers(&drivers));
        ASSERT_EQ(1, drivers);
        ASSERT_EQ(AudioKit::kResultOK, system.setDSPBufferSize(1024, 4));
        ASSERT_EQ(AudioKit::kResultOK, system.init(16, 0, nullptr));
        AudioKit::OutputType output = AudioKit::kOutputNoSound;
        ASSERT_EQ(AudioKit::kResultOK, system.getOutput(&output));
        EXPECT_EQ(AudioKit::kOutputDevice, output);
        AudioKit::Sound sound;
        ASSERT_EQ(AudioKit::kResultOK, system.createSound(icon.c_str(), AudioKit::kModeCreateSample, nullptr, &sound));
        PlayOnDiskUntil(system, sound, (kBlocks + 4) * 1024, file, heard);
    }
    ManualSystem kit;
    kit.Play(kit.Open(icon, AudioKit::kModeCreateSample));
    const std::vector<float> mixed = kit.Mix(kBlocks + 2);
    const std::size_t heardStart = FirstNonZeroFrame(heard, 2) * 2;
    const std::size_t mixedStart = FirstNonZeroFrame(mixed, 2) * 2;
    ASSERT_LT(heardStart, heard.size());
    const std::size_t count = std::size_t{kBlocks} * 1024 * 2;
    ASSERT_GE(heard.size() - heardStart, count);
    ASSERT_GE(mixed.size() - mixedStart, count);
    for (std::size_t k = 0; k < count; ++k)
        ASSERT_EQ(mixed[mixedStart + k], heard[heardStart + k]) << "sample " << k;
}

// A disk that takes a millisecond for every read: the stream thread falls
// far behind a device that pulls as fast as it can.
AudioKit::Result SlowFileRead(void* handle, void* buffer, unsigned size, unsigned* read)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return StdioFileRead(handle, buffer, size, read);
}

// The disk device asks for blocks with no pause between them: a stream
// whose decode-ahead falls behind is decoded by the mixer itself, so what
// the device writes is the file's whole decode with no silent gap.
TEST(AudioKitDevice, StreamAtFullDeviceSpeedPlaysWhatVorbisfileDecodes)
{
    const std::string path = std::string(kFreedesktop) + "complete.oga";
    const VorbisReference reference = DecodeWithVorbisfile(path);
    ASSERT_EQ(2, reference.channels);
    ASSERT_EQ(44100, reference.rate);
    const std::size_t frames = reference.samples.size() / 2;
    const std::string file =
        ::testing::TempDir() + "audiokit_stream_" + std::to_string(getpid()) + ".raw";
    std::vector<float> heard;
    {
        DiskDriverEnvironment disk(file);
        AudioKit::System system;
        ASSERT_EQ(AudioKit::kResultOK, AudioKit::SystemCreate(&system));
        ASSERT_EQ(AudioKit::kResultOK,
                  system.setSoftwareFormat(44100, AudioKit::kSoundFormatPCMFloat, 0, 8,
                                           AudioKit::kResampleLinear));
        ASSERT_EQ(AudioKit::kResultOK, system.setDSPBufferSize(1024, 4));
        ASSERT_EQ(AudioKit::kResultOK,
                  system.setFileSystem(StdioFileOpen, StdioFileClose, SlowFileRead, StdioFileSeek));
        ASSERT_EQ(AudioKit::kResultOK, system.init(16, 0, nullptr));
        AudioKit::OutputType output = AudioKit::kOutputNoSound;
        ASSERT_EQ(AudioKit::kResultOK, system.getOutput(&output));
        ASSERT_EQ(AudioKit::kOutputDevice, output);
        AudioKit::Sound sound;
        ASSERT_EQ(AudioKit::kResultOK,
                  system.createSound(path.c_str(), AudioKit::kModeCreateStream, nullptr, &sound));
        PlayOnDiskUntil(system, sound, frames + 8 * 1024, file, heard);
    }
    ExpectSameSoundFromItsStart(
        heard, reference.samples, 2,
        reference.samples.size() - FirstNonZeroFrame(reference.samples, 2) * 2, 1e-6f);
}

// A system on the disk device, started and released; answers whether SDL's
// audio subsystem is still up afterwards.
bool AudioLayerUpAfterADeviceSystem(const std::string& file)
{
    DiskDriverEnvironment disk(file);
    AudioKit::System system;
    AudioKit::OutputType output = AudioKit::kOutputNoSound;
    const bool ran = AudioKit::SystemCreate(&system) == AudioKit::kResultOK &&
                     system.init(16, 0, nullptr) == AudioKit::kResultOK &&
                     system.getOutput(&output) == AudioKit::kResultOK && output == AudioKit::kOutputDevice;
    const bool released = system.release() == AudioKit::kResultOK;
    std::remove(file.c_str());
    return ran && released && SDL_WasInit(SDL_INIT_AUDIO) != 0;
}

// By default the last system takes SDL's audio subsystem down with it, so a
// later system may pick another driver; a process about to end leaves it up
// (its shut-down waits on SDL's device-watching thread). That switch is
// for good, so it is checked in a child process.
TEST(AudioKitDevice, DeviceLayerGoesWithTheLastSystemUnlessLeftToProcessExit)
{
    const std::string file = ::testing::TempDir() + "audiokit_layer_" + std::to_string(getpid()) + ".raw";
    EXPECT_FALSE(AudioLayerUpAfterADeviceSystem(file));
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            AudioKit::LeaveDeviceLayerToProcessExit();
            std::_Exit(AudioLayerUpAfterADeviceSystem(file) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
} // namespace
