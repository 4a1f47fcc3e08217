// The group faders: EmbeddedFader (placed among a group's effects) and
// VUFader (at the end of a group without one) share FaderProcess: a gain ramp
// per block, peak and mean-square metering with holds, and the silence
// detection that lets a quiet mixer suspend.
#include "Runtime/Audio/mixer/AudioMixerEffects.h"

#include "Runtime/Audio/AudioEffectDefinition.h"

#include <cmath>
#include <cstring>

float MixerFastExp2(float x)
{
    if (!(x >= -127.0f))
        x = -127.0f;
    const float whole = std::floor(x);
    const float f = x - whole;
    return std::ldexp(1.0f + 0.6822701f * f + 0.31772992f * f * f, static_cast<int>(whole));
}

float MixerDecibelsToGain(float decibels)
{
    if (!(decibels > -80.0f))
        return 0.0f;
    return MixerFastExp2(decibels * 0.05f * 3.321928f);
}

void InitFaderRecord(FaderRecord& record, int sampleRate)
{
    const float rate = static_cast<float>(sampleRate);
    record.meanSquareCoefficient.store(SmoothingCoefficient(0.99f, 0.3f * rate),
                                       std::memory_order_relaxed);
    record.peakDecay.store(1.0f - SmoothingCoefficient(0.9f, 1.7f * rate), std::memory_order_relaxed);
    record.holdDecay.store(rate > 0.0f ? MixerFastExp2(-0.5f * 3.321928f / rate) : 0.0f,
                           std::memory_order_relaxed);
    record.holdTime.store(2 * sampleRate, std::memory_order_relaxed);
}

namespace
{
constexpr std::memory_order kFaderOrder = std::memory_order_relaxed;

// A new value above the hold replaces it and restarts its counter; otherwise
// the counter runs down and, once out, the hold decays.
void FeedFaderHold(std::atomic<float>& hold, std::atomic<std::int32_t>& counter, float value,
                   std::int32_t holdTime, float holdDecay)
{
    const float held = hold.load(kFaderOrder);
    if (value > held)
    {
        hold.store(value, kFaderOrder);
        counter.store(holdTime, kFaderOrder);
        return;
    }
    const std::int32_t left = counter.load(kFaderOrder);
    counter.store(left - 1, kFaderOrder);
    if (left <= 0)
        hold.store(held * holdDecay + 1e-16f, kFaderOrder);
}
} // namespace

int FaderProcess(AudioEffectState* state, float* in, float* out, unsigned length, int inChannels,
                 int outChannels)
{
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
        const int metered = channels < FaderRecord::kMaxChannels ? channels : FaderRecord::kMaxChannels;
        for (unsigned frame = 0; frame < length; ++frame)
        {
            float maxima[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            for (int c = 0; c < metered; ++c)
            {
                FaderRecord::ChannelMeter& meter = record.channels[c];
                const float x = out[static_cast<std::size_t>(frame) * channels + c];
                float meanSquare = meter.meanSquare.load(kFaderOrder);
                meanSquare += (x * x - meanSquare) * coefficient + 1e-16f;
                meter.meanSquare.store(meanSquare, kFaderOrder);
                const float magnitude = std::fabs(x);
                float peak = meter.peak.load(kFaderOrder);
                peak = magnitude >= peak ? magnitude : peak * peakDecay + 1e-16f;
                meter.peak.store(peak, kFaderOrder);
                FeedFaderHold(meter.peakHold, meter.peakHoldCounter, peak, holdTime, holdDecay);
                FeedFaderHold(meter.meanSquareHold, meter.meanSquareHoldCounter, meanSquare, holdTime,
                              holdDecay);
                const float values[4] = {peak, meter.peakHold.load(kFaderOrder), meanSquare,
                                         meter.meanSquareHold.load(kFaderOrder)};
                for (int v = 0; v < 4; ++v)
                    maxima[v] = values[v] > maxima[v] ? values[v] : maxima[v];
            }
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
            level += (largest * largest - level) * coefficient + 1e-16f;
        }
        record.level.store(level, kFaderOrder);
        const std::int32_t countdown = record.countdown.load(kFaderOrder);
        if (countdown > 0)
        {
            const std::int64_t left = static_cast<std::int64_t>(countdown) - length;
            record.countdown.store(left > 0 ? static_cast<std::int32_t>(left) : 0, kFaderOrder);
        }
    }
    return 0;
}

namespace
{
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
