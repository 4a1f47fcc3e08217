// Clearing the current render target, and installing a set of render
// surfaces as the device's target. Main thread, during rendering.
//
// [X] Clear: the device clear when the viewport covers the whole target.
// [ ] The clearing quad for a partial viewport: it needs the device's
//     immediate mode, which this build does not have yet. DrawClearQuad
//     checks the clear shader and then reports, once, that the quad cannot
//     be drawn; nothing is drawn.
// [X] SetRenderTargets.
#pragma once

#include <cstdint>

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
// decides what it writes.
void DrawClearQuad(int clearFlags, const ColorRGBAf& color,
                   const Glintform::PropertySheet* properties);
// Builds the target binding (colour surfaces, depth surface, mip level, cube
// face, flags) and hands it to the device.
void SetRenderTargets(GfxDevice& device, int colorCount, RenderSurfaceBase* const* colorSurfaces,
                      RenderSurfaceBase* depthSurface, int mipLevel, int cubeFace,
                      std::uint32_t flags);
} // namespace GraphicsHelper
