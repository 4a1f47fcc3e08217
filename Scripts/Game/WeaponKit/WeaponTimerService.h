// The weapon kit's frame-driven timer table: kit components schedule their
// repeats, animation steps and delayed take-backs here instead of coroutines.
// Removal is deferred to the next update so that callbacks may remove
// timers, their own among them, while the list is walked; a timer fires at
// most once per frame. Reached through `activeInstance`. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Scripts/Game/WeaponKit/WeaponTimer.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace Kelvandor::WeaponKit
{
struct WeaponTimerService : OrvixEngine::MonoBehaviour
{
    // The service that woke last.
    static inline WeaponTimerService* activeInstance;

    System::Collections::Generic::List<WeaponTimer*>* timers;
    System::Collections::Generic::List<std::int32_t>* pendingRemovals;
    std::int32_t lastId;

    void Awake();
    // A new handle (from 1, never reused) for a timer appended to `timers`.
    std::int32_t AddTimer(std::int32_t repeatCount, WeaponTimerCallback* onElapsed,
                          float intervalSeconds);
    // Fires until removed.
    std::int32_t AddTimer(WeaponTimerCallback* onElapsed, float intervalSeconds);
    // Takes effect at the start of the next update.
    void RemoveTimer(std::int32_t timerHandle);
    void Update();

private:
    void ApplyRemovals();
    static void Tick(WeaponTimer* timer, float deltaTime);
};
} // namespace Kelvandor::WeaponKit
