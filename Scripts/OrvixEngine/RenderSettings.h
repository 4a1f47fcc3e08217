// OrvixEngine.RenderSettings: the scene's fog values as script code reads
// them. Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include <cstdint>

namespace OrvixEngine
{
struct RenderSettings : System::Object
{
    // As stored, also while fog is off.
    static std::int32_t get_fogMode();
    static float get_fogDensity();
    static float get_fogStartDistance();
    static float get_fogEndDistance();
};
} // namespace OrvixEngine
