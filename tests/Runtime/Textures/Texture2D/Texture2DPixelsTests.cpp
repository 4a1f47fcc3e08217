/*
 * Checks CPU-side pixel access of a texture: reading, writing, resizing, encoding and reading back
 * from the screen. Typically a test fills a texture with a known byte, starts a LogTypeCapture,
 * makes its calls and then compares the return values, the exact list of messages and the bytes
 * left in the shared data block. A refused call must leave that block as it was, so the fill value
 * also serves as a change detector. Read-backs go to the fixture's recording device, which notes
 * the rectangle it was asked for.
 */
#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "tests/Runtime/Textures/ImageCodecs/CodecTestSupport.h"
#include "tests/Runtime/Textures/Texture2D/Texture2DTestSupport.h"

namespace
{
class Texture2DPixelsTest : public Texture2DTest
{
protected:
    void SetUp() override
    {
        Texture2DTest::SetUp();
        // The tests compare whole message lists, so a once-only message that an earlier test had
        // already used up would make the result depend on test order.
        ClearLogMessagesOnce();
    }
};

// What GetPixel and GetPixelBilinear return when they refuse a read. The value alone does not tell
// a refusal from a white pixel.
const ColorRGBAf kWhite(1, 1, 1, 1);
} // namespace

TEST_F(Texture2DPixelsTest, ReadabilityIsReportedOncePerTextureAndText)
{
    struct Case
    {
        int width; // -1: no data
        bool readable;
        std::string message;
    };
    // The first texture has neither data nor readability and reports readability, so that check
    // comes before the one for data. A width of 0 passes InitTexture and is reported on access.
    const Case cases[] = {
        {-1, false,
         "Texture 'art' is not readable, the texture memory can not be accessed from scripts. "
         "You can make the texture readable in the Texture Import Settings."},
        {-1, true, "Texture 'art' has no data"},
        {0, true, "Texture 'art' is degenerate (dimensions 0x4)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        Texture2D* texture = MakeTexture();
        texture->SetName("art");
        // With -1 InitTexture is skipped, which leaves the texture without data.
        if (c.width >= 0)
        {
            ASSERT_TRUE(texture->InitTexture(c.width, 4, kTexFormatRGBA32, 0, 1, -1, 0));
        }
        texture->SetIsReadable(c.readable);
        LogTypeCapture log;
        // A rectangle of width 0 succeeds before any check.
        EXPECT_TRUE(texture->GetPixels(0, 0, 0, 4, 0, nullptr, 0));
        EXPECT_TRUE(log.Messages().empty());
        // Five refused reads and one refused write share the same text, so the list below must
        // hold it a single time.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(kWhite, texture->GetPixel(0, i, 0));
        texture->SetPixel(0, 0, 0, ColorRGBAf(0, 0, 0, 0));
        EXPECT_EQ(std::vector<std::string>{c.message}, log.Messages());
    }
}

TEST_F(Texture2DPixelsTest, ImageIndexOutsideTheDataIsReported)
{
    // One image, so 0 is the one valid index. The calls below try 1, 2 and -1.
    Texture2D* texture = MakeFilled(4, 4, kTexFormatRGBA32, false, 7);
    LogTypeCapture log;
    EXPECT_EQ(kWhite, texture->GetPixel(1, 0, 0));
    EXPECT_EQ(kWhite, texture->GetPixelBilinear(-1, 0.5f, 0.5f));
    texture->SetPixel(1, 0, 0, ColorRGBAf(0, 0, 0, 0));
    ColorRGBAf colors[4];
    // SetPixels takes the level and then the image after the colours, while GetPixels takes the
    // level before the buffer and the image after it. Level 0 is valid in both calls; the image
    // index is what they are refused for.
    texture->SetPixels(0, 0, 2, 2, 4, colors, 0, 2);
    EXPECT_FALSE(texture->GetPixels(0, 0, 2, 2, 0, colors, 1));
    const std::vector<std::string> expected = {
        "GetPixel called on an undefined image (valid values are 0 - 0",
        "GetPixelBilinear called on an undefined image (valid values are 0 - 0",
        "SetPixel called on an undefined image (valid values are 0 - 0",
        "SetPixels called on an undefined image (valid values are 0 - 0",
        "GetPixels called on an undefined image (valid values are 0 - 0",
    };
    EXPECT_EQ(expected, log.Messages());
    // The refused writes did not fall back to image 0.
    EXPECT_EQ(7, texture->GetSharedData()->GetData()[0]);
}

TEST_F(Texture2DPixelsTest, CompressedFormatsAreRefusedForWritesAndEncoding)
{
    Texture2D* texture = MakeFilled(8, 8, kTexFormatDXT1, false, 0);
    LogTypeCapture log;
    texture->SetPixel(0, 1, 1, ColorRGBAf(1, 0, 0, 1));
    dynamic_array<std::uint8_t> out;
    EXPECT_FALSE(texture->EncodeToPNG(out));
    const std::string unsupported = "Unsupported texture format - needs to be ARGB32, RGBA32, "
                                    "RGB24, Alpha8 or one of float formats";
    // Both calls log the same text and both entries appear, unlike the readability message, which
    // is held back after its first time.
    EXPECT_EQ((std::vector<std::string>{unsupported, unsupported}), log.Messages());
    EXPECT_TRUE(out.empty());
}

TEST_F(Texture2DPixelsTest, WritesWhileAnUploadHoldsTheDataGoToACopy)
{
    Texture2D* texture = MakeFilled(4, 4, kTexFormatRGBA32, true, 5);
    SharedTextureData* held = texture->GetSharedData();
    // A second reference makes the block shared, as it is during an upload. From here on a write
    // must first move the texture to a block of its own.
    held->AddRef();
    texture->SetPixel(0, 1, 0, ColorRGBAf(1, 0, 0, 1));
    ColorRGBAf blue[4] = {{0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}};
    // Four colours cover the whole 2 x 2 level 1. The write before this one already made the copy,
    // so this one has to land in the same block, or the red pixel checked below would be lost.
    texture->SetPixels(0, 0, 2, 2, 4, blue, 1, 0);
    EXPECT_NE(held, texture->GetSharedData());
    // The held block keeps its fill in the whole chain: 64 + 16 + 4 = 84 bytes.
    EXPECT_TRUE(std::all_of(held->GetData(), held->GetData() + held->GetCompleteImageSize(),
                            [](std::uint8_t b) { return b == 5; }));
    EXPECT_EQ(ColorRGBAf(1, 0, 0, 1), texture->GetPixel(0, 1, 0));
    ColorRGBA32 level1[4];
    ASSERT_TRUE(texture->GetPixels32Rect(0, 0, 2, 2, 1, level1, 0));
    for (const ColorRGBA32& c : level1)
        EXPECT_EQ(ColorRGBA32(0, 0, 255, 255).GetWord(), c.GetWord());
    // The texture gave up its own reference when it switched blocks, so the one taken above has to
    // be returned here.
    held->Release(kMemTexture);
}

TEST_F(Texture2DPixelsTest, MipLevelsOutsideTheChainAreReported)
{
    // An 8 x 8 chain has the sizes 8, 4, 2 and 1, numbered 0 to 3, so -1 and 4 are the nearest
    // wrong levels on either side.
    Texture2D* texture = MakeFilled(8, 8, kTexFormatRGBA32, true, 0);
    LogTypeCapture log;
    ColorRGBAf colors[1];
    for (int level : {-1, 4})
    {
        texture->SetPixels(0, 0, 1, 1, 1, colors, level, 0);
        EXPECT_FALSE(texture->GetPixels(0, 0, 1, 1, level, colors, 0));
    }
    // Two levels times two calls, with the text repeated each time.
    EXPECT_EQ(std::vector<std::string>(4, "Invalid mip level"), log.Messages());
    EXPECT_TRUE(texture->GetPixels(0, 0, 1, 1, 3, colors, 0));
}

TEST_F(Texture2DPixelsTest, GetPixels32ConvertsOrDecodesWholeLevels)
{
    Texture2D* rgb = MakeFilled(2, 2, kTexFormatRGB24, false, 9);
    ColorRGBA32 four[4];
    {
        LogTypeCapture log;
        // The last argument counts pixels, not bytes: 2 x 2 needs 4 and 3 is one short.
        EXPECT_FALSE(rgb->GetPixels32(0, four, 3));
        EXPECT_EQ(std::vector<std::string>{"GetPixels32 failed: insufficent pixel buffer size (3), "
                                           "must be at least 2 x 2"},
                  log.Messages());
    }
    ASSERT_TRUE(rgb->GetPixels32(0, four, 4));
    // RGB24 stores no alpha, so the conversion supplies 255.
    for (const ColorRGBA32& c : four)
        EXPECT_TRUE(c.r == 9 && c.g == 9 && c.b == 9 && c.a == 255);

    // 20 x 20 PVRTC: level 3 (2 x 2) is read as one 8 x 8 block grid.
    Texture2D* pvrtc = MakeFilled(20, 20, kTexFormatPVRTC_RGB_4BPP, true, 0);
    // 8 x 8 = 64 entries, although the level is only 2 x 2 pixels: the buffer has to hold the
    // decoded block grid.
    std::vector<ColorRGBA32> out(64);
    {
        LogTypeCapture log;
        EXPECT_FALSE(pvrtc->GetPixels32(3, out.data(), 63));
        EXPECT_EQ(std::vector<std::string>{"GetPixels32 failed: insufficent pixel buffer size (63), "
                                           "must be at least 8 x 8"},
                  log.Messages());
    }
    EXPECT_TRUE(pvrtc->GetPixels32(3, out.data(), 64));
    // Level 0 needs a 24 x 24 decode, which the PVRTC decoder refuses.
    out.resize(400);
    LogTypeCapture log;
    // 400 entries match the 20 x 20 pixels of the level. The test wants a failure with some
    // message and leaves its text open.
    EXPECT_FALSE(pvrtc->GetPixels32(0, out.data(), 400));
    EXPECT_FALSE(log.Messages().empty());
}

TEST_F(Texture2DPixelsTest, SetAllPixels32NeedsTheExactCount)
{
    Texture2D* texture = MakeFilled(2, 1, kTexFormatRGB24, false, 0);
    const ColorRGBA32 colors[2] = {{10, 20, 30, 40}, {50, 60, 70, 80}};
    // The count has to be exactly 2 x 1 = 2. A larger one is refused as a whole; the first two
    // colours are not used.
    texture->SetAllPixels32(0, colors, 3);
    EXPECT_EQ(0, texture->GetSharedData()->GetData()[0]);
    texture->SetAllPixels32(0, colors, 2);
    const std::uint8_t* data = texture->GetSharedData()->GetData();
    // The alpha values 40 and 80 are dropped, and the pixels follow each other at three bytes
    // each.
    EXPECT_EQ((Bytes{10, 20, 30, 50, 60, 70}), Bytes(data, data + 6));
}

TEST_F(Texture2DPixelsTest, ResizeRecreatesWithoutUploading)
{
    Texture2D* texture = MakeFilled(64, 64, kTexFormatRGB24, false, 1);
    // Noted before the call, so the comparison further down shows that Resize itself sends nothing
    // to the device.
    const std::size_t uploads = m_Device.textureUploads.size();
    ASSERT_TRUE(texture->Resize(32, 16, kTexFormatRGB24, false));
    // Taken after Resize, because the call replaces the 64 x 64 data.
    const SharedTextureData& data = *texture->GetSharedData();
    EXPECT_EQ(32, data.GetWidth());
    EXPECT_EQ(16, data.GetHeight());
    EXPECT_EQ(32 * 16 * 3, data.GetCompleteImageSize());
    // The old pixels are neither scaled nor kept. The new data carries the same 0xCD fill that
    // InitTexture leaves.
    EXPECT_TRUE(std::all_of(data.GetData(), data.GetData() + data.GetCompleteImageSize(),
                            [](std::uint8_t b) { return b == 0xCD; }));
    EXPECT_EQ(uploads, m_Device.textureUploads.size());

    LogTypeCapture log;
    EXPECT_FALSE(texture->Resize(8, 8, kTexFormatDXT5, false));
    texture->SetIsReadable(false);
    EXPECT_FALSE(texture->Resize(8, 8, kTexFormatRGB24, false));
    EXPECT_EQ((std::vector<std::string>{"Can't resize to a compressed texture format",
                                        "Texture is not readable."}),
              log.Messages());
    // Both refusals came before the existing data was given up.
    EXPECT_EQ(32, texture->GetDataWidth());
}

TEST_F(Texture2DPixelsTest, EncodingWritesTheTopRowFirstInRgbOrRgba)
{
    struct Case
    {
        TextureFormat format;
        int colorType;
    };
    // RGB565 has no alpha and becomes colour type 2 (RGB), while ARGB4444 becomes 6 (RGBA). The
    // colours use only empty or full channels, which 4, 5 and 6 bit storage keeps without
    // rounding.
    for (const Case& c : {Case{kTexFormatRGB565, 2}, Case{kTexFormatARGB4444, 6},
                          Case{kTexFormatRGB24, 2}})
    {
        SCOPED_TRACE(c.format);
        Texture2D* texture = MakeFilled(1, 2, c.format, false, 0);
        texture->SetPixel(0, 0, 0, ColorRGBAf(1, 0, 0, 1)); // bottom row
        texture->SetPixel(0, 0, 1, ColorRGBAf(0, 0, 1, 1)); // top row
        dynamic_array<std::uint8_t> out;
        ASSERT_TRUE(texture->EncodeToPNG(out));
        const Bytes png(out.begin(), out.end());
        // The signature (8 bytes), chunk length (4), chunk type (4), width (4), height (4) and bit
        // depth (1) come first, which puts the colour type at offset 25.
        EXPECT_EQ(c.colorType, png[25]);
        // Texture row 0 is the bottom one but a PNG starts at the top, so the blue pixel of row 1
        // comes out first.
        EXPECT_EQ((Bytes{0, 0, 255, 255, 255, 0, 0, 255}), SimplifiedRead(png, PNG_FORMAT_RGBA));
    }
    Texture2D* texture = MakeFilled(8, 8, kTexFormatRGB24, false, 200);
    dynamic_array<std::uint8_t> jpeg;
    ASSERT_TRUE(texture->EncodeToJPG(jpeg, 75));
    JpegDecoder decoder;
    const DecodeResult result = DecodeWith(decoder, Bytes(jpeg.begin(), jpeg.end()),
                                           kTexFormatRGB24, 3);
    ASSERT_FALSE(result.error);
    EXPECT_EQ(8, result.width);
    // JPEG is lossy, so even a uniform image is compared with a tolerance.
    EXPECT_NEAR(200, result.pixels[0], 2);
}

TEST_F(Texture2DPixelsTest, ReadPixelsClipsTheRectangleToSourceAndTexture)
{
    struct Case
    {
        int sourceX, sourceY, width, height, destinationX;
        std::vector<RecordedReadback> expected;
    };
    // An expected entry gives source x, y, width and height, then destination x and y. Source x
    // -10 cuts 10 of 100 columns and the destination stays at 0. Destination x 50 leaves room for
    // 128 - 50 = 78 columns. Source y -3 leaves 20 - 3 = 17 rows, which the texture height reduces
    // to 8.
    const Case cases[] = {
        {3, 2, 100, 4, 0, {{3, 2, 100, 4, 0, 0}}},
        {-10, 0, 100, 4, 0, {{0, 0, 90, 4, 0, 0}}},
        {0, 0, 100, 4, 50, {{0, 0, 78, 4, 50, 0}}},
        {0, -3, 8, 20, 0, {{0, 0, 8, 8, 0, 0}}},
        // Clipped to nothing: no read at all, never a negative one.
        {-200, 0, 100, 4, 0, {}},
        {0, -10, 8, 5, 0, {}},
        {0, 0, 0, 4, 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.sourceX * 1000 + c.sourceY);
        Texture2D* texture = MakeFilled(128, 8, kTexFormatARGB32, false, 0);
        m_Device.readbacks.clear();
        LogTypeCapture log;
        texture->ReadPixels(0, c.sourceX, c.sourceY, c.width, c.height, c.destinationX, 0, false,
                            false);
        EXPECT_EQ(c.expected, m_Device.readbacks);
        // Clipping is not an error, even when nothing is left to read.
        EXPECT_TRUE(log.Messages().empty());
    }
}

TEST_F(Texture2DPixelsTest, ReadPixelsRefusalsChangeNothing)
{
    struct Case
    {
        TextureFormat format;
        GfxDeviceRenderer renderer;
        int image, width, destinationX, destinationY;
        std::string message; // empty: the read goes through
    };
    // For a 16 x 8 texture the destinations -1, 16 and 8 are the first values outside. A rectangle
    // that is too large gets clipped, but a destination corner outside the texture is refused.
    // Alpha8 appears twice because the renderer decides whether it is accepted.
    const Case cases[] = {
        {kTexFormatRGB24, kGfxRendererNull, 0, 4, -1, 0, "Trying to read pixels out of bounds"},
        {kTexFormatRGB24, kGfxRendererNull, 0, 4, 16, 0, "Trying to read pixels out of bounds"},
        {kTexFormatRGB24, kGfxRendererNull, 0, 4, 0, 8, "Trying to read pixels out of bounds"},
        {kTexFormatRGB24, kGfxRendererNull, 0, -1, 0, 0,
         "Negative read pixels rectangle width|height"},
        {kTexFormatRGB24, kGfxRendererNull, 1, 4, 0, 0,
         "ReadPixels called on undefined image 1 (valid values are 0 - 0"},
        {kTexFormatRGBA32, kGfxRendererNull, 0, 4, 0, 0,
         "Unsupported texture format for ReadPixels - needs to be ARGB32, RGB24, RGBAFloat or "
         "RGBAHalf"},
        {kTexFormatAlpha8, kGfxRendererNull, 0, 4, 0, 0,
         "Unsupported texture format for ReadPixels - needs to be ARGB32, RGB24, RGBAFloat or "
         "RGBAHalf"},
        {kTexFormatAlpha8, kGfxRendererOpenGLES3x, 0, 4, 0, 0, ""},
        {kTexFormatRGBAHalf, kGfxRendererNull, 0, 4, 0, 0, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        // Set in every case, so the OpenGL ES renderer of one case does not carry over into the
        // next.
        m_Device.SetRenderer(c.renderer);
        Texture2D* texture = MakeFilled(16, 8, c.format, false, 9);
        // The check for changed bytes needs ReadPixels to write into this same block. With a
        // second holder the write would go to a copy and this one would look untouched.
        const SharedTextureData& data = *texture->GetSharedData();
        m_Device.readbacks.clear();
        LogTypeCapture log;
        texture->ReadPixels(c.image, 0, 0, c.width, 4, c.destinationX, c.destinationY, false,
                            false);
        const bool untouched = std::all_of(data.GetData(), data.GetData() + data.GetDataSize(),
                                           [](std::uint8_t b) { return b == 9; });
        if (c.message.empty())
        {
            EXPECT_EQ(1u, m_Device.readbacks.size());
            EXPECT_FALSE(untouched);
            EXPECT_TRUE(log.Messages().empty());
        }
        else
        {
            EXPECT_TRUE(m_Device.readbacks.empty());
            EXPECT_TRUE(untouched);
            EXPECT_EQ(std::vector<std::string>{c.message}, log.Messages());
        }
    }
}

TEST_F(Texture2DPixelsTest, ReadPixelsOutsideAFrameWarnsAboutTheScreenAndReads)
{
    Texture2D* texture = MakeFilled(8, 8, kTexFormatRGB24, false, 0);
    // Marks the colour target as the system frame buffer, which is what the warning is about.
    m_Device.m_Color.isDefault = 1;
    {
        LogTypeCapture log;
        texture->ReadPixels(0, 0, 0, 8, 8, 0, 0, false, false);
        EXPECT_EQ(std::vector<std::string>{"ReadPixels was called to read pixels from system "
                                           "frame buffer, while not inside drawing frame."},
                  log.Messages());
    }
    // Inside a frame the same call is silent. The count of two at the end shows that the warning
    // did not stop the first read.
    m_Device.BeginFrame();
    LogTypeCapture log;
    texture->ReadPixels(0, 0, 0, 8, 8, 0, 0, false, false);
    m_Device.EndFrame();
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(2u, m_Device.readbacks.size());
}

TEST_F(Texture2DPixelsTest, ReadPixelsFlipsOnlyTheCopiedRowsAndRebuildsMips)
{
    Texture2D* texture = MakeFilled(4, 4, kTexFormatARGB32, true, 0);
    // The two rows go to texture rows 1 and 2. The device delivers them as 1 and 2, and the flip
    // swaps them within the copied rectangle, so row 1 holds 2 and row 2 holds 1. Flipping the
    // whole texture would give the same two rows, but with a different destination it would move
    // them.
    texture->ReadPixels(0, 0, 0, 4, 2, 0, 1, true, true);
    const std::uint8_t* data = texture->GetSharedData()->GetData();
    // A row is 4 pixels of 4 bytes, 16 bytes in all.
    auto row = [&](int y) { return Bytes(data + y * 16, data + y * 16 + 16); };
    EXPECT_EQ(Bytes(16, 0), row(0));
    EXPECT_EQ(Bytes(16, 2), row(1));
    EXPECT_EQ(Bytes(16, 1), row(2));
    EXPECT_EQ(Bytes(16, 0), row(3));
    // Level 1 (2 x 2) follows right after level 0 and is no longer all zero.
    EXPECT_TRUE(std::any_of(data + 64, data + 64 + 16, [](std::uint8_t b) { return b != 0; }));
}
