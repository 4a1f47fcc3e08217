// "Receive": adds the side-chain buffer that Sends filled for this block to
// the group's signal. The effect adapter clears the buffer between blocks.
#include "Runtime/Audio/mixer/AudioMixerEffects.h"

#include "Runtime/Audio/AudioEffectDefinition.h"

#include <cstring>

// Mixes a group's signal with its side-chain buffer sample by sample, while GetReceiveDefinition
// publishes the callback and flags the effect as a side-chain target.
int ReceiveProcess(AudioEffectState* state, float* in, float* out, unsigned length, int inChannels,
                   int outChannels)
{
    if (inChannels != outChannels || inChannels <= 0)
        return 0;
    const std::size_t samples = static_cast<std::size_t>(length) * static_cast<std::size_t>(inChannels);
    const float* buffer = state != nullptr ? state->sideChainBuffer : nullptr;
    // Without a buffer the input passes unchanged. Each input sample is read before its output is
    // written, so in and out may be one buffer; the side-chain buffer is only read.
    for (std::size_t i = 0; i < samples; ++i)
        out[i] = in[i] + (buffer != nullptr ? buffer[i] : 0.0f);
    return 0;
}

const AudioEffectDefinition& GetReceiveDefinition()
{
    static const AudioEffectDefinition s_Definition = []
    {
        AudioEffectDefinition definition{};
        definition.structSize = sizeof(AudioEffectDefinition);
        definition.parameterStructSize = sizeof(AudioEffectParameterDefinition);
        definition.flags = AudioEffectDefinition::kFlagIsSideChainTarget;
        std::strncpy(definition.name, "Receive", sizeof(definition.name) - 1);
        definition.process = &ReceiveProcess;
        return definition;
    }();
    return s_Definition;
}
