// OrvixEngine.QualitySettings: the quality levels as script code sees them
// (names, the current level, stepping up and down, the current level's
// shadow distance and anti-aliasing) and the active colour space. Main
// thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include <cstdint>

namespace System
{
struct String;
}

namespace OrvixEngine
{
struct QualitySettings : System::Object
{
    // In level order.
    static ScriptArray<System::String*>* get_names();
    static std::int32_t GetQualityLevel();
    // The index is clamped into the levels.
    static void SetQualityLevel(std::int32_t index, bool applyExpensiveChanges);
    // Applies expensive changes.
    static void SetQualityLevel(std::int32_t index);
    static void IncreaseLevel(bool applyExpensiveChanges);
    static void DecreaseLevel(bool applyExpensiveChanges);
    // Negative distances become 0.
    static void set_shadowDistance(float value);
    static void set_antiAliasing(std::int32_t value);
    // 0 gamma, 1 linear; 0 on a device without sRGB support.
    static std::int32_t get_activeColorSpace();
};
} // namespace OrvixEngine
