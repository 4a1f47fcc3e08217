// The GLES device on a headless Mesa context, made the way start-up makes it
// and installed as the main device, for tests that need real GL.
#pragma once

#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"
#include "tests/Support/EngineStartup.h"

// Null when no context could be made. DestroyGfxDevice releases it.
inline GfxDeviceGLES* CreateMesaDeviceForTests(int surfaceSize)
{
    StartEngineBaseForTests();
    SetGLESDefaultSurfaceSize(surfaceSize, surfaceSize);
    GfxDevice* created = CreateRealGfxDevice(kGfxRendererOpenGLES3x);
    if (created == nullptr)
        return nullptr;
    SetGfxDevice(created);
    return static_cast<GfxDeviceGLES*>(created);
}
