// The mixer runtime: a tree of kit channel groups with effect chains built
// from a relocatable AudioMixerConstant, moved between snapshots every frame,
// with mute and solo, output routing and the suspension of a silent mixer.
// An AudioMixer is the plain object that owns one: its name, constant,
// runtime, output reference and suspend settings; whoever makes it puts it
// in the audio manager's mixer list. Main thread; the effects' process
// callbacks run on the kit's mixer thread.
#pragma once

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/mixer/AudioMixerEffects.h"
#include "Runtime/Audio/sound/SoundList.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AudioEffectDefinitionHandle;

// [SECTION] The constant

// A reference inside the constant: an offset counted from the offset field
// itself, then a slot where the resolved address is cached.
struct AudioMixerRelativePointer
{
    std::int64_t offset;
    std::uint64_t cachedAddress;
};
static_assert(sizeof(AudioMixerRelativePointer) == 16);

struct AudioMixerGUID
{
    std::uint32_t words[4];
    bool operator==(const AudioMixerGUID&) const = default;
};

// 16 bytes per group.
struct AudioMixerGroupConstant
{
    std::int32_t parentIndex; // -1 for group 0
    std::uint32_t volumeIndex;
    std::uint32_t pitchIndex;
    std::uint8_t mute;
    std::uint8_t solo;
    std::uint8_t bypassEffects;
    std::uint8_t padding;
};
static_assert(sizeof(AudioMixerGroupConstant) == 16);

// 48 bytes per effect. Types: -5 Duck Volume, -4 Receive, -3 Send,
// -2 EmbeddedFader, 1..999 and other negatives kit units, 0 and 1000 + k
// plug-ins (k-th effect name).
struct AudioMixerEffectConstant
{
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    std::int32_t type;
    std::uint32_t groupIndex;
    std::uint32_t sendTargetIndex;
    std::uint32_t levelIndex;
    std::uint32_t linkedEffectIndex;
    std::uint8_t bypass;
    std::uint8_t padding[3];
    std::uint32_t parameterCount;
    std::uint32_t padding2;
    AudioMixerRelativePointer parameterIndices;
};
static_assert(sizeof(AudioMixerEffectConstant) == 48);

// 64 bytes per snapshot.
struct AudioMixerSnapshotConstant
{
    std::uint32_t valueCount;
    std::uint32_t padding;
    AudioMixerRelativePointer values;
    std::uint32_t defaultInterpolation;
    std::uint32_t overrideCount;
    AudioMixerRelativePointer overrideInterpolations;
    AudioMixerRelativePointer overrideIndices;
};
static_assert(sizeof(AudioMixerSnapshotConstant) == 64);

// The head of the block. Values are f32; volumes and levels are decibels.
struct AudioMixerConstant
{
    std::uint32_t groupCount;
    std::uint32_t padding0;
    AudioMixerRelativePointer groups;
    AudioMixerRelativePointer groupGUIDs;
    std::uint32_t effectCount;
    std::uint32_t padding1;
    AudioMixerRelativePointer effects;
    std::uint32_t sidechainBufferCount;
    std::uint32_t snapshotCount;
    AudioMixerRelativePointer snapshots;
    AudioMixerRelativePointer groupNames;
    AudioMixerRelativePointer effectNames;
    std::uint32_t exposedValueCount;
    std::uint32_t padding2;
    AudioMixerRelativePointer exposedValueIndices;
};
static_assert(sizeof(AudioMixerConstant) == 144);

// The constant comes from outside: every offset, count and index is checked
// against the block before use, and the cached addresses are filled. False
// (reported) when anything leaves the block; the block is then not used.
bool ResolveAudioMixerConstant(void* block, std::size_t sizeBytes);

// The resolved address of a checked relative pointer.
template <class T> const T* ResolvedAt(const AudioMixerRelativePointer& pointer)
{
    return reinterpret_cast<const T*>(static_cast<std::uintptr_t>(pointer.cachedAddress));
}

// [SECTION] The runtime

// Where the runtime's arrays come from and go back to.
class AudioMixerAllocator
{
public:
    virtual ~AudioMixerAllocator() = default;
    virtual void* Allocate(std::size_t sizeBytes, std::size_t alignment) = 0;
    virtual void Free(void* memory) = 0;
};
// The engine heap under the audio label.
AudioMixerAllocator& GetDefaultAudioMixerAllocator();

struct AudioMixerEffectMemory
{
    AudioKit::DSP dsp;
    AudioKit::DSPConnection wetConnection;
    AudioKit::DSPConnection dryConnection;
    // level: linear, 1 with a DSP, else 0. The Send reads both.
    MixerSendLevels levels;
    float* m_SidechainBuffer = nullptr;
};

struct AudioMixerMemory
{
    AudioKit::ChannelGroup* groupChannelGroups = nullptr;
    AudioKit::DSP* groupFaders = nullptr;
    FaderRecord* embeddedFaderRecords = nullptr;
    FaderRecord* groupFaderRecords = nullptr;
    AudioMixerEffectMemory* effects = nullptr;
    std::uint64_t valueCount = 0;
    float* sourceValues = nullptr;
    float* currentValues = nullptr;
    float* previousValues = nullptr;
    std::uint8_t* changed = nullptr;
    float* exposedValues = nullptr; // minus infinity: not set
    float transitionProgress = 1.0f;
    float transitionTime = 0.0f;
    float* blendTargetValues = nullptr;
    bool blendMode = false;
    std::int32_t targetSnapshot = 0;
    std::uint8_t* groupSilenced = nullptr;
    AudioKit::ChannelGroup muteGroup;
    float* sidechainPool = nullptr;
    const AudioMixerConstant* constant = nullptr;

    // Kept for the update and teardown.
    int outputSampleRate = 48000;
    int outputChannels = 8;
    unsigned dspBufferLength = 0;
    AudioEffectDefinitionHandle* builtinHandles[5] = {};
};

// Needs a resolved constant. Null (reported) when the runtime cannot be made.
AudioMixerMemory* CreateAudioMixerMemory(const AudioMixerConstant& constant, AudioKit::System system,
                                         AudioMixerAllocator& allocator, int initialSnapshot,
                                         bool enableSuspend);
void UpdateAudioMixer(const AudioMixerConstant& constant, AudioMixerMemory& memory,
                      AudioKit::System system, float elapsedSeconds, float suspendThreshold);
void DestroyAudioMixerMemory(AudioMixerMemory* memory, const AudioMixerConstant& constant,
                             AudioKit::System system, AudioMixerAllocator& allocator);
int FindGroupByGUID(const AudioMixerConstant& constant, const AudioMixerGUID& guid);
AudioKit::ChannelGroup GetGroupChannelGroup(const AudioMixerConstant& constant,
                                            const AudioMixerMemory& memory, const AudioMixerGUID& guid);
void AttachMixerToParentGroup(const AudioMixerMemory& memory, AudioKit::ChannelGroup parent);
void SetMixerActive(AudioMixerMemory& memory, bool suspend);
bool IsGroupPlaying(AudioKit::ChannelGroup group);
void UpdateEffectBypass(const AudioMixerConstant& constant, AudioMixerMemory& memory);
// Group index checked; false (reported) when out of range.
bool SetGroupMuted(const AudioMixerConstant& constant, AudioMixerMemory& memory, int groupIndex,
                   bool silenced);
// Silences groups from their own and their ancestors' mute and solo (solo
// never silences the master group), then updates the bypasses and the
// routing.
void ApplyMuteAndSolo(const AudioMixerConstant& constant, AudioMixerMemory& memory);

// The interpolation of one value: types 0..5, 0 for any other.
float InterpolateMixerValue(std::uint32_t type, float from, float to, float progress);

// [SECTION] The mixer object

class AudioMixer
{
public:
    // The block is the mixer's constant, resolved on first need.
    AudioMixer(std::string name, std::vector<std::uint8_t> constantBlock,
               AudioMixerAllocator& allocator = GetDefaultAudioMixerAllocator());
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    const std::string& GetName() const { return m_Name; }
    SoundListNode<AudioMixer>& GetManagerNode() { return m_ManagerNode; }
    void SetOutput(AudioMixer* mixer, const AudioMixerGUID& groupGUID)
    {
        m_OutputMixer = mixer;
        m_OutputGroup = groupGUID;
    }
    AudioMixer* GetOutputMixer() const { return m_OutputMixer; }
    void SetSuspendThreshold(float decibels) { m_SuspendThreshold = decibels; }
    void SetEnableSuspend(bool enable) { m_EnableSuspend = enable; }
    void SetInitialSnapshot(int index) { m_InitialSnapshot = index; }

    // Null when the constant is bad or audio is off ("Mixer is not
    // initialized" is logged when it cannot be made).
    AudioMixerMemory* GetRuntime();
    const AudioMixerConstant* GetConstant();

    void Update(float elapsedSeconds);
    void ReconnectOutput();
    AudioKit::ChannelGroup GetGroupChannelGroup(const AudioMixerGUID& guid);
    void Activate();
    // Frees the runtime (unloading).
    void Unload();

private:
    bool EnsureRuntime();

    std::string m_Name;
    std::vector<std::uint8_t> m_ConstantBlock;
    AudioMixerAllocator& m_Allocator;
    const AudioMixerConstant* m_Constant = nullptr;
    bool m_ConstantChecked = false;
    AudioMixerMemory* m_Runtime = nullptr;
    AudioKit::System m_RuntimeSystem;
    AudioMixer* m_OutputMixer = nullptr;
    AudioMixerGUID m_OutputGroup{};
    float m_SuspendThreshold = -80.0f;
    bool m_EnableSuspend = true;
    int m_InitialSnapshot = 0;
    SoundListNode<AudioMixer> m_ManagerNode;
};

// Reconnects every source's and every mixer's output, unless audio is off.
void ReconnectAudioRouting();
