// The audio manager's running side: the source, listener and mixer lists, the
// frame and fixed-step updates, pause, DSP-clock scheduled starts, device
// changes and the configuration-changed notification.
//
// [SECTION] Lists
// [SECTION] Updates
// [SECTION] Pause
// [SECTION] Scheduled starts
// [SECTION] Device changes and the notification
#include "Runtime/Audio/AudioManager.h"

#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/mixer/audiomixerruntime.h"
#include "Runtime/Audio/sound/SoundChecks.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <cstdio>
#include <string>

namespace
{
// Passed with __LINE__ to the kit checks and log messages below, so a report names this module and
// the failing line.
const char* const kAudioUpdateFile = "Runtime/Audio/AudioManager";
} // namespace

// ---------------------------------------------------------------------------
// [SECTION] Lists

void AudioManager::AddAudioSource(AudioSourceLinks& source)
{
    m_Sources.PushBack(source.m_ActiveNode);
}

// Leaves both lists. A node left in the scheduled list would make the next ProcessScheduledSources
// put the source back among the active ones.
void AudioManager::RemoveAudioSource(AudioSourceLinks& source)
{
    source.m_ScheduledNode.RemoveFromList();
    source.m_ActiveNode.RemoveFromList();
}

void AudioManager::ScheduleSource(AudioSourceLinks& source, double delay)
{
    // Unlinking first lets a source be scheduled again before its start was processed: it moves to
    // the back with the new delay and is not linked twice.
    source.m_ScheduledNode.RemoveFromList();
    source.m_ScheduledDelay = delay;
    m_ScheduledSources.PushBack(source.m_ScheduledNode);
}

// Cancels only a start that is still waiting. Once ProcessScheduledSources has run, the delay is
// already on the voice and the source is active; neither is undone here.
void AudioManager::UnscheduleSource(AudioSourceLinks& source)
{
    source.m_ScheduledNode.RemoveFromList();
}

void AudioManager::AddAudioListener(SoundListNode<AudioListener>& listener)
{
    m_Listeners.PushBack(listener);
}

void AudioManager::RemoveAudioListener(SoundListNode<AudioListener>& listener)
{
    listener.RemoveFromList();
}

// Listeners are appended, so the back is the newest. When that one is removed, the one added
// before it becomes current again.
AudioListener* AudioManager::GetAudioListener() const
{
    return m_Listeners.Back();
}

// ---------------------------------------------------------------------------
// [SECTION] Updates

void AudioManager::Update()
{
    if (!IsRunning())
        return;
    // Mixers move their values by the frame's time; listeners send their
    // attributes before the sources measure against them.
    const TimeManager* time = GetTimeManager();
    // Without a time manager the mixers are still updated, with a step of 0 seconds.
    const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    m_Mixers.ForEach([&](AudioMixer* mixer) { mixer->Update(deltaTime); });
    // Runs before the walk over the active sources, so a source started here also gets its Update
    // in this same frame.
    ProcessScheduledSources();
    m_Listeners.ForEach([](AudioListener* listener) { listener->Update(); });
    m_Sources.ForEach(
        [](AudioSourceLinks* links)
        {
            if (links->m_Source != nullptr)
                links->m_Source->Update();
        });

    // Publishes the mixer rate and the run and pause bits to the state shared with the DSP code.
    // If the format query fails, the last stored rate stays.
    AudioDSPSharedState& shared = GetAudioDSPSharedState();
    int rate = 0;
    if (m_FMODSystem.getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr) ==
        AudioKit::kResultOK)
        shared.m_SampleRate.store(static_cast<std::uint32_t>(rate), std::memory_order_relaxed);
    std::uint32_t flags = shared.m_Flags.load(std::memory_order_relaxed);
    // Clears just the two bits this method owns and rebuilds them from the current state; other
    // bits in the word are carried over.
    flags &= ~(AudioDSPSharedState::kFlagRunning | AudioDSPSharedState::kFlagPlayerPaused);
    flags |= AudioDSPSharedState::kFlagRunning;
    if (m_IsPlayerPaused)
        flags |= AudioDSPSharedState::kFlagPlayerPaused;
    shared.m_Flags.store(flags, std::memory_order_relaxed);

    CheckFMODCall(m_FMODSystem.update(), kAudioUpdateFile, __LINE__, "m_FMODSystem->update()");
    // The exchange takes the request and clears it in one step, so several failed device switches
    // since the last update cause one reload. It comes after the kit update, when this frame's
    // work on the old system is done.
    if (m_ResetRequested.exchange(false))
        ReloadAudioSystem();
    InvokeOnAudioConfigurationChanged();
}

void AudioManager::FixedUpdate()
{
    if (!IsRunning())
        return;
    m_Listeners.ForEach([](AudioListener* listener) { listener->FixedUpdate(); });
    m_Sources.ForEach(
        [](AudioSourceLinks* links)
        {
            if (links->m_Source != nullptr)
                links->m_Source->FixedUpdate();
        });
}

// Joins the two 32-bit halves: high 1 and low 5 give 4294967301. A result of 0 also stands for no
// system or a failed query. It tests the system handle, not IsRunning, so it works on a partly
// started manager too.
std::uint64_t AudioManager::GetDSPClock() const
{
    if (!m_FMODSystem)
        return 0;
    unsigned high = 0;
    unsigned low = 0;
    if (m_FMODSystem.getDSPClock(&high, &low) != AudioKit::kResultOK)
        return 0;
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

void AudioManager::UpdateListenerAttributes(const AudioKit::Vector& position,
                                            const AudioKit::Vector& velocity,
                                            const AudioKit::Vector& up,
                                            const AudioKit::Vector& forward)
{
    if (!IsRunning())
        return;
    // The kit call takes forward before up, while this method takes up before forward. All four
    // are the same type, so the compiler would not catch a swap.
    CheckFMODCall(m_FMODSystem.set3DListenerAttributes(0, &position, &velocity, &forward, &up),
                  kAudioUpdateFile, __LINE__,
                  "m_FMODSystem->set3DListenerAttributes(0, &pos, &vel, &forward, &up)");
}

void AudioManager::UpdateRouting()
{
    if (!IsRunning())
        return;
    m_Sources.ForEach(
        [](AudioSourceLinks* links)
        {
            if (links->m_Source != nullptr)
                links->m_Source->UpdateOutputRouting();
        });
    m_Mixers.ForEach([](AudioMixer* mixer) { mixer->ReconnectOutput(); });
}

// ---------------------------------------------------------------------------
// [SECTION] Pause

void AudioManager::SetPause(bool pause)
{
    if (pause == m_IsPaused)
        return;
    // Stored before the sources are told, because IsPaused reads it. While the manager is not
    // running the flag is still kept, though no source is notified.
    m_IsPaused = pause;
    UpdatePauseState();
}

void AudioManager::SetPlayerPause(bool pause)
{
    if (pause == m_IsPlayerPaused)
        return;
    m_IsPlayerPaused = pause;
    UpdatePauseState();
}

// The player pause overrides the source flag. With only m_IsPaused set, flags 0 give true and
// flags 1 give false; with m_IsPlayerPaused set, both give true.
bool AudioManager::IsPaused(int sourceFlags) const
{
    return m_IsPlayerPaused || (m_IsPaused && (sourceFlags & 1) == 0);
}

// Reaches active sources only. One that is merely scheduled gets its pause state when
// ProcessScheduledSources handles it.
void AudioManager::UpdatePauseState()
{
    if (!IsRunning())
        return;
    m_Sources.ForEach(
        [](AudioSourceLinks* links)
        {
            if (links->m_Source != nullptr)
                links->m_Source->UpdatePauseState();
        });
}

// ---------------------------------------------------------------------------
// [SECTION] Scheduled starts

void AudioManager::ProcessScheduledSources()
{
    if (!IsRunning())
        return;
    // Read once for the whole pass, so sources scheduled with equal delays get the same start tick
    // and begin together.
    const std::uint64_t clock = GetDSPClock();
    m_ScheduledSources.ForEach(
        [&](AudioSourceLinks* scheduled)
        {
            AudioSourceLinks& links = *scheduled;
            if (links.m_ScheduledDelay != 0.0)
            {
                int rate = 0;
                m_FMODSystem.getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
                // The stored delay is negative, so negating it gives a time ahead. With a delay of
                // -0.5 and a rate of 48000, the tick is the clock plus 24000. The kit takes it as
                // a high and a low 32-bit half.
                const std::uint64_t tick =
                    clock + static_cast<std::uint64_t>(-links.m_ScheduledDelay * rate);
                if (SoundChannelInstance* voice = links.m_MainChannel.Get())
                    CheckFMODCall(voice->setDelay(AudioKit::kDelayDSPClockStart,
                                                  static_cast<std::uint32_t>(tick >> 32),
                                                  static_cast<std::uint32_t>(tick)),
                                  kAudioUpdateFile, __LINE__,
                                  "m_Channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, hi, lo)");
                // Set even when there is no main voice to take the delay. An undelayed start
                // leaves the flag untouched.
                links.m_HasScheduledStart = true;
            }
            // A source that is already active keeps its place in the list.
            if (!links.m_ActiveNode.IsInList())
                m_Sources.PushBack(links.m_ActiveNode);
            if (links.m_Source != nullptr)
            {
                // Comes after setDelay, so the start tick is on the voice before the source
                // applies its pause state.
                links.m_Source->UpdateSpatialState();
                links.m_Source->UpdatePauseState();
            }
        });
    // Emptied after the walk, so each start is processed once and no node is unlinked during the
    // iteration.
    m_ScheduledSources.Clear();
}

// ---------------------------------------------------------------------------
// [SECTION] Device changes and the notification

AudioKit::Result AudioManager::ResetOnDeviceChange(AudioKit::System system,
                                                   AudioKit::SystemCallbackType type, void*, void*)
{
    if (type != AudioKit::kSystemCallbackDeviceListChanged)
        return AudioKit::kResultOK;
    int drivers = 0;
    const AudioKit::Result counted = system.getNumDrivers(&drivers);
    // With no drivers left there is nothing to select, so no change is flagged and scripts are not
    // notified.
    if (counted != AudioKit::kResultOK || drivers == 0)
        return counted;
    const AudioKit::Result selected = system.setDriver(0);
    AudioManager* manager = GetAudioManager();
    if (manager != nullptr)
    {
        // Only atomic flags are set here, since the kit may call from any thread. The reload and
        // the script call wait for Update on the main thread.
        manager->m_ConfigurationChangePending.store(true);
        manager->m_DeviceWasChanged.store(true);
    }
    if (selected != AudioKit::kResultOK)
    {
        char message[512];
        std::snprintf(message, sizeof(message),
                      "Default audio device was changed, but the audio system failed to "
                      "initialize it (%s). Attempting to reset sound system.",
                      FMODErrorString(selected));
        ReportLogMessage(message, 0, kAudioUpdateFile, __LINE__, kLogModeWarning, 0);
        if (manager != nullptr)
            manager->m_ResetRequested.store(true);
    }
    return selected;
}

void AudioManager::InvokeOnAudioConfigurationChanged()
{
    // The flag is taken before the script runs, so a change raised during the handler is kept for
    // a later call and not lost.
    if (!m_ConfigurationChangePending.exchange(false))
        return;
    const bool deviceWasChanged = m_DeviceWasChanged.exchange(false);
    // Counts nested calls. The outermost sees 0 and a call from within its handler sees 1, and
    // both reach the script; a third level sees 2 and logs the error instead.
    const int depthBefore = m_ConfigurationChangeDepth++;
    if (depthBefore < 2)
    {
        ScriptingInvocation invocation("OrvixEngine.dll", "OrvixEngine", "AudioSettings",
                                       "InvokeOnAudioConfigurationChanged");
        if (!invocation.m_Method.IsNull())
        {
            invocation.Arguments().AddBoolean(deviceWasChanged);
            invocation.CheckAndInvoke();
        }
    }
    else
    {
        ReportLogMessage("It appears that OnAudioConfigurationChanged is being called recursively "
                         "and therefore the calls have been aborted after two recursions. Use the "
                         "deviceWasChanged argument to only call AudioSettings.SetConfiguration in "
                         "response to device changes.",
                         0, kAudioUpdateFile, __LINE__, kLogModeError, 0);
    }
    // Runs on both branches, balancing the increment, so an aborted call does not block later
    // notifications.
    --m_ConfigurationChangeDepth;
}
