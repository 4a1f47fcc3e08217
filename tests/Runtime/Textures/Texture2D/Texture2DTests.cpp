/*
 * Checks how a texture gets from its CPU data block to the device: which size and levels are sent,
 * when a second, padded texture is made, who holds the block, and when device textures are deleted
 * or kept. Device capabilities have to be set before the texture is initialised, because the GL
 * size and the stored level count follow from them. Uploads run directly through UploadOnly or
 * through a pending queue, which a loading thread may fill and UploadPendingTextures drains. The
 * recording device keeps what it was sent, and the tests compare sizes, flags and single bytes of
 * that.
 */
#include "Runtime/GfxDevice/Images/Image.h"
#include "Texture2DTestSupport.h"

#include <atomic>
#include <thread>

#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Internal/TexturesGLES.h"
#include "Runtime/Services/Preload/PreloadManager.h"

namespace
{
// Works for uploads with 4 bytes per pixel and reads level 0, which comes first in the data. In a
// 128 wide upload, pixel (37, 5) starts at (5 * 128 + 37) * 4 = 2708.
std::uint8_t PixelByte(const RecordedTextureUpload& upload, int x, int y, int channel)
{
    return upload.pixels[(std::size_t(y) * upload.width + x) * 4 + channel];
}

// Level 0's red channel becomes the column number.
void FillColumns(Texture2D& texture)
{
    // A writable view of the texture's own data, so the loop changes the texture directly. Column
    // numbers are stored in one byte and stay distinct up to a width of 256. The other three
    // channels keep their fill.
    ImageReference level0;
    ASSERT_TRUE(texture.GetPixelsFromShared(level0, 0, 0));
    for (int y = 0; y < level0.GetHeight(); ++y)
        for (int x = 0; x < level0.GetWidth(); ++x)
            level0.GetRowPtr(y)[x * 4] = std::uint8_t(x);
}
} // namespace

TEST(Texture2DStartup, InstallsTheQueueDrainAndThePVRTCDecoderBeforeTheDevice)
{
    RunStartupCallbacks();
    // The preload manager reaches the queue through this hook, which the startup callbacks have to
    // install.
    EXPECT_EQ(GetPreloadManagerHooks().uploadQueuedTextures, &UploadPendingTextures);
    // A renderer nothing is linked for: the device is not made, but the
    // callbacks that run before it have run.
    GfxDevicePlatform platform;
    platform.getSelectedRenderingAPI = [] { return 0; };
    SetGfxDevicePlatform(platform);
    // Cleared first, so that a decoder found afterwards must have been installed by
    // InitializeGfxDevice.
    SetTextureDecompressorGLES(nullptr);
    EXPECT_FALSE(InitializeGfxDevice());
    // Put back before the checks, so that a failing ASSERT does not leave the test platform in
    // place.
    SetGfxDevicePlatform(GfxDevicePlatform());
    const TextureDecompressorGLES* decoder = GetTextureDecompressorGLES();
    ASSERT_NE(decoder, nullptr);
    EXPECT_TRUE(decoder->canDecompress(kTexFormatPVRTC_RGBA_4BPP));
    EXPECT_FALSE(decoder->canDecompress(kTexFormatDXT5));
    std::vector<std::uint8_t> blocks(GetMipLevelSize(8, 8, kTexFormatPVRTC_RGB_4BPP), 0);
    // Filled with 0xCD so that a pixel the decoder skipped would show up in the count below.
    std::vector<std::uint8_t> pixels(8 * 8 * 4, 0xCD);
    EXPECT_TRUE(decoder->decompressLevel(kTexFormatPVRTC_RGB_4BPP, 8, 8, blocks.data(), 8, 8,
                                         pixels.data()));
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0xCD), 0); // every pixel written
    // The decoder is global and this test has no fixture to reset it.
    SetTextureDecompressorGLES(nullptr);
}

TEST(Texture2DSizes, GLSizeFollowsAlignmentAndNonPowerOfTwoSupport)
{
    struct Case
    {
        int size;
        bool mips;
        TextureFormat format;
        int npot;
        bool excludesCompressed;
        int expected;
    };
    // Level 2 keeps 100 as it is, level 1 rounds it to 128 only with mips, and level 0 rounds it
    // even without them. ETC1 is also rounded to whole 4 pixel blocks, so 30 becomes 32 under full
    // support, while PVRTC keeps 33. The exclusion of compressed formats matters at level 1, where
    // DXT5 at 60 becomes 64 even without mips, but not at level 2.
    const Case cases[] = {
        {100, true, kTexFormatRGBA32, 2, false, 100},  {100, true, kTexFormatRGBA32, 1, false, 128},
        {100, false, kTexFormatRGBA32, 1, false, 100}, {100, false, kTexFormatRGBA32, 0, false, 128},
        {30, true, kTexFormatETC1_RGB, 2, false, 32},  {30, false, kTexFormatETC1_RGB, 2, false, 32},
        {60, true, kTexFormatDXT5, 1, true, 64},       {60, false, kTexFormatDXT5, 1, true, 64},
        {60, false, kTexFormatDXT5, 1, false, 60},     {60, true, kTexFormatDXT5, 2, true, 60},
        {64, true, kTexFormatRGB24, 0, false, 64},     {33, false, kTexFormatPVRTC_RGB_4BPP, 2, false, 33},
    };
    for (const Case& c : cases)
    {
        RecordingGfxDevice::SetTextureCaps(c.npot, c.excludesCompressed, 4096);
        EXPECT_EQ(GetGLSize(c.size, c.mips, c.format), c.expected)
            << c.size << " format " << c.format << " npot " << c.npot;
    }
    // The capabilities are static and there is no TearDown here, so later tests would inherit the
    // last case.
    ResetDeviceCaps();
}

TEST(Texture2DSizes, ChooseSourceMipLevelTakesTheLevelNearestAbove)
{
    EXPECT_EQ(ChooseSourceMipLevel(100, 60, 128, 64), 0);
    // Level 1 is 50 x 30 and level 2 is 25 x 15, so the chosen level may be slightly smaller than
    // the target. The result matches counting halvings from the rounded-up size, 128 x 64 to 32 x
    // 16.
    EXPECT_EQ(ChooseSourceMipLevel(100, 60, 32, 16), 2);
    // 7 is the number of halvings from 128 to 1. The chain of a 100 x 100 texture ends at level 6,
    // so the result is not necessarily a level that exists.
    EXPECT_EQ(ChooseSourceMipLevel(100, 100, 1, 1), 7);
    // The axis that has to shrink most decides: the width needs no halving, but 16 to 1 takes
    // four.
    EXPECT_EQ(ChooseSourceMipLevel(64, 16, 64, 1), 4);
}

TEST_F(Texture2DTest, FullSupportUploadsOneTextureAtTheDataSize)
{
    Texture2D* texture = MakeFilled(100, 60, kTexFormatRGBA32, true, 7);
    texture->SetName("full");
    EXPECT_EQ(texture->GetGLWidth(), 100);
    EXPECT_EQ(texture->GetGLHeight(), 60);
    texture->UploadOnly();
    ASSERT_EQ(m_Device.textureUploads.size(), 1u);
    const RecordedTextureUpload& upload = m_Device.textureUploads[0];
    EXPECT_EQ(upload.texture, texture->GetPrimaryTextureID());
    EXPECT_EQ(upload.width, 100);
    EXPECT_EQ(upload.height, 60);
    // Halving with rounding down gives the widths 100, 50, 25, 12, 6, 3 and 1.
    EXPECT_EQ(upload.mipCount, 7);
    EXPECT_EQ(upload.dataSize, GetCompleteImageSize(100, 60, kTexFormatRGBA32));
    // Compared as a whole, so an additional flag on the first upload would fail as well.
    EXPECT_EQ(upload.uploadFlags, kUploadTextureAlways | kUploadTextureCreateStorage |
                                      kUploadTextureReadable);
    EXPECT_EQ(texture->GetTextureID(), texture->GetPrimaryTextureID());
    EXPECT_EQ(Texture::FindTextureByID(texture->GetPrimaryTextureID()), texture);
    EXPECT_EQ(m_Device.textureNames.back(), "full");
    // Both references the upload took went back to the device.
    EXPECT_EQ(m_Device.releasedSharedTextureData, 1);
    // The texture is the only holder again. A leaked reference would make later writes copy the
    // block without need.
    EXPECT_EQ(texture->GetSharedData()->GetRefCount(), 1);

    // A second upload keeps the storage.
    texture->UploadOnly();
    EXPECT_EQ(m_Device.textureUploads.back().uploadFlags & kUploadTextureCreateStorage, 0u);
}

TEST_F(Texture2DTest, RestrictedSupportUploadsAScaledPrimaryAndAPaddedTexture)
{
    // Level 1 allows other sizes only without mips. This texture has mips, so it needs a 128 x 64
    // device size and gets two textures.
    RecordingGfxDevice::SetTextureCaps(1, false, 4096);
    Texture2D* texture = MakeFilled(100, 60, kTexFormatRGBA32, true, 0);
    FillColumns(*texture);
    EXPECT_EQ(texture->GetGLWidth(), 128);
    EXPECT_EQ(texture->GetGLHeight(), 64);
    EXPECT_FALSE(texture->IsPowerOfTwo());
    texture->UploadOnly();

    ASSERT_EQ(m_Device.textureUploads.size(), 2u);
    const RecordedTextureUpload& primary = m_Device.textureUploads[0];
    const RecordedTextureUpload& padded = m_Device.textureUploads[1];
    EXPECT_EQ(primary.texture, texture->GetPrimaryTextureID());
    EXPECT_EQ(padded.texture, texture->GetPaddedTextureID());
    // Both have the rounded size and its full chain of 8 levels, from 128 down to 1, although the
    // 100 x 60 source has 7.
    for (const RecordedTextureUpload* upload : {&primary, &padded})
    {
        EXPECT_EQ(upload->width, 128);
        EXPECT_EQ(upload->height, 64);
        EXPECT_EQ(upload->mipCount, 8);
        EXPECT_EQ(upload->format, kTexFormatRGBA32);
    }
    // The primary is scaled: its right edge shows the source's right edge.
    EXPECT_EQ(PixelByte(primary, 0, 0, 0), 0);
    // Scaling filters neighbouring columns, so the edge may come out slightly below the source's
    // last column, 99.
    EXPECT_GE(PixelByte(primary, 127, 10, 0), 98);
    // The padded texture holds the image unscaled in its top-left corner,
    // the last column and row repeated over the rest.
    EXPECT_EQ(PixelByte(padded, 37, 5, 0), 37);
    // Pixel (99, 59) is the last one of the source. The next check, at (120, 63), lies beyond it
    // in both directions and so shows the repeated edge.
    EXPECT_EQ(PixelByte(padded, 99, 59, 0), 99);
    EXPECT_EQ(PixelByte(padded, 120, 63, 0), 99);
    EXPECT_EQ(padded.uploadFlags & kUploadTextureReadable, 0u);
    // With two device textures the padded one is the texture that is handed out. The lookup by ID
    // has to lead back to the same object from it too.
    EXPECT_EQ(texture->GetTextureID(), texture->GetPaddedTextureID());
    EXPECT_EQ(Texture::FindTextureByID(texture->GetPaddedTextureID()), texture);
    // Settings reach both device textures.
    m_Device.textureParams.clear();
    // The list was emptied just before, so its two entries come from this one call, the primary
    // first.
    texture->SetFilterMode(0);
    ASSERT_EQ(m_Device.textureParams.size(), 2u);
    EXPECT_EQ(m_Device.textureParams[0].texture, texture->GetPrimaryTextureID());
    EXPECT_EQ(m_Device.textureParams[1].texture, texture->GetPaddedTextureID());
}

TEST_F(Texture2DTest, CompressedDataAtARoundedSizeGetsDefinedPrimaryAndZeroPaddedBlocks)
{
    // 30 is not a multiple of the 4 pixel block size, so the GL size is rounded to 32 even under
    // full support. The 0xAB fill tells copied blocks from zeroed ones.
    Texture2D* texture = MakeFilled(30, 30, kTexFormatETC1_RGB, false, 0xAB);
    EXPECT_EQ(texture->GetGLWidth(), 32);
    EXPECT_EQ(texture->GetGLHeight(), 32);
    texture->UploadOnly();
    ASSERT_EQ(m_Device.textureUploads.size(), 2u);
    // The primary is RGBA32 at that format's own GL size. No CPU decoder for
    // ETC1: it is zeroes, never the 0xCD fill.
    const RecordedTextureUpload& primary = m_Device.textureUploads[0];
    EXPECT_EQ(primary.format, kTexFormatRGBA32);
    // RGBA32 has no blocks to align to, so the primary stays at 30 while the padded texture is 32
    // wide.
    EXPECT_EQ(primary.width, 30);
    ASSERT_EQ(primary.pixels.size(), 30u * 30u * 4u);
    EXPECT_TRUE(std::all_of(primary.pixels.begin(), primary.pixels.end(),
                            [](std::uint8_t b) { return b == 0; }));
    // The padded texture keeps the blocks; the 450 stored bytes of the level
    // fill 56 whole blocks and part of one, the rest of the grid is zero.
    const RecordedTextureUpload& padded = m_Device.textureUploads[1];
    EXPECT_EQ(padded.format, kTexFormatETC1_RGB);
    // 32 x 32 pixels are 8 x 8 blocks of 8 bytes, 512 bytes in all. The source supplies 30 * 30 /
    // 2 = 450 of them.
    ASSERT_EQ(padded.pixels.size(), 512u);
    EXPECT_EQ(padded.pixels[0], 0xAB);
    EXPECT_EQ(padded.pixels[449], 0xAB);
    EXPECT_EQ(padded.pixels[450], 0);
    EXPECT_EQ(padded.pixels[511], 0);
}

TEST_F(Texture2DTest, UploadSkipsLevelsForTheMasterLimitAndTheMaximumSize)
{
    struct Case
    {
        int width, height, limit, maxSize;
        int expectedWidth, expectedHeight, expectedMips;
    };
    // A limit of 2 takes 1024 to 256 and leaves 9 of 11 levels. The limit is not followed to the
    // end for small textures: 64 x 16 with limit 3 stops at 32 x 8, and 16 x 16 with limit 5 stops
    // at 8 x 8. In the third case the maximum size of 256 does the skipping without a limit.
    const Case cases[] = {
        {1024, 1024, 2, 4096, 256, 256, 9}, {64, 16, 3, 4096, 32, 8, 6},
        {1024, 1024, 0, 256, 256, 256, 9},  {16, 16, 5, 4096, 8, 8, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.width);
        m_Device.textureUploads.clear();
        // Each case sets both the capabilities and the limit, so nothing is left over from the
        // case before.
        RecordingGfxDevice::SetTextureCaps(2, false, c.maxSize);
        Texture::SetMasterTextureLimit(c.limit, false);
        Texture2D* texture = MakeFilled(c.width, c.height, kTexFormatAlpha8, true, 1);
        texture->UploadOnly();
        ASSERT_EQ(m_Device.textureUploads.size(), 1u);
        const RecordedTextureUpload& upload = m_Device.textureUploads[0];
        EXPECT_EQ(upload.width, c.expectedWidth);
        EXPECT_EQ(upload.height, c.expectedHeight);
        EXPECT_EQ(upload.mipCount, c.expectedMips);
        // The data sent runs from the first kept level to the end of the chain. For 1024 with 9
        // levels kept, the offset is that of level 11 - 9 = 2, so 1398101 - 1310720 = 87381 bytes
        // are sent.
        EXPECT_EQ(upload.dataSize, GetCompleteImageSize(c.width, c.height, kTexFormatAlpha8) -
                                       GetMipLevelOffset(c.width, c.height, kTexFormatAlpha8,
                                                         CalculateMipMapCount(c.width, c.height, 1) -
                                                             c.expectedMips));
    }
}

TEST_F(Texture2DTest, ATextureTooLargeForTheDeviceGetsThePlaceholder)
{
    RecordingGfxDevice::SetTextureCaps(2, false, 64);
    // Without mips there is no smaller level to fall back on, so a width of 128 cannot be brought
    // under the limit of 64.
    Texture2D* texture = MakeFilled(128, 32, kTexFormatRGBA32, false, 1);
    texture->UploadOnly();
    ASSERT_EQ(m_Device.textureUploads.size(), 1u);
    const RecordedTextureUpload& upload = m_Device.textureUploads[0];
    EXPECT_EQ(upload.width, 1);
    EXPECT_EQ(upload.height, 1);
    EXPECT_EQ(upload.format, kTexFormatARGB32);
    EXPECT_EQ(upload.mipCount, 1);
    // The fill was 1, so these bytes do not come from the texture's own data.
    EXPECT_EQ(upload.pixels, (std::vector<std::uint8_t>{0xFF, 0x80, 0x80, 0xFF}));
}

TEST_F(Texture2DTest, UploadNeverNamesMoreLevelsThanTheBlockHolds)
{
    // A mip count given without the mip-chain flag sizes the block for one level.
    Texture2D* texture = MakeTexture();
    // The sixth argument asks for 5 levels but the flags do not ask for a chain, so the texture
    // claims mips that its block has no room for.
    ASSERT_TRUE(texture->InitTexture(16, 16, kTexFormatRGBA32, 0, 1, 5, 0));
    EXPECT_TRUE(texture->HasMipMap());
    texture->UploadOnly();
    ASSERT_EQ(m_Device.textureUploads.size(), 1u);
    // The count has to follow the block and not HasMipMap. Naming 5 levels would let the device
    // read past the 16 * 16 * 4 = 1024 bytes.
    EXPECT_EQ(m_Device.textureUploads[0].mipCount, 1);
    EXPECT_EQ(m_Device.textureUploads[0].dataSize, 16u * 16u * 4u);
}

TEST_F(Texture2DTest, InitTextureRefusesBadSizesAndFormats)
{
    struct Case
    {
        int width, height;
        TextureFormat format;
        std::uint32_t flags;
        const char* message; // null: refused silently; "": accepted
    };
    // 16384 is the largest side accepted and 16385 the first one refused. In the last case both
    // sides are in range, but 16384 * 16384 pixels of 16 bytes are already 2^32 bytes before any
    // smaller level is added.
    const Case cases[] = {
        {16384, 16384, 22, kTextureCreateMipChain, ""},
        {16385, 4, kTexFormatRGBA32, 0, "Texture has out of range width / height"},
        {4, -1, kTexFormatRGBA32, 0, "Texture has out of range width / height"},
        {4, 4, kTexFormatRGBFloat, 0, "TextureFormat is invalid!"},
        {4, 4, 99, 0, "TextureFormat is invalid!"},
        // One image with its chain is past 32 bits: refused, not wrapped.
        {16384, 16384, kTexFormatRGBAFloat, kTextureCreateMipChain, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // A new texture with known contents for each case, so that a refusal can be checked for
        // having changed nothing.
        Texture2D* texture = MakeFilled(8, 4, kTexFormatRGB24, false, 3);
        LogTypeCapture log;
        const bool accepted = texture->InitTexture(c.width, c.height, c.format, c.flags, 1, -1, 0);
        // An empty message marks the accepted case. A null pointer also means no message, but
        // together with a refusal.
        EXPECT_EQ(accepted, c.message != nullptr && *c.message == 0);
        if (c.message == nullptr)
        {
            EXPECT_TRUE(log.Messages().empty());
        }
        else if (*c.message != 0)
        {
            EXPECT_EQ(log.Messages(), std::vector<std::string>{c.message});
        }
        if (!accepted)
        {
            // Left as it was.
            EXPECT_EQ(texture->GetDataWidth(), 8);
            EXPECT_EQ(texture->GetSharedData()->GetFormat(), kTexFormatRGB24);
            EXPECT_EQ(texture->GetSharedData()->GetData()[0], 3);
        }
        // Frees the data at once. The accepted 16384 x 16384 case would otherwise stay allocated
        // until TearDown.
        Destroy(texture);
    }
}

TEST_F(Texture2DTest, InitTextureSizesTheDataAndFillsIt)
{
    // Has to come before InitTexture, which derives the stored level count from the GL size under
    // these capabilities.
    RecordingGfxDevice::SetTextureCaps(1, false, 4096);
    Texture2D* texture = MakeTexture();
    ASSERT_TRUE(texture->InitTexture(100, 60, kTexFormatRGBA32, kTextureCreateMipChain, 1, -1, 0));
    const SharedTextureData* data = texture->GetSharedData();
    EXPECT_EQ(texture->GetStoredMipCount(), 8); // from the 128 x 64 GL size
    // The image bytes are counted for the real 100 x 60 size, although the level count is that of
    // 128 x 64.
    EXPECT_EQ(data->GetCompleteImageSize(), int(GetCompleteImageSize(100, 60, kTexFormatRGBA32)));
    // The allocation has 4 bytes more than the images. Code that walks the whole block must use
    // GetDataSize, and code that counts image bytes GetCompleteImageSize.
    EXPECT_EQ(data->GetDataSize(), std::size_t(data->GetCompleteImageSize()) + 4);
    EXPECT_TRUE(std::all_of(data->GetData(), data->GetData() + data->GetDataSize(),
                            [](std::uint8_t b) { return b == 0xCD; }));
    EXPECT_FLOAT_EQ(texture->GetTexelSizeX(), 1.0f / 128.0f);
    // The levels of the 100 x 60 data, one fewer than the 8 stored above. The two getters are not
    // interchangeable.
    EXPECT_EQ(texture->GetMipmapCount(), 7);

    // Restricted support without mips clamps a non-power-of-two texture.
    Texture2D* clamped = MakeTexture();
    ASSERT_TRUE(clamped->InitTexture(100, 60, kTexFormatRGBA32, 0, 1, -1, 0));
    EXPECT_EQ(clamped->GetWrapMode(), 1);
    // Without mips level 1 permits the size, so it is not rounded to 128.
    EXPECT_EQ(clamped->GetGLWidth(), 100);
}

TEST_F(Texture2DTest, ApplyRebuildsMipsOnlyForUncompressedFormats)
{
    Texture2D* rgba = MakeFilled(4, 4, kTexFormatRGBA32, true, 200);
    // The first argument asks for the mips to be rebuilt, the second for the pixels to be given up
    // after the upload.
    rgba->UpdateImageData(true, false);
    const std::uint8_t* level1 = rgba->GetSharedData()->GetLevelData(0, 1);
    EXPECT_EQ(level1[0], 200);
    ImageReference top;
    ASSERT_TRUE(rgba->GetPixelsFromShared(top, 0, 0));
    // 4 x 4 pixels of 4 bytes are 64 bytes, which is level 0 alone. Levels 1 and 2 still hold 200
    // until the rebuild.
    std::fill(top.GetImageData(), top.GetImageData() + 64, std::uint8_t(100));
    rgba->UpdateImageData(true, false);
    // Level 2 is the 1 x 1 end of the chain, so the change went through both smaller levels.
    EXPECT_EQ(rgba->GetSharedData()->GetLevelData(0, 2)[0], 100);

    Texture2D* dxt = MakeFilled(8, 8, kTexFormatDXT5, true, 9);
    LogTypeCapture log;
    // For a compressed format the request for mips is skipped silently and the stored levels stay.
    // The direct call to RebuildMipMap below is the one that complains.
    dxt->UpdateImageData(true, false);
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(dxt->GetSharedData()->GetLevelData(0, 1)[0], 9);
    dxt->RebuildMipMap();
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{"Rebuilding mipmaps of compressed textures is not supported"});
}

TEST_F(Texture2DTest, NonReadableTexturesKeepNoPixelsAfterUpload)
{
    Texture2D* texture = MakeFilled(8, 8, kTexFormatRGBA32, false, 1);
    texture->SetIsReadable(false);
    texture->UploadOnly();
    EXPECT_EQ(texture->GetSharedData(), nullptr);
    EXPECT_TRUE(texture->IsUploaded());
    LogTypeCapture log;
    // The first upload dropped the pixels, so there is nothing left to send. This is reported and
    // the device texture stays.
    texture->UploadOnly();
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"No texture data available to upload"});
    ImageReference image;
    EXPECT_FALSE(texture->ExtractImage(image));
    // The log still holds the message of the failed upload, so the new one is searched for instead
    // of comparing the whole list.
    EXPECT_TRUE(Contains(log.Messages(), "Texture is not accessible."));
}

TEST_F(Texture2DTest, GivingUpThePixelsUploadsOnceAndKeepsTheDeviceTextures)
{
    Texture2D* texture = MakeFilled(8, 8, kTexFormatRGBA32, true, 1);
    // Passing true as the second argument uploads and then drops the CPU data for good, which
    // IsDataReleased records.
    texture->UpdateImageData(false, true);
    EXPECT_EQ(m_Device.textureUploads.size(), 1u);
    EXPECT_EQ(texture->GetSharedData(), nullptr);
    EXPECT_TRUE(texture->IsDataReleased());
    // With the data released, a plain unload would lose the image, so it is ignored, and so is the
    // upload request after it. Only the call with true further down deletes the device texture.
    texture->UnloadFromGfxDevice(false);
    texture->UploadToGfxDevice();
    EXPECT_TRUE(m_Device.deletedTextures.empty());
    EXPECT_EQ(m_Device.textureUploads.size(), 1u);
    texture->UnloadFromGfxDevice(true);
    EXPECT_EQ(m_Device.deletedTextures, std::vector<TextureID>{texture->GetPrimaryTextureID()});
    EXPECT_FALSE(texture->IsUploaded());
}

TEST_F(Texture2DTest, UnloadAndReloadDeleteAndUploadBothTextures)
{
    RecordingGfxDevice::SetTextureCaps(1, false, 4096);
    Texture2D* texture = MakeFilled(12, 12, kTexFormatRGBA32, true, 1);
    texture->UploadOnly();
    // Noted before the reload, to compare with the IDs the device was asked to delete.
    const TextureID padded = texture->GetPaddedTextureID();
    Texture::ReloadAll(true, true, false);
    EXPECT_EQ(m_Device.deletedTextures,
              (std::vector<TextureID>{texture->GetPrimaryTextureID(), padded}));
    // Two uploads from UploadOnly and two from the reload, so entries 2 and 3 are the new ones.
    ASSERT_EQ(m_Device.textureUploads.size(), 4u);
    // Re-uploads after an unload create storage again.
    EXPECT_NE(m_Device.textureUploads[2].uploadFlags & kUploadTextureCreateStorage, 0u);
    EXPECT_NE(m_Device.textureUploads[3].uploadFlags & kUploadTextureCreateStorage, 0u);
}

TEST_F(Texture2DTest, WritesGoToAPrivateCopyWhileTheDeviceHoldsTheBlock)
{
    Texture2D* texture = MakeFilled(4, 4, kTexFormatRGBA32, false, 5);
    SharedTextureData* held = texture->GetSharedData();
    held->AddRef(); // the render thread still reads it
    ImageReference pixels;
    // Asking for a writable view is what makes the copy. The texture has already moved to its own
    // block when the byte is written.
    ASSERT_TRUE(texture->GetPixelsFromShared(pixels, 0, 0));
    pixels.GetImageData()[0] = 77;
    EXPECT_NE(texture->GetSharedData(), held);
    EXPECT_EQ(held->GetData()[0], 5);
    // The texture gave back its share of the old block. The reference left is the one taken by
    // this test, which it releases at the end.
    EXPECT_EQ(held->GetRefCount(), 1);
    EXPECT_EQ(texture->GetSharedData()->GetData()[0], 77);
    EXPECT_EQ(texture->GetSharedData()->GetCompleteImageSize(), held->GetCompleteImageSize());
    held->Release(kMemTexture);
}

TEST_F(Texture2DTest, ExtractImageScalesIntoTheCallersBuffer)
{
    Texture2D* texture = MakeFilled(16, 16, kTexFormatRGBA32, true, 60);
    // A quarter of the width and height, and a format without alpha, so the call has to scale and
    // convert.
    Image target(4, 4, kTexFormatRGB24);
    ASSERT_TRUE(texture->ExtractImage(target));
    EXPECT_EQ(target.GetImageData()[0], 60);
    // Row 3, byte 9 is the red channel of column 3, since 3 * 3 = 9. It checks the far corner of
    // the target.
    EXPECT_EQ(target.GetRowPtr(3)[9], 60);
}

TEST_F(Texture2DTest, DeletionFreesBothIDsAndLeavesTheMap)
{
    RecordingGfxDevice::SetTextureCaps(1, false, 4096);
    Texture2D* texture = MakeFilled(12, 12, kTexFormatRGBA32, true, 1);
    texture->UploadOnly();
    // The IDs are read now because the object is gone when they are looked up.
    const TextureID primary = texture->GetPrimaryTextureID();
    const TextureID padded = texture->GetPaddedTextureID();
    Destroy(texture);
    EXPECT_EQ(Texture::FindTextureByID(primary), nullptr);
    EXPECT_EQ(Texture::FindTextureByID(padded), nullptr);
    EXPECT_NE(std::find(m_Device.freedTextureIDs.begin(), m_Device.freedTextureIDs.end(), primary),
              m_Device.freedTextureIDs.end());
    EXPECT_NE(std::find(m_Device.freedTextureIDs.begin(), m_Device.freedTextureIDs.end(), padded),
              m_Device.freedTextureIDs.end());
    // Freeing an ID and deleting the device texture are recorded separately. Each texture is
    // deleted once, the primary first.
    EXPECT_EQ(m_Device.deletedTextures, (std::vector<TextureID>{primary, padded}));
}

// Engine objects may outlive the graphics device at shut-down.
TEST_F(Texture2DTest, ATextureDestroyedAfterTheDeviceIsGoneAsksNothingOfIt)
{
    RecordingGfxDevice::SetTextureCaps(1, false, 4096);
    Texture2D* texture = MakeFilled(12, 12, kTexFormatRGBA32, true, 1);
    texture->UploadOnly();
    ASSERT_TRUE(texture->IsUploaded());
    // With the device pointer cleared, the destructor has to do without device calls even though
    // the texture still counts as uploaded.
    SetGfxDevice(nullptr);
    Destroy(texture);
    // Set again so that TearDown finds the device it expects while it drains the queue.
    SetGfxDevice(&m_Device);
    EXPECT_TRUE(m_Device.deletedTextures.empty());
}

TEST_F(Texture2DTest, NewTexture2DObjectIsRegisteredResetAndEmpty)
{
    Texture2D* texture = MakeTexture();
    EXPECT_EQ(texture->GetClassID(), 28);
    // An object created at run time gets a negative instance ID.
    EXPECT_LT(texture->GetInstanceID(), 0);
    EXPECT_EQ(FindObjectInInstanceIDMap(texture->GetInstanceID()), texture);
    EXPECT_EQ(texture->GetSharedData(), nullptr);
    // Without data the stored format is -1, so code that needs a usable format has to ask for the
    // effective one, which falls back to ARGB32.
    EXPECT_EQ(texture->GetTextureFormat(), -1);
    EXPECT_EQ(texture->GetEffectiveFormat(), kTexFormatARGB32);
    EXPECT_EQ(texture->GetFilterMode(), 1);
    // Both IDs exist from the start, even though full support never uploads a padded texture.
    EXPECT_NE(texture->GetPaddedTextureID(), texture->GetPrimaryTextureID());
    EXPECT_TRUE(m_Device.textureUploads.empty());
}

TEST_F(Texture2DTest, QueuedTexturesUploadOnceAndDestroyedOnesAreSkipped)
{
    Texture2D* kept = MakeFilled(8, 8, kTexFormatRGBA32, false, 1);
    Texture2D* destroyed = MakeFilled(8, 8, kTexFormatRGBA32, false, 1);
    // Queues the texture without touching the device, as the empty upload list below confirms.
    kept->OnAfterLoadThreaded();
    destroyed->OnAfterLoadThreaded();
    // The loader's after-load step leaves threaded loads to the queue.
    kept->OnAfterLoad(0x20);
    EXPECT_TRUE(m_Device.textureUploads.empty());
    // Destroyed while it is still in the queue. The drain must not reach the dead object.
    Destroy(destroyed);
    UploadPendingTextures();
    ASSERT_EQ(m_Device.textureUploads.size(), 1u);
    EXPECT_EQ(m_Device.textureUploads[0].texture, kept->GetPrimaryTextureID());
    // The first drain emptied the queue, so nothing is sent twice.
    UploadPendingTextures();
    EXPECT_EQ(m_Device.textureUploads.size(), 1u);
    // An after-load step with bit 1 leaves an uploaded texture alone.
    kept->OnAfterLoad(0x2);
    EXPECT_EQ(m_Device.textureUploads.size(), 1u);
    // Without either bit the step uploads at once, even though the texture is already on the
    // device.
    kept->OnAfterLoad(0);
    EXPECT_EQ(m_Device.textureUploads.size(), 2u);
}

// The race this exposes: the loading thread appending to the pending list
// while the main thread swaps it out and uploads, with the lock held across
// uploads once more than 512 KiB is pending.
TEST_F(Texture2DTest, LoadingThreadAppendsWhileTheMainThreadDrains)
{
    // The uploads add up to more than 13 MiB, and this test counts them without looking at their
    // bytes.
    m_Device.recordUploadPixels = false;
    constexpr int kCount = 24;
    std::vector<Texture2D*> textures;
    // 1 MiB textures take the locked path on their own, small ones only together.
    for (int i = 0; i < kCount; ++i)
        textures.push_back(MakeFilled(i % 2 == 0 ? 512 : 64, 512, kTexFormatRGBA32, false, 1));
    std::atomic<bool> done{false};
    std::thread loader([&] {
        for (Texture2D* texture : textures)
            texture->OnAfterLoadThreaded();
        done = true;
    });
    // Drains without pause while the loader is running, so swapping the list overlaps with
    // appending to it.
    while (!done)
        UploadPendingTextures();
    loader.join();
    // The loader may append its last texture after a drain and set the flag before the loop looks
    // again. Without this call that texture would stay in the queue.
    UploadPendingTextures();
    // Equal to the number of textures, so none was lost and none was sent twice.
    EXPECT_EQ(m_Device.textureUploads.size(), std::size_t(kCount));
    for (Texture2D* texture : textures)
        EXPECT_TRUE(texture->IsUploaded());
}

TEST_F(Texture2DTest, UsageModeSixUploadsThePaddedBlockAsTheOnlyTexture)
{
    RecordingGfxDevice::SetTextureCaps(1, false, 4096);
    Texture2D* texture = MakeFilled(100, 60, kTexFormatRGBA32, true, 0);
    FillColumns(*texture);
    // Set before the upload, which then builds the padded block for the primary ID and makes no
    // scaled texture.
    texture->SetUsageMode(kTextureUsagePaddedPrimary);
    texture->UploadOnly();
    ASSERT_EQ(m_Device.textureUploads.size(), 1u);
    const RecordedTextureUpload& upload = m_Device.textureUploads[0];
    EXPECT_EQ(upload.texture, texture->GetPrimaryTextureID());
    EXPECT_EQ(upload.usageMode, kTextureUsagePaddedPrimary);
    EXPECT_EQ(upload.width, 128);
    // Column 99 keeps its value at x = 99, so the image is unscaled, and the check at 127 finds
    // the last column repeated.
    EXPECT_EQ(PixelByte(upload, 99, 0, 0), 99);
    EXPECT_EQ(PixelByte(upload, 127, 0, 0), 99);
    EXPECT_EQ(texture->GetGLWidth(), 128);
    EXPECT_FLOAT_EQ(texture->GetTexelSizeX(), 1.0f / 128.0f);
    EXPECT_EQ(texture->GetTextureID(), texture->GetPrimaryTextureID());
    // The padded block is a temporary one. The texture's own block ends with its single reference.
    EXPECT_EQ(texture->GetSharedData()->GetRefCount(), 1);
}

TEST_F(Texture2DTest, CreationFlagsReachTheUploadAndCanKeepTheDeviceTextures)
{
    Texture2D* texture = MakeTexture();
    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatRGBA32, kTextureCreateDeviceFlag, 1, -1, 0));
    texture->UploadOnly();
    EXPECT_NE(m_Device.textureUploads.back().uploadFlags & kUploadTextureDeviceFlag, 0u);
    // The keep flag replaces the CPU data and leaves the device texture of the earlier 8 x 8
    // upload alone, so IsUploaded remains true. The next call has no such flag and deletes it.
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, kTextureCreateKeepDeviceTextures, 1,
                                     -1, 0));
    EXPECT_TRUE(m_Device.deletedTextures.empty());
    EXPECT_TRUE(texture->IsUploaded());
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, 0));
    EXPECT_EQ(m_Device.deletedTextures, std::vector<TextureID>{texture->GetPrimaryTextureID()});
}

TEST_F(Texture2DTest, CompressedFormatsExcludedFromRestrictedSupportArePaddedBlockByBlock)
{
    // The second argument excludes compressed formats from restricted support, so 60 has to become
    // 64.
    RecordingGfxDevice::SetTextureCaps(1, true, 4096);
    Texture2D* texture = MakeTexture();
    ASSERT_TRUE(texture->InitTexture(60, 60, kTexFormatDXT5, kTextureCreateMipChain, 1, 6, 0));
    SharedTextureData* data = texture->GetSharedData();
    // Everything is set to 0x11, so a zero in the padded upload marks a block that was added.
    std::fill(data->GetData(), data->GetData() + data->GetDataSize(), std::uint8_t(0x11));
    EXPECT_EQ(texture->GetGLWidth(), 64);
    EXPECT_FALSE(texture->IsNonPowerOfTwoUsable());
    texture->UploadOnly();
    ASSERT_EQ(m_Device.textureUploads.size(), 2u);
    const RecordedTextureUpload& primary = m_Device.textureUploads[0];
    EXPECT_EQ(primary.format, kTexFormatRGBA32);
    // Level 0 of the primary is 64 x 64 x 4 bytes. DXT5 is not decoded here, so it is zero.
    EXPECT_TRUE(std::all_of(primary.pixels.begin(), primary.pixels.begin() + 64 * 64 * 4,
                            [](std::uint8_t b) { return b == 0; }));
    // Level 0: 15 x 15 blocks of 16 bytes in a 16 x 16 grid.
    const RecordedTextureUpload& padded = m_Device.textureUploads[1];
    EXPECT_EQ(padded.format, kTexFormatDXT5);
    EXPECT_EQ(padded.width, 64);
    // Bytes in one row of the 64 x 64 level: 16 blocks of 16 bytes, 256 in all.
    constexpr std::size_t kRow = 16 * 16;
    EXPECT_EQ(padded.pixels[0], 0x11);
    // Byte 239 is the last one of block 14, the last source block in the row. Byte 240 starts the
    // added block 15. The same is checked for block rows 14 and 15 below.
    EXPECT_EQ(padded.pixels[14 * 16 + 15], 0x11);
    EXPECT_EQ(padded.pixels[15 * 16], 0);
    EXPECT_EQ(padded.pixels[14 * kRow + 3], 0x11);
    EXPECT_EQ(padded.pixels[15 * kRow], 0);
    // Level 1 (30 x 30 into 32 x 32): 8 x 8 blocks either way, all copied.
    const auto level1 = padded.pixels.begin() + 16 * kRow;
    EXPECT_TRUE(std::all_of(level1, level1 + 8 * 8 * 16, [](std::uint8_t b) { return b == 0x11; }));
}

TEST_F(Texture2DTest, ExtractImageDecodesPVRTCButNoOtherBlockFormat)
{
    Texture2D* pvrtc = MakeFilled(8, 8, kTexFormatPVRTC_RGB_4BPP, false, 0);
    Texture2D* dxt = MakeFilled(8, 8, kTexFormatDXT1, false, 0);
    Image target(8, 8, kTexFormatRGBA32);
    // The 0xCD fill shows whether the decoder wrote every byte: none may be left after the PVRTC
    // call.
    std::fill(target.GetImageData(), target.GetImageData() + 8 * 8 * 4, std::uint8_t(0xCD));
    EXPECT_TRUE(pvrtc->ExtractImage(target));
    EXPECT_EQ(std::count(target.GetImageData(), target.GetImageData() + 8 * 8 * 4, 0xCD), 0);
    EXPECT_FALSE(dxt->ExtractImage(target));
}
