// Texture rescaling: tables on a 4 x 4 texture written pixel by pixel, the
// glmark2 crate picture against the formulas evaluated here, the bands'
// split, the refused sizes and a failing band.
#include "Scripts/Game/Utility/Tools/TextureResampler.h"

#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Scripts/Game/Utility/ScriptUtility.h"
#include "Scripts/OrvixEngine/SystemInfo.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

namespace
{
using Kelvandor::ScriptUtility;
using Kelvandor::TextureResampler;
using OrvixEngine::Color;
using OrvixEngine::Texture2D;
using OrvixEngine::TextureFormat;
using namespace KelvandorTests;

// Read from the installed glmark2 data. Without that file the crate test fails; it is not skipped.
constexpr const char* kCratePng = "/usr/share/glmark2/textures/crate-base.png";

// Texel (x, y) = (x / 8, y / 8, (x + y) / 8, 1): every texel differs.
Texture2D* FourByFour()
{
    // Eighths are exact in binary floating point and the float format does not round them to 8
    // bits, which is why some checks on this texture can use a tolerance of zero.
    auto* texture = ScriptNew<Texture2D>(4, 4, TextureFormat::RGBAFloat, false);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            texture->SetPixel(x, y, Color{x / 8.0f, y / 8.0f, (x + y) / 8.0f, 1.0f});
    texture->Apply();
    return texture;
}

// Returns a copy in row order, texel (x, y) at y * width + x, so it stays as it was when the
// texture is later rescaled in place.
std::vector<Color> Pixels(Texture2D* texture)
{
    ScriptArray<Color>* pixels = texture->GetPixels();
    return std::vector<Color>(pixels->Data(), pixels->Data() + pixels->Length());
}

// Blends the four channels separately. The factor is not clamped, so callers must keep it between
// 0 and 1.
Color Lerp(Color a, Color b, float t)
{
    return Color{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
                 a.a + (b.a - a.a) * t};
}

// The bilinear rescale as written down: ratios (w - 1) / newWidth in float.
std::vector<Color> BilinearReference(const std::vector<Color>& source, int w, int h, int newWidth,
                                     int newHeight)
{
    // Written as a reciprocal of a quotient so that it rounds like the formula under test. From 4
    // to 4 texels the step is 1 / (4 / 3) = 0.75. Both w and h must be at least 2: with 1 the step
    // becomes 0, and the neighbour read below would leave the row or the picture.
    const float rx = 1.0f / (static_cast<float>(newWidth) / static_cast<float>(w - 1));
    const float ry = 1.0f / (static_cast<float>(newHeight) / static_cast<float>(h - 1));
    std::vector<Color> out(static_cast<std::size_t>(newWidth * newHeight));
    for (int y = 0; y < newHeight; ++y)
    {
        // The largest y is newHeight - 1, so y * ry stays below h - 1 and row yf + 1 still exists.
        // The same holds for xf + 1 in a row. For 4 rows to 4 the last y gives 3 * 0.75 = 2.25, so
        // rows 2 and 3 are blended.
        const int yf = static_cast<int>(std::floor(y * ry));
        for (int x = 0; x < newWidth; ++x)
        {
            const int xf = static_cast<int>(std::floor(x * rx));
            const float xl = x * rx - xf;
            // r1 and r2 point at the left texel of the upper and lower index row; element 1 of
            // each is its right neighbour. The two rows are blended across first, then the results
            // between the rows.
            const Color* r1 = &source[static_cast<std::size_t>(yf * w + xf)];
            const Color* r2 = &source[static_cast<std::size_t>((yf + 1) * w + xf)];
            out[static_cast<std::size_t>(y * newWidth + x)] =
                Lerp(Lerp(r1[0], r1[1], xl), Lerp(r2[0], r2[1], xl), y * ry - yf);
        }
    }
    return out;
}

void ExpectColours(const std::vector<Color>& expected, const std::vector<Color>& actual,
                   float tolerance)
{
    // A fatal check, since the loop indexes both vectors by the expected size.
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE("pixel " + std::to_string(i));
        EXPECT_NEAR(expected[i].r, actual[i].r, tolerance);
        EXPECT_NEAR(expected[i].g, actual[i].g, tolerance);
        EXPECT_NEAR(expected[i].b, actual[i].b, tolerance);
        EXPECT_NEAR(expected[i].a, actual[i].a, tolerance);
    }
}

// Besides the device, the fixture guards the resampler's static failing row, which makes a chosen
// row raise.
class TextureResamplerTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        // Applied textures upload to a device, which stays for the textures
        // the engine frees after the last test.
        static RecordingGfxDevice s_Device;
        SetGfxDevice(&s_Device);
        SetRealGfxDevice(&s_Device);
    }
    void TearDown() override
    {
        // Reset here too, because a test stopped by a fatal check would otherwise leave its
        // failing row to the next one. The value -1 matches no row.
        TextureResampler::failingRowForTests = -1;
        GameScriptTest::TearDown();
    }
};

TEST_F(TextureResamplerTest, PointHalvingKeepsTheEvenTexelsAndBilinearSameSizeIsNotTheIdentity)
{
    Texture2D* texture = FourByFour();
    const std::vector<Color> source = Pixels(texture);
    TextureResampler::Point(texture, 2, 2);
    ASSERT_EQ(2, texture->get_width());
    ASSERT_EQ(2, texture->get_height());
    const std::vector<Color> halved = Pixels(texture);
    // Halving steps by two texels both ways, so the four results read (0, 0), (2, 0), (0, 2) and
    // (2, 2), which are indices 0, 2, 8 and 10 in rows of four.
    ExpectColours({source[0], source[2], source[8], source[10]}, halved, 0.0f);

    Texture2D* same = FourByFour();
    TextureResampler::Bilinear(same, 4, 4);
    const std::vector<Color> resampled = Pixels(same);
    // The source pixels come from the first texture, read before it was halved; FourByFour gives
    // the same contents on each call.
    ExpectColours(BilinearReference(source, 4, 4, 4, 4), resampled, 1e-6f);
    // The step is 3/4 of a texel: texel 1 reads 0.75 of the way.
    EXPECT_NEAR(0.75f / 8.0f, resampled[1].r, 1e-6f);
}

TEST_F(TextureResamplerTest, TheCratePictureRescaledMatchesTheFormulas)
{
    std::ifstream file(kCratePng, std::ios::binary);
    ASSERT_TRUE(file) << kCratePng;
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
    auto* data = ScriptArrayNew<std::uint8_t>(static_cast<std::int32_t>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), data->Data());
    auto* crate = ScriptNew<Texture2D>(2, 2);
    ASSERT_TRUE(crate->LoadImage(data));
    // The size is read after loading, since the 2 x 2 given at creation is just a placeholder for
    // the picture's own size.
    const int w = crate->get_width();
    const int h = crate->get_height();
    // Copied before the rescale, which replaces the texture's contents in place.
    const std::vector<Color> source = Pixels(crate);
    TextureResampler::Bilinear(crate, 100, 37);
    ASSERT_EQ(100, crate->get_width());
    ASSERT_EQ(37, crate->get_height());
    // The texture stores 8-bit texels: compare with the reference stored the same way.
    std::vector<Color> expected = BilinearReference(source, w, h, 100, 37);
    // Uses the crate's own format, so the expected colours go through the same rounding. Apply is
    // not needed because the pixels are only read back through GetPixels.
    auto* stored = ScriptNew<Texture2D>(100, 37, crate->get_format(), false);
    auto* expectedArray = ScriptArrayNew<Color>(static_cast<std::int32_t>(expected.size()));
    std::copy(expected.begin(), expected.end(), expectedArray->Data());
    stored->SetPixels(expectedArray);
    ExpectColours(Pixels(stored), Pixels(crate), 1e-6f);
}

TEST_F(TextureResamplerTest, TheLastBandTakesTheRemainderRows)
{
    // The number of bands depends on the machine, so the expected split is computed from this
    // count and not written down.
    const int processors = OrvixEngine::SystemInfo::get_processorCount();
    Texture2D* texture = FourByFour();
    const std::vector<Color> source = Pixels(texture);
    // A height of 1: the calling thread alone.
    TextureResampler::Point(texture, 4, 1);
    EXPECT_EQ(1, TextureResampler::finishedBands);
    // With one row the vertical step covers the whole picture, so the result is source row 0
    // unchanged.
    ExpectColours({source[0], source[1], source[2], source[3]}, Pixels(texture), 0.0f);

    // Height 7: which band computed each row, seen by making that row fail:
    // the raised error is kept with the first row of the band it came from.
    const int bands = std::min(processors, 7);
    // Holds, for each of the seven rows, the first row of the band that computed it.
    std::vector<int> bandOfRow;
    for (int row = 0; row < 7; ++row)
    {
        // One row fails per pass. The error's starting row then tells which band owned that row,
        // which the finished picture could not show.
        TextureResampler::failingRowForTests = row;
        Texture2D* tall = FourByFour();
        EXPECT_EQ("System.IndexOutOfRangeException",
                  RaisedClass([&] { TextureResampler::Point(tall, 4, 7); }));
        // The failing band is counted too: the count reaches the full number of bands even though
        // one of them raised.
        EXPECT_EQ(bands, TextureResampler::finishedBands) << "every band ended before the raise";
        EXPECT_EQ(4, tall->get_height()) << "the texture keeps its size";
        bandOfRow.push_back(TextureResampler::bandErrorRow);
    }
    // Whole rows per band. Two bands get 7 / 2 = 3, so band 0 has rows 0 to 2 and band 1 has rows
    // 3 to 6. As bands is at most 7, the slice is at least 1.
    const int slice = 7 / bands;
    // Row divided by slice can run past the last band, hence the cap. With two bands row 6 gives 6
    // / 3 = 2, capped to 1, and times 3 that is first row 3.
    for (int row = 0; row < 7; ++row)
        EXPECT_EQ(std::min(row / slice, bands - 1) * slice,
                  bandOfRow[static_cast<std::size_t>(row)])
            << row;
    // Counts the rows that share a band with row 6. With two bands that is 7 - 1 * 3 = 4 rows, one
    // more than the slice.
    const auto lastBandRows = std::count(bandOfRow.begin(), bandOfRow.end(), bandOfRow.back());
    EXPECT_EQ(7 - (bands - 1) * slice, lastBandRows) << bands << " bands";
}

TEST_F(TextureResamplerTest, AFailingBandRaisesAfterAllBandsEndedAndRefusedSizesChangeNothing)
{
    // Row 0 exists at any height, so this also shows that the bilinear path honours the failing
    // row.
    TextureResampler::failingRowForTests = 0;
    Texture2D* texture = FourByFour();
    const std::vector<Color> source = Pixels(texture);
    EXPECT_EQ("System.IndexOutOfRangeException",
              RaisedClass([&] { TextureResampler::Bilinear(texture, 3, 3); }));
    EXPECT_EQ(std::min(OrvixEngine::SystemInfo::get_processorCount(), 3),
              TextureResampler::finishedBands);
    EXPECT_EQ(4, texture->get_width());
    // The size is not enough to prove the texture untouched, so its texels are compared exactly as
    // well.
    ExpectColours(source, Pixels(texture), 0.0f);
    // Switched off before the refusals below, so that none of their errors can come from the
    // failing row.
    TextureResampler::failingRowForTests = -1;

    // One texel of width leaves no right neighbour to blend with, and the step's divisor w - 1
    // would be 0.
    auto* narrow = ScriptNew<Texture2D>(1, 4, TextureFormat::RGBA32, false);
    // Taken after the failed rescale above, so the later comparison shows that the refused calls
    // return before the band count is touched.
    const std::int32_t finished = TextureResampler::finishedBands;
    EXPECT_EQ("System.ArgumentException",
              RaisedClass([&] { TextureResampler::Bilinear(narrow, 2, 2); }));
    EXPECT_EQ("System.ArgumentException",
              RaisedClass([&] { TextureResampler::Point(texture, 0, 2); }));
    EXPECT_EQ("System.ArgumentException",
              RaisedClass([&] { TextureResampler::Point(texture, 2, -1); }));
    EXPECT_EQ("System.NullReferenceException",
              RaisedClass([] { TextureResampler::Point(nullptr, 2, 2); }));
    EXPECT_EQ(finished, TextureResampler::finishedBands) << "no state changed";
    EXPECT_EQ(1, narrow->get_width());
}

// ScaleTextureBilinear, unlike the resampler's in-place calls, hands back a new texture, so the
// source must keep both its size and its texels.
TEST_F(TextureResamplerTest, TheBilinearCopyLeavesTheSourceAndHasMipmapsInItsFormat)
{
    Texture2D* source = FourByFour();
    const std::vector<Color> before = Pixels(source);
    Texture2D* copy = ScriptUtility::ScaleTextureBilinear(source, 2, 3);
    ExpectColours(before, Pixels(source), 0.0f);
    EXPECT_EQ(4, source->get_width());
    EXPECT_EQ(2, copy->get_width());
    EXPECT_EQ(3, copy->get_height());
    EXPECT_EQ(source->get_format(), copy->get_format());
    // A 2 x 3 texture has room for a second level of 1 x 1, so a mipmap chain shows as a count
    // above 1.
    EXPECT_GT(copy->get_mipmapCount(), 1);
    // Texel (1, 2) reads the source at (0.5, 2/3) without a half-texel offset.
    const Color expected = source->GetPixelBilinear(0.5f, 2.0f / 3.0f);
    // With a half-texel offset the sample point would be (1.5 / 2, 2.5 / 3) instead, and these
    // colours would differ.
    const Color got = copy->GetPixel(1, 2);
    EXPECT_NEAR(expected.r, got.r, 1e-6f);
    EXPECT_NEAR(expected.g, got.g, 1e-6f);
    EXPECT_NEAR(expected.b, got.b, 1e-6f);
}
} // namespace
