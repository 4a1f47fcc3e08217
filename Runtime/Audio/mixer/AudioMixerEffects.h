// The mixer's own effects, each an effect definition run through the engine's
// effect adapter: the group faders with metering (EmbeddedFader, VUFader),
// the side-chain compressor "Duck Volume", and Send and Receive, which route
// signal between groups through a shared side-chain buffer.
// The process callbacks run on the kit's mixer thread; the fields they share
// with the main thread are single 32-bit values, kept as relaxed atomics.
#pragma once

#include <atomic>
#include <cstdint>

struct AudioEffectDefinition;
struct AudioEffectState;

// 2^x as 2^floor(x) x (1 + 0.6822701 f + 0.31772992 f^2); the mixer's gains
// and the faders' coefficients use it.
float MixerFastExp2(float x);
// Decibels to a linear gain through MixerFastExp2; -80 dB or less is 0.
float MixerDecibelsToGain(float decibels);

// One fader's state: 256 bytes, one per group and use.
struct FaderRecord
{
    enum : std::uint32_t
    {
        kFlagApplyGain = 1u << 0,
        kFlagMetering = 1u << 1,
        kFlagSilenceDetection = 1u << 2,
    };
    static constexpr int kMaxChannels = 8;

    struct ChannelMeter
    {
        std::atomic<float> peak{0.0f};
        std::atomic<float> peakHold{0.0f};
        std::atomic<float> meanSquare{0.0f};
        std::atomic<float> meanSquareHold{0.0f};
        std::atomic<std::int32_t> peakHoldCounter{0};
        std::atomic<std::int32_t> meanSquareHoldCounter{0};
    };

    std::atomic<float> targetGain{0.0f};
    std::atomic<float> currentGain{0.0f};
    std::atomic<float> meanSquareCoefficient{0.0f};
    std::atomic<float> peakDecay{0.0f};
    std::atomic<float> holdDecay{0.0f};
    std::atomic<float> level{0.0f};
    std::atomic<std::int32_t> holdTime{0};
    std::atomic<std::uint32_t> flags{0};
    std::atomic<std::int32_t> countdown{0}; // -1: stopped
    ChannelMeter channels[kMaxChannels];
    std::atomic<float> maxPeak{0.0f};
    std::atomic<float> maxPeakHold{0.0f};
    std::atomic<float> maxMeanSquare{0.0f};
    std::atomic<float> maxMeanSquareHold{0.0f};
    unsigned char padding[12] = {};
};
static_assert(sizeof(FaderRecord) == 256, "a fader record is 256 bytes");
static_assert(sizeof(std::atomic<float>) == 4 && std::atomic<float>::is_always_lock_free,
              "fader fields are single lock-free 32-bit values");

// The embedded fader's coefficients, hold time and hold decay for `sampleRate`.
void InitFaderRecord(FaderRecord& record, int sampleRate);
int FaderProcess(AudioEffectState* state, float* in, float* out, unsigned length, int inChannels,
                 int outChannels);
const AudioEffectDefinition& GetEmbeddedFaderDefinition();
const AudioEffectDefinition& GetVUFaderDefinition();

// "Duck Volume": 64 bytes, zero at creation.
struct DuckVolumeState
{
    enum Parameter
    {
        kThreshold,
        kRatio,
        kAttackTime,
        kReleaseTime,
        kMakeUpGain,
        kKnee,
        kSidechainMix,
        kParameterCount
    };

    std::atomic<float> envelope{0.0f};
    std::atomic<float> currentGain{0.0f};
    std::atomic<float> parameters[kParameterCount] = {};
    unsigned char padding[28] = {};
};
static_assert(sizeof(DuckVolumeState) == 64, "the duck state is 64 bytes");

int DuckVolumeCreate(AudioEffectState* state);
int DuckVolumeRelease(AudioEffectState* state);
int DuckVolumeProcess(AudioEffectState* state, float* in, float* out, unsigned length,
                      int inChannels, int outChannels);
int DuckVolumeSetParameter(AudioEffectState* state, int index, float value);
// 10 log10(envelope) and 20 log10(current gain).
int DuckVolumeGetMeters(AudioEffectState* state, float* envelopeDecibels, float* gainDecibels);
const AudioEffectDefinition& GetDuckVolumeDefinition();

// What a Send reads of its effect record in the runtime: the level the mixer
// update stores (linear) and the send level reached at the end of a block.
struct MixerSendLevels
{
    std::atomic<float> level{0.0f};
    std::atomic<float> currentSendLevel{0.0f};
};

int ReceiveProcess(AudioEffectState* state, float* in, float* out, unsigned length, int inChannels,
                   int outChannels);
const AudioEffectDefinition& GetReceiveDefinition();
int SendProcess(AudioEffectState* state, float* in, float* out, unsigned length, int inChannels,
                int outChannels);
const AudioEffectDefinition& GetSendDefinition();
