/*
 * Encodes small images as PNG and JPEG and checks the result by decoding it again or by reading
 * its raw header bytes. The writer tests hand over bare pixel memory with a row stride and collect
 * the file through a callback into a byte vector. The encoding tests start from an Image instead,
 * and their output array is copied into the same vector type so that both groups share the
 * readers. Failure is expected to arrive as a false return value.
 */
#include "Runtime/Textures/ImageCodecs/ImageWriters.h"

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/Textures/ImageCodecs/ImageEncoding.h"
#include "tests/Runtime/Textures/ImageCodecs/CodecTestSupport.h"

namespace
{
// Each call adds to the end, so a file that arrives in several pieces comes out whole and in
// order. The user pointer is cast unchecked and must be the address of a Bytes.
void AppendTo(void* user, const void* bytes, std::size_t count)
{
    Bytes& out = *static_cast<Bytes*>(user);
    const std::uint8_t* p = static_cast<const std::uint8_t*>(bytes);
    out.insert(out.end(), p, p + count);
}

Bytes ToBytes(const dynamic_array<std::uint8_t>& array)
{
    return Bytes(array.begin(), array.end());
}

// IHDR fields of a PNG file.
struct PngHeader
{
    std::uint32_t width, height;
    int bitDepth, colorType, interlace;
};
// The 8 signature bytes and the chunk's 4-byte length and 4-byte type put the width at 16 and the
// height at 20. Bytes 26 and 27, compression and filter, are skipped. Nothing checks the size, so
// the caller needs at least 29 bytes.
PngHeader ReadPngHeader(const Bytes& png)
{
    return {BigEndian32(&png[16]), BigEndian32(&png[20]), png[24], png[25], png[28]};
}
} // namespace

TEST(ImageWriterTest, OnePixelRoundTrips)
{
    const std::uint8_t rgba[4] = {12, 34, 56, 78};
    Bytes png;
    ASSERT_TRUE(WritePngImage(rgba, 1, 1, 4, kTexFormatRGBA32, &png, AppendTo));
    PngDecoder pngDecoder;
    const DecodeResult p = DecodeWith(pngDecoder, png, kTexFormatRGBA32, 4);
    ASSERT_FALSE(p.error);
    EXPECT_EQ(Bytes(rgba, rgba + 4), p.pixels);

    const std::uint8_t rgb[3] = {200, 100, 50};
    Bytes jpeg;
    ASSERT_TRUE(WriteJpegImage(rgb, 1, 1, 3, 100, &jpeg, AppendTo));
    JpegDecoder jpegDecoder;
    const DecodeResult j = DecodeWith(jpegDecoder, jpeg, kTexFormatRGB24, 3);
    ASSERT_FALSE(j.error);
    ASSERT_EQ(3u, j.pixels.size());
    // JPEG is lossy even at quality 100, so each channel may differ by up to 3.
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(rgb[c], j.pixels[std::size_t(c)], 3);
}

TEST(ImageWriterTest, BottomUpRowsBecomeATopDownFile)
{
    // Row 0 (the bottom of a bottom-up image) red, row 1 blue; 3 bytes of
    // row padding that must not reach the file.
    const std::uint8_t rows[2][9] = {{255, 0, 0, 255, 0, 0, 1, 1, 1}, {0, 0, 255, 0, 0, 255, 1, 1, 1}};
    Bytes png;
    // The stride is 9 although the pixels of a row take only 2 * 3 = 6 bytes.
    ASSERT_TRUE(WritePngImage(rows, 2, 2, 9, kTexFormatRGB24, &png, AppendTo));
    const PngHeader header = ReadPngHeader(png);
    EXPECT_EQ(2, header.colorType);
    EXPECT_EQ(0, header.interlace);
    // The file's first row is the source's last.
    EXPECT_EQ((Bytes{0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 0, 0}), SimplifiedRead(png, PNG_FORMAT_RGB));
    // Read back bottom-up it lands in the source's memory order.
    PngDecoder decoder;
    const DecodeResult result = DecodeWith(decoder, png, kTexFormatRGBA32, 4, kDecodeBottomUp);
    ASSERT_FALSE(result.error);
    EXPECT_EQ((Bytes{255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255}),
              result.pixels);
}

TEST(ImageWriterTest, JpegLibraryErrorsReturnFalse)
{
    // libjpeg refuses an empty image and one wider than its limit; both must
    // come back to the writer instead of ending the process.
    const Bytes row(70000 * 3, 128);
    // The row holds 70000 pixels, so both widths stay inside the buffer and only the library's own
    // limits can refuse them.
    for (int width : {0, 70000})
    {
        SCOPED_TRACE(width);
        Bytes out;
        EXPECT_FALSE(WriteJpegImage(row.data(), width, 1, 70000 * 3, 90, &out, AppendTo));
    }
    Image wide(70000, 1, kTexFormatRGB24);
    dynamic_array<std::uint8_t> encoded;
    EXPECT_FALSE(EncodeImageToJPG(wide, encoded, 75));
}

TEST(ImageEncodingTest, FormatsAreConvertedToRgbOrRgba)
{
    struct Case
    {
        TextureFormat format;
        int colorType;
    };
    // PNG colour type 2 is RGB and 6 is RGB with alpha, so formats without an alpha channel expect
    // 2.
    for (const Case& c : {Case{kTexFormatRGB565, 2}, Case{kTexFormatARGB4444, 6},
                          Case{kTexFormatARGB32, 6}, Case{kTexFormatRGB24, 2}})
    {
        SCOPED_TRACE(c.format);
        Image image(4, 2, c.format);
        // All bits set means full scale in every channel whatever the bit layout, so one expected
        // value, 4 * 2 * 4 = 32 bytes of 0xFF, serves all formats. RGB24 gets its alpha from the
        // reader.
        for (int y = 0; y < 2; ++y)
            std::memset(image.GetRowPtr(y), 0xFF, std::size_t(image.GetRowBytes()));
        dynamic_array<std::uint8_t> out;
        ASSERT_TRUE(EncodeImageToPNG(image, out));
        const Bytes png = ToBytes(out);
        const PngHeader header = ReadPngHeader(png);
        EXPECT_EQ(4u, header.width);
        EXPECT_EQ(2u, header.height);
        EXPECT_EQ(8, header.bitDepth);
        EXPECT_EQ(c.colorType, header.colorType);
        EXPECT_EQ(Bytes(4 * 2 * 4, 0xFF), SimplifiedRead(png, PNG_FORMAT_RGBA));
    }
}

TEST(ImageEncodingTest, ArgbChannelsLandInRgbaOrder)
{
    Image image(1, 1, kTexFormatARGB32);
    // Alpha comes first in memory, so 40 has to move from the first place to the last.
    const std::uint8_t argb[4] = {40, 10, 20, 30};
    std::memcpy(image.GetImageData(), argb, 4);
    dynamic_array<std::uint8_t> out;
    ASSERT_TRUE(EncodeImageToPNG(image, out));
    EXPECT_EQ((Bytes{10, 20, 30, 40}), SimplifiedRead(ToBytes(out), PNG_FORMAT_RGBA));

    dynamic_array<std::uint8_t> jpeg;
    ASSERT_TRUE(EncodeImageToJPG(image, jpeg, 90));
    // FF D8 is the marker that starts every JPEG file.
    EXPECT_EQ(0xFF, jpeg[0]);
    EXPECT_EQ(0xD8, jpeg[1]);
}

TEST(ImageEncodingTest, SaveImageAsPngWritesTheEncodedBytes)
{
    Image image(3, 3, kTexFormatRGB24);
    // 27 is 3 * 3 pixels of 3 bytes, which counts on rows without padding.
    std::memset(image.GetImageData(), 0x40, 27);
    dynamic_array<std::uint8_t> encoded;
    ASSERT_TRUE(EncodeImageToPNG(image, encoded));
    CreateFileSystem();
    const std::string path = TempPath("saved.png");
    ASSERT_TRUE(SaveImageAsPNG(image, path.c_str()));
    EXPECT_EQ(ToBytes(encoded), ReadFileBytes(path));
    std::remove(path.c_str());
    // Two separate failures: a directory that does not exist, and an empty image with a path that
    // worked before.
    EXPECT_FALSE(SaveImageAsPNG(image, "/nonexistent-dir/x.png"));
    EXPECT_FALSE(SaveImageAsPNG(ImageReference(), path.c_str()));
    DestroyFileSystem();
}
