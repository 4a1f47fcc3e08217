// The mixer's built-in effects against references computed here: the fader's
// ramp, meters and countdown, the Duck Volume's detector and gain curve, its
// parameter table, Send and Receive; and a fader run by the kit through the
// effect adapter on the manual output.
#include "Runtime/Audio/AudioEffectDefinition.h"
#include "Runtime/Audio/mixer/AudioMixerEffects.h"
#include "tests/Runtime/Audio/mixer/AudioMixerTestSupport.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace AudioMixerTestSupport;

namespace
{
// A state as the adapter hands it to a process callback.
AudioEffectState StateFor(void* effectData, float* sideChain = nullptr, std::uint32_t rate = 48000)
{
    // Value initialisation zeroes the fields not set here. The state borrows both pointers, so the
    // effect data and the side-chain buffer must outlive it, and a vector behind the buffer must
    // not reallocate.
    AudioEffectState state{};
    state.structSize = 80;
    state.sampleRate = rate;
    state.effectData = effectData;
    state.sideChainBuffer = sideChain;
    return state;
}

// [SECTION] Faders

TEST(AudioMixerFaderTest, GainRampsAndUnityCopies)
{
    const struct
    {
        const char* what;
        std::uint32_t flags;
        float current;
        float target;
        // The step is (target - current) / frames, and frame i uses current + i * step. From 0.5
        // to 1 over 4 frames the step is 0.125, so the last frame plays at 0.875 and the target is
        // first reached in the stored gain after the block.
        std::vector<float> gains; // per frame
        // What currentGain holds afterwards. A target of 1.0005 counts as unity and leaves the
        // gain at 1, and without the apply-gain flag the stored 0.5 stays put although the target
        // is 0.
        float finalGain;
    } cases[] = {
        {"unity copies and keeps its gain", FaderRecord::kFlagApplyGain, 1.0f, 1.0005f, {1, 1, 1, 1}, 1.0f},
        // A return to unity ramps from where it was, without a jump.
        {"0.5 to 1 over 4 frames", FaderRecord::kFlagApplyGain, 0.5f, 1.0f, {0.5f, 0.625f, 0.75f, 0.875f}, 1.0f},
        {"1 to 0 over 4 frames", FaderRecord::kFlagApplyGain, 1.0f, 0.0f, {1.0f, 0.75f, 0.5f, 0.25f}, 0.0f},
        {"held gain", FaderRecord::kFlagApplyGain, 0.25f, 0.25f, {0.25f, 0.25f, 0.25f, 0.25f}, 0.25f},
        {"no apply-gain flag copies", 0, 0.5f, 0.0f, {1, 1, 1, 1}, 0.5f},
    };
    for (const auto& c : cases)
    {
        FaderRecord record;
        record.flags = c.flags;
        record.currentGain = c.current;
        record.targetGain = c.target;
        AudioEffectState state = StateFor(&record);
        // Interleaved stereo with a different value per channel: both channels of a frame must get
        // the same gain, so a ramp that advanced per sample would fail.
        const float in[8] = {0.5f, -0.25f, 0.5f, -0.25f, 0.5f, -0.25f, 0.5f, -0.25f};
        float out[8] = {};
        EXPECT_EQ(0, FaderProcess(&state, const_cast<float*>(in), out, 4, 2, 2));
        for (int frame = 0; frame < 4; ++frame)
            for (int channel = 0; channel < 2; ++channel)
                EXPECT_FLOAT_EQ(in[frame * 2 + channel] * c.gains[frame], out[frame * 2 + channel])
                    << c.what << " frame " << frame;
        EXPECT_FLOAT_EQ(c.finalGain, record.currentGain.load()) << c.what;
    }
}

TEST(AudioMixerFaderTest, CoefficientsFromTheOutputRate)
{
    FaderRecord record;
    InitFaderRecord(record, 48000);
    const double rate = 48000.0;
    // Within the fast log2 and 2^x approximations.
    const double meanSquare = 1.0 - std::pow(0.01, 1.0 / (0.3 * rate));
    // The mean square closes 99% of a step in 0.3 s, which is 14400 frames at 48 kHz and a
    // coefficient near 0.00032. The tolerance is relative because the value is so small.
    EXPECT_NEAR(meanSquare, record.meanSquareCoefficient.load(), 0.06 * meanSquare);
    // The peak falls to a tenth, 20 dB, in 1.7 s. The held peak below falls by 10 dB per second
    // once its hold time of 2 s, 96000 frames, has run out.
    EXPECT_NEAR(std::pow(0.1, 1.0 / (1.7 * rate)), record.peakDecay.load(), 2e-6);
    EXPECT_NEAR(std::pow(10.0, -0.5 / rate), record.holdDecay.load(), 2e-6);
    EXPECT_EQ(96000, record.holdTime.load());
}

TEST(AudioMixerFaderTest, MeteringFollowsAReferenceLoop)
{
    FaderRecord record;
    // A rate of 1000 makes the coefficients large enough to show within 64 frames and gives the
    // hold time of 2000 frames that the reference loop uses.
    InitFaderRecord(record, 1000);
    record.flags = FaderRecord::kFlagMetering;
    AudioEffectState state = StateFor(&record);
    // A burst on channel 0, then silence; channel 1 stays quiet.
    std::vector<float> in(2 * 64, 0.0f);
    // Even frames hold 0.6 and odd ones -0.8. The burst ends on an odd frame, so the peak starts
    // its decay from 0.8.
    for (int frame = 0; frame < 16; ++frame)
        in[frame * 2] = frame % 2 ? -0.8f : 0.6f;
    std::vector<float> out(in.size());
    ASSERT_EQ(0, FaderProcess(&state, in.data(), out.data(), 64, 2, 2));

    // The coefficients are taken from the record, so this test judges the metering loop alone and
    // not the approximations behind the coefficients.
    const float a = record.meanSquareCoefficient.load();
    const float decay = record.peakDecay.load();
    const float holdDecay = record.holdDecay.load();
    float meanSquare = 0.0f;
    float peak = 0.0f;
    float peakHold = 0.0f;
    int counter = 0;
    for (int frame = 0; frame < 64; ++frame)
    {
        const float x = in[frame * 2];
        // The tiny addend keeps a decaying value from sinking into denormals; the peak and the
        // held peak get the same one.
        meanSquare += (x * x - meanSquare) * a + 1e-16f;
        peak = std::fabs(x) >= peak ? std::fabs(x) : peak * decay + 1e-16f;
        // Strictly greater: a repeat of the held peak does not restart the hold. The counter is
        // last set at frame 1, the first 0.8, and then drops once per frame over frames 2 to 63,
        // ending at 2000 - 62 = 1938.
        if (peak > peakHold)
        {
            peakHold = peak;
            counter = 2000;
        }
        else if (counter-- <= 0)
            peakHold = peakHold * holdDecay + 1e-16f;
    }
    EXPECT_EQ(in, out) << "metering leaves the signal alone";
    EXPECT_FLOAT_EQ(meanSquare, record.channels[0].meanSquare.load());
    EXPECT_FLOAT_EQ(peak, record.channels[0].peak.load());
    // The counter does not run out within this block, so the held peak is still the full 0.8 while
    // the plain peak has decayed.
    EXPECT_FLOAT_EQ(0.8f, record.channels[0].peakHold.load());
    EXPECT_EQ(counter, record.channels[0].peakHoldCounter.load());
    // Channel 1 is silent, so the maximum over the channels is channel 0's value.
    EXPECT_FLOAT_EQ(peak, record.maxPeak.load());
    EXPECT_FLOAT_EQ(meanSquare, record.maxMeanSquare.load());
    EXPECT_LT(record.channels[1].peak.load(), 1e-12f);
}

TEST(AudioMixerFaderTest, SilenceDetectionCountsDownWithoutGoingNegative)
{
    const struct
    {
        int before;
        int after;
    } cases[] = {{1000, 0}, {5000, 3976}, {1024, 0}, {0, 0}, {-1, -1}};
    // The countdown drops by the block's 1024 frames and stops at 0: 5000 becomes 3976, and 1000
    // becomes 0 rather than -24. A countdown already at -1 is left as it is, not raised to 0.
    for (const auto& c : cases)
    {
        FaderRecord record;
        InitFaderRecord(record, 48000);
        record.flags = FaderRecord::kFlagSilenceDetection;
        record.countdown = c.before;
        AudioEffectState state = StateFor(&record);
        std::vector<float> in(1024 * 2, 0.5f);
        std::vector<float> out(in.size());
        ASSERT_EQ(0, FaderProcess(&state, in.data(), out.data(), 1024, 2, 2));
        EXPECT_EQ(c.after, record.countdown.load()) << c.before;
        // The level follows the square of the input, 0.5 * 0.5 = 0.25, with one step per frame,
        // and does so whatever the countdown holds.
        float level = 0.0f;
        for (int frame = 0; frame < 1024; ++frame)
            level += (0.25f - level) * record.meanSquareCoefficient.load() + 1e-16f;
        EXPECT_FLOAT_EQ(level, record.level.load());
    }
}

// [SECTION] Duck Volume

TEST(AudioMixerDuckTest, ParameterTable)
{
    const AudioEffectDefinition& definition = GetDuckVolumeDefinition();
    EXPECT_STREQ("Duck Volume", definition.name);
    EXPECT_EQ(7u, definition.parameterCount);
    EXPECT_TRUE(definition.flags & AudioEffectDefinition::kFlagIsSideChainTarget);
    const struct
    {
        const char* name;
        const char* unit;
        const char* description;
        float minimum, maximum, defaultValue, scale, exponent;
    } table[] = {
        {"Threshold", "dB", "Sidechain threshold above which ducking is applied", -80, 0, -10, 1, 1},
        {"Ratio", "%", "Ducking ratio", 0.2f, 10, 2, 1, 1},
        {"Attack Time", "s", "Attack time for sidechain level detector", 0, 10, 0.1f, 1, 3},
        {"Release Time", "s", "Release time for sidechain level detector", 0, 10, 0.3f, 1, 3},
        {"Make-up Gain", "dB", "Make-up gain", -80, 40, 0, 1, 1},
        {"Knee", "dB", "Sharpness of compression curve knee", 0, 50, 10, 1, 1},
        {"Sidechain Mix", "%",
         "Sidechain/source mix. If set to 100% the compressor detects level entirely from sidechain signal.", 0,
         1, 1, 100, 1},
    };
    // The order counts as much as the content, because DuckVolumeSetParameter addresses a
    // parameter by its index.
    for (int i = 0; i < 7; ++i)
    {
        const AudioEffectParameterDefinition& p = definition.parameters[i];
        EXPECT_STREQ(table[i].name, p.name);
        EXPECT_STREQ(table[i].unit, p.unit);
        EXPECT_STREQ(table[i].description, p.description);
        EXPECT_EQ(table[i].minimum, p.minimum) << p.name;
        EXPECT_EQ(table[i].maximum, p.maximum) << p.name;
        EXPECT_EQ(table[i].defaultValue, p.defaultValue) << p.name;
        float scale = 0.0f;
        float exponent = 0.0f;
        // Reads scale and exponent at fixed byte offsets, which pins the layout of the definition
        // as well as the values. A field inserted before them breaks this even if the code still
        // compiles.
        std::memcpy(&scale, reinterpret_cast<const char*>(&p) + 52, 4);
        std::memcpy(&exponent, reinterpret_cast<const char*>(&p) + 56, 4);
        EXPECT_EQ(table[i].scale, scale) << p.name;
        EXPECT_EQ(table[i].exponent, exponent) << p.name;
    }
}

// Pairs DuckVolumeCreate with DuckVolumeRelease around each test. The state points into sideChain,
// so tests may change its elements but must not resize it, and a copied fixture would release the
// same effect data twice.
class DuckFixture
{
public:
    DuckFixture()
    {
        state = StateFor(nullptr, sideChain.data());
        EXPECT_EQ(0, DuckVolumeCreate(&state));
    }
    ~DuckFixture() { DuckVolumeRelease(&state); }
    DuckVolumeState& Duck() { return *static_cast<DuckVolumeState*>(state.effectData); }
    void Set(int index, float value) { EXPECT_EQ(0, DuckVolumeSetParameter(&state, index, value)); }

    std::vector<float> sideChain = std::vector<float>(64, 0.0f);
    AudioEffectState state;
};

TEST(AudioMixerDuckTest, CreateZeroesAndReleaseClears)
{
    DuckFixture fixture;
    EXPECT_NE(nullptr, fixture.state.effectData);
    // Creation leaves zeros, not the table's defaults such as a ratio of 2, so the later tests set
    // the parameters they depend on.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(0.0f, fixture.Duck().parameters[i].load());
    // Valid indices run from 0 to 6. Indices outside that range and a null state are accepted
    // without an error code.
    fixture.Set(7, 5.0f);
    fixture.Set(-1, 5.0f);
    EXPECT_EQ(0, DuckVolumeSetParameter(nullptr, 0, 1.0f));
    EXPECT_EQ(0, DuckVolumeProcess(nullptr, nullptr, nullptr, 0, 2, 2));
    // A shallow copy sharing the effect data. Release clears the pointer in the copy alone, so the
    // fixture's own pointer has to be cleared by hand or its destructor would release the data
    // again.
    AudioEffectState other = fixture.state;
    EXPECT_EQ(0, DuckVolumeRelease(&other));
    EXPECT_EQ(nullptr, other.effectData);
    fixture.state.effectData = nullptr; // released through the copy
}

TEST(AudioMixerDuckTest, GainCurveAgainstAReference)
{
    const struct
    {
        const char* what;
        float threshold, ratio, makeUp, knee, input;
    } cases[] = {
        {"below the knee: make-up only", -10.0f, 4.0f, 6.0f, 10.0f, 0.01f},
        {"above a hard knee: level^e", -20.0f, 2.0f, 0.0f, 0.0f, 0.5f},
        {"inside a soft knee", -10.0f, 4.0f, 0.0f, 20.0f, 0.2f},
        {"above a soft knee", -40.0f, 10.0f, 3.0f, 6.0f, 0.5f},
    };
    for (const auto& c : cases)
    {
        // A new fixture for each case, so no envelope carries over from the one before.
        DuckFixture fixture;
        fixture.Set(DuckVolumeState::kThreshold, c.threshold);
        fixture.Set(DuckVolumeState::kRatio, c.ratio);
        fixture.Set(DuckVolumeState::kMakeUpGain, c.makeUp);
        fixture.Set(DuckVolumeState::kKnee, c.knee);
        fixture.Set(DuckVolumeState::kSidechainMix, 0.0f); // detect the input itself
        std::vector<float> in(32, c.input);
        std::vector<float> out(32);
        ASSERT_EQ(0, DuckVolumeProcess(&fixture.state, in.data(), out.data(), 16, 2, 2));

        // Attack and release 0: the envelope is the detector's square.
        const double envelope = double(c.input) * c.input + 1e-11;
        // Power relative to the threshold. In the hard-knee case 0.25 against -20 dB gives 100 *
        // 0.25 = 25.
        const double level = std::pow(10.0, -0.1 * c.threshold) * envelope;
        const double K = std::pow(10.0, -0.1 * c.knee);
        const double makeUp = std::pow(10.0, 0.05 * c.makeUp);
        // The half turns a power ratio into an amplitude exponent. Ratio 2 gives e = -0.25, so the
        // hard-knee case has a gain of 25^-0.25, about 0.447.
        const double e = (1.0 / c.ratio - 1.0) * 0.5;
        double gain = makeUp;
        // The knee spans levels from K to 1/K. In the soft-knee case the level is 0.4, w about
        // 16.02 and e -0.375, so the gain is about 0.758. At the top of the knee w is twice the
        // knee width and both formulas give level^e, so the curve has no step. With a knee of 0, K
        // is 1 and the first formula is not reached.
        if (level >= K)
        {
            const double w = 10.0 * std::log10(level) + c.knee;
            gain = level < 1.0 / K ? makeUp * std::pow(10.0, e * 0.025 * w * w / (c.knee == 0 ? 1.0 : c.knee))
                                   : makeUp * std::pow(level, e);
        }
        EXPECT_NEAR(c.input * gain, out.back(), 1e-4 * c.input) << c.what;
        EXPECT_NEAR(gain, fixture.Duck().currentGain.load(), 1e-4 * gain) << c.what;
        float envelopeDb = 0.0f;
        float gainDb = 0.0f;
        ASSERT_EQ(0, DuckVolumeGetMeters(&fixture.state, &envelopeDb, &gainDb));
        // The envelope is a power, hence 10 * log10; the gain below is an amplitude, hence 20 *
        // log10.
        EXPECT_NEAR(10.0 * std::log10(envelope), envelopeDb, 1e-3) << c.what;
        EXPECT_NEAR(20.0 * std::log10(gain), gainDb, 1e-3) << c.what;
    }
}

TEST(AudioMixerDuckTest, AttackZeroFollowsARisingDetectorAtOnceAndReleaseSmooths)
{
    DuckFixture fixture;
    fixture.Set(DuckVolumeState::kRatio, 2.0f);
    fixture.Set(DuckVolumeState::kAttackTime, 0.0f);
    fixture.Set(DuckVolumeState::kReleaseTime, 0.5f);
    // Detects from the side chain alone; the constant input of 0.1 must not show in the envelope.
    fixture.Set(DuckVolumeState::kSidechainMix, 1.0f);
    std::vector<float> in(8, 0.1f);
    std::vector<float> out(8);
    // Rises from 0.1 to 0.8 over the interleaved samples, so the envelope must end at 0.8 squared,
    // 0.64.
    for (int i = 0; i < 8; ++i)
        fixture.sideChain[i] = 0.1f * static_cast<float>(i + 1);
    ASSERT_EQ(0, DuckVolumeProcess(&fixture.state, in.data(), out.data(), 4, 2, 2));
    EXPECT_NEAR(0.64f + 1e-11f, fixture.Duck().envelope.load(), 1e-6) << "the last detector value, squared";

    // Falling: the release coefficient for 2 channels x 0.5 s at 48 kHz.
    for (int i = 0; i < 8; ++i)
        fixture.sideChain[i] = 0.0f;
    ASSERT_EQ(0, DuckVolumeProcess(&fixture.state, in.data(), out.data(), 4, 2, 2));
    // The detector steps once per interleaved sample, so the release time is counted in samples of
    // both channels: 2 * 0.5 * 48000 = 48000. For the same reason the loop below takes 8 steps for
    // 4 frames.
    const float release = SmoothingCoefficient(1.0f - 0.00999999f, 2.0f * 0.5f * 48000.0f);
    float envelope = 0.64f + 1e-11f;
    for (int i = 0; i < 8; ++i)
        envelope += (1e-11f - envelope) * release + 1e-16f;
    EXPECT_FLOAT_EQ(envelope, fixture.Duck().envelope.load());
}

// [SECTION] Send and Receive

TEST(AudioMixerRoutingEffectTest, SendRampsPerSampleAndReceiveAdds)
{
    // The buffer starts at 0.5 rather than 0 to show that Send adds to what is there.
    std::vector<float> buffer(8, 0.5f);
    MixerSendLevels levels;
    levels.level = 1.0f;
    levels.currentSendLevel = 0.0f;
    AudioEffectState send = StateFor(&levels, buffer.data());
    const float in[8] = {1, 1, 1, 1, 2, 2, 2, 2};
    float out[8] = {};
    ASSERT_EQ(0, SendProcess(&send, const_cast<float*>(in), out, 4, 2, 2));
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(in[i], out[i]);
        // The send level ramps per interleaved sample, unlike the fader's per-frame ramp. Sample 5
        // gets 0.5 + 2 * 5/8 = 1.75, while the direct output stays equal to the input.
        EXPECT_FLOAT_EQ(0.5f + in[i] * (i / 8.0f), buffer[i]) << i;
    }
    EXPECT_FLOAT_EQ(1.0f, levels.currentSendLevel.load());

    // Receive works without effect data and reads the buffer Send has just filled: sample 5
    // becomes 2 + 1.75 = 3.75.
    AudioEffectState receive = StateFor(nullptr, buffer.data());
    float received[8] = {};
    ASSERT_EQ(0, ReceiveProcess(&receive, const_cast<float*>(in), received, 4, 2, 2));
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(in[i] + buffer[i], received[i]);
    // With neither levels nor a side chain, Send has nowhere to add to and must still pass its
    // input on.
    AudioEffectState unconnected = StateFor(nullptr);
    ASSERT_EQ(0, SendProcess(&unconnected, const_cast<float*>(in), out, 4, 2, 2));
    EXPECT_EQ(0, std::memcmp(in, out, sizeof(in)));
}

// [SECTION] Through the kit

using AudioMixerKitEffectTest = AudioMixerTest;

TEST_F(AudioMixerKitEffectTest, VUFaderScalesAGroupOnTheManualOutput)
{
    AudioKit::ChannelGroup group;
    ASSERT_EQ(AudioKit::kResultOK, system.createChannelGroup("Faded", &group));
    ASSERT_EQ(AudioKit::kResultOK, m_Manager->GetChannelGroup_FX_UseVolume().addGroup(group));
    PlayOn(group);
    // The same group mixed without the fader; each faded sample is later compared with the one at
    // the same index, so both runs must start alike.
    const std::vector<float> reference = Mix(4);
    m_Sound.release();
    m_Sound = AudioKit::Sound();

    FaderRecord record;
    // The flags are set before InitFaderRecord and must survive it. The gains are set after it,
    // both to 0.25, so there is no ramp and the whole signal is scaled evenly.
    record.flags = FaderRecord::kFlagApplyGain | FaderRecord::kFlagMetering;
    InitFaderRecord(record, OutputRate());
    record.currentGain = 0.25f;
    record.targetGain = 0.25f;
    AudioEffectDefinitionHandle handle(&GetVUFaderDefinition(), false);
    const AudioKit::DSP fader = CreateEffectDSP(handle, system, &record, nullptr, nullptr);
    ASSERT_TRUE(fader);
    ASSERT_EQ(AudioKit::kResultOK, group.addDSP(fader, nullptr));
    PlayOn(group);
    const std::vector<float> faded = Mix(4);
    ASSERT_EQ(reference.size(), faded.size());
    float largest = 0.0f;
    for (std::size_t i = 0; i < faded.size(); ++i)
    {
        EXPECT_NEAR(0.25f * reference[i], faded[i], 1e-6) << i;
        largest = std::fabs(faded[i]) > largest ? std::fabs(faded[i]) : largest;
    }
    // Guards the comparison above, which two silent mixes would also satisfy.
    EXPECT_GT(largest, 0.01f) << "the signal plays";
    EXPECT_GT(record.maxPeakHold.load(), 0.0f) << "meters run on the kit's thread";
    // The unit was given a pointer to the record on this stack, so it is released before the
    // record goes out of scope.
    EXPECT_EQ(AudioKit::kResultOK, fader.release());
    EXPECT_EQ(AudioKit::kResultOK, group.release());
}
} // namespace
