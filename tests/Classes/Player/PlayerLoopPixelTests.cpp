// The frame's render step drawn for real on a headless Mesa context: the back
// buffer gets only the clears the cameras ask for.
#include "Classes/Player/PlayerLoop.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "tests/Runtime/Lighting/Rendering/CameraRenderMesaSupport.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
// Width and height of the square target; the test reads the pixel at 8, 8.
constexpr int kSize = 16;

class PlayerLoopPixels : public CameraRenderMesaTest
{
protected:
    PlayerLoopPixels() : CameraRenderMesaTest(kSize) {}
    void SetUp() override
    {
        CameraRenderMesaTest::SetUp();
        ResetPlayerLoopState();
    }
    // The loop's state is reset while the world still exists, and only then does the base class
    // release it.
    void ReleaseWorld() override
    {
        ResetPlayerLoopState();
        CameraRenderMesaTest::ReleaseWorld();
    }

    // Rounds to nearest instead of truncating: 0.2 becomes 51, 0.4 becomes 102 and 0.6 becomes
    // 153.
    static std::uint8_t Byte(float channel) { return static_cast<std::uint8_t>(std::lround(channel * 255.0f)); }
};
} // namespace

TEST_F(PlayerLoopPixels, TheBackBufferKeepsWhatTheFrameHeldUnderACameraThatClearsDepthOnly)
{
    ASSERT_NE(m_Mesa, nullptr);
    const ColorRGBAf held(1.0f, 0.0f, 0.0f, 1.0f);
    const ColorRGBAf background(0.2f, 0.4f, 0.6f, 1.0f);
    // Depth only must leave the red, 255, 0, 0; a solid colour clear must give 51, 102, 153.
    const struct
    {
        int clearFlags;
        ColorRGBAf expected;
    } cases[] = {{kClearDepthOnly, held}, {kClearSolidColor, background}};
    Camera& camera = MakeCamera("Main");
    // Set for both cases, so a colour clear made by mistake in the depth-only case would show as
    // this colour instead of red.
    camera.SetBackgroundColor(background);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "clear flags " << c.clearFlags);
        camera.SetClearFlags(c.clearFlags);
        // What was drawn before the cameras this frame.
        m_Mesa->BeginFrame();
        m_Mesa->SetViewport(GfxRectInt{0, 0, kSize, kSize});
        m_Mesa->Clear(kGfxClearAll, held, 1.0f, 0);

        RenderAndPresentFrame(false);
        std::uint8_t centre[4] = {};
        // Read before EndFrame, while the device frame opened above is still current.
        ASSERT_TRUE(m_Mesa->CaptureScreenshot(kSize / 2, kSize / 2, 1, 1, centre));
        m_Mesa->EndFrame();

        // One step of tolerance allows for the driver's own rounding of the channel.
        EXPECT_NEAR(centre[0], Byte(c.expected.r), 1);
        EXPECT_NEAR(centre[1], Byte(c.expected.g), 1);
        EXPECT_NEAR(centre[2], Byte(c.expected.b), 1);
    }
    EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
}
