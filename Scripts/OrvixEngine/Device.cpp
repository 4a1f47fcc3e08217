/*
 * Answers two questions about the phone by forwarding each to an engine function bound by its full
 * managed signature, and registers the class with the script runtime. Nothing is kept here, so
 * each call asks the engine again.
 */
#include "Scripts/OrvixEngine/Device.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

namespace
{
ScriptBinding<std::int32_t()> s_GetGeneration("OrvixEngine.iOS.Device::get_generation()");
ScriptBinding<System::String*()> s_GetVendorIdentifier(
    "OrvixEngine.iOS.Device::get_vendorIdentifier()");
} // namespace

std::int32_t OrvixEngine::iOS::Device::get_generation()
{
    return s_GetGeneration();
}

System::String* OrvixEngine::iOS::Device::get_vendorIdentifier()
{
    return s_GetVendorIdentifier();
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::iOS::Device, "OrvixEngine.dll", "OrvixEngine.iOS")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_METHODS(get_generation, get_vendorIdentifier);
}
} // namespace
