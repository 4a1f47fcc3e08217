// Clearing the current render target (through the device, or with a quad
// drawn in immediate mode when the viewport covers only part of it), the
// full-screen quad of blits, and installing a set of render surfaces as the
// device's target. Main thread, during rendering.
#pragma once

#include <cstdint>

class ChannelAssigns;
class GfxDevice;
struct ColorRGBAf;
struct RenderSurfaceBase;
namespace Glintform
{
class PropertySheet;
}

namespace GraphicsHelper
{
// Clear flags: bit 0 colour, bit 1 depth, bit 2 stencil.
void Clear(int clearFlags, const ColorRGBAf& color, float depth, int stencil,
           const Glintform::PropertySheet* properties);
// The clearing quad over the viewport; the clear shader's pass (flags & 7)
// decides what it writes. Wireframe and the device matrices are as before
// afterwards. Nothing is drawn without the clear shader.
void DrawClearQuad(int clearFlags, const ColorRGBAf& color,
                   const Glintform::PropertySheet* properties);
// A white quad over the unit square, with texture coordinates from (0, 0) to
// (uMax, vMax) (v upside down when flip), drawn with the bindings of the
// pass applied last. The caller sets up the matrices.
void DrawFullScreenQuad(GfxDevice& device, const ChannelAssigns* pass, bool flip, float uMax,
                        float vMax);
// Builds the target binding (colour surfaces, depth surface, mip level, cube
// face, flags), moving the surfaces' one-shot load and store actions into it,
// and hands it to the device.
void SetRenderTargets(GfxDevice& device, int colorCount, RenderSurfaceBase* const* colorSurfaces,
                      RenderSurfaceBase* depthSurface, int mipLevel, int cubeFace,
                      std::uint32_t flags);
} // namespace GraphicsHelper
