// Image objects and whole-image operations: validity, buffer reuse, copies,
// resampling, sub-images, edge padding and padded compressed copies.
#include "Runtime/GfxDevice/Images/Image.h"

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/GfxDevice/Images/PixelAccess.h"

#include "tests/Platform/ScriptRuntime/ReportCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Red rises by 10 per column and green by 10 per row, which makes box averages easy to work out by
// hand. Rows are reached through GetRowPtr(), so any row length works. The bytes wrap past index
// 25 (26 x 10 = 260 becomes 4), so keep the images small.
void FillRGBA32(const ImageReference& image)
{
    for (int y = 0; y < image.GetHeight(); ++y)
    {
        for (int x = 0; x < image.GetWidth(); ++x)
        {
            std::uint8_t* p = image.GetRowPtr(y) + 4 * x;
            p[0] = std::uint8_t(10 * x);
            p[1] = std::uint8_t(10 * y);
            p[2] = 7;
            p[3] = 255;
        }
    }
}
} // namespace

TEST(Image, DataOnlyForValidSizesAndImageFormats)
{
    // Rows are packed without padding: three RGBFloat pixels of 12 bytes give 36. The cases
    // without data have a zero or negative side, or a format that an Image refuses even at a valid
    // size.
    struct Case
    {
        int width, height;
        TextureFormat format;
        int rowBytes; // -1: no data
    } cases[] = {
        {4, 2, kTexFormatRGBA32, 16},
        {3, 1, kTexFormatRGBFloat, 36},
        {2, 2, kTexFormatABGR32, 8},
        {0, 4, kTexFormatRGBA32, -1},
        {4, -1, kTexFormatRGBA32, -1},
        {4, 4, kTexFormatDXT1, -1},
        {4, 4, 22, -1},
        {4, 4, kTexFormatAlpha16, -1},
    };
    for (const Case& c : cases)
    {
        Image image(c.width, c.height, c.format);
        EXPECT_EQ(image.HasData(), c.rowBytes >= 0) << c.format;
        if (c.rowBytes >= 0)
        {
            EXPECT_EQ(image.GetRowBytes(), c.rowBytes);
            // The pixel data must start on a 16-byte boundary whatever the image size or format.
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(image.GetImageData()) % 16, 0u);
        }
    }
    std::uint8_t pixel[4] = {};
    // A reference uses the caller's memory. With the size kept at 1 x 1, the three checks show
    // that it needs both a non-null pointer and an image format: a block format has no data even
    // when the pointer is good.
    EXPECT_FALSE(ImageReference(1, 1, 4, kTexFormatRGBA32, nullptr).HasData());
    EXPECT_FALSE(ImageReference(1, 1, 4, kTexFormatETC1_RGB, pixel).HasData());
    EXPECT_TRUE(ImageReference(1, 1, 4, kTexFormatRGBA32, pixel).HasData());
}

TEST(Image, ReformatKeepsALargeEnoughBuffer)
{
    Image image(4, 4, kTexFormatRGBA32); // 64 + 4 bytes
    const std::uint8_t* first = image.GetImageData();
    // With the last argument false, a buffer that is at least large enough is kept, so the address
    // must not change although the row length does.
    image.Reformat(2, 2, kTexFormatRGBA32, false); // 16 + 4: fits
    EXPECT_EQ(image.GetImageData(), first);
    EXPECT_EQ(image.GetRowBytes(), 8);
    // With true, the buffer size has to match exactly. The address is not compared, because an
    // allocator may hand out the same one again.
    image.Reformat(2, 2, kTexFormatRGB24, true); // 12 + 3 against 16 + 4: not equal
    EXPECT_TRUE(image.HasData());
    EXPECT_EQ(image.GetRowBytes(), 6);
    image.Reformat(0, 2, kTexFormatRGB24, false);
    EXPECT_FALSE(image.HasData());
    // This needs 64 bytes, more than the 12 of the last valid layout, so a buffer kept by mistake
    // would be overrun by the memset below.
    image.Reformat(8, 8, kTexFormatAlpha8, false);
    ASSERT_TRUE(image.HasData());
    std::memset(image.GetImageData(), 1, 64); // the whole new size is writable
}

TEST(Image, CopyAndResample)
{
    Image source(4, 4, kTexFormatRGBA32);
    FillRGBA32(source);
    Image copy;
    copy.CopyFrom(source, false);
    ASSERT_TRUE(copy.HasData());
    // One compare covers all 4 rows of 16 bytes because they lie back to back.
    EXPECT_EQ(std::memcmp(copy.GetImageData(), source.GetImageData(), 64), 0);
    copy.CopyFrom(copy, false); // itself: nothing happens
    EXPECT_EQ(copy.GetWidth(), 4);

    // Halving bilinearly averages each 2 x 2 box.
    copy.Resample(2, 2, kTexFormatRGBA32, 2);
    ASSERT_EQ(copy.GetWidth(), 2);
    // Pixel (1, 1) covers source columns 2-3 and rows 2-3: red (20 + 30) / 2 = 25, and green the
    // same. Blue and alpha are constant, so averaging leaves them unchanged.
    EXPECT_EQ(ReadPixel32(copy.GetRowPtr(1) + 4, kTexFormatRGBA32), ColorRGBA32(25, 25, 7, 255));

    Image converted;
    // The size stays the same, so only the format changes. ReadPixel32() puts BGRA bytes back in
    // RGBA order, which is why pixel (3, 2) is expected as red 30, green 20.
    converted.ResampleFrom(source, 4, 4, kTexFormatBGRA32, 0);
    EXPECT_EQ(ReadPixel32(converted.GetRowPtr(2) + 4 * 3, kTexFormatBGRA32),
              ColorRGBA32(30, 20, 7, 255));
}

// An Alpha8 pixel reads as white with alpha, but the blitter converts it to
// black with alpha: the two paths differ on purpose.
TEST(BlitImage, Alpha8BlitsAsBlackWhileReadsGiveWhite)
{
    std::uint8_t alpha = 7;
    // Starts as 0xCD so that the zeros expected below must come from the blit.
    std::uint8_t rgba[4] = {0xCD, 0xCD, 0xCD, 0xCD};
    EXPECT_EQ(ReadPixel32(&alpha, kTexFormatAlpha8), ColorRGBA32(255, 255, 255, 7));
    // The destination is the first argument and the source the second.
    BlitImage(ImageReference(1, 1, 4, kTexFormatRGBA32, rgba),
              ImageReference(1, 1, 1, kTexFormatAlpha8, &alpha), 0);
    EXPECT_EQ(ReadPixel32(rgba, kTexFormatRGBA32), ColorRGBA32(0, 0, 0, 7));

    // A reference without data leaves the other side alone.
    BlitImage(ImageReference(1, 1, 4, kTexFormatRGBA32, rgba),
              ImageReference(1, 1, 1, kTexFormatDXT5, &alpha), 0);
    // The DXT5 reference has a valid pointer, but its block format leaves it without data. The
    // pixel therefore still holds the result of the first blit.
    EXPECT_EQ(ReadPixel32(rgba, kTexFormatRGBA32), ColorRGBA32(0, 0, 0, 7));
}

TEST(Image, PlacedBlitClearAndFlip)
{
    Image target(3, 2, kTexFormatRGBA32);
    ClearImage(target, ColorRGBA32(1, 2, 3, 4), 3);
    // RGB24 has no alpha, so the 9 given for it is lost and the blitted pixel reads back with
    // alpha 255.
    Image dot(1, 1, kTexFormatRGB24);
    ClearImage(dot, ColorRGBA32(9, 9, 9, 9), 1);
    // (2, 1) is the last column of the last row. The flip moves it to row 0, where column 2 starts
    // at byte 8, and the untouched row 0 becomes row 1.
    BlitImageAt(target, 2, 1, dot);
    BlitImageAt(target, 5, 5, dot); // outside: clipped away
    FlipImageVertically(target);
    EXPECT_EQ(ReadPixel32(target.GetRowPtr(0) + 8, kTexFormatRGBA32), ColorRGBA32(9, 9, 9, 255));
    EXPECT_EQ(ReadPixel32(target.GetRowPtr(1) + 8, kTexFormatRGBA32), ColorRGBA32(1, 2, 3, 4));
}

TEST(GetSubImage, ClipsToTheImage)
{
    Image image(4, 3, kTexFormatRGBA32);
    // The start is clamped first, then the size is cut to what remains: x 2 with width 5 leaves 4
    // - 2 = 2. A negative start moves to 0 without shortening the width, so (-1, 0, 3, 3) still
    // gives 3 columns. A start past the edge or a negative size gives 0.
    struct Case
    {
        int x, y, width, height;
        int outWidth, outHeight, offsetX, offsetY;
    } cases[] = {
        {2, 0, 5, 1, 2, 1, 2, 0},          {1, 1, 2, 2, 2, 2, 1, 1}, {-1, 0, 3, 3, 3, 3, 0, 0},
        {5, 0, 2, 2, 0, 2, 4, 0},          {0, 2, 4, 9, 4, 1, 0, 2}, {0, 0, -2, 2, 0, 2, 0, 0},
        {0, 0, 0x7FFFFFFF, 1, 4, 1, 0, 0},
    };
    for (const Case& c : cases)
    {
        const ImageReference sub = GetSubImage(image, c.x, c.y, c.width, c.height);
        EXPECT_EQ(sub.GetWidth(), c.outWidth) << c.x << ", " << c.y << ", " << c.width;
        EXPECT_EQ(sub.GetHeight(), c.outHeight) << c.x << ", " << c.y << ", " << c.height;
        // The view keeps the row length of the whole image, 4 x 4 = 16 bytes, however narrow it
        // is; stepping by its own width would land in the wrong row.
        EXPECT_EQ(sub.GetRowBytes(), 16);
        if (sub.HasData())
        {
            // The view points into the image's own memory, so writes through it change the image,
            // and it must not be used after that buffer is gone.
            EXPECT_EQ(sub.GetImageData(), image.GetRowPtr(c.offsetY) + 4 * c.offsetX);
        }
    }
    const ImageReference none = GetSubImage(ImageReference(), 0, 0, 1, 1);
    EXPECT_FALSE(none.HasData());
    EXPECT_EQ(none.GetWidth(), 0);
}

TEST(PadImageEdges, RepeatsTheLastUsedColumnAndRow)
{
    // Used 2 x 2 of a 4 x 3 Alpha8 image: 1 2 / 3 4.
    std::uint8_t pixels[12] = {1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 0, 0};
    PadImageEdges(ImageReference(4, 3, 4, kTexFormatAlpha8, pixels), 2, 2);
    // The added row repeats row 1 with its padding included, so the corner takes 4, the last used
    // pixel, and not the zeros that were there.
    const std::uint8_t expected[12] = {1, 2, 2, 2, 3, 4, 4, 4, 3, 4, 4, 4};
    EXPECT_EQ(std::memcmp(pixels, expected, 12), 0);

    ReportCapture log;
    // With a used width of 0 there is no last column to repeat, so the call reports and changes
    // nothing.
    PadImageEdges(ImageReference(4, 3, 4, kTexFormatAlpha8, pixels), 0, 2);
    EXPECT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(std::memcmp(pixels, expected, 12), 0);
}

TEST(CopyCompressedImagePadded, CopiesBlockRowsAndZeroFills)
{
    // DXT1 is 8 bytes per 4 x 4 block; a 4 x 8 source has two block rows of one.
    const std::vector<std::uint8_t> source = {1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2};
    std::vector<std::uint8_t> destination(8 * 2 * 3, 0xCD); // 8 x 12: 3 rows of 2 blocks
    CopyCompressedImagePadded(kTexFormatDXT1, source.data(), 4, 8, destination.data(), 8, 12, true);
    std::vector<std::uint8_t> expected(48, 0);
    // A destination block row is 2 x 8 = 16 bytes, so the second source block, at byte 8, lands at
    // byte 16. The blocks to the right (8-15, 24-31) and the whole third row (32-47) are zero.
    std::fill(expected.begin(), expected.begin() + 8, 1);
    std::fill(expected.begin() + 16, expected.begin() + 24, 2);
    EXPECT_EQ(destination, expected);

    // 16-byte blocks without zero fill leave the rest alone.
    std::vector<std::uint8_t> wide(16 * 4, 0xCD);
    const std::vector<std::uint8_t> block(16, 3);
    // One 16-byte block goes into a 2 x 2 block destination, so bytes from 16 on must keep their
    // fill.
    CopyCompressedImagePadded(kTexFormatDXT5, block.data(), 4, 4, wide.data(), 8, 8, false);
    EXPECT_EQ(wide[15], 3);
    EXPECT_EQ(wide[16], 0xCD);

    // A source larger than the destination would write past it: refused.
    ReportCapture log;
    std::vector<std::uint8_t> small(8, 0xCD);
    CopyCompressedImagePadded(kTexFormatDXT1, source.data(), 4, 8, small.data(), 4, 4, true);
    EXPECT_EQ(log.Messages().size(), 1u);
    // Zero fill was requested, yet the buffer still holds 0xCD: the size check has to come before
    // the fill as well as before the copy.
    EXPECT_EQ(small, std::vector<std::uint8_t>(8, 0xCD));
}
