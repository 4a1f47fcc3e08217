// The system: the memory callbacks and their type words, the no-sound
// output's pacing by the engine clock, settings and their answers, the
// system callback, and the test hooks' journal and forced answers.
#include "tests/Platform/AudioKit/AudioKitTestSupport.h"

#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Sync/Clock.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <thread>

using namespace AudioKitTestSupport;
using AudioKit::Channel;
using AudioKit::Sound;

namespace
{
// Without callbacks the kit reads through the engine's file system, which
// the engine's start-up creates.
class EngineFileSystemEnvironment : public ::testing::Environment
{
public:
    // GoogleTest calls this once before the first test and TearDown once after the last, so all
    // tests of the run share one file system.
    void SetUp() override { CreateFileSystem(); }
    void TearDown() override { DestroyFileSystem(); }
};
::testing::Environment* const s_EngineFileSystem =
    ::testing::AddGlobalTestEnvironment(new EngineFileSystemEnvironment);

// What the three memory callbacks record. The lock guards both containers, since the kit may
// allocate from its own threads as well as from the test's.
struct MemoryLog
{
    std::mutex lock;
    // Only ever grows, so a type word still counts after its blocks were freed; that is why it can
    // be checked once the system is gone.
    std::set<unsigned> types;
    // Keyed by block address, with the type word the block was last given under. Whatever remains
    // here was never handed back.
    std::map<void*, unsigned> live;
};
MemoryLog s_Memory;

void* CountingAlloc(unsigned size, unsigned type)
{
    // A request for zero bytes becomes one byte, because malloc(0) may return null and each block
    // needs an address of its own as its key in the log.
    void* block = std::malloc(size ? size : 1);
    std::lock_guard<std::mutex> lock(s_Memory.lock);
    s_Memory.types.insert(type);
    s_Memory.live[block] = type;
    return block;
}

void* CountingRealloc(void* ptr, unsigned size, unsigned type)
{
    std::lock_guard<std::mutex> lock(s_Memory.lock);
    EXPECT_EQ(1u, s_Memory.live.count(ptr));
    // The old address leaves the log before realloc can give it back to the heap. Erased
    // afterwards, it could take away the entry of another thread's new block at the same address.
    s_Memory.live.erase(ptr);
    void* block = std::realloc(ptr, size ? size : 1);
    // The block is logged under the type word of this call, so a later free is compared with this
    // one and not with the word of the first allocation.
    s_Memory.live[block] = type;
    return block;
}

void CountingFree(void* ptr, unsigned type)
{
    std::lock_guard<std::mutex> lock(s_Memory.lock);
    const auto found = s_Memory.live.find(ptr);
    EXPECT_NE(s_Memory.live.end(), found) << "a block the callbacks never gave";
    if (found != s_Memory.live.end())
    {
        EXPECT_EQ(found->second, type) << "freed with another type word than it was allocated with";
        s_Memory.live.erase(found);
    }
    // Freed only after its entry is gone, so an address the heap hands out again is never still
    // listed as the old block.
    std::free(ptr);
}

TEST(AudioKitSystem, MemoryGoesThroughTheCallbacksWithItsTypeWords)
{
    // Installed before any system exists: once one is running, the same call answers
    // kResultAlreadyInitialized, as checked below.
    ASSERT_EQ(AudioKit::kResultOK, AudioKit::MemoryInitialize(CountingAlloc, CountingRealloc, CountingFree));
    {
        // The inner scope destroys the system before the log is examined; its blocks have to come
        // back first for the check for an empty log to hold.
        ManualSystem kit(44100);
        EXPECT_EQ(AudioKit::kResultAlreadyInitialized,
                  AudioKit::MemoryInitialize(CountingAlloc, CountingRealloc, CountingFree));
        // One sound fully loaded and one streamed, so that the sample type as well as the two
        // stream types turn up in the log.
        kit.Play(kit.Open(std::string(kFreedesktop) + "bell.oga", AudioKit::kModeCreateSample));
        kit.Play(kit.Open(std::string(kFreedesktop) + "message.oga", AudioKit::kModeCreateStream));
        kit.Mix(4);
    }
    {
        std::lock_guard<std::mutex> lock(s_Memory.lock);
        for (const unsigned type : {AudioKit::kMemoryTypeNormal, AudioKit::kMemoryTypeStreamFile,
                                    AudioKit::kMemoryTypeStreamDecode, AudioKit::kMemoryTypeSample,
                                    AudioKit::kMemoryTypeDSPBuffer})
            EXPECT_EQ(1u, s_Memory.types.count(type)) << "type " << type;
        EXPECT_TRUE(s_Memory.live.empty()) << s_Memory.live.size() << " blocks still out after release";
    }
    // Nothing is out, so the callbacks may go.
    EXPECT_EQ(AudioKit::kResultOK, AudioKit::MemoryInitialize(nullptr, nullptr, nullptr));
    // An allocator without its matching realloc and free is refused; the callbacks are given all
    // together or, as just above, all null.
    EXPECT_EQ(AudioKit::kResultInvalidParam, AudioKit::MemoryInitialize(CountingAlloc, nullptr, nullptr));
}

// A clock that stands still until the test adds to it. The value is atomic because the test
// advances it while the output's mixer thread may be reading it.
class SteppedClock : public ClockSource
{
public:
    std::uint64_t MonotonicNanoseconds() override { return nanoseconds.load(); }
    std::int64_t RealTimeNanoseconds() override { return 0; }
    std::atomic<std::uint64_t> nanoseconds{1000000000};
};

// Polls the DSP clock up to 5000 times with 1 ms sleeps, so a stalled mixer ends in a failed
// comparison and not a hang. It returns the last reading, not atLeast, so callers also notice a
// clock that ran too far. With atLeast 0 the first reading comes back at once.
std::uint64_t WaitForClock(AudioKit::System system, std::uint64_t atLeast)
{
    std::uint64_t clock = 0;
    for (int i = 0; i < 5000; ++i)
    {
        unsigned high = 0;
        unsigned low = 0;
        system.getDSPClock(&high, &low);
        // Widened before the shift, since shifting a 32-bit value by 32 is undefined. High 1 and
        // low 2 give 4294967298.
        clock = static_cast<std::uint64_t>(high) << 32 | low;
        if (clock >= atLeast)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return clock;
}

TEST(AudioKitSystem, NoSoundOutputMixesAsTheEngineClockAdvances)
{
    SteppedClock clock;
    // Set before init so that the output is paced by the stepped clock from its first block.
    ClockSource* previous = SetClockSource(&clock);
    AudioKit::System system;
    ASSERT_EQ(AudioKit::kResultOK, AudioKit::SystemCreate(&system));
    ASSERT_EQ(AudioKit::kResultOK, system.setOutput(AudioKit::kOutputNoSound));
    ASSERT_EQ(AudioKit::kResultOK, system.setDSPBufferSize(480, 4)); // 10 ms at 48 kHz
    ASSERT_EQ(AudioKit::kResultOK, system.init(16, 0, nullptr));
    AudioKit::OutputType output = AudioKit::kOutputDevice;
    ASSERT_EQ(AudioKit::kResultOK, system.getOutput(&output));
    EXPECT_EQ(AudioKit::kOutputNoSound, output);
    // The first block is mixed as its time begins; then nothing until time moves.
    EXPECT_EQ(480u, WaitForClock(system, 480));
    // Thirty real milliseconds would be three more blocks if the output followed real time; the
    // count must stay at 480.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(480u, WaitForClock(system, 0));
    clock.nanoseconds += 100000000; // 100 ms: ten more blocks
    // The first block plus ten more: 480 + 10 * 480 = 5280 samples.
    EXPECT_EQ(480u * 11, WaitForClock(system, 480 * 11));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(480u * 11, WaitForClock(system, 0));
    // Released before the clock source is put back, because the running mixer reads the local
    // clock object, which dies with this test.
    ASSERT_EQ(AudioKit::kResultOK, system.release());
    SetClockSource(previous);
}

TEST(AudioKitSystem, SettingsAreReadBackAndTheSpeakerModeSetsTheOutputChannels)
{
    AudioKit::System system;
    ASSERT_EQ(AudioKit::kResultOK, AudioKit::SystemCreate(&system));
    ASSERT_EQ(AudioKit::kResultOK, AudioKitTest::SelectManualOutput(system));
    int rate = 0;
    AudioKit::SpeakerMode mode = AudioKit::kSpeakerModeMono;
    ASSERT_EQ(AudioKit::kResultOK, system.getDriverCaps(0, &rate, &mode));
    EXPECT_EQ(48000, rate);
    EXPECT_EQ(AudioKit::kSpeakerModeStereo, mode);
    ASSERT_EQ(AudioKit::kResultOK, system.setSpeakerMode(AudioKit::kSpeakerMode5Point1));
    // The output channel count is passed as 0 here; the 6 read back below comes from the 5.1
    // speaker mode, and the 32 bits from the float format.
    ASSERT_EQ(AudioKit::kResultOK, system.setSoftwareFormat(44100, AudioKit::kSoundFormatPCMFloat, 0, 8, AudioKit::kResampleLinear));
    ASSERT_EQ(AudioKit::kResultOK, system.setStreamBufferSize(64000, AudioKit::kTimeUnitRawBytes));
    // The stream buffer can be sized in raw bytes, but a size in PCM samples is refused.
    EXPECT_EQ(AudioKit::kResultInvalidParam, system.setStreamBufferSize(64000, AudioKit::kTimeUnitPCM));
    const AudioKit::DriverData data{4, 0, 1};
    ASSERT_EQ(AudioKit::kResultOK, system.init(32, 0, &data));
    AudioKit::DriverData read;
    ASSERT_EQ(AudioKit::kResultOK, system.getDriverData(&read));
    EXPECT_EQ(4u, read.sessionCategory);
    EXPECT_EQ(1u, read.mixWithOthers);
    AudioKit::SoundFormat format = AudioKit::kSoundFormatPCMFloat;
    int outputs = 0;
    int inputs = 0;
    AudioKit::ResampleMethod method = AudioKit::kResampleLinear;
    int bits = 0;
    ASSERT_EQ(AudioKit::kResultOK, system.getSoftwareFormat(&rate, &format, &outputs, &inputs, &method, &bits));
    EXPECT_EQ(44100, rate);
    EXPECT_EQ(6, outputs);
    EXPECT_EQ(8, inputs);
    EXPECT_EQ(32, bits);
    unsigned size = 0;
    AudioKit::TimeUnit unit = AudioKit::kTimeUnitMS;
    ASSERT_EQ(AudioKit::kResultOK, system.getStreamBufferSize(&size, &unit));
    EXPECT_EQ(64000u, size);
    Sound sound;
    ASSERT_EQ(AudioKit::kResultOK, system.createSound(WriteHexFixture("Constant16.hex").c_str(),
                                                      AudioKit::kModeCreateSample | AudioKit::kModeLoopNormal, nullptr, &sound));
    Channel channel;
    ASSERT_EQ(AudioKit::kResultOK, system.playSound(-1, sound, false, &channel));
    std::vector<float> out;
    ASSERT_EQ(AudioKit::kResultOK, AudioKitTest::MixBlocks(system, 1, &out));
    // One block of 1024 frames with six interleaved channels, 6144 floats.
    ASSERT_EQ(1024u * 6, out.size());
    // The sound reaches only the first two channels; the other four stay silent.
    const float expected[] = {0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f};
    // Looks at frame 10, which is out[60] to out[65].
    for (int c = 0; c < 6; ++c)
        EXPECT_FLOAT_EQ(expected[c], out[6 * 10 + c]) << c;
    EXPECT_EQ(AudioKit::kResultAlreadyInitialized, system.setSpeakerMode(AudioKit::kSpeakerModeStereo));
    // Closed, the system takes settings again and inits anew.
    ASSERT_EQ(AudioKit::kResultOK, system.close());
    // Closing ends the handles made under the system: the channel and the sound are both refused,
    // while the system handle itself stays usable.
    EXPECT_EQ(AudioKit::kResultInvalidHandle, channel.setVolume(1.0f));
    EXPECT_EQ(AudioKit::kResultInvalidHandle, sound.release());
    ASSERT_EQ(AudioKit::kResultOK, system.setSpeakerMode(AudioKit::kSpeakerModeStereo));
    ASSERT_EQ(AudioKit::kResultOK, system.init(32, 0, nullptr));
    // Null is accepted for each value the caller does not want.
    ASSERT_EQ(AudioKit::kResultOK, system.getSoftwareFormat(nullptr, nullptr, &outputs, nullptr, nullptr, nullptr));
    EXPECT_EQ(2, outputs);
    ASSERT_EQ(AudioKit::kResultOK, system.release());
}

int s_SystemCallbacks = 0;
AudioKit::Result CountSystemCallback(AudioKit::System, AudioKit::SystemCallbackType type, void*, void*)
{
    EXPECT_EQ(AudioKit::kSystemCallbackDeviceListChanged, type);
    ++s_SystemCallbacks;
    return AudioKit::kResultOK;
}

TEST(AudioKitSystem, SystemCallbackIsCalledOnTheCallingThread)
{
    ManualSystem kit;
    // The counter is a static, so it is reset for repeated runs in one process.
    s_SystemCallbacks = 0;
    ASSERT_EQ(AudioKit::kResultOK, kit.system.setCallback(CountSystemCallback));
    ASSERT_EQ(AudioKit::kResultOK, kit.system.update()); // the device count did not change
    EXPECT_EQ(0, s_SystemCallbacks);
    ASSERT_EQ(AudioKit::kResultOK,
              AudioKitTest::FireSystemCallback(kit.system, AudioKit::kSystemCallbackDeviceListChanged));
    EXPECT_EQ(1, s_SystemCallbacks);
    // Starts at -1 so that a call answering OK without writing the count fails the check.
    int drivers = -1;
    ASSERT_EQ(AudioKit::kResultOK, kit.system.getNumDrivers(&drivers));
    EXPECT_GE(drivers, 0);
}

std::vector<std::string> s_Reports;
void CollectReport(const char* message, std::string&, std::string&, int, std::string&, int&, int, std::int32_t)
{
    s_Reports.push_back(message);
}
bool SilenceConsole(int, const char*, va_list)
{
    return false;
}

TEST(AudioKitSystem, JournalKeepsCallOrderAndAForcedAnswerComesOnce)
{
    ManualSystem kit;
    const Channel channel = kit.Play(kit.Open(WriteHexFixture("Constant16.hex"), AudioKit::kModeCreateSample | AudioKit::kModeLoopNormal));
    // Cleared after the sound is opened and played, so the journal holds only the calls made
    // below.
    AudioKitTest::ClearJournal();
    AudioKitTest::SetJournalEnabled(true);
    ASSERT_EQ(AudioKit::kResultOK, channel.setMute(true));
    ASSERT_EQ(AudioKit::kResultOK, channel.setVolume(0.25f));
    ASSERT_EQ(AudioKit::kResultOK, channel.setPan(-0.5f));
    ASSERT_EQ(AudioKit::kResultOK, channel.setDelay(AudioKit::kDelayDSPClockStart, 1, 2));
    // The forced answer is used up by the first setPosition; the second, identical call goes
    // through and moves the channel.
    AudioKitTest::ForceNextResult("Channel::setPosition", AudioKit::kResultNotReady);
    EXPECT_EQ(AudioKit::kResultNotReady, channel.setPosition(3, AudioKit::kTimeUnitPCM));
    EXPECT_EQ(AudioKit::kResultOK, channel.setPosition(3, AudioKit::kTimeUnitPCM));
    AudioKitTest::SetJournalEnabled(false);
    ASSERT_EQ(AudioKit::kResultOK, channel.setPan(0.0f)); // not journaled
    const std::vector<AudioKitTest::JournalEntry> calls = AudioKitTest::GetJournalFor(channel.GetId());
    // Four setters and two setPosition calls. The forced failure is journaled too, while the
    // setPan made after disabling is not.
    ASSERT_EQ(6u, calls.size());
    const char* const operations[] = {"Channel::setMute", "Channel::setVolume", "Channel::setPan",
                                      "Channel::setDelay", "Channel::setPosition", "Channel::setPosition"};
    for (std::size_t i = 0; i < calls.size(); ++i)
        EXPECT_STREQ(operations[i], calls[i].operation) << i;
    // 0.25 and -0.5 are exact in binary, so these values can be compared for equality after going
    // from float to double.
    EXPECT_EQ(0.25, calls[1].arguments[0]);
    EXPECT_EQ(-0.5, calls[2].arguments[0]);
    ASSERT_EQ(3, calls[3].argumentCount);
    EXPECT_EQ(1.0, calls[3].arguments[0]);
    EXPECT_EQ(2.0, calls[3].arguments[2]);
    EXPECT_EQ(AudioKit::kResultNotReady, calls[4].result);
    EXPECT_EQ(AudioKit::kResultOK, calls[5].result);
    unsigned position = 0;
    ASSERT_EQ(AudioKit::kResultOK, channel.getPosition(&position, AudioKit::kTimeUnitPCM));
    EXPECT_EQ(3u, position);

    // At debug level 1 an error answer is reported through the engine log.
    s_Reports.clear();
    SetLogMessageHook(CollectReport);
    SetConsolePrintHook(SilenceConsole);
    ASSERT_EQ(AudioKit::kResultOK, AudioKit::DebugSetLevel(1));
    EXPECT_EQ(AudioKit::kResultInvalidParam, channel.setPriority(-1));
    ASSERT_EQ(AudioKit::kResultOK, AudioKit::DebugSetLevel(0));
    // The same failing call at level 0 must add nothing, which is why exactly one report is
    // expected.
    EXPECT_EQ(AudioKit::kResultInvalidParam, channel.setPriority(-1));
    // The hooks come out before the size check, since a failed ASSERT returns from the test at
    // once and would leave them installed.
    SetLogMessageHook(nullptr);
    SetConsolePrintHook(nullptr);
    ASSERT_EQ(1u, s_Reports.size());
    EXPECT_NE(std::string::npos, s_Reports[0].find("Channel::setPriority"));
}
} // namespace
