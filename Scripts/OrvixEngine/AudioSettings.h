// OrvixEngine.AudioSettings: the output rate and the event raised after the
// output configuration changed. The engine calls
// InvokeOnAudioConfigurationChanged by name. Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"

#include <cstdint>

namespace OrvixEngine
{
struct AudioConfigurationHandler : ScriptDelegate<void(bool)>
{
    // A delegate that calls a native function with the flag as 0 or 1.
    static AudioConfigurationHandler* FromFunctionPointer(
        void (*function)(std::int32_t deviceWasChanged));
};

struct AudioSettings : System::Object
{
    // Null until a script subscribes.
    static inline AudioConfigurationHandler* OnAudioConfigurationChanged = nullptr;

    // Hz; 0 (and an error) with the audio system disabled.
    static std::int32_t get_outputSampleRate();
    static void add_OnAudioConfigurationChanged(AudioConfigurationHandler* value);
    static void remove_OnAudioConfigurationChanged(AudioConfigurationHandler* value);
    // Runs the subscribers, first added first; nothing without one.
    static void InvokeOnAudioConfigurationChanged(bool deviceWasChanged);
};
} // namespace OrvixEngine
