// Copies and conversions without scaling: integer channel rules, the float
// and half paths, and the layout pairs that have no conversion.
#include "Runtime/GfxDevice/image/BlitPixels.h"

#include "PixelTestSupport.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace
{
typedef std::vector<std::uint8_t> Bytes;

struct ConversionCase
{
    PixelLayout source;
    Bytes sourcePixel;
    PixelLayout destination;
    Bytes expected;
};

// Channels widen by bit replication and narrow by truncation, whether the
// pair has a converter of its own or goes through BGRA32.
TEST(BlitPixels, IntegerConversionsExpandByReplicationAndTruncate)
{
    const ConversionCase cases[] = {
        {kPixelLayoutRGB565, {0x00, 0xF8}, kPixelLayoutRGBA32, {255, 0, 0, 255}},
        {kPixelLayoutRGBA32, {200, 100, 50, 255}, kPixelLayoutRGB565, {0x26, 0xCB}}, // 25, 25, 6
        {kPixelLayoutRGB565, {0x01, 0x00}, kPixelLayoutBGRA32, {8, 0, 0, 255}},      // 5-bit 1 -> 8
        {kPixelLayoutRGB565, {0x20, 0x00}, kPixelLayoutRGB24, {0, 4, 0}},            // 6-bit 1 -> 4
        {kPixelLayoutAlpha8, {7}, kPixelLayoutRGBA32, {0, 0, 0, 7}},
        {kPixelLayoutAlpha8, {7}, kPixelLayoutRGB565, {0, 0}},
        {kPixelLayoutARGB4444, {0x4C, 0xF8}, kPixelLayoutRGBA32, {0x88, 0x44, 0xCC, 0xFF}},
        {kPixelLayoutBGRA32, {0xFF, 0x80, 0x10, 0x7F}, kPixelLayoutRGBA4444, {0xF7, 0x18}},
        {kPixelLayoutBGRA32, {1, 2, 3, 99}, kPixelLayoutAlpha8, {99}},
        {kPixelLayoutBGR24, {0x10, 0x20, 0x30}, kPixelLayoutARGB32, {0xFF, 0x30, 0x20, 0x10}},
        {kPixelLayoutBGR24, {0x10, 0x20, 0x30}, kPixelLayoutABGR32, {0xFF, 0x10, 0x20, 0x30}},
        {kPixelLayoutRGB24, {1, 2, 3}, kPixelLayoutRGBA32, {1, 2, 3, 255}},
        {kPixelLayoutABGR32, {9, 0xFF, 0x00, 0xFF}, kPixelLayoutRGB565, {0x1F, 0xF8}},
        {kPixelLayoutRGBA4444, {0x5A, 0x00}, kPixelLayoutARGB4444, {0x05, 0xA0}}, // B 5, A 10
    };
    for (const ConversionCase& c : cases)
    {
        TestPixels source(1, 1, c.source, c.sourcePixel);
        TestPixels destination(1, 1, c.destination);
        BlitPixels(destination, source, kBlitCopy);
        EXPECT_EQ(destination.PixelBytes(0, 0), c.expected)
            << "layout " << c.source << " -> " << c.destination;
    }
}

TEST(BlitPixels, CopyWithoutScalingTouchesOnlyTheTopLeftOverlap)
{
    // 3 x 2 into 2 x 3 with padded rows, once as a plain copy and once through
    // a conversion: only the 2 x 2 overlap changes; padding and the third row
    // keep the sentinel.
    TestPixels source(3, 2, kPixelLayoutRGBA32,
                      Bytes{1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                            13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24});
    TestPixels copy(2, 3, kPixelLayoutRGBA32, 5);
    BlitPixels(copy, source, kBlitCopy);
    EXPECT_EQ(copy.PixelBytes(1, 1), (Bytes{17, 18, 19, 20}));
    TestPixels converted(2, 3, kPixelLayoutBGRA32, 5);
    BlitPixels(converted, source, kBlitCopy);
    EXPECT_EQ(converted.PixelBytes(1, 1), (Bytes{19, 18, 17, 20}));
    for (TestPixels* destination : {&copy, &converted})
    {
        for (std::uint64_t y = 0; y < 3; ++y)
        {
            const std::uint8_t* row = destination->m_Buffer.GetRow(y);
            const std::uint64_t firstUntouched = y < 2 ? 8 : 0;
            for (std::uint64_t i = firstUntouched; i < 13; ++i)
                EXPECT_EQ(row[i], kSentinel) << "row " << y << " byte " << i;
        }
    }
}

// RG16 has no converter, None no pixels: any pairing with another layout, in
// any mode, leaves the destination untouched (and, under the address
// sanitizer, reads nothing outside either buffer).
TEST(BlitPixels, LayoutPairsWithoutConversionLeaveTheDestinationUntouched)
{
    const PixelLayout others[] = {kPixelLayoutRGBA32,    kPixelLayoutAlpha8,   kPixelLayoutRGB24,
                                  kPixelLayoutRGBAFloat, kPixelLayoutRGBAHalf, kPixelLayoutNone};
    for (PixelLayout other : others)
    {
        for (BlitMode mode : {kBlitCopy, kBlitNearest, kBlitBilinear})
        {
            for (const bool rg16IsSource : {true, false})
            {
                ReportCapture log;
                TestPixels rg16(3, 2, kPixelLayoutRG16, Bytes(12, 0x11));
                TestPixels peer(4, 3, other);
                std::uint8_t noPixels[1] = {kSentinel};
                if (other == kPixelLayoutNone) // no bytes per pixel, but a size and data
                    peer.m_Buffer.m_Data = noPixels;
                if (rg16IsSource)
                {
                    BlitPixels(peer, rg16, mode);
                    EXPECT_TRUE(peer.IsUntouched()) << other << " mode " << mode;
                }
                else
                {
                    BlitPixels(rg16, peer, mode);
                    EXPECT_EQ(rg16.m_Bytes, Bytes(12, 0x11)) << other << " mode " << mode;
                }
            }
        }
    }
    // Between two RG16 buffers a copy and nearest scaling work.
    TestPixels source(2, 1, kPixelLayoutRG16, Bytes{0x01, 0x02, 0x03, 0x04});
    TestPixels destination(4, 1, kPixelLayoutRG16);
    BlitPixels(destination, source, kBlitNearest);
    EXPECT_EQ(destination.m_Bytes, (Bytes{1, 2, 1, 2, 3, 4, 3, 4}));
}

TEST(BlitPixels, EmptyBuffersDoNothing)
{
    TestPixels pixels(2, 2, kPixelLayoutRGBA32, Bytes(16, 7));
    TestPixels destination(2, 2, kPixelLayoutBGRA32);
    PixelBuffer noData = pixels.m_Buffer;
    noData.m_Data = nullptr;
    PixelBuffer noWidth = pixels.m_Buffer;
    noWidth.m_Width = 0;
    PixelBuffer noHeight = pixels.m_Buffer;
    noHeight.m_Height = 0;
    for (const PixelBuffer* empty : {&noData, &noWidth, &noHeight})
    {
        for (BlitMode mode : {kBlitCopy, kBlitBilinear})
            BlitPixels(destination, *empty, mode);
        BlitPixels(*empty, pixels, kBlitCopy);
        BlitPixelsAt(destination, 0, 0, *empty);
    }
    EXPECT_TRUE(destination.IsUntouched());
}

TEST(BlitPixels, IntegerToFloatScalesBytesByTheFloatNearestOneOver255)
{
    const float step = std::bit_cast<float>(0x3B808081u);
    TestPixels alpha(1, 1, kPixelLayoutAlpha8, Bytes{123});
    TestPixels rgba(1, 1, kPixelLayoutRGBAFloat);
    BlitPixels(rgba, alpha, kBlitCopy);
    EXPECT_EQ(rgba.Floats(0, 0), (std::vector<float>{0.0f, 0.0f, 0.0f, 123.0f * step}));

    // Missing alpha reads as 255; ARGBFloat keeps alpha in slot 0.
    TestPixels rgb(1, 1, kPixelLayoutRGB24, Bytes{255, 0, 51});
    TestPixels argb(1, 1, kPixelLayoutARGBFloat);
    BlitPixels(argb, rgb, kBlitCopy);
    EXPECT_EQ(argb.Floats(0, 0),
              (std::vector<float>{255.0f * step, 255.0f * step, 0.0f, 51.0f * step}));

    // Half destinations take the rounded half of that float.
    TestPixels half(1, 1, kPixelLayoutRGHalf);
    BlitPixels(half, rgb, kBlitCopy);
    EXPECT_EQ(half.Halves(0, 0), (std::vector<std::uint16_t>{0x3C00, 0x0000}));
    // 51 x step is 0.2 to float precision; its nearest half is 0x3266.
    TestPixels blue(1, 1, kPixelLayoutBGRA32, Bytes{51, 0, 0, 255});
    TestPixels rHalf(1, 1, kPixelLayoutRGBAHalf);
    BlitPixels(rHalf, blue, kBlitCopy);
    EXPECT_EQ(rHalf.Halves(0, 0), (std::vector<std::uint16_t>{0, 0, 0x3266, 0x3C00}));
}

TEST(BlitPixels, FloatToIntegerClampsRoundsAndMapsNaNToZero)
{
    const std::vector<float> pixel = {1.5f, -0.2f, std::nanf(""), 0.5f};
    TestPixels source(1, 1, kPixelLayoutRGBAFloat, FloatBytes(pixel));
    TestPixels rgba(1, 1, kPixelLayoutRGBA32);
    BlitPixels(rgba, source, kBlitCopy);
    EXPECT_EQ(rgba.PixelBytes(0, 0), (Bytes{255, 0, 0, 128}));

    // A destination without byte channels goes through a BGRA32 copy of the
    // overlap only: the rest of a larger destination keeps its pixels.
    TestPixels wide(3, 2, kPixelLayoutARGB4444);
    BlitPixels(wide, source, kBlitCopy);
    EXPECT_EQ(wide.PixelBytes(0, 0), (Bytes{0x00, 0x8F})); // A 8, R 15, G 0, B 0
    for (std::uint64_t i = 2; i < wide.m_Bytes.size(); ++i)
        EXPECT_EQ(wide.m_Bytes[i], kSentinel) << i;

    // A source without alpha gives 255; half sources convert exactly first.
    TestPixels rFloat(1, 1, kPixelLayoutRFloat, FloatBytes({0.25f}));
    TestPixels bgra(1, 1, kPixelLayoutBGRA32);
    BlitPixels(bgra, rFloat, kBlitCopy);
    EXPECT_EQ(bgra.PixelBytes(0, 0), (Bytes{255, 255, 64, 255}));
    TestPixels rgHalf(1, 1, kPixelLayoutRGHalf, HalfBytes({0x3800, 0xBC00})); // 0.5, -1
    BlitPixels(bgra, rgHalf, kBlitCopy);
    EXPECT_EQ(bgra.PixelBytes(0, 0), (Bytes{255, 0, 128, 255}));
}

TEST(BlitPixels, FloatAndHalfLayoutsMoveChannelsByName)
{
    // Missing channels become 1.0 (0x3C00 in halves); float to half rounds
    // ties away from zero.
    const float tie = std::bit_cast<float>(0x3F801000u); // 1 + 2^-11
    TestPixels rg(1, 1, kPixelLayoutRGFloat, FloatBytes({tie, -2.0f}));
    TestPixels rgbaHalf(1, 1, kPixelLayoutRGBAHalf);
    BlitPixels(rgbaHalf, rg, kBlitCopy);
    EXPECT_EQ(rgbaHalf.Halves(0, 0), (std::vector<std::uint16_t>{0x3C01, 0xC000, 0x3C00, 0x3C00}));

    TestPixels rgba(1, 1, kPixelLayoutRGBAFloat, FloatBytes({0.1f, 0.2f, 0.3f, 0.4f}));
    TestPixels argb(1, 1, kPixelLayoutARGBFloat);
    BlitPixels(argb, rgba, kBlitCopy);
    EXPECT_EQ(argb.Floats(0, 0), (std::vector<float>{0.4f, 0.1f, 0.2f, 0.3f}));
    TestPixels rgb(1, 1, kPixelLayoutRGBFloat);
    BlitPixels(rgb, argb, kBlitCopy);
    EXPECT_EQ(rgb.Floats(0, 0), (std::vector<float>{0.1f, 0.2f, 0.3f}));

    TestPixels rHalf(1, 1, kPixelLayoutRHalf, HalfBytes({0x0001}));
    TestPixels fromHalf(1, 1, kPixelLayoutRGBAFloat);
    BlitPixels(fromHalf, rHalf, kBlitCopy);
    EXPECT_EQ(fromHalf.Floats(0, 0), (std::vector<float>{std::ldexp(1.0f, -24), 1.0f, 1.0f, 1.0f}));
    TestPixels rgHalf(1, 1, kPixelLayoutRGHalf);
    BlitPixels(rgHalf, rHalf, kBlitCopy);
    EXPECT_EQ(rgHalf.Halves(0, 0), (std::vector<std::uint16_t>{0x0001, 0x3C00}));
}

struct RefusalCase
{
    PixelLayout source;
    PixelLayout destination;
    const char* message;
};

// Float scaling exists for RGBAFloat and ARGBFloat only; every other scaled
// blit that involves a float or half layout is refused before anything is
// written.
TEST(BlitPixels, RefusedFloatScalingReportsAndLeavesTheDestination)
{
    const char* const rgbaOnly =
        "Bilinear floating-point blitter is only supported for RGBA float formats";
    const char* const different =
        "Bilinear floating-point blitter is not supported for different pixel formats";
    const RefusalCase cases[] = {
        {kPixelLayoutRGBAHalf, kPixelLayoutRGBAHalf, rgbaOnly},
        {kPixelLayoutRHalf, kPixelLayoutRGBAHalf, different},
        {kPixelLayoutRGBAFloat, kPixelLayoutRGBAHalf, different},
        {kPixelLayoutRGBAHalf, kPixelLayoutRGBAFloat, different},
        {kPixelLayoutRGBAFloat, kPixelLayoutARGBFloat, different},
        {kPixelLayoutRFloat, kPixelLayoutRFloat, rgbaOnly},
        {kPixelLayoutRGBA32, kPixelLayoutRGBAHalf, rgbaOnly},
        {kPixelLayoutRGBA32, kPixelLayoutRGFloat, rgbaOnly},
        {kPixelLayoutRGBAHalf, kPixelLayoutRGBA32, rgbaOnly},
        {kPixelLayoutRGBFloat, kPixelLayoutRGB24, rgbaOnly},
    };
    for (const RefusalCase& c : cases)
    {
        for (BlitMode mode : {kBlitNearest, kBlitBilinear})
        {
            ReportCapture log;
            const std::uint64_t bytes = GetPixelLayoutInfo(c.source).GetBytesPerPixel() * 4;
            TestPixels source(2, 2, c.source, Bytes(bytes, 0));
            TestPixels destination(3, 3, c.destination);
            BlitPixels(destination, source, mode);
            EXPECT_TRUE(destination.IsUntouched()) << c.source << " -> " << c.destination;
            ASSERT_EQ(log.Messages().size(), 1u) << c.source << " -> " << c.destination;
            EXPECT_EQ(log.Messages()[0], c.message) << c.source << " -> " << c.destination;
        }
    }
}
} // namespace
