// The engine's own DSP effects on the audio kit. An effect definition names an
// effect, its parameters and its callbacks; a definition handle turns it once
// into a kit unit description whose relay callbacks keep each instance's
// AudioEffectState fresh (clock, rate, flags, buffer length) and call the
// definition's callbacks with it. Users: the audio manager's "MasterDSP", the
// mixer's effects, spatializers, and effects native plug-ins offer.
// Handles and instances are made and destroyed on the main thread; the
// process relay runs on the kit's mixer thread.
#pragma once

#include "Platform/AudioKit/AudioKit.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

struct AudioEffectState;
struct AudioEffectDescription;

// Shared by the audio manager and every effect instance, read on the mixer
// thread without a lock: the "MasterDSP" writes the clock there, the main
// thread the flags and the rate.
struct AudioDSPSharedState
{
    enum : std::uint32_t
    {
        kFlagRunning = 1u << 0,
        kFlagPlayerPaused = 1u << 1,
    };

    std::atomic<std::uint64_t> m_DSPClock{0};
    std::atomic<std::uint32_t> m_Flags{0};
    std::atomic<std::uint32_t> m_SampleRate{0};
    std::atomic<std::uint32_t> m_DSPBufferLength{0};
};

// The one process-wide record.
AudioDSPSharedState& GetAudioDSPSharedState();

// Callback answers: 0 is success; anything else reaches the kit as
// kResultUnsupported.
typedef int (*AudioEffectCallback)(AudioEffectState* state);
typedef int (*AudioEffectProcessCallback)(AudioEffectState* state, float* in, float* out,
                                          unsigned length, int inChannels, int outChannels);
typedef int (*AudioEffectSetPositionCallback)(AudioEffectState* state, unsigned position);
typedef int (*AudioEffectSetFloatParameterCallback)(AudioEffectState* state, int index,
                                                    float value);
typedef int (*AudioEffectGetFloatParameterCallback)(AudioEffectState* state, int index,
                                                    float* value, char* valueText);

// One parameter: 64 bytes.
struct AudioEffectParameterDefinition
{
    char name[16];
    char unit[16];
    const char* description;
    float minimum;
    float maximum;
    float defaultValue;
    unsigned char reserved[12];
};
static_assert(sizeof(AudioEffectParameterDefinition) == 64, "a parameter definition is 64 bytes");
static_assert(offsetof(AudioEffectParameterDefinition, description) == 32);
static_assert(offsetof(AudioEffectParameterDefinition, minimum) == 40);
static_assert(offsetof(AudioEffectParameterDefinition, defaultValue) == 48);

// An effect: 136 bytes, filled by whoever defines it.
struct AudioEffectDefinition
{
    enum : std::uint32_t
    {
        kFlagIsSideChainTarget = 1u << 0,
        kFlagIsSpatializer = 1u << 1,
    };

    std::uint32_t structSize;
    std::uint32_t parameterStructSize;
    std::uint32_t apiVersion;
    std::uint32_t pluginVersion;
    std::uint32_t channels;
    std::uint32_t parameterCount;
    std::uint32_t flags;
    std::uint32_t padding;
    char name[32];
    AudioEffectCallback create;
    AudioEffectCallback release;
    AudioEffectCallback reset;
    AudioEffectProcessCallback process;
    AudioEffectSetPositionCallback setPosition;
    AudioEffectParameterDefinition* parameters;
    AudioEffectSetFloatParameterCallback setFloatParameter;
    AudioEffectGetFloatParameterCallback getFloatParameter;
    void* reserved;
};
static_assert(sizeof(AudioEffectDefinition) == 136, "a definition is 136 bytes");
static_assert(offsetof(AudioEffectDefinition, parameterCount) == 20);
static_assert(offsetof(AudioEffectDefinition, flags) == 24);
static_assert(offsetof(AudioEffectDefinition, name) == 32);
static_assert(offsetof(AudioEffectDefinition, create) == 64);
static_assert(offsetof(AudioEffectDefinition, process) == 88);
static_assert(offsetof(AudioEffectDefinition, parameters) == 104);
static_assert(offsetof(AudioEffectDefinition, getFloatParameter) == 120);

// What a spatializer instance gets each frame from its source: 152 bytes.
struct AudioSpatializerData
{
    float listenerMatrix[16];
    float sourceMatrix[16];
    std::uint32_t words[6];
};
static_assert(sizeof(AudioSpatializerData) == 152, "spatializer data is 152 bytes");

// One instance: 144 bytes; the callbacks see the first 80.
struct AudioEffectState
{
    enum : std::uint32_t
    {
        kFlagIsSideChainTarget = 1u << 3,
    };

    std::uint32_t structSize;
    std::uint32_t sampleRate;
    std::uint64_t currentDSPClock;
    std::uint64_t previousDSPClock;
    float* sideChainBuffer;
    void* effectData;
    std::uint32_t flags;
    std::uint32_t padding;
    AudioDSPSharedState* sharedState;
    AudioSpatializerData* spatializerData;
    std::uint32_t dspBufferLength;
    std::uint32_t hostVersion;
    std::uint64_t reserved;
    // Engine-private from here.
    unsigned char engineReserved[32];
    AudioEffectState* ringNext;
    AudioEffectState* ringPrev;
    AudioEffectDescription* description;
    AudioKit::DSP dsp;
};
static_assert(sizeof(AudioEffectState) == 144, "an effect state is 144 bytes");
static_assert(offsetof(AudioEffectState, currentDSPClock) == 8);
static_assert(offsetof(AudioEffectState, sideChainBuffer) == 24);
static_assert(offsetof(AudioEffectState, flags) == 40);
static_assert(offsetof(AudioEffectState, sharedState) == 48);
static_assert(offsetof(AudioEffectState, dspBufferLength) == 64);
static_assert(offsetof(AudioEffectState, hostVersion) == 68);
static_assert(offsetof(AudioEffectState, ringNext) == 112);
static_assert(offsetof(AudioEffectState, description) == 128);
static_assert(offsetof(AudioEffectState, dsp) == 136);

constexpr std::uint32_t kAudioEffectHostVersion = 0x10300;

// The kit description built from a definition, with private copies of the
// definition and its parameters; counted, 280 bytes.
struct AudioEffectDescription
{
    AudioKit::DSPDescription kitDescription;
    AudioEffectDefinition definition;
    std::int32_t referenceCount;
};
static_assert(sizeof(AudioEffectDescription) == 280, "a description is 280 bytes");

// A counted reference to a definition's description: 24 bytes. With instance
// tracking, destroying the handle releases every instance still alive.
class AudioEffectDefinitionHandle
{
public:
    AudioEffectDefinitionHandle(const AudioEffectDefinition* definition, bool trackInstances);
    // A kit built-in unit type instead of a definition.
    explicit AudioEffectDefinitionHandle(AudioKit::DSPType builtinType);
    ~AudioEffectDefinitionHandle();
    AudioEffectDefinitionHandle(const AudioEffectDefinitionHandle&) = delete;
    AudioEffectDefinitionHandle& operator=(const AudioEffectDefinitionHandle&) = delete;

    // The private copy of the definition; null for a built-in type or a
    // failed build.
    const AudioEffectDefinition* GetDefinition() const;
    AudioEffectDescription* GetDescription() const { return m_Description; }
    AudioKit::DSPType GetBuiltinType() const { return static_cast<AudioKit::DSPType>(m_BuiltinType); }
    bool IsFailed() const { return m_Failed; }
    bool IsPresent() const { return m_Present; }
    void SetPresent(bool present) { m_Present = present; }
    // Instances in the ring (0 without tracking).
    int CountTrackedInstances() const;

private:
    friend AudioKit::DSP CreateEffectDSP(AudioEffectDefinitionHandle&, AudioKit::System, void*,
                                         float*, AudioSpatializerData**);

    AudioEffectDescription* m_Description = nullptr;
    bool m_Failed = false;
    bool m_Present = true;
    std::int32_t m_BuiltinType = 0;
    AudioEffectState* m_RingHead = nullptr;
};
static_assert(sizeof(AudioEffectDefinitionHandle) == 24, "a definition handle is 24 bytes");

// A kit unit running the handle's definition (or its built-in type). The
// state's effect data and side-chain buffer are the caller's; spatializer
// data, when asked and present, is handed back. Null on failure (nothing
// left behind).
AudioKit::DSP CreateEffectDSP(AudioEffectDefinitionHandle& handle, AudioKit::System system,
                              void* effectData, float* sideChainBuffer,
                              AudioSpatializerData** spatializerData);

// The definitions native plug-ins offer, refreshed over the plug-in registry:
// kept handles stay, new definitions get a tracking handle, vanished ones are
// destroyed (their instances released). Owned by the audio manager.
class AudioEffectDefinitionList
{
public:
    AudioEffectDefinitionList() = default;
    ~AudioEffectDefinitionList() { Clear(); }
    AudioEffectDefinitionList(const AudioEffectDefinitionList&) = delete;
    AudioEffectDefinitionList& operator=(const AudioEffectDefinitionList&) = delete;

    void Refresh();
    void Clear();
    int GetCount() const { return m_Count; }
    AudioEffectDefinitionHandle** GetHandles() { return m_Count > 0 ? m_Handles : nullptr; }

private:
    void Append(AudioEffectDefinitionHandle* handle);

    AudioEffectDefinitionHandle** m_Handles = nullptr;
    int m_Count = 0;
    int m_Capacity = 0;
};

// The audio manager's refreshed plug-in definitions; 0 and null with audio
// disabled or without an audio manager.
AudioEffectDefinitionHandle** GetAudioEffectDefinitions(int& count);
// Appends the plug-in definitions that are spatializers.
template <class Array> void GetSpatializerDefinitions(Array& output)
{
    int count = 0;
    AudioEffectDefinitionHandle** handles = GetAudioEffectDefinitions(count);
    for (int i = 0; i < count; ++i)
    {
        const AudioEffectDefinition* definition = handles[i]->GetDefinition();
        if (definition != nullptr && (definition->flags & AudioEffectDefinition::kFlagIsSpatializer))
            output.push_back(handles[i]);
    }
}

// 1 - (1 - fraction)^(1 / samples) with fast log2 and exp2 approximations; 1
// for samples <= 0.
float SmoothingCoefficient(float fraction, float samples);
