// Audio clips: the stored form, opening the sound by load type, on-request
// loading and unloading, voices and reloading.
#include "Runtime/Audio/AudioClip.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/sound/SoundChecks.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/PersistentManager/PersistentManager.h"
#include "Runtime/Core/Transfer/TransferKinds.h"

namespace
{
const char* const kAudioClipFile = "Runtime/Audio/AudioClip";

constexpr AudioKit::Mode kHardware3DLoop = 0x32;
constexpr AudioKit::Mode kSoftware3DLoop = 0x52;
// A mono or stereo streaming clip shorter than this is loaded compressed in memory instead.
constexpr float kShortestStream = 0.5f;
// Bit in the OnAfterLoad mode that leaves the sound handle as it is.
constexpr int kLoadModeSkipSound = 0x20;

// The manager when audio can play; null when it is disabled, missing or only
// partly started.
AudioManager* RunningAudioManager()
{
    AudioManager* manager = GetAudioManager();
    if (manager == nullptr || manager->IsAudioDisabled() || !manager->IsRunning())
        return nullptr;
    return manager;
}

// A missing manager counts as disabled, but one that is only partly started does not;
// RunningAudioManager rejects both.
bool IsAudioDisabled()
{
    const AudioManager* manager = GetAudioManager();
    return manager == nullptr || manager->IsAudioDisabled();
}

// The line comes from the caller, so the log entry points at the place that reports and not at
// this helper.
void ReportClipMessage(const char* message, int mode, InstanceID clip, int line)
{
    ReportLogMessage(message, 0, kAudioClipFile, line, mode, clip);
}
} // namespace

SampleClip::SampleClip(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

// Batched deletion runs the destructor on the batch-delete thread: the sound
// was released by PrepareForDelete on the main thread, and the handle's own
// destructor only touches the sound when one is left (a clip never
// registered).
SampleClip::~SampleClip()
{
    // PrepareForDelete has normally unlinked the node already; this covers a clip that is
    // destroyed without it, which would leave a dangling entry in the list.
    m_ModifiedClipsNode.RemoveFromList();
}

void SampleClip::PrepareForDelete()
{
    NamedObject::PrepareForDelete();
    m_ModifiedClipsNode.RemoveFromList();
    m_Sound.Release();
}

int SampleClip::GetLoadState() const
{
    if (IsAudioDisabled())
        return 0;
    return m_Sound.GetLoadState();
}

// The order of the fields and the Align calls after the flags are the stored layout, so a change
// to either makes existing data unreadable. The on-demand flag is runtime state and is not stored.
template <class TransferFunction> void AudioClip::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_LoadType, "m_LoadType");
    transfer.Transfer(m_Channels, "m_Channels");
    transfer.Transfer(m_Frequency, "m_Frequency");
    transfer.Transfer(m_BitsPerSample, "m_BitsPerSample");
    transfer.Transfer(m_Length, "m_Length");
    transfer.Transfer(m_IsTrackerFormat, "m_IsTrackerFormat");
    transfer.Align();
    transfer.Transfer(m_SubsoundIndex, "m_SubsoundIndex");
    transfer.Transfer(m_PreloadAudioData, "m_PreloadAudioData");
    transfer.Transfer(m_LoadInBackground, "m_LoadInBackground");
    transfer.Transfer(m_Legacy3D, "m_Legacy3D");
    transfer.Align();
    transfer.Transfer(m_Resource, "m_Resource");
    transfer.Transfer(m_CompressionFormat, "m_CompressionFormat");
    transfer.Align();
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(AudioClip, SampleClip)

void AudioClip::PrepareForDelete()
{
    m_Sound.Release();
    SampleClip::PrepareForDelete();
}

void AudioClip::OnAfterLoad(int mode)
{
    SampleClip::OnAfterLoad(mode);
    if (mode & kLoadModeSkipSound)
        return;
    // The old sound goes first because LoadSound can return early; the clip then has no sound
    // rather than one that no longer matches its fields.
    m_Sound.Release();
    LoadSound();
}

// Turns the stored settings into a sound mode and handle flags. On false, for an unknown load
// type, handleFlags is not written and mode is incomplete, so neither may be used.
bool AudioClip::GetLoadRequest(AudioKit::Mode& mode, std::uint32_t& handleFlags) const
{
    const int format = m_CompressionFormat;
    mode = (format == 4 || format == 5 || format == 8) ? kHardware3DLoop : kSoftware3DLoop;
    std::uint32_t option = 0;
    // Tracked music is tested first, so it never gets the non-blocking mode, even when background
    // loading is set.
    if (m_IsTrackerFormat)
    {
        mode |= AudioKit::kModeAccurateTime;
        // Uses the stored load type, before the adjustments below, so a short tracked stream that
        // is moved to memory gets no per-channel flag.
        option = m_LoadType == kCompressedInMemory
                     ? static_cast<std::uint32_t>(SoundHandle::SoundPerChannel)
                     : 0u;
    }
    else if (m_LoadInBackground)
    {
        mode |= AudioKit::kModeNonBlocking;
    }

    int loadType = m_LoadType;
    // A stereo stream of length 0.4 becomes compressed in memory, while one of length 0.5 stays a
    // stream. With three or more channels, a compressed clip whose format isn't 0 becomes a stream
    // instead. The branches exclude each other, so a clip is switched once at most.
    if (m_Channels < 3)
    {
        if (loadType == kStreaming && m_Length < kShortestStream)
            loadType = kCompressedInMemory;
    }
    else if (loadType == kCompressedInMemory && format != 0)
    {
        loadType = kStreaming;
    }

    switch (loadType)
    {
        case kStreaming:
            mode |= AudioKit::kModeCreateStream;
            // An FMOD stream can only play once at a time, so each channel needs a sound of its
            // own.
            handleFlags = SoundHandle::SoundPerChannel;
            return true;
        case kCompressedInMemory:
            mode |= AudioKit::kModeCreateCompressedSample;
            handleFlags = option;
            return true;
        case kDecompressOnLoad:
            mode |= AudioKit::kModeCreateSample;
            handleFlags = option;
            return true;
        default:
            return false;
    }
}

// Does nothing when audio isn't running, the clip has no source, or it is neither preloaded nor
// requested by LoadAudioData. Callers get no result and must look at the handle.
void AudioClip::LoadSound()
{
    AudioManager* manager = RunningAudioManager();
    if (manager == nullptr || (!m_PreloadAudioData && !m_LoadedOnDemand) ||
        m_Resource.m_Source.empty())
        return;
    // This only reports; the load goes on and blocks.
    if (m_IsTrackerFormat && m_LoadInBackground)
        ReportClipMessage("At present background loading of tracked music files is not supported "
                          "and will therefore block the system. Consider changing the load type "
                          "of the AudioClip such that it is loaded when the scene is initialized.",
                          kLogModeError, GetInstanceID(), __LINE__);
    AudioKit::Mode mode = 0;
    std::uint32_t handleFlags = 0;
    if (!GetLoadRequest(mode, handleFlags))
        return;
    m_Sound = manager->GetSoundManager()->GetHandle(m_Resource, m_SubsoundIndex, mode, handleFlags,
                                                    PPtr<SampleClip>(GetInstanceID()), false);
}

// True means the request was accepted or audio is disabled, not that the data is ready;
// GetLoadState tells that. A preloaded or already requested clip returns false.
bool AudioClip::LoadAudioData()
{
    if (IsAudioDisabled())
        return true;
    if (m_PreloadAudioData || m_LoadedOnDemand)
        return false;
    // Must be set before LoadSound, which ignores a clip that is neither preloaded nor requested.
    m_LoadedOnDemand = true;
    LoadSound();
    if (AudioManager* manager = RunningAudioManager())
        manager->GetSoundManager()->RegisterModifiedClip(this);
    return true;
}

bool AudioClip::UnloadAudioData()
{
    if (IsAudioDisabled())
        return true;
    if (m_PreloadAudioData)
    {
        ReportClipMessage("Currently only clips that are not pre-loaded can be unloaded via "
                          "UnloadAudioData().",
                          kLogModeError, GetInstanceID(), __LINE__);
        return false;
    }
    // Nothing was requested, so there is nothing to unload; a second unload in a row ends here.
    if (!m_LoadedOnDemand)
        return false;
    if (m_Sound)
    {
        const int state = m_Sound.GetLoadState();
        // A sound still loading only causes a warning; the unload goes on.
        if (state != SoundHandle::Loaded && state != SoundHandle::Failed)
            ReportClipMessage("Dynamically unloading a sound that hasn't finished loading yet. If "
                              "you see this message a lot, some scripts may be doing too many "
                              "dynamic load/unload operations which will negatively affect "
                              "performance.",
                              kLogModeWarning, GetInstanceID(), __LINE__);
    }
    // With the flag cleared, a later CreateChannel can't load the sound again until LoadAudioData
    // is called.
    m_LoadedOnDemand = false;
    if (AudioManager* manager = RunningAudioManager())
        manager->GetSoundManager()->UnloadDynamicClip(this);
    else
        m_ModifiedClipsNode.RemoveFromList();
    return true;
}

// Returns an empty channel when audio isn't running. A start tick of 0 means no delayed start.
SoundChannel AudioClip::CreateChannel(bool paused, std::uint64_t startTick)
{
    if (RunningAudioManager() == nullptr)
        return SoundChannel();
    // Tries once more for a clip whose sound isn't there yet, for example because audio wasn't
    // running when it was loaded.
    if (!m_Sound || m_Sound.GetInstance() == nullptr)
        LoadSound();
    SoundChannel channel = m_Sound.CreateChannel(paused);
    if (channel && startTick != 0)
    {
        // FMOD takes the 64-bit clock value as two halves, high first: tick 0x100000002 is passed
        // as 1 and 2. If the call fails, the error is reported and the channel is still returned,
        // without the delay.
        const AudioKit::Result result =
            channel->setDelay(AudioKit::kDelayDSPClockStart, static_cast<std::uint32_t>(startTick >> 32),
                              static_cast<std::uint32_t>(startTick));
        if (result != AudioKit::kResultOK)
            ReportFMODCallError(kAudioClipFile, __LINE__,
                                "channel->setDelay (FMOD_DELAYTYPE_DSPCLOCK_START, "
                                "Orvix_HiWord(startTime), Orvix_LoWord(startTime))",
                                result);
    }
    return channel;
}

void AudioClip::ReloadFromDisk()
{
    // Unlinked first, and even without a persistent manager, so a reloaded clip no longer counts
    // as modified.
    m_ModifiedClipsNode.RemoveFromList();
    if (PersistentManager* persistent = GetPersistentManagerPtr())
        persistent->ReloadFromDisk(*this);
}
