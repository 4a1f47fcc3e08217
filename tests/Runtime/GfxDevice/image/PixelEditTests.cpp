// In-place edits and placed copies: ClearPixels, FlipPixelsVertically and
// BlitPixelsAt with clipping.
#include "Runtime/GfxDevice/image/BlitPixels.h"

#include "Runtime/Base/Math/ColorRGBA.h"

#include "PixelTestSupport.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"

#include <gtest/gtest.h>

namespace
{
typedef std::vector<std::uint8_t> Bytes;

// One pixel's bytes in memory order, before and after the clear; both must have the byte size of
// the layout, since the test repeats before to fill an image.
struct ClearCase
{
    PixelLayout layout;
    Bytes before;
    ColorRGBA32 color;
    int flags;
    Bytes after;
};

// Each colour channel lands on its field's top bits; fields outside the
// flags keep their bits.
TEST(ClearPixels, WritesOnlyTheFieldsTheFlagsSelect)
{
    // The 16-bit layouts are stored low byte first. For RGB565, 0x80 in each channel gives 16, 32
    // and 16 after dropping the low bits, which pack to 0x8410 and so read {0x10, 0x84}. For
    // ARGB4444, alpha 0xAB keeps only 0xA, turning 0x1234 into 0xA234.
    const ClearCase cases[] = {
        {kPixelLayoutAlpha8, {9}, {1, 2, 3, 200}, kClearPixelsAlpha, {200}},
        {kPixelLayoutAlpha8, {9}, {255, 255, 255, 200}, kClearPixelsColor, {9}},
        {kPixelLayoutRGB565, {0x00, 0x00}, {255, 255, 255, 0}, kClearPixelsColor, {0xFF, 0xFF}},
        {kPixelLayoutRGB565, {0x00, 0x00}, {0x80, 0x80, 0x80, 0}, kClearPixelsColor, {0x10, 0x84}},
        {kPixelLayoutARGB4444, {0x34, 0x12}, {0, 0, 0, 0xAB}, kClearPixelsAlpha, {0x34, 0xA2}},
        {kPixelLayoutRGBA4444,
         {0x34, 0x12},
         {0xF0, 0xE0, 0xD0, 0xAB},
         kClearPixelsColor,
         {0xD4, 0xFE}},
        {kPixelLayoutRGB24,
         {1, 2, 3},
         {10, 20, 30, 40},
         kClearPixelsColor | kClearPixelsAlpha,
         {10, 20, 30}},
        {kPixelLayoutRGB24, {1, 2, 3}, {10, 20, 30, 40}, kClearPixelsAlpha, {1, 2, 3}},
        {kPixelLayoutBGRA32, {1, 2, 3, 4}, {10, 20, 30, 40}, kClearPixelsColor, {30, 20, 10, 4}},
        {kPixelLayoutARGB32, {1, 2, 3, 4}, {10, 20, 30, 40}, kClearPixelsAlpha, {40, 2, 3, 4}},
        {kPixelLayoutRG16, {1, 2}, {10, 20, 30, 40}, kClearPixelsColor, {20, 10}},
    };
    for (const ClearCase& c : cases)
    {
        // Two rows of two pixels, with padding that must keep the sentinel.
        Bytes packed;
        for (int i = 0; i < 4; ++i)
            packed.insert(packed.end(), c.before.begin(), c.before.end());
        TestPixels pixels(2, 2, c.layout, packed, 3);
        ClearPixels(pixels, c.color, c.flags);
        for (std::uint64_t i = 0; i < 4; ++i)
            EXPECT_EQ(pixels.PixelBytes(i % 2, i / 2), c.after)
                << "layout " << c.layout << " flags " << c.flags;
        // Two pixels fill the row, so index 2 * pixel size is the first padding byte; a clear that
        // ran one byte too far would change it.
        for (std::uint64_t y = 0; y < 2; ++y)
            EXPECT_EQ(pixels.m_Buffer.GetRow(y)[2 * c.before.size()], kSentinel);
    }
}

TEST(ClearPixels, FloatLayoutsAreRefusedUntouched)
{
    for (PixelLayout layout : {kPixelLayoutRGBAFloat, kPixelLayoutRHalf})
    {
        // The capture is made anew for each layout, so the single expected message belongs to that
        // layout alone.
        ReportCapture log;
        TestPixels pixels(2, 2, layout);
        ClearPixels(pixels, ColorRGBA32(1, 2, 3, 4), kClearPixelsColor | kClearPixelsAlpha);
        EXPECT_TRUE(pixels.IsUntouched());
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_EQ(log.Messages()[0], "Clearing float images not supported in player");
    }
}

TEST(FlipPixelsVertically, ReversesRowsAndKeepsPadding)
{
    // Odd and even row counts, 3-byte pixels, padded rows.
    for (std::uint64_t height : {3u, 4u})
    {
        // Byte i of row y is 10 * y + i, so a wrong value tells both the row and the column it
        // came from.
        Bytes packed;
        for (std::uint64_t y = 0; y < height; ++y)
            for (int i = 0; i < 6; ++i)
                packed.push_back(std::uint8_t(10 * y + i));
        // Two RGB24 pixels take 6 bytes and the padding 2, so bytes 6 and 7 of each row lie
        // outside the image.
        TestPixels pixels(2, height, kPixelLayoutRGB24, packed, 2);
        FlipPixelsVertically(pixels);
        for (std::uint64_t y = 0; y < height; ++y)
        {
            const std::uint8_t* row = pixels.m_Buffer.GetRow(y);
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(row[i], 10 * (height - 1 - y) + i) << "height " << height << " row " << y;
            EXPECT_EQ(row[6], kSentinel);
            EXPECT_EQ(row[7], kSentinel);
        }
    }

    // One row, or rows walked backwards (row bytes not positive), stay as they are.
    TestPixels single(2, 1, kPixelLayoutRGBA32, Bytes{1, 2, 3, 4, 5, 6, 7, 8});
    FlipPixelsVertically(single);
    EXPECT_EQ(single.m_Bytes, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    TestPixels backwards(1, 2, kPixelLayoutAlpha8, Bytes{1, 2});
    // The view is a second description of the same bytes, so a flip through it would show in
    // backwards.m_Bytes.
    PixelBuffer view = backwards.m_Buffer;
    view.m_RowBytes = -1;
    // Starting at the second row lets a row step of -1 reach the first one and stay inside the
    // two-byte buffer.
    view.m_Data = backwards.Pixel(0, 1);
    FlipPixelsVertically(view);
    EXPECT_EQ(backwards.m_Bytes, (Bytes{1, 2}));
}

// Values start at 1, so a source byte is told apart from zeroed memory; counts above 255 would
// wrap.
Bytes Numbered(int count)
{
    Bytes bytes(count);
    for (int i = 0; i < count; ++i)
        bytes[i] = std::uint8_t(i + 1);
    return bytes;
}

TEST(BlitPixelsAt, CopiesOnlyThePartInsideTheDestination)
{
    // A 3 x 3 Alpha8 source (1..9) placed on a 4 x 4 destination.
    struct Case
    {
        // Where the source's first pixel lands in the destination; signed, because it may lie left
        // of or above it.
        std::int64_t x;
        std::int64_t y;
        Bytes expected; // destination rows, 0xCD untouched
    };
    const std::uint8_t u = kSentinel;
    // At (-1, -2) the first source column and first two rows fall outside, so only 8 and 9 remain
    // and land at the origin. At (-3, 0) the source ends just before column 0, and at (4, 0) it
    // starts just past the last column, so both edges are tested for off-by-one errors.
    const Case cases[] = {
        {-1, -2, {8, 9, u, u, u, u, u, u, u, u, u, u, u, u, u, u}},
        {3, 3, {u, u, u, u, u, u, u, u, u, u, u, u, u, u, u, 1}},
        {2, -1, {u, u, 4, 5, u, u, 7, 8, u, u, u, u, u, u, u, u}},
        {1, 1, {u, u, u, u, u, 1, 2, 3, u, 4, 5, 6, u, 7, 8, 9}},
        {-3, 0, Bytes(16, u)},
        {4, 0, Bytes(16, u)},
        {0, -9, Bytes(16, u)},
    };
    TestPixels source(3, 3, kPixelLayoutAlpha8, Numbered(9));
    for (const Case& c : cases)
    {
        // A fresh destination per case keeps the pixels of an earlier placement from hiding a
        // missing or stray write.
        TestPixels destination(4, 4, kPixelLayoutAlpha8);
        BlitPixelsAt(destination, c.x, c.y, source);
        EXPECT_EQ(destination.m_Bytes, c.expected) << c.x << ", " << c.y;
    }

    // With a conversion on the way.
    TestPixels rgba(2, 1, kPixelLayoutRGBA32, Bytes{1, 2, 3, 4, 5, 6, 7, 8});
    TestPixels bgra(2, 2, kPixelLayoutBGRA32);
    // With x = -1 the first source pixel is cut off, so {5, 6, 7, 8} lands in column 0 with red
    // and blue exchanged. The source pointer must advance by source pixels before the conversion,
    // or {3, 2, 1, 4} would appear.
    BlitPixelsAt(bgra, -1, 1, rgba);
    EXPECT_EQ(bgra.PixelBytes(0, 1), (Bytes{7, 6, 5, 8}));
    EXPECT_EQ(bgra.PixelBytes(1, 1), (Bytes(4, kSentinel)));
}
} // namespace
