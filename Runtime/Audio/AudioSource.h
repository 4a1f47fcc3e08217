// AudioSource (class 82): the component that plays sound from a game object.
// Its settings and stored form (AudioSource.cpp), playback on a main voice
// and any number of one-shot voices, started at once or on the DSP clock
// (AudioSourcePlayback.cpp), and its own group pair routed into the
// manager's groups with the per-frame 3-D update (AudioSourceRouting.cpp).
// Main thread; the kit's rolloff callback reads the settings on the mixer's
// behalf through GetDistanceAttenuation.
#pragma once

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Base/Math/Curves/AnimationCurve.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Core/Objects/PPtr.h"

#include <cstdint>
#include <list>
#include <vector>

class AudioClip;

// The reference to a mixer group; no mixer-group class exists here, so it is
// stored and remapped but never resolves.
struct AudioMixerGroupReference
{
    std::int32_t m_InstanceID = 0;
    static const char* GetTypeString() { return "PPtr<AudioMixerGroup>"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferPPtr(m_InstanceID);
    }
};

class AudioSource : public AudioBehaviour, public SoundChannelOwner
{
public:
    static constexpr int kClassID = 82;

    // rolloffMode values.
    enum RolloffMode : int
    {
        kRolloffLogarithmic = 0,
        kRolloffLinear = 1,
        kRolloffCustom = 2,
    };

    // m_VelocityUpdateMode values.
    enum VelocityUpdateMode : int
    {
        kVelocityUndecided = 0,
        kVelocityFixedStep = 1,
        kVelocityEveryFrame = 2,
    };

    AudioSource(MemoryLabel label, ObjectCreationMode mode);
    ~AudioSource() override;
    int GetClassID() const override { return kClassID; }

    void OnAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    ORVIX_DECLARE_OBJECT_TRANSFER

    void Update() override;
    void FixedUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Setters: each stores a changed value and pushes it to the main voice
    // and every one-shot voice.
    void SetVolume(float volume);
    // Infinite, NaN and (for a compressed clip) negative values are refused
    // with their warnings; there is no upper limit at run time.
    void SetPitch(float pitch);
    void SetPriority(int priority);
    void SetDopplerLevel(float level);
    void SetMinDistance(float distance);
    void SetMaxDistance(float distance);
    void SetLoop(bool loop);
    void SetMute(bool mute);
    // Set: ensures the groups, which warns that no spatializer exists.
    void SetSpatialize(bool spatialize);
    // Pushes every setting to the voices (routing first).
    void ApplySettings();

    float GetVolume() const { return m_Volume; }
    float GetPitch() const { return m_Pitch; }
    int GetPriority() const { return m_Priority; }
    float GetDopplerLevel() const { return m_DopplerLevel; }
    float GetMinDistance() const { return m_MinDistance; }
    float GetMaxDistance() const { return m_MaxDistance; }
    bool GetLoop() const { return m_Loop; }
    bool GetMute() const { return m_Mute; }
    bool GetSpatialize() const { return m_Spatialize; }
    int GetRolloffMode() const { return m_RolloffMode; }

    // Playback (AudioSourcePlayback.cpp). delay: 0 starts at the manager's
    // next update, -d that many seconds after its DSP clock.
    void Play(double delay = 0.0);
    void PlayOneShot(AudioClip& clip, float volumeScale);
    void Stop(bool stopOneShots);
    void Pause();
    void UnPause();
    // The manager's pause and the source's own applied to every voice; a
    // DSP-clock start is pushed back by the time spent in the manager's pause.
    void UpdatePauseState();
    bool IsPlaying() const;
    // Seconds: the main voice's position in whole milliseconds (mixed, not
    // heard); without one, the start sample over the clip's frequency.
    float GetTime() const;
    void SetTime(float seconds);
    // A different clip stops everything first.
    void SetAudioClip(AudioClip* clip);
    AudioClip* GetAudioClip() const;
    // The dry group's current output; zeros without a group.
    void GetOutputData(float* samples, int sampleCount, int channelOffset);
    void RemoveChannel(const SoundChannel& channel) override;

    // Routing and 3-D (AudioSourceRouting.cpp).
    void EnsureChannelGroups();
    void UpdateOutputRouting();
    // The script filter units of the game object, in component order. No
    // component provides one until script filters exist.
    bool CollectFilterDSPs(bool create, std::vector<AudioKit::DSP>& units);
    void ApplyFilters();
    void ReleaseChannelGroups();
    void UpdateSpatialState();
    void UpdateChannel3D(SoundChannelInstance& channel);
    void ApplySpatialBlend(SoundChannelInstance& channel, float distance);
    void ApplyReverbZoneMix(SoundChannelInstance& channel, float distance);
    // 0..1 at the distance to the current listener (0 without one).
    float GetDistanceAttenuation();

    // The curve read the 3-D update uses: at distance / MaxDistance, or the
    // first key's value for a one-key curve or a MaxDistance not above 0.
    float ReadCurveAtDistance(AnimationCurve& curve, float distance);
    // Rebuilds the rolloff curve from version 1 data's factor and volumes.
    void BuildLegacyRolloffCurve(float rolloffFactor, float minVolume, float maxVolume);

    AnimationCurve& GetRolloffCurve() { return m_RolloffCustomCurve; }
    AnimationCurve& GetSpatialBlendCurve() { return m_PanLevelCustomCurve; }
    AnimationCurve& GetSpreadCurve() { return m_SpreadCustomCurve; }
    AnimationCurve& GetReverbZoneMixCurve() { return m_ReverbZoneMixCustomCurve; }

    AudioSourceLinks& GetManagerLinks() { return m_Links; }
    const SoundChannel& GetMainChannel() const { return m_Links.m_MainChannel; }
    int GetOneShotCount() const { return static_cast<int>(m_OneShots.size()); }
    const SoundChannel& GetOneShotChannel(int index) const;
    AudioKit::ChannelGroup GetDryGroup() const { return m_dryGroup; }
    AudioKit::ChannelGroup GetWetGroup() const { return m_wetGroup; }
    int GetVelocityUpdateMode() const { return m_VelocityUpdateMode; }
    bool IsFromOlderVersion() const { return m_FromOlderVersion; }

    // Stored settings, in stored order; tests and loaders edit them, then run
    // CheckConsistency.
    AudioMixerGroupReference m_OutputAudioMixerGroup;
    PPtr<AudioClip> m_audioClip;
    bool m_PlayOnAwake = true;
    float m_Volume = 1.0f;
    float m_Pitch = 1.0f;
    bool m_Loop = false;
    bool m_Mute = false;
    bool m_Spatialize = false;
    std::int32_t m_Priority = 128;
    float m_DopplerLevel = 1.0f;
    float m_MinDistance = 1.0f;
    float m_MaxDistance = 500.0f;
    float m_Pan2D = 0.0f;
    std::int32_t m_RolloffMode = kRolloffLogarithmic;
    bool m_BypassEffects = false;
    bool m_BypassListenerEffects = false;
    bool m_BypassReverbZones = false;

private:
    struct OneShot
    {
        SoundChannel channel;
    };

    // Calls push(voice) for the live main voice, then every live one-shot.
    template <class Push> void ForEachChannel(Push&& push);
    void DecideVelocityUpdateMode();
    // The distance to the current listener; 0 without one.
    float GetListenerDistance(const Vector3f& position) const;
    Vector3f GetWorldPosition() const;
    void ReportSourceWarning(const char* message, int line) const;
    // The shared first steps of Play and PlayOneShot; false: stop there.
    bool PreparePlayback(AudioClip* clip);
    void SetDefaultKey(AnimationCurve& curve, float value);

    AnimationCurve m_RolloffCustomCurve;
    AnimationCurve m_PanLevelCustomCurve;
    AnimationCurve m_SpreadCustomCurve;
    AnimationCurve m_ReverbZoneMixCustomCurve;

    // Playback state; the main voice, the scheduled delay and the DSP-clock
    // start flag live in the links the manager walks.
    AudioSourceLinks m_Links;
    std::list<OneShot> m_OneShots;
    bool m_SourcePaused = true;
    std::uint32_t m_StartSample = 0;
    std::uint64_t m_PausedDSPClock = 0;
    AudioKit::DSP m_PlayingDSP;

    // Routing state.
    AudioKit::ChannelGroup m_dryGroup;
    AudioKit::ChannelGroup m_wetGroup;
    std::int32_t m_VelocityUpdateMode = kVelocityUndecided;
    Vector3f m_LastPosition = Vector3f(0.0f, 0.0f, 0.0f);

    bool m_FromOlderVersion = false;
};

template <class Push> inline void AudioSource::ForEachChannel(Push&& push)
{
    if (SoundChannelInstance* voice = m_Links.m_MainChannel.Get())
        push(*voice, true);
    for (OneShot& oneShot : m_OneShots)
    {
        if (SoundChannelInstance* voice = oneShot.channel.Get())
            push(*voice, false);
    }
}

// The source's attenuation for a voice it owns; the rolloff callback's answer
// (the audio source class installs it with SetSourceAttenuationFunction).
float AudioSourceAttenuationForVoiceOwner(SoundChannelOwner* owner);
