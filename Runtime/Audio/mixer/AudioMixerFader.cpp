// The group faders: EmbeddedFader (placed among a group's effects) and
// VUFader (at the end of a group without one) share FaderProcess: a gain ramp
// per block, peak and mean-square metering with holds, and the silence
// detection that lets a quiet mixer suspend.
#include "Runtime/Audio/mixer/AudioMixerEffects.h"

#include "Runtime/Audio/AudioEffectDefinition.h"

#include <cmath>
#include <cstring>

// Applies a group's gain and measures what comes out. InitFaderRecord derives the time constants
// from the sample rate; the mixer update writes the target gain, and FaderProcess scales the
// block, meters the scaled output and feeds the silence level, in that order, each stage switched
// by a flag. The exponential helpers turn decibels into linear gains. All lasting state sits in
// FaderRecord, which both fader definitions expect as effect data and do not allocate.
float MixerFastExp2(float x)
{
    // The negated test also catches NaN, which would otherwise reach the integer cast below; both
    // end at 2^-127.
    if (!(x >= -127.0f))
        x = -127.0f;
    const float whole = std::floor(x);
    const float f = x - whole;
    // The polynomial is 1 at f = 0 and 2 at f = 1, so neighbouring octaves join. For x = -0.5:
    // whole is -1, f is 0.5, and 1.4206 / 2 = 0.7103 against an exact 0.7071.
    return std::ldexp(1.0f + 0.6822701f * f + 0.31772992f * f * f, static_cast<int>(whole));
}

float MixerDecibelsToGain(float decibels)
{
    // NaN becomes silence as well. The cut to an exact zero matters, because ApplyEffectBypass
    // compares levels with 0.
    if (!(decibels > -80.0f))
        return 0.0f;
    // 0.05 times 3.321928 is log2(10) / 20, so -6 dB becomes an exponent of -0.9966 and a gain
    // near 0.501; 0 dB gives exactly 1.
    return MixerFastExp2(decibels * 0.05f * 3.321928f);
}

void InitFaderRecord(FaderRecord& record, int sampleRate)
{
    const float rate = static_cast<float>(sampleRate);
    record.meanSquareCoefficient.store(SmoothingCoefficient(0.99f, 0.3f * rate),
                                       std::memory_order_relaxed);
    record.peakDecay.store(1.0f - SmoothingCoefficient(0.9f, 1.7f * rate), std::memory_order_relaxed);
    // Per frame this is about 10^(-0.5 / rate), so an expired hold falls to roughly a third within
    // a second. The test keeps a rate of 0 from dividing.
    record.holdDecay.store(rate > 0.0f ? MixerFastExp2(-0.5f * 3.321928f / rate) : 0.0f,
                           std::memory_order_relaxed);
    record.holdTime.store(2 * sampleRate, std::memory_order_relaxed);
}

namespace
{
constexpr std::memory_order kFaderOrder = std::memory_order_relaxed;

// One channel's meters, held in registers for a block and stored once after
// it: the main thread reads whole blocks' results.
struct FaderChannelMeter
{
    // Member order matters: FaderProcess fills this struct from a brace list.
    float peak, peakHold, meanSquare, meanSquareHold;
    std::int32_t peakHoldCounter, meanSquareHoldCounter;
};

// A new value above the hold replaces it and restarts its counter; otherwise
// the counter runs down and, once out, the hold decays.
inline void FeedFaderHold(float& hold, std::int32_t& counter, float value, std::int32_t holdTime,
                          float holdDecay)
{
    if (value > hold)
    {
        hold = value;
        counter = holdTime;
        return;
    }
    // The test sees the count before the decrement: with a hold time of 3, three lower values
    // leave the hold alone and the fourth starts the decay.
    if (counter-- <= 0)
        hold = hold * holdDecay + 1e-16f;
}
} // namespace

int FaderProcess(AudioEffectState* state, float* in, float* out, unsigned length, int inChannels,
                 int outChannels)
{
    // With matching channels but no record the signal is still copied through; memmove allows in
    // and out to be the same buffer or overlap.
    if (state == nullptr || state->effectData == nullptr || inChannels != outChannels || inChannels <= 0)
    {
        if (inChannels == outChannels && inChannels > 0)
            std::memmove(out, in, sizeof(float) * length * static_cast<unsigned>(inChannels));
        return 0;
    }
    FaderRecord& record = *static_cast<FaderRecord*>(state->effectData);
    const int channels = inChannels;
    const std::uint32_t flags = record.flags.load(kFaderOrder);
    const float target = record.targetGain.load(kFaderOrder);
    const float current = record.currentGain.load(kFaderOrder);

    // A gain away from unity ramps, and so does a return to it: copying as
    // soon as the target is unity would jump and leave a stale current gain.
    const bool unity = std::fabs(target - 1.0f) < 0.001f && std::fabs(current - 1.0f) < 0.001f;
    if ((flags & FaderRecord::kFlagApplyGain) && !unity && length > 0)
    {
        // From 1 to 0.5 over 512 frames each step is about -0.00098. All channels of a frame share
        // one gain, and the step is computed afresh per block, so rounding in the stored gain does
        // not pile up.
        const float step = (target - current) / static_cast<float>(length);
        float gain = current;
        for (unsigned frame = 0; frame < length; ++frame)
        {
            const std::size_t at = static_cast<std::size_t>(frame) * channels;
            for (int c = 0; c < channels; ++c)
                out[at + c] = in[at + c] * gain;
            gain += step;
        }
        record.currentGain.store(gain, kFaderOrder);
    }
    else if (out != in)
    {
        std::memmove(out, in, sizeof(float) * length * static_cast<std::size_t>(channels));
    }

    if (flags & FaderRecord::kFlagMetering)
    {
        const float coefficient = record.meanSquareCoefficient.load(kFaderOrder);
        const float peakDecay = record.peakDecay.load(kFaderOrder);
        const float holdDecay = record.holdDecay.load(kFaderOrder);
        const std::int32_t holdTime = record.holdTime.load(kFaderOrder);
        // Channels beyond the eighth are passed on but not metered; the indexing below still steps
        // by the real channel count.
        const int metered = channels < FaderRecord::kMaxChannels ? channels : FaderRecord::kMaxChannels;
        FaderChannelMeter meters[FaderRecord::kMaxChannels];
        for (int c = 0; c < metered; ++c)
        {
            const FaderRecord::ChannelMeter& stored = record.channels[c];
            meters[c] = {stored.peak.load(kFaderOrder),          stored.peakHold.load(kFaderOrder),
                         stored.meanSquare.load(kFaderOrder),    stored.meanSquareHold.load(kFaderOrder),
                         stored.peakHoldCounter.load(kFaderOrder), stored.meanSquareHoldCounter.load(kFaderOrder)};
        }
        for (unsigned frame = 0; frame < length; ++frame)
        {
            for (int c = 0; c < metered; ++c)
            {
                FaderChannelMeter& meter = meters[c];
                const float x = out[static_cast<std::size_t>(frame) * channels + c];
                meter.meanSquare += (x * x - meter.meanSquare) * coefficient + 1e-16f;
                const float magnitude = std::fabs(x);
                // Peaks rise at once and fall by a fixed factor per frame; the small addend keeps
                // decaying values out of the denormal range.
                meter.peak = magnitude >= meter.peak ? magnitude : meter.peak * peakDecay + 1e-16f;
                FeedFaderHold(meter.peakHold, meter.peakHoldCounter, meter.peak, holdTime, holdDecay);
                FeedFaderHold(meter.meanSquareHold, meter.meanSquareHoldCounter, meter.meanSquare, holdTime,
                              holdDecay);
            }
        }
        // The maxima over the channels after the block's last frame.
        float maxima[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int c = 0; c < metered; ++c)
        {
            FaderRecord::ChannelMeter& stored = record.channels[c];
            stored.peak.store(meters[c].peak, kFaderOrder);
            stored.peakHold.store(meters[c].peakHold, kFaderOrder);
            stored.meanSquare.store(meters[c].meanSquare, kFaderOrder);
            stored.meanSquareHold.store(meters[c].meanSquareHold, kFaderOrder);
            stored.peakHoldCounter.store(meters[c].peakHoldCounter, kFaderOrder);
            stored.meanSquareHoldCounter.store(meters[c].meanSquareHoldCounter, kFaderOrder);
            const float values[4] = {meters[c].peak, meters[c].peakHold, meters[c].meanSquare,
                                     meters[c].meanSquareHold};
            for (int v = 0; v < 4; ++v)
                maxima[v] = values[v] > maxima[v] ? values[v] : maxima[v];
        }
        // An empty block produced nothing new, so the published maxima stay as they were.
        if (length > 0)
        {
            record.maxPeak.store(maxima[0], kFaderOrder);
            record.maxPeakHold.store(maxima[1], kFaderOrder);
            record.maxMeanSquare.store(maxima[2], kFaderOrder);
            record.maxMeanSquareHold.store(maxima[3], kFaderOrder);
        }
    }

    if (flags & FaderRecord::kFlagSilenceDetection)
    {
        const float coefficient = record.meanSquareCoefficient.load(kFaderOrder);
        float level = record.level.load(kFaderOrder);
        for (unsigned frame = 0; frame < length; ++frame)
        {
            float largest = 0.0f;
            for (int c = 0; c < channels; ++c)
            {
                const float magnitude = std::fabs(out[static_cast<std::size_t>(frame) * channels + c]);
                largest = magnitude > largest ? magnitude : largest;
            }
            // Each frame contributes the square of its loudest channel, taken over all channels
            // and not just the metered ones.
            level += (largest * largest - level) * coefficient + 1e-16f;
        }
        record.level.store(level, kFaderOrder);
        const std::int32_t countdown = record.countdown.load(kFaderOrder);
        if (countdown > 0)
        {
            // Widened first, because subtracting an unsigned length from a 32-bit count would
            // wrap. From 48000 with 1024-frame blocks, the 47th block reaches 0. Values of 0 and
            // -1 are left alone until SetMixerActive restarts the count.
            const std::int64_t left = static_cast<std::int64_t>(countdown) - length;
            record.countdown.store(left > 0 ? static_cast<std::int32_t>(left) : 0, kFaderOrder);
        }
    }
    return 0;
}

namespace
{
// Installs a process callback alone: the FaderRecord belongs to the runtime's arrays and is handed
// in when the DSP is made.
AudioEffectDefinition MakeFaderDefinition(const char* name)
{
    AudioEffectDefinition definition{};
    definition.structSize = sizeof(AudioEffectDefinition);
    definition.parameterStructSize = sizeof(AudioEffectParameterDefinition);
    std::strncpy(definition.name, name, sizeof(definition.name) - 1);
    definition.process = &FaderProcess;
    return definition;
}
} // namespace

const AudioEffectDefinition& GetEmbeddedFaderDefinition()
{
    static const AudioEffectDefinition s_Definition = MakeFaderDefinition("EmbeddedFader");
    return s_Definition;
}

const AudioEffectDefinition& GetVUFaderDefinition()
{
    static const AudioEffectDefinition s_Definition = MakeFaderDefinition("VUFader");
    return s_Definition;
}
