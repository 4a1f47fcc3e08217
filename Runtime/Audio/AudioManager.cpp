// The audio manager's settings, start-up, output device, channel groups,
// closing and full re-initialisation.
//
// [SECTION] Settings
// [SECTION] Start-up
// [SECTION] Output device
// [SECTION] Master DSP
// [SECTION] Closing and re-initialisation
#include "Runtime/Audio/AudioManager.h"

#include "Runtime/Audio/AudioSource.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioKitCallbacks.h"
#include "Runtime/Audio/sound/SoundChecks.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Services/CommandLine/CommandLine.h"
#include "Runtime/Services/Settings/PlayerSettings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace
{
const char* const kAudioManagerFile = "Runtime/Audio/AudioManager";
constexpr unsigned kStreamBufferBytes = 64000;
constexpr int kMaxInputChannels = 8;
// InitOutputDevice keeps this mode even when the driver reports a lower one. It is also the
// highest value CheckConsistency lets through.
constexpr int kSpeakerModeNeverLowered = 7;

// Audio-session categories of the driver data record.
constexpr std::uint32_t kSessionAmbient = 1;
constexpr std::uint32_t kSessionSoloAmbient = 2;
constexpr std::uint32_t kSessionPlayAndRecord = 4;

constexpr TransferMetaFlags kVolumeMetaFlags = 0x800;

void ReportAudioError(const std::string& message, int line)
{
    ReportLogMessage(message.c_str(), 0, kAudioManagerFile, line, kLogModeError, 0);
}

// The "MasterDSP": counts the mixer's samples into the shared clock and
// passes its input on.
int MasterDSPProcess(AudioEffectState* state, float* in, float* out, unsigned length,
                     int inChannels, int outChannels)
{
    // Length counts sample frames, so a block of 1024 advances the clock by 1024 whatever the
    // channel count. Relaxed order is enough because no other data is published through the clock.
    state->sharedState->m_DSPClock.fetch_add(length, std::memory_order_relaxed);
    const int channels = std::min(inChannels, outChannels);
    if (channels == outChannels)
        std::memcpy(out, in, sizeof(float) * length * static_cast<std::size_t>(channels));
    return 0;
}

AudioEffectDefinition MakeMasterDSPDefinition()
{
    // Zeroed first, so the callbacks not set below are null and the effect has no parameters.
    AudioEffectDefinition definition{};
    definition.structSize = sizeof(AudioEffectDefinition);
    definition.parameterStructSize = sizeof(AudioEffectParameterDefinition);
    // Copies at most 31 characters. The zeroed last byte then ends even a name that fills the
    // field.
    std::strncpy(definition.name, "MasterDSP", sizeof(definition.name) - 1);
    definition.process = &MasterDSPProcess;
    return definition;
}
} // namespace

AudioManager* GetAudioManager()
{
    return GetGlobalManagerAs<AudioManager>(kManagerAudioManager);
}

// The sound manager is built in place in memory from MemoryAllocate, so a plain delete would not
// match. It is destroyed first and then freed under the label it was allocated with.
void AudioManager::SoundManagerDeleter::operator()(SoundManager* manager) const
{
    manager->~SoundManager();
    MemoryFree(manager, kMemAudio);
}

AudioManager::AudioManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
}

AudioManager::~AudioManager()
{
    // PrepareForDelete normally ran; a manager destroyed without it still
    // lets go of the kit.
    if (m_FMODSystem)
    {
        // Closing comes first because it releases groups, units and sounds that need a live
        // system.
        CloseFMOD();
        m_FMODSystem.release();
        m_FMODSystem = AudioKit::System();
    }
}

// ---------------------------------------------------------------------------
// [SECTION] Settings

void AudioManager::Reset()
{
    GlobalGameManager::Reset();
    m_Settings = Settings();
}

void AudioManager::CheckConsistency()
{
    Settings& s = m_Settings;
    // These limits let start-up pass the settings straight to the kit. A stored volume of 3
    // becomes 1 and a voice count of 0 becomes 1. Sample rate and buffer size may stay 0, which
    // InitOutputDevice reads as keeping the kit's own value.
    s.m_Volume = std::clamp(s.m_Volume, 0.0f, 1.0f);
    s.m_RolloffScale = std::clamp(s.m_RolloffScale, 0.0f, 10.0f);
    s.m_DopplerFactor = std::clamp(s.m_DopplerFactor, 0.0f, 10.0f);
    s.m_DefaultSpeakerMode = std::clamp(s.m_DefaultSpeakerMode, 1, 7);
    s.m_SampleRate = std::clamp(s.m_SampleRate, 0, 96000);
    s.m_DSPBufferSize = std::clamp(s.m_DSPBufferSize, 0, 8192);
    s.m_VirtualVoiceCount = std::clamp(s.m_VirtualVoiceCount, 1, 4095);
    s.m_RealVoiceCount = std::clamp(s.m_RealVoiceCount, 1, 255);
    // NaN fails every comparison and would survive clamp.
    if (!(s.m_Volume == s.m_Volume))
        s.m_Volume = 1.0f;
    if (!(s.m_RolloffScale == s.m_RolloffScale))
        s.m_RolloffScale = 1.0f;
    if (!(s.m_DopplerFactor == s.m_DopplerFactor))
        s.m_DopplerFactor = 1.0f;
}

template <class TransferFunction> void AudioManager::TransferFields(TransferFunction& transfer)
{
    // The transfer sees the quoted names, not the members' names: m_RolloffScale travels as
    // "Rolloff Scale". A renamed member must keep its string.
    transfer.Transfer(m_Settings.m_Volume, "m_Volume", kVolumeMetaFlags);
    transfer.Transfer(m_Settings.m_RolloffScale, "Rolloff Scale");
    transfer.Transfer(m_Settings.m_DopplerFactor, "Doppler Factor");
    transfer.Transfer(m_Settings.m_DefaultSpeakerMode, "Default Speaker Mode");
    transfer.Transfer(m_Settings.m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_Settings.m_DSPBufferSize, "m_DSPBufferSize");
    transfer.Transfer(m_Settings.m_VirtualVoiceCount, "m_VirtualVoiceCount");
    transfer.Transfer(m_Settings.m_RealVoiceCount, "m_RealVoiceCount");
    transfer.Transfer(m_Settings.m_SpatializerPlugin, "m_SpatializerPlugin");
    transfer.Transfer(m_Settings.m_DisableAudio, "m_DisableAudio");
    transfer.Align();
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(AudioManager, GlobalGameManager)

void AudioManager::SetUseVolumeGroupsVolume(float volume)
{
    // Either group is null before Init and after CloseFMOD. Only the "UseVol" groups are scaled.
    // The "IgnoreVol" groups are their parents, so sounds placed directly in those keep their
    // level.
    if (m_ChannelGroup_FX_UseVol)
        CheckFMODCall(m_ChannelGroup_FX_UseVol.setVolume(volume), kAudioManagerFile, __LINE__,
                      "m_ChannelGroup_FX_UseVol->setVolume(m_Volume)");
    if (m_ChannelGroup_NoFX_UseVol)
        CheckFMODCall(m_ChannelGroup_NoFX_UseVol.setVolume(volume), kAudioManagerFile, __LINE__,
                      "m_ChannelGroup_NoFX_UseVol->setVolume(m_Volume)");
}

// Brings the kit into line with freshly loaded settings. A missing system is started, one running
// with another configuration is rebuilt, and volume and 3-D settings are then applied, which needs
// no restart.
void AudioManager::OnAfterLoad(int mode)
{
    GlobalGameManager::OnAfterLoad(mode);
    if (m_Settings.m_DisableAudio)
        return;
    if (!m_FMODSystem)
    {
        Init();
        m_IsPaused = false;
        if (!m_FMODSystem)
            return;
    }
    const Configuration requested{m_Settings.m_DefaultSpeakerMode, m_Settings.m_SampleRate,
                                  m_Settings.m_DSPBufferSize, m_Settings.m_VirtualVoiceCount,
                                  m_Settings.m_RealVoiceCount};
    // Compares with what the last Init recorded. Volume, Doppler and rolloff are not part of the
    // record, so changing only those does not interrupt playing sounds.
    if (!(requested == m_ActiveConfiguration))
    {
        ReloadAudioSystem();
        if (!m_FMODSystem)
            return;
    }
    m_EffectiveVolume = m_Settings.m_Volume;
    SetUseVolumeGroupsVolume(m_EffectiveVolume);
    // The middle argument is the distance factor; 1 makes one world unit one metre for the Doppler
    // calculation.
    CheckFMODCall(m_FMODSystem.set3DSettings(m_Settings.m_DopplerFactor, 1.0f,
                                             m_Settings.m_RolloffScale),
                  kAudioManagerFile, __LINE__,
                  "m_FMODSystem->set3DSettings(m_DopplerFactor, 1, m_RolloffScale)");
}

// Turns a kit result into a bool, so start-up steps can be chained with || and stop at the first
// failure. The kit's error text is appended to the message, which is why the callers' messages end
// in "... ". The logged line is the one in this function, so the message tells which step failed.
bool AudioManager::CheckFMODResult(AudioKit::Result result, const char* message)
{
    if (result == AudioKit::kResultOK)
        return true;
    ReportAudioError(std::string(message) + FMODErrorString(result), __LINE__);
    return false;
}

bool AudioManager::IsRunning() const
{
    // An Init that stopped halfway leaves a system handle with some groups or the sound manager
    // missing, so the handle alone does not prove that audio can play.
    return m_FMODSystem && m_ChannelGroup_FMODMaster && m_ChannelGroup_FX_IgnoreVol &&
           m_ChannelGroup_FX_UseVol && m_ChannelGroup_NoFX_IgnoreVol && m_ChannelGroup_NoFX_UseVol &&
           m_SoundManager != nullptr;
}

// Finds the spatializer by its exact name in the refreshed plug-in definitions. The handle stays
// the list's property, and a later refresh destroys it if its plug-in is gone, so look it up again
// rather than keep it.
AudioEffectDefinitionHandle* AudioManager::GetSpatializerDefinition()
{
    if (m_Settings.m_SpatializerPlugin.empty())
        return nullptr;
    int count = 0;
    AudioEffectDefinitionHandle** handles = GetAudioEffectDefinitions(count);
    for (int i = 0; i < count; ++i)
    {
        // A handle whose build failed has no definition, so the null test must come before the
        // flags and the name are read.
        const AudioEffectDefinition* definition = handles[i]->GetDefinition();
        if (definition != nullptr &&
            (definition->flags & AudioEffectDefinition::kFlagIsSpatializer) &&
            m_Settings.m_SpatializerPlugin == definition->name)
            return handles[i];
    }
    return nullptr;
}

AudioEffectDefinitionHandle** GetAudioEffectDefinitions(int& count)
{
    // Set before the early return, so a caller that loops up to count never touches the null
    // array.
    count = 0;
    AudioManager* manager = GetAudioManager();
    if (manager == nullptr || manager->IsAudioDisabled())
        return nullptr;
    AudioEffectDefinitionList& list = manager->GetEffectDefinitionList();
    // Each call refreshes the list, so an array from an earlier call may be out of date after the
    // next one.
    list.Refresh();
    count = list.GetCount();
    return list.GetHandles();
}

// ---------------------------------------------------------------------------
// [SECTION] Start-up

bool AudioManager::Init()
{
    if (m_Settings.m_DisableAudio)
        return false;
    const std::string debugLevel = GetFirstCommandLineArgumentValue("fmoddebuglevel");
    // A missing or non-numeric argument gives 0, and a negative one such as "-3" is raised to 0
    // before the unsigned cast could turn it into a huge level.
    AudioKit::DebugSetLevel(static_cast<unsigned>(std::max(0, std::atoi(debugLevel.c_str()))));

    // Skipped on a reload: CloseFMOD closes the system but keeps its handle, and the same system
    // is configured again below.
    if (!m_FMODSystem)
    {
        // The memory callbacks must be in place before the first system exists, because creating
        // it already allocates.
        AudioKit::MemoryInitialize(&AudioKitAllocate, &AudioKitReallocate, &AudioKitFree);
        if (!CheckFMODResult(AudioKit::SystemCreate(&m_FMODSystem), "FMOD failed to initialize ... "))
            return false;
        CheckFMODResult(m_FMODSystem.setFileSystem(&AudioFileOpen, &AudioFileClose, &AudioFileRead,
                                                   &AudioFileSeek),
                        "FMOD failed to initialize ... ");
    }
    // This also starts the system. The master group and the other groups are fetched and created
    // only after it has succeeded.
    if (!InitOutputDevice())
        return false;
    if (!CheckFMODResult(m_FMODSystem.setStreamBufferSize(kStreamBufferBytes,
                                                          AudioKit::kTimeUnitRawBytes),
                         "FMOD failed to initialize ... "))
        return false;
    if (!CheckFMODResult(m_FMODSystem.setCallback(&AudioManager::ResetOnDeviceChange),
                         "FMOD failed to setup system callbacks ... "))
        return false;
    if (!CheckFMODResult(m_FMODSystem.set3DRolloffCallback(&AudioRolloffCallback),
                         "FMOD failed to setup channel callbacks ... "))
        return false;
    if (!CheckFMODResult(m_FMODSystem.getMasterChannelGroup(&m_ChannelGroup_FMODMaster),
                         "FMOD failed to setup channel groups ... "))
        return false;

    AudioDSPSharedState& shared = GetAudioDSPSharedState();
    int rate = 0;
    // The rate is read back from the kit instead of taken from the settings, since
    // InitOutputDevice may have fallen back to another one.
    m_FMODSystem.getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    shared.m_SampleRate.store(static_cast<std::uint32_t>(rate), std::memory_order_relaxed);
    shared.m_DSPBufferLength.store(static_cast<std::uint32_t>(m_Settings.m_DSPBufferSize),
                                   std::memory_order_relaxed);
    // Seeded before the master unit is attached. After that the mixer thread adds to this clock,
    // and a later store would wipe out what it had counted.
    shared.m_DSPClock.store(GetDSPClock(), std::memory_order_relaxed);

    const AudioEffectDefinition masterDefinition = MakeMasterDSPDefinition();
    // The handle keeps a private copy, so the local definition may go out of scope. Instance
    // tracking is off, which leaves the release of the unit to CloseFMOD.
    m_MasterDSPDefinition.reset(new (std::nothrow)
                                    AudioEffectDefinitionHandle(&masterDefinition, false));
    if (m_MasterDSPDefinition != nullptr)
        m_MasterDSP =
            CreateEffectDSP(*m_MasterDSPDefinition, m_FMODSystem, &shared, nullptr, nullptr);
    // The unit sits on the group above all the others, so the clock advances with the whole mix
    // and not with a single branch.
    CheckFMODCall(m_ChannelGroup_FMODMaster.addDSP(m_MasterDSP, nullptr), kAudioManagerFile,
                  __LINE__, "m_ChannelGroup_FMODMaster->addDSP(m_MasterDSP, NULL)");

    const char* const groups = "FMOD failed to setup channel groups ... ";
    // Builds two branches under the master: "FX_IgnoreVol" containing "FX_UseVol", and
    // "NoFX_IgnoreVol" containing "NoFX_UseVol". A unit on "FX_IgnoreVol", such as a listener's
    // script filter, therefore processes both FX groups and neither of the NoFX ones. The first
    // failure ends the chain and the start-up.
    if (!CheckFMODResult(m_FMODSystem.createChannelGroup("FX_IgnoreVol", &m_ChannelGroup_FX_IgnoreVol), groups) ||
        !CheckFMODResult(m_FMODSystem.createChannelGroup("FX_UseVol", &m_ChannelGroup_FX_UseVol), groups) ||
        !CheckFMODResult(m_FMODSystem.createChannelGroup("NoFX_IgnoreVol", &m_ChannelGroup_NoFX_IgnoreVol), groups) ||
        !CheckFMODResult(m_FMODSystem.createChannelGroup("NoFX_UseVol", &m_ChannelGroup_NoFX_UseVol), groups) ||
        !CheckFMODResult(m_ChannelGroup_FMODMaster.addGroup(m_ChannelGroup_FX_IgnoreVol), groups) ||
        !CheckFMODResult(m_ChannelGroup_FX_IgnoreVol.addGroup(m_ChannelGroup_FX_UseVol), groups) ||
        !CheckFMODResult(m_ChannelGroup_FMODMaster.addGroup(m_ChannelGroup_NoFX_IgnoreVol), groups) ||
        !CheckFMODResult(m_ChannelGroup_NoFX_IgnoreVol.addGroup(m_ChannelGroup_NoFX_UseVol), groups))
        return false;

    // Needs the finished tree, because it finds its target by following inputs down from the
    // master group.
    RerouteMasterDSP();
    // Replaces the record whose speaker mode InitOutputDevice may have lowered. Recording the
    // requested values makes the comparison in OnAfterLoad succeed; with the lowered mode kept,
    // each load would rebuild the audio system.
    m_ActiveConfiguration = Configuration{m_Settings.m_DefaultSpeakerMode, m_Settings.m_SampleRate,
                                          m_Settings.m_DSPBufferSize, m_Settings.m_VirtualVoiceCount,
                                          m_Settings.m_RealVoiceCount};
    void* memory = MemoryAllocate(sizeof(SoundManager), kMemAudio, 16, __FILE__, __LINE__);
    if (memory == nullptr)
        return false;
    // Made last, on a system that is already running. Only from here on can IsRunning answer true.
    m_SoundManager.reset(::new (memory) SoundManager(m_FMODSystem));
    return true;
}

// ---------------------------------------------------------------------------
// [SECTION] Output device

bool AudioManager::InitOutputDevice()
{
    int driverCount = 0;
    if (!CheckFMODResult(m_FMODSystem.getNumDrivers(&driverCount),
                         "FMOD failed to get number of drivers ... "))
        return false;
    // A machine without an output device gets the silent output, so the rest of the start-up works
    // in the same way.
    if (driverCount == 0 || m_Settings.m_DisableAudio)
    {
        if (!CheckFMODResult(m_FMODSystem.setOutput(AudioKit::kOutputNoSound),
                             "FMOD failed to initialize nosound device ... "))
            return false;
    }
    int driver = 0;
    AudioKit::SpeakerMode driverMode = AudioKit::kSpeakerModeStereo;
    if (!CheckFMODResult(m_FMODSystem.getDriver(&driver), "FMOD failed to get driver capabilities ... ") ||
        !CheckFMODResult(m_FMODSystem.getDriverCaps(driver, nullptr, &driverMode),
                         "FMOD failed to get driver capabilities ... "))
        return false;
    m_DriverSpeakerMode = driverMode;

    m_ActiveConfiguration = Configuration{m_Settings.m_DefaultSpeakerMode, m_Settings.m_SampleRate,
                                          m_Settings.m_DSPBufferSize, m_Settings.m_VirtualVoiceCount,
                                          m_Settings.m_RealVoiceCount};
    // Lowers the mode to what the driver offers and never raises it: 6 on a driver of mode 2
    // becomes 2, while 2 on a driver of mode 6 stays 2.
    if (m_DriverSpeakerMode < m_ActiveConfiguration.speakerMode &&
        m_ActiveConfiguration.speakerMode != kSpeakerModeNeverLowered)
        m_ActiveConfiguration.speakerMode = m_DriverSpeakerMode;

    const PlayerSettings* player = GetPlayerSettingsIfExists();
    const bool overrideMusic = player != nullptr && player->overrideIPodMusic;
    const bool forRecording = player != nullptr && player->prepareIOSForRecording;
    AudioKit::DriverData driverData;
    // Recording takes precedence over overriding music. With both set the category is
    // play-and-record, while mixWithOthers is still 0 because it follows the music setting alone.
    // Without player settings the session is ambient and mixes.
    driverData.sessionCategory = forRecording    ? kSessionPlayAndRecord
                                 : overrideMusic ? kSessionSoloAmbient
                                                 : kSessionAmbient;
    driverData.forceSpeakerOutput = 0;
    driverData.mixWithOthers = overrideMusic ? 0 : 1;

    // A refused speaker mode is only a warning, since stereo is tried next. Start-up fails only if
    // stereo is refused too.
    if (m_FMODSystem.setSpeakerMode(static_cast<AudioKit::SpeakerMode>(
            m_ActiveConfiguration.speakerMode)) != AudioKit::kResultOK)
    {
        ReportLogMessage("FMOD could not set speaker mode to the one specified in the project "
                         "settings. Falling back to stereo.",
                         0, kAudioManagerFile, __LINE__, kLogModeWarning, 0);
        if (!CheckFMODResult(m_FMODSystem.setSpeakerMode(AudioKit::kSpeakerModeStereo),
                             "FMOD failed to set speaker mode ... "))
            return false;
    }

    // The kit sets length and number of buffers together, so the present number is read first and
    // handed back unchanged. With a setting of 0 the kit's own buffer size stays.
    if (m_Settings.m_DSPBufferSize != 0)
    {
        unsigned length = 0;
        int count = 0;
        if (!CheckFMODResult(m_FMODSystem.getDSPBufferSize(&length, &count),
                             "FMOD failed to get DSP Buffer size ... ") ||
            !CheckFMODResult(m_FMODSystem.setDSPBufferSize(
                                 static_cast<unsigned>(m_Settings.m_DSPBufferSize), count),
                             "FMOD failed to set DSP Buffer size ... "))
            return false;
    }

    int rate = 0;
    AudioKit::SoundFormat format = AudioKit::kSoundFormatPCMFloat;
    AudioKit::ResampleMethod resample = AudioKit::kResampleLinear;
    if (!CheckFMODResult(m_FMODSystem.getSoftwareFormat(&rate, &format, nullptr, nullptr, &resample, nullptr),
                         "FMOD failed to get driver capabilities ... "))
        return false;
    // A setting of 0 asks for the rate the kit has just reported; 48000 is requested as it stands.
    const int requestedRate = m_ActiveConfiguration.sampleRate != 0 ? m_ActiveConfiguration.sampleRate : rate;
    AudioKit::Result result =
        m_FMODSystem.setSoftwareFormat(requestedRate, format, 0, kMaxInputChannels, resample);
    // Only a rejected parameter is retried, this time with the kit's own rate. Other errors go
    // straight to the check below.
    if (result == AudioKit::kResultInvalidParam)
        result = m_FMODSystem.setSoftwareFormat(rate, format, 0, kMaxInputChannels, resample);
    if (!CheckFMODResult(result, "FMOD failed to get driver capabilities ... "))
        return false;
    // This limits the voices that are really mixed. The larger virtual count goes to init, and
    // voices beyond the real ones are tracked without being heard.
    if (!CheckFMODResult(m_FMODSystem.setSoftwareChannels(m_Settings.m_RealVoiceCount),
                         "FMOD failed to set software channel count ... "))
        return false;

    // If the device cannot be opened, a second try on the silent output keeps the audio system
    // alive, so sounds can still be played and timed unheard. Only a failure of that try ends the
    // start-up.
    if (m_FMODSystem.init(m_Settings.m_VirtualVoiceCount, 0, &driverData) != AudioKit::kResultOK)
    {
        ReportAudioError("FMOD failed to initialize the output device, attempting to initialize "
                         "the null output.",
                         __LINE__);
        m_FMODSystem.setOutput(AudioKit::kOutputNoSound);
        if (!CheckFMODResult(m_FMODSystem.init(m_Settings.m_VirtualVoiceCount, 0, &driverData),
                             "FMOD failed to initialize ... "))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// [SECTION] Master DSP

void AudioManager::RerouteMasterDSP()
{
    // Moves the kit's "SFX Reverb" units below the master group. They start as inputs of the unit
    // that the master's head feeds, beside the master group, where its units would not process
    // them. The target lies two steps down from the head, along first inputs. If a link on that
    // path is missing, the graph stays as it is.
    if (!m_FMODSystem)
        return;
    CheckFMODCall(m_FMODSystem.update(), kAudioManagerFile, __LINE__, "m_FMODSystem->update()");
    AudioKit::DSP dspMaster;
    CheckFMODCall(m_ChannelGroup_FMODMaster.getDSPHead(&dspMaster), kAudioManagerFile, __LINE__,
                  "m_ChannelGroup_FMODMaster->getDSPHead(&dspMaster)");
    if (!dspMaster)
        return;
    AudioKit::DSP dspMasterParent;
    CheckFMODCall(dspMaster.getOutput(0, &dspMasterParent, nullptr), kAudioManagerFile, __LINE__,
                  "dspMaster->getOutput(0, &dspMasterParent, NULL)");
    if (!dspMasterParent)
        return;
    AudioKit::DSP dspTarget;
    CheckFMODCall(dspMaster.getInput(0, &dspTarget, nullptr), kAudioManagerFile, __LINE__,
                  "dspMaster->getInput(0, &dspTarget, NULL)");
    if (!dspTarget)
        return;
    AudioKit::DSP first = dspTarget;
    // Cleared so that a failed call leaves it null and the test below stops. Otherwise it would
    // still hold the first unit and the reverb would be attached one step too high.
    dspTarget = AudioKit::DSP();
    CheckFMODCall(first.getInput(0, &dspTarget, nullptr), kAudioManagerFile, __LINE__,
                  "dspTarget->getInput(0, &dspTarget, NULL)");
    if (!dspTarget)
        return;
    int numInputs = 0;
    CheckFMODCall(dspMasterParent.getNumInputs(&numInputs), kAudioManagerFile, __LINE__,
                  "dspMasterParent->getNumInputs(&numInputs)");
    for (int n = 0; n < numInputs; ++n)
    {
        AudioKit::DSP dspToBeRerouted;
        if (CheckFMODCall(dspMasterParent.getInput(n, &dspToBeRerouted, nullptr), kAudioManagerFile,
                          __LINE__, "dspMasterParent->getInput(n, &dspToBeRerouted, NULL)") !=
            AudioKit::kResultOK)
            continue;
        char namebuf[256] = {};
        if (CheckFMODCall(dspToBeRerouted.getInfo(namebuf, nullptr, nullptr), kAudioManagerFile,
                          __LINE__, "dspToBeRerouted->getInfo(namebuf, NULL, NULL, NULL, NULL)") !=
            AudioKit::kResultOK)
            continue;
        if (std::strcmp(namebuf, "SFX Reverb") != 0)
            continue;
        // The arguments keep the inputs and cut the outputs: the reverb goes on receiving its
        // sends but no longer feeds the parent.
        CheckFMODCall(dspToBeRerouted.disconnectAll(false, true), kAudioManagerFile, __LINE__,
                      "dspToBeRerouted->disconnectAll(false, true)");
        CheckFMODCall(dspTarget.addInput(dspToBeRerouted, nullptr), kAudioManagerFile, __LINE__,
                      "dspTarget->addInput(dspToBeRerouted, NULL)");
        // The parent lost an input: look at the same index again.
        --n;
        // With the inputs A, reverb and B, the reverb is moved at n = 1. Two inputs remain, n
        // returns to 1, and B is looked at next instead of being skipped.
        --numInputs;
    }
}

// ---------------------------------------------------------------------------
// [SECTION] Closing and re-initialisation

void AudioManager::ReleaseGroups()
{
    // Pointers to the members, so the loop can clear the handles themselves. Null groups are
    // skipped, which lets a start-up that failed halfway be closed too. The master group is not
    // listed because it belongs to the kit and was not created here.
    AudioKit::ChannelGroup* const groups[] = {&m_ChannelGroup_FX_IgnoreVol,
                                              &m_ChannelGroup_NoFX_IgnoreVol,
                                              &m_ChannelGroup_FX_UseVol, &m_ChannelGroup_NoFX_UseVol};
    for (AudioKit::ChannelGroup* group : groups)
    {
        if (*group)
            CheckFMODCall(group->release(), kAudioManagerFile, __LINE__, "group->release()");
        *group = AudioKit::ChannelGroup();
    }
}

// Takes down everything that hangs on the system and then closes it, in the reverse direction of
// Init. The system handle stays valid, so ReloadAudioSystem can start it again; callers that are
// finished with it release it themselves.
void AudioManager::CloseFMOD()
{
    if (!m_FMODSystem)
        return;
    // Script filters save their bypass state here once they exist.
    dynamic_array<Object*> sources;
    ListObjectsOfClass(AudioSource::kClassID, sources, false);
    // Sources let go of their own channel groups before the shared ones they may be attached to
    // are released.
    for (Object* object : sources)
        static_cast<AudioSource*>(object)->ReleaseChannelGroups();
    ReleaseGroups();
    if (m_MasterDSP)
        CheckFMODCall(m_MasterDSP.release(), kAudioManagerFile, __LINE__, "m_MasterDSP->release()");
    m_MasterDSP = AudioKit::DSP();
    // Dropped after the unit, whose callbacks work through the description this handle refers to.
    // Without tracking the handle would not release the unit itself.
    m_MasterDSPDefinition.reset();
    m_ChannelGroup_FMODMaster = AudioKit::ChannelGroup();

    dynamic_array<Object*> clips;
    ListObjectsOfClass(AudioClip::kClassID, clips, false);
    // Clip sounds were created by this system and would be left dangling once it closes. The clips
    // themselves stay and load again on a reload.
    for (Object* object : clips)
        static_cast<AudioClip*>(object)->ReleaseSound();

    // Destroyed while the system it was built on is still open.
    m_SoundManager.reset();
    CheckFMODCall(m_FMODSystem.close(), kAudioManagerFile, __LINE__, "m_FMODSystem->close()");
}

// Restarts audio with the current settings while the game's objects stay alive. It does nothing
// without a system, so the first start belongs to OnAfterLoad.
void AudioManager::ReloadAudioSystem()
{
    if (!m_FMODSystem)
        return;
    CloseFMOD();
    Init();
    dynamic_array<Object*> clips;
    ListObjectsOfClass(AudioClip::kClassID, clips, false);
    // Clips come before sources, so a source that sets itself up again in OnAfterLoad can find its
    // clip's sound reloaded.
    for (Object* object : clips)
        static_cast<AudioClip*>(object)->ReloadFromDisk();
    dynamic_array<Object*> sources;
    ListObjectsOfClass(AudioSource::kClassID, sources, false);
    for (Object* object : sources)
        object->OnAfterLoad(kAfterLoadDefault);
    // Listeners and script filters restore themselves here once they exist.
    m_ConfigurationChangePending.store(true);
    // Called last, when clips and sources have been restored, so code that reacts to the change
    // does not meet them half rebuilt.
    InvokeOnAudioConfigurationChanged();
}

void AudioManager::PrepareForDelete()
{
    // The lists are emptied first, so objects that outlive the manager are no longer linked into
    // it.
    m_Sources.Clear();
    m_Listeners.Clear();
    m_ScheduledSources.Clear();
    m_Mixers.Clear();
    if (m_FMODSystem)
    {
        CloseFMOD();
        CheckFMODCall(m_FMODSystem.release(), kAudioManagerFile, __LINE__, "m_FMODSystem->release()");
        // The cleared handle tells the destructor that the system is gone and must not be closed
        // and released a second time.
        m_FMODSystem = AudioKit::System();
    }
    // Outside the test above, because the plug-in list can be filled by a query even when no
    // system was ever started.
    m_EffectDefinitions.Clear();
    GlobalGameManager::PrepareForDelete();
}
