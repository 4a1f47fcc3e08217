// Voices: a SoundChannelInstance plays one sound on one kit channel and exists
// before that channel does. Until the channel is bound, what the owning
// source sets is kept in the parameter buffer and written in a fixed order at
// binding; volume, pitch and pause are plain fields pushed whenever they
// change. Callers hold a SoundChannel, a weak handle that reads null once the
// voice is gone. The voice ends when the kit reports its channel's end, or
// with its sound. Main thread, the kit's channel callback included.
#pragma once

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/sound/SoundHandle.h"
#include "Runtime/Audio/sound/SoundList.h"
#include "Runtime/Audio/sound/SoundUserData.h"

#include <cstdint>

class SoundChannel;
class SoundChannelInstance;

// The source that plays a voice: the voice tells it, through this one call,
// when it leaves on its own (stopped while waiting, or destroyed).
class SoundChannelOwner
{
public:
    virtual ~SoundChannelOwner() = default;
    virtual void RemoveChannel(const SoundChannel& channel) = 0;
};

class SoundChannelSharedDefs
{
public:
    virtual ~SoundChannelSharedDefs() = default;
};

template <> const char* SoundUserDataGeneric::GetUserDataString<SoundChannelInstance>();

class SoundChannelInstance : public SoundChannelSharedDefs
{
public:
    // Values stored while no kit channel exists. Plain data, written inline
    // (no allocation per parameter); the two mark words say which values
    // wait, so Apply skips the rest and returns at once when nothing does.
    struct ParameterBuffer
    {
        // dirty3d bits
        static constexpr std::uint16_t kPosition = 1u << 0;
        static constexpr std::uint16_t kVelocity = 1u << 1;
        static constexpr std::uint16_t kDopplerLevel = 1u << 6;
        static constexpr std::uint16_t kMinMaxDistance = (1u << 7) | (1u << 8);
        static constexpr std::uint16_t kPanLevel = 1u << 9;
        static constexpr std::uint16_t kSpread = 1u << 10;
        static constexpr std::uint16_t kChannelGroup = 1u << 12;
        // dirty bits; delay type t is bit t
        static constexpr std::uint16_t kPan = 1u << 8;
        static constexpr std::uint16_t kPositionPCM = 1u << 9;
        static constexpr std::uint16_t kPositionMS = 1u << 10;
        static constexpr std::uint16_t kPriority = 1u << 11;
        static constexpr std::uint16_t kReverbProperties = 1u << 12;
        static constexpr std::uint16_t kMute = 1u << 13;
        static constexpr std::uint16_t kLoop = 1u << 14;
        static constexpr std::uint16_t kPending = 1u << 15;

        AudioKit::Vector pos;
        AudioKit::Vector vel;
        float dopplerlevel;
        float minDist;
        float maxDist;
        float panlevel;
        float spread;
        AudioKit::ChannelGroup group;
        std::uint32_t delayhi[4];
        std::uint32_t delaylo[4];
        float pan;
        std::uint32_t position_pcm;
        std::uint32_t position_ms;
        std::int32_t priority;
        AudioKit::ReverbChannelProperties reverbproperties;
        bool mute;
        bool loop;
        std::uint16_t dirty3d;
        std::uint16_t dirty;

        // Writes the marked values to the channel in the kit's binding order,
        // unclamped, clearing each mark whether or not its call succeeded.
        void Apply(AudioKit::Channel channel);
    };

    // Links the voice at the end of the manager's voice list; the creator
    // links it into its sound's lists.
    SoundChannelInstance(const SoundHandle& sound, bool paused);
    ~SoundChannelInstance() override;
    SoundChannelInstance(const SoundChannelInstance&) = delete;
    SoundChannelInstance& operator=(const SoundChannelInstance&) = delete;

    // Setters: stored and marked while waiting (answer 0); written through
    // once bound (answer the kit's result). Null vectors or records leave
    // their values alone.
    AudioKit::Result set3DAttributes(const AudioKit::Vector* position,
                                     const AudioKit::Vector* velocity);
    AudioKit::Result set3DDopplerLevel(float level);
    AudioKit::Result set3DMinMaxDistance(float minDistance, float maxDistance);
    AudioKit::Result set3DPanLevel(float level);
    AudioKit::Result set3DSpread(float angle);
    AudioKit::Result setChannelGroup(AudioKit::ChannelGroup group);
    AudioKit::Result setDelay(AudioKit::DelayType type, std::uint32_t clockHigh,
                              std::uint32_t clockLow);
    AudioKit::Result setMute(bool mute);
    AudioKit::Result setPan(float pan);
    AudioKit::Result setPriority(int priority);
    AudioKit::Result setReverbProperties(const AudioKit::ReverbChannelProperties* properties);
    AudioKit::Result SetLoop(bool loop);
    // The latest position wins whatever its unit. A channel not ready yet
    // keeps the request, and Update tries again each frame. Always 0.
    AudioKit::Result SetPositionPCM(std::uint32_t samples);
    AudioKit::Result SetPositionMS(std::uint32_t milliseconds);

    // The buffered delay, bound or not.
    AudioKit::Result getDelay(AudioKit::DelayType type, std::uint32_t* clockHigh,
                              std::uint32_t* clockLow) const;
    AudioKit::Result isPlaying(bool* playing) const;
    AudioKit::Result GetPositionMS(std::uint32_t* milliseconds) const;
    AudioKit::Result getReverbProperties(AudioKit::ReverbChannelProperties* properties) const;

    // Binds the kit channel, then writes the buffered values, volume, pitch
    // and pause. A null channel is stored and nothing else happens.
    void SetFMODChannel(AudioKit::Channel channel);
    void ApplyBufferedParameters();
    void UpdateVolume();
    void UpdatePitch();
    void UpdatePauseState();
    // A waiting voice is marked stopped (its source is told first); a bound
    // one stops its channel, whose end callback destroys the voice before
    // this returns.
    void Stop();
    // Per frame: retries the position requests the kit was not ready for.
    void Update();

    AudioKit::Channel GetFMODChannel() const { return m_FMODChannel; }
    bool IsWaiting() const { return m_WaitingNode.IsInList(); }
    const ParameterBuffer& GetParameterBuffer() const { return m_ParameterBuffer; }
    const SoundHandle& GetSoundHandle() const { return m_SoundHandle; }
    WeakPtr<SoundChannelInstance>::SharedData* GetWeakCell() const { return m_WeakCell; }

    // Installed on every bound channel; destroys the voice at its channel's end.
    static AudioKit::Result FMODChannelCallback(AudioKit::Channel channel,
                                                AudioKit::ChannelCallbackType type, void* data1,
                                                void* data2);
    // Destroys the voice and frees its memory.
    static void Destroy(SoundChannelInstance* voice);

    ParameterBuffer m_ParameterBuffer;
    SoundUserDataGeneric m_UserData;
    AudioKit::Channel m_FMODChannel;
    SoundHandle m_SoundHandle;
    SoundListNode<SoundChannelInstance> m_SoundChannelsNode;
    SoundListNode<SoundChannelInstance> m_WaitingNode;
    SoundListNode<SoundChannelInstance> m_ManagerNode;
    float m_Volume = 1.0f;
    float m_OneShotVolumeScale = 1.0f;
    float m_Pitch = 1.0f;
    float m_BaseFrequency = 1.0f;
    bool m_Paused = false;
    bool m_StopRequested = false;
    SoundChannelOwner* m_Source = nullptr;
    // Bit 0: a one-shot voice, whose volume is scaled by m_OneShotVolumeScale.
    std::uint32_t m_Flags = 0;

private:
    WeakPtr<SoundChannelInstance>::SharedData* m_WeakCell = nullptr;
};

// The handle of a voice: reads null once the voice is destroyed, never keeps
// it alive.
class SoundChannel
{
public:
    SoundChannel() = default;
    explicit SoundChannel(SoundChannelInstance* voice);

    // Allocates a voice under the audio label for the sound.
    static SoundChannel Create(const SoundHandle& sound, bool paused);

    SoundChannelInstance* Get() const { return m_Voice.Get(); }
    SoundChannelInstance* operator->() const { return Get(); }
    bool IsValid() const { return Get() != nullptr; }
    explicit operator bool() const { return IsValid(); }
    bool operator==(const SoundChannel& other) const { return Get() == other.Get(); }

private:
    WeakPtr<SoundChannelInstance> m_Voice;
};
