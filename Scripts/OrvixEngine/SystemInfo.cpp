/*
 * Answers script queries about the device and its graphics, and passes cursor settings on, through
 * static methods that keep no state of their own. A call goes from the method to its ScriptBinding
 * object, which stands for the engine function named in its signature string, and the answer is
 * returned without being cached here. Booleans cross that boundary as 32-bit integers, so the
 * methods convert them on the way in or out. The registration blocks at the end list the same
 * methods for the script runtime.
 */
#include "Scripts/OrvixEngine/SystemInfo.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::Cursor;
using OrvixEngine::CursorLockMode;
using OrvixEngine::RenderTextureFormat;
using OrvixEngine::SystemInfo;
using System::String;

namespace
{
// The template argument fixes the C++ call and the string names the engine function, so a change
// to one side needs the matching change to the other.
ScriptBinding<String*()> s_OperatingSystem("OrvixEngine.SystemInfo::get_operatingSystem()");
ScriptBinding<std::int32_t()> s_ProcessorCount("OrvixEngine.SystemInfo::get_processorCount()");
ScriptBinding<String*()> s_GraphicsDeviceVersion("OrvixEngine.SystemInfo::get_graphicsDeviceVersion()");
ScriptBinding<std::int32_t()> s_GraphicsShaderLevel("OrvixEngine.SystemInfo::get_graphicsShaderLevel()");
ScriptBinding<std::int32_t()> s_SupportsRenderTextures("OrvixEngine.SystemInfo::get_supportsRenderTextures()");
ScriptBinding<std::int32_t()> s_SupportsImageEffects("OrvixEngine.SystemInfo::get_supportsImageEffects()");
ScriptBinding<std::int32_t()> s_Supports3DTextures("OrvixEngine.SystemInfo::get_supports3DTextures()");
ScriptBinding<std::int32_t()> s_SupportsComputeShaders("OrvixEngine.SystemInfo::get_supportsComputeShaders()");
ScriptBinding<std::int32_t(RenderTextureFormat)> s_SupportsRenderTextureFormat(
    "OrvixEngine.SystemInfo::SupportsRenderTextureFormat(OrvixEngine.RenderTextureFormat)");
ScriptBinding<String*()> s_DeviceUniqueIdentifier("OrvixEngine.SystemInfo::get_deviceUniqueIdentifier()");

// The signature string says System.Boolean, but the value crosses as std::int32_t, which is why
// set_visible converts it first.
ScriptBinding<void(std::int32_t)> s_SetCursorVisible("OrvixEngine.Cursor::set_visible(System.Boolean)");
ScriptBinding<void(CursorLockMode)> s_SetCursorLockState(
    "OrvixEngine.Cursor::set_lockState(OrvixEngine.CursorLockMode)");
} // namespace

String* SystemInfo::get_operatingSystem()
{
    return s_OperatingSystem();
}

std::int32_t SystemInfo::get_processorCount()
{
    return s_ProcessorCount();
}

String* SystemInfo::get_graphicsDeviceVersion()
{
    return s_GraphicsDeviceVersion();
}

std::int32_t SystemInfo::get_graphicsShaderLevel()
{
    return s_GraphicsShaderLevel();
}

bool SystemInfo::get_supportsRenderTextures()
{
    // Any non-zero answer counts as true; the other yes-or-no queries below read theirs the same
    // way.
    return s_SupportsRenderTextures() != 0;
}

bool SystemInfo::get_supportsImageEffects()
{
    return s_SupportsImageEffects() != 0;
}

bool SystemInfo::get_supports3DTextures()
{
    return s_Supports3DTextures() != 0;
}

bool SystemInfo::get_supportsComputeShaders()
{
    return s_SupportsComputeShaders() != 0;
}

// The format is handed on as it stands, with no range check in this wrapper.
bool SystemInfo::SupportsRenderTextureFormat(RenderTextureFormat format)
{
    return s_SupportsRenderTextureFormat(format) != 0;
}

String* SystemInfo::get_deviceUniqueIdentifier()
{
    return s_DeviceUniqueIdentifier();
}

void Cursor::set_visible(bool value)
{
    s_SetCursorVisible(value ? 1 : 0);
}

void Cursor::set_lockState(CursorLockMode value)
{
    s_SetCursorLockState(value);
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::SystemInfo, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    // Each name listed here is also the member name in its binding's signature string.
    ORVIX_BINDING_METHODS(get_operatingSystem, get_processorCount, get_graphicsDeviceVersion,
                          get_graphicsShaderLevel, get_supportsRenderTextures, get_supportsImageEffects,
                          get_supports3DTextures, get_supportsComputeShaders, SupportsRenderTextureFormat,
                          get_deviceUniqueIdentifier);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::CursorLockMode, "OrvixEngine.dll", "OrvixEngine")
{
    ORVIX_ENUM_VALUES(None, Locked);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::Cursor, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_BINDING_METHODS(set_visible, set_lockState);
}
} // namespace
