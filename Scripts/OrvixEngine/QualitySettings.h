// OrvixEngine.QualitySettings: the quality settings as script code sees them.
// Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include <cstdint>

namespace OrvixEngine
{
struct QualitySettings : System::Object
{
    // 0 gamma, 1 linear; 0 on a device without sRGB support.
    static std::int32_t get_activeColorSpace();
};
} // namespace OrvixEngine
