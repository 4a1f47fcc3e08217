// The camera render tests' world on a headless Mesa context: the GLES device
// on a square surface as the main and the real device, and a screen of the
// same size. Once the world is released the recording device is back.
#pragma once

#include "tests/Runtime/Lighting/Rendering/CameraRenderTestSupport.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/MesaTestDevice.h"

class CameraRenderMesaTest : public CameraRenderTest
{
protected:
    explicit CameraRenderMesaTest(int size) : m_Size(size) {}

    // m_Mesa stays null when no context could be made.
    void SetUp() override
    {
        CameraRenderTest::SetUp();
        m_Screen->width = m_Size;
        m_Screen->height = m_Size;
        m_Mesa = CreateMesaDeviceForTests(m_Size);
        if (m_Mesa != nullptr)
            SetRealGfxDevice(m_Mesa);
    }
    // A subclass releases its own device objects first, then calls this.
    void ReleaseWorld() override
    {
        if (m_Mesa == nullptr)
            return;
        // The textures and meshes go before the context that holds them.
        DestroyAllObjectsForTest();
        DestroyMesaDeviceForTests();
        m_Mesa = nullptr;
        SetGfxDevice(&m_RenderDevice);
        SetRealGfxDevice(&m_RenderDevice);
    }

    const int m_Size;
    GfxDeviceGLES* m_Mesa = nullptr;
};
