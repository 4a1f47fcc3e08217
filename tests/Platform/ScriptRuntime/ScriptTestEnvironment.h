// Brings the process up as the engine does before scripts run: main thread,
// memory router with the main thread's temporary stack, start-up callbacks,
// then the script runtime. Shared by the test programs of the script layer.
#pragma once

#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/Core/Memory/MemoryRouter.h"
#include "Runtime/Services/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Services/Sync/ThreadId.h"

inline bool StartEngineServicesAndScriptRuntime()
{
    SetMainThreadID();
    MemoryRouter& router = GetMemoryRouter();
    if (!router.AreDefaultAllocatorsMade())
        router.ThreadInitialize(0);
    RunStartupCallbacks();
    return ScriptRuntimeStart("ZOLVAC Root Domain");
}
