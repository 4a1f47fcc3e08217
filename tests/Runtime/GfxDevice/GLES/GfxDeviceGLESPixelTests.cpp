// The GLES device on a headless Mesa context: created the way start-up
// creates it, clearing and drawing an indexed triangle through the device's
// state and draw paths, checked with glReadPixels.
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"
#include "tests/Support/MesaTestDevice.h"
#include "tests/Runtime/GfxDevice/GLES/TextureTestSupport.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

namespace
{
// One vertex takes 16 bytes: 12 of position, then 4 of color. The channel offsets 0 and 12 in the
// test and the stream's stride follow from this order, so a change here must be carried there.
struct Vertex
{
    float position[3];
    std::uint8_t color[4];
};

class GfxDeviceGLESPixelTest : public ::testing::Test
{
protected:
    // Runs after a failed ASSERT too, so the device goes away however the test ends, and after the
    // test's local program is destroyed.
    void TearDown() override { DestroyMesaDeviceForTests(); }

    std::vector<std::uint8_t> ReadBack(GfxDeviceGLES& device)
    {
        std::vector<std::uint8_t> pixels(kSize * kSize * 4);
        EXPECT_TRUE(device.CaptureScreenshot(0, 0, kSize, kSize, pixels.data()));
        return pixels;
    }

    static const std::uint8_t* Pixel(const std::vector<std::uint8_t>& pixels, int x, int y)
    {
        // Rows run from the bottom of the image up, as glReadPixels delivers them. Pixel (2, 1)
        // starts at byte (1 * 32 + 2) * 4 = 136. The pointer is good only as long as the vector
        // lives.
        return &pixels[(y * kSize + x) * 4];
    }

    static constexpr int kSize = 32;
    ConsoleCapture m_Capture;
    // Must stay below m_Capture: members are initialized in declaration order, and this reference
    // binds to the capture's text.
    std::string& m_Console = m_Capture.Text();
};
} // namespace

TEST_F(GfxDeviceGLESPixelTest, ClearsAndDrawsAnIndexedTriangleThroughTheDevice)
{
    GfxDeviceGLES* created = CreateMesaDeviceForTests(kSize);
    ASSERT_NE(created, nullptr);
    GfxDeviceGLES& device = *created;
    EXPECT_EQ(device.GetRenderer(), kGfxRendererOpenGLES3x);
    EXPECT_EQ(device.GetDeviceLevel(), kGLES30);
    EXPECT_NE(m_Console.find("OPENGL LOG: Creating OpenGL ES 3."), std::string::npos) << m_Console;
    EXPECT_NE(m_Console.find("Renderer: "), std::string::npos);
    EXPECT_NE(m_Console.find("Vendor:   "), std::string::npos);
    EXPECT_NE(m_Console.find("Version:  OpenGL ES 3"), std::string::npos);
    EXPECT_NE(m_Console.find("GLES:     3"), std::string::npos);
    EXPECT_TRUE(CheckGpuCapabilities().empty()) << CheckGpuCapabilities();

    device.BeginFrame();
    device.SetViewport(GfxRectInt{0, 0, kSize, kSize});
    // Blue background against a red triangle: channels 0 and 2 alone tell drawn pixels from
    // cleared ones.
    device.Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);

    SimpleProgramGLES program(device.GetApi());
    ASSERT_TRUE(program.IsReady());
    program.Bind(device);
    EXPECT_TRUE(device.IsShaderStageActive(kShaderFragment));

    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetProjectionMatrix(identity);
    device.SetViewMatrix(identity);
    // With culling off the result does not depend on the winding of the three vertices or on the
    // front-face rule.
    GfxRasterState noCull;
    noCull.cullMode = kCullOff;
    device.SetRasterState(device.CreateRasterState(noCull));

    // All matrices are identity, so these are clip coordinates: the base spans the bottom edge and
    // the tip touches the middle of the top edge.
    const Vertex vertices[3] = {{{-1.0f, -1.0f, 0.0f}, {255, 0, 0, 255}},
                                {{1.0f, -1.0f, 0.0f}, {255, 0, 0, 255}},
                                {{0.0f, 1.0f, 0.0f}, {255, 0, 0, 255}}};
    const std::uint16_t indices[3] = {0, 1, 2};
    VertexBuffer* vertexBuffer = device.CreateVertexBuffer();
    device.UpdateVertexBuffer(vertexBuffer, kGfxBufferUsageStatic, 1, sizeof(vertices), vertices, 0);
    IndexBuffer* indexBuffer = device.CreateIndexBuffer();
    device.UpdateIndexBuffer(indexBuffer, kGfxBufferUsageStatic, 1, sizeof(indices), indices, 0);

    VertexChannelLayout layout;
    layout.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
    layout.channels[kShaderChannelColor] = {0, 12, kVertexFormatColor, 4};
    VertexDeclaration* declaration = device.GetVertexDeclaration(layout);
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    channels.Bind(kShaderChannelColor, 1);
    VertexStreamSource stream{vertexBuffer, sizeof(Vertex)};
    DrawBuffersRange range;
    range.indexCount = 3;
    range.vertexCount = 3;
    device.DrawBuffers(indexBuffer, &stream, 1, &range, 1, declaration, channels);

    const std::vector<std::uint8_t> pixels = ReadBack(device);
    const std::uint8_t* center = Pixel(pixels, kSize / 2, kSize / 2);
    EXPECT_EQ(center[0], 255);
    EXPECT_EQ(center[1], 0);
    EXPECT_EQ(center[2], 0);
    // The whole triangle, not a point: near both lower corners too.
    EXPECT_EQ(Pixel(pixels, 2, 1)[0], 255);
    // Column 29 mirrors column 2. Its center lies at x = 29.5 / 16 - 1 = 0.84, y = -0.91, where
    // the right edge is at x = 0.95, so it is just inside.
    EXPECT_EQ(Pixel(pixels, kSize - 3, 1)[0], 255);
    // The top left pixel lies far outside the narrow tip and must still show the clear color.
    const std::uint8_t* corner = Pixel(pixels, 0, kSize - 1);
    EXPECT_EQ(corner[0], 0);
    EXPECT_EQ(corner[2], 255);
    EXPECT_EQ(device.GetFrameStats().GetCounters().draw.calls, 1);
    EXPECT_EQ(device.GetFrameStats().GetCounters().draw.tris, 1);
    // GL keeps an error flag until it is queried, so this also catches errors raised by earlier
    // calls of the frame.
    EXPECT_EQ(device.GetApi().Functions().GetError(), static_cast<GLenum>(GL_NO_ERROR));

    device.EndFrame();
    device.PresentFrame(nullptr);
    // Buffers are released while the device still exists; TearDown destroys it afterwards.
    device.DeleteVertexBuffer(vertexBuffer);
    device.DeleteIndexBuffer(indexBuffer);
}
