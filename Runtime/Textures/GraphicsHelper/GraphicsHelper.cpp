/*
 * Clears the current render target, draws the full-screen quad and binds render targets. Clear
 * chooses between the device's own clear and DrawClearQuad, which draws with the pass of the clear
 * shader that matches the flags. A start-up registrar also gives the device layer a function that
 * leads to the same quad, so both routes share one drawing path. DrawClearQuad sets up and
 * restores the state it changes, while DrawFullScreenQuad leaves matrices and pass to its caller.
 */
#include "Runtime/Textures/GraphicsHelper/GraphicsHelper.h"

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/RenderSurface.h"
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "Runtime/Shaders/Shader/Shader.h"

#include <algorithm>

namespace
{
// One pass per combination of the colour, depth and stencil clear flags.
constexpr int kClearPassCount = 8;

// Turns wireframe off for its scope and puts the previous state back.
class SavedWireframe
{
public:
    // The old state is read in the initializer list, before the body turns wireframe off. Copying
    // is deleted because a second object would restore the state twice.
    explicit SavedWireframe(GfxDevice& device) : m_Device(device), m_Wireframe(device.GetWireframe())
    {
        m_Device.SetWireframe(false);
    }
    ~SavedWireframe() { m_Device.SetWireframe(m_Wireframe); }
    SavedWireframe(const SavedWireframe&) = delete;
    SavedWireframe& operator=(const SavedWireframe&) = delete;

private:
    GfxDevice& m_Device;
    bool m_Wireframe;
};

// Devices that clear inside a pass by drawing reach the quad through this;
// the quad's depth and stencil values are the clear shader's passes' own.
void DrawClearQuadForDevice(int clearFlags, const ColorRGBAf& color, float, int)
{
    // There is no property sheet on this route, so null is passed on.
    GraphicsHelper::DrawClearQuad(clearFlags, color, nullptr);
}

void RegisterClearQuad(void*)
{
    RegisterClearQuadFunction(DrawClearQuadForDevice);
}

StartupShutdownRegistrar s_ClearQuadRegistrar(RegisterClearQuad, nullptr);
} // namespace

namespace GraphicsHelper
{
// A device clear may reach beyond the viewport on devices without clearsPartialTargets, so there
// it is used only when the viewport is the whole target. On a 1920 x 1080 target, a viewport of
// 960 x 1080 at (0, 0) gets the quad instead.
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
    Shader* shader = Shader::GetClearShader();
    const Glintform::ShaderRuntime* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    const Glintform::SubShader* subShader = runtime != nullptr ? runtime->GetActiveSubShader() : nullptr;
    // Three flags give 2 x 2 x 2 = 8 combinations. Requiring exactly that many passes makes every
    // index from flags & 7 valid; otherwise the call returns without drawing.
    if (subShader == nullptr || subShader->GetPassCount() != kClearPassCount)
        return;
    // The flags are the pass index: colour and stencil, 1 + 4, select pass 5. Higher bits are
    // dropped.
    Glintform::Pass* pass = subShader->GetPass(clearFlags & 7);
    // Applying the pass also yields the channel bindings that ImmediateBegin needs, so it has to
    // come first.
    const ChannelAssigns* channels = pass->Apply(0, properties, GetGlobalShaderState(), shader);

    GfxDevice& device = GetGfxDevice();
    // In wireframe only the quad's edges would be drawn. Both guards must be named locals that
    // live to the end of the function; they restore in reverse order, matrices first and then
    // wireframe.
    const SavedWireframe wireframe(device);
    const SavedDeviceMatrices matrices(device);
    LoadFullScreenOrthoMatrix(false, device, -1.0f, 100.0f);
    // The quad's corners are in viewport units already.
    Matrix4x4f identity;
    device.SetWorldMatrix(identity.SetIdentity());
    device.ImmediateBegin(kPrimitiveQuads, channels);
    device.ImmediateColor(color.r, color.g, color.b, color.a);
    // The corners' z of -100 goes with the far limit of 100 given to the projection above, so
    // change the two together.
    device.ImmediateVertex(0.0f, 0.0f, -100.0f);
    device.ImmediateVertex(0.0f, 1.0f, -100.0f);
    device.ImmediateVertex(1.0f, 1.0f, -100.0f);
    device.ImmediateVertex(1.0f, 0.0f, -100.0f);
    device.ImmediateEnd();
}

void DrawFullScreenQuad(GfxDevice& device, const ChannelAssigns* pass, bool flip, float uMax,
                        float vMax)
{
    // Flipping swaps the v of the bottom and top edges and leaves the corners in place. With vMax
    // 0.5, the bottom gets 0.5 and the top 0 when flipped, and 0 and 0.5 otherwise.
    const float vBottom = flip ? vMax : 0.0f;
    const float vTop = flip ? 0.0f : vMax;
    device.ImmediateBegin(kPrimitiveQuads, pass);
    device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
    // In immediate mode a vertex takes the coordinates set last, so each pair must be set before
    // its vertex.
    device.ImmediateTexCoordAll(0.0f, vBottom, 0.0f);
    device.ImmediateVertex(0.0f, 0.0f, 0.1f);
    device.ImmediateTexCoordAll(0.0f, vTop, 0.0f);
    device.ImmediateVertex(0.0f, 1.0f, 0.1f);
    device.ImmediateTexCoordAll(uMax, vTop, 0.0f);
    device.ImmediateVertex(1.0f, 1.0f, 0.1f);
    device.ImmediateTexCoordAll(uMax, vBottom, 0.0f);
    device.ImmediateVertex(1.0f, 0.0f, 0.1f);
    device.ImmediateEnd();
}

void SetRenderTargets(GfxDevice& device, int colorCount, RenderSurfaceBase* const* colorSurfaces,
                      RenderSurfaceBase* depthSurface, int mipLevel, int cubeFace,
                      std::uint32_t flags)
{
    // The surfaces' load and store actions are used up here, so a later call with the same
    // surfaces does not repeat them unless they are set again.
    const RenderTargetSetup setup =
        MakeRenderTargetSetup(colorCount, colorSurfaces, depthSurface, mipLevel, cubeFace, flags);
    device.SetRenderTargets(setup);
}
} // namespace GraphicsHelper
