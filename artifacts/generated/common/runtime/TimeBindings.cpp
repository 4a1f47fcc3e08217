// Native bodies of OrvixEngine.Time: the time manager's clock.
#include "Runtime/Services/Time/TimeManager.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <cstdint>

namespace
{
// Script code may ask before the managers exist (a static initialiser):
// the clock then reads as stopped.
float TimeGetTimeBody()
{
    // Every getter here follows this pattern: fetch the manager afresh on each call, test it, then
    // read one value. The pointer is not cached, so a script that asked too early gets real values
    // as soon as a manager exists.
    const TimeManager* time = GetTimeManager();
    // The result is a float whatever type the manager keeps. A float has 24 significant bits, so
    // from 131072 upwards neighbouring values lie 1/64 apart; scripts that need small differences
    // over a long run should use the delta getters.
    return time != nullptr ? static_cast<float>(time->GetCurTime()) : 0.0f;
}

float TimeGetDeltaTimeBody()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}

float TimeGetUnscaledTimeBody()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? static_cast<float>(time->GetUnscaledTime()) : 0.0f;
}

float TimeGetUnscaledDeltaTimeBody()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? static_cast<float>(time->GetUnscaledDeltaTime()) : 0.0f;
}

float TimeGetFixedDeltaTimeBody()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFixedDeltaTime() : 0.0f;
}

float TimeGetSmoothDeltaTimeBody()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetSmoothDeltaTime() : 0.0f;
}

float TimeGetTimeScaleBody()
{
    const TimeManager* time = GetTimeManager();
    // The fallback is 1 and not 0 as in the other getters, because the scale is a factor: a script
    // that multiplies by it before the manager exists keeps its value unchanged.
    return time != nullptr ? time->GetTimeScale() : 1.0f;
}

// The manager keeps the scale within 0..100 and reports other values.
void TimeSetTimeScaleBody(float scale)
{
    // Without a manager the value is dropped, not stored for later, so a get right after such a
    // set still returns 1.
    if (TimeManager* time = GetTimeManager())
        time->SetTimeScale(scale);
}

std::int32_t TimeGetFrameCountBody()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFrameCount() : 0;
}

float TimeGetRealtimeSinceStartupBody()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? static_cast<float>(time->GetRealtimeSinceStartup()) : 0.0f;
}

void Register_OrvixEngine_Time_get_time()
{
    // The string is the key under which script code finds the body. The cast to a plain pointer
    // removes the signature, so the compiler cannot notice if the managed declaration and the body
    // disagree on parameters or return type; change both together.
    AddInternalCall("OrvixEngine.Time::get_time", reinterpret_cast<const void*>(&TimeGetTimeBody));
}
void Register_OrvixEngine_Time_get_deltaTime()
{
    AddInternalCall("OrvixEngine.Time::get_deltaTime",
                    reinterpret_cast<const void*>(&TimeGetDeltaTimeBody));
}
void Register_OrvixEngine_Time_get_unscaledTime()
{
    AddInternalCall("OrvixEngine.Time::get_unscaledTime",
                    reinterpret_cast<const void*>(&TimeGetUnscaledTimeBody));
}
void Register_OrvixEngine_Time_get_unscaledDeltaTime()
{
    AddInternalCall("OrvixEngine.Time::get_unscaledDeltaTime",
                    reinterpret_cast<const void*>(&TimeGetUnscaledDeltaTimeBody));
}
void Register_OrvixEngine_Time_get_fixedDeltaTime()
{
    AddInternalCall("OrvixEngine.Time::get_fixedDeltaTime",
                    reinterpret_cast<const void*>(&TimeGetFixedDeltaTimeBody));
}
void Register_OrvixEngine_Time_get_smoothDeltaTime()
{
    AddInternalCall("OrvixEngine.Time::get_smoothDeltaTime",
                    reinterpret_cast<const void*>(&TimeGetSmoothDeltaTimeBody));
}
void Register_OrvixEngine_Time_get_timeScale()
{
    AddInternalCall("OrvixEngine.Time::get_timeScale",
                    reinterpret_cast<const void*>(&TimeGetTimeScaleBody));
}
void Register_OrvixEngine_Time_set_timeScale()
{
    AddInternalCall("OrvixEngine.Time::set_timeScale",
                    reinterpret_cast<const void*>(&TimeSetTimeScaleBody));
}
void Register_OrvixEngine_Time_get_frameCount()
{
    AddInternalCall("OrvixEngine.Time::get_frameCount",
                    reinterpret_cast<const void*>(&TimeGetFrameCountBody));
}
void Register_OrvixEngine_Time_get_realtimeSinceStartup()
{
    AddInternalCall("OrvixEngine.Time::get_realtimeSinceStartup",
                    reinterpret_cast<const void*>(&TimeGetRealtimeSinceStartupBody));
}

// A Register function takes effect only through its entry here, so a new binding needs a body, a
// Register function and a line in this table.
const ScriptBindingRegistrationFunction kTimeBindings[] = {
    &Register_OrvixEngine_Time_get_time,
    &Register_OrvixEngine_Time_get_deltaTime,
    &Register_OrvixEngine_Time_get_unscaledTime,
    &Register_OrvixEngine_Time_get_unscaledDeltaTime,
    &Register_OrvixEngine_Time_get_fixedDeltaTime,
    &Register_OrvixEngine_Time_get_smoothDeltaTime,
    &Register_OrvixEngine_Time_get_timeScale,
    &Register_OrvixEngine_Time_set_timeScale,
    &Register_OrvixEngine_Time_get_frameCount,
    &Register_OrvixEngine_Time_get_realtimeSinceStartup,
};
// The constructor runs during static initialisation. The table above holds only function
// addresses, which are constant initialised, so it is complete by then.
const ScriptBindingRegistrationList s_TimeBindings(kTimeBindings);
} // namespace
