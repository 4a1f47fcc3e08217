// What the Texture2D library installs at start-up: the preload update's drain
// of the pending-upload queue, and the CPU decoder the GLES device falls back
// on for PVRTC levels the GPU cannot sample (registered before the device is
// made, so its first upload already has it).
#include "Runtime/Textures/Texture2D/Texture2D.h"

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/Images/PVRTCDecompression.h"
#include "Runtime/Services/Preload/PreloadManager.h"

namespace
{
bool CanDecompressPVRTC(std::int32_t format)
{
    return format >= kTexFormatPVRTC_RGB_2BPP && format <= kTexFormatPVRTC_RGBA_4BPP;
}

// The device asks for the level at its destination size (the level's size
// raised to the format's minimum), which is also the size the level's blocks
// describe.
bool DecompressPVRTCLevel(std::int32_t format, int width, int height, const void* source,
                          int destinationWidth, int destinationHeight, void* destination)
{
    return DecompressPVRTC(format, destinationWidth, destinationHeight, source, destinationWidth,
                           static_cast<ColorRGBA32*>(destination)) != 0;
}

const TextureDecompressorGLES kPVRTCDecompressor = {&CanDecompressPVRTC, &DecompressPVRTCLevel};

void InstallPVRTCDecompressor()
{
    SetTextureDecompressorGLES(&kPVRTCDecompressor);
}

void InstallTexture2DHooks(void*)
{
    GetPreloadManagerHooks().uploadQueuedTextures = &UploadPendingTextures;
    RegisterBeforeGfxDeviceCallback(&InstallPVRTCDecompressor);
}

void RemoveTexture2DHooks(void*)
{
    if (GetPreloadManagerHooks().uploadQueuedTextures == &UploadPendingTextures)
        GetPreloadManagerHooks().uploadQueuedTextures = nullptr;
}

StartupShutdownRegistrar s_Texture2DHooks(&InstallTexture2DHooks, &RemoveTexture2DHooks);
} // namespace
