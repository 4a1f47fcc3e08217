// What the mixer renders, read from the manual output at 48 kHz with
// 1,024-frame blocks: the clock, resampling, delays on the DSP clock,
// positions, virtual channels, groups and the end callback.
#include "tests/Platform/AudioKit/AudioKitTestSupport.h"

#include <cmath>
#include <thread>

using namespace AudioKitTestSupport;
using AudioKit::Channel;
using AudioKit::ChannelGroup;
using AudioKit::Sound;

namespace
{
// The loop keeps a short fixture sounding for as long as a test mixes, so a channel falls silent
// only through what the test does to it.
constexpr AudioKit::Mode kLoopingSample = AudioKit::kModeCreateSample | AudioKit::kModeLoopNormal;

// The clock counts frames, not samples. Each block hands back 2,048 floats, two per frame, while
// the clock reads 1,024, then 2,048, then 3,072.
TEST(AudioKitMix, ClockAdvancesByOneBlockPerBlock)
{
    ManualSystem kit;
    EXPECT_EQ(0u, kit.Clock());
    for (int block = 1; block <= 3; ++block)
    {
        const std::vector<float> out = kit.Mix(1);
        EXPECT_EQ(1024u * 2, out.size());
        EXPECT_EQ(1024u * block, kit.Clock());
    }
}

// A 16 kHz sound-icons WAV at 48 kHz: every output frame is the linear
// interpolation between two source frames, a third of the way apart; both
// sides carry it unchanged at volume 1 and pan 0. Each storage decodes the
// same frames.
TEST(AudioKitMix, SoundIconsWavMixesToItsSamplesResampledByThree)
{
    const std::string path = std::string(kSoundIcons) + "percussion-10.wav";
    const PlainWav wav = ReadPlainWav16(path);
    ASSERT_EQ(16000, wav.rate);
    ASSERT_EQ(1, wav.channels);
    ASSERT_GT(wav.samples.size(), 100u);
    const std::size_t frames = wav.samples.size();
    for (const AudioKit::Mode mode : {AudioKit::kModeCreateSample, AudioKit::kModeCreateCompressedSample,
                                      AudioKit::kModeCreateStream})
    {
        SCOPED_TRACE(mode);
        ManualSystem kit;
        kit.Play(kit.Open(path, mode));
        // The division rounds down, so one extra block covers the remainder and the second leaves
        // silence to check. With 1,000 source frames, 3,000 / 1,024 gives 2, and 4 blocks make
        // 4,096 frames, the last 1,096 of them past the end.
        const int blocks = static_cast<int>(frames * 3 / 1024) + 2;
        const std::vector<float> out = kit.Mix(blocks);
        for (std::size_t n = 0; n < frames * 3; ++n)
        {
            const std::size_t i = n / 3;
            const float s0 = wav.samples[i];
            // The last source frame has no successor and is interpolated towards zero, so the
            // sound fades over its final two output frames instead of holding its last value.
            const float s1 = i + 1 < frames ? wav.samples[i + 1] : 0.0f;
            // Output frame 4, for example, has i = 1 and a remainder of 1, so it lies one third of
            // the way from source frame 1 to source frame 2.
            const double expected = s0 + (s1 - s0) * static_cast<double>(n % 3) / 3.0;
            ASSERT_NEAR(expected, out[2 * n], 1e-6) << "frame " << n;
            // The value may differ from the computed one by rounding, but left and right must be
            // bit for bit the same.
            ASSERT_EQ(out[2 * n], out[2 * n + 1]) << "frame " << n;
        }
        for (std::size_t k = frames * 3 * 2; k < out.size(); ++k)
            ASSERT_EQ(0.0f, out[k]) << "after the end, sample " << k;
    }
}

// Tick 5000 lies 904 frames into the fifth block (4 * 1,024 + 904), so the channel has to start
// inside a block and not at the next block boundary.
TEST(AudioKitMix, StartDelayBeginsTheChannelOnItsTick)
{
    ManualSystem kit;
    // Playing it paused lets the delay be set before the channel can contribute a frame.
    const Channel channel = kit.Play(kit.Open(WriteHexFixture("Constant16.hex"), kLoopingSample), true);
    ASSERT_EQ(AudioKit::kResultOK, channel.setDelay(AudioKit::kDelayDSPClockStart, 0, 5000));
    ASSERT_EQ(AudioKit::kResultOK, channel.setPaused(false));
    const std::vector<float> out = kit.Mix(6);
    EXPECT_EQ(5000u, FirstNonZeroFrame(out, 2));
    EXPECT_FLOAT_EQ(0.5f, out[2 * 5000]);
    // The starting value differs from the expected zero, so the check below shows that getDelay
    // wrote the high word.
    unsigned high = 1;
    unsigned low = 0;
    ASSERT_EQ(AudioKit::kResultOK, channel.getDelay(AudioKit::kDelayDSPClockStart, &high, &low));
    EXPECT_EQ(0u, high);
    EXPECT_EQ(5000u, low);
}

// An end delay finishes the channel, while a pause delay leaves it alive with its position frozen.
// Both take effect on the exact frame, inside a block.
TEST(AudioKitMix, EndDelaySilencesAndPauseDelayHolds)
{
    ManualSystem kit;
    const Sound constant = kit.Open(WriteHexFixture("Constant16.hex"), kLoopingSample);
    const Channel ending = kit.Play(constant);
    ASSERT_EQ(AudioKit::kResultOK, ending.setDelay(AudioKit::kDelayDSPClockEnd, 0, 1500));
    std::vector<float> out = kit.Mix(2);
    // Tick 1500 falls in the second block. Frame 1499 is the last one heard and frame 1500 the
    // first silent one, so the end tick itself is excluded.
    EXPECT_FLOAT_EQ(0.5f, out[2 * 1499]);
    EXPECT_EQ(0.0f, out[2 * 1500]);
    EXPECT_EQ(0.0f, out[2 * 2047 + 1]);
    bool playing = true;
    // The call still succeeds on a finished channel because no update() has run since the end;
    // only the playing flag has changed.
    ASSERT_EQ(AudioKit::kResultOK, ending.isPlaying(&playing));
    EXPECT_FALSE(playing);

    const Sound icon = kit.Open(std::string(kSoundIcons) + "xylofon.wav", AudioKit::kModeCreateSample);
    const Channel pausing = kit.Play(icon);
    // Delay ticks are absolute. Two blocks have been mixed by now, so the clock reads 2,048 and
    // the pause belongs at 2,748, which is frame 700 of the next block.
    const std::uint64_t tick = kit.Clock() + 700;
    ASSERT_EQ(AudioKit::kResultOK, pausing.setDelay(AudioKit::kDelayDSPClockPause, 0, static_cast<unsigned>(tick)));
    out = kit.Mix(1);
    EXPECT_EQ(0.0f, out[2 * 700]);
    EXPECT_EQ(0.0f, out[2 * 1023]);
    unsigned held = 0;
    ASSERT_EQ(AudioKit::kResultOK, pausing.getPosition(&held, AudioKit::kTimeUnitPCM));
    // The 16 kHz sound advances a third of a frame per output frame. The 700 frames before the
    // pause give 233 whole source frames, with the fraction dropped.
    EXPECT_EQ(700u / 3, held);
    // Three further blocks would move a running channel by 1,024 source frames, so an unchanged
    // position shows that it is held.
    kit.Mix(3);
    unsigned later = 0;
    ASSERT_EQ(AudioKit::kResultOK, pausing.getPosition(&later, AudioKit::kTimeUnitPCM));
    EXPECT_EQ(held, later);
    // A pause delay that has fired shows up as the ordinary paused state, the same flag that
    // setPaused controls.
    bool paused = false;
    ASSERT_EQ(AudioKit::kResultOK, pausing.getPaused(&paused));
    EXPECT_TRUE(paused);
}

TEST(AudioKitMix, PositionsReadInFramesAndWholeMilliseconds)
{
    ManualSystem kit;
    const Channel channel = kit.Play(kit.Open(std::string(kSoundIcons) + "xylofon.wav", AudioKit::kModeCreateSample));
    // 24 blocks are 24,576 output frames, or 0.512 seconds at 48 kHz. A third of that is 8,192
    // frames of the 16 kHz source.
    kit.Mix(24);
    unsigned ms = 0;
    unsigned pcm = 0;
    ASSERT_EQ(AudioKit::kResultOK, channel.getPosition(&ms, AudioKit::kTimeUnitMS));
    ASSERT_EQ(AudioKit::kResultOK, channel.getPosition(&pcm, AudioKit::kTimeUnitPCM));
    EXPECT_EQ(512u, ms);
    EXPECT_EQ(8192u, pcm);

    // A position set between blocks is where the next block starts.
    ASSERT_EQ(AudioKit::kResultOK, channel.setPosition(1000, AudioKit::kTimeUnitMS));
    ASSERT_EQ(AudioKit::kResultOK, channel.getPosition(&pcm, AudioKit::kTimeUnitPCM));
    // 1,000 ms at the sound's own rate of 16,000 frames per second is frame 16,000; the mixer's
    // rate plays no part in the conversion.
    EXPECT_EQ(16000u, pcm);
    kit.Mix(3);
    ASSERT_EQ(AudioKit::kResultOK, channel.getPosition(&pcm, AudioKit::kTimeUnitPCM));
    // Three blocks are 3,072 output frames, which consume 1,024 source frames from the new
    // position.
    EXPECT_EQ(16000u + 1024u, pcm);
    // A position beyond the sound's length is refused, not clamped to the end.
    EXPECT_EQ(AudioKit::kResultInvalidParam, channel.setPosition(10000000, AudioKit::kTimeUnitPCM));
}

// The software count limits how many channels are heard, not how many may play: the third play
// succeeds, and priority decides which two reach the mix.
TEST(AudioKitMix, ChannelsBeyondTheSoftwareCountAdvanceUnheard)
{
    ManualSystem kit(48000, 1024, /*softwareChannels*/ 2);
    const Sound constant = kit.Open(WriteHexFixture("Constant16.hex"), kLoopingSample);
    kit.Play(constant);
    kit.Play(constant);
    const Channel third = kit.Play(constant);
    ASSERT_EQ(AudioKit::kResultOK, third.setPosition(3, AudioKit::kTimeUnitPCM));
    const std::vector<float> out = kit.Mix(1);
    for (std::size_t k = 0; k < out.size(); ++k)
        ASSERT_FLOAT_EQ(1.0f, out[k]) << k; // two channels of 0.5
    unsigned position = 0;
    ASSERT_EQ(AudioKit::kResultOK, third.getPosition(&position, AudioKit::kTimeUnitPCM));
    EXPECT_EQ((3u + 1024u) % 8u, position);

    // A more important priority makes it one of the two heard.
    ASSERT_EQ(AudioKit::kResultOK, third.setPriority(0));
    // At volume zero the third channel takes one of the two heard places and adds nothing. Only
    // one constant channel is left in the mix, so the output falls from 1.0 to 0.5.
    ASSERT_EQ(AudioKit::kResultOK, third.setVolume(0.0f));
    const std::vector<float> quieter = kit.Mix(1);
    EXPECT_FLOAT_EQ(0.5f, quieter[0]);
}

TEST(AudioKitMix, VolumePanMuteAndFrequencyShapeTheChannel)
{
    ManualSystem kit;
    const Channel channel = kit.Play(kit.Open(WriteHexFixture("Constant16.hex"), kLoopingSample));
    struct Case
    {
        float volume;
        float pan;
        bool mute;
        float left;
        float right;
    };
    // Pan lowers the side it moves away from and leaves the other at full level. At pan 0.5 the
    // left side is 0.5 * (1 - 0.5) = 0.25 and the right stays 0.5; at -1 the right side is gone.
    const Case cases[] = {
        {1.0f, 0.0f, false, 0.5f, 0.5f},  {0.5f, 0.0f, false, 0.25f, 0.25f}, {1.0f, -1.0f, false, 0.5f, 0.0f},
        {1.0f, 0.5f, false, 0.25f, 0.5f}, {1.0f, 0.0f, true, 0.0f, 0.0f},
    };
    // Each case sets all three properties, so nothing carries over from the case before it.
    for (const Case& c : cases)
    {
        ASSERT_EQ(AudioKit::kResultOK, channel.setVolume(c.volume));
        ASSERT_EQ(AudioKit::kResultOK, channel.setPan(c.pan));
        ASSERT_EQ(AudioKit::kResultOK, channel.setMute(c.mute));
        const std::vector<float> out = kit.Mix(1);
        // Samples 100 and 101 are the left and right sides of frame 50.
        EXPECT_FLOAT_EQ(c.left, out[100]) << c.volume << " " << c.pan << " " << c.mute;
        EXPECT_FLOAT_EQ(c.right, out[101]) << c.volume << " " << c.pan << " " << c.mute;
    }
    // 8 kHz asked of a 16 kHz sound at 48 kHz: a sixth of a frame per frame.
    const Channel slow = kit.Play(kit.Open(std::string(kSoundIcons) + "xylofon.wav", AudioKit::kModeCreateSample));
    ASSERT_EQ(AudioKit::kResultOK, slow.setFrequency(8000.0f));
    kit.Mix(1);
    unsigned position = 0;
    ASSERT_EQ(AudioKit::kResultOK, slow.getPosition(&position, AudioKit::kTimeUnitPCM));
    // 1,024 / 6 is 170.67, and the position reports the 170 whole frames. The first channel is
    // still playing, but muted, and does not affect this reading.
    EXPECT_EQ(1024u / 6u, position);
}

// The channel sits in child while the settings change on parent, so each level read from the mix
// has passed through the group tree.
TEST(AudioKitMix, GroupVolumesMultiplyAndMuteReachesChildren)
{
    ManualSystem kit;
    ChannelGroup master;
    ChannelGroup parent;
    ChannelGroup child;
    ASSERT_EQ(AudioKit::kResultOK, kit.system.getMasterChannelGroup(&master));
    ASSERT_EQ(AudioKit::kResultOK, kit.system.createChannelGroup("parent", &parent));
    ASSERT_EQ(AudioKit::kResultOK, kit.system.createChannelGroup("child", &child));
    ASSERT_EQ(AudioKit::kResultOK, parent.addGroup(child));
    ChannelGroup found;
    ASSERT_EQ(AudioKit::kResultOK, child.getParentGroup(&found));
    EXPECT_TRUE(found == parent);
    // A new group hangs below the master group until it is added to another one.
    ASSERT_EQ(AudioKit::kResultOK, parent.getParentGroup(&found));
    EXPECT_TRUE(found == master);
    EXPECT_EQ(AudioKit::kResultInvalidParam, child.addGroup(parent)); // no cycles

    const Channel channel = kit.Play(kit.Open(WriteHexFixture("Constant16.hex"), kLoopingSample));
    ASSERT_EQ(AudioKit::kResultOK, channel.setChannelGroup(child));
    int count = 0;
    ASSERT_EQ(AudioKit::kResultOK, child.getNumChannels(&count));
    EXPECT_EQ(1, count);
    ASSERT_EQ(AudioKit::kResultOK, parent.setVolume(0.5f));
    ASSERT_EQ(AudioKit::kResultOK, parent.setMixerVolume(0.5f));
    // The constant 0.5 is multiplied by the parent's volume 0.5 and again by its mixer volume 0.5,
    // which gives 0.125. The two volumes are separate factors.
    EXPECT_FLOAT_EQ(0.125f, kit.Mix(1)[10]);
    // A volume above the range is accepted and clamped to 1,000, unlike the out-of-range values
    // elsewhere that answer an error.
    ASSERT_EQ(AudioKit::kResultOK, parent.setVolume(5000.0f));
    float clamped = 0.0f;
    ASSERT_EQ(AudioKit::kResultOK, parent.getVolume(&clamped));
    EXPECT_EQ(1000.0f, clamped);
    // Only the volume goes back to 1. The mixer volume stays at 0.5, which is why the level after
    // unmuting is 0.25.
    ASSERT_EQ(AudioKit::kResultOK, parent.setVolume(1.0f));
    ASSERT_EQ(AudioKit::kResultOK, parent.setMute(true));
    EXPECT_EQ(0.0f, kit.Mix(1)[10]);
    // The parent's mute applies in the mix without being written into the child, whose own flag
    // still reads false. Unmuting the parent therefore needs no repair below it.
    bool childMute = true;
    ASSERT_EQ(AudioKit::kResultOK, child.getMute(&childMute));
    EXPECT_FALSE(childMute);
    ASSERT_EQ(AudioKit::kResultOK, parent.setMute(false));
    EXPECT_FLOAT_EQ(0.25f, kit.Mix(1)[10]);

    // Releasing the parent moves the child (and its channel) to the master group.
    ASSERT_EQ(AudioKit::kResultOK, parent.release());
    ASSERT_EQ(AudioKit::kResultOK, child.getParentGroup(&found));
    EXPECT_TRUE(found == master);
    // The parent's remaining mixer volume of 0.5 leaves with it, so the channel is back at the
    // full 0.5.
    EXPECT_FLOAT_EQ(0.5f, kit.Mix(1)[10]);
    EXPECT_EQ(AudioKit::kResultInvalidHandle, parent.setVolume(1.0f));
    // The master group is where orphaned groups go, and it cannot be released by a caller.
    EXPECT_EQ(AudioKit::kResultInvalidParam, master.release());
}

// Pitch 1.5 makes 24 kHz out of the 16 kHz sound, half a source frame per output frame, so 3,072
// output frames advance it by 1,536.
TEST(AudioKitMix, GroupPitchScalesTheFrequencyBelowIt)
{
    ManualSystem kit;
    ChannelGroup group;
    ASSERT_EQ(AudioKit::kResultOK, kit.system.createChannelGroup("pitched", &group));
    const Channel channel = kit.Play(kit.Open(std::string(kSoundIcons) + "xylofon.wav", AudioKit::kModeCreateSample));
    ASSERT_EQ(AudioKit::kResultOK, channel.setChannelGroup(group));
    ASSERT_EQ(AudioKit::kResultOK, group.setPitch(1.5f));
    kit.Mix(3);
    unsigned position = 0;
    ASSERT_EQ(AudioKit::kResultOK, channel.getPosition(&position, AudioKit::kTimeUnitPCM));
    EXPECT_EQ(3u * 1024u / 2u, position);
}

// What the end callback saw, gathered for the test to check after the call returns. The channel
// ids form a list so that a second delivery would show up as an extra entry.
struct EndRecord
{
    std::vector<std::uint64_t> channels;
    std::thread::id thread;
    bool insideStop = false;
    bool userDataReadable = false;
};
// The callback is a plain function and reaches the record through this static. Its address also
// serves as the channel's user data.
EndRecord s_Ends;
bool s_InStop = false;

// Runs while the channel handle still works, which it shows by reading the user data back. It uses
// EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a function
// that returns a Result.
AudioKit::Result RecordEnd(Channel channel, AudioKit::ChannelCallbackType type, void*, void*)
{
    EXPECT_EQ(AudioKit::kChannelCallbackEnd, type);
    s_Ends.channels.push_back(channel.GetId());
    s_Ends.thread = std::this_thread::get_id();
    s_Ends.insideStop = s_InStop;
    void* userData = nullptr;
    s_Ends.userDataReadable = channel.getUserData(&userData) == AudioKit::kResultOK && userData == &s_Ends;
    channel.stop(); // a stop inside its own callback does not deliver twice
    return AudioKit::kResultOK;
}

TEST(AudioKitMix, EndCallbackRunsInUpdateAfterTheEndAndInsideStop)
{
    // The record is static and would otherwise keep its entries when the test is repeated in one
    // process.
    s_Ends = EndRecord();
    ManualSystem kit;
    // Eight frames at 16 kHz last 24 output frames, so the sound ends well inside the first block.
    const Channel ending = kit.Play(kit.Open(WriteHexFixture("Mono16.hex"), AudioKit::kModeCreateSample));
    ASSERT_EQ(AudioKit::kResultOK, ending.setCallback(RecordEnd));
    ASSERT_EQ(AudioKit::kResultOK, ending.setUserData(&s_Ends));
    kit.Mix(1);
    bool playing = true;
    ASSERT_EQ(AudioKit::kResultOK, ending.isPlaying(&playing));
    EXPECT_FALSE(playing);
    EXPECT_TRUE(s_Ends.channels.empty()) << "never on the mixer's thread, only in update()";
    ASSERT_EQ(AudioKit::kResultOK, kit.system.update());
    ASSERT_EQ(1u, s_Ends.channels.size());
    EXPECT_EQ(ending.GetId(), s_Ends.channels[0]);
    EXPECT_EQ(std::this_thread::get_id(), s_Ends.thread);
    EXPECT_TRUE(s_Ends.userDataReadable);
    // Delivering the end also retires the handle. Before update() the same call succeeded and
    // reported that the channel was not playing.
    EXPECT_EQ(AudioKit::kResultInvalidHandle, ending.isPlaying(&playing));
    ASSERT_EQ(AudioKit::kResultOK, kit.system.update());
    EXPECT_EQ(1u, s_Ends.channels.size());

    // A looping sound has no natural end, so a callback for this channel can come only from
    // stop().
    const Channel stopped = kit.Play(kit.Open(WriteHexFixture("Constant16.hex"), kLoopingSample));
    ASSERT_EQ(AudioKit::kResultOK, stopped.setCallback(RecordEnd));
    ASSERT_EQ(AudioKit::kResultOK, stopped.setUserData(&s_Ends));
    // The flag is up only during the call to stop(). The callback copies it, so a true value shows
    // that it ran before stop() returned and did not wait for update().
    s_InStop = true;
    ASSERT_EQ(AudioKit::kResultOK, stopped.stop());
    s_InStop = false;
    // One entry is left from the first channel and one comes from this stop. The nested stop() in
    // the callback added none.
    ASSERT_EQ(2u, s_Ends.channels.size());
    EXPECT_TRUE(s_Ends.insideStop);
    EXPECT_EQ(AudioKit::kResultInvalidHandle, stopped.setVolume(1.0f));
}

TEST(AudioKitMix, NegativeFrequencyPlaysASampleBackwards)
{
    ManualSystem kit;
    const std::string path = WriteHexFixture("Mono16.hex");
    const PlainWav wav = ReadPlainWav16(path);
    const Channel channel = kit.Play(kit.Open(path, AudioKit::kModeCreateSample), true);
    // Playing backwards from the start would end at once, so the channel is placed on the last of
    // the eight frames while it is still paused.
    ASSERT_EQ(AudioKit::kResultOK, channel.setPosition(7, AudioKit::kTimeUnitPCM));
    // The sign gives the direction and the magnitude the speed. At 48,000 the channel steps back
    // exactly one source frame per output frame, and no interpolation blurs the values.
    ASSERT_EQ(AudioKit::kResultOK, channel.setFrequency(-48000.0f));
    ASSERT_EQ(AudioKit::kResultOK, channel.setPaused(false));
    const std::vector<float> out = kit.Mix(1);
    for (int n = 0; n < 8; ++n)
        EXPECT_FLOAT_EQ(wav.samples[static_cast<std::size_t>(7 - n)], out[2 * n]) << n;
    // After frame 0 there is nothing further back, so the channel ends as it does at the end of a
    // forward play.
    EXPECT_EQ(0.0f, out[2 * 8]);
    const Channel compressed =
        kit.Play(kit.Open(path, AudioKit::kModeCreateCompressedSample));
    // Compressed samples do not play backwards, and the negative frequency is refused when it is
    // set.
    EXPECT_EQ(AudioKit::kResultInvalidParam, compressed.setFrequency(-48000.0f));
}

TEST(AudioKitMix, LoopPointsWrapTheSample)
{
    ManualSystem kit;
    const std::string path = WriteHexFixture("Mono16.hex");
    const PlainWav wav = ReadPlainWav16(path);
    const Sound sound = kit.Open(path, kLoopingSample);
    // Both loop points are part of the loop: 2 to 4 is three frames long, not two.
    ASSERT_EQ(AudioKit::kResultOK, sound.setLoopPoints(2, AudioKit::kTimeUnitPCM, 4, AudioKit::kTimeUnitPCM));
    const Channel channel = kit.Play(sound, true);
    // The mixer's own rate gives one source frame per output frame, so the order of frames can be
    // read directly from the output.
    ASSERT_EQ(AudioKit::kResultOK, channel.setFrequency(48000.0f));
    ASSERT_EQ(AudioKit::kResultOK, channel.setPaused(false));
    const std::vector<float> out = kit.Mix(1);
    // Frames 0 and 1 are heard once as a lead-in; after frame 4 the channel returns to 2, not to
    // 0.
    const int expected[] = {0, 1, 2, 3, 4, 2, 3, 4, 2, 3};
    for (int n = 0; n < 10; ++n)
        EXPECT_FLOAT_EQ(wav.samples[static_cast<std::size_t>(expected[n])], out[2 * n]) << n;
    // The mode changes on a channel that is already looping. It stands somewhere in frames 2 to 4,
    // so at most six frames remain to the end of the sound and one block is ample to finish it.
    ASSERT_EQ(AudioKit::kResultOK, channel.setMode(AudioKit::kModeLoopOff));
    kit.Mix(1);
    bool playing = true;
    ASSERT_EQ(AudioKit::kResultOK, channel.isPlaying(&playing));
    EXPECT_FALSE(playing);
}
} // namespace
