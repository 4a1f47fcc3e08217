// The weapon kit's current service instances as its components reach them:
// a missing one fails with the script runtime's null-reference error at its
// first use.
#pragma once

#include "Scripts/Game/WeaponKit/WeaponAudioController.h"
#include "Scripts/Game/WeaponKit/WeaponEffectController.h"
#include "Scripts/Game/WeaponKit/WeaponEffectPool.h"
#include "Scripts/Game/WeaponKit/WeaponTimerService.h"

#include <cstdint>

namespace Kelvandor::WeaponKit
{
inline WeaponEffectPool* KitPool()
{
    return ScriptNullCheck(static_cast<WeaponEffectPool*>(WeaponEffectPool::activeInstance));
}
inline WeaponTimerService* KitTimers()
{
    return ScriptNullCheck(static_cast<WeaponTimerService*>(WeaponTimerService::activeInstance));
}
inline WeaponAudioController* KitAudio()
{
    return ScriptNullCheck(
        static_cast<WeaponAudioController*>(WeaponAudioController::activeInstance));
}
inline WeaponEffectController* KitController()
{
    return ScriptNullCheck(
        static_cast<WeaponEffectController*>(WeaponEffectController::activeInstance));
}
// Removes the timer of `handle` unless it holds -1, then sets it to -1.
inline void StopKitTimer(std::int32_t& handle)
{
    if (handle == -1)
        return;
    KitTimers()->RemoveTimer(handle);
    handle = -1;
}
} // namespace Kelvandor::WeaponKit
