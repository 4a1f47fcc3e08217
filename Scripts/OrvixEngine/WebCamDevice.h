// OrvixEngine.WebCamDevice: a camera's name and flags, and the native form
// exchanged with the engine (a UTF-8 copy of the name made for the exchange
// and freed when the native form is released). Any attached thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include <cstdint>

namespace OrvixEngine
{
// Owns its name until ReleaseNative.
struct WebCamDeviceNative
{
    char* m_Name;
    std::int32_t m_Flags;
};

struct WebCamDevice
{
    System::String* m_Name;
    // Bit 0: front facing.
    std::int32_t m_Flags;

    System::String* get_name() { return m_Name; }
    bool get_isFrontFacing() { return (m_Flags & 1) != 0; }

    // A null name gives a null pointer.
    static WebCamDeviceNative ToNative(const WebCamDevice& device);
    static WebCamDevice FromNative(const WebCamDeviceNative& native);
    // Frees the name and clears the pointer; a second release does nothing.
    static void ReleaseNative(WebCamDeviceNative& native);
};
} // namespace OrvixEngine
