#include "Runtime/Mono/ScriptingRuntimeStartup.h"

#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingObjectBridgeRuntime.h"
#include "Runtime/Mono/ScriptingRuntimeAPI.h"
#include "Runtime/Mono/ScriptingThreadAttachment.h"
#include "Runtime/Services/Preload/PreloadManager.h"

namespace
{
AllScriptBindingsRegistration s_BindingRegistration = nullptr;

// The loading thread reads script components, which makes managed strings,
// arrays and objects: it runs attached to the domain the main thread had when
// it started.
void* CaptureLoadingThreadDomain()
{
    return ScriptingDomainGet();
}

void AttachLoadingThread(void* domain)
{
    if (AttachCurrentThreadToScripting(static_cast<ScriptingDomainPtr>(domain)) == nullptr)
        ReportLogMessage("The loading thread could not attach to the script runtime: every "
                         "attachment entry is taken",
                         0, "", __LINE__, kLogModeError, 0);
}

void DetachLoadingThread()
{
    DetachCurrentThreadFromScripting();
}

void InstallLoadingThreadAttachment(bool install)
{
    PreloadManagerHooks& hooks = GetPreloadManagerHooks();
    hooks.captureScriptDomain = install ? &CaptureLoadingThreadDomain : nullptr;
    hooks.attachScriptDomain = install ? &AttachLoadingThread : nullptr;
    hooks.detachScriptDomain = install ? &DetachLoadingThread : nullptr;
    hooks.rebuildLoadedScripts = install ? &RebuildQueuedScriptClasses : nullptr;
}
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
    InstallLoadingThreadAttachment(true);
    return true;
}

void CleanupScriptingRuntime()
{
    SetLogMessageHook(nullptr);
    InstallLoadingThreadAttachment(false);
    // Script objects still alive give back the native memory their
    // finalisers own, while the object bridge is there for them.
    ScriptRuntimeFinalizeAll();
    UninstallScriptingObjectBridge();
    ScriptRuntimeStop();
}
