// The one process-wide record of the current race, read and written directly
// by the race, the screens and the stores. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include <cstdint>

namespace Kelvandor
{
struct RaceContext : System::Object
{
    // 0 or 1: which of a track entry's two records is raced.
    static inline ScriptStatic<std::int32_t, RaceContext> mode;
    // Set while the race's boost is active.
    static inline ScriptStatic<bool, RaceContext> shieldActive;
    // The current track; the one before it when the race moved on.
    static inline ScriptStatic<std::int32_t, RaceContext> songId;
    static inline ScriptStatic<std::int32_t, RaceContext> previousSongId;
    // The race has reached the last track.
    static inline ScriptStatic<bool, RaceContext> allSongsDone;

    static void StaticCtor();
};
} // namespace Kelvandor
