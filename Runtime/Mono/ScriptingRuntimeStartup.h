// Start and stop of the script runtime for the player: called once by the
// application before the engine's first stage, and at the end of the player
// shut-down. Main thread.
#pragma once

// Registers every native script binding by name; returns how many
// registration functions ran. The application installs it (the binding
// bodies sit above this library) before InitializeScriptingRuntime.
typedef int (*AllScriptBindingsRegistration)();
void SetScriptBindingRegistration(AllScriptBindingsRegistration registration);
AllScriptBindingsRegistration GetScriptBindingRegistration();

// Registers the bindings, starts the runtime with the domain "ZOLVAC Root
// Domain" and installs it behind the object model. The script code and its
// metadata are built into the program, so the two directories and the
// command line configure nothing here. False, after a report, when the
// runtime cannot start (the caller treats it as fatal).
bool InitializeScriptingRuntime(const char* configurationDirectory, const char* dataDirectory,
                                int argumentCount, const char* const* arguments);
// Removes the stack-trace log hook, runs the finalisers of the script
// objects still alive, uninstalls the runtime from the object model and
// stops it.
void CleanupScriptingRuntime();
