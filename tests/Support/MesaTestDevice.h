// The GLES device on a headless Mesa context, made the way start-up makes it
// and installed as the main device, for tests that need real GL; with the
// small test program when they draw.
#pragma once

#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"
#include "tests/Support/EngineStartup.h"
#include "tests/Support/SimpleProgramGLES.h"

#include <memory>

// Null when no context could be made. DestroyMesaDeviceForTests releases it.
inline GfxDeviceGLES* CreateMesaDeviceForTests(int width, int height)
{
    StartEngineBaseForTests();
    SetGLESDefaultSurfaceSize(width, height);
    GfxDevice* created = CreateRealGfxDevice(kGfxRendererOpenGLES3x);
    if (created == nullptr)
        return nullptr;
    SetGfxDevice(created);
    return static_cast<GfxDeviceGLES*>(created);
}

inline GfxDeviceGLES* CreateMesaDeviceForTests(int size)
{
    return CreateMesaDeviceForTests(size, size);
}

inline void DestroyMesaDeviceForTests()
{
    DestroyGfxDevice();
    ResetDeviceCaps();
}

// The device and the test program bound for drawing straight in clip space:
// identity projection and view, no culling, the whole surface as viewport.
// Create in SetUp, Destroy in TearDown (also after a failed Create).
class MesaDrawingDevice
{
public:
    // Null when the context or the program could not be made.
    GfxDeviceGLES* Create(int size)
    {
        m_Device = CreateMesaDeviceForTests(size);
        if (m_Device == nullptr)
            return nullptr;
        m_Program = std::make_unique<SimpleProgramGLES>(m_Device->GetApi());
        if (!m_Program->IsReady())
            return nullptr;
        m_Program->Bind(*m_Device);
        Matrix4x4f identity;
        identity.SetIdentity();
        m_Device->SetProjectionMatrix(identity);
        m_Device->SetViewMatrix(identity);
        GfxRasterState noCull;
        noCull.cullMode = kCullOff;
        m_Device->SetRasterState(m_Device->CreateRasterState(noCull));
        m_Device->SetViewport(GfxRectInt{0, 0, size, size});
        return m_Device;
    }
    void Destroy()
    {
        m_Program.reset();
        if (m_Device != nullptr)
            DestroyMesaDeviceForTests();
        m_Device = nullptr;
    }

    GfxDeviceGLES& Device() { return *m_Device; }
    SimpleProgramGLES& Program() { return *m_Program; }

private:
    GfxDeviceGLES* m_Device = nullptr;
    std::unique_ptr<SimpleProgramGLES> m_Program;
};
