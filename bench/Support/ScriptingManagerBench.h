// Start-up shared by benchmarks that run script classes through the scripting
// manager: the engine base, the script runtime without native bindings, the
// engine classes, and a MonoManager over "OrvixEngine.dll" and the given
// assembly in its global slot. False when any step fails.
#pragma once

bool StartScriptingManagerForBench(const char* assemblyName);

// The matching end, in the engine's shut-down order: the objects left, the
// managers, the classes, the script runtime (finalising what script objects
// still hold), then the services started with the base. Does nothing when the
// start did not succeed.
void StopScriptingManagerForBench();
