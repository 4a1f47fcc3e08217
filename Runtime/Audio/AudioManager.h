// AudioManager (global manager slot 3): the project's audio settings and the
// owner of the kit system. Applying the settings starts the kit (the no-sound
// output without drivers), builds the four channel groups under the master
// group with the "MasterDSP" that counts the mixer clock, and creates the
// SoundManager every clip opens through. Its running side: frame and fixed
// updates, the two pause flags, DSP-clock scheduled starts, device changes
// and the configuration-changed notification to scripts. Main thread, except
// ResetOnDeviceChange (any thread) and the kit callbacks it installs.
#pragma once

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/AudioEffectDefinition.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Audio/sound/SoundList.h"
#include "Runtime/Core/Objects/Managers/GameManager.h"
#include "Runtime/Core/Objects/ObjectTransfer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class AudioSource;
class AudioListener;
class AudioMixer;
class ScriptBufferCache;
class SoundManager;

// What an audio source keeps for the manager: its nodes in the active and
// scheduled lists, its scheduled delay (seconds; -d starts d seconds after
// the update that processes it, 0 none), its main voice and the flag a
// DSP-clock start sets.
struct AudioSourceLinks
{
    explicit AudioSourceLinks(AudioSource* source)
        : m_Source(source), m_ActiveNode(this), m_ScheduledNode(this)
    {
    }
    AudioSourceLinks(const AudioSourceLinks&) = delete;
    AudioSourceLinks& operator=(const AudioSourceLinks&) = delete;

    AudioSource* m_Source;
    SoundListNode<AudioSourceLinks> m_ActiveNode;
    SoundListNode<AudioSourceLinks> m_ScheduledNode;
    double m_ScheduledDelay = 0.0;
    SoundChannel m_MainChannel;
    bool m_HasScheduledStart = false;
};

class AudioManager : public GlobalGameManager
{
public:
    static constexpr int kClassID = 11;

    // The stored settings, in transfer order.
    struct Settings
    {
        float m_Volume = 1.0f;
        float m_RolloffScale = 1.0f;
        float m_DopplerFactor = 1.0f;
        int m_DefaultSpeakerMode = AudioKit::kSpeakerModeStereo;
        int m_SampleRate = 0;
        int m_DSPBufferSize = 0;
        int m_VirtualVoiceCount = 512;
        int m_RealVoiceCount = 32;
        std::string m_SpatializerPlugin;
        bool m_DisableAudio = false;
    };

    // The five values that need a full re-initialisation when they change.
    struct Configuration
    {
        int speakerMode = AudioKit::kSpeakerModeStereo;
        int sampleRate = 0;
        int dspBufferSize = 0;
        int virtualVoiceCount = 512;
        int realVoiceCount = 32;
        bool operator==(const Configuration&) const = default;
    };

    AudioManager(MemoryLabel label, ObjectCreationMode mode);
    ~AudioManager() override;
    int GetClassID() const override { return kClassID; }

    void Reset() override;
    void CheckConsistency() override;
    // Starts the kit, re-initialises on a changed configuration, applies the
    // volume and the 3-D settings.
    void OnAfterLoad(int mode) override;
    // Empties the lists, closes and releases the kit system, frees the
    // plug-in definitions.
    void PrepareForDelete() override;
    ORVIX_DECLARE_OBJECT_TRANSFER

    // Start-up; true on success. A failure leaves what was made (see
    // IsRunning).
    bool Init();
    bool InitOutputDevice();
    // Mixes the kit's reverb units below the master DSP.
    void RerouteMasterDSP();
    // Releases everything made on the system; the system stays.
    void CloseFMOD();
    // Close, start again, re-read every clip, notify scripts.
    void ReloadAudioSystem();
    // 0 passes; else "<message><kit error text>" is reported and false.
    bool CheckFMODResult(AudioKit::Result result, const char* message);

    AudioKit::System GetFMODSystem() const { return m_FMODSystem; }
    // Start-up completed: the system, the groups and the sound manager exist.
    // A partly started manager plays nothing and crashes nowhere.
    bool IsRunning() const;
    AudioKit::ChannelGroup GetChannelGroup_FMODMaster() const { return m_ChannelGroup_FMODMaster; }
    AudioKit::ChannelGroup GetChannelGroup_FX_IgnoreVolume() const { return m_ChannelGroup_FX_IgnoreVol; }
    AudioKit::ChannelGroup GetChannelGroup_FX_UseVolume() const { return m_ChannelGroup_FX_UseVol; }
    AudioKit::ChannelGroup GetChannelGroup_NoFX_IgnoreVolume() const { return m_ChannelGroup_NoFX_IgnoreVol; }
    AudioKit::ChannelGroup GetChannelGroup_NoFX_UseVolume() const { return m_ChannelGroup_NoFX_UseVol; }
    AudioKit::DSP GetMasterDSP() const { return m_MasterDSP; }
    SoundManager* GetSoundManager() const { return m_SoundManager.get(); }
    AudioEffectDefinitionList& GetEffectDefinitionList() { return m_EffectDefinitions; }
    // The script filters' array cache, made when missing (main thread).
    ScriptBufferCache& GetScriptBufferCache();
    // The cache as it is (the mixer thread's read callbacks); null before
    // the first script filter.
    ScriptBufferCache* GetExistingScriptBufferCache() const { return m_ScriptBufferCache.get(); }
    // The plug-in definition named by m_SpatializerPlugin, or null.
    AudioEffectDefinitionHandle* GetSpatializerDefinition();

    const Settings& GetSettings() const { return m_Settings; }
    // For loaders and tests: the caller runs CheckConsistency and OnAfterLoad.
    Settings& EditSettings() { return m_Settings; }
    const Configuration& GetActiveConfiguration() const { return m_ActiveConfiguration; }
    bool IsAudioDisabled() const { return m_Settings.m_DisableAudio; }
    float GetEffectiveVolume() const { return m_EffectiveVolume; }
    int GetDriverSpeakerMode() const { return m_DriverSpeakerMode; }

    // Frame and fixed-step updates; nothing until start-up completed.
    void Update();
    void FixedUpdate();
    void SetPause(bool pause);
    void SetPlayerPause(bool pause);
    bool GetPause() const { return m_IsPaused; }
    bool GetPlayerPause() const { return m_IsPlayerPaused; }
    // Bit 0 of the flags: the source ignores the listener pause.
    bool IsPaused(int sourceFlags) const;
    void UpdatePauseState();
    std::uint64_t GetDSPClock() const;
    void UpdateListenerAttributes(const AudioKit::Vector& position, const AudioKit::Vector& velocity,
                                  const AudioKit::Vector& up, const AudioKit::Vector& forward);
    void UpdateRouting();
    void ProcessScheduledSources();

    void AddAudioSource(AudioSourceLinks& source);
    void RemoveAudioSource(AudioSourceLinks& source);
    void ScheduleSource(AudioSourceLinks& source, double delay);
    void UnscheduleSource(AudioSourceLinks& source);
    void AddAudioListener(SoundListNode<AudioListener>& listener);
    void RemoveAudioListener(SoundListNode<AudioListener>& listener);
    // The listener added last, or null.
    AudioListener* GetAudioListener() const;
    SoundList<AudioSourceLinks>& GetActiveSources() { return m_Sources; }
    SoundList<AudioSourceLinks>& GetScheduledSources() { return m_ScheduledSources; }
    SoundList<AudioListener>& GetListeners() { return m_Listeners; }
    SoundList<AudioMixer>& GetMixers() { return m_Mixers; }

    // The kit's system callback: a changed device list selects the default
    // device and marks the change for the next update.
    static AudioKit::Result ResetOnDeviceChange(AudioKit::System system,
                                                AudioKit::SystemCallbackType type, void* data1,
                                                void* data2);
    void InvokeOnAudioConfigurationChanged();
    bool IsConfigurationChangePending() const { return m_ConfigurationChangePending.load(); }

private:
    void ReleaseGroups();
    void SetUseVolumeGroupsVolume(float volume);

    Settings m_Settings;
    float m_EffectiveVolume = 1.0f;
    bool m_IsPaused = false;
    bool m_IsPlayerPaused = false;
    SoundList<AudioSourceLinks> m_Sources;
    SoundList<AudioListener> m_Listeners;
    SoundList<AudioSourceLinks> m_ScheduledSources;
    SoundList<AudioMixer> m_Mixers;
    AudioKit::System m_FMODSystem;
    AudioKit::ChannelGroup m_ChannelGroup_FMODMaster;
    AudioKit::ChannelGroup m_ChannelGroup_FX_IgnoreVol;
    AudioKit::ChannelGroup m_ChannelGroup_FX_UseVol;
    AudioKit::ChannelGroup m_ChannelGroup_NoFX_IgnoreVol;
    AudioKit::ChannelGroup m_ChannelGroup_NoFX_UseVol;
    int m_DriverSpeakerMode = AudioKit::kSpeakerModeStereo;
    Configuration m_ActiveConfiguration;
    struct SoundManagerDeleter
    {
        void operator()(SoundManager* manager) const;
    };
    std::unique_ptr<SoundManager, SoundManagerDeleter> m_SoundManager;
    std::atomic<bool> m_ConfigurationChangePending{false};
    std::atomic<bool> m_DeviceWasChanged{false};
    std::atomic<bool> m_ResetRequested{false};
    int m_ConfigurationChangeDepth = 0;
    std::unique_ptr<AudioEffectDefinitionHandle> m_MasterDSPDefinition;
    AudioKit::DSP m_MasterDSP;
    AudioEffectDefinitionList m_EffectDefinitions;
    std::unique_ptr<ScriptBufferCache> m_ScriptBufferCache;
};

// Global manager slot 3 when it holds the audio manager, else null.
AudioManager* GetAudioManager();
