// One beat-map entry, made by the beat-map parser and never changed after.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"

#include <cstdint>

namespace Kelvandor
{
struct BeatEvent : System::Object
{
    // 1-based position in the parsed list.
    std::int32_t id;
    // Column 0 of the line as written.
    System::String* timeText;
    // Dispatch time in seconds after the lead-time shift; may be negative.
    float time;
    // 1 to 3.
    std::int32_t column;
    // 0 or 1 notes, 2 or 3 obstacles.
    std::int32_t kind;
    bool variant;
    // 1-based among the file's notes; 0 for obstacles and unknown tokens.
    std::int32_t noteNumber;

    void Ctor() {}
};
} // namespace Kelvandor
