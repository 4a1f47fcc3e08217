/*
 * Checks the byte sizes, mip chains, format sets and render target formats used for texture
 * memory, by comparing each function with tables written out by hand. The expected numbers are
 * stated and not computed with the tested helpers, so a changed rule or a shifted enum value fails
 * here. Sizes are 64-bit, with a separate question whether a size fits the signed 32-bit range.
 * Formats are plain integers, which lets the tests pass values that have no name.
 */
#include "Runtime/GfxDevice/TextureFormats/RenderTextureFormat.h"
#include "Runtime/GfxDevice/TextureFormats/TextureFormat.h"
#include "Runtime/GfxDevice/TextureFormats/TextureSize.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// One mip level and the bytes it must take; width and height are in pixels, before any rounding to
// blocks.
struct LevelCase
{
    int width;
    int height;
    TextureFormat format;
    std::uint64_t bytes;
};

TEST(TextureSize, MipLevelSizeFollowsEachFormatFamilysRule)
{
    // DXT and ASTC round up to whole blocks: 5 x 5 in DXT5 is 2 x 2 blocks of 16 bytes, 64, and 13
    // x 13 in ASTC 5x5 is 3 x 3 blocks, 144. PVRTC raises small sides to a minimum: 1 x 1 at 2
    // bits counts as 16 x 8, 32 bytes. Plain formats multiply pixels by bytes, 3 x 5 x 3 = 45. The
    // values 22 and 60 give 0.
    const LevelCase cases[] = {
        {1, 1, kTexFormatDXT1, 8},
        {5, 5, kTexFormatDXT5, 64},
        {1, 1, kTexFormatPVRTC_RGBA_2BPP, 32},
        {8, 8, kTexFormatPVRTC_RGB_4BPP, 32},
        {2, 2, kTexFormatETC1_RGB, 8},
        {6, 6, kTexFormatETC1_RGB, 18}, // not rounded to whole 4x4 blocks
        {6, 6, kTexFormatEAC_RG11, 36},
        {4, 4, kTexFormatETC2_RGBA8, 16},
        {13, 13, kTexFormatASTC_RGBA_12x12, 64},
        {13, 13, kTexFormatASTC_RGB_5x5, 144},
        {3, 5, kTexFormatRGB24, 45},
        {3, 3, kTexFormatRG16, 18},
        {2, 2, 22, 0},
        {2, 2, 60, 0},
    };
    for (const LevelCase& c : cases)
        EXPECT_EQ(GetMipLevelSize(c.width, c.height, c.format), c.bytes)
            << c.width << "x" << c.height << " format " << c.format;
}

TEST(TextureSize, ChainSizesAndOffsetsAddLevelsDownToOnePixel)
{
    EXPECT_EQ(GetCompleteImageSize(4, 4, kTexFormatARGB32), 64u + 16u + 4u);
    EXPECT_EQ(GetCompleteImageSize(1, 1, kTexFormatRGBA32), 4u);
    // The levels are 8 x 4, 4 x 2, 2 x 1 and 1 x 1. The first takes two 8-byte blocks and the
    // others one each, as a block cannot be split.
    EXPECT_EQ(GetCompleteImageSize(8, 4, kTexFormatDXT1), 16u + 8u + 8u + 8u);
    EXPECT_EQ(GetMipLevelOffset(16, 16, kTexFormatRGB24, 0), 0u);
    // An empty image has offset 0 at a later level as well.
    EXPECT_EQ(GetMipLevelOffset(0, 16, kTexFormatRGB24, 3), 0u);
    // An offset sums the levels before the one asked for: 16 x 16 x 3 and 8 x 8 x 3.
    EXPECT_EQ(GetMipLevelOffset(16, 16, kTexFormatRGB24, 2), 768u + 192u);
    // Levels past the last one stay 1 x 1, however far the caller asks.
    EXPECT_EQ(GetMipLevelOffset(2, 2, kTexFormatAlpha8, 40), 4u + 39u);
}

TEST(TextureSize, SizesBeyondThirtyTwoBitsAreExactAndReportedAsNotFitting)
{
    // One 16384 x 16384 RGBAFloat level is 2^32 bytes: 32-bit arithmetic made it 0.
    const std::uint64_t level = GetMipLevelSize(16384, 16384, kTexFormatRGBAFloat);
    EXPECT_EQ(level, std::uint64_t(1) << 32);
    EXPECT_FALSE(DoesTextureDataSizeFit(level));
    EXPECT_FALSE(DoesTextureDataSizeFit(GetCompleteImageSize(16384, 16384, kTexFormatRGBAFloat)));
    // Exactly 2^31 bytes, one more than the largest size that fits.
    EXPECT_FALSE(DoesTextureDataSizeFit(GetMipLevelSize(16384, 8192, kTexFormatRGBAFloat)));
    // The top level is 2^30 bytes and the whole chain about a third more, still below 2^31.
    EXPECT_TRUE(DoesTextureDataSizeFit(GetCompleteImageSize(8192, 8192, kTexFormatRGBAFloat)));
    EXPECT_TRUE(DoesTextureDataSizeFit(0x7FFFFFFF));
}

TEST(TextureSize, MipMapCountIsOneMoreThanLog2OfLargestSide)
{
    EXPECT_EQ(CalculateMipMapCount(256, 1, 1), 9);
    // The logarithm is rounded down: 300 lies between 256 and 512, so 8 + 1 levels.
    EXPECT_EQ(CalculateMipMapCount(300, 200, 1), 9);
    EXPECT_EQ(CalculateMipMapCount(1, 1, 1), 1);
    EXPECT_EQ(CalculateMipMapCount(0, 0, 0), 0);
    // Depth counts as a side too: 64 gives 6 + 1 levels.
    EXPECT_EQ(CalculateMipMapCount(4, 4, 64), 7);
}

// The sets listed value by value, each compared over every value -1..62, so a
// stray range boundary shows up.
TEST(TextureFormat, SetsHoldExactlyTheirListedValues)
{
    std::set<int> valid, compressed, alpha, floats;
    for (int v = 1; v <= 22; ++v)
        valid.insert(v);
    // The comma joins both inserts into a single loop body, so each value goes into both sets.
    for (int v : {30, 31, 32, 33, 34, 35, 36})
        valid.insert(v), compressed.insert(v);
    for (int v = 41; v <= 61; ++v)
        valid.insert(v);
    for (int v = 41; v <= 59; ++v)
        compressed.insert(v);
    for (int v : {10, 11, 12})
        compressed.insert(v);
    for (int v :
         {1, 2, 4, 5, 6, 9, 11, 12, 13, 14, 17, 20, 31, 33, 36, 46, 47, 54, 55, 56, 57, 58, 59})
        alpha.insert(v);
    // 23 counts as a float format although it is absent from the valid set, so callers cannot take
    // one answer as implying the other.
    for (int v : {6, 18, 19, 20, 23})
        floats.insert(v);
    for (int v = -1; v <= 62; ++v)
    {
        EXPECT_EQ(IsValidTextureFormat(v), valid.count(v) == 1) << v;
        EXPECT_EQ(IsCompressedTextureFormat(v), compressed.count(v) == 1) << v;
        EXPECT_EQ(HasAlphaTextureFormat(v), alpha.count(v) == 1) << v;
        EXPECT_EQ(IsFloatTextureFormat(v), floats.count(v) == 1) << v;
    }
    EXPECT_FALSE(IsValidTextureFormat(1000));
}

TEST(TextureFormat, AlignmentMinimumSizeAndPaddingByFamily)
{
    struct Case
    {
        TextureFormat format;
        int alignment;
        int minimum;
        int padding;
    };
    // Alignment and minimum size are separate rules: PVRTC has alignment 1 but a minimum of 8 or
    // 16. Padding is one pixel's bytes for the uncompressed rows and 0 for the compressed ones; 60
    // falls back to 1, 1 and 0.
    const Case cases[] = {
        {kTexFormatPVRTC_RGB_4BPP, 1, 8, 0}, {kTexFormatPVRTC_RGBA_2BPP, 1, 16, 0},
        {kTexFormatETC1_RGB, 4, 4, 0},       {kTexFormatDXT3, 4, 4, 0},
        {kTexFormatETC2_RGBA8, 4, 4, 0},     {kTexFormatASTC_RGB_8x8, 1, 1, 0},
        {kTexFormatRGBAFloat, 1, 1, 16},     {kTexFormatRGB24, 1, 1, 3},
        {kTexFormatRGBFloat, 1, 1, 12},      {60, 1, 1, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetTextureSizeAlignment(c.format), c.alignment) << c.format;
        EXPECT_EQ(GetMinimumCompressedSize(c.format), c.minimum) << c.format;
        EXPECT_EQ(GetTextureDataPadding(c.format), c.padding) << c.format;
    }
    EXPECT_EQ(GetBytesPerPixel(kTexFormatRGBFloat), 12);
    EXPECT_EQ(GetBytesPerPixel(kTexFormatARGBFloat), 16);
    EXPECT_EQ(GetBytesPerPixel(-1), 0);
    // Equal to the largest per-format padding in the table above.
    EXPECT_EQ(GetImageBufferPadding(), 16);
}

TEST(RenderTextureFormat, DepthHalfAndFloatSets)
{
    for (RenderTextureFormat v = 0; v <= 21; ++v)
    {
        EXPECT_EQ(IsDepthRTFormat(v), v == 1 || v == 3) << v;
        // The depth formats 1 and 3 belong to this set as well, so a true answer alone does not
        // tell half from depth.
        EXPECT_EQ(IsHalfOrDepthRTFormat(v), v == 1 || v == 2 || v == 3 || v == 13 || v == 15) << v;
        EXPECT_EQ(IsFloatRTFormat(v), v == 11 || v == 12 || v == 14) << v;
    }
}
} // namespace

TEST(RenderTextureFormat, AccountingSizesAndDepthBitRule)
{
    // Indexed by format value, so the order must follow the enum.
    const int bytes[kRTFormatCount] = {4, 4, 8, 4, 2, 2, 2, 4, 4, 8, 8, 16, 8, 4, 4, 2, 1, 16, 8, 4, 4, 4};
    for (int v = 0; v < kRTFormatCount; ++v)
        EXPECT_EQ(GetRTFormatBytesPerPixel(v), bytes[v]) << v;
    EXPECT_EQ(GetRTFormatBytesPerPixel(-1), 0);
    // The count itself is the first value past the end and answers 0, as a negative one does.
    EXPECT_EQ(GetRTFormatBytesPerPixel(kRTFormatCount), 0);
    const int depthBytes[kDepthFormatCount] = {0, 2, 4};
    // 24 bits of depth are accounted as 4 bytes, not 3.
    const int depthBits[kDepthFormatCount] = {0, 16, 24};
    for (int v = 0; v < kDepthFormatCount; ++v)
    {
        EXPECT_EQ(GetDepthFormatBytesPerPixel(v), depthBytes[v]) << v;
        EXPECT_EQ(GetDepthFormatBits(v), depthBits[v]) << v;
    }
    // A request is rounded up to the next format: 1 to 16 bits give 16, 17 and above give 24. 32
    // gets 24 as well, and zero or less means no depth buffer.
    const struct
    {
        int bits;
        DepthBufferFormat format;
    } requests[] = {{-5, kDepthFormatNone}, {0, kDepthFormatNone}, {1, kDepthFormat16},
                    {16, kDepthFormat16}, {17, kDepthFormat24}, {32, kDepthFormat24}};
    for (const auto& request : requests)
        EXPECT_EQ(DepthFormatFromBits(request.bits), request.format) << request.bits;
}
