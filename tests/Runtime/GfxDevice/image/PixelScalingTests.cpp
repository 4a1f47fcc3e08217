// Nearest and bilinear scaling: the 16.16 geometry, the integer row filters
// (checked against a plain per-channel filter), conversions around scaling
// and the float scaler.
#include "Runtime/GfxDevice/image/BlitPixels.h"

#include "PixelTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>

namespace
{
typedef std::vector<std::uint8_t> Bytes;

TEST(BlitPixels, BilinearHalvingAveragesNeighboursWithTruncation)
{
    // 4 x 1 to 2 x 1: step 131072, start 32768, so each output pixel sits
    // exactly between two source columns (fx 128).
    TestPixels source(4, 1, kPixelLayoutRGBA32,
                      Bytes{0, 10, 200, 255, 1, 20, 100, 0, 7, 7, 7, 7, 8, 8, 8, 8});
    TestPixels destination(2, 1, kPixelLayoutRGBA32);
    BlitPixels(destination, source, kBlitBilinear);
    EXPECT_EQ(destination.m_Bytes, (Bytes{0, 15, 150, 127, 7, 7, 7, 7}));
}

TEST(BlitPixels, BilinearEnlargingLinesUpFirstAndLastWithoutReachingTheLast)
{
    // 2 x 1 to 4 x 1: step 21845, start 0; x = 0, 21845, 43690, 65535 give
    // fx 0, 85, 170, 255, so the last pixel is (a + 255 b) / 256, not b.
    TestPixels source(2, 1, kPixelLayoutRGBA32, Bytes{0, 0, 0, 0, 255, 255, 255, 255});
    TestPixels destination(4, 1, kPixelLayoutRGBA32);
    BlitPixels(destination, source, kBlitBilinear);
    EXPECT_EQ(destination.m_Bytes,
              (Bytes{0, 0, 0, 0, 84, 84, 84, 84, 169, 169, 169, 169, 254, 254, 254, 254}));

    // RGB565 filters its 5- and 6-bit fields with 5-bit weights (fx 0, 10,
    // 21, 31), never through 8 bits.
    TestPixels red(2, 1, kPixelLayoutRGB565, Bytes{0x00, 0x00, 0x00, 0xF8});
    TestPixels red4(4, 1, kPixelLayoutRGB565);
    BlitPixels(red4, red, kBlitBilinear);
    EXPECT_EQ(red4.m_Bytes,
              (Bytes{0x00, 0x00, 0x00, 0x48, 0x00, 0xA0, 0x00, 0xF0})); // 0, 9, 20, 30
}

TEST(BlitPixels, NearestSamplesTheSourcePixelUnderEachCentre)
{
    // 4 x 4 to 2 x 2 picks columns and rows 1 and 3; 2 x 1 to 3 x 1 (step
    // 43690, start 21845) picks 0, 0, 1.
    Bytes pixels(16);
    for (int i = 0; i < 16; ++i)
        pixels[i] = std::uint8_t(i);
    TestPixels source(4, 4, kPixelLayoutAlpha8, pixels);
    TestPixels shrunk(2, 2, kPixelLayoutAlpha8);
    BlitPixels(shrunk, source, kBlitNearest);
    EXPECT_EQ(shrunk.m_Bytes, (Bytes{5, 7, 13, 15}));

    TestPixels pair(2, 1, kPixelLayoutRGB24, Bytes{1, 2, 3, 4, 5, 6});
    TestPixels three(3, 1, kPixelLayoutRGB24);
    BlitPixels(three, pair, kBlitNearest);
    EXPECT_EQ(three.m_Bytes, (Bytes{1, 2, 3, 1, 2, 3, 4, 5, 6}));

    // Scaling into a narrower layout converts first: the same pixels as a
    // conversion of the sampled ones.
    TestPixels wide(4, 4, kPixelLayoutRGBA32);
    for (std::uint64_t i = 0; i < 16; ++i)
        std::memcpy(wide.Pixel(i % 4, i / 4), Bytes{std::uint8_t(16 * i), 40, 200, 255}.data(), 4);
    TestPixels narrow(2, 2, kPixelLayoutRGB565);
    BlitPixels(narrow, wide, kBlitNearest);
    TestPixels sampled(1, 1, kPixelLayoutRGB565);
    PixelBuffer pixel = wide.m_Buffer;
    pixel.m_Width = pixel.m_Height = 1;
    pixel.m_Data = wide.Pixel(3, 3);
    BlitPixels(sampled, pixel, kBlitCopy);
    EXPECT_EQ(narrow.PixelBytes(1, 1), sampled.PixelBytes(0, 0));
}

// 16.16 positions of sources wider than 65535 pixels pass 2^32; they must
// not wrap back into a column 65536 to the left.
TEST(BlitPixels, ScalingPositionsBeyondThirtyTwoBitsKeepTheirColumn)
{
    const std::uint64_t width = 70000;
    TestPixels source(width, 1, kPixelLayoutRGB24);
    for (std::uint64_t x = 0; x < width; ++x) // each pixel holds its column
        std::memcpy(source.Pixel(x, 0), &x, 3);
    TestPixels destination(10, 1, kPixelLayoutRGB24);
    BlitPixels(destination, source, kBlitNearest);
    std::uint32_t column = 0;
    std::memcpy(&column, destination.Pixel(9, 0), 3);
    EXPECT_EQ(column, 66500u); // (3500 + 9 x 7000), not 964
}

// Bytes per channel field and filter weight bits of each filtered layout.
int WeightBits(PixelLayout layout)
{
    if (layout == kPixelLayoutRGB565)
        return 5;
    if (layout == kPixelLayoutARGB4444 || layout == kPixelLayoutRGBA4444)
        return 4;
    return 8;
}

std::uint32_t ReadWord(const std::uint8_t* pixel, std::uint32_t bytes)
{
    std::uint32_t word = 0;
    for (std::uint32_t i = 0; i < bytes; ++i)
        word |= std::uint32_t(pixel[i]) << (8 * i);
    return word;
}

// Per-channel bilinear filter straight from the definition, at each field's
// own width.
Bytes ReferenceBilinear(TestPixels& source, std::uint64_t width, std::uint64_t height)
{
    const PixelLayout layout = source.m_Buffer.m_Layout;
    const PixelLayoutInfo& info = GetPixelLayoutInfo(layout);
    const std::uint32_t bytes = info.GetBytesPerPixel();
    const int k = WeightBits(layout);
    const std::uint32_t one = 1u << k;
    auto axis = [](std::uint64_t s, std::uint64_t d, std::uint64_t i)
    {
        if (d < s)
            return (s * 65536 / d) / 2 - 32768 + i * (s * 65536 / d);
        return i * ((s * 65536 - 65536) / (d > 1 ? d - 1 : 1));
    };
    TestPixels result(width, height, layout);
    const std::uint64_t sw = source.m_Buffer.m_Width;
    const std::uint64_t sh = source.m_Buffer.m_Height;
    for (std::uint64_t j = 0; j < height; ++j)
    {
        const std::uint64_t y = axis(sh, height, j);
        const std::uint64_t r0 = y >> 16;
        const std::uint64_t r1 = std::min(r0 + 1, sh - 1);
        const std::uint32_t fy = std::uint32_t(y & 0xFFFF) >> (16 - k);
        for (std::uint64_t i = 0; i < width; ++i)
        {
            const std::uint64_t x = axis(sw, width, i);
            const std::uint64_t c0 = x >> 16;
            const std::uint64_t c1 = std::min(c0 + 1, sw - 1);
            const std::uint32_t fx = std::uint32_t(x & 0xFFFF) >> (16 - k);
            std::uint32_t out = 0;
            for (int c = 0; c < 4; ++c)
            {
                const std::uint32_t mask = info.m_Masks[c];
                if (mask == 0)
                    continue;
                const int shift = std::countr_zero(mask);
                auto field = [&](std::uint64_t col, std::uint64_t row)
                { return (ReadWord(source.Pixel(col, row), bytes) & mask) >> shift; };
                const std::uint32_t h0 = (field(c0, r0) * (one - fx) + field(c1, r0) * fx) / one;
                const std::uint32_t h1 = (field(c0, r1) * (one - fx) + field(c1, r1) * fx) / one;
                out |= ((h0 * (one - fy) + h1 * fy) / one) << shift;
            }
            for (std::uint32_t b = 0; b < bytes; ++b)
                result.Pixel(i, j)[b] = std::uint8_t(out >> (8 * b));
        }
    }
    return result.m_Bytes;
}

// The filters pack several channels into one word; every layout's result
// must equal the per-channel filter, shrinking on one axis and growing on
// the other.
TEST(BlitPixels, BilinearFiltersMatchAPerChannelFilterForEveryLayout)
{
    const PixelLayout layouts[] = {kPixelLayoutAlpha8, kPixelLayoutRGB565,   kPixelLayoutBGR24,
                                   kPixelLayoutRGB24,  kPixelLayoutARGB4444, kPixelLayoutRGBA4444,
                                   kPixelLayoutBGRA32, kPixelLayoutRGBA32,   kPixelLayoutARGB32,
                                   kPixelLayoutABGR32};
    std::mt19937 random(35);
    for (PixelLayout layout : layouts)
    {
        for (const auto& size : {std::pair<int, int>{3, 11}, std::pair<int, int>{13, 2}})
        {
            TestPixels source(7, 5, layout);
            for (std::uint8_t& byte : source.m_Bytes)
                byte = std::uint8_t(random());
            TestPixels destination(std::uint64_t(size.first), std::uint64_t(size.second), layout);
            BlitPixels(destination, source, kBlitBilinear);
            EXPECT_EQ(destination.m_Bytes, ReferenceBilinear(source, size.first, size.second))
                << "layout " << layout;
        }
    }
}

// Around the scaling in the working layout, source rows are converted into
// a two-row cache (reused and swapped while the destination is walked) and
// output rows converted after. Either way the result must equal converting
// the whole image and scaling in one layout.
TEST(BlitPixels, BilinearScalingWithConversionsEqualsConvertThenScale)
{
    std::mt19937 random(7);
    for (const auto& size : {std::pair<int, int>{3, 17}, std::pair<int, int>{11, 4}})
    {
        const std::uint64_t w = std::uint64_t(size.first);
        const std::uint64_t h = std::uint64_t(size.second);
        TestPixels source(5, 9, kPixelLayoutRGBA4444);
        for (std::uint8_t& byte : source.m_Bytes)
            byte = std::uint8_t(random());

        // RGBA4444 into BGRA32 works in BGRA32: the source rows go through the cache.
        TestPixels cached(w, h, kPixelLayoutBGRA32);
        BlitPixels(cached, source, kBlitBilinear);
        TestPixels sourceAsBGRA(5, 9, kPixelLayoutBGRA32);
        BlitPixels(sourceAsBGRA, source, kBlitCopy);
        TestPixels expected(w, h, kPixelLayoutBGRA32);
        BlitPixels(expected, sourceAsBGRA, kBlitBilinear);
        EXPECT_EQ(cached.m_Bytes, expected.m_Bytes);

        // BGRA32 into RGB565 also works in BGRA32; each output row is converted.
        TestPixels narrowed(w, h, kPixelLayoutRGB565);
        BlitPixels(narrowed, sourceAsBGRA, kBlitBilinear);
        TestPixels expectedNarrow(w, h, kPixelLayoutRGB565);
        BlitPixels(expectedNarrow, expected, kBlitCopy);
        EXPECT_EQ(narrowed.m_Bytes, expectedNarrow.m_Bytes);
    }
}

TEST(BlitPixels, FloatScalingFiltersEverySlotInSinglePrecision)
{
    // 2 x 1 to 3 x 1: x = 0, 32768, 65536; the last sits on column 1.
    TestPixels source(2, 1, kPixelLayoutARGBFloat, FloatBytes({0, 0, 0, 0, 1, 2, 4, 8}));
    TestPixels destination(3, 1, kPixelLayoutARGBFloat);
    BlitPixels(destination, source, kBlitNearest); // float scaling is always bilinear
    EXPECT_EQ(destination.Floats(1, 0), (std::vector<float>{0.5f, 1.0f, 2.0f, 4.0f}));
    EXPECT_EQ(destination.Floats(2, 0), (std::vector<float>{1.0f, 2.0f, 4.0f, 8.0f}));

    // 4 x 2 to 2 x 1 samples between rows 0 and 1 and between column pairs.
    std::vector<float> values(32);
    for (int i = 0; i < 32; ++i)
        values[i] = float(i / 4); // pixel index in every slot
    TestPixels square(4, 2, kPixelLayoutRGBAFloat, FloatBytes(values));
    TestPixels half(2, 1, kPixelLayoutRGBAFloat);
    BlitPixels(half, square, kBlitBilinear);
    EXPECT_EQ(half.Floats(0, 0), std::vector<float>(4, 2.5f)); // (0, 1, 4, 5) averaged
    EXPECT_EQ(half.Floats(1, 0), std::vector<float>(4, 4.5f));

    // Integer sources scale through a float copy, integer destinations take
    // the scaled floats.
    TestPixels bytes(2, 1, kPixelLayoutRGBA32, Bytes{0, 0, 0, 0, 255, 255, 255, 255});
    TestPixels floats(3, 1, kPixelLayoutRGBAFloat);
    BlitPixels(floats, bytes, kBlitBilinear);
    EXPECT_EQ(floats.Floats(1, 0),
              std::vector<float>(4, 0.5f * (255.0f * std::bit_cast<float>(0x3B808081u))));
    TestPixels back(3, 1, kPixelLayoutRGBA32);
    BlitPixels(back, source, kBlitBilinear);
    EXPECT_EQ(back.PixelBytes(1, 0), (Bytes{255, 255, 255, 128}));
}
} // namespace
