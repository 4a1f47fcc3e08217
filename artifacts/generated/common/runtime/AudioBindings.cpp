// Native bodies of the audio API: AudioSettings.outputSampleRate,
// AudioClip.length, the listener's spectrum, and the AudioSource members.
// Wrappers that are null or whose native object is gone raise
// NullReferenceException, except the clip argument of PlayOneShot and
// set_clip, where a missing clip means none.
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <cmath>
#include <cstdint>

namespace
{
// File name given with each message reported from here; the line number comes from the caller.
const char* const kAudioBindingsFile = "artifacts/generated/common/runtime/AudioBindings";
// The old Play argument counts samples at this rate, whatever the output's.
constexpr double kLegacyPlaySampleSeconds = 1.0 / 44100.0;

// Resolves the receiver for the bodies below. A live native object that is not a T fails the cast
// and raises just as a null one does, so a body never works on the wrong type. The return
// dereferences the pointer, so it relies on the raise not coming back.
template <class T> T& AudioNativeChecked(ScriptingObjectPtr wrapper)
{
    T* native = dynamic_cast<T*>(NativeObjectFromScriptingWrapperChecked(wrapper));
    if (native == nullptr)
        RaiseNullExceptionObject(wrapper);
    return *native;
}

// A clip argument that may be missing: null for a null or dead wrapper.
AudioClip* OptionalAudioClip(ScriptingObjectPtr wrapper)
{
    // The cast also turns a wrapper of some other native type into null, so such an argument
    // counts as no clip instead of raising.
    return dynamic_cast<AudioClip*>(GetCachedPtrFromScriptingWrapper(wrapper));
}

// The line is a parameter because __LINE__ written in here would name this helper and not the body
// that reports. An instanceID of 0 means the message belongs to no object.
void ReportAudioBindingMessage(const char* message, int mode, std::int32_t instanceID, int line)
{
    ReportLogMessage(message, 0, kAudioBindingsFile, line, mode, instanceID);
}

// Answers 0 when there is no manager or no sound system. Only a manager that says audio is
// disabled gets an error logged; the other cases are quiet, so a script sees 0 without any
// message.
std::int32_t AudioSettingsGetOutputSampleRateBody()
{
    const AudioManager* manager = GetAudioManager();
    if (manager == nullptr || !manager->GetFMODSystem())
    {
        if (manager != nullptr && manager->IsAudioDisabled())
            ReportAudioBindingMessage("Audio system is disabled, so AudioSettings.outputSampleRate cannot be "
                                      "queried. Please check the audio project settings.",
                                      kLogModeError, 0, __LINE__);
        return 0;
    }
    int rate = 0;
    // Only the rate is wanted, so the other outputs are null. The rate starts at 0, which is also
    // the answer if the call leaves it unwritten.
    manager->GetFMODSystem().getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    return rate;
}

float AudioClipGetLengthBody(ScriptingObjectPtr self)
{
    return AudioNativeChecked<AudioClip>(self).GetLength();
}

// The order of the tests decides what a script sees: without a sound system or a master group the
// call returns before it looks at its arguments, so even a bad channel or a null array passes
// quietly. After that a bad channel raises first, then a null array. Each early return leaves the
// array as it was.
void AudioListenerGetSpectrumDataHelperBody(ScriptingArrayPtr samples, std::int32_t channel, std::int32_t window)
{
    const AudioManager* manager = GetAudioManager();
    if (manager == nullptr || !manager->GetFMODSystem())
    {
        if (manager != nullptr && manager->IsAudioDisabled())
            ReportAudioBindingMessage("Audio system is disabled, so AudioSettings.GetSpectrumData cannot be "
                                      "called. Please check the audio project settings.",
                                      kLogModeError, 0, __LINE__);
        return;
    }
    // The spectrum is read from the master channel group, which carries the whole mix, and not
    // from a single source.
    const AudioKit::System system = manager->GetFMODSystem();
    AudioKit::ChannelGroup master;
    if (system.getMasterChannelGroup(&master) != AudioKit::kResultOK || !master)
        return;
    // Stays 0 if the query fails; the test below looks at the query's result as well, so a failed
    // query raises for each channel number.
    int outputChannels = 0;
    const AudioKit::Result counted =
        system.getSoftwareFormat(nullptr, nullptr, &outputChannels, nullptr, nullptr, nullptr);
    // Valid channels run from 0 to outputChannels - 1: with stereo output 0 and 1 pass, while 2
    // and -1 raise.
    if (channel < 0 || counted != AudioKit::kResultOK || channel >= outputChannels)
        RaiseArgumentException("AudioListener.GetSpectrumDataHelper failed; invalid channel");
    if (samples == nullptr)
        RaiseNullExceptionObject(nullptr);
    const std::int32_t count = GetScriptingArrayLength(samples);
    // An empty array has no element 0 whose address could be taken, so this test must come before
    // the address is formed.
    if (count == 0)
        return;
    // The values are written straight into the managed array's own storage, so nothing is copied
    // back afterwards. The array's length is also the number of values asked for.
    float* values = static_cast<float*>(ScriptingArrayElementAddress(samples, 0, sizeof(float)));
    master.getSpectrum(values, count, channel, static_cast<AudioKit::DSPFFTWindow>(window));
}

float AudioSourceGetVolumeBody(ScriptingObjectPtr self)
{
    return AudioNativeChecked<AudioSource>(self).GetVolume();
}

void AudioSourceSetVolumeBody(ScriptingObjectPtr self, float volume)
{
    AudioNativeChecked<AudioSource>(self).SetVolume(volume);
}

// The pitch is tested before the receiver. A null or dead wrapper with a NaN pitch therefore only
// logs a warning, while the same wrapper with a finite pitch raises.
void AudioSourceSetPitchBody(ScriptingObjectPtr self, float pitch)
{
    if (std::isinf(pitch) || std::isnan(pitch))
    {
        // The warning names the source when there is one; nothing else happens.
        const Object* native = GetCachedPtrFromScriptingWrapper(self);
        // Just infinities and NaN reach this point, so whatever is not infinite must be NaN. The
        // unchecked lookup above may give null, hence the instance ID of 0 for a warning without a
        // source.
        ReportAudioBindingMessage(std::isinf(pitch) ? "Attempt to set pitch to infinite value from script ignored!"
                                                    : "Attempt to set pitch to NaN value from script ignored!",
                                  kLogModeWarning, native != nullptr ? native->GetInstanceID() : 0, __LINE__);
        return;
    }
    AudioNativeChecked<AudioSource>(self).SetPitch(pitch);
}

float AudioSourceGetTimeBody(ScriptingObjectPtr self)
{
    return AudioNativeChecked<AudioSource>(self).GetTime();
}

void AudioSourceSetTimeBody(ScriptingObjectPtr self, float seconds)
{
    AudioNativeChecked<AudioSource>(self).SetTime(seconds);
}

ScriptingObjectPtr AudioSourceGetClipBody(ScriptingObjectPtr self)
{
    return GetOrCreateManagedWrapper(AudioNativeChecked<AudioSource>(self).GetAudioClip());
}

// The receiver must be alive, but the clip need not be: a null, dead or wrongly typed clip reaches
// the source as null.
void AudioSourceSetClipBody(ScriptingObjectPtr self, ScriptingObjectPtr clip)
{
    AudioNativeChecked<AudioSource>(self).SetAudioClip(OptionalAudioClip(clip));
}

// Play takes a delay as a negative number of seconds. A delay of 22050 samples becomes -0.5 and
// one of 44100 becomes -1.0, even when the output runs at 48000 Hz. A delay of 0 gives negative
// zero, which compares equal to 0.
void AudioSourcePlayBody(ScriptingObjectPtr self, std::uint64_t delaySamples)
{
    AudioSource& source = AudioNativeChecked<AudioSource>(self);
    // The warning does not stop playback; the source still starts with the requested delay.
    if (delaySamples != 0)
        ReportAudioBindingMessage("Delayed playback via the optional argument of Play is deprecated. Use "
                                  "PlayDelayed instead!",
                                  kLogModeWarning, source.GetInstanceID(), __LINE__);
    source.Play(-(static_cast<double>(delaySamples) * kLegacyPlaySampleSeconds));
}

// Uses the same sign rule as AudioSourcePlayBody, with seconds in place of samples: 1.5 becomes
// -1.5. A negative delay such as -2 is turned into 0.0, because negating it would hand Play a
// positive number, which is not a delay.
void AudioSourcePlayDelayedBody(ScriptingObjectPtr self, float seconds)
{
    AudioNativeChecked<AudioSource>(self).Play(seconds < 0.0f ? 0.0 : -static_cast<double>(seconds));
}

void AudioSourceStopBody(ScriptingObjectPtr self)
{
    AudioNativeChecked<AudioSource>(self).Stop(true);
}

void AudioSourcePauseBody(ScriptingObjectPtr self)
{
    AudioNativeChecked<AudioSource>(self).Pause();
}

void AudioSourceUnPauseBody(ScriptingObjectPtr self)
{
    AudioNativeChecked<AudioSource>(self).UnPause();
}

// Native bools cross to scripts as exactly 1 or 0; in the other direction the setters take each
// nonzero value as true.
ScriptingBool AudioSourceGetIsPlayingBody(ScriptingObjectPtr self)
{
    return AudioNativeChecked<AudioSource>(self).IsPlaying() ? 1 : 0;
}

// The source is resolved before the clip is looked at, so a dead source raises even when there is
// no clip to play. With a live source and no clip the call does nothing.
void AudioSourcePlayOneShotBody(ScriptingObjectPtr self, ScriptingObjectPtr clip, float volumeScale)
{
    AudioSource& source = AudioNativeChecked<AudioSource>(self);
    if (AudioClip* native = OptionalAudioClip(clip))
        source.PlayOneShot(*native, volumeScale);
}

ScriptingBool AudioSourceGetLoopBody(ScriptingObjectPtr self)
{
    return AudioNativeChecked<AudioSource>(self).GetLoop() ? 1 : 0;
}

void AudioSourceSetLoopBody(ScriptingObjectPtr self, ScriptingBool loop)
{
    AudioNativeChecked<AudioSource>(self).SetLoop(loop != 0);
}

void AudioSourceSetMuteBody(ScriptingObjectPtr self, ScriptingBool mute)
{
    AudioNativeChecked<AudioSource>(self).SetMute(mute != 0);
}

void AudioSourceSetMinDistanceBody(ScriptingObjectPtr self, float distance)
{
    AudioNativeChecked<AudioSource>(self).SetMinDistance(distance);
}

// Unlike the listener's spectrum, this reads from one source, so the receiver is checked first,
// then the array. The channel is handed to the source as it came, without a range test in this
// body.
void AudioSourceGetOutputDataHelperBody(ScriptingObjectPtr self, ScriptingArrayPtr samples, std::int32_t channel)
{
    AudioSource& source = AudioNativeChecked<AudioSource>(self);
    if (samples == nullptr)
        RaiseNullExceptionObject(nullptr);
    const std::int32_t count = GetScriptingArrayLength(samples);
    // Returns before element 0 is addressed, as in the spectrum body.
    if (count == 0)
        return;
    // The source fills the managed array in place, with the array's length as the sample count.
    source.GetOutputData(static_cast<float*>(ScriptingArrayElementAddress(samples, 0, sizeof(float))), count,
                         channel);
}

// One registration function per body, as the registration list wants.
#define AUDIO_BINDING(Function, Name, Body)                                                                    \
    void Function()                                                                                            \
    {                                                                                                          \
        AddInternalCall(Name, reinterpret_cast<const void*>(&Body));                                           \
    }

// The name must be the managed method's full name, since the runtime finds the body by that
// string. The cast to const void* drops the body's type, so the compiler cannot notice a parameter
// list that differs from the managed declaration: change both together. A function defined here
// also needs its entry in kAudioBindings, or nothing ever calls it.
AUDIO_BINDING(Register_OrvixEngine_AudioSettings_get_outputSampleRate,
              "OrvixEngine.AudioSettings::get_outputSampleRate", AudioSettingsGetOutputSampleRateBody)
AUDIO_BINDING(Register_OrvixEngine_AudioClip_get_length, "OrvixEngine.AudioClip::get_length", AudioClipGetLengthBody)
AUDIO_BINDING(Register_OrvixEngine_AudioListener_GetSpectrumDataHelper,
              "OrvixEngine.AudioListener::GetSpectrumDataHelper", AudioListenerGetSpectrumDataHelperBody)
AUDIO_BINDING(Register_OrvixEngine_AudioSource_get_volume, "OrvixEngine.AudioSource::get_volume",
              AudioSourceGetVolumeBody)
AUDIO_BINDING(Register_OrvixEngine_AudioSource_set_volume, "OrvixEngine.AudioSource::set_volume",
              AudioSourceSetVolumeBody)
AUDIO_BINDING(Register_OrvixEngine_AudioSource_set_pitch, "OrvixEngine.AudioSource::set_pitch",
              AudioSourceSetPitchBody)
AUDIO_BINDING(Register_OrvixEngine_AudioSource_get_time, "OrvixEngine.AudioSource::get_time", AudioSourceGetTimeBody)
AUDIO_BINDING(Register_OrvixEngine_AudioSource_set_time, "OrvixEngine.AudioSource::set_time", AudioSourceSetTimeBody)
AUDIO_BINDING(Register_OrvixEngine_AudioSource_get_clip, "OrvixEngine.AudioSource::get_clip", AudioSourceGetClipBody)
AUDIO_BINDING(Register_OrvixEngine_AudioSource_set_clip, "OrvixEngine.AudioSource::set_clip", AudioSourceSetClipBody)
AUDIO_BINDING(Register_OrvixEngine_AudioSource_Play, "OrvixEngine.AudioSource::Play", AudioSourcePlayBody)
AUDIO_BINDING(Register_OrvixEngine_AudioSource_PlayDelayed, "OrvixEngine.AudioSource::PlayDelayed",
              AudioSourcePlayDelayedBody)
AUDIO_BINDING(Register_OrvixEngine_AudioSource_Stop, "OrvixEngine.AudioSource::Stop", AudioSourceStopBody)
AUDIO_BINDING(Register_OrvixEngine_AudioSource_INTERNAL_CALL_Pause, "OrvixEngine.AudioSource::INTERNAL_CALL_Pause",
              AudioSourcePauseBody)
AUDIO_BINDING(Register_OrvixEngine_AudioSource_INTERNAL_CALL_UnPause,
              "OrvixEngine.AudioSource::INTERNAL_CALL_UnPause", AudioSourceUnPauseBody)
AUDIO_BINDING(Register_OrvixEngine_AudioSource_get_isPlaying, "OrvixEngine.AudioSource::get_isPlaying",
              AudioSourceGetIsPlayingBody)
AUDIO_BINDING(Register_OrvixEngine_AudioSource_PlayOneShot, "OrvixEngine.AudioSource::PlayOneShot",
              AudioSourcePlayOneShotBody)
AUDIO_BINDING(Register_OrvixEngine_AudioSource_get_loop, "OrvixEngine.AudioSource::get_loop", AudioSourceGetLoopBody)
AUDIO_BINDING(Register_OrvixEngine_AudioSource_set_loop, "OrvixEngine.AudioSource::set_loop", AudioSourceSetLoopBody)
AUDIO_BINDING(Register_OrvixEngine_AudioSource_set_mute, "OrvixEngine.AudioSource::set_mute", AudioSourceSetMuteBody)
AUDIO_BINDING(Register_OrvixEngine_AudioSource_set_minDistance, "OrvixEngine.AudioSource::set_minDistance",
              AudioSourceSetMinDistanceBody)
AUDIO_BINDING(Register_OrvixEngine_AudioSource_GetOutputDataHelper, "OrvixEngine.AudioSource::GetOutputDataHelper",
              AudioSourceGetOutputDataHelperBody)
#undef AUDIO_BINDING

const ScriptBindingRegistrationFunction kAudioBindings[] = {
    &Register_OrvixEngine_AudioSettings_get_outputSampleRate,
    &Register_OrvixEngine_AudioClip_get_length,
    &Register_OrvixEngine_AudioListener_GetSpectrumDataHelper,
    &Register_OrvixEngine_AudioSource_get_volume,
    &Register_OrvixEngine_AudioSource_set_volume,
    &Register_OrvixEngine_AudioSource_set_pitch,
    &Register_OrvixEngine_AudioSource_get_time,
    &Register_OrvixEngine_AudioSource_set_time,
    &Register_OrvixEngine_AudioSource_get_clip,
    &Register_OrvixEngine_AudioSource_set_clip,
    &Register_OrvixEngine_AudioSource_Play,
    &Register_OrvixEngine_AudioSource_PlayDelayed,
    &Register_OrvixEngine_AudioSource_Stop,
    &Register_OrvixEngine_AudioSource_INTERNAL_CALL_Pause,
    &Register_OrvixEngine_AudioSource_INTERNAL_CALL_UnPause,
    &Register_OrvixEngine_AudioSource_get_isPlaying,
    &Register_OrvixEngine_AudioSource_PlayOneShot,
    &Register_OrvixEngine_AudioSource_get_loop,
    &Register_OrvixEngine_AudioSource_set_loop,
    &Register_OrvixEngine_AudioSource_set_mute,
    &Register_OrvixEngine_AudioSource_set_minDistance,
    &Register_OrvixEngine_AudioSource_GetOutputDataHelper,
};
// The array's length is deduced by the list's constructor, so a new entry needs no count to be
// updated. Constructing this object is what links the audio bodies into the start-up registration.
const ScriptBindingRegistrationList s_AudioBindings(kAudioBindings);
} // namespace
