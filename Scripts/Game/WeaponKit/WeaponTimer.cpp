/*
 * Sets a timer's starting state and registers the timer and its callback type with the script
 * runtime.
 */
#include "Scripts/Game/WeaponKit/WeaponTimer.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/WeaponKit/WeaponKitNamespace.h"

namespace Kelvandor::WeaponKit
{
void WeaponTimer::Ctor(std::int32_t handle, std::int32_t repeats, WeaponTimerCallback* callback,
                       float interval)
{
    timerHandle = handle;
    isLive = true;
    // An interval of -1.5 becomes 0, which passes the service's elapsed test on every tick, so the
    // timer fires each frame.
    intervalSeconds = interval < 0.0f ? 0.0f : interval;
    repeatCount = repeats < 0 ? 0 : repeats;
    firedCount = 0;
    elapsed = 0.0f;
    // A null callback is accepted here and raises only when the service first fires the timer.
    onElapsed = callback;
}

namespace
{
ORVIX_SCRIPT_CLASS(WeaponTimerCallback, kGameImage, kWeaponKitNamespace)
{
    builder.Parent<System::MulticastDelegate>();
    builder.DelegateInvoke();
}

ORVIX_SCRIPT_CLASS(WeaponTimer, kGameImage, kWeaponKitNamespace)
{
    ORVIX_FIELDS(timerHandle, isLive, intervalSeconds, repeatCount, firedCount, elapsed, onElapsed);
    ORVIX_CONSTRUCTOR(std::int32_t, std::int32_t, WeaponTimerCallback*, float);
}
} // namespace
} // namespace Kelvandor::WeaponKit
