// Native bodies of OrvixEngine.Debug: script log lines and exceptions go to
// the engine's reporter.
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ScriptingStackTrace.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Services/Settings/BuildSettings.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <cstdint>
#include <string>

namespace
{
constexpr const char kDebugBindingsFileName[] =
    "artifacts/generated/common/runtime/OrvixEngineDebugBindings.gen";

// Levels 0, 1 and 2 are log, warning and error; anything else reports as an
// assert.
int ScriptLogLevelToMode(std::int32_t level)
{
    // The modes for levels 0 to 2 share 0x4000 and differ in one further bit: level 1 gives
    // 0x4200. Level 7 or -1 falls to the default and gives 0x204000.
    switch (level)
    {
    case 0:
        return 0x4400;
    case 1:
        return 0x4200;
    case 2:
        return 0x4100;
    default:
        return 0x204000;
    }
}

// Lines are drawn only in the editor.
void DebugDrawLineBody(const Vector3f*, const Vector3f*, const ColorRGBAf*, float, ScriptingBool)
{
}

void DebugInternalLogBody(std::int32_t level, ICallString message, ScriptingObjectPtr context)
{
    // The local keeps the UTF-8 text alive while the reporter reads it through c_str().
    const std::string text = message.ToUTF8();
    ReportLogMessage(text.c_str(), 0, kDebugBindingsFileName, 0, ScriptLogLevelToMode(level),
                     GetInstanceIDFromScriptingWrapper(context));
}

void DebugInternalLogExceptionBody(ScriptingExceptionPtr exception, ScriptingObjectPtr context)
{
    // The exception object is passed whole, so no text is extracted from it here.
    LogScriptingException(exception, GetInstanceIDFromScriptingWrapper(context), "");
}

ScriptingBool DebugGetIsDebugBuildBody()
{
    // The settings may not exist; the answer is then 0, as for a build that is not a debug one.
    const BuildSettings* settings = GetBuildSettingsIfExists();
    return settings != nullptr && settings->isDebugBuild ? 1 : 0;
}

void Register_OrvixEngine_Debug_INTERNAL_CALL_DrawLine()
{
    // Registered although the body is empty, so that a script's call still finds a native
    // function.
    AddInternalCall("OrvixEngine.Debug::INTERNAL_CALL_DrawLine",
                    reinterpret_cast<const void*>(&DebugDrawLineBody));
}
void Register_OrvixEngine_Debug_Internal_Log()
{
    AddInternalCall("OrvixEngine.Debug::Internal_Log",
                    reinterpret_cast<const void*>(&DebugInternalLogBody));
}
void Register_OrvixEngine_Debug_Internal_LogException()
{
    AddInternalCall("OrvixEngine.Debug::Internal_LogException",
                    reinterpret_cast<const void*>(&DebugInternalLogExceptionBody));
}
void Register_OrvixEngine_Debug_get_isDebugBuild()
{
    AddInternalCall("OrvixEngine.Debug::get_isDebugBuild",
                    reinterpret_cast<const void*>(&DebugGetIsDebugBuildBody));
}

const ScriptBindingRegistrationFunction kDebugBindings[] = {
    &Register_OrvixEngine_Debug_INTERNAL_CALL_DrawLine,
    &Register_OrvixEngine_Debug_Internal_Log,
    &Register_OrvixEngine_Debug_Internal_LogException,
    &Register_OrvixEngine_Debug_get_isDebugBuild,
};
const ScriptBindingRegistrationList s_DebugBindings(kDebugBindings);
} // namespace
