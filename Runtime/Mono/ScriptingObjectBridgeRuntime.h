// Installs the script runtime behind the object model's scripting bridge
// (Core/Objects/ScriptingObjectBridge.h): wrapper GC handles, wrapper
// disconnection and the static method calls of the run-on-load passes. The
// scripting start-up installs it once the runtime runs and uninstalls it at
// shut-down. Main thread.
#pragma once

void InstallScriptingObjectBridge();
void UninstallScriptingObjectBridge();
