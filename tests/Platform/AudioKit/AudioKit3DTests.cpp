// 3-D channels on the manual output: direction from listener 0's right
// blended with the 2-D pan by the pan level, spread, attenuation (inverse
// distance, or the rolloff callback's answer from update()), and doppler.
#include "tests/Platform/AudioKit/AudioKitTestSupport.h"

#include <cmath>

using namespace AudioKitTestSupport;
using AudioKit::Channel;
using AudioKit::Vector;

namespace
{
// Looping keeps the constant signal going through as many blocks as a test mixes.
constexpr AudioKit::Mode kLooping3D = AudioKit::kModeCreateSample | AudioKit::kModeLoopNormal | AudioKit::kMode3D;

struct Spatial
{
    ManualSystem kit;
    Channel channel;

    Spatial() { channel = kit.Play(kit.Open(WriteHexFixture("Constant16.hex"), kLooping3D)); }

    // The null velocity leaves only the position to be set. A failed ASSERT here returns from
    // Place alone, and the calling test carries on.
    void Place(const Vector& position)
    {
        ASSERT_EQ(AudioKit::kResultOK, channel.set3DAttributes(&position, nullptr));
    }
};

// The constant 0.5 signal, placed around the listener.
TEST(AudioKit3D, DirectionPanLevelSpreadAndDistanceShapeBothSides)
{
    // One placement and the two levels it should give. The maximum distance is not a column: it is
    // 20 for every row.
    struct Case
    {
        const char* what;
        Vector position;
        Vector forward;
        float panLevel;
        float pan;
        float spread;
        float minDistance;
        float rolloffScale;
        float left;
        float right;
    };
    const Vector ahead{0.0f, 0.0f, 1.0f};
    // The 3-D gain is min / (min + scale * (distance - min)). At distance 4 with minimum 1 that is
    // 1/4, so 0.5 becomes 0.125; distance 40 is held at 20 and gives 0.5 / 20 = 0.025. Pan level
    // 0.5 averages that gain with the 2-D gain of 1: (1 + 0.25) / 2 * 0.5 = 0.3125. Rows with
    // minimum 10 at distance 10 have no attenuation, so they show direction alone.
    const Case cases[] = {
        {"on the right, fully 3-D", {10, 0, 0}, ahead, 1.0f, 0.0f, 0.0f, 10.0f, 1.0f, 0.0f, 0.5f},
        {"on the left", {-10, 0, 0}, ahead, 1.0f, 0.0f, 0.0f, 10.0f, 1.0f, 0.5f, 0.0f},
        {"pan level 0: the 2-D pan", {10, 0, 0}, ahead, 0.0f, -0.5f, 0.0f, 1.0f, 1.0f, 0.5f, 0.25f},
        {"half way", {10, 0, 0}, ahead, 0.5f, 0.0f, 0.0f, 10.0f, 1.0f, 0.25f, 0.5f},
        {"spread 360: both sides alike", {10, 0, 0}, ahead, 1.0f, 0.0f, 360.0f, 10.0f, 1.0f, 0.5f, 0.5f},
        {"ahead: the middle", {0, 0, 10}, ahead, 1.0f, 0.0f, 0.0f, 10.0f, 1.0f, 0.5f, 0.5f},
        {"facing +x, -z is right", {0, 0, -10}, {1, 0, 0}, 1.0f, 0.0f, 0.0f, 10.0f, 1.0f, 0.0f, 0.5f},
        {"inverse distance", {4, 0, 0}, ahead, 1.0f, 0.0f, 360.0f, 1.0f, 1.0f, 0.125f, 0.125f},
        {"held at the maximum", {40, 0, 0}, ahead, 1.0f, 0.0f, 360.0f, 1.0f, 1.0f, 0.025f, 0.025f},
        {"rolloff scale 2", {2, 0, 0}, ahead, 1.0f, 0.0f, 360.0f, 1.0f, 2.0f, 0.5f / 3.0f, 0.5f / 3.0f},
        {"half 3-D attenuation", {4, 0, 0}, ahead, 0.5f, 0.0f, 360.0f, 1.0f, 1.0f, 0.3125f, 0.3125f},
    };
    // One channel serves all the rows, so each pass sets every value in the table again; a setting
    // left out would carry over from the row before.
    Spatial spatial;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Vector up{0.0f, 1.0f, 0.0f};
        // Only the orientation is given. The listener stays at the origin, which the distances in
        // the table assume. Right is up cross forward: facing +x with +y up, that is -z.
        ASSERT_EQ(AudioKit::kResultOK, spatial.kit.system.set3DListenerAttributes(0, nullptr, nullptr, &c.forward, &up));
        ASSERT_EQ(AudioKit::kResultOK, spatial.kit.system.set3DSettings(1.0f, 1.0f, c.rolloffScale));
        spatial.Place(c.position);
        ASSERT_EQ(AudioKit::kResultOK, spatial.channel.set3DPanLevel(c.panLevel));
        ASSERT_EQ(AudioKit::kResultOK, spatial.channel.setPan(c.pan));
        ASSERT_EQ(AudioKit::kResultOK, spatial.channel.set3DSpread(c.spread));
        ASSERT_EQ(AudioKit::kResultOK, spatial.channel.set3DMinMaxDistance(c.minDistance, 20.0f));
        const std::vector<float> out = spatial.kit.Mix(1);
        // The output is interleaved stereo, so 200 and 201 are the left and right samples of frame
        // 100.
        EXPECT_NEAR(c.left, out[200], 1e-6);
        EXPECT_NEAR(c.right, out[201], 1e-6);
    }
    // A channel without the 3-D bit keeps its 2-D mix wherever it is.
    AudioKit::Mode mode = 0;
    ASSERT_EQ(AudioKit::kResultOK, spatial.channel.getMode(&mode));
    // Only the 3-D bit is cleared and the other mode bits are kept. The channel still has the last
    // row's position and spread, which gave 0.3125, so 0.5 shows that they no longer count.
    ASSERT_EQ(AudioKit::kResultOK, spatial.channel.setMode(mode & ~AudioKit::kMode3D));
    ASSERT_EQ(AudioKit::kResultOK, spatial.channel.setPan(0.0f));
    const std::vector<float> plain = spatial.kit.Mix(1);
    EXPECT_FLOAT_EQ(0.5f, plain[200]);
    EXPECT_FLOAT_EQ(0.5f, plain[201]);
}

struct RolloffCall
{
    std::uint64_t channel = 0;
    float distance = 0.0f;
    int calls = 0;
};
// The rolloff callback gets no user data, so it leaves its record here; the test resets it first
// because it outlives a single run.
RolloffCall s_Rolloff;

float QuarterRolloff(Channel channel, float distance)
{
    s_Rolloff.channel = channel.GetId();
    s_Rolloff.distance = distance;
    s_Rolloff.calls++;
    // The answer ignores the distance, so a level that matches it can't have come from the
    // built-in inverse distance.
    return 0.25f;
}

TEST(AudioKit3D, RolloffCallbackAnswerScalesTheChannelFromUpdateOn)
{
    s_Rolloff = RolloffCall();
    Spatial spatial;
    ASSERT_EQ(AudioKit::kResultOK, spatial.kit.system.set3DRolloffCallback(QuarterRolloff));
    // The distance is sqrt(9 + 16) = 5, and x = 0 puts the source in the middle, so both sides
    // should be alike.
    spatial.Place(Vector{0.0f, 3.0f, 4.0f});
    EXPECT_FLOAT_EQ(0.5f, spatial.kit.Mix(1)[0]) << "no answer yet";
    // Mixing does not call the callback; only update() does, and later blocks use the stored
    // answer.
    EXPECT_EQ(0, s_Rolloff.calls);
    ASSERT_EQ(AudioKit::kResultOK, spatial.kit.system.update());
    EXPECT_EQ(1, s_Rolloff.calls);
    EXPECT_EQ(spatial.channel.GetId(), s_Rolloff.channel);
    EXPECT_FLOAT_EQ(5.0f, s_Rolloff.distance);
    const std::vector<float> out = spatial.kit.Mix(1);
    // 0.5 times the callback's 0.25.
    EXPECT_FLOAT_EQ(0.125f, out[0]);
    EXPECT_FLOAT_EQ(0.125f, out[1]);
}

// A 16 kHz sound at its own frequency moves a third of a frame per output
// frame: three blocks take it 1,024 frames, or more while it approaches.
TEST(AudioKit3D, DopplerRaisesAnApproachingSourceByItsLevelAndScale)
{
    struct Case
    {
        const char* what;
        float velocity; // along z; the source is at z = 10, the listener at 0
        float dopplerLevel;
        float dopplerScale;
        // The source frame reached after three blocks: 3 * 1024 * 16000 / 48000 = 1024 without a
        // shift. Approaching gives 1024 * 340 / 306, cut to 1137, and receding 1024 * 340 / 374,
        // cut to 930.
        unsigned expected;
    };
    // An approach at a tenth of the speed of sound: 340 / (340 - 34).
    const Case cases[] = {
        {"still", 0.0f, 1.0f, 1.0f, 1024u},
        {"doppler level 0", -34.0f, 0.0f, 1.0f, 1024u},
        {"doppler scale 0", -34.0f, 1.0f, 0.0f, 1024u},
        {"approaching", -34.0f, 1.0f, 1.0f, static_cast<unsigned>(1024.0 * 340.0 / 306.0)},
        {"receding", 34.0f, 1.0f, 1.0f, static_cast<unsigned>(1024.0 * 340.0 / 374.0)},
        {"level 2 doubles the shift", -17.0f, 2.0f, 1.0f, static_cast<unsigned>(1024.0 * 340.0 / 306.0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new system per row starts each position from 0.
        ManualSystem kit;
        ASSERT_EQ(AudioKit::kResultOK, kit.system.set3DSettings(c.dopplerScale, 1.0f, 1.0f));
        // The channel starts paused so that velocity and doppler level are in place before its
        // first frame; otherwise some frames could run at the unshifted rate.
        const Channel channel = kit.Play(
            kit.Open(std::string(kSoundIcons) + "xylofon.wav", AudioKit::kModeCreateSample | AudioKit::kMode3D), true);
        const Vector position{0.0f, 0.0f, 10.0f};
        const Vector velocity{0.0f, 0.0f, c.velocity};
        ASSERT_EQ(AudioKit::kResultOK, channel.set3DAttributes(&position, &velocity));
        ASSERT_EQ(AudioKit::kResultOK, channel.set3DDopplerLevel(c.dopplerLevel));
        ASSERT_EQ(AudioKit::kResultOK, channel.setPaused(false));
        kit.Mix(3);
        unsigned position3 = 0;
        ASSERT_EQ(AudioKit::kResultOK, channel.getPosition(&position3, AudioKit::kTimeUnitPCM));
        // One frame of slack covers the fraction dropped from the expected value and from the
        // reported position.
        EXPECT_NEAR(static_cast<double>(c.expected), static_cast<double>(position3), 1.0);
        float frequency = 0.0f;
        ASSERT_EQ(AudioKit::kResultOK, channel.getFrequency(&frequency));
        EXPECT_EQ(16000.0f, frequency) << "the set frequency is kept";
    }
}

TEST(AudioKit3D, SettingsAndListenerRefuseWhatHasNoMeaning)
{
    ManualSystem kit;
    EXPECT_EQ(AudioKit::kResultInvalidParam, kit.system.set3DSettings(1.0f, 0.0f, 1.0f));
    EXPECT_EQ(AudioKit::kResultInvalidParam, kit.system.set3DSettings(-1.0f, 1.0f, 1.0f));
    // No component is zero, so a refused call that stored the position anyway would show up in the
    // read below.
    const Vector position{1.0f, 2.0f, 3.0f};
    const Vector zero{};
    // Index 1 is refused because listener 0 is the only one.
    EXPECT_EQ(AudioKit::kResultInvalidParam, kit.system.set3DListenerAttributes(1, &position, nullptr, nullptr, nullptr));
    EXPECT_EQ(AudioKit::kResultInvalidParam, kit.system.set3DListenerAttributes(0, &position, nullptr, &zero, nullptr));
    const Vector up{0.0f, 1.0f, 0.0f};
    EXPECT_EQ(AudioKit::kResultInvalidParam, kit.system.set3DListenerAttributes(0, &position, nullptr, &up, &up))
        << "forward along up leaves no right side";
    // The nines make sure that a getter which writes nothing isn't mistaken for one that reads
    // back zero.
    Vector read{9.0f, 9.0f, 9.0f};
    Vector forward;
    ASSERT_EQ(AudioKit::kResultOK, kit.system.get3DListenerAttributes(0, &read, nullptr, &forward, nullptr));
    EXPECT_EQ(0.0f, read.x) << "refused calls changed nothing";
    // The listener faces +z until told otherwise.
    EXPECT_EQ(1.0f, forward.z);
    ASSERT_EQ(AudioKit::kResultOK, kit.system.set3DListenerAttributes(0, &position, nullptr, nullptr, nullptr));
    ASSERT_EQ(AudioKit::kResultOK, kit.system.get3DListenerAttributes(0, &read, nullptr, nullptr, nullptr));
    EXPECT_EQ(3.0f, read.z);
    float doppler = 0.0f;
    float distance = 0.0f;
    float rolloff = 0.0f;
    // Three different values, so that two swapped settings would be noticed.
    ASSERT_EQ(AudioKit::kResultOK, kit.system.set3DSettings(2.0f, 3.0f, 4.0f));
    ASSERT_EQ(AudioKit::kResultOK, kit.system.get3DSettings(&doppler, &distance, &rolloff));
    EXPECT_EQ(2.0f, doppler);
    EXPECT_EQ(3.0f, distance);
    EXPECT_EQ(4.0f, rolloff);
}
} // namespace
