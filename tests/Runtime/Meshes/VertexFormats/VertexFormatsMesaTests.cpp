// Declarations on a headless Mesa context: a mesh format plus an additional
// format become one two-stream declaration, and the colour the pixels show
// comes from the second stream.
#include "Runtime/Meshes/VertexFormats/VertexFormat.h"

#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"
#include "Runtime/Meshes/VertexData/VertexData.h"
#include "Runtime/Meshes/VertexFormats/VertexFormatManager.h"
#include "tests/Support/MesaTestDevice.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Side of the square target in pixels. The read-back buffer and both sample positions are derived
// from it.
constexpr int kSize = 32;

class VertexFormatsMesa : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Device = m_Mesa.Create(kSize);
        // A fatal failure in SetUp keeps the test body from running, so the body can use m_Device
        // unchecked.
        ASSERT_NE(m_Device, nullptr);
    }
    void TearDown() override
    {
        // Formats hold device declarations: free them while the device lives.
        m_Manager.reset();
        m_Mesa.Destroy();
    }

    // Plain pointer to the device that m_Mesa creates and destroys. It must not be used after
    // Destroy.
    GfxDeviceGLES* m_Device = nullptr;
    MesaDrawingDevice m_Mesa;
    std::unique_ptr<VertexFormatManager> m_Manager = std::make_unique<VertexFormatManager>();
};
} // namespace

TEST_F(VertexFormatsMesa, ColourOfTheAdditionalStreamReachesThePixels)
{
    // Positions in the mesh's stream; colours in the additional format's own stream 0.
    VertexChannelLayout meshLayout;
    // The fields are stream, offset, format and dimension. Both layouts name stream 0, which is
    // the clash the merged declaration has to resolve.
    meshLayout.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
    VertexChannelLayout colorLayout;
    colorLayout.channels[kShaderChannelColor] = {0, 0, kVertexFormatColor, 4};
    VertexFormat* meshFormat = m_Manager->FindOrCreate(meshLayout);
    VertexFormat* colorFormat = m_Manager->FindOrCreate(colorLayout);

    // The lower-left half of the target.
    const float positions[3][3] = {{-1.0f, -1.0f, 0.0f}, {1.0f, -1.0f, 0.0f}, {-1.0f, 1.0f, 0.0f}};
    const std::uint8_t colors[3][4] = {{0, 255, 0, 255}, {0, 255, 0, 255}, {0, 255, 0, 255}};
    const std::uint16_t indices[3] = {0, 1, 2};

    m_Device->BeginFrame();
    MeshBuffers buffers;
    buffers.indexBuffer = m_Device->CreateIndexBuffer();
    m_Device->UpdateIndexBuffer(buffers.indexBuffer, kGfxBufferUsageStatic, 1, sizeof(indices), indices, 0);
    // The strides match the arrays: three floats make 12 bytes, four colour bytes make 4. The
    // slots matter too, as the declaration expects the mesh's stream first and the additional one
    // after it.
    buffers.vertexStreams[0] = {m_Device->CreateVertexBuffer(), 12};
    m_Device->UpdateVertexBuffer(buffers.vertexStreams[0].buffer, kGfxBufferUsageStatic, 1, sizeof(positions),
                                 positions, 0);
    buffers.vertexStreams[1] = {m_Device->CreateVertexBuffer(), 4};
    m_Device->UpdateVertexBuffer(buffers.vertexStreams[1].buffer, kGfxBufferUsageStatic, 1, sizeof(colors), colors,
                                 0);
    buffers.vertexStreamCount = 2;
    const std::uint32_t wanted = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor);
    // The mesh format uses one stream, so the colour's stream 0 becomes stream 1 in the result.
    // That is the slot its buffer was put in above.
    buffers.vertexDecl = meshFormat->GetVertexDeclaration(wanted, colorFormat);
    ASSERT_NE(buffers.vertexDecl, nullptr);
    EXPECT_EQ(buffers.vertexDecl->GetLayout().channels[kShaderChannelColor].stream, 1);

    // Blue differs from the green vertices, so a pixel shows whether the triangle or the clear
    // produced it.
    m_Device->Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    channels.Bind(kShaderChannelColor, 1);
    DrawBuffersRange range;
    range.indexCount = 3;
    range.vertexCount = 3;
    m_Device->DrawBuffers(buffers.indexBuffer, buffers.vertexStreams, buffers.vertexStreamCount, &range, 1,
                          buffers.vertexDecl, channels);

    std::vector<std::uint8_t> pixels(kSize * kSize * 4);
    const GLFunctions& gl = m_Device->GetApi().Functions();
    gl.ReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // Errors raised by the earlier GL calls are still pending here, so a failed draw is reported
    // as such and not just as a wrong colour.
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Rows are read from the bottom up, so pixel (4, 4) is near the lower-left corner, inside the
    // triangle. Pixel (28, 28) lies beyond its diagonal and keeps the clear colour.
    const std::uint8_t* inside = &pixels[(4 * kSize + 4) * 4];
    const std::uint8_t* outside = &pixels[((kSize - 4) * kSize + kSize - 4) * 4];
    EXPECT_EQ((std::vector<int>{inside[0], inside[1], inside[2]}), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ((std::vector<int>{outside[0], outside[1], outside[2]}), (std::vector<int>{0, 0, 255}));
    m_Device->EndFrame();

    // The buffers are deleted by hand while the device still exists, since TearDown destroys it.
    m_Device->DeleteVertexBuffer(buffers.vertexStreams[0].buffer);
    m_Device->DeleteVertexBuffer(buffers.vertexStreams[1].buffer);
    m_Device->DeleteIndexBuffer(buffers.indexBuffer);
}
