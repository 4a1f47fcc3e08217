/*
 * Points the engine at a rebuilt pair of surfaces in three steps: back buffer, screen size, render
 * target.
 */
#include "Classes/Orvix/PlayerRenderSurfaces.h"

#include "Classes/Player/ScreenManagerIPhone.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/RenderSurface.h"
#include "Runtime/GfxDevice/GLES/DisplaySurfaceGLES.h"

void PlayerRecreateSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    // The check comes first because color is dereferenced for its size and GetGfxDevice() is
    // called without a further test.
    if (color == nullptr || depth == nullptr || !IsGfxDevicePresent())
        return;
    PlayerStartFrameRenderingGLES(color, depth);
    // Cameras refresh their size-dependent state through SetScreenSize.
    SetScreenSize(color->width, color->height);
    RenderTargetSetup setup;
    setup.color[0] = color;
    setup.depth = depth;
    setup.colorCount = 1;
    setup.mipLevel = 0;
    setup.cubemapFace = -1;
    setup.flags = 0;
    GetGfxDevice().SetRenderTargets(setup);
}
