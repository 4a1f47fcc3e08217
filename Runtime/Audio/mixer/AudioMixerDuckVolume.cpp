// "Duck Volume": a side-chain compressor. Its detector mixes the group's own
// signal with the side-chain buffer that Sends fill, follows it with attack
// and release times, and turns the level into a gain with a soft knee.
#include "Runtime/Audio/mixer/AudioMixerEffects.h"

#include "Runtime/Audio/AudioEffectDefinition.h"
#include "Runtime/Base/Memory/Memory.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{
// Lowers a signal when a detector level rises over a threshold. Create and Release own a
// DuckVolumeState kept in the effect state; DuckVolumeSetParameter stores settings there, and
// DuckVolumeProcess loads them once per block, converts them to linear factors and runs every
// interleaved sample through one envelope. Envelope and last gain are written back after the
// block, where DuckVolumeGetMeters reads them. These fields are independent relaxed atomics, so a
// reader may see values from neighbouring blocks.
constexpr std::memory_order kDuckOrder = std::memory_order_relaxed;

AudioEffectParameterDefinition DuckParameter(const char* name, const char* unit,
                                             const char* description, float minimum, float maximum,
                                             float defaultValue, float displayScale,
                                             float displayExponent)
{
    AudioEffectParameterDefinition parameter{};
    std::strncpy(parameter.name, name, sizeof(parameter.name) - 1);
    std::strncpy(parameter.unit, unit, sizeof(parameter.unit) - 1);
    parameter.description = description;
    parameter.minimum = minimum;
    parameter.maximum = maximum;
    parameter.defaultValue = defaultValue;
    // The two display values travel as raw float bytes, one after the other, at the start of the
    // reserved area, so a reader has to copy them out the same way.
    std::memcpy(parameter.reserved, &displayScale, sizeof(float));
    std::memcpy(parameter.reserved + sizeof(float), &displayExponent, sizeof(float));
    return parameter;
}

// Entries stand in the order of DuckVolumeState::Parameter, because the same index selects the
// stored value in DuckVolumeSetParameter.
AudioEffectParameterDefinition s_DuckParameters[DuckVolumeState::kParameterCount] = {
    DuckParameter("Threshold", "dB", "Sidechain threshold above which ducking is applied", -80.0f,
                  0.0f, -10.0f, 1.0f, 1.0f),
    DuckParameter("Ratio", "%", "Ducking ratio", 0.2f, 10.0f, 2.0f, 1.0f, 1.0f),
    DuckParameter("Attack Time", "s", "Attack time for sidechain level detector", 0.0f, 10.0f, 0.1f,
                  1.0f, 3.0f),
    DuckParameter("Release Time", "s", "Release time for sidechain level detector", 0.0f, 10.0f,
                  0.3f, 1.0f, 3.0f),
    DuckParameter("Make-up Gain", "dB", "Make-up gain", -80.0f, 40.0f, 0.0f, 1.0f, 1.0f),
    DuckParameter("Knee", "dB", "Sharpness of compression curve knee", 0.0f, 50.0f, 10.0f, 1.0f, 1.0f),
    DuckParameter("Sidechain Mix", "%",
                  "Sidechain/source mix. If set to 100% the compressor detects level entirely from "
                  "sidechain signal.",
                  0.0f, 1.0f, 1.0f, 100.0f, 1.0f),
};

DuckVolumeState* DuckStateOf(AudioEffectState* state)
{
    return state != nullptr ? static_cast<DuckVolumeState*>(state->effectData) : nullptr;
}
} // namespace

// Returns 1 when memory runs out and leaves effectData untouched. The state starts with zeroed
// parameters; the table's defaults are not copied in here, and a nonzero ratio has to be stored
// before processing divides by it.
int DuckVolumeCreate(AudioEffectState* state)
{
    void* memory = MemoryAllocateWithOptions(sizeof(DuckVolumeState), alignof(DuckVolumeState), kMemAudio,
                                             kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (memory == nullptr)
        return 1;
    state->effectData = new (memory) DuckVolumeState();
    return 0;
}

int DuckVolumeRelease(AudioEffectState* state)
{
    if (DuckVolumeState* duck = DuckStateOf(state))
    {
        duck->~DuckVolumeState();
        MemoryFree(duck, kMemAudio);
        state->effectData = nullptr;
    }
    return 0;
}

// An index outside the table is ignored and still reports 0; the value is stored without clamping
// to the table's range.
int DuckVolumeSetParameter(AudioEffectState* state, int index, float value)
{
    DuckVolumeState* duck = DuckStateOf(state);
    if (duck != nullptr && index >= 0 && index < DuckVolumeState::kParameterCount)
        duck->parameters[index].store(value, kDuckOrder);
    return 0;
}

int DuckVolumeGetMeters(AudioEffectState* state, float* envelopeDecibels, float* gainDecibels)
{
    DuckVolumeState* duck = DuckStateOf(state);
    if (duck == nullptr)
        return 0;
    // The envelope is a power, hence the factor 10: 0.1 reads as -10 dB. The gain below is an
    // amplitude, hence 20: 0.5 reads as about -6 dB.
    if (envelopeDecibels != nullptr)
        *envelopeDecibels = 10.0f * std::log10(duck->envelope.load(kDuckOrder));
    if (gainDecibels != nullptr)
        *gainDecibels = 20.0f * std::log10(duck->currentGain.load(kDuckOrder));
    return 0;
}

int DuckVolumeProcess(AudioEffectState* state, float* in, float* out, unsigned length,
                      int inChannels, int outChannels)
{
    DuckVolumeState* duck = DuckStateOf(state);
    if (duck == nullptr || inChannels != outChannels || inChannels <= 0)
        return 0;
    auto parameter = [&](int index) { return duck->parameters[index].load(kDuckOrder); };
    const float channels = static_cast<float>(inChannels);
    const float rate = static_cast<float>(state->sampleRate);
    // 0.00999999 is what remains after the detector's time constant.
    const float attack = SmoothingCoefficient(1.0f - 0.00999999f, channels * parameter(DuckVolumeState::kAttackTime) * rate);
    // Times are counted in interleaved samples because the loop advances one channel value at a
    // time: 0.3 s in stereo at 48000 Hz is 28800 steps.
    const float release = SmoothingCoefficient(1.0f - 0.00999999f, channels * parameter(DuckVolumeState::kReleaseTime) * rate);
    const float makeUp = std::pow(10.0f, 0.05f * parameter(DuckVolumeState::kMakeUpGain));
    // The inverse of the threshold as a power: -10 dB gives 10, so an envelope of 0.1 scales to a
    // level of 1.
    const float threshold = std::pow(10.0f, -0.1f * parameter(DuckVolumeState::kThreshold));
    const float knee = parameter(DuckVolumeState::kKnee);
    const float kneeLevel = std::pow(10.0f, -0.1f * knee);
    // The half turns a power into an amplitude gain. Ratio 2 gives -0.25: a level of 100, 20 dB
    // over the threshold, gets 100^-0.25 = 0.316, or -10 dB.
    const float exponent = (1.0f / parameter(DuckVolumeState::kRatio) - 1.0f) * 0.5f;
    // With a zero knee both knee limits are 1, so the soft branch cannot be entered and the
    // divisor only has to be nonzero.
    const float kneeDivisor = knee == 0.0f ? 1.0f : knee;
    const float mix = parameter(DuckVolumeState::kSidechainMix);
    const float* sideChain = state->sideChainBuffer;

    float envelope = duck->envelope.load(kDuckOrder);
    float gain = duck->currentGain.load(kDuckOrder);
    const std::size_t samples = static_cast<std::size_t>(length) * static_cast<std::size_t>(inChannels);
    for (std::size_t i = 0; i < samples; ++i)
    {
        const float x = in[i];
        const float detector = x + ((sideChain != nullptr ? sideChain[i] : 0.0f) - x) * mix;
        const float d = detector * detector + 1e-11f;
        // Rising input uses the attack coefficient, falling input the release one. The tiny
        // addends keep the envelope above zero for the logarithm and out of the denormal range.
        envelope += (d - envelope) * (envelope < d ? attack : release) + 1e-16f;
        const float level = threshold * envelope;
        gain = makeUp;
        if (level >= kneeLevel)
        {
            if (level < 1.0f / kneeLevel)
            {
                // w runs from 0 to twice the knee across the soft zone, so the curve meets both
                // neighbours. At knee 10, ratio 2 and level 1, w is 10 and the gain 10^-0.0625,
                // about 0.87.
                const float w = 10.0f * std::log10(level) + knee;
                gain = makeUp * std::pow(10.0f, exponent * 0.025f * w * w / kneeDivisor);
            }
            else
            {
                gain = makeUp * std::pow(level, exponent);
            }
        }
        out[i] = x * gain;
    }
    duck->envelope.store(envelope, kDuckOrder);
    duck->currentGain.store(gain, kDuckOrder);
    return 0;
}

const AudioEffectDefinition& GetDuckVolumeDefinition()
{
    static const AudioEffectDefinition s_Definition = []
    {
        AudioEffectDefinition definition{};
        definition.structSize = sizeof(AudioEffectDefinition);
        definition.parameterStructSize = sizeof(AudioEffectParameterDefinition);
        definition.parameterCount = DuckVolumeState::kParameterCount;
        definition.flags = AudioEffectDefinition::kFlagIsSideChainTarget;
        std::strncpy(definition.name, "Duck Volume", sizeof(definition.name) - 1);
        definition.create = &DuckVolumeCreate;
        definition.release = &DuckVolumeRelease;
        definition.process = &DuckVolumeProcess;
        definition.parameters = s_DuckParameters;
        definition.setFloatParameter = &DuckVolumeSetParameter;
        return definition;
    }();
    return s_Definition;
}
