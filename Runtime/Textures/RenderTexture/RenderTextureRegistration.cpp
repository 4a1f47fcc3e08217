// What the render-texture library installs at start-up: the frame's ageing
// of temporary render textures (PlayerLoop's hook), the full ageing after a
// scene load, its entries of the grab-pass services and the release of every
// render texture when the device is lost, and the query through which the
// device learns the format of a render texture it binds for random writes.
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Callbacks/EngineCallbacks.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/DeviceResourceReload.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/RenderTextureFormatQuery.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"

namespace
{
void AgeTempRenderTexturesForFrame()
{
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->AgeFreeTextures(TempRenderTexturePool::kDefaultMaximumAge);
}

// Nothing released before a scene load is worth keeping after it.
void ReleaseFreeTempRenderTexturesAfterSceneLoad()
{
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->AgeFreeTextures(0);
}

bool GetActiveRenderTextureSize(int& width, int& height)
{
    const RenderTexture* texture = GetActiveRenderTexture();
    if (texture == nullptr)
        return false;
    width = texture->GetWidth();
    height = texture->GetHeight();
    return true;
}

bool SupportsRenderTextures()
{
    return GetDeviceCaps().supportsRenderTextures;
}

Texture* AcquireTemporary(int width, int height, int depth, int format, int flags,
                          int antiAliasing)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    return pool != nullptr ? pool->Acquire(width, height, depth, format,
                                           static_cast<std::uint32_t>(flags),
                                           kRTReadWriteDefault, antiAliasing)
                           : nullptr;
}

// The grab pass hands back only what it acquired here.
void ReleaseTemporary(Texture* texture)
{
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->Release(static_cast<RenderTexture*>(texture));
}

void GrabPixels(Texture* texture, int x, int y, int width, int height)
{
    static_cast<RenderTexture*>(texture)->GrabPixels(x, y, width, height);
}

void SetUVFlip(Texture* texture, bool upright)
{
    texture->SetUVFlip(upright);
}

// Answers only for IDs a render texture owns: its colour format, or the
// depth format for the ID of its depth texture.
bool FindRenderTextureFormat(TextureID textureID, RenderTextureFormat& format)
{
    const Texture* texture = Texture::FindTextureByID(textureID);
    if (texture == nullptr || !texture->IsDerivedFrom(RenderTexture::kClassID))
        return false;
    const auto* renderTexture = static_cast<const RenderTexture*>(texture);
    const bool depthID = textureID != renderTexture->GetTextureID() && textureID == renderTexture->GetDepthTextureID();
    format = depthID ? kRTFormatDepth : renderTexture->GetColorFormat();
    return true;
}

void InstallRenderTextureHooks(void*)
{
    SetRenderTextureFormatQuery(&FindRenderTextureFormat);
    GetPlayerLoopHooks().ageTempRenderTextures = &AgeTempRenderTexturesForFrame;
    EngineCallbackLists& lists = GetEngineCallbackLists();
    if (!lists.didLoadScene.Contains(&ReleaseFreeTempRenderTexturesAfterSceneLoad))
        lists.didLoadScene.Register(&ReleaseFreeTempRenderTexturesAfterSceneLoad);
    Glintform::GrabPassServices& grab = Glintform::GetGrabPassServices();
    grab.getActiveRenderTextureSize = &GetActiveRenderTextureSize;
    grab.supportsRenderTextures = &SupportsRenderTextures;
    grab.acquireTemporary = &AcquireTemporary;
    grab.releaseTemporary = &ReleaseTemporary;
    grab.grabPixels = &GrabPixels;
    grab.setUVFlip = &SetUVFlip;
    // A lost device keeps no surfaces; they are made again on next use.
    GlobalCallbackList<DeviceResourceCallbackFunction>& release =
        GetDeviceResourceCallbacks().releaseRenderTextures;
    if (!release.Contains(&RenderTexture::ReleaseAll))
        release.Register(&RenderTexture::ReleaseAll);
}

void RemoveRenderTextureHooks(void*)
{
    if (GetRenderTextureFormatQuery() == &FindRenderTextureFormat)
        SetRenderTextureFormatQuery(nullptr);
    if (GetPlayerLoopHooks().ageTempRenderTextures == &AgeTempRenderTexturesForFrame)
        GetPlayerLoopHooks().ageTempRenderTextures = nullptr;
    GetEngineCallbackLists().didLoadScene.Unregister(&ReleaseFreeTempRenderTexturesAfterSceneLoad);
    GetDeviceResourceCallbacks().releaseRenderTextures.Unregister(&RenderTexture::ReleaseAll);
}

StartupShutdownRegistrar s_RenderTextureHooks(&InstallRenderTextureHooks,
                                              &RemoveRenderTextureHooks);
} // namespace
