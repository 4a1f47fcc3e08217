// OrvixEngine.SystemInfo: facts about the device and its graphics for script
// code; OrvixEngine.Cursor: the cursor settings, which a phone has no use
// for (accepted and ignored by the engine). Static classes; main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptString.h"

#include "Scripts/OrvixEngine/Texture.h"

#include <cstdint>

namespace OrvixEngine
{
struct SystemInfo : System::Object
{
    // The system name and release, "Linux 6.1.0-..." here.
    static System::String* get_operatingSystem();
    static std::int32_t get_processorCount();
    static System::String* get_graphicsDeviceVersion();
    static std::int32_t get_graphicsShaderLevel();
    static bool get_supportsRenderTextures();
    static bool get_supportsImageEffects();
    static bool get_supports3DTextures();
    static bool get_supportsComputeShaders();
    // A format outside 0-21 raises ArgumentException.
    static bool SupportsRenderTextureFormat(RenderTextureFormat format);
    // Made once per installation and kept, so every run answers the same.
    static System::String* get_deviceUniqueIdentifier();
};

enum class CursorLockMode : std::int32_t
{
    None = 0,
    Locked = 1,
};

struct Cursor : System::Object
{
    static void set_visible(bool value);
    static void set_lockState(CursorLockMode value);
};
} // namespace OrvixEngine
