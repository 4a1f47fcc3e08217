/*
 * Tests the volume texture from its size arithmetic up to reading and writing records. Pixels of
 * all levels lie in one block, largest level first, so the data size of the first n levels is also
 * the offset of level n; many expected numbers rest on this. InitTexture makes the block,
 * SetPixels fills one level, and Apply rebuilds the lower levels and uploads if the device
 * supports volumes. The fixture owns the volumes it makes, and a recording device shows what was
 * uploaded or deleted. Tests that change the shared device caps reset them at the end.
 */
#include "Runtime/Textures/Texture3D/Texture3D.h"

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "tests/Runtime/Services/Time/TransferTestSupport.h"
#include "tests/Runtime/Textures/Texture2D/Texture2DTestSupport.h"
#include "tests/Support/HexFixture.h"

namespace
{
// The layout of version-1 data; only its type tree is used.
struct StoredTexture3DV1
{
    std::string m_Name;
    int width = 0, height = 0, depth = 0, format = 0;
    bool mipMap = false;
    std::uint32_t dataSize = 0;
    GLTextureSettings settings;

    // These calls fix the node order of the version-1 tree, which has to agree with the field
    // order in the fixture. The bool sits where version 2 has an int mip count, and needs the
    // alignment after it.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(width, "m_Width");
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(depth, "m_Depth");
        transfer.Transfer(format, "m_Format");
        transfer.Transfer(mipMap, "m_MipMap");
        transfer.Align();
        transfer.Transfer(dataSize, "m_DataSize");
        transfer.Transfer(settings, "m_TextureSettings");
        transfer.TransferTypelessDataSize("image data", dataSize);
    }
};

class Texture3DTest : public Texture2DTest
{
protected:
    // Volumes are destroyed before the base class tears down, because destroying an uploaded
    // texture can involve the device that the base fixture provides.
    void TearDown() override
    {
        for (Texture3D* texture : m_Volumes)
            DestroyObjectNow(texture);
        Texture2DTest::TearDown();
    }
    Texture3D* MakeVolume()
    {
        Texture3D* texture = NewTexture3DObject(kAfterLoadCreatedAtRuntime, kMemBaseObject);
        // From here on the fixture destroys the volume. A test that destroys one itself must first
        // take it off this list, or it would be destroyed twice.
        m_Volumes.push_back(texture);
        return texture;
    }
    std::vector<Texture3D*> m_Volumes;
};
} // namespace

TEST_F(Texture3DTest, DataSizeSumsLevelsInSixtyFourBits)
{
    // 4 x (32768 + 4096 + 512 + 64 + 8 + 1)
    EXPECT_EQ(Texture3D::GetDataSize(6, 32, 32, 32, kTexFormatARGB32), 149796u);
    // 2048 cubed is 2^33 texels, and 16 bytes each make 2^37, far beyond 32 bits. A product formed
    // in 32 bits would wrap to 0.
    EXPECT_EQ(Texture3D::GetDataSize(1, 2048, 2048, 2048, kTexFormatARGBFloat),
              std::uint64_t(1) << 37);
    // Level 0 has 16 * 8 * 4 = 512 texels and level 1 has 8 * 4 * 2 = 64, so two levels take 2304
    // bytes.
    EXPECT_EQ(Texture3D::GetDataSize(2, 16, 8, 4, kTexFormatRGBA32), 4u * (512 + 64));
}

TEST_F(Texture3DTest, InitTextureChecksSizesFormatAndTotalAndKeepsTheOldTextureOnFailure)
{
    Texture3D* texture = MakeVolume();
    ASSERT_TRUE(texture->InitTexture(32, 32, 32, kTexFormatARGB32, true));
    EXPECT_EQ(texture->GetStoredMipCount(), 6);
    EXPECT_EQ(texture->GetImageDataSize(), 149796u);
    EXPECT_EQ(texture->GetMemoryFootprint(), 149796u);
    // Fresh memory, the spare texel included, is 0xCD.
    const std::uint8_t* data = texture->GetImageData();
    EXPECT_TRUE(std::all_of(data, data + 149796 + 4, [](std::uint8_t b) { return b == 0xCD; }));
    EXPECT_FLOAT_EQ(texture->GetTexelSizeX(), 1.0f / 32);

    struct Case
    {
        int width, height, depth;
        TextureFormat format;
        bool mips;
        const char* message;
    };
    // Each row reaches a different check. A depth of 24 is refused when mips are asked for;
    // -2147483647 - 1 is the lowest int, spelled this way because 2147483648 does not fit an int.
    // In the last row each side is within range, and only the total of 2^37 bytes is too much.
    const Case refused[] = {
        {32, 32, 24, kTexFormatARGB32, true, "Texture3D has non-power of two size"},
        {4096, 1, 1, kTexFormatARGB32, false, "Texture3D has out of range width / height / depth"},
        {1, 1, -2147483647 - 1, kTexFormatARGB32, false,
         "Texture3D has out of range width / height / depth"},
        {16, 16, 16, kTexFormatDXT1, false, "Invalid texture format for Texture3D"},
        {16, 16, 16, kTexFormatRGBA4444, false, "Invalid texture format for Texture3D"},
        {16, 16, 16, kTexFormatNone, false, "Invalid texture format for Texture3D"},
        {2048, 2048, 2048, kTexFormatARGBFloat, false, "Texture3D is too large"},
    };
    for (const Case& c : refused)
    {
        LogTypeCapture log;
        EXPECT_FALSE(texture->InitTexture(c.width, c.height, c.depth, c.format, c.mips));
        // Comparing the whole list proves that a refusal logs one message and does not go on to
        // later checks.
        EXPECT_EQ(log.Messages(), std::vector<std::string>{c.message}) << c.width << " " << c.format;
        EXPECT_EQ(texture->GetDataWidth(), 32);
        EXPECT_EQ(texture->GetDepth(), 32);
        EXPECT_EQ(texture->GetTextureFormat(), kTexFormatARGB32);
        // The same address, not just equal content, shows that the old block was neither freed nor
        // replaced before the checks were done.
        EXPECT_EQ(texture->GetImageData(), data);
    }
    // Every format from 1 to 9 is accepted.
    for (TextureFormat format = kTexFormatAlpha8; format <= kTexFormatAlpha16; ++format)
        EXPECT_TRUE(texture->InitTexture(2, 2, 2, format, false)) << format;
}

TEST_F(Texture3DTest, SetPixelsWritesOneLevelAsColumnsByHeightTimesDepthRows)
{
    Texture3D* texture = MakeVolume();
    ASSERT_TRUE(texture->InitTexture(16, 8, 4, kTexFormatRGBA32, true));
    // Level 1 is 8 x 4 x 2: 8 columns and 8 rows.
    std::vector<ColorRGBAf> colors(64, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    ASSERT_TRUE(texture->SetPixels(64, colors.data(), 1));
    const std::uint8_t* data = texture->GetImageData();
    // Sizes serve as offsets: one level takes 2048 bytes, so level 1 starts there, and two levels
    // take 2304, so level 2 starts there.
    const std::size_t level1 = Texture3D::GetDataSize(1, 16, 8, 4, kTexFormatRGBA32);
    const std::size_t level2 = Texture3D::GetDataSize(2, 16, 8, 4, kTexFormatRGBA32);
    EXPECT_EQ(level2 - level1, 64u * 4);
    for (std::size_t i = level1; i < level2; i += 4)
        ASSERT_EQ((std::vector<std::uint8_t>(data + i, data + i + 4)),
                  (std::vector<std::uint8_t>{255, 0, 0, 255})) << i;
    // The bytes on either side of level 1 still have the fill value of fresh memory, so the write
    // stayed inside its level.
    EXPECT_EQ(data[level1 - 1], 0xCD);
    EXPECT_EQ(data[level2], 0xCD);

    LogTypeCapture log;
    // A zero count or null colors fail silently, while a bad level or a texture without data also
    // logs a message.
    EXPECT_FALSE(texture->SetPixels(0, colors.data(), 1));
    EXPECT_FALSE(texture->SetPixels(64, nullptr, 1));
    EXPECT_TRUE(log.Messages().empty());
    // 16 x 8 x 4 has five levels, 0 to 4, so 5 is the first level past the end.
    EXPECT_FALSE(texture->SetPixels(64, colors.data(), 5));
    EXPECT_FALSE(texture->SetPixels(64, colors.data(), -1));
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Invalid mip level", "Invalid mip level"}));
    EXPECT_FALSE(MakeVolume()->SetPixels(64, colors.data(), 0));
    EXPECT_EQ(log.Messages().back(), "Texture has no data");
}

TEST_F(Texture3DTest, ApplyRebuildsTheVolumeChainAndUploadsOnlyWithDeviceSupport)
{
    Texture3D* texture = MakeVolume();
    ASSERT_TRUE(texture->InitTexture(4, 4, 4, kTexFormatAlpha8, true));
    texture->SetName("fog");
    // Fills level 0 only (4 * 4 * 4 = 64 bytes). The lower levels still hold 0xCD, so finding 80
    // there later proves that they were rebuilt.
    std::fill(texture->GetImageData(), texture->GetImageData() + 64, std::uint8_t(80));
    GetDeviceCaps().has3DTextures = false;
    texture->Apply(true);
    EXPECT_TRUE(m_Device.volumeUploads.empty());
    EXPECT_FALSE(texture->IsUploaded());
    EXPECT_EQ(texture->GetImageData()[64], 80); // level 1 rebuilt all the same

    GetDeviceCaps().has3DTextures = true;
    texture->Apply(false);
    texture->Apply(false);
    texture->UploadToGfxDevice();
    // Apply without device support recorded nothing, so these are the three calls just above. The
    // first upload and the direct call to UploadToGfxDevice carry flag value 2, while the repeated
    // Apply carries 0.
    ASSERT_EQ(m_Device.volumeUploads.size(), 3u);
    const RecordedVolumeUpload& first = m_Device.volumeUploads[0];
    EXPECT_EQ(first.texture, texture->GetTextureID());
    EXPECT_EQ(first.pixels.size(), 64u + 8 + 1);
    // Index 72 is the single texel of the last level, after 64 + 8 bytes. An average of equal
    // values is still 80.
    EXPECT_EQ(first.pixels[72], 80);
    EXPECT_EQ(first.depth, 4);
    EXPECT_EQ(first.mipCount, 3);
    EXPECT_EQ(first.uploadFlags, 2u);
    EXPECT_EQ(m_Device.volumeUploads[1].uploadFlags, 0u);
    EXPECT_EQ(m_Device.volumeUploads[2].uploadFlags, 2u);
    EXPECT_EQ(m_Device.textureNames.back(), "fog");
    EXPECT_EQ(m_Device.textureParams.back().dimension, 3);
    EXPECT_EQ(Texture::FindTextureByID(texture->GetTextureID()), texture);
    EXPECT_NE(texture->GetImageData(), nullptr); // a volume keeps its pixels

    // Creation from code (mode 4) without data does not upload; a load does.
    m_Device.volumeUploads.clear();
    Texture3D* empty = MakeVolume();
    EXPECT_TRUE(m_Device.volumeUploads.empty());
    empty->OnAfterLoad(1);
    EXPECT_EQ(m_Device.volumeUploads.size(), 1u);
    // The caps are shared between tests, so the change must not outlive this one.
    ResetDeviceCaps();
}

TEST_F(Texture3DTest, AVolumeDestroyedAfterTheDeviceIsGoneAsksNothingOfIt)
{
    Texture3D* texture = MakeVolume();
    ASSERT_TRUE(texture->InitTexture(4, 4, 4, kTexFormatAlpha8, false));
    GetDeviceCaps().has3DTextures = true;
    texture->Apply(false);
    texture->UploadToGfxDevice();
    ASSERT_TRUE(texture->IsUploaded());
    // The volume is already uploaded, so its destruction would normally have a device texture to
    // delete. With no device set, it has to skip that step.
    SetGfxDevice(nullptr);
    // Removes the volume from the fixture's list first, so that TearDown does not destroy it
    // again.
    m_Volumes.clear();
    DestroyObjectNow(texture);
    // Puts the device back before the base class tears down.
    SetGfxDevice(&m_Device);
    EXPECT_TRUE(m_Device.deletedTextures.empty());
    ResetDeviceCaps();
}

TEST_F(Texture3DTest, RecordReadsAndWritesBackByteForByte)
{
    const std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/Texture3DAlpha8.hex");
    Texture3D* texture = MakeVolume();
    ASSERT_TRUE(ReadPlain(*texture, fixture));
    EXPECT_STREQ(texture->GetName(), "vol");
    EXPECT_EQ(texture->GetDepth(), 2);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatAlpha8);
    EXPECT_EQ(texture->GetStoredMipCount(), 2);
    EXPECT_EQ(texture->GetImageDataSize(), 9u);
    // Level 0 takes bytes 0 to 7, so byte 8 is the only texel of level 1.
    EXPECT_EQ(texture->GetImageData()[8], 0x2a);
    EXPECT_EQ(texture->GetAnisoLevel(), 2);
    EXPECT_EQ(texture->GetWrapMode(), 1);
    EXPECT_TRUE(m_Device.volumeUploads.empty()); // reading does not upload
    EXPECT_EQ(Written(*texture), fixture);

    // The first slice of level 0 is the texture's 2D image.
    Image slice(2, 2, kTexFormatAlpha8);
    ASSERT_TRUE(texture->ExtractImage(slice));
    EXPECT_EQ(std::vector<std::uint8_t>(slice.GetImageData(), slice.GetImageData() + 4),
              (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_FALSE(MakeVolume()->ExtractImage(slice));

    TypeTree tree;
    GenerateTypeTree(*texture, tree, kTransferNoFlags);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
    const char* names[] = {"m_Name", "m_Width", "m_Height", "m_Depth", "m_Format", "m_MipCount",
                           "m_DataSize", "m_TextureSettings", "image data"};
    const std::uint32_t flags[] = {0x1, 0x10, 0x10, 0x10, 0, 0x10, 0x10, 0, 0x1};
    TypeTreeCursor field = tree.Root().Children();
    // Names and flags are parallel arrays in stored order; a new field needs an entry at the same
    // place in both.
    for (std::size_t i = 0; i < std::size(names); ++i, field = field.Next())
    {
        EXPECT_STREQ(field.Name(), names[i]);
        EXPECT_EQ(field.GetNode().m_MetaFlag & 0x11u, flags[i]) << names[i];
    }
}

// The old record holds only a flag, so the level count comes from the size: 2 x 2 x 2, then 1 x 1
// x 1, which is two levels and 8 + 1 = 9 bytes.
TEST_F(Texture3DTest, VersionOneMipMapFlagBecomesTheFullVolumeChain)
{
    TypeTree stored;
    {
        TypeTreeGenerator generator(stored, kTransferNoFlags);
        StoredTexture3DV1 layout;
        generator.TypeTreeAddNode("Base", "Texture3D", nullptr, kMetaFlagNone);
        layout.Transfer(generator);
        generator.TypeTreeEndNode();
    }
    Texture3D* texture = MakeVolume();
    LogTypeCapture log;
    ReadConverting(*texture, stored, ReadHexFixture("Fixtures/Texture3DV1.hex"));
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(texture->GetStoredMipCount(), 2);
    EXPECT_EQ(texture->GetImageDataSize(), 9u);
    ASSERT_NE(texture->GetImageData(), nullptr);
    EXPECT_EQ(texture->GetImageData()[8], 0x2a);
    EXPECT_EQ(texture->GetFilterMode(), 1);
}

TEST_F(Texture3DTest, RecordWhoseBytesAreShortOfItsLevelsIsRefused)
{
    // 2 x 2 x 2 with two levels needs 9 bytes; this one stores 4.
    std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/Texture3DAlpha8.hex");
    // Offset 28 is m_DataSize and 48 the length of the pixel block, which starts at 52. Both
    // become 4, so they agree with each other and only the comparison with the levels can refuse
    // the record. The old value 9 fits in the low byte, so one byte each is enough.
    fixture[28] = 4;
    fixture[48] = 4;
    fixture.erase(fixture.begin() + 52 + 4, fixture.end());
    Texture3D* texture = MakeVolume();
    // Gives the texture pixels of its own, so that the null pointer below shows they were dropped.
    ASSERT_TRUE(texture->InitTexture(2, 2, 2, kTexFormatAlpha8, true));
    LogTypeCapture log;
    // The read itself still succeeds; the refusal shows only in the log and in the emptied
    // texture.
    ASSERT_TRUE(ReadPlain(*texture, fixture));
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0].rfind("Texture3D data refused", 0), 0u) << log.Messages()[0];
    EXPECT_EQ(texture->GetImageData(), nullptr);
    EXPECT_EQ(texture->GetImageDataSize(), 0u);
    // Neither the pixel write nor the rebuild reaches past a block (the
    // address sanitizer watches these).
    const std::vector<ColorRGBAf> colors(8);
    // Eight colors is the right count for a 2 x 2 x 2 level, so the call fails for lack of data
    // and not because of its arguments.
    EXPECT_FALSE(texture->SetPixels(8, colors.data(), 0));
    texture->Apply(true);
}
