// OrvixEngine.AudioClip and the two handlers of clips whose samples come
// from script code. The engine calls InvokePcmRead and InvokePcmSetPosition
// by name from the sound engine's sample callback (a thread attached to the
// script runtime); each touches only its own field and its argument.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Scripts/OrvixEngine/Object.h"

#include <cstdint>

namespace OrvixEngine
{
// Fills the array with the next samples.
struct PcmReadHandler : ScriptDelegate<void(ScriptArray<float>*)>
{
    // A delegate that calls a native function with the array's first element
    // (null for a null array).
    static PcmReadHandler* FromFunctionPointer(void (*function)(float* samples));
};

// Takes the new position in samples.
struct PcmSetPositionHandler : ScriptDelegate<void(std::int32_t)>
{
    static PcmSetPositionHandler* FromFunctionPointer(void (*function)(std::int32_t position));
};

struct AudioClip : Object
{
    // Both null until script code sets them; nothing here assigns them.
    PcmReadHandler* m_PcmReadHandler;
    PcmSetPositionHandler* m_PcmSetPositionHandler;

    // Seconds.
    float get_length();
    // Without a handler the array stays as it came (zeros: silence).
    void InvokePcmRead(ScriptArray<float>* data);
    void InvokePcmSetPosition(std::int32_t position);
};
} // namespace OrvixEngine
