#include "Runtime/Textures/GraphicsHelper/GraphicsHelper.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/RenderSurface.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "Runtime/Shaders/Shader/Shader.h"

#include <algorithm>

namespace
{
// One pass per combination of the colour, depth and stencil clear flags.
constexpr int kClearPassCount = 8;
} // namespace

namespace GraphicsHelper
{
void Clear(int clearFlags, const ColorRGBAf& color, float depth, int stencil,
           const Glintform::PropertySheet* properties)
{
    GfxDevice& device = GetGfxDevice();
    const GfxRectInt viewport = device.GetViewport();
    const bool coversTarget = viewport.x == 0 && viewport.y == 0 &&
                              viewport.width == device.GetCurrentTargetWidth() &&
                              viewport.height == device.GetCurrentTargetHeight();
    if (GetDeviceCaps().clearsPartialTargets || coversTarget)
    {
        device.Clear(clearFlags, color, depth, stencil);
        return;
    }
    // Depth and stencil values are the clear shader's passes' own.
    DrawClearQuad(clearFlags, color, properties);
}

void DrawClearQuad(int clearFlags, const ColorRGBAf& color,
                   const Glintform::PropertySheet* properties)
{
    const Shader* shader = Shader::GetClearShader();
    const Glintform::ShaderRuntime* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    const Glintform::SubShader* subShader = runtime != nullptr ? runtime->GetActiveSubShader() : nullptr;
    if (subShader == nullptr || subShader->GetPassCount() != kClearPassCount)
        return;
    // TODO: apply pass (clearFlags & 7) with the properties and draw the
    // quad through the device's immediate mode, wireframe off and matrices
    // saved around it. The device has no immediate mode yet; until it does,
    // this is reported here, once.
    ReportLogMessageOnce("Clearing a partial viewport needs the clear shader's passes and the "
                         "device's immediate mode, which this build lacks: nothing was cleared",
                         kLogModeError, 0);
}

void SetRenderTargets(GfxDevice& device, int colorCount, RenderSurfaceBase* const* colorSurfaces,
                      RenderSurfaceBase* depthSurface, int mipLevel, int cubeFace,
                      std::uint32_t flags)
{
    RenderTargetSetup setup;
    setup.colorCount = colorCount;
    const int count = std::clamp(colorCount, 0, static_cast<int>(kMaxColorRenderTargets));
    std::copy(colorSurfaces, colorSurfaces + count, setup.color);
    setup.depth = depthSurface;
    setup.mipLevel = mipLevel;
    setup.cubemapFace = cubeFace;
    setup.flags = flags;
    // The surfaces' one-shot load and store actions stay on the surfaces:
    // the device reads and resets them when the pass begins.
    device.SetRenderTargets(setup);
}
} // namespace GraphicsHelper
