// The race this exposes: parameter writes, plays, stops and moves on the
// main thread while the no-sound output's mixer thread renders blocks, the
// stream thread decodes ahead and the loader opens. Run under
// ThreadSanitizer (ORVIX_TSAN), any unguarded field shared with the mixer
// shows up as a report.
#include "tests/Platform/AudioKit/AudioKitTestSupport.h"

#include <chrono>
#include <random>
#include <thread>

using namespace AudioKitTestSupport;
using AudioKit::Channel;
using AudioKit::ChannelGroup;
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
} // namespace
