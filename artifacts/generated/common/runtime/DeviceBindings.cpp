// Native bodies of OrvixEngine.iOS.Device: facts about the phone.
#include "Platform/UIKit/DeviceInfo.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <cstdint>

namespace
{
// Answers two script queries about the device, its generation as an integer and its vendor
// identifier as a new managed string, by asking the platform layer on each call; nothing is cached
// here.
std::int32_t DeviceGetGenerationBody()
{
    return static_cast<std::int32_t>(GetDeviceGeneration());
}

ScriptingStringPtr DeviceGetVendorIdentifierBody()
{
    // c_str() is used only within this statement, so even a string returned by value lives until
    // the managed string has been made.
    return ScriptingStringNew(GetVendorIdentifier().c_str());
}

void Register_OrvixEngine_iOS_Device_get_generation()
{
    AddInternalCall("OrvixEngine.iOS.Device::get_generation",
                    reinterpret_cast<const void*>(&DeviceGetGenerationBody));
}
void Register_OrvixEngine_iOS_Device_get_vendorIdentifier()
{
    AddInternalCall("OrvixEngine.iOS.Device::get_vendorIdentifier",
                    reinterpret_cast<const void*>(&DeviceGetVendorIdentifierBody));
}

const ScriptBindingRegistrationFunction kDeviceBindings[] = {
    &Register_OrvixEngine_iOS_Device_get_generation,
    &Register_OrvixEngine_iOS_Device_get_vendorIdentifier,
};
const ScriptBindingRegistrationList s_DeviceBindings(kDeviceBindings);
} // namespace
