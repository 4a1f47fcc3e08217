#include "Runtime/Mono/ScriptingRuntimeStartup.h"

#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Mono/ScriptingObjectBridgeRuntime.h"

namespace
{
AllScriptBindingsRegistration s_BindingRegistration = nullptr;
} // namespace

void SetScriptBindingRegistration(AllScriptBindingsRegistration registration)
{
    s_BindingRegistration = registration;
}

AllScriptBindingsRegistration GetScriptBindingRegistration()
{
    return s_BindingRegistration;
}

bool InitializeScriptingRuntime(const char*, const char*, int, const char* const*)
{
    // Bindings exist before any script code runs.
    if (s_BindingRegistration != nullptr)
        s_BindingRegistration();
    else
        ReportLogMessage("No script binding registration is installed: scripts reach no engine "
                         "function",
                         0, "", __LINE__, kLogModeError, 0);
    if (!ScriptRuntimeStart("ZOLVAC Root Domain"))
        return false;
    InstallScriptingObjectBridge();
    return true;
}

void CleanupScriptingRuntime()
{
    SetLogMessageHook(nullptr);
    UninstallScriptingObjectBridge();
    ScriptRuntimeStop();
}
