// A group's output as its callers read it: the latest samples of one output
// channel, and the spectrum of a 1 kHz sine under each window.
#include "tests/Platform/AudioKit/AudioKitTestSupport.h"
#include "tests/Platform/AudioKit/AudioKitUnitProbe.h"

#include <algorithm>

using namespace AudioKitTestSupport;
using AudioKit::Channel;
using AudioKit::ChannelGroup;

namespace
{
TEST(AudioKitWave, WaveDataIsTheLatestBlockOfTheChosenChannel)
{
    ManualSystem kit;
    ChannelGroup group;
    ASSERT_EQ(AudioKit::kResultOK, kit.system.createChannelGroup("sfx", &group));
    ASSERT_EQ(AudioKit::kResultOK, group.setVolume(0.5f));
    // Started paused so that the group and the pan hold from the first mixed frame. The pan makes
    // the two output channels differ, so a mixed-up channel offset would show.
    const Channel channel =
        kit.Play(kit.Open(std::string(kSoundIcons) + "xylofon.wav", AudioKit::kModeCreateSample), true);
    ASSERT_EQ(AudioKit::kResultOK, channel.setChannelGroup(group));
    ASSERT_EQ(AudioKit::kResultOK, channel.setPan(0.5f));
    ASSERT_EQ(AudioKit::kResultOK, channel.setPaused(false));
    // Filled with 9 so that the zeros checked below must have been written by the call.
    std::vector<float> wave(1024, 9.0f);
    // The first ask starts the history: silence so far.
    ASSERT_EQ(AudioKit::kResultOK, group.getWaveData(wave.data(), 1024, 0));
    EXPECT_TRUE(std::all_of(wave.begin(), wave.end(), [](float v) { return v == 0.0f; }));
    // Two blocks go by first, so the data must be the third block and not just the first one
    // recorded.
    kit.Mix(2);
    const std::vector<float> out = kit.Mix(1);
    for (int channelOffset = 0; channelOffset < 2; ++channelOffset)
    {
        SCOPED_TRACE(channelOffset);
        ASSERT_EQ(AudioKit::kResultOK, group.getWaveData(wave.data(), 1024, channelOffset));
        // The mix is interleaved stereo and the wave is one channel: wave[5] of channel 1 is
        // out[11]. This is the only sound playing, so the group's output equals the whole mix,
        // sample for sample.
        for (int n = 0; n < 1024; ++n)
            ASSERT_EQ(out[static_cast<std::size_t>(2 * n + channelOffset)], wave[static_cast<std::size_t>(n)]) << n;
    }
    EXPECT_NE(0.0f, *std::max_element(wave.begin(), wave.end()));
    // A longer ask reaches back into the blocks before.
    std::vector<float> longer(3000);
    // Three blocks hold 3072 frames, enough for 3000. The newest 1024 end the buffer, so the last
    // block starts at 1976. Channel 1 is asked for because wave still holds it from the loop's
    // last pass.
    ASSERT_EQ(AudioKit::kResultOK, group.getWaveData(longer.data(), 3000, 1));
    EXPECT_EQ(wave[0], longer[3000 - 1024]);

    EXPECT_EQ(AudioKit::kResultInvalidParam, group.getWaveData(wave.data(), 1024, 2));
    EXPECT_EQ(AudioKit::kResultInvalidParam, group.getWaveData(wave.data(), 0, 0));
    EXPECT_EQ(AudioKit::kResultInvalidParam, group.getWaveData(nullptr, 16, 0));
}

TEST(AudioKitWave, SineOf1kHzPeaksInIts1kHzBinUnderEachWindow)
{
    ManualSystem kit;
    ChannelGroup master;
    ASSERT_EQ(AudioKit::kResultOK, kit.system.getMasterChannelGroup(&master));
    UnitProbe sine;
    // The probe steps its phase for 48 kHz, so the tone is 1 kHz only at the kit's default rate.
    sine.action = UnitProbe::Action::kSine;
    Channel channel;
    ASSERT_EQ(AudioKit::kResultOK, kit.system.playDSP(-1, CreateProbeUnit(kit.system, "sine", &sine), false, &channel));
    std::vector<float> spectrum(1024);
    // Asked once before mixing, as with the wave data above; the two blocks that follow then fill
    // the 2,048 points exactly.
    ASSERT_EQ(AudioKit::kResultOK, master.getSpectrum(spectrum.data(), 1024, 0, AudioKit::kDSPFFTWindowRect));
    kit.Mix(2);
    // 2,048 points at 48 kHz: bins of 23.4 Hz, so 1 kHz is nearest bin 43.
    const int expectedBin = static_cast<int>(std::lround(1000.0 * 2048.0 / 48000.0));
    for (int window = AudioKit::kDSPFFTWindowRect; window <= AudioKit::kDSPFFTWindowBlackmanHarris; ++window)
    {
        SCOPED_TRACE(window);
        // Overwritten before each window so that the previous window's result can't pass for this
        // one.
        std::fill(spectrum.begin(), spectrum.end(), -1.0f);
        ASSERT_EQ(AudioKit::kResultOK,
                  master.getSpectrum(spectrum.data(), 1024, 1, static_cast<AudioKit::DSPFFTWindow>(window)));
        const auto peak = std::max_element(spectrum.begin(), spectrum.end());
        EXPECT_EQ(expectedBin, static_cast<int>(peak - spectrum.begin()));
        // The tone lies at bin 42.67, a third of a bin off centre, so a full-scale sine under the
        // rectangular window peaks near 0.83 and not at 1. The bounds leave room for each window's
        // own loss.
        EXPECT_GT(*peak, 0.6f);
        EXPECT_LT(*peak, 1.05f);
        EXPECT_LT(spectrum[200], 0.05f) << "far from the tone";
    }
    // 1000 is not a power of two; 32 is one and is still refused. Window 6 is past the last one in
    // the loop above.
    EXPECT_EQ(AudioKit::kResultInvalidParam, master.getSpectrum(spectrum.data(), 1000, 0, AudioKit::kDSPFFTWindowRect));
    EXPECT_EQ(AudioKit::kResultInvalidParam, master.getSpectrum(spectrum.data(), 32, 0, AudioKit::kDSPFFTWindowRect));
    EXPECT_EQ(AudioKit::kResultInvalidParam,
              master.getSpectrum(spectrum.data(), 1024, 0, static_cast<AudioKit::DSPFFTWindow>(6)));
}
} // namespace
