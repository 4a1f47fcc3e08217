// The menus' press debounce, shared by every screen: each accepted press of
// a PressFeedback button stamps it, and screens ignore a click while
// `blocked` is set. The time rewards set `locked` while they wait. Main
// thread only.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

namespace Kelvandor
{
struct PressGate : System::Object
{
    // Presses this close together (seconds) or closer block the later one.
    static constexpr float kMinimumGap = 0.5f;

    // Game time of the last press.
    static inline float lastPressTime;
    // The last press came too soon after the one before, or while locked.
    static inline bool blocked;
    static inline bool locked;

    // Stamps a press made at `now` and returns `blocked`.
    static bool Stamp(float now);
};
} // namespace Kelvandor
