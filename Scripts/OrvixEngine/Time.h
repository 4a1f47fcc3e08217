// OrvixEngine.Time: the frame clock as script code reads it (the time
// manager's). Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include <cstdint>

namespace OrvixEngine
{
struct Time : System::Object
{
    // Seconds since start at the beginning of this frame.
    static float get_time();
    // Seconds the last frame took, scaled by the time scale.
    static float get_deltaTime();
    static float get_unscaledTime();
    static float get_unscaledDeltaTime();
    static float get_fixedDeltaTime();
    static float get_smoothDeltaTime();
    static float get_timeScale();
    // Values outside 0..100 are logged and leave the scale as it was.
    static void set_timeScale(float value);
    static std::int32_t get_frameCount();
    static float get_realtimeSinceStartup();
};
} // namespace OrvixEngine
