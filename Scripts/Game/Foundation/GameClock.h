// The game's clock of calendar time: the current local date-time, read from
// the engine's real-time clock (so a test's clock source moves it) and
// converted by the C library's zone rules (TZ). A behaviour on a hidden
// object made on first use and kept across scene loads; the time rewards,
// the reward granter and stored timestamps read only it. Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/DateTime.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace Kelvandor
{
struct GameClock : OrvixEngine::MonoBehaviour
{
    static inline GameClock* s_Instance;

    // Local kind.
    static System::DateTime Now();
    // The clock, made when there is none (or it was destroyed).
    static GameClock* Ensure();
};
} // namespace Kelvandor
