// "Send": passes its input on and adds it, at the send level, to its target's
// side-chain buffer. The level ramps per sample to what the mixer update set.
#include "Runtime/Audio/mixer/AudioMixerEffects.h"

#include "Runtime/Audio/AudioEffectDefinition.h"

#include <cstring>

// Copies the input through and accumulates a scaled copy in a side-chain buffer shared with the
// target effect, carrying the reached level in MixerSendLevels from block to block.
int SendProcess(AudioEffectState* state, float* in, float* out, unsigned length, int inChannels,
                int outChannels)
{
    if (inChannels != outChannels || inChannels <= 0)
        return 0;
    const std::size_t samples = static_cast<std::size_t>(length) * static_cast<std::size_t>(inChannels);
    if (out != in)
        std::memmove(out, in, sizeof(float) * samples);
    MixerSendLevels* levels = state != nullptr ? static_cast<MixerSendLevels*>(state->effectData) : nullptr;
    float* buffer = state != nullptr ? state->sideChainBuffer : nullptr;
    // The signal has already been passed on, so returning here only skips the send; the sample
    // test also guards the division below.
    if (levels == nullptr || buffer == nullptr || samples == 0)
        return 0;
    const float target = levels->level.load(std::memory_order_relaxed);
    float gain = levels->currentSendLevel.load(std::memory_order_relaxed);
    // The ramp counts interleaved samples: from 0 to 1 over 512 stereo frames each step is 1/1024.
    const float step = (target - gain) / static_cast<float>(samples);
    for (std::size_t i = 0; i < samples; ++i)
    {
        // Adding rather than storing lets several Sends feed the same buffer.
        buffer[i] += gain * in[i];
        gain += step;
    }
    levels->currentSendLevel.store(gain, std::memory_order_relaxed);
    return 0;
}

const AudioEffectDefinition& GetSendDefinition()
{
    static const AudioEffectDefinition s_Definition = []
    {
        AudioEffectDefinition definition{};
        definition.structSize = sizeof(AudioEffectDefinition);
        definition.parameterStructSize = sizeof(AudioEffectParameterDefinition);
        std::strncpy(definition.name, "Send", sizeof(definition.name) - 1);
        definition.process = &SendProcess;
        return definition;
    }();
    return s_Definition;
}
