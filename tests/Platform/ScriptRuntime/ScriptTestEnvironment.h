// Brings the process up as the engine does before scripts run: main thread,
// memory router with the main thread's temporary stack, start-up callbacks,
// then the script runtime. Shared by the test programs of the script layer.
#pragma once

#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "tests/Support/EngineStartup.h"

inline bool StartEngineServicesAndScriptRuntime()
{
    StartEngineBaseForTests();
    return ScriptRuntimeStart("ZOLVAC Root Domain");
}
