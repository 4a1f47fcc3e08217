// OrvixEngine.AudioSource: members and registration.
#include "Scripts/OrvixEngine/AudioSource.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/AudioClip.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::AudioClip;
using OrvixEngine::AudioSource;

namespace
{
ScriptBinding<float(AudioSource*)> s_AudioSourceGetVolume("OrvixEngine.AudioSource::get_volume()");
ScriptBinding<void(AudioSource*, float)> s_AudioSourceSetVolume(
    "OrvixEngine.AudioSource::set_volume(System.Single)");
ScriptBinding<void(AudioSource*, float)> s_AudioSourceSetPitch(
    "OrvixEngine.AudioSource::set_pitch(System.Single)");
ScriptBinding<float(AudioSource*)> s_AudioSourceGetTime("OrvixEngine.AudioSource::get_time()");
ScriptBinding<void(AudioSource*, float)> s_AudioSourceSetTime(
    "OrvixEngine.AudioSource::set_time(System.Single)");
ScriptBinding<AudioClip*(AudioSource*)> s_AudioSourceGetClip("OrvixEngine.AudioSource::get_clip()");
ScriptBinding<void(AudioSource*, AudioClip*)> s_AudioSourceSetClip(
    "OrvixEngine.AudioSource::set_clip(OrvixEngine.AudioClip)");
// Only the form with a delay has a binding; the parameterless Play reaches this one with a delay
// of 0.
ScriptBinding<void(AudioSource*, std::uint64_t)> s_AudioSourcePlay(
    "OrvixEngine.AudioSource::Play(System.UInt64)");
ScriptBinding<void(AudioSource*, float)> s_AudioSourcePlayDelayed(
    "OrvixEngine.AudioSource::PlayDelayed(System.Single)");
ScriptBinding<void(AudioSource*)> s_AudioSourceStop("OrvixEngine.AudioSource::Stop()");
// The key names a static form that takes the source as an explicit argument, so
// OrvixEngine.AudioSource stands in its parameter list. Instance keys such as Stop() leave it out,
// although the C++ signature has the pointer first in both cases.
ScriptBinding<void(AudioSource*)> s_AudioSourcePause(
    "OrvixEngine.AudioSource::INTERNAL_CALL_Pause(OrvixEngine.AudioSource)");
ScriptBinding<void(AudioSource*)> s_AudioSourceUnPause(
    "OrvixEngine.AudioSource::INTERNAL_CALL_UnPause(OrvixEngine.AudioSource)");
// Booleans cross the bindings as 32-bit integers in both directions, even where the key says
// System.Boolean. The members convert them, so callers only see bool.
ScriptBinding<std::int32_t(AudioSource*)> s_AudioSourceGetIsPlaying(
    "OrvixEngine.AudioSource::get_isPlaying()");
ScriptBinding<void(AudioSource*, AudioClip*, float)> s_AudioSourcePlayOneShot(
    "OrvixEngine.AudioSource::PlayOneShot(OrvixEngine.AudioClip,System.Single)");
ScriptBinding<std::int32_t(AudioSource*)> s_AudioSourceGetLoop("OrvixEngine.AudioSource::get_loop()");
ScriptBinding<void(AudioSource*, std::int32_t)> s_AudioSourceSetLoop(
    "OrvixEngine.AudioSource::set_loop(System.Boolean)");
ScriptBinding<void(AudioSource*, std::int32_t)> s_AudioSourceSetMute(
    "OrvixEngine.AudioSource::set_mute(System.Boolean)");
ScriptBinding<void(AudioSource*, float)> s_AudioSourceSetMinDistance(
    "OrvixEngine.AudioSource::set_minDistance(System.Single)");
// An instance method again: the first C++ parameter is the source and does not appear in the key,
// which lists just the array and the channel.
ScriptBinding<void(AudioSource*, ScriptArray<float>*, std::int32_t)> s_AudioSourceGetOutputData(
    "OrvixEngine.AudioSource::GetOutputDataHelper(System.Single[],System.Int32)");
} // namespace

float AudioSource::get_volume()
{
    return s_AudioSourceGetVolume(this);
}

void AudioSource::set_volume(float value)
{
    s_AudioSourceSetVolume(this, value);
}

void AudioSource::set_pitch(float value)
{
    s_AudioSourceSetPitch(this, value);
}

float AudioSource::get_time()
{
    return s_AudioSourceGetTime(this);
}

void AudioSource::set_time(float value)
{
    s_AudioSourceSetTime(this, value);
}

AudioClip* AudioSource::get_clip()
{
    return s_AudioSourceGetClip(this);
}

void AudioSource::set_clip(AudioClip* value)
{
    // A null clip is not filtered out here; it goes to the engine like any other value.
    s_AudioSourceSetClip(this, value);
}

void AudioSource::Play()
{
    // The argument selects the overload with a delay, so this is a call to the other Play and not
    // a recursion.
    Play(0);
}

void AudioSource::Play(std::uint64_t delay)
{
    // The count refers to the fixed 44,100 Hz clock and not to the clip's own rate: 22,050 is half
    // a second for every clip.
    s_AudioSourcePlay(this, delay);
}

void AudioSource::PlayDelayed(float delay)
{
    // Has a binding of its own; the float is not converted into the sample count that Play takes.
    s_AudioSourcePlayDelayed(this, delay);
}

void AudioSource::Stop()
{
    s_AudioSourceStop(this);
}

void AudioSource::Pause()
{
    // Goes through the static form, which holds the binding call and is registered under its own
    // name for scripts.
    INTERNAL_CALL_Pause(this);
}

void AudioSource::UnPause()
{
    INTERNAL_CALL_UnPause(this);
}

bool AudioSource::get_isPlaying()
{
    // Any non-zero answer counts as true, not just 1.
    return s_AudioSourceGetIsPlaying(this) != 0;
}

void AudioSource::PlayOneShot(AudioClip* clip, float volumeScale)
{
    // The scale is passed on as given; no range is enforced on this side.
    s_AudioSourcePlayOneShot(this, clip, volumeScale);
}

bool AudioSource::get_loop()
{
    return s_AudioSourceGetLoop(this) != 0;
}

void AudioSource::set_loop(bool value)
{
    // The binding expects an integer, so true is sent as 1 and false as 0; set_mute does the same.
    s_AudioSourceSetLoop(this, value ? 1 : 0);
}

void AudioSource::set_mute(bool value)
{
    s_AudioSourceSetMute(this, value ? 1 : 0);
}

void AudioSource::set_minDistance(float value)
{
    s_AudioSourceSetMinDistance(this, value);
}

void AudioSource::GetOutputData(ScriptArray<float>* samples, std::int32_t channel)
{
    // The array itself is the only carrier of the sample count: its length decides how much is
    // filled, and no separate count is passed.
    GetOutputDataHelper(samples, channel);
}

void AudioSource::INTERNAL_CALL_Pause(AudioSource* self)
{
    s_AudioSourcePause(self);
}

void AudioSource::INTERNAL_CALL_UnPause(AudioSource* self)
{
    s_AudioSourceUnPause(self);
}

void AudioSource::GetOutputDataHelper(ScriptArray<float>* samples, std::int32_t channel)
{
    s_AudioSourceGetOutputData(this, samples, channel);
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::AudioSource, "OrvixEngine.dll", "OrvixEngine")
{
    using S = OrvixEngine::AudioSource;
    builder.Parent<OrvixEngine::Behaviour>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_BINDING_METHODS(get_volume, set_volume, set_pitch, get_time, set_time, get_clip,
                          set_clip);
    // Play is overloaded, so its address alone would be ambiguous as a template argument; the cast
    // picks one form. The parameterless one is an ordinary method because it only calls the other,
    // which is the binding and is registered as such.
    builder.Method<static_cast<void (S::*)()>(&S::Play)>("Play");
    BindingMethod<static_cast<void (S::*)(std::uint64_t)>(&S::Play)>(builder, "Play");
    ORVIX_BINDING_METHODS(PlayDelayed, Stop);
    // Pause, UnPause and GetOutputData are listed apart from the binding methods because their
    // bodies call another member. A method whose body changes from one kind to the other has to
    // change lists too.
    ORVIX_METHODS(Pause, UnPause);
    ORVIX_BINDING_METHODS(get_isPlaying, PlayOneShot, get_loop, set_loop, set_mute,
                          set_minDistance);
    ORVIX_METHODS(GetOutputData);
    // These three hold the actual binding calls and stay private, so scripts use the public
    // members in front of them.
    BindingMethod<&S::INTERNAL_CALL_Pause>(builder, "INTERNAL_CALL_Pause", kScriptMethodPrivate);
    BindingMethod<&S::INTERNAL_CALL_UnPause>(builder, "INTERNAL_CALL_UnPause",
                                             kScriptMethodPrivate);
    BindingMethod<&S::GetOutputDataHelper>(builder, "GetOutputDataHelper", kScriptMethodPrivate);
}
} // namespace
