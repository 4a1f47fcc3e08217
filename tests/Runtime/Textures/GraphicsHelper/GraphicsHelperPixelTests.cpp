// The clearing quad on a headless Mesa context with the built-in clear
// shader: a viewport one pixel narrower than the target is cleared through
// the quad, the column outside it keeps its colour, and wireframe and the
// matrices come back as they were.
#include "Runtime/Textures/GraphicsHelper/GraphicsHelper.h"

#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "tests/Runtime/Shaders/Shader/ShaderPixelTestSupport.h"

namespace
{
class ClearQuadPixels : public ShaderPixelTest
{
};

Matrix4x4f Translated(float x)
{
    Matrix4x4f m;
    m.SetIdentity();
    m[12] = x;
    return m;
}

TEST_F(ClearQuadPixels, ANarrowerViewportIsClearedThroughTheQuad)
{
    ASSERT_NE(nullptr, m_Mesa);
    ASSERT_NE(nullptr, Shader::GetClearShader());
    GfxDeviceGLES& device = *m_Mesa;
    GetDeviceCaps().clearsPartialTargets = false;
    // Through the helper's partial clear, and as a device that clears by
    // drawing reaches the quad.
    for (bool throughDevice : {false, true})
    {
        BeginBlueFrame(device, kPixelTestSize);
        device.SetViewport(GfxRectInt{0, 0, kPixelTestSize - 1, kPixelTestSize});
        // Setting the view resets the world matrix on this device: world last.
        device.SetViewMatrix(Translated(3.0f));
        device.SetProjectionMatrix(Translated(4.0f));
        device.SetWorldMatrix(Translated(2.0f));

        const ColorRGBAf red(1.0f, 0.0f, 0.0f, 1.0f);
        if (throughDevice)
        {
            ASSERT_TRUE(DrawRegisteredClearQuad(kGfxClearColor, red, 1.0f, 0));
        }
        else
        {
            GraphicsHelper::Clear(kGfxClearColor, red, 1.0f, 0, nullptr);
        }

        EXPECT_EQ(device.GetWorldMatrix()[12], 2.0f);
        EXPECT_EQ(device.GetViewMatrix()[12], 3.0f);
        EXPECT_EQ(device.GetProjectionMatrix()[12], 4.0f);
        EXPECT_FALSE(device.GetWireframe());
        std::vector<std::uint8_t> pixels(kPixelTestSize * kPixelTestSize * 4);
        ASSERT_TRUE(device.CaptureScreenshot(0, 0, kPixelTestSize, kPixelTestSize, pixels.data()));
        device.EndFrame();
        for (int y : {0, kPixelTestSize / 2, kPixelTestSize - 1})
            for (int x : {0, kPixelTestSize / 2, kPixelTestSize - 2, kPixelTestSize - 1})
            {
                const std::uint8_t* p =
                    &pixels[static_cast<std::size_t>((y * kPixelTestSize + x) * 4)];
                const std::vector<std::uint8_t> got(p, p + 4);
                const std::vector<std::uint8_t> expected =
                    x < kPixelTestSize - 1 ? std::vector<std::uint8_t>{255, 0, 0, 255}
                                           : std::vector<std::uint8_t>{0, 0, 255, 255};
                EXPECT_EQ(got, expected)
                    << x << "," << y << " through the device " << throughDevice << "\n"
                    << Console();
            }
    }
}
} // namespace
