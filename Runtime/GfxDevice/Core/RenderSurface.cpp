/*
 * Moves load and store actions between surfaces and a render target binding. Building a binding
 * takes the pending actions off its surfaces, and applying it puts the nonzero ones back, so one
 * request is not picked up by two bindings. The binding holds plain pointers, so the surfaces must
 * outlive it.
 */
#include "Runtime/GfxDevice/Core/RenderSurface.h"

#include <algorithm>
#include <utility>

RenderTargetSetup MakeRenderTargetSetup(int colorCount, RenderSurfaceBase* const* colorSurfaces,
                                        RenderSurfaceBase* depthSurface, int mipLevel, int cubeFace,
                                        std::uint32_t flags)
{
    RenderTargetSetup setup;
    setup.colorCount = colorCount;
    // Only the loop bound is clamped; the stored count stays as passed. With a count of 10, eight
    // surfaces are read and colorCount remains 10, which is why applying clamps again.
    const int count = std::clamp(colorCount, 0, static_cast<int>(kMaxColorRenderTargets));
    for (int i = 0; i < count; ++i)
    {
        RenderSurfaceBase* surface = colorSurfaces[i];
        setup.color[i] = surface;
        if (surface == nullptr)
            continue;
        // Reads the action and resets it in one step; a surface listed twice gives its actions to
        // the first slot only.
        setup.colorLoadActions[i] = std::exchange(surface->loadAction, std::uint8_t(0));
        setup.colorStoreActions[i] = std::exchange(surface->storeAction, std::uint8_t(0));
    }
    setup.depth = depthSurface;
    if (depthSurface != nullptr)
    {
        setup.depthLoadAction = std::exchange(depthSurface->loadAction, std::uint8_t(0));
        setup.depthStoreAction = std::exchange(depthSurface->storeAction, std::uint8_t(0));
    }
    setup.mipLevel = mipLevel;
    setup.cubemapFace = cubeFace;
    setup.flags = flags;
    return setup;
}

void ApplyRenderTargetActions(const RenderTargetSetup& setup)
{
    const int count = std::clamp(setup.colorCount, 0, static_cast<int>(kMaxColorRenderTargets));
    for (int i = 0; i < count; ++i)
    {
        if (setup.color[i] == nullptr)
            continue;
        // Zero means keep, so it must not overwrite an action already pending on the surface.
        if (setup.colorLoadActions[i] != 0)
            setup.color[i]->loadAction = setup.colorLoadActions[i];
        if (setup.colorStoreActions[i] != 0)
            setup.color[i]->storeAction = setup.colorStoreActions[i];
    }
    if (setup.depth != nullptr && setup.depthLoadAction != 0)
        setup.depth->loadAction = setup.depthLoadAction;
    if (setup.depth != nullptr && setup.depthStoreAction != 0)
        setup.depth->storeAction = setup.depthStoreAction;
}
