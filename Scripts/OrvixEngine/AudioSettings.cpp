// OrvixEngine.AudioSettings and AudioConfigurationHandler: members and
// registration.
#include "Scripts/OrvixEngine/AudioSettings.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::AudioConfigurationHandler;
using OrvixEngine::AudioSettings;

namespace
{
ScriptBinding<std::int32_t()> s_AudioSettingsGetOutputSampleRate(
    "OrvixEngine.AudioSettings::get_outputSampleRate()");
} // namespace

AudioConfigurationHandler* AudioConfigurationHandler::FromFunctionPointer(
    void (*function)(std::int32_t deviceWasChanged))
{
    // The native function takes a 32-bit integer instead of a bool, so the flag is converted
    // explicitly: true arrives as 1, false as 0.
    return ScriptLambda<AudioConfigurationHandler>([function](bool deviceWasChanged)
                                                   { function(deviceWasChanged ? 1 : 0); });
}

std::int32_t AudioSettings::get_outputSampleRate()
{
    return s_AudioSettingsGetOutputSampleRate();
}

void AudioSettings::add_OnAudioConfigurationChanged(AudioConfigurationHandler* value)
{
    // The static field itself is handed over, because the first subscriber has to turn it from
    // null into a delegate.
    ScriptEventAdd(OnAudioConfigurationChanged, value);
}

void AudioSettings::remove_OnAudioConfigurationChanged(AudioConfigurationHandler* value)
{
    // Works on the same static field as the add accessor. Nothing else in this class takes a
    // subscriber out again, so a script that subscribed has to come through here to leave.
    ScriptEventRemove(OnAudioConfigurationChanged, value);
}

void AudioSettings::InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
{
    // The local keeps the null check and the call on one delegate, even when a subscriber changes
    // the event's field while it runs.
    AudioConfigurationHandler* handler = OnAudioConfigurationChanged;
    if (handler != nullptr)
        handler->Invoke(deviceWasChanged);
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::AudioConfigurationHandler, "OrvixEngine.dll", "OrvixEngine")
{
}

ORVIX_SCRIPT_CLASS(OrvixEngine::AudioSettings, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_STATIC_FIELDS(OnAudioConfigurationChanged);
    ORVIX_BINDING_METHODS(get_outputSampleRate);
    ORVIX_METHODS(add_OnAudioConfigurationChanged, remove_OnAudioConfigurationChanged);
    // Private to scripts but called by the engine through this exact name, so the text must not
    // change with the C++ method.
    builder.Method<&AudioSettings::InvokeOnAudioConfigurationChanged>(
        "InvokeOnAudioConfigurationChanged", kScriptMethodPrivate);
}
} // namespace
