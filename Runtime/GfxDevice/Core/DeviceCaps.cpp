/*
 * Keeps the process's single capability record in static storage, builds it on first request and
 * destroys it at shutdown through the registrar. A back end fills the record in place through the
 * reference it gets. The two functions at the end only work on a filled record: one turns the
 * reported GL version into an error text or an empty string, the other derives rendering-path
 * flags from fields set earlier.
 */
#include "Runtime/GfxDevice/Core/DeviceCaps.h"

#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Base/Strings/StringFormat.h"

#include <new>

namespace
{
alignas(DeviceCaps) unsigned char s_CapsStorage[sizeof(DeviceCaps)];
DeviceCaps* s_Caps = nullptr;

void DestroyDeviceCaps(void*)
{
    // The record may never have been requested. Clearing the pointer afterwards lets a later
    // GetDeviceCaps build a new record in the same storage.
    if (s_Caps == nullptr)
        return;
    s_Caps->~DeviceCaps();
    s_Caps = nullptr;
}

StartupShutdownRegistrar s_DeviceCapsRegistrar(nullptr, DestroyDeviceCaps);
} // namespace

DeviceCaps::DeviceCaps()
{
    // The bound is inclusive: formats 0 to 21 start as supported, the rest stay false.
    for (int format = 0; format <= 21; ++format)
        textureFormatSupported[format] = true;
    renderTextureFormatSupported[kRTFormatDefault] = true;
    renderTextureFormatSupported[kRTFormatDefaultHDR] = true;
}

DeviceCaps& GetDeviceCaps()
{
    // Nothing locks this check, so the first call must not overlap with one from another thread.
    if (s_Caps == nullptr)
        s_Caps = new (s_CapsStorage) DeviceCaps();
    return *s_Caps;
}

void ResetDeviceCaps()
{
    // Assigns over the existing object, so references callers already hold stay valid.
    GetDeviceCaps() = DeviceCaps();
}

std::string CheckGpuCapabilities(const DeviceCaps& caps, int renderer)
{
    const int major = caps.gles.glMajorVersion;
    const int minor = caps.gles.glMinorVersion;
    // Folds the version into two digits, 3.1 into 31, so "version > 30" below means 3.1 or later.
    // This holds while minor is below 10.
    const int version = 10 * major + minor;
    const char* gpu = caps.rendererString.c_str();
    if (renderer == 8 || renderer == 11)
    {
        switch (caps.gles.level)
        {
        case kGLES31:
        case kGLES31AEP:
            if (version > 30)
                return std::string();
            return FormatString("OpenGL ES 3.1 is required. Your GPU (%s) or OpenGL ES drivers only "
                          "supports OpenGL %i.%i",
                          gpu, major, minor);
        case kGLES20:
            if (version > 19)
                return std::string();
            return FormatString("OpenGL ES 2.0 is required. Your GPU (%s) or OpenGL ES drivers only "
                          "supports OpenGL %i.%i",
                          gpu, major, minor);
        case kGLES30:
            // With no version known (0.0), the message leaves the number out.
            if (version == 0)
                return FormatString("Your GPU (%s) or driver doesn't support OpenGL ES 3", gpu);
            if (version > 29)
                return std::string();
            return FormatString("OpenGL ES 3.0 is required. Your GPU (%s) or OpenGL ES drivers only "
                          "supports OpenGL %i.%i",
                          gpu, major, minor);
        default:
            return std::string();
        }
    }
    if (renderer == 17)
    {
        // 3.2 gives 32 and passes; 3.1 gives 31 and gets the message.
        if (version > 31)
            return std::string();
        return FormatString("OpenGL 3.2 is required. Your GPU (%s) or OpenGL drivers only supports "
                      "OpenGL %i.%i",
                      gpu, major, minor);
    }
    return std::string();
}

void InitRenderingPathCaps(DeviceCaps& caps, int physicalMemoryMB)
{
    // Unknown memory (0) does not rule the path out; 449 does, 450 does not.
    const bool enoughMemory = physicalMemoryMB >= 450 || physicalMemoryMB == 0;
    caps.supportsRenderingPath2 = caps.shaderCapsLevel >= 30 && caps.supportsRenderTextures &&
                                  caps.renderTextureFormatSupported[kRTFormatDepth] &&
                                  caps.hasDepthStencilTextures &&
                                  caps.hasPackedDepthStencilFormat && enoughMemory;
    caps.supportsRenderingPath3 = false;
}
