// Buffers on a headless Mesa context: a quad written in two partial writes,
// the second while the first is in flight, with and without buffer mapping;
// a mesh without colours drawn with the default colour; each on the device
// itself and through the threaded client.
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"

#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"
#include "tests/Support/MesaClientDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace
{
constexpr int kBufferTargetSize = 32;

struct BufferVertex
{
    float position[3];
    std::uint8_t color[4];
};

// Parameters: buffer mapping, drawing through the threaded client.
class BufferGLESPixelTest : public ::testing::TestWithParam<std::tuple<bool, bool>>
{
protected:
    void SetUp() override
    {
        m_Device = m_Mesa.Create(kBufferTargetSize, std::get<1>(GetParam()));
        ASSERT_NE(m_Device, nullptr);
        m_Indices = m_Device->CreateIndexBuffer();
        const std::uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        m_Device->UpdateIndexBuffer(m_Indices, kGfxBufferUsageStatic, 1, sizeof(indices), indices, 0);
    }
    void TearDown() override
    {
        if (m_Indices != nullptr)
            m_Device->DeleteIndexBuffer(m_Indices);
        m_Mesa.Destroy();
    }

    void DrawQuad(VertexBuffer* vertices, const VertexChannelLayout& layout, std::uint32_t stride)
    {
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
        ChannelAssigns channels;
        channels.Bind(kShaderChannelVertex, 0);
        channels.Bind(kShaderChannelColor, 1);
        VertexStreamSource stream{vertices, stride};
        DrawBuffersRange range;
        range.indexCount = 6;
        range.vertexCount = 4;
        m_Device->DrawBuffers(m_Indices, &stream, 1, &range, 1, m_Device->GetVertexDeclaration(layout), channels);
    }

    // Red at all four corners: both halves of the quad arrived.
    void ExpectQuadColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
    {
        std::vector<std::uint8_t> pixels(kBufferTargetSize * kBufferTargetSize * 4);
        ASSERT_TRUE(
            m_Device->CaptureScreenshot(0, 0, kBufferTargetSize, kBufferTargetSize, pixels.data()));
        for (int corner : {0, kBufferTargetSize - 1, (kBufferTargetSize - 1) * kBufferTargetSize,
                           kBufferTargetSize * kBufferTargetSize - 1})
        {
            EXPECT_EQ(pixels[corner * 4 + 0], red) << corner;
            EXPECT_EQ(pixels[corner * 4 + 1], green) << corner;
            EXPECT_EQ(pixels[corner * 4 + 2], blue) << corner;
        }
    }

    GLenum GetGLError()
    {
        GLenum error = GL_NO_ERROR;
        m_Mesa.OnRealDevice([&](GfxDeviceGLES& real)
                            { error = real.GetApi().Functions().GetError(); });
        return error;
    }

    GfxDevice* m_Device = nullptr;
    MesaClientDevice m_Mesa;
    IndexBuffer* m_Indices = nullptr;
};
} // namespace

TEST_P(BufferGLESPixelTest, TwoPartialWritesDrawBothHalvesOfAQuad)
{
    GetDeviceCaps().gles.hasMapBufferRange = std::get<0>(GetParam());
    const BufferVertex quad[4] = {{{-1.0f, -1.0f, 0.0f}, {255, 0, 0, 255}},
                                  {{1.0f, -1.0f, 0.0f}, {255, 0, 0, 255}},
                                  {{1.0f, 1.0f, 0.0f}, {255, 0, 0, 255}},
                                  {{-1.0f, 1.0f, 0.0f}, {255, 0, 0, 255}}};
    VertexChannelLayout layout;
    layout.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
    layout.channels[kShaderChannelColor] = {0, 12, kVertexFormatColor, 4};
    for (int mode : {kGfxBufferUsageStatic, kGfxBufferUsageDynamic})
    {
        m_Device->BeginFrame();
        VertexBuffer* vertices = m_Device->CreateVertexBuffer();
        m_Device->UpdateVertexBuffer(vertices, mode, 1, sizeof(quad), nullptr, 0);
        const std::size_t half = sizeof(quad) / 2;
        void* first = m_Device->BeginVertexBufferWrite(vertices, 0, half);
        ASSERT_NE(first, nullptr);
        std::memcpy(first, quad, half);
        m_Device->EndVertexBufferWrite(vertices, half);
        DrawQuad(vertices, layout, sizeof(BufferVertex)); // puts the buffer in flight

        void* second = m_Device->BeginVertexBufferWrite(vertices, half, half);
        ASSERT_NE(second, nullptr);
        std::memcpy(second, &quad[2], half);
        m_Device->EndVertexBufferWrite(vertices, half);
        DrawQuad(vertices, layout, sizeof(BufferVertex));
        ExpectQuadColor(255, 0, 0);
        EXPECT_EQ(GetGLError(), static_cast<GLenum>(GL_NO_ERROR));
        m_Device->EndFrame();
        m_Device->DeleteVertexBuffer(vertices);
    }
}

TEST_P(BufferGLESPixelTest, AMeshWithoutColoursDrawsWithTheDefaultColour)
{
    GetDeviceCaps().gles.hasMapBufferRange = std::get<0>(GetParam());
    const float positions[4][3] = {{-1.0f, -1.0f, 0.0f}, {1.0f, -1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {-1.0f, 1.0f, 0.0f}};
    m_Device->BeginFrame();
    VertexBuffer* vertices = m_Device->CreateVertexBuffer();
    m_Device->UpdateVertexBuffer(vertices, kGfxBufferUsageStatic, 1, sizeof(positions), positions, 0);
    VertexChannelLayout layout;
    layout.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
    layout.channels[kShaderChannelColor] = {1, 0, kVertexFormatColor, 4}; // no such stream
    DrawQuad(vertices, layout, 12);
    ExpectQuadColor(255, 255, 255);
    m_Device->EndFrame();
    m_Device->DeleteVertexBuffer(vertices);
}

INSTANTIATE_TEST_SUITE_P(Mapping, BufferGLESPixelTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<bool, bool>>& param)
                         {
                             return std::string(std::get<0>(param.param) ? "Mapped" : "Staged") +
                                    (std::get<1>(param.param) ? "Threaded" : "Direct");
                         });
