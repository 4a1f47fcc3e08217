// The module callback record: each statically linked module registers its
// initialise, second and clean-up functions here (one each in lists 1, 0 and
// 2, in that order). The start-up stage without graphics runs the first-use
// step and list 0; engine shut-down runs the first-use step and list 2.
// Which modules are linked is known only to the player at the top of the
// tree: it installs the function that registers them before start-up.
// Main thread.
#pragma once

#include "Runtime/Core/Callbacks/GlobalCallbackList.h"

struct ModuleCallbackLists;

typedef void (*ModuleCallbackFunction)();
// List 3: run once right after the modules were registered, with the record.
typedef void (*ModuleRecordCallbackFunction)(ModuleCallbackLists& record);
typedef void (*StaticModuleRegistrationFunction)();

struct ModuleCallbackLists
{
    // [0] Initialise: creates the module's interface and installs its hooks.
    GlobalCallbackList<ModuleCallbackFunction> initialize;
    // [1] A second per-module entry.
    GlobalCallbackList<ModuleCallbackFunction> secondary;
    // [2] Clean-up.
    GlobalCallbackList<ModuleCallbackFunction> cleanup;
    // [3] Run once right after the modules were registered.
    GlobalCallbackList<ModuleRecordCallbackFunction> afterRegistration;
    bool initialized;
};

// The process-wide record (constant-initialised to empty).
ModuleCallbackLists& GetModuleCallbackLists();

// The function that registers the statically linked modules, in their fixed
// order; installed by the player before the first start-up stage. Null (the
// default) registers none.
void SetStaticModuleRegistration(StaticModuleRegistrationFunction function);

// The first-use step: registers the modules, runs the start-up registrar's
// remaining start-up callbacks, runs list 3, sets the flag. Later calls do
// nothing.
void InitializeModules();
// The first-use step, then list 0 (the start-up stage without graphics).
void InitializeModuleCallbacks();
// The first-use step, then list 2 (engine shut-down).
void CleanupModuleCallbacks();
