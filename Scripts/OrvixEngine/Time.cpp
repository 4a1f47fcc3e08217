/*
 * Passes script reads of the frame clock straight to the engine: a static member calls its
 * file-local binding, which names the engine function by its full script signature, and returns
 * the answer unchanged. No value is cached, scaled or range-checked on the way. The class block at
 * the end registers the same members with the script runtime, so a new member needs a binding, a
 * body and an entry there.
 */
#include "Scripts/OrvixEngine/Time.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::Time;

namespace
{
ScriptBinding<float()> s_GetTime("OrvixEngine.Time::get_time()");
ScriptBinding<float()> s_GetDeltaTime("OrvixEngine.Time::get_deltaTime()");
ScriptBinding<float()> s_GetUnscaledTime("OrvixEngine.Time::get_unscaledTime()");
ScriptBinding<float()> s_GetUnscaledDeltaTime("OrvixEngine.Time::get_unscaledDeltaTime()");
ScriptBinding<float()> s_GetFixedDeltaTime("OrvixEngine.Time::get_fixedDeltaTime()");
ScriptBinding<float()> s_GetSmoothDeltaTime("OrvixEngine.Time::get_smoothDeltaTime()");
ScriptBinding<float()> s_GetTimeScale("OrvixEngine.Time::get_timeScale()");
// The template type and the parameter list in the string describe the same call and have to change
// together; float is spelled System.Single there.
ScriptBinding<void(float)> s_SetTimeScale("OrvixEngine.Time::set_timeScale(System.Single)");
ScriptBinding<std::int32_t()> s_GetFrameCount("OrvixEngine.Time::get_frameCount()");
ScriptBinding<float()> s_GetRealtimeSinceStartup("OrvixEngine.Time::get_realtimeSinceStartup()");
} // namespace

float Time::get_time()
{
    return s_GetTime();
}

float Time::get_deltaTime()
{
    return s_GetDeltaTime();
}

float Time::get_unscaledTime()
{
    return s_GetUnscaledTime();
}

float Time::get_unscaledDeltaTime()
{
    return s_GetUnscaledDeltaTime();
}

float Time::get_fixedDeltaTime()
{
    return s_GetFixedDeltaTime();
}

float Time::get_smoothDeltaTime()
{
    return s_GetSmoothDeltaTime();
}

float Time::get_timeScale()
{
    return s_GetTimeScale();
}

void Time::set_timeScale(float value)
{
    s_SetTimeScale(value);
}

std::int32_t Time::get_frameCount()
{
    return s_GetFrameCount();
}

float Time::get_realtimeSinceStartup()
{
    return s_GetRealtimeSinceStartup();
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::Time, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    // Getters and the setter are registered as ordinary methods under their get_ and set_ names.
    ORVIX_METHODS(get_time, get_deltaTime, get_unscaledTime, get_unscaledDeltaTime,
                  get_fixedDeltaTime, get_smoothDeltaTime, get_timeScale, set_timeScale,
                  get_frameCount, get_realtimeSinceStartup);
}
} // namespace
