// Pixel access over raw level data: wrap and clamp, bilinear samples,
// rectangles with their checks and messages, and compressed formats
// without a CPU decoder.
#include "Runtime/GfxDevice/Images/ImagePixels.h"

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/GfxDevice/Images/Image.h"

#include "tests/Platform/ScriptRuntime/ReportCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// 4 x 2 RGBA32 whose pixel (x, y) is (10 x, 100 y, 0, 255).
std::vector<std::uint8_t> MakeGrid()
{
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < 2; ++y)
    {
        for (int x = 0; x < 4; ++x)
            pixels.insert(pixels.end(), {std::uint8_t(10 * x), std::uint8_t(100 * y), 0, 255});
    }
    return pixels;
}

// Repeats the formula of MakeGrid() as floats, each byte over 255, so the stored alpha 255 becomes
// 1. Change the two together, or the expected colours stop matching the bytes.
ColorRGBAf GridColor(int x, int y)
{
    return ColorRGBAf(10 * x / 255.0f, 100 * y / 255.0f, 0, 1);
}
} // namespace

// The eight grid pixels all differ in red or green, so a coordinate that lands on the wrong column
// or row shows up as a colour mismatch.
TEST(GetImagePixel, WrapsOrClampsOutOfRangeCoordinates)
{
    const std::vector<std::uint8_t> grid = MakeGrid();
    // Wrapping takes the non-negative remainder: x -5 in width 4 is 3 and y -1 in height 2 is 1,
    // where a plain C++ % would leave both at -1. Clamping goes to the nearest edge: x 4 becomes
    // 3, y 7 becomes 1.
    struct Case
    {
        int x, y;
        bool clamp;
        int expectedX, expectedY;
    } cases[] = {
        {-1, 0, false, 3, 0},  {-1, 0, true, 0, 0}, {4, 1, false, 0, 1},  {4, 1, true, 3, 1},
        {-5, -1, false, 3, 1}, {2, 7, true, 2, 1},  {-9, 5, false, 3, 1}, {2, 1, true, 2, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetImagePixel(grid.data(), 4, 2, kTexFormatRGBA32, c.clamp, c.x, c.y),
                  GridColor(c.expectedX, c.expectedY))
            << c.x << ", " << c.y << (c.clamp ? " clamp" : " wrap");

    std::vector<std::uint8_t> target(4 * 4 * 2, 0);
    // Column -1 wraps to 3, so the red byte is at 3 x 4 = 12 in row 0.
    SetImagePixel(ImageReference(4, 2, 16, kTexFormatRGBA32, target.data()), -1, 0, false,
                  ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(target[12], 255);
    // Both coordinates clamp, to (3, 1): one row of 16 bytes, 12 bytes to column 3, then 1 for the
    // green channel.
    SetImagePixel(ImageReference(4, 2, 16, kTexFormatRGBA32, target.data()), 9, 9, true,
                  ColorRGBAf(0, 1, 0, 1));
    EXPECT_EQ(target[16 + 12 + 1], 255);
}

// The sample position is u x width and v x height. With a half-pixel offset, u 0.5 in an image 2
// wide would fall midway between the columns; here it is column 1 exactly.
TEST(GetImagePixelBilinear, SamplesWithoutHalfPixelOffset)
{
    // 2 x 2 RGBA32: red 0 and 255 across, green 0 and 255 down.
    const std::uint8_t pixels[16] = {0, 0,   0, 255, 255, 0,   0, 255,
                                     0, 255, 0, 255, 255, 255, 0, 255};
    // The two cases at u 0.75 (px 1.5) differ only in the clamp flag: wrapping blends red 255 with
    // red 0 and gives 0.5, clamping blends column 1 with itself and stays at 1.
    struct Case
    {
        float u, v;
        bool clamp;
        ColorRGBAf expected;
    } cases[] = {
        {0, 0, false, {0, 0, 0, 1}},         // exactly pixel (0, 0)
        {0.25f, 0, false, {0.5f, 0, 0, 1}},  // px 0.5: halfway between columns 0 and 1
        {0.5f, 0.5f, false, {1, 1, 0, 1}},   // exactly pixel (1, 1)
        {0.75f, 0, false, {0.5f, 0, 0, 1}},  // column 2 wraps to 0
        {0.75f, 0, true, {1, 0, 0, 1}},      // column 2 clamps to 1
        {-0.25f, 0, false, {0.5f, 0, 0, 1}}, // px -0.5: columns -1 (= 1) and 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetImagePixelBilinear(pixels, 2, 2, kTexFormatRGBA32, c.clamp, c.u, c.v),
                  c.expected)
            << c.u << ", " << c.v;
    // Coordinates no image can reach stay defined.
    const ColorRGBAf far = GetImagePixelBilinear(pixels, 2, 2, kTexFormatRGBA32, false, NAN, 1e30f);
    // Only alpha is checked, because which pixels a NaN or huge coordinate picks is left open.
    // Every pixel has alpha 255, so a blend of valid pixels gives 1 whichever they are.
    EXPECT_EQ(far.a, 1.0f);
}

TEST(GetImagePixels, ChecksInOrderAndReportsTheLastOutOfBoundsTest)
{
    const std::vector<std::uint8_t> grid = MakeGrid();
    // The size check comes before the position checks, as (-9, -9, 1, -1) shows. When several
    // bounds tests fail, the last one supplies the text: (-1, 0, 6, 1) fails both x < 0 and -1 + 6
    // > 4, and the second is reported. The last case also fails in x, but the y test follows and
    // wins.
    struct Case
    {
        int x, y, width, height;
        const char* message;
    } cases[] = {
        {0, 0, 0, 1, "Width and height must be positive"},
        {-9, -9, 1, -1, "Width and height must be positive"},
        {-1, 0, 2, 1, "Texture rectangle is out of bounds (-1 < 0)"},
        {0, -2, 1, 1, "Texture rectangle is out of bounds (-2 < 0)"},
        {-1, 0, 6, 1, "Texture rectangle is out of bounds (-1 + 6 > 4)"},
        {3, 1, 1, 2, "Texture rectangle is out of bounds (1 + 2 > 2)"},
        {-1, 1, 9, 2, "Texture rectangle is out of bounds (1 + 2 > 2)"},
    };
    for (const Case& c : cases)
    {
        ReportCapture log;
        // 32 entries hold more than the largest rectangle asked for, 9 x 2 = 18, so a wrongly
        // accepted case fails the test without overrunning the arrays.
        ColorRGBAf out[32];
        ColorRGBA32 out32[32];
        EXPECT_FALSE(
            GetImagePixels(grid.data(), 4, 2, kTexFormatRGBA32, c.x, c.y, c.width, c.height, out));
        EXPECT_FALSE(GetImagePixels32(grid.data(), 4, 2, kTexFormatRGBA32, c.x, c.y, c.width,
                                      c.height, out32));
        // One message from each of the two calls. This has to be an ASSERT, since the next lines
        // index both entries.
        ASSERT_EQ(log.Messages().size(), 2u);
        EXPECT_EQ(log.Messages()[0], c.message);
        EXPECT_EQ(log.Messages()[1], c.message);
    }
}

TEST(GetImagePixels, ReadsRowsInStorageOrder)
{
    const std::vector<std::uint8_t> grid = MakeGrid();
    ColorRGBAf out[4];
    // The output is packed to the rectangle's own width: the second row starts at out[2], not at
    // the image's row length of 4.
    ASSERT_TRUE(GetImagePixels(grid.data(), 4, 2, kTexFormatRGBA32, 2, 0, 2, 2, out));
    EXPECT_EQ(out[0], GridColor(2, 0));
    EXPECT_EQ(out[1], GridColor(3, 0));
    EXPECT_EQ(out[2], GridColor(2, 1));
    EXPECT_EQ(out[3], GridColor(3, 1));

    // Float formats convert to 8-bit by clamping and rounding.
    const float floats[8] = {0.5f, 2, -1, 1, 0, 0.25f, 1, 0};
    ColorRGBA32 out32[2];
    ASSERT_TRUE(GetImagePixels32(floats, 2, 1, kTexFormatRGBAFloat, 0, 0, 2, 1, out32));
    // 0.5 x 255 = 127.5 rounds up to 128, while 2 clamps to 255 and -1 to 0. In the next pixel
    // 0.25 x 255 = 63.75 rounds to 64.
    EXPECT_EQ(out32[0], ColorRGBA32(128, 255, 0, 255));
    EXPECT_EQ(out32[1], ColorRGBA32(0, 64, 255, 0));

    // Formats outside the rectangle list are refused.
    ReportCapture log;
    const std::uint8_t argb4444[4] = {};
    // The rectangle covers exactly the 2 x 1 image, so the format is the only reason left to
    // refuse.
    EXPECT_FALSE(GetImagePixels32(argb4444, 2, 1, kTexFormatARGB4444, 0, 0, 2, 1, out32));
    EXPECT_EQ(log.CountContaining("RGBAHalf or one of supported compressed formats."), 1);
}

TEST(SetImagePixels, ChecksBeforeWritingAnything)
{
    // The colours below are all 0 or 255 per channel, so 0xCD can't be mistaken for a written
    // value, and any stray write breaks the comparison with the untouched copy.
    std::vector<std::uint8_t> pixels(4 * 4 * 2, 0xCD);
    const std::vector<std::uint8_t> untouched = pixels;
    const ColorRGBAf colors[4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0}};
    const std::string unsupported =
        "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float "
        "formats";
    // The DXT1 case also has a zero size yet reports the format, so the format is checked before
    // the size. The other cases each break a single rule. The bounds message has no numbers here,
    // unlike the one from GetImagePixels().
    struct Case
    {
        TextureFormat format;
        int x, y, width, height, arrayLength;
        std::string message;
    } cases[] = {
        {kTexFormatDXT1, 0, 0, 0, 0, 0, unsupported},
        {kTexFormatRGBA32, 0, 0, 0, 2, 4, "Width and height must be positive"},
        {kTexFormatRGBA32, 0, 0, 2, 2, 3, "Array size must be at least width*height"},
        {kTexFormatRGBA32, 3, 0, 2, 2, 4, "Texture rectangle is out of bounds"},
        {kTexFormatRGBA32, 0, -1, 2, 2, 4, "Texture rectangle is out of bounds"},
        {kTexFormatBGRA32, 0, 0, 2, 2, 4, unsupported},
    };
    for (const Case& c : cases)
    {
        ReportCapture log;
        EXPECT_FALSE(SetImagePixels(pixels.data(), 4, 2, c.format, c.x, c.y, c.width, c.height,
                                    c.arrayLength, colors));
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_EQ(log.Messages()[0], c.message);
        // The buffer is shared by all cases, so it is compared after each one to tie a stray write
        // to the case that made it.
        EXPECT_EQ(pixels, untouched);
    }

    // Rows are 16 bytes and the rectangle starts at column 2, so it covers bytes 8-15 and 24-31.
    // The colours are taken row by row, two for each row.
    ASSERT_TRUE(SetImagePixels(pixels.data(), 4, 2, kTexFormatRGBA32, 2, 0, 2, 2, 4, colors));
    EXPECT_EQ(std::vector<std::uint8_t>(pixels.begin() + 8, pixels.begin() + 16),
              (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 255}));
    EXPECT_EQ(std::vector<std::uint8_t>(pixels.begin() + 24, pixels.end()),
              (std::vector<std::uint8_t>{0, 0, 255, 255, 255, 255, 255, 0}));
    EXPECT_EQ(pixels[0], 0xCD);

    // Float formats store their channels unclamped.
    float rg[4] = {};
    const ColorRGBAf bright[2] = {{2, -1, 9, 9}, {0.5f, 3, 9, 9}};
    // RGFloat keeps two floats per pixel, so the 9s in blue and alpha are dropped and rg[3] is the
    // green of the second pixel.
    ASSERT_TRUE(SetImagePixels(rg, 2, 1, kTexFormatRGFloat, 0, 0, 2, 1, 2, bright));
    EXPECT_EQ(rg[0], 2.0f);
    EXPECT_EQ(rg[1], -1.0f);
    EXPECT_EQ(rg[3], 3.0f);
}

// Only PVRTC has a CPU decoder. The other block formats fail with a report,
// and the caller's output is never filled from a buffer nothing wrote.
TEST(GetImagePixels, BlockFormatsWithoutDecoderFailCleanly)
{
    // 8 x 8 in DXT1 is 2 x 2 blocks of 8 bytes.
    const std::vector<std::uint8_t> dxt(8 * 4, 0x11);
    ReportCapture log;
    // Filled beforehand with a recognisable colour, so the check after the failed call can tell
    // that the output was left alone.
    ColorRGBA32 out32[4] = {{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}};
    EXPECT_FALSE(GetImagePixels32(dxt.data(), 8, 8, kTexFormatDXT1, 0, 0, 2, 2, out32));
    EXPECT_EQ(out32[3], ColorRGBA32(1, 2, 3, 4));
    ColorRGBAf out[4] = {};
    EXPECT_FALSE(GetImagePixels(dxt.data(), 8, 8, kTexFormatETC2_RGBA8, 0, 0, 2, 2, out));
    // The single-pixel readers return a colour and no success flag, so failure shows as all zeros,
    // alpha included.
    EXPECT_EQ(GetImagePixel(dxt.data(), 8, 8, kTexFormatDXT1, true, 1, 1), ColorRGBAf(0, 0, 0, 0));
    EXPECT_EQ(GetImagePixelBilinear(dxt.data(), 8, 8, kTexFormatDXT1, true, 0.3f, 0.3f),
              ColorRGBAf(0, 0, 0, 0));
    // Four calls, four reports: the bilinear read must not report once for each neighbour it would
    // have blended.
    EXPECT_EQ(log.CountContaining("is not supported"), 4);
}

TEST(ReadImagePixel, RefusedFormatsGiveADefinedColour)
{
    const std::uint8_t rg16[4] = {1, 2, 3, 4};
    ReportCapture log;
    EXPECT_EQ(GetImagePixel(rg16, 2, 1, kTexFormatRG16, false, 0, 0), ColorRGBAf(0, 0, 0, 0));
    // The const_cast is needed because ImageReference takes a writable pointer; this call only
    // reads. ABGR32 is a format an Image can hold, so it is the pixel read that refuses it, not a
    // reference without data.
    EXPECT_EQ(ReadImagePixel(
                  ImageReference(1, 1, 4, kTexFormatABGR32, const_cast<std::uint8_t*>(rg16)), 0, 0),
              ColorRGBAf(0, 0, 0, 0));
    EXPECT_EQ(log.Messages().size(), 2u);
    // Made after the messages are counted, so this checks the returned colour only and not whether
    // an empty reference reports.
    EXPECT_EQ(ReadImagePixel(ImageReference(), 0, 0), ColorRGBAf(0, 0, 0, 0));
}
