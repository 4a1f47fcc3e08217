// A program that links the bindings has the script runtime's start-up
// register them, unless it installed a registration of its own.
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Mono/ScriptingRuntimeStartup.h"

// Declared in BindingRegistration.h.
int RegisterScriptBindings();

namespace
{
void InstallBindingRegistration(void*)
{
    if (GetScriptBindingRegistration() == nullptr)
        SetScriptBindingRegistration(&RegisterScriptBindings);
}

const StartupShutdownRegistrar s_InstallBindingRegistration(&InstallBindingRegistration, nullptr);
} // namespace
