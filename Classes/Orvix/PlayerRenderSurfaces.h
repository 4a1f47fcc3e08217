// The engine side of the shell's render surfaces: after the shell rebuilt
// a display's buffers, the engine takes the new pair as its back buffer and
// its screen size. Main thread.
#pragma once

struct RenderSurfaceBase;

// Makes the pair the device's back buffer, sets the screen size to the
// colour surface's size, and makes the pair the render target. Nothing
// without a device or surfaces.
void PlayerRecreateSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth);
