/*
 * Runs the modules' callback lists, registering the modules at the first call that needs them. The
 * flag in the shared record ends later passes early, so a registration function installed after
 * that first call is stored but not run.
 */
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"

#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"

#include <type_traits>

namespace
{
static_assert(std::is_trivial_v<ModuleCallbackLists>);

constinit ModuleCallbackLists s_ModuleCallbacks{};
constinit StaticModuleRegistrationFunction s_RegisterModules = nullptr;
} // namespace

ModuleCallbackLists& GetModuleCallbackLists()
{
    return s_ModuleCallbacks;
}

void SetStaticModuleRegistration(StaticModuleRegistrationFunction function)
{
    s_RegisterModules = function;
}

void InitializeModules()
{
    ModuleCallbackLists& record = s_ModuleCallbacks;
    if (record.initialized)
        return;
    if (s_RegisterModules != nullptr)
        s_RegisterModules();
    // Modules may declare start-up callbacks of their own; they run here,
    // before anything of the modules is used.
    RunStartupCallbacks();
    record.afterRegistration.Invoke(record);
    // Set only after list 3 has run, so the functions called above must not call back into
    // InitializeModules: they would still find the flag false.
    record.initialized = true;
}

void InitializeModuleCallbacks()
{
    InitializeModules();
    s_ModuleCallbacks.initialize.Invoke();
}

void CleanupModuleCallbacks()
{
    InitializeModules();
    s_ModuleCallbacks.cleanup.Invoke();
}
