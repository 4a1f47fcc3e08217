// PVRTC decoding against hand-built blocks (Fixtures/PVRTCBlocks.h holds the
// blocks and the derivation of every expected pixel).
#include "Runtime/GfxDevice/Images/PVRTCDecompression.h"

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/GfxDevice/Images/ImagePixels.h"
#include "Runtime/GfxDevice/TextureFormats/TextureSize.h"

#include "Fixtures/PVRTCBlocks.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
const ColorRGBA32 kUnwritten(0xCD, 0xCD, 0xCD, 0xCD);

struct Expected
{
    int x;
    int y;
    ColorRGBA32 color;
};

std::vector<ColorRGBA32> Decode(TextureFormat format, int width, int height,
                                const std::vector<PVRTCBlockWords>& blocks, int* result = nullptr)
{
    const std::vector<std::uint8_t> bytes = PVRTCBytes(blocks);
    EXPECT_EQ(bytes.size(), GetMipLevelSize(width, height, format));
    std::vector<ColorRGBA32> pixels(std::size_t(width) * height, kUnwritten);
    const int decoded = DecompressPVRTC(format, width, height, bytes.data(), width, pixels.data());
    if (result != nullptr)
        *result = decoded;
    else
        EXPECT_EQ(decoded, 1);
    return pixels;
}

void ExpectPixels(const std::vector<ColorRGBA32>& pixels, int width,
                  std::initializer_list<Expected> expected, const char* name)
{
    for (const Expected& e : expected)
    {
        const ColorRGBA32 c = pixels[std::size_t(e.y) * width + e.x];
        EXPECT_EQ(c, e.color) << name << " at (" << e.x << ", " << e.y << "): " << int(c.r) << " "
                              << int(c.g) << " " << int(c.b) << " " << int(c.a);
    }
}

constexpr ColorRGBA32 Grey(std::uint8_t v, std::uint8_t a = 255)
{
    return ColorRGBA32(v, v, v, a);
}
} // namespace

TEST(TwiddleBlockIndex, InterleavesUpToTheSmallerSideThenAppendsHighBits)
{
    struct Case
    {
        std::uint32_t blocksX, blocksY, x, y, index;
    } cases[] = {
        {2, 2, 1, 0, 2},   {2, 2, 0, 1, 1},  {4, 4, 2, 1, 9},
        {4, 4, 3, 3, 15},  {8, 2, 5, 1, 11}, // x: bit 0 -> 2, high bits 0b10 -> 8; y: 1
        {2, 4, 1, 3, 7},                     // x: 2; y: bit 0 -> 1, high bit -> 4
        {16, 4, 9, 2, 38},                   // x: bits 0,1 -> 2 | 0; high 0b10 -> 32; y: bit 1 -> 4
    };
    for (const Case& c : cases)
        EXPECT_EQ(TwiddleBlockIndexX(c.blocksX, c.blocksY, c.x) +
                      TwiddleBlockIndexY(c.blocksX, c.blocksY, c.y),
                  c.index)
            << c.blocksX << " x " << c.blocksY << " at (" << c.x << ", " << c.y << ")";
}

TEST(DecompressPVRTC, FourBitBlocksInterpolateColoursInTwiddledOrder)
{
    const std::vector<ColorRGBA32> pixels =
        Decode(kTexFormatPVRTC_RGB_4BPP, 8, 8, kInterpolation8x8);
    ExpectPixels(pixels, 8,
                 {{2, 2, {255, 0, 0, 255}},
                  {6, 2, {0, 255, 0, 255}},
                  {2, 6, {0, 0, 255, 255}},
                  {6, 6, {255, 255, 255, 255}},
                  {3, 2, {191, 63, 0, 255}},
                  {0, 0, {127, 127, 127, 255}},
                  {4, 3, {127, 127, 63, 255}}},
                 "8x8");
}

TEST(DecompressPVRTC, SmallImageReadsItsOwnBlockAndWritesOnlyItsPixels)
{
    // Room for 8 x 8 pixels: nothing past the 16 of the image may change.
    const std::vector<std::uint8_t> bytes = PVRTCBytes(kModulation4x4);
    ASSERT_EQ(bytes.size(), 32u);
    std::vector<ColorRGBA32> pixels(64, kUnwritten);
    ASSERT_EQ(DecompressPVRTC(kTexFormatPVRTC_RGBA_4BPP, 4, 4, bytes.data(), 4, pixels.data()), 1);
    const std::uint8_t greys[4] = {0, 95, 159, 255};
    for (int y = 0; y < 4; ++y)
    {
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(pixels[std::size_t(y) * 4 + x], Grey(greys[(x + y) & 3]))
                << "(" << x << ", " << y << ")";
    }
    for (std::size_t i = 16; i < pixels.size(); ++i)
        EXPECT_EQ(pixels[i], kUnwritten) << i;
}

TEST(DecompressPVRTC, OpaquePunchThroughAndTranslucentBlocks)
{
    const std::vector<ColorRGBA32> punch =
        Decode(kTexFormatPVRTC_RGBA_4BPP, 8, 8, kPunchThrough8x8);
    const std::vector<ColorRGBA32> translucent =
        Decode(kTexFormatPVRTC_RGBA_4BPP, 8, 8, kTranslucent8x8);
    const ColorRGBA32 byRow[4] = {Grey(127, 0), Grey(127), Grey(255), Grey(0)};
    for (int y = 0; y < 8; ++y)
    {
        for (int x = 0; x < 8; ++x)
        {
            EXPECT_EQ(punch[std::size_t(y) * 8 + x], byRow[y % 4]) << x << ", " << y;
            const ColorRGBA32 expected =
                y % 4 < 2 ? ColorRGBA32(173, 49, 222, 170) : ColorRGBA32(16, 255, 140, 68);
            EXPECT_EQ(translucent[std::size_t(y) * 8 + x], expected) << x << ", " << y;
        }
    }
    // Both colours opaque: alpha 255 wherever the mode bit is clear.
    const std::vector<ColorRGBA32> opaque = Decode(kTexFormatPVRTC_RGB_4BPP, 8, 8, kModulation4x4);
    for (const ColorRGBA32& c : opaque)
        EXPECT_EQ(c.a, 255);
}

TEST(DecompressPVRTC, TwoBitDirectAndInterpolatedModulation)
{
    const std::vector<ColorRGBA32> pixels =
        Decode(kTexFormatPVRTC_RGBA_2BPP, 16, 8, kModulation16x8);
    ExpectPixels(pixels, 16,
                 {// block (0,0), one bit per pixel
                  {0, 0, Grey(255)},
                  {7, 0, Grey(255)},
                  {3, 1, Grey(255)},
                  {4, 1, Grey(0)},
                  {5, 2, Grey(0)},
                  {1, 3, Grey(255)},
                  {2, 3, Grey(0)},
                  // block (1,0): stored values
                  {8, 0, Grey(255)},
                  {9, 1, Grey(0)},
                  {10, 2, Grey(95)},
                  {9, 3, Grey(159)},
                  // block (1,0): neighbour averages
                  {9, 0, Grey(127)},
                  {10, 1, Grey(95)},
                  {8, 1, Grey(95)},
                  {15, 0, Grey(127)},
                  {8, 3, Grey(127)},
                  // blocks (0,1), (1,1)
                  {4, 5, Grey(0)},
                  {12, 6, Grey(0)}},
                 "16x8");
}

TEST(DecompressPVRTC, TwoBitFourByFourGridFollowsTwiddledOrder)
{
    const std::vector<ColorRGBA32> pixels =
        Decode(kTexFormatPVRTC_RGB_2BPP, 32, 16, kTwiddled32x16);
    for (int by = 0; by < 4; ++by)
    {
        for (int bx = 0; bx < 4; ++bx)
        {
            const int red = 8 * bx + by;
            const ColorRGBA32 expected(std::uint8_t(red << 3 | red >> 2), 0, 0, 255);
            EXPECT_EQ(pixels[std::size_t(4 * by + 2) * 32 + 8 * bx + 4], expected)
                << "block " << bx << ", " << by;
        }
    }
    ExpectPixels(pixels, 32, {{5, 2, {8, 0, 0, 255}}, {0, 0, {111, 0, 0, 255}}}, "32x16");
}

TEST(DecompressPVRTC, OtherFormatsWriteNothing)
{
    int result = -1;
    const std::vector<ColorRGBA32> pixels =
        Decode(kTexFormatETC1_RGB, 8, 8, kInterpolation8x8, &result);
    EXPECT_EQ(result, 0);
    for (const ColorRGBA32& c : pixels)
        EXPECT_EQ(c, kUnwritten);
}

// A 20 x 20 level holds 5 x 5 blocks; wrapping with power-of-two masks would
// address blocks past its 200 bytes. The decoder refuses, and a pixel read
// through it fails cleanly. Run under AddressSanitizer, a stray read shows.
TEST(DecompressPVRTC, SidesThatAreNotPowersOfTwoAreRefused)
{
    const std::size_t levelBytes = GetMipLevelSize(20, 20, kTexFormatPVRTC_RGBA_4BPP);
    ASSERT_EQ(levelBytes, 200u);
    // From the C heap, which AddressSanitizer guards block by block (the
    // engine's own heaps hand out parts of larger blocks).
    const std::unique_ptr<std::uint8_t, decltype(&std::free)> level(
        static_cast<std::uint8_t*>(std::malloc(levelBytes)), &std::free);
    std::memset(level.get(), 0x5A, levelBytes);
    std::vector<ColorRGBA32> pixels(400, kUnwritten);
    ReportCapture log;
    EXPECT_EQ(DecompressPVRTC(kTexFormatPVRTC_RGBA_4BPP, 20, 20, level.get(), 20, pixels.data()),
              0);
    EXPECT_EQ(log.CountContaining("powers of two"), 1);
    for (const ColorRGBA32& c : pixels)
        ASSERT_EQ(c, kUnwritten);

    ColorRGBA32 read[4] = {kUnwritten, kUnwritten, kUnwritten, kUnwritten};
    EXPECT_FALSE(
        GetImagePixels32(level.get(), 20, 20, kTexFormatPVRTC_RGBA_4BPP, 18, 18, 2, 2, read));
    EXPECT_EQ(read[3], kUnwritten);
    const ColorRGBAf one =
        GetImagePixel(level.get(), 20, 20, kTexFormatPVRTC_RGBA_4BPP, false, 19, 19);
    EXPECT_EQ(one, ColorRGBAf(0, 0, 0, 0));
}

// The decoded image is addressed with y mod height: a tall image read at its
// last row must not land on row (y mod width).
TEST(DecodeCompressedRegion, TallImageReadsItsLastRow)
{
    const std::vector<std::uint8_t> bytes = PVRTCBytes(kTall8x16);
    ASSERT_EQ(bytes.size(), GetMipLevelSize(8, 16, kTexFormatPVRTC_RGBA_4BPP));
    ColorRGBA32 row[8];
    ASSERT_TRUE(GetImagePixels32(bytes.data(), 8, 16, kTexFormatPVRTC_RGBA_4BPP, 0, 15, 8, 1, row));
    for (const ColorRGBA32& c : row)
        EXPECT_EQ(c, Grey(255));
    ASSERT_TRUE(GetImagePixels32(bytes.data(), 8, 16, kTexFormatPVRTC_RGBA_4BPP, 0, 7, 8, 1, row));
    EXPECT_EQ(row[0], Grey(0));
    EXPECT_EQ(GetImagePixel(bytes.data(), 8, 16, kTexFormatPVRTC_RGBA_4BPP, false, 3, 15),
              ColorRGBAf(1, 1, 1, 1));
    // Wrapped coordinates read the same decoded image.
    EXPECT_EQ(GetImagePixel(bytes.data(), 8, 16, kTexFormatPVRTC_RGBA_4BPP, false, 3, -1),
              ColorRGBAf(1, 1, 1, 1));
}
