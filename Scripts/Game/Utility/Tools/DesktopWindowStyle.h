// For desktop builds of a scene: at start the application's window loses its
// frame and moves to `windowRect`, through three calls of the desktop
// window library. This platform has no such library, so Start ends at its
// first call with the runtime's not-supported error, which the engine logs.
// Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/NativeCall.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Rect.h"

#include <cstdint>

namespace Kelvandor
{
struct DesktopWindowStyle : OrvixEngine::MonoBehaviour
{
    // Screen pixels; truncated toward zero when placed.
    OrvixEngine::Rect windowRect;

    static inline ScriptNativeCall<std::intptr_t()> GetForegroundWindow{"user32.dll",
                                                                        "GetForegroundWindow"};
    static inline ScriptNativeCall<std::int32_t(std::intptr_t, std::int32_t, std::int32_t)>
        SetWindowLong{"user32.dll", "SetWindowLong"};
    static inline ScriptNativeCall<std::int32_t(std::intptr_t, std::intptr_t, std::int32_t,
                                                std::int32_t, std::int32_t, std::int32_t,
                                                std::uint32_t)>
        SetWindowPos{"user32.dll", "SetWindowPos"};

    void Ctor() {}
    void Start();
};
} // namespace Kelvandor
