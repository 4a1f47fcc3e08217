// One scheduled timer of the weapon kit's timer service: a parameterless
// callback made after an interval, a number of times or until removed.
// Plain data; the service ticks it. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include <cstdint>

namespace Kelvandor::WeaponKit
{
// delegate void WeaponTimerCallback()
struct WeaponTimerCallback : ScriptDelegate<void()>
{
};

struct WeaponTimer : System::Object
{
    std::int32_t timerHandle;
    bool isLive;
    float intervalSeconds;
    // Firings after which the timer ends; 0: never.
    std::int32_t repeatCount;
    std::int32_t firedCount;
    // Seconds since the last firing or since creation.
    float elapsed;
    WeaponTimerCallback* onElapsed;

    // Negative intervals and repeat counts are stored as 0.
    void Ctor(std::int32_t handle, std::int32_t repeats, WeaponTimerCallback* callback,
              float interval);
};
} // namespace Kelvandor::WeaponKit
