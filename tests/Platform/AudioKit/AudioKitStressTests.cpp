// The race this exposes: parameter writes, plays, stops and moves on the
// main thread while the no-sound output's mixer thread renders blocks, the
// stream thread decodes ahead and the loader opens. Run under
// ThreadSanitizer (ORVIX_TSAN), any unguarded field shared with the mixer
// shows up as a report.
#include "tests/Platform/AudioKit/AudioKitTestSupport.h"
#include "tests/Platform/AudioKit/AudioKitUnitProbe.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

using namespace AudioKitTestSupport;
using AudioKit::Channel;
using AudioKit::ChannelGroup;
using AudioKit::DSP;
using AudioKit::Sound;

namespace
{
TEST(AudioKitStress, MainThreadChangesChannelsWhileTheMixerRuns)
{
    AudioKit::System system;
    ASSERT_EQ(AudioKit::kResultOK, AudioKit::SystemCreate(&system));
    ASSERT_EQ(AudioKit::kResultOK, system.setOutput(AudioKit::kOutputNoSound));
    ASSERT_EQ(AudioKit::kResultOK, system.setDSPBufferSize(128, 4));
    ASSERT_EQ(AudioKit::kResultOK, system.setSoftwareChannels(6));
    ASSERT_EQ(AudioKit::kResultOK, system.init(24, 0, nullptr));
    Sound sounds[3];
    ASSERT_EQ(AudioKit::kResultOK, system.createSound(WriteHexFixture("Constant16.hex").c_str(),
                                                      AudioKit::kModeCreateSample | AudioKit::kModeLoopNormal, nullptr, &sounds[0]));
    ASSERT_EQ(AudioKit::kResultOK, system.createSound((std::string(kSoundIcons) + "xylofon.wav").c_str(),
                                                      AudioKit::kModeCreateCompressedSample | AudioKit::kModeLoopNormal, nullptr, &sounds[1]));
    ASSERT_EQ(AudioKit::kResultOK, system.createSound((std::string(kFreedesktop) + "bell.oga").c_str(),
                                                      AudioKit::kModeCreateStream | AudioKit::kModeLoopNormal, nullptr, &sounds[2]));
    ChannelGroup groups[2];
    ASSERT_EQ(AudioKit::kResultOK, system.createChannelGroup("a", &groups[0]));
    ASSERT_EQ(AudioKit::kResultOK, system.createChannelGroup("b", &groups[1]));
    ASSERT_EQ(AudioKit::kResultOK, groups[0].addGroup(groups[1]));
    std::mt19937 random(75);
    std::vector<Channel> channels;
    unsigned startHigh = 0;
    unsigned startLow = 0;
    ASSERT_EQ(AudioKit::kResultOK, system.getDSPClock(&startHigh, &startLow));
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    int steps = 0;
    while (std::chrono::steady_clock::now() < until)
    {
        ++steps;
        switch (random() % 8)
        {
            case 0:
            {
                Channel channel;
                if (system.playSound(-1, sounds[random() % 3], false, &channel) == AudioKit::kResultOK)
                    channels.push_back(channel);
                break;
            }
            case 1:
                if (!channels.empty())
                {
                    channels[random() % channels.size()].stop();
                }
                break;
            case 2:
                for (Channel& channel : channels)
                    channel.setPosition(random() % 4, AudioKit::kTimeUnitPCM);
                break;
            case 3:
                for (Channel& channel : channels)
                {
                    channel.setVolume(static_cast<float>(random() % 100) / 100.0f);
                    channel.setPan(static_cast<float>(random() % 200) / 100.0f - 1.0f);
                    channel.setFrequency(static_cast<float>(8000 + random() % 40000));
                }
                break;
            case 4:
                for (Channel& channel : channels)
                {
                    channel.setPaused(random() % 2 == 0);
                    channel.setChannelGroup(groups[random() % 2]);
                }
                break;
            case 5:
                groups[random() % 2].setVolume(static_cast<float>(random() % 100) / 50.0f);
                groups[random() % 2].setMute(random() % 4 == 0);
                break;
            case 6:
            {
                unsigned position = 0;
                bool playing = false;
                for (Channel& channel : channels)
                {
                    channel.getPosition(&position, AudioKit::kTimeUnitMS);
                    channel.isPlaying(&playing);
                }
                break;
            }
            default:
                system.update();
                break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    unsigned high = 0;
    unsigned low = 0;
    ASSERT_EQ(AudioKit::kResultOK, system.getDSPClock(&high, &low));
    EXPECT_GT(low, startLow) << "the mixer thread mixed";
    EXPECT_GT(steps, 100);
    ASSERT_EQ(AudioKit::kResultOK, system.release());
}

// The race this exposes: the main thread rebuilds the unit graph (adds,
// removes, bypasses, re-parameters, plays, releases and makes units again)
// while the mixer thread plans blocks from it and runs the units'
// callbacks. A unit released while a block still runs its read must not
// reach its release callback (or freed memory) before that block ends.
TEST(AudioKitStress, MainThreadChangesTheGraphWhileTheMixerRuns)
{
    constexpr int kUnits = 5;
    UnitProbe probes[kUnits];
    {
        AudioKit::System system;
        ASSERT_EQ(AudioKit::kResultOK, AudioKit::SystemCreate(&system));
        ASSERT_EQ(AudioKit::kResultOK, system.setOutput(AudioKit::kOutputNoSound));
        ASSERT_EQ(AudioKit::kResultOK, system.setDSPBufferSize(128, 4));
        ASSERT_EQ(AudioKit::kResultOK, system.init(16, 0, nullptr));
        Sound sound;
        ASSERT_EQ(AudioKit::kResultOK, system.createSound(WriteHexFixture("Constant16.hex").c_str(),
                                                          AudioKit::kModeCreateSample | AudioKit::kModeLoopNormal,
                                                          nullptr, &sound));
        ChannelGroup groups[2];
        ASSERT_EQ(AudioKit::kResultOK, system.getMasterChannelGroup(&groups[0]));
        ASSERT_EQ(AudioKit::kResultOK, system.createChannelGroup("b", &groups[1]));
        Channel channel;
        ASSERT_EQ(AudioKit::kResultOK, system.playSound(-1, sound, false, &channel));
        ASSERT_EQ(AudioKit::kResultOK, channel.setChannelGroup(groups[1]));
        DSP units[kUnits];
        for (int i = 0; i < kUnits; ++i)
        {
            probes[i].action = i == 0 ? UnitProbe::Action::kSine : UnitProbe::Action::kScale;
            units[i] = CreateProbeUnit(system, "stress", &probes[i]);
            ASSERT_TRUE(units[i]);
        }
        std::mt19937 random(76);
        Channel played;
        unsigned startHigh = 0;
        unsigned startLow = 0;
        ASSERT_EQ(AudioKit::kResultOK, system.getDSPClock(&startHigh, &startLow));
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        int steps = 0;
        while (std::chrono::steady_clock::now() < until)
        {
            ++steps;
            const int pick = static_cast<int>(random() % kUnits);
            const DSP unit = units[pick];
            switch (random() % 9)
            {
                case 0:
                    groups[random() % 2].addDSP(unit, nullptr);
                    break;
                case 1:
                    unit.remove();
                    break;
                case 2:
                    unit.setBypass(random() % 2 == 0);
                    unit.setActive(random() % 4 != 0);
                    break;
                case 3:
                    unit.setParameter(0, static_cast<float>(random() % 300) / 100.0f);
                    break;
                case 4:
                    // Released while the mixer may run it, then made again.
                    unit.release();
                    units[pick] = CreateProbeUnit(system, "stress", &probes[pick]);
                    break;
                case 5:
                    unit.addInput(units[random() % kUnits], nullptr);
                    break;
                case 6:
                    unit.disconnectAll(random() % 2 == 0, true);
                    break;
                case 7:
                    if (played)
                        played.stop();
                    system.playDSP(-1, unit, false, &played);
                    if (played)
                        played.setPosition(static_cast<unsigned>(random() % 1000), AudioKit::kTimeUnitPCM);
                    break;
                default:
                {
                    DSP output;
                    AudioKit::DSPConnection connection;
                    if (unit.getOutput(0, &output, &connection) == AudioKit::kResultOK)
                        connection.setMix(static_cast<float>(random() % 100) / 100.0f);
                    system.update();
                    break;
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        unsigned high = 0;
        unsigned low = 0;
        ASSERT_EQ(AudioKit::kResultOK, system.getDSPClock(&high, &low));
        EXPECT_GT(low, startLow) << "the mixer thread mixed";
        EXPECT_GT(steps, 100);
        ASSERT_EQ(AudioKit::kResultOK, system.release());
    }
    for (const UnitProbe& probe : probes)
    {
        EXPECT_EQ(probe.creates, probe.releases) << "every unit made was released once";
        EXPECT_FALSE(probe.readAfterRelease.load());
    }
}
} // namespace

namespace
{
// A read that asks the kit for its unit's user data every block, as the
// engine's effect relays do: the mixer thread resolves the unit's handle.
AudioKit::Result ReadThroughUserData(AudioKit::DSPState* state, float* in, float* out, unsigned length,
                                     int inChannels, int)
{
    void* userData = nullptr;
    if (state->instance.getUserData(&userData) != AudioKit::kResultOK || userData == nullptr)
        return AudioKit::kResultInvalidHandle;
    static_cast<std::atomic<int>*>(userData)->fetch_add(1);
    std::memcpy(out, in, static_cast<std::size_t>(length) * static_cast<std::size_t>(inChannels) * sizeof(float));
    return AudioKit::kResultOK;
}

// The race this exposes: the handle table grows (moves) while the mixer
// thread resolves a custom unit's handle from its read. Under
// AddressSanitizer a table read after it moved shows as a use after free.
TEST(AudioKitStress, MainThreadCreatesObjectsWhileTheMixerRunsCustomUnits)
{
    AudioKit::System system;
    ASSERT_EQ(AudioKit::kResultOK, AudioKit::SystemCreate(&system));
    ASSERT_EQ(AudioKit::kResultOK, system.setOutput(AudioKit::kOutputNoSound));
    ASSERT_EQ(AudioKit::kResultOK, system.setDSPBufferSize(64, 2));
    ASSERT_EQ(AudioKit::kResultOK, system.init(16, 0, nullptr));
    ChannelGroup master;
    ASSERT_EQ(AudioKit::kResultOK, system.getMasterChannelGroup(&master));
    std::atomic<int> reads{0};
    AudioKit::DSPDescription description;
    std::strncpy(description.name, "relay", sizeof(description.name) - 1);
    description.read = ReadThroughUserData;
    description.userData = &reads;
    constexpr int kRelays = 4;
    for (int i = 0; i < kRelays; ++i)
    {
        DSP relay;
        ASSERT_EQ(AudioKit::kResultOK, system.createDSP(&description, &relay));
        ASSERT_EQ(AudioKit::kResultOK, master.addDSP(relay, nullptr));
    }
    while (reads.load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Thousands of handles: the table is reallocated many times over.
    std::vector<ChannelGroup> groups;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    while (std::chrono::steady_clock::now() < until && groups.size() < 20000)
    {
        ChannelGroup group;
        ASSERT_EQ(AudioKit::kResultOK, system.createChannelGroup("g", &group));
        groups.push_back(group);
    }
    const int before = reads.load();
    while (reads.load() < before + kRelays)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (ChannelGroup& made : groups)
        made.release();
    ASSERT_EQ(AudioKit::kResultOK, system.release());
}
// Runs after the static destructors of what the kit made after it was
// registered: the mixer keeps mixing meanwhile.
void LetTheMixerRunAtExit()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// The race this exposes: a process that ends without releasing its system
// (as the player leaves the sound device to the process exit) while the
// mixer thread runs custom units that resolve their handles every block.
// The handle table and the kit lock must outlive that thread: under
// AddressSanitizer a table freed by its static destructor shows as a use
// after free, and the child ends with a failure.
TEST(AudioKitStressDeathTest, ProcessExitWhileTheMixerRunsCustomUnitsReadsNoFreedTable)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit(&LetTheMixerRunAtExit);
            AudioKit::System system;
            AudioKit::SystemCreate(&system);
            system.setOutput(AudioKit::kOutputNoSound);
            system.setDSPBufferSize(64, 2);
            system.init(16, 0, nullptr);
            ChannelGroup master;
            system.getMasterChannelGroup(&master);
            static std::atomic<int> reads{0};
            AudioKit::DSPDescription description;
            std::strncpy(description.name, "relay", sizeof(description.name) - 1);
            description.read = ReadThroughUserData;
            description.userData = &reads;
            DSP relay;
            system.createDSP(&description, &relay);
            master.addDSP(relay, nullptr);
            while (reads.load() < 4)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
} // namespace
