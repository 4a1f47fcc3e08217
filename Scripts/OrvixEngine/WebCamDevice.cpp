// OrvixEngine.WebCamDevice: the native form and registration.
#include "Scripts/OrvixEngine/WebCamDevice.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

#include <cstdlib>
#include <cstring>
#include <string>

using OrvixEngine::WebCamDevice;
using OrvixEngine::WebCamDeviceNative;

WebCamDeviceNative WebCamDevice::ToNative(const WebCamDevice& device)
{
    // The flags are set before the name is looked at, so they cross over even when there is no
    // name.
    WebCamDeviceNative native{nullptr, device.m_Flags};
    if (device.m_Name == nullptr)
        return native;
    const std::string name = ScriptStringToUTF8(device.m_Name);
    // The C heap: native code on the other side may release it the C way.
    native.m_Name = static_cast<char*>(std::malloc(name.size() + 1));
    // If the allocation fails the name stays null, which the receiver can't tell from a device
    // without a name. The extra byte copied is the terminating zero.
    if (native.m_Name != nullptr)
        std::memcpy(native.m_Name, name.c_str(), name.size() + 1);
    return native;
}

WebCamDevice WebCamDevice::FromNative(const WebCamDeviceNative& native)
{
    // Leaves the native name allocated: whoever holds the native form still has to call
    // ReleaseNative afterwards.
    return {native.m_Name != nullptr ? ScriptStringNew(native.m_Name) : nullptr, native.m_Flags};
}

void WebCamDevice::ReleaseNative(WebCamDeviceNative& native)
{
    // free accepts a null pointer, so a nameless device needs no test here.
    std::free(native.m_Name);
    native.m_Name = nullptr;
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::WebCamDevice, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_PRIVATE_FIELDS(m_Name, m_Flags);
    ORVIX_METHODS(get_name, get_isFrontFacing);
}
} // namespace
