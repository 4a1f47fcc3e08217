// Native bodies of OrvixEngine.SystemInfo, from the shell's device facts and
// the graphics capabilities, and of OrvixEngine.Cursor, whose settings reach
// the screen manager (which has no cursor on a phone). Main thread.
#include "Platform/UIKit/DeviceInfo.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/TextureFormats/RenderTextureFormat.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Services/Settings/ScreenManager.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <cstdint>
#include <string>

namespace
{
// Builds a new managed string from the shell's UTF-8 text at each call; nothing is cached here.
ScriptingStringPtr SystemInfoGetOperatingSystemBody()
{
    return ScriptingStringNew(GetOperatingSystem().c_str());
}

// Asks the shell each time and returns the count as it is.
std::int32_t SystemInfoGetProcessorCountBody()
{
    return QueryProcessorCount();
}

ScriptingStringPtr SystemInfoGetGraphicsDeviceVersionBody()
{
    // The text comes from the graphics capabilities and not from the shell, so it is only as
    // complete as they are when the script asks.
    return ScriptingStringNew(GetDeviceCaps().fullVersionString.c_str());
}

std::int32_t SystemInfoGetGraphicsShaderLevelBody()
{
    // The level is passed on as the plain integer held in the capabilities.
    return GetDeviceCaps().shaderCapsLevel;
}

// Uses the same test as the image-effect and format queries below, so neither can answer yes while
// this one answers no.
ScriptingBool SystemInfoGetSupportsRenderTexturesBody()
{
    return AreRenderTexturesUsable() ? 1 : 0;
}

// Image effects draw through render textures of any size.
ScriptingBool SystemInfoGetSupportsImageEffectsBody()
{
    // Both conditions must hold before the choice between 1 and 0 is made: usable render textures
    // with a npotRenderTextureSupport of 0 still answer 0.
    return AreRenderTexturesUsable() && GetDeviceCaps().npotRenderTextureSupport > 0 ? 1 : 0;
}

ScriptingBool SystemInfoGetSupports3DTexturesBody()
{
    // The native flag is turned into an explicit 1 or 0 for the script's boolean type.
    return GetDeviceCaps().has3DTextures ? 1 : 0;
}

// Reports the capability flag alone; whether render textures are usable plays no part.
ScriptingBool SystemInfoGetSupportsComputeShadersBody()
{
    return GetDeviceCaps().hasComputeShaders ? 1 : 0;
}

// The code is checked first, so an invalid one raises whatever the device.
ScriptingBool SystemInfoSupportsRenderTextureFormatBody(std::int32_t format)
{
    // Valid codes run from 0 to kRTFormatCount - 1. The test also guards the array index further
    // down, so it must stay ahead of it, and it relies on the raise not coming back.
    if (format < 0 || format >= kRTFormatCount)
        RaiseArgumentException("Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat");
    // When render textures cannot be used at all, the format table is not consulted, so even a
    // format marked as supported there answers 0.
    if (!AreRenderTexturesUsable())
        return 0;
    return GetDeviceCaps().renderTextureFormatSupported[format] ? 1 : 0;
}

// Passes on the shell's identifier as a new managed string, without changing or storing it here.
ScriptingStringPtr SystemInfoGetDeviceUniqueIdentifierBody()
{
    return ScriptingStringNew(GetDeviceUniqueIdentifier().c_str());
}

void CursorSetVisibleBody(ScriptingBool visible)
{
    // With no screen manager the request is dropped, and it is not repeated when one appears
    // later.
    if (ScreenManager* screen = GetScreenManager())
        screen->SetCursorVisible(visible != 0);
}

// The mode crosses as a bare integer and is left for the screen manager to interpret.
void CursorSetLockStateBody(std::int32_t mode)
{
    if (ScreenManager* screen = GetScreenManager())
        screen->SetCursorLockMode(mode);
}

// From here on, each function ties one managed name to one body. The text before the double colon
// is the full class name and the text after it the member, with get_ or set_ for properties; a
// spelling that differs from the managed side would not match.
void Register_OrvixEngine_SystemInfo_get_operatingSystem()
{
    AddInternalCall("OrvixEngine.SystemInfo::get_operatingSystem",
                    reinterpret_cast<const void*>(&SystemInfoGetOperatingSystemBody));
}

void Register_OrvixEngine_SystemInfo_get_processorCount()
{
    AddInternalCall("OrvixEngine.SystemInfo::get_processorCount",
                    reinterpret_cast<const void*>(&SystemInfoGetProcessorCountBody));
}

void Register_OrvixEngine_SystemInfo_get_graphicsDeviceVersion()
{
    AddInternalCall("OrvixEngine.SystemInfo::get_graphicsDeviceVersion",
                    reinterpret_cast<const void*>(&SystemInfoGetGraphicsDeviceVersionBody));
}

void Register_OrvixEngine_SystemInfo_get_graphicsShaderLevel()
{
    AddInternalCall("OrvixEngine.SystemInfo::get_graphicsShaderLevel",
                    reinterpret_cast<const void*>(&SystemInfoGetGraphicsShaderLevelBody));
}

void Register_OrvixEngine_SystemInfo_get_supportsRenderTextures()
{
    AddInternalCall("OrvixEngine.SystemInfo::get_supportsRenderTextures",
                    reinterpret_cast<const void*>(&SystemInfoGetSupportsRenderTexturesBody));
}

void Register_OrvixEngine_SystemInfo_get_supportsImageEffects()
{
    AddInternalCall("OrvixEngine.SystemInfo::get_supportsImageEffects",
                    reinterpret_cast<const void*>(&SystemInfoGetSupportsImageEffectsBody));
}

void Register_OrvixEngine_SystemInfo_get_supports3DTextures()
{
    AddInternalCall("OrvixEngine.SystemInfo::get_supports3DTextures",
                    reinterpret_cast<const void*>(&SystemInfoGetSupports3DTexturesBody));
}

void Register_OrvixEngine_SystemInfo_get_supportsComputeShaders()
{
    AddInternalCall("OrvixEngine.SystemInfo::get_supportsComputeShaders",
                    reinterpret_cast<const void*>(&SystemInfoGetSupportsComputeShadersBody));
}

void Register_OrvixEngine_SystemInfo_SupportsRenderTextureFormat()
{
    AddInternalCall("OrvixEngine.SystemInfo::SupportsRenderTextureFormat",
                    reinterpret_cast<const void*>(&SystemInfoSupportsRenderTextureFormatBody));
}

void Register_OrvixEngine_SystemInfo_get_deviceUniqueIdentifier()
{
    AddInternalCall("OrvixEngine.SystemInfo::get_deviceUniqueIdentifier",
                    reinterpret_cast<const void*>(&SystemInfoGetDeviceUniqueIdentifierBody));
}

// Cursor has only setters here, so a script cannot read these settings back through this table.
void Register_OrvixEngine_Cursor_set_visible()
{
    AddInternalCall("OrvixEngine.Cursor::set_visible", reinterpret_cast<const void*>(&CursorSetVisibleBody));
}

void Register_OrvixEngine_Cursor_set_lockState()
{
    AddInternalCall("OrvixEngine.Cursor::set_lockState",
                    reinterpret_cast<const void*>(&CursorSetLockStateBody));
}

// Holds the entries of two script classes, SystemInfo first and then Cursor. A Register function
// left out would compile but its binding would not reach the list.
const ScriptBindingRegistrationFunction kSystemInfoBindings[] = {
    &Register_OrvixEngine_SystemInfo_get_operatingSystem,
    &Register_OrvixEngine_SystemInfo_get_processorCount,
    &Register_OrvixEngine_SystemInfo_get_graphicsDeviceVersion,
    &Register_OrvixEngine_SystemInfo_get_graphicsShaderLevel,
    &Register_OrvixEngine_SystemInfo_get_supportsRenderTextures,
    &Register_OrvixEngine_SystemInfo_get_supportsImageEffects,
    &Register_OrvixEngine_SystemInfo_get_supports3DTextures,
    &Register_OrvixEngine_SystemInfo_get_supportsComputeShaders,
    &Register_OrvixEngine_SystemInfo_SupportsRenderTextureFormat,
    &Register_OrvixEngine_SystemInfo_get_deviceUniqueIdentifier,
    &Register_OrvixEngine_Cursor_set_visible,
    &Register_OrvixEngine_Cursor_set_lockState,
};
// Takes the whole table by its array type, so adding an entry needs no separate count to be kept
// in step.
const ScriptBindingRegistrationList s_SystemInfoBindings(kSystemInfoBindings);
} // namespace
