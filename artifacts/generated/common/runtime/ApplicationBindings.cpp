// Native bodies of OrvixEngine.Application.
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Services/Settings/RuntimePlatform.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <cstdint>

namespace
{
std::int32_t ApplicationGetPlatformBody()
{
    return GetRuntimePlatform();
}

ScriptingBool ApplicationGetIsWebPlayerBody()
{
    return IsWebPlayerPlatform(GetRuntimePlatform()) ? 1 : 0;
}

void Register_OrvixEngine_Application_get_platform()
{
    AddInternalCall("OrvixEngine.Application::get_platform",
                    reinterpret_cast<const void*>(&ApplicationGetPlatformBody));
}
void Register_OrvixEngine_Application_get_isWebPlayer()
{
    AddInternalCall("OrvixEngine.Application::get_isWebPlayer",
                    reinterpret_cast<const void*>(&ApplicationGetIsWebPlayerBody));
}

const ScriptBindingRegistrationFunction kApplicationBindings[] = {
    &Register_OrvixEngine_Application_get_platform,
    &Register_OrvixEngine_Application_get_isWebPlayer,
};
const ScriptBindingRegistrationList s_ApplicationBindings(kApplicationBindings);
} // namespace
