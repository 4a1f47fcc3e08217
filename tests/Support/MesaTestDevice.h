// The GLES device on a headless Mesa context, made the way start-up makes it
// and installed as the main device, for tests that need real GL; with the
// small test program when they draw.
#pragma once

#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/VertexDeclaration.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"
#include "tests/Support/EngineStartup.h"
#include "tests/Support/SimpleProgramGLES.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

// Null when no context could be made. DestroyMesaDeviceForTests releases it.
// GLES 2 is asked of the GLES back end itself: its creator for the renderer
// picks the level start-up selected.
inline GfxDeviceGLES* CreateMesaDeviceForTests(int width, int height,
                                               GfxDeviceRenderer level = kGfxRendererOpenGLES3x)
{
    StartEngineBaseForTests();
    SetGLESDefaultSurfaceSize(width, height);
    GfxDevice* created =
        level == kGfxRendererOpenGLES20 ? CreateGfxDeviceGLES(kGLES20) : CreateRealGfxDevice(level);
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
    GfxDeviceGLES* Create(int size) { return Create(size, size); }
    GfxDeviceGLES* Create(int width, int height)
    {
        m_Device = CreateMesaDeviceForTests(width, height);
        if (m_Device == nullptr)
            return nullptr;
        m_Program = std::make_unique<SimpleProgramGLES>(m_Device->GetApi());
        if (!m_Program->IsReady())
            return nullptr;
        m_Program->Bind(*m_Device);
        SetClipSpaceDrawing(*m_Device);
        m_Device->SetViewport(GfxRectInt{0, 0, width, height});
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

// Begins a frame on the square target of the given size, cleared to blue.
inline void BeginBlueFrame(GfxDevice& device, int size)
{
    device.BeginFrame();
    device.SetViewport(GfxRectInt{0, 0, size, size});
    device.Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
}

// Begins a blue frame and draws the first triangle of a vertex buffer of
// float3 positions followed by float3 colours (stride 24) through the test
// program, then answers the target's pixels (RGBA rows, bottom first).
inline std::vector<std::uint8_t> DrawPositionColourTriangle(MesaDrawingDevice& mesa, VertexBuffer* buffer,
                                                            int size)
{
    GfxDeviceGLES& device = mesa.Device();
    BeginBlueFrame(device, size);
    mesa.Program().Bind(device);
    IndexBuffer* indices = device.CreateIndexBuffer();
    const std::uint16_t triangle[3] = {0, 1, 2};
    device.UpdateIndexBuffer(indices, kGfxBufferUsageStatic, 1, sizeof(triangle), triangle, 0);
    VertexChannelLayout layout;
    layout.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
    layout.channels[kShaderChannelColor] = {0, 12, kVertexFormatFloat, 3};
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    channels.Bind(kShaderChannelColor, 1);
    const VertexStreamSource stream{buffer, 24};
    DrawBuffersRange range;
    range.indexCount = 3;
    range.vertexCount = 3;
    device.DrawBuffers(indices, &stream, 1, &range, 1, device.GetVertexDeclaration(layout), channels);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size * size * 4));
    EXPECT_TRUE(device.CaptureScreenshot(0, 0, size, size, pixels.data()));
    device.EndFrame();
    device.DeleteIndexBuffer(indices);
    return pixels;
}

// The RGB of one pixel of DrawPositionColourTriangle's answer.
inline std::vector<int> PixelOf(const std::vector<std::uint8_t>& pixels, int size, int x, int y)
{
    const std::size_t at = static_cast<std::size_t>((y * size + x) * 4);
    return std::vector<int>{pixels[at], pixels[at + 1], pixels[at + 2]};
}

// With identity matrices, draws one triangle that covers the whole square
// target of the given size through the bound programs and channel bindings,
// ends the frame, and answers the centre pixel (RGBA). Its winding faces the
// camera for the default back-face cull. Null bindings (nothing could be
// set up) fail the test and draw nothing.
inline std::vector<std::uint8_t> DrawCoveringTriangleCentre(GfxDevice& device, int size,
                                                            const ChannelAssigns* channels)
{
    EXPECT_NE(channels, nullptr);
    if (channels == nullptr)
    {
        device.EndFrame();
        return std::vector<std::uint8_t>(4, 0);
    }
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetProjectionMatrix(identity);
    device.SetViewMatrix(identity);

    const float vertices[3][3] = {{-1.0f, -1.0f, 0.0f}, {3.0f, -1.0f, 0.0f}, {-1.0f, 3.0f, 0.0f}};
    const std::uint16_t indices[3] = {0, 2, 1};
    VertexBuffer* vertexBuffer = device.CreateVertexBuffer();
    device.UpdateVertexBuffer(vertexBuffer, kGfxBufferUsageStatic, 1, sizeof(vertices), vertices, 0);
    IndexBuffer* indexBuffer = device.CreateIndexBuffer();
    device.UpdateIndexBuffer(indexBuffer, kGfxBufferUsageStatic, 1, sizeof(indices), indices, 0);
    VertexChannelLayout layout;
    layout.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
    VertexStreamSource stream{vertexBuffer, sizeof(vertices[0])};
    DrawBuffersRange range;
    range.indexCount = 3;
    range.vertexCount = 3;
    device.DrawBuffers(indexBuffer, &stream, 1, &range, 1, device.GetVertexDeclaration(layout), *channels);

    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size * size * 4));
    EXPECT_TRUE(device.CaptureScreenshot(0, 0, size, size, pixels.data()));
    device.EndFrame();
    device.DeleteVertexBuffer(vertexBuffer);
    device.DeleteIndexBuffer(indexBuffer);
    const std::size_t centre = static_cast<std::size_t>((size / 2 * size + size / 2) * 4);
    return std::vector<std::uint8_t>(pixels.begin() + centre, pixels.begin() + centre + 4);
}
