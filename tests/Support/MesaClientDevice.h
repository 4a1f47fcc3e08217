// The Mesa drawing device behind a threaded client: the worker thread owns
// the GLES device and the test draws through the client, or, unthreaded, the
// test draws on the GLES device itself; the same test runs both ways.
#pragma once

#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "tests/Support/MesaTestDevice.h"

class MesaClientDevice
{
public:
    // The device to draw through; null when no context or program could be
    // made. The test program is bound on the real device in both ways.
    GfxDevice* Create(int size, bool threaded) { return Create(size, size, threaded); }
    GfxDevice* Create(int width, int height, bool threaded)
    {
        if (!threaded)
            return m_Drawing = m_Direct.Create(width, height);
        StartEngineBaseForTests();
        SetGLESDefaultSurfaceSize(width, height);
        GfxDevice* client = CreateClientGfxDevice(kGfxRendererOpenGLES3x, kGfxCreateThreaded);
        if (client == nullptr)
            return nullptr;
        SetGfxDevice(client);
        m_Client = static_cast<GfxDeviceClient*>(client);
        m_Real = static_cast<GfxDeviceGLES*>(m_Client->GetRealDevice());
        bool ready = false;
        OnRealDevice(
            [&](GfxDeviceGLES& real)
            {
                m_Program = std::make_unique<SimpleProgramGLES>(real.GetApi());
                ready = m_Program->IsReady();
                if (ready)
                {
                    m_Program->Bind(real);
                    SetClipSpaceDrawing(real);
                }
            });
        if (!ready)
            return nullptr;
        client->SetViewport(GfxRectInt{0, 0, width, height});
        return m_Drawing = client;
    }
    void Destroy()
    {
        if (m_Client == nullptr)
        {
            m_Direct.Destroy();
            m_Drawing = nullptr;
            return;
        }
        OnRealDevice([&](GfxDeviceGLES&) { m_Program.reset(); });
        DestroyMesaDeviceForTests();
        m_Client = nullptr;
        m_Real = nullptr;
        m_Drawing = nullptr;
    }

    // Runs a call on the GLES device from the test's thread: directly, or
    // inside an ownership pair while the worker owns it.
    template <typename Call> void OnRealDevice(Call&& call)
    {
        if (m_Client == nullptr)
        {
            call(m_Direct.Device());
            return;
        }
        m_Client->AcquireThreadOwnership();
        call(*m_Real);
        m_Client->ReleaseThreadOwnership();
    }

    // Binds the test program again (after another program was used).
    void BindProgram()
    {
        if (m_Client == nullptr)
        {
            m_Direct.Program().Bind(m_Direct.Device());
            return;
        }
        OnRealDevice([&](GfxDeviceGLES& real) { m_Program->Bind(real); });
    }
    // The GLES device's surface behind a surface the test was handed; the
    // worker makes it, so ask inside OnRealDevice.
    RenderSurfaceBase* RealSurface(RenderSurfaceBase* surface) const
    {
        return m_Client == nullptr ? surface : RealSurfaceOf(surface);
    }
    GLenum GetGLError()
    {
        GLenum error = GL_NO_ERROR;
        OnRealDevice([&](GfxDeviceGLES& real) { error = real.GetApi().Functions().GetError(); });
        return error;
    }

private:
    MesaDrawingDevice m_Direct;
    GfxDeviceClient* m_Client = nullptr;
    GfxDeviceGLES* m_Real = nullptr;
    GfxDevice* m_Drawing = nullptr;
    std::unique_ptr<SimpleProgramGLES> m_Program;
};
