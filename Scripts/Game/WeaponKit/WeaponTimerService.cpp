#include "Scripts/Game/WeaponKit/WeaponTimerService.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/WeaponKit/WeaponKitNamespace.h"
#include "Scripts/OrvixEngine/Time.h"

namespace Kelvandor::WeaponKit
{
void WeaponTimerService::Awake()
{
    activeInstance = this;
    timers = ScriptNew<System::Collections::Generic::List<WeaponTimer*>>();
    pendingRemovals = ScriptNew<System::Collections::Generic::List<std::int32_t>>();
}

std::int32_t WeaponTimerService::AddTimer(std::int32_t repeatCount, WeaponTimerCallback* onElapsed,
                                          float intervalSeconds)
{
    ++lastId;
    ScriptNullCheck(timers)->Add(
        ScriptNew<WeaponTimer>(lastId, repeatCount, onElapsed, intervalSeconds));
    return lastId;
}

std::int32_t WeaponTimerService::AddTimer(WeaponTimerCallback* onElapsed, float intervalSeconds)
{
    return AddTimer(0, onElapsed, intervalSeconds);
}

void WeaponTimerService::RemoveTimer(std::int32_t timerHandle)
{
    ScriptNullCheck(pendingRemovals)->Add(timerHandle);
}

void WeaponTimerService::ApplyRemovals()
{
    if (ScriptNullCheck(pendingRemovals)->get_Count() == 0)
        return;
    for (std::int32_t handle : *pendingRemovals)
    {
        // At most one timer per handle: handles are never reused.
        for (std::int32_t i = 0; i < timers->get_Count(); ++i)
        {
            if (ScriptNullCheck(timers->get_Item(i))->timerHandle == handle)
            {
                timers->RemoveAt(i);
                break;
            }
        }
    }
    pendingRemovals->Clear();
}

void WeaponTimerService::Tick(WeaponTimer* timer, float deltaTime)
{
    timer->elapsed += deltaTime;
    if (!timer->isLive || timer->elapsed < timer->intervalSeconds)
        return;
    // The overshoot is dropped, so a timer fires at most once a frame.
    timer->elapsed = 0.0f;
    ++timer->firedCount;
    // A last firing ends the timer before its callback runs: a callback that
    // raises would otherwise leave it live, firing again every interval.
    if (timer->repeatCount >= 1 && timer->firedCount == timer->repeatCount)
    {
        timer->isLive = false;
        ScriptNullCheck(static_cast<WeaponTimerService*>(activeInstance))
            ->RemoveTimer(timer->timerHandle);
    }
    ScriptNullCheck(timer->onElapsed)->Invoke();
}

void WeaponTimerService::Update()
{
    ApplyRemovals();
    const float deltaTime = OrvixEngine::Time::get_deltaTime();
    // The count is read again after every timer: timers a callback adds are
    // ticked in this pass. A callback that raises ends the pass.
    for (std::int32_t i = 0; i < timers->get_Count(); ++i)
        Tick(ScriptNullCheck(timers->get_Item(i)), deltaTime);
}

namespace
{
ORVIX_SCRIPT_CLASS(WeaponTimerService, kGameImage, kWeaponKitNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_STATIC_FIELDS(activeInstance);
    ORVIX_PRIVATE_FIELDS(timers, pendingRemovals, lastId);
    ORVIX_METHODS(Awake);
    builder.Method<static_cast<std::int32_t (WeaponTimerService::*)(
        std::int32_t, WeaponTimerCallback*, float)>(&WeaponTimerService::AddTimer)>("AddTimer");
    builder.Method<static_cast<std::int32_t (WeaponTimerService::*)(WeaponTimerCallback*, float)>(
        &WeaponTimerService::AddTimer)>("AddTimer");
    ORVIX_METHODS(RemoveTimer, Update);
}
} // namespace
} // namespace Kelvandor::WeaponKit
