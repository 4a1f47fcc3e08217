/*
 * Runs a script component's audio callback on blocks of sound inside the kit's mixer. The main
 * thread makes and releases the unit, while the mixer thread enters through the static read
 * callback; the two meet through the unit's user data, which is the filter object itself. A block
 * is copied into a managed array under the buffer cache's mutex, handed to the script and copied
 * back. Whenever a step on that path can't be done, the input goes through unchanged, so the sound
 * continues without the script.
 */
#include "Runtime/Audio/AudioCustomFilter.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/ScriptBufferCache.h"
#include "Runtime/Audio/sound/SoundChecks.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"

#include <cstring>

namespace
{
const char* const kAudioCustomFilterFile = "Runtime/Audio/AudioCustomFilter";

// The block passes unchanged: the kit hands the callback a silent output.
AudioKit::Result PassThrough(const float* in, float* out, std::size_t count)
{
    std::memcpy(out, in, count * sizeof(float));
    return AudioKit::kResultOK;
}
} // namespace

AudioCustomFilter* FilterOfDSP(AudioKit::DSP dsp, const char* file, int line, const char* callText)
{
    void* userData = nullptr;
    if (CheckFMODCall(dsp.getUserData(&userData), file, line, callText) != AudioKit::kResultOK)
        return nullptr;
    return static_cast<AudioCustomFilter*>(userData);
}

AudioCustomFilter::AudioCustomFilter(MonoBehaviour* behaviour) : m_ScriptComponent(behaviour)
{
    Init();
}

AudioCustomFilter::~AudioCustomFilter()
{
    Cleanup();
}

void AudioCustomFilter::Init()
{
    AudioManager* manager = GetAudioManager();
    // An existing unit also ends the call here, so calling again never makes a second one.
    if (manager == nullptr || manager->IsAudioDisabled() || m_DSP)
        return;
    AudioKit::System system = manager->GetFMODSystem();
    if (!system)
        return;
    // Made here, on the main thread, before the first block can ask for it:
    // the mixer thread must never be the one to create it.
    manager->GetScriptBufferCache();
    AudioKit::DSPDescription description;
    description.read = &AudioCustomFilter::ReadCallback;
    // ReadCallback and FilterOfDSP cast this pointer back, so the filter must outlive its unit;
    // the destructor's Cleanup sees to that.
    description.userData = this;
    if (CheckFMODCall(system.createDSP(&description, &m_DSP), kAudioCustomFilterFile, __LINE__,
                      "GetAudioManager().GetFMODSystem()->createDSP(&dspdesc, &m_DSP)") != AudioKit::kResultOK)
    {
        // An empty handle lets GetOrCreateDSP try again on a later call.
        m_DSP = AudioKit::DSP();
        return;
    }
    // Unprocessed until the component is enabled.
    CheckFMODCall(m_DSP.setBypass(true), kAudioCustomFilterFile, __LINE__, "m_DSP->setBypass(true)");
}

AudioKit::DSP AudioCustomFilter::GetOrCreateDSP()
{
    if (!m_DSP)
        Init();
    return m_DSP;
}

void AudioCustomFilter::Cleanup()
{
    if (!m_DSP)
        return;
    // The source has to stop while the unit it plays still exists.
    if (m_PlayingSource != nullptr)
        m_PlayingSource->Stop(true);
    // The kit frees the unit once the mixer no longer reads it.
    CheckFMODCall(m_DSP.release(), kAudioCustomFilterFile, __LINE__, "m_DSP->release()");
    // With the handle empty, a second Cleanup does nothing and Init can build a new unit.
    m_DSP = AudioKit::DSP();
}

AudioKit::Result AudioCustomFilter::ReadCallback(AudioKit::DSPState* state, float* in, float* out, unsigned length,
                                                 int inChannels, int)
{
    // The length counts samples per channel: 1024 with 2 channels makes 2048 floats.
    const std::size_t count = static_cast<std::size_t>(length) * static_cast<std::size_t>(inChannels);
    void* userData = nullptr;
    if (state == nullptr || state->instance.getUserData(&userData) != AudioKit::kResultOK || userData == nullptr)
        return PassThrough(in, out, count);
    AudioCustomFilter& filter = *static_cast<AudioCustomFilter*>(userData);
    MonoBehaviour* behaviour = filter.m_ScriptComponent;
    if (behaviour == nullptr || !behaviour->GetEnabled())
        return PassThrough(in, out, count);
    AudioManager* manager = GetAudioManager();
    // This getter only looks up the cache that Init had made; a null result means pass-through,
    // not creation.
    ScriptBufferCache* cache = manager != nullptr ? manager->GetExistingScriptBufferCache() : nullptr;
    if (cache == nullptr)
        return PassThrough(in, out, count);
    cache->AttachThread();
    // Held until the return, script call included, so the array stays with this block from the
    // copy in to the copy out.
    AutoLock lock(cache->GetFilterMutex());
    ScriptingArrayPtr array = cache->GetFilterArray(static_cast<std::int32_t>(count));
    ScriptingObjectPtr instance = behaviour->GetInstance();
    const ScriptingMethodHandle method = behaviour->GetMethod(kScriptCacheOnAudioFilterRead);
    if (array == nullptr || instance == nullptr || method.IsNull())
        return PassThrough(in, out, count);
    float* data = static_cast<float*>(ScriptingArrayElementAddress(array, 0, sizeof(float)));
    std::memcpy(data, in, count * sizeof(float));
    ScriptingInvocation invocation(method);
    invocation.m_Target = instance;
    invocation.m_ObjectInstanceID = behaviour->GetInstanceID();
    invocation.Arguments().AddArray(array);
    invocation.Arguments().AddInt(inChannels);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(exception);
    // Whatever the script wrote before it threw is dropped, as the output is filled from the
    // untouched input.
    if (exception != nullptr)
        return PassThrough(in, out, count);
    std::memcpy(out, data, count * sizeof(float));
    return AudioKit::kResultOK;
}
