// Binding render targets, resolves, discards and grabs, the camera service
// table with its empty-safe fallbacks, and publishing textures to shaders.
#include "Runtime/Textures/RenderTexture/RenderTexture.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/RenderSurface.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Services/Settings/BuildSettings.h"
#include "Runtime/Services/Settings/ScreenManager.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"

#include <algorithm>
#include <utility>

namespace
{
constexpr std::uint32_t kSetActiveKeepViewport = 1u << 0;
// A setup flag: resolve also the anti-aliased targets that stay bound.
constexpr std::uint32_t kSetupResolveKept = 0x2;

RenderTextureCameraServices s_CameraServices;

// Looks in the colour slots only, never the depth, and clamps the count first so that a bad
// colorCount cannot run past the array. With a count of zero nothing is found, and SetActive then
// treats each active target as being replaced.
bool IsBoundBySetup(const RenderSurfaceBase* surface, const RenderTargetSetup& setup)
{
    const int count = std::clamp(setup.colorCount, 0, static_cast<int>(kMaxColorRenderTargets));
    return std::find(setup.color, setup.color + count, surface) != setup.color + count;
}

bool InvertsProjection()
{
    return !GetDeviceCaps().renderTargetsNeedNoFlip;
}
} // namespace

void SetRenderTextureCameraServices(const RenderTextureCameraServices& services)
{
    s_CameraServices = services;
}

const RenderTextureCameraServices& GetRenderTextureCameraServices()
{
    return s_CameraServices;
}

bool GetCurrentCameraPixelViewport(GfxRectInt& viewport, bool* isRendering)
{
    bool rendering = false;
    if (s_CameraServices.getCurrentCameraViewport == nullptr ||
        !s_CameraServices.getCurrentCameraViewport(viewport, rendering))
        return false;
    if (isRendering != nullptr)
        *isRendering = rendering;
    return true;
}

bool CanBindMultipleRenderTargets()
{
    return GetDeviceCaps().maxColorAttachments > 1;
}

// An installed camera entry takes every call, the back buffer's included. Without it only the back
// buffer can be bound, and a texture is refused with a logged error and false, leaving the current
// targets bound.
bool SetRenderTextureActive(RenderTexture* texture, int mipLevel, int face, std::uint32_t flags)
{
    if (s_CameraServices.setRenderTextureActive != nullptr)
        return s_CameraServices.setRenderTextureActive(texture, mipLevel, face, flags);
    if (texture != nullptr)
    {
        ReportLogMessageOnce("Binding a render texture needs the camera services", kLogModeError,
                             texture->GetInstanceID());
        return false;
    }
    return SetBackBufferActive(mipLevel, face, flags);
}

// Calls RenderTexture::SetActive directly, not SetRenderTextureActive, which falls back to this
// function and would otherwise recurse. The one-entry null array matches the colour count of 1.
bool SetBackBufferActive(int mipLevel, int face, std::uint32_t flags)
{
    GfxDevice& device = GetGfxDevice();
    RenderTargetSetup setup;
    setup.color[0] = device.GetBackBufferColorSurface();
    setup.depth = device.GetBackBufferDepthSurface();
    setup.colorCount = 1;
    setup.mipLevel = mipLevel;
    setup.cubemapFace = face;
    RenderTexture* const none[1] = {nullptr};
    return RenderTexture::SetActive(setup, none, flags);
}

RenderTexture* GetActiveRenderTexture()
{
    return IsGfxDevicePresent() ? GetGfxDevice().GetActiveRenderTexture(0) : nullptr;
}

// Checks first, then resolves the targets being replaced, binds, records the new textures and
// level, and last sets viewport and projection. The textures array must hold at least colorCount
// entries, as entry 0 is read whenever the count is above zero.
bool RenderTexture::SetActive(const RenderTargetSetup& setup, RenderTexture* const* textures,
                              std::uint32_t flags)
{
    GfxDevice& device = GetGfxDevice();
    const bool backBuffer = setup.color[0] != nullptr && setup.color[0]->isDefault != 0;
    RenderTexture* first = setup.colorCount > 0 ? textures[0] : nullptr;
    // Refused before the device is touched, so a failed call leaves the earlier binding whole;
    // only entry 0 is checked.
    if (first != nullptr && first->GetDimension() == 3)
    {
        ReportLogMessageOnce("3D RenderTexture cannot be set as active render target",
                             kLogModeError, first->GetInstanceID());
        return false;
    }

    // A target that stays bound keeps its samples; one being replaced is resolved.
    const int activeCount = device.GetActiveRenderTargetCount();
    // This must run before SetRenderTargets and SetActiveRenderTexture, because it reads the
    // outgoing binding from the device. With a 4-sample texture A bound, setting B resolves A,
    // while setting A again skips it unless the setup carries kSetupResolveKept.
    for (int i = 0; i < activeCount; ++i)
    {
        RenderSurfaceBase* active = device.GetActiveRenderColorSurface(i);
        if (IsBoundBySetup(active, setup) && (setup.flags & kSetupResolveKept) == 0)
            continue;
        RenderTexture* previous = device.GetActiveRenderTexture(i);
        if (previous != nullptr && previous->m_AntiAliasing >= 2)
            previous->ResolveAntiAliasedSurface();
    }

    device.SetRenderTargets(setup);
    const int count = std::clamp(setup.colorCount, 0, static_cast<int>(GfxDevice::kActiveRenderTextureCount));
    // Runs over every slot, not just the bound ones: going from two targets to one must null slot
    // 1, or the device would go on reporting the old texture as active.
    for (int i = 0; i < GfxDevice::kActiveRenderTextureCount; ++i)
        device.SetActiveRenderTexture(i, i < count ? textures[i] : nullptr);
    device.SetActiveRenderTargetLevelAndFace(setup.mipLevel, setup.cubemapFace);

    // Keeping the viewport does not keep the projection: the inversion depends on the new target,
    // so it is updated on this path too.
    if ((flags & kSetActiveKeepViewport) != 0)
    {
        device.SetInvertProjectionMatrix(!backBuffer && InvertsProjection());
        return true;
    }
    if (backBuffer)
    {
        GfxRectInt viewport;
        bool rendering = false;
        // The camera's rectangle counts only while that camera is rendering; otherwise the back
        // buffer gets the full screen, or an empty viewport when there is no screen manager.
        if (!GetCurrentCameraPixelViewport(viewport, &rendering) || !rendering)
        {
            // Whole pixels already: rounding leaves them as they are.
            ScreenManager* screen = GetScreenManager();
            viewport = GfxRectInt{0, 0, screen != nullptr ? screen->GetWidth() : 0,
                                  screen != nullptr ? screen->GetHeight() : 0};
        }
        device.SetViewport(viewport);
        device.SetInvertProjectionMatrix(false);
        return true;
    }
    const RenderSurfaceBase* sized = setup.color[0] != nullptr ? setup.color[0] : setup.depth;
    GfxRectInt viewport;
    if (sized != nullptr)
    {
        // Each mip level halves the sides: a 1024 x 512 surface at level 2 gives a 256 x 128
        // viewport.
        viewport.width = sized->width >> setup.mipLevel;
        viewport.height = sized->height >> setup.mipLevel;
    }
    device.SetViewport(viewport);
    device.SetInvertProjectionMatrix(InvertsProjection());
    return true;
}

void RenderTexture::ResolveAntiAliasedSurface()
{
    if (m_ResolvedColorSurface != nullptr)
        GetGfxDevice().ResolveColorSurface(m_ColorSurface, m_ResolvedColorSurface);
}

// Drops the resolved copy along with the samples, since either could otherwise still supply the
// old colours. An uncreated texture is accepted, which the temporary pool relies on when it reuses
// a script texture that was never created.
void RenderTexture::DiscardContents(bool color, bool depth)
{
    if (!IsCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    if (color)
    {
        if (m_ColorSurface != nullptr)
            device.DiscardContents(m_ColorSurface);
        if (m_ResolvedColorSurface != nullptr)
            device.DiscardContents(m_ResolvedColorSurface);
    }
    if (depth && m_DepthSurface != nullptr)
        device.DiscardContents(m_DepthSurface);
}

void RenderTexture::MarkRestoreExpected()
{
    GfxDevice& device = GetGfxDevice();
    device.ForgetSurfaceContents(m_ColorSurface);
    device.ForgetSurfaceContents(m_DepthSurface);
    device.ForgetSurfaceContents(m_ResolvedColorSurface);
}

void RenderTexture::GrabPixels(int x, int y, int width, int height)
{
    if (!IsCreated())
        Create();
    RenderSurfaceBase* target = m_AntiAliasing > 1 ? m_ResolvedColorSurface : m_ColorSurface;
    if (target == nullptr)
        return;
    // Moving a negative origin to 0 cuts the size by the same amount, so the far edge stays put: x
    // = -10 with width 100 becomes x = 0 with width 90.
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    width = std::min(width, m_Width);
    height = std::min(height, m_Height);
    GfxDevice& device = GetGfxDevice();
    device.GrabIntoRenderTexture(target, m_DepthSurface, x, y, width, height);
    device.GetFrameStats().GetCounters().renderTargetChanges += 1;
}

// Resets scale and offset as well, so that values set earlier under the same name do not carry
// over to this texture. Without a global property sheet the call does nothing.
void SetTextureForProperty(Texture* texture, int propertyName)
{
    Glintform::PropertySheet* sheet = GetGlobalShaderState().GetProperties();
    if (sheet == nullptr)
        return;
    const Glintform::FastPropertyName name{propertyName};
    sheet->SetTexture(name, texture);
    sheet->SetTextureScale(name, 1.0f, 1.0f);
    sheet->SetTextureOffset(name, 0.0f, 0.0f);
}

bool AreRenderTexturesUsable()
{
    if (!GetDeviceCaps().supportsRenderTextures)
        return false;
    const BuildSettings* settings = GetBuildSettingsIfExists();
    return settings == nullptr || settings->hasRenderTexture;
}

RenderTargetSetup BuildRenderTargetBinding(int colorCount, const ScriptRenderBuffer* colors,
                                           const ScriptRenderBuffer& depth, int mipLevel, int face,
                                           const std::int32_t* colorLoadActions,
                                           const std::int32_t* colorStoreActions, std::uint8_t depthLoadAction,
                                           std::uint8_t depthStoreAction)
{
    RenderTargetSetup binding;
    const bool usable = AreRenderTexturesUsable();
    if (usable)
    {
        // At least one colour is read here, so colors and both action arrays need a valid first
        // entry even when colorCount is 0.
        binding.colorCount = std::clamp(colorCount, 1, static_cast<int>(kMaxColorRenderTargets));
        for (int i = 0; i < binding.colorCount; ++i)
            binding.color[i] = colors[i].surface;
        binding.depth = depth.surface;
        for (int i = 0; i < binding.colorCount; ++i)
        {
            binding.colorLoadActions[i] = static_cast<std::uint8_t>(colorLoadActions[i] & 0xFF);
            binding.colorStoreActions[i] = static_cast<std::uint8_t>(colorStoreActions[i] & 0xFF);
        }
        binding.depthLoadAction = depthLoadAction;
        binding.depthStoreAction = depthStoreAction;
    }
    else
    {
        GfxDevice& device = GetGfxDevice();
        binding.colorCount = 1;
        // Fills every slot although the count is 1, and leaves the actions at the setup's
        // defaults; the caller's surfaces are ignored.
        for (RenderSurfaceBase*& color : binding.color)
            color = device.GetBackBufferColorSurface();
        binding.depth = device.GetBackBufferDepthSurface();
    }
    binding.mipLevel = mipLevel;
    binding.cubemapFace = face;
    return binding;
}

bool SetRenderTargetFromBuffers(const ScriptRenderBuffer& color, const ScriptRenderBuffer& depth, int mipLevel,
                                int face)
{
    // The pending actions are taken, whatever is bound.
    std::int32_t colorLoad = 0;
    std::int32_t colorStore = 0;
    std::uint8_t depthLoad = 0;
    std::uint8_t depthStore = 0;
    if (color.surface != nullptr)
    {
        // Reading and zeroing in one step makes an action count for a single binding; this
        // precedes the fallback return below, so a failed lookup uses them up too.
        colorLoad = std::exchange(color.surface->loadAction, std::uint8_t(0));
        colorStore = std::exchange(color.surface->storeAction, std::uint8_t(0));
    }
    if (depth.surface != nullptr)
    {
        depthLoad = std::exchange(depth.surface->loadAction, std::uint8_t(0));
        depthStore = std::exchange(depth.surface->storeAction, std::uint8_t(0));
    }
    // The cast yields null both for an ID that resolves to nothing and for an object of another
    // class, so stale and screen buffers share the fallback below.
    RenderTexture* texture = dynamic_cast<RenderTexture*>(DereferencePPtr(color.renderTexture));
    // A released texture (no colour surface) counts as missing.
    if (texture == nullptr || texture->GetColorSurface() == nullptr || texture->GetColorSurface()->isDefault != 0)
        return SetRenderTextureActive(nullptr, 0, -1, 0);
    const RenderTargetSetup binding =
        BuildRenderTargetBinding(1, &color, depth, mipLevel, face, &colorLoad, &colorStore, depthLoad, depthStore);
    RenderTexture* const textures[1] = {texture};
    return RenderTexture::SetActive(binding, textures, 0);
}
