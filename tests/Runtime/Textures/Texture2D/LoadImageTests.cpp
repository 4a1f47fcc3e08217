/*
 * Checks loading encoded PNG and JPEG bytes into a 2D texture. Results are compared with an
 * independent decode or with known source pixels, after reordering, because textures store the
 * bottom row first. Bytes that cannot be used still count as a successful load and leave a small
 * question mark picture, which many checks here recognise by size, format and pixels. Other tests
 * cover reuse of existing storage, release of pixels after upload, compression, and running with
 * no device at all.
 */
#include "Runtime/Textures/Texture2D/LoadImage.h"

#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/Textures/ImageCodecs/ImageWriters.h"
#include "tests/Runtime/Textures/ImageCodecs/CodecTestSupport.h"
#include "tests/Runtime/Textures/Texture2D/Texture2DTestSupport.h"

#include <zlib.h>

namespace
{
// The fallback picture, storage row 0 (the bottom) first: W white, R red.
const char* const kQuestionMarkRows[8] = {
    "WWWRRWWW", "WWWRRWWW", "WWWWWWWW", "WWWRRWWW", "WWWWRRWW", "WRRWWRRW", "WRRWWRRW", "WWRRRRWW",
};

// Expands each letter to three bytes, R to 255, 0, 0 and W to 255, 255, 255. The result is 8 x 8 x
// 3 = 192 bytes in storage order, ready to compare with texture data.
Bytes QuestionMarkBytes()
{
    Bytes bytes;
    for (const char* row : kQuestionMarkRows)
        for (int x = 0; x < 8; ++x)
            bytes.insert(bytes.end(), {255, std::uint8_t(row[x] == 'R' ? 0 : 255),
                                       std::uint8_t(row[x] == 'R' ? 0 : 255)});
    return bytes;
}

// The file is read and cut once, and later calls return the same bytes. Without the gamma and
// colour space chunks, the loader and the libpng reader used for comparison have no such data to
// correct the samples by.
const Bytes& PlainPng()
{
    static const Bytes bytes =
        CutPngChunks(ReadFileBytes(ORVIX_PNGTEST_PNG), {"gAMA", "sRGB", "cHRM"});
    return bytes;
}

// The simplified reader's rows in storage order (bottom row first).
Bytes BottomUp(const Bytes& topDown, int rowBytes)
{
    Bytes out;
    // Copies whole rows from the end towards the start: with 12 bytes and rows of 4 it takes
    // 8..12, 4..8, then 0..4. The test against rowBytes comes before the next subtraction, so the
    // unsigned end cannot wrap. rowBytes must be above zero, and a partial row at the front would
    // be left out.
    for (std::size_t end = topDown.size(); end >= std::size_t(rowBytes); end -= std::size_t(rowBytes))
        out.insert(out.end(), topDown.begin() + std::ptrdiff_t(end) - rowBytes,
                   topDown.begin() + std::ptrdiff_t(end));
    return out;
}

// Copies the base level only, leaving out smaller mips, so textures with and without mips compare
// alike. The texture must have shared data.
Bytes LevelBytes(const Texture2D& texture)
{
    const SharedTextureData& data = *texture.GetSharedData();
    return Bytes(data.GetData(), data.GetData() + GetMipLevelSize(data.GetWidth(), data.GetHeight(),
                                                                  data.GetFormat()));
}

// Size and format are tested first, so pixels are read only from a texture that is already 8 x 8
// RGB24.
bool ShowsQuestionMark(const Texture2D& texture)
{
    return texture.GetDataWidth() == 8 && texture.GetDataHeight() == 8 &&
           texture.GetTextureFormat() == kTexFormatRGB24 && LevelBytes(texture) == QuestionMarkBytes();
}

// Output callback for the JPEG writer, which may deliver its data in pieces; user must point to
// the Bytes that collects them.
void AppendTo(void* user, const void* bytes, std::size_t count)
{
    Bytes& out = *static_cast<Bytes*>(user);
    out.insert(out.end(), static_cast<const std::uint8_t*>(bytes),
               static_cast<const std::uint8_t*>(bytes) + count);
}
} // namespace

TEST_F(Texture2DTest, LoadImageFallsBackToAQuestionMark)
{
    const Bytes corruptJpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 0x13, 0x37, 0x00};
    // The first 100 bytes keep the PNG signature, so this input is recognised as PNG and then runs
    // out of data. The JPEG sample likewise begins with a JPEG marker, while the text matches
    // neither.
    const Bytes corruptPng(PlainPng().begin(), PlainPng().begin() + 100);
    const Bytes text = {'h', 'e', 'l', 'l', 'o'};
    for (const Bytes* bytes : std::vector<const Bytes*>{&text, &corruptJpeg, &corruptPng})
    {
        // Starts from another size and format, so the 8 x 8 RGB24 result can only come from the
        // load.
        Texture2D* texture = MakeFilled(4, 4, kTexFormatARGB32, false, 0);
        EXPECT_TRUE(LoadImage(*texture, bytes->data(), bytes->size(), false, false));
        EXPECT_TRUE(ShowsQuestionMark(*texture));
    }
    Texture2D* empty = MakeTexture();
    const std::size_t uploads = m_Device.textureUploads.size();
    EXPECT_TRUE(LoadImageAndUpload(*empty, nullptr, 0, false, false));
    EXPECT_TRUE(ShowsQuestionMark(*empty));
    // Even null input with zero length must cause exactly one upload, and its first 192 bytes must
    // be the fallback picture.
    ASSERT_EQ(uploads + 1, m_Device.textureUploads.size());
    EXPECT_EQ(QuestionMarkBytes(), Bytes(m_Device.textureUploads.back().pixels.begin(),
                                         m_Device.textureUploads.back().pixels.begin() + 192));
}

TEST_F(Texture2DTest, LoadImageRefusesOversizedImagesBeforeDecoding)
{
    // pngtest.png's header rewritten to 20000 x 20000, its CRC made valid.
    Bytes png = PlainPng();
    // A PNG header chunk holds its width at byte 16 and its height at byte 20, both big-endian.
    // 20000 is 0x4E20, so the four bytes become 00 00 4E 20.
    for (int at : {16, 20})
    {
        png[std::size_t(at)] = 0;
        png[std::size_t(at) + 1] = 0;
        png[std::size_t(at) + 2] = 20000 >> 8;
        png[std::size_t(at) + 3] = 20000 & 0xFF;
    }
    // The CRC covers the 4-byte chunk type at byte 12 and the 13 data bytes after it, 17 in all,
    // and is stored big-endian at byte 29. With a stale CRC the image could be refused for that
    // reason instead of its size.
    const std::uint32_t crc = std::uint32_t(crc32(0, &png[12], 17));
    for (int i = 0; i < 4; ++i)
        png[29 + std::size_t(i)] = std::uint8_t(crc >> (24 - 8 * i));
    Texture2D* texture = MakeFilled(4, 4, kTexFormatARGB32, false, 0);
    LogTypeCapture log;
    EXPECT_TRUE(LoadImage(*texture, png.data(), png.size(), false, false));
    EXPECT_TRUE(ShowsQuestionMark(*texture));
    // Exactly one message is expected, so the size check has to stop the load before a decoder can
    // add its own errors.
    EXPECT_EQ(std::vector<std::string>{"Texture has out of range width / height"}, log.Messages());
}

TEST_F(Texture2DTest, LoadImageDecodesIntoAMatchingTextureInPlace)
{
    Texture2D* texture = MakeFilled(91, 69, kTexFormatARGB32, false, 0);
    const SharedTextureData* before = texture->GetSharedData();
    ASSERT_TRUE(LoadImage(*texture, PlainPng().data(), PlainPng().size(), false, false));
    // The same pointer before and after shows that a texture already 91 x 69 in ARGB32 is decoded
    // into directly, without new storage.
    EXPECT_EQ(before, texture->GetSharedData());
    EXPECT_EQ(BottomUp(SimplifiedRead(PlainPng(), PNG_FORMAT_ARGB), 91 * 4), LevelBytes(*texture));

    // Another size or format re-creates the texture, keeping its mip choice.
    Texture2D* other = MakeFilled(4, 4, kTexFormatRGB24, true, 0);
    ASSERT_TRUE(LoadImage(*other, PlainPng().data(), PlainPng().size(), false, false));
    EXPECT_EQ(kTexFormatARGB32, other->GetTextureFormat());
    EXPECT_EQ(91, other->GetDataWidth());
    EXPECT_TRUE(other->HasMipMap());
    EXPECT_EQ(BottomUp(SimplifiedRead(PlainPng(), PNG_FORMAT_ARGB), 91 * 4), LevelBytes(*other));
}

TEST_F(Texture2DTest, LoadImageReadsJpegAsRgb24InStorageOrder)
{
    // 32 x 32, the lower half red and the upper half blue in memory order
    // (bottom-up). Only the first and last rows are compared: chroma is
    // subsampled and blended near the middle.
    constexpr int kSide = 32;
    Bytes rows;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            rows.insert(rows.end(), {std::uint8_t(y < kSide / 2 ? 250 : 0), 0,
                                     std::uint8_t(y < kSide / 2 ? 0 : 250)});
    Bytes jpeg;
    // Written at quality 100 to keep the coding loss small; the comparison below allows a
    // difference of 12 per channel.
    ASSERT_TRUE(WriteJpegImage(rows.data(), kSide, kSide, kSide * 3, 100, &jpeg, AppendTo));
    Texture2D* texture = MakeTexture();
    ASSERT_TRUE(LoadImage(*texture, jpeg.data(), jpeg.size(), false, false));
    EXPECT_EQ(kTexFormatRGB24, texture->GetTextureFormat());
    const Bytes level = LevelBytes(*texture);
    ASSERT_EQ(rows.size(), level.size());
    const std::size_t rowBytes = kSide * 3;
    // Rows 0 and 31 are bytes 0..95 and 2976..3071. One is red and the other blue, so an image
    // stored upside down would fail clearly.
    for (std::size_t row : {std::size_t(0), std::size_t(kSide - 1)})
        for (std::size_t i = row * rowBytes; i < (row + 1) * rowBytes; ++i)
            EXPECT_NEAR(rows[i], level[i], 12) << i;
}

TEST_F(Texture2DTest, LoadImageCanGiveThePixelsUpAfterTheUpload)
{
    Texture2D* texture = MakeTexture();
    // The final argument asks for the pixels to be released. The texture must then be uploaded but
    // no longer readable, and GetPixels32 must fail.
    ASSERT_TRUE(LoadImageAndUpload(*texture, PlainPng().data(), PlainPng().size(), false, true));
    EXPECT_FALSE(texture->IsReadable());
    EXPECT_TRUE(texture->IsDataReleased());
    EXPECT_TRUE(texture->IsUploaded());
    LogTypeCapture log;
    ClearLogMessagesOnce();
    EXPECT_FALSE(texture->GetPixels32(0, nullptr, 0));
    // A later load still has somewhere to decode to.
    texture->SetIsReadable(true);
    EXPECT_TRUE(LoadImage(*texture, PlainPng().data(), PlainPng().size(), false, false));
    EXPECT_EQ(91, texture->GetDataWidth());
    EXPECT_EQ(BottomUp(SimplifiedRead(PlainPng(), PNG_FORMAT_ARGB), 91 * 4), LevelBytes(*texture));
}

// The same compression request is made twice. Without S3TC the load succeeds and stays ARGB32;
// with it the texture becomes DXT5 at the image's size.
TEST_F(Texture2DTest, LoadImageCompressionNeedsDeviceSupport)
{
    Texture2D* plain = MakeTexture();
    EXPECT_TRUE(LoadImage(*plain, PlainPng().data(), PlainPng().size(), true, false));
    EXPECT_EQ(kTexFormatARGB32, plain->GetTextureFormat());

    GetDeviceCaps().hasS3TC = true;
    Texture2D* compressed = MakeTexture();
    EXPECT_FALSE(LoadImage(*compressed, PlainPng().data(), PlainPng().size(), true, false));
    EXPECT_EQ(kTexFormatDXT5, compressed->GetTextureFormat());
    EXPECT_EQ(91, compressed->GetDataWidth());
    const SharedTextureData& data = *compressed->GetSharedData();
    EXPECT_TRUE(std::all_of(data.GetData(), data.GetData() + data.GetCompleteImageSize(),
                            [](std::uint8_t b) { return b == 0xCD; }));
}

// A build tool decodes images before any device exists: the textures get
// distinct IDs from the shared counter and go again without a device call.
TEST_F(Texture2DTest, WithoutADeviceTexturesAreMadeDecodedAndDestroyed)
{
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    // Made directly instead of through the fixture's helper, so this test has to destroy both
    // textures itself.
    Texture2D* first = NewTexture2DObject(kAfterLoadCreatedAtRuntime, kMemTexture);
    Texture2D* second = NewTexture2DObject(kAfterLoadCreatedAtRuntime, kMemTexture);
    EXPECT_NE(0, first->GetTextureID());
    EXPECT_NE(first->GetTextureID(), second->GetTextureID());
    ASSERT_TRUE(LoadImage(*first, PlainPng().data(), PlainPng().size(), false, false));
    EXPECT_EQ(91, first->GetDataWidth());
    // Destroyed while the device pointers are still null, since destruction without a device is
    // part of the check. The device is put back afterwards for whatever runs after the test body.
    DestroyObjectNow(first);
    DestroyObjectNow(second);
    SetGfxDevice(&m_Device);
    SetRealGfxDevice(&m_Device);
}
