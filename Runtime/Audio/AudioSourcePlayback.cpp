// AudioSource playback: the main voice started at the manager's next update
// (at once or on the DSP clock), one-shot voices, stop, pause, the playing
// test and the playback time. Voices tell the source when they leave
// (RemoveChannel). Main thread.
#include "Runtime/Audio/AudioSource.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/sound/SoundChecks.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Scene/Transform/Transform.h"

#include <algorithm>
#include <cmath>

namespace
{
const char* const kAudioSourcePlaybackFile = "Runtime/Audio/AudioSource";

// Null both when no manager exists and when it is not running, so callers need one test before
// they touch the kit.
AudioManager* RunningAudioManagerForSource()
{
    AudioManager* manager = GetAudioManager();
    return manager != nullptr && manager->IsRunning() ? manager : nullptr;
}

// Seconds to a non-negative integer count: a negative float converted to
// unsigned is undefined, so it is clamped first.
std::uint32_t SecondsToCount(float seconds, float unitsPerSecond)
{
    // The product is formed in double, so long times keep whole units, and trunc drops the
    // fraction: 1.5 s at 44100 gives 66150, 0.0129 s at 1000 gives 12.
    const double units = std::trunc(static_cast<double>(seconds) * unitsPerSecond);
    // The negated comparison also catches NaN, which fails every comparison, so it ends at 0 like
    // zero and negative times.
    if (!(units > 0.0))
        return 0;
    // Saturates at the top, since converting a double too large for 32 bits is undefined as well;
    // positive infinity ends here.
    return units >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(units);
}
} // namespace

AudioClip* AudioSource::GetAudioClip() const
{
    return m_audioClip.Get();
}

// Shared gate of Play and PlayOneShot. False means there is no usable audio or the source is not
// added to the manager. A null clip passes, because Play can fall back to a script filter. A load
// is requested only from load state 0.
bool AudioSource::PreparePlayback(AudioClip* clip)
{
    AudioManager* manager = GetAudioManager();
    if (manager == nullptr || manager->IsAudioDisabled())
        return false;
    if (!IsAddedToManager())
    {
        ReportSourceWarning("Can not play a disabled audio source", __LINE__);
        return false;
    }
    EnsureChannelGroups();
    // A mixer group would be activated here; no mixer-group class exists, so
    // OutputAudioMixerGroup never resolves.
    if (clip != nullptr && clip->GetLoadState() == 0)
        clip->LoadAudioData();
    return true;
}

// A paused main voice is resumed where it stands and the delay is ignored; one that is not paused
// is stopped and replaced. A new voice comes from the clip or, without a clip, from a filter unit,
// and both kinds share the setup at the end.
void AudioSource::Play(double delay)
{
    AudioClip* clip = GetAudioClip();
    if (!PreparePlayback(clip))
        return;
    // PreparePlayback lets a manager through that exists but is not running, so this second test
    // is needed before the kit is used.
    AudioManager* manager = RunningAudioManagerForSource();
    if (manager == nullptr)
        return;

    if (SoundChannelInstance* voice = m_Links.m_MainChannel.Get())
    {
        voice->setChannelGroup(m_dryGroup);
        if (voice->m_Paused)
        {
            // Paused (or not started yet): resume where it is.
            ApplySettings();
            // Must be cleared before UpdatePauseState, which derives the voice's pause from this
            // flag and the global pause; under a global pause the voice stays held.
            m_SourcePaused = false;
            UpdatePauseState();
            return;
        }
        // One-shots keep sounding: only the main voice and its pending scheduled start are
        // dropped.
        Stop(false);
    }

    if (clip != nullptr)
    {
        m_Links.m_MainChannel = clip->CreateChannel(true, 0);
        if (!m_Links.m_MainChannel)
            return;
        // The back link through which the voice reports its end to RemoveChannel.
        m_Links.m_MainChannel->m_Source = this;
    }
    else
    {
        // A source without a clip plays its first script filter as a
        // generator.
        std::vector<AudioKit::DSP> units;
        if (!CollectFilterDSPs(true, units))
        {
            char message[512];
            std::snprintf(message, sizeof(message),
                          "Only custom filters can be played. Please add a custom filter or an audioclip to "
                          "the audiosource (%s).",
                          GetName());
            ReportLogMessage(message, 0, kAudioSourcePlaybackFile, __LINE__, kLogModeWarning, 0);
            return;
        }
        const AudioKit::DSP unit = units.front();
        AudioCustomFilter* filter =
            FilterOfDSP(unit, kAudioSourcePlaybackFile, __LINE__, "dsp->getUserData((void**)&filter)");
        if (filter == nullptr)
            return;
        // Tested before m_PlayingSource is written, so a refusal leaves the filter as it was.
        if (filter->m_Listener != nullptr)
        {
            ReportSourceWarning(kFilterTakenWarning, __LINE__);
            return;
        }
        filter->m_PlayingSource = this;
        m_PlayingDSP = unit;
        // The unit leaves the chain it sits in before playDSP makes it the source of a channel.
        // ApplyFilters later skips m_PlayingDSP, so it is not put into the wet group as well.
        CheckFMODCall(unit.remove(), kAudioSourcePlaybackFile, __LINE__, "m_PlayingDSP->remove()");
        AudioKit::System system = manager->GetFMODSystem();
        AudioKit::Channel channel;
        // With -1 the kit picks a free channel, and true starts it paused, so mode, frequency,
        // group and position are in place before anything sounds.
        const AudioKit::Result played = system.playDSP(-1, unit, true, &channel);
        if (played == AudioKit::kResultChannelAlloc)
        {
            ReportSourceWarning("Ran out of virtual channels. Sound will not be played.", __LINE__);
            return;
        }
        if (played != AudioKit::kResultOK)
        {
            char message[512];
            std::snprintf(message, sizeof(message), "Sound could not be played. FMOD Error: %s",
                          FMODErrorString(played));
            ReportLogMessage(message, 0, kAudioSourcePlaybackFile, __LINE__, kLogModeError, GetInstanceID());
            return;
        }
        CheckFMODCall(channel.setMode(AudioKit::kModeLoopNormal | AudioKit::kMode3D | AudioKit::kModeSoftware),
                      kAudioSourcePlaybackFile, __LINE__, "fmodChannel->setMode (mode)");
        // A generator has no sound to take a rate from, so it runs at the mixer's own rate: with a
        // 48000 Hz mixer the frequency is 48000.
        int sampleRate = 0;
        CheckFMODCall(system.getSoftwareFormat(&sampleRate, nullptr, nullptr, nullptr, nullptr, nullptr),
                      kAudioSourcePlaybackFile, __LINE__,
                      "GetAudioManager().GetFMODSystem()->getSoftwareFormat(&samplerate, NULL, NULL, NULL, NULL, "
                      "NULL)");
        CheckFMODCall(channel.setFrequency(static_cast<float>(sampleRate)), kAudioSourcePlaybackFile, __LINE__,
                      "fmodChannel->setFrequency(samplerate)");
        // Wraps the raw kit channel in a voice without a sound, so the code below treats
        // generators and clips alike.
        m_Links.m_MainChannel = SoundChannel::Create(SoundHandle(), true);
        SoundChannelInstance* generator = m_Links.m_MainChannel.Get();
        if (generator == nullptr)
            return;
        generator->SetFMODChannel(channel);
        generator->m_Source = this;
    }

    // The dereference relies on both branches having returned early when they got no voice.
    SoundChannelInstance& voice = *m_Links.m_MainChannel.Get();
    voice.setChannelGroup(m_dryGroup);
    ApplyFilters();
    ApplySettings();
    m_SourcePaused = false;
    // The start sample is the one SetTime last stored; playing does not reset it, so later plays
    // begin there too.
    voice.SetPositionPCM(m_StartSample);
    // Comes last, so the manager receives a voice whose group, settings and position are already
    // applied.
    manager->ScheduleSource(m_Links, delay);
}

// Adds a voice beside the main one, so repeated calls overlap instead of cutting each other off.
// It does not go through ScheduleSource: the source is registered and the pause lifted right here,
// without a delay.
void AudioSource::PlayOneShot(AudioClip& clip, float volumeScale)
{
    if (!PreparePlayback(&clip))
        return;
    AudioManager* manager = RunningAudioManagerForSource();
    if (manager == nullptr)
        return;
    SoundChannel channel = clip.CreateChannel(true, 0);
    SoundChannelInstance* voice = channel.Get();
    if (voice == nullptr)
        return;
    voice->m_Flags |= 1u;
    voice->m_OneShotVolumeScale = volumeScale;
    voice->UpdateVolume();
    // The record leaves m_OneShots when its voice ends, so the voice must not loop.
    voice->SetLoop(false);
    voice->m_Source = this;
    ApplyFilters();
    if (m_dryGroup)
        voice->setChannelGroup(m_dryGroup);
    const Vector3f position = GetWorldPosition();
    const AudioKit::Vector kitPosition{position.x, position.y, position.z};
    // A null velocity leaves the kit's value alone; UpdateChannel3D supplies one below.
    voice->set3DAttributes(&kitPosition, nullptr);
    // Listed before ApplySettings and UpdatePauseState run, so the new voice already belongs to
    // the source by then.
    m_OneShots.push_back(OneShot{channel});
    ApplySettings();
    // The voice is looked up again, since the handle may have become empty during the calls above.
    if (SoundChannelInstance* live = channel.Get())
        UpdateChannel3D(*live);
    manager->AddAudioSource(m_Links);
    // The flag is one per source, so a one-shot also lifts the pause of the main voice.
    m_SourcePaused = false;
    UpdatePauseState();
}

// Ends the main voice, and the one-shots only on request. The cleanup at the end depends on no
// one-shot being left, not on whether a main voice was there.
void AudioSource::Stop(bool stopOneShots)
{
    m_Links.m_HasScheduledStart = false;
    if (SoundChannelInstance* voice = m_Links.m_MainChannel.Get())
    {
        // Stopping can lead back into RemoveChannel, which empties m_MainChannel; the handle is
        // therefore read again below instead of reusing this pointer.
        voice->Stop();
        // A voice that is still there (waiting for its sound) is dropped here.
        if (SoundChannelInstance* remaining = m_Links.m_MainChannel.Get())
            remaining->m_Source = nullptr;
        m_Links.m_MainChannel = SoundChannel();
    }
    if (stopOneShots && !m_OneShots.empty())
    {
        // The records leave the list through RemoveChannel while their voices
        // stop, so the voices are collected first.
        AssertIsMainThread("SoundChannelStopList::~SoundChannelStopList()");
        std::vector<SoundChannel> stopList;
        stopList.reserve(m_OneShots.size());
        for (const OneShot& oneShot : m_OneShots)
        {
            // Keeps each voice once, even if two records name it.
            if (std::find(stopList.begin(), stopList.end(), oneShot.channel) == stopList.end())
                stopList.push_back(oneShot.channel);
        }
        for (const SoundChannel& channel : stopList)
        {
            // Asked again for each entry, because an earlier Stop in this loop may have ended this
            // voice too.
            if (SoundChannelInstance* voice = channel.Get())
                voice->Stop();
        }
        // Records whose voices were already gone are dropped too.
        m_OneShots.remove_if([](const OneShot& oneShot) { return !oneShot.channel; });
    }
    // Gives up the claim Play took on the filter: the unit is detached, the filter forgets this
    // source, and clearing m_PlayingDSP ends the exception made for it in ApplyFilters.
    if (m_PlayingDSP)
    {
        CheckFMODCall(m_PlayingDSP.remove(), kAudioSourcePlaybackFile, __LINE__, "m_PlayingDSP->remove()");
        if (AudioCustomFilter* filter = FilterOfDSP(m_PlayingDSP, kAudioSourcePlaybackFile, __LINE__,
                                                    "m_PlayingDSP->getUserData((void**)&filter)"))
            filter->m_PlayingSource = nullptr;
        m_PlayingDSP = AudioKit::DSP();
    }
    // Remaining one-shots still sound through the wet group's filters, so the units stay attached
    // and the source stays registered until none is left.
    if (m_OneShots.empty())
    {
        std::vector<AudioKit::DSP> units;
        CollectFilterDSPs(false, units);
        for (const AudioKit::DSP& unit : units)
            CheckFMODCall(unit.remove(), kAudioSourcePlaybackFile, __LINE__, "dsp->remove()");
        if (AudioManager* manager = GetAudioManager())
            manager->RemoveAudioSource(m_Links);
    }
}

// Only records the request; UpdatePauseState combines it with the global pause.
void AudioSource::Pause()
{
    m_SourcePaused = true;
    UpdatePauseState();
}

void AudioSource::UnPause()
{
    m_SourcePaused = false;
    UpdatePauseState();
}

// A voice is held when either the manager or the source is paused. The clock of a global pause is
// also tracked here, so that a scheduled start can be moved by the time it lasted; the source's
// own pause does not move it.
void AudioSource::UpdatePauseState()
{
    AudioManager* manager = GetAudioManager();
    const bool globalPaused = manager != nullptr && manager->IsPaused(0);
    if (globalPaused)
    {
        // Zero means no global pause is being tracked. Storing the clock only then keeps the
        // beginning of the pause when this runs again during it.
        if (m_PausedDSPClock == 0)
            m_PausedDSPClock = manager->GetDSPClock();
    }
    else if (m_PausedDSPClock != 0)
    {
        SoundChannelInstance* voice = m_Links.m_MainChannel.Get();
        if (m_Links.m_HasScheduledStart && voice != nullptr && manager != nullptr)
        {
            // The start moves back by the time spent paused; the sum carries
            // from the low word into the high word.
            std::uint32_t high = 0;
            std::uint32_t low = 0;
            voice->getDelay(AudioKit::kDelayDSPClockStart, &high, &low);
            const std::uint64_t start = (static_cast<std::uint64_t>(high) << 32) | low;
            // A start at 60000, a pause noted at 10000 and a clock now at 34000 give 84000. With a
            // low word of 0xFFFFFFF0 and 32 ticks paused, the low word becomes 0x10 and the high
            // word grows by one.
            const std::uint64_t shifted = start + (manager->GetDSPClock() - m_PausedDSPClock);
            voice->setDelay(AudioKit::kDelayDSPClockStart, static_cast<std::uint32_t>(shifted >> 32),
                            static_cast<std::uint32_t>(shifted));
        }
        // Reset even when there was no start to move, so the next global pause is timed afresh.
        m_PausedDSPClock = 0;
    }
    const bool paused = globalPaused || m_SourcePaused;
    ForEachChannel(
        [paused](SoundChannelInstance& voice, bool)
        {
            voice.m_Paused = paused;
            voice.UpdatePauseState();
        });
}

// A pending schedule, a one-shot or a live main voice counts as playing unless the source itself
// is paused. A global pause alone does not make the answer false.
bool AudioSource::IsPlaying() const
{
    if (m_Links.m_ScheduledNode.IsInList() && !m_SourcePaused)
        return true;
    if (!m_OneShots.empty() && !m_SourcePaused)
        return true;
    const SoundChannelInstance* voice = m_Links.m_MainChannel.Get();
    if (voice == nullptr)
        return false;
    bool playing = false;
    if (voice->isPlaying(&playing) != AudioKit::kResultOK)
        return false;
    // A live main voice counts as playing before its kit channel exists.
    if (!m_SourcePaused)
        return true;
    // Reached only while the source is paused: the kit must then report sound from a voice not
    // marked as paused.
    return playing && !voice->m_Paused;
}

// Without a main voice this is the stored start: sample 22050 of a 44100 Hz clip gives 0.5. The
// frequency test prevents a division by zero.
float AudioSource::GetTime() const
{
    if (const SoundChannelInstance* voice = m_Links.m_MainChannel.Get())
    {
        std::uint32_t milliseconds = 0;
        voice->GetPositionMS(&milliseconds);
        return static_cast<float>(milliseconds) / 1000.0f;
    }
    const AudioClip* clip = GetAudioClip();
    if (clip == nullptr || clip->GetFrequency() <= 0)
        return 0.0f;
    return static_cast<float>(m_StartSample) / static_cast<float>(clip->GetFrequency());
}

// Moves a live voice and also stores the start for later plays. For a 44100 Hz clip, 2.5 seconds
// become 2500 ms and start sample 110250; without a clip the start is 0.
void AudioSource::SetTime(float seconds)
{
    if (SoundChannelInstance* voice = m_Links.m_MainChannel.Get())
        voice->SetPositionMS(SecondsToCount(seconds, 1000.0f));
    const AudioClip* clip = GetAudioClip();
    m_StartSample = clip != nullptr ? SecondsToCount(seconds, static_cast<float>(clip->GetFrequency())) : 0;
}

void AudioSource::SetAudioClip(AudioClip* clip)
{
    const InstanceID id = clip != nullptr ? clip->GetInstanceID() : kInstanceIDNone;
    // Comparing IDs means that assigning the same clip again does not interrupt playback.
    if (id == m_audioClip.GetInstanceID())
        return;
    Stop(true);
    m_audioClip = PPtr<AudioClip>(clip);
}

// Reads the dry group, so the samples are taken before the script filters in the wet group.
// Without a dry group the buffer is filled with silence instead of being left unwritten.
void AudioSource::GetOutputData(float* samples, int sampleCount, int channelOffset)
{
    if (samples == nullptr || sampleCount <= 0)
        return;
    if (!m_dryGroup)
    {
        std::fill(samples, samples + sampleCount, 0.0f);
        return;
    }
    CheckFMODCall(m_dryGroup.getWaveData(samples, sampleCount, channelOffset), kAudioSourcePlaybackFile,
                  __LINE__, "m_dryGroup->getWaveData (samples, numSamples, channelOffset)");
}

// Also runs from within Stop, while a voice is being stopped. The leaving voice is matched by
// pointer against the main voice first, then against the one-shots; an unknown voice changes
// nothing.
void AudioSource::RemoveChannel(const SoundChannel& channel)
{
    SoundChannelInstance* leaving = channel.Get();
    if (leaving == nullptr)
        return;
    if (leaving == m_Links.m_MainChannel.Get())
    {
        m_Links.m_MainChannel = SoundChannel();
        m_Links.m_HasScheduledStart = false;
        // Leaving the manager altogether is left to Stop, since one-shots may still be sounding
        // here.
        if (AudioManager* manager = GetAudioManager())
            manager->UnscheduleSource(m_Links);
        return;
    }
    m_OneShots.remove_if([leaving](const OneShot& oneShot) { return oneShot.channel.Get() == leaving; });
}

// Play refuses a source that is not added, so IsAddedToManager must already hold when this is
// called.
void AudioSource::AddToManager()
{
    if (m_PlayOnAwake)
        Play(0.0);
}

// The groups are not kept while the source is out of the manager; EnsureChannelGroups makes new
// ones at the next play.
void AudioSource::RemoveFromManager()
{
    Stop(true);
    ReleaseChannelGroups();
}
