// Immediate mode on the GLES device over a headless Mesa context: a strip
// that only shows when it continues across the 768-vertex flush, and the
// built-in cube through the quad index buffer; each drawn directly and
// through the threaded client.
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"

#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"
#include "tests/Support/MesaClientDevice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
constexpr int kImmediateTargetSize = 32;

// Parameter: drawing through the threaded client.
class ImmediateModeGLES : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        m_Device = m_Mesa.Create(kImmediateTargetSize, GetParam());
        if (m_Device == nullptr)
            GTEST_FAIL() << "no Mesa device with the test program";
        BeginBlueFrame(*m_Device, kImmediateTargetSize);
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
            m_Device->EndFrame();
        m_Mesa.Destroy();
    }

    std::vector<std::uint8_t> Capture()
    {
        std::vector<std::uint8_t> pixels(kImmediateTargetSize * kImmediateTargetSize * 4);
        EXPECT_TRUE(m_Device->CaptureScreenshot(0, 0, kImmediateTargetSize, kImmediateTargetSize,
                                                pixels.data()));
        return pixels;
    }
    static std::vector<std::uint8_t> Pixel(const std::vector<std::uint8_t>& pixels, int x, int y)
    {
        const std::size_t at = static_cast<std::size_t>((y * kImmediateTargetSize + x) * 4);
        return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
    }

    MesaClientDevice m_Mesa;
    GfxDevice* m_Device = nullptr;
};

const std::vector<std::uint8_t> kRed = {255, 0, 0, 255};
const std::vector<std::uint8_t> kWhite = {255, 255, 255, 255};
const std::vector<std::uint8_t> kBlue = {0, 0, 255, 255};

TEST_P(ImmediateModeGLES, AStripCoversTheTargetOnlyThroughItsContinuation)
{
    // 384 column pairs stacked on the left edge (no area), then one pair on
    // the right edge: the only visible quad joins vertices 767 and 768 to
    // 769 and 770, in the second flush.
    m_Device->ImmediateBegin(kPrimitiveTriangleStrip, nullptr);
    m_Device->ImmediateColor(1.0f, 0.0f, 0.0f, 1.0f);
    for (int pair = 0; pair < 385; ++pair)
    {
        const float x = pair < 384 ? -1.0f : 1.0f;
        m_Device->ImmediateVertex(x, -1.0f, 0.0f);
        m_Device->ImmediateVertex(x, 1.0f, 0.0f);
    }
    m_Device->ImmediateEnd();
    const std::vector<std::uint8_t> pixels = Capture();
    for (int x : {0, kImmediateTargetSize / 2, kImmediateTargetSize - 1})
        for (int y : {0, kImmediateTargetSize / 2, kImmediateTargetSize - 1})
            EXPECT_EQ(Pixel(pixels, x, y), kRed) << x << "," << y;
}

TEST_P(ImmediateModeGLES, TheCubeCoversItsSquareInWhite)
{
    // Half-size 0.5 around the origin: the middle half of the target.
    m_Device->ImmediateShape(0.0f, 0.0f, 0.0f, 0.5f, 0);
    const std::vector<std::uint8_t> pixels = Capture();
    for (int at :
         {kImmediateTargetSize / 4 + 1, kImmediateTargetSize / 2, 3 * kImmediateTargetSize / 4 - 2})
    {
        EXPECT_EQ(Pixel(pixels, at, kImmediateTargetSize / 2), kWhite) << at;
        EXPECT_EQ(Pixel(pixels, kImmediateTargetSize / 2, at), kWhite) << at;
    }
    for (int at : {0, kImmediateTargetSize / 4 - 2, 3 * kImmediateTargetSize / 4 + 1,
                   kImmediateTargetSize - 1})
    {
        EXPECT_EQ(Pixel(pixels, at, kImmediateTargetSize / 2), kBlue) << at;
        EXPECT_EQ(Pixel(pixels, kImmediateTargetSize / 2, at), kBlue) << at;
    }
}

INSTANTIATE_TEST_SUITE_P(Client, ImmediateModeGLES, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param)
                         { return param.param ? "Threaded" : "Direct"; });
} // namespace
