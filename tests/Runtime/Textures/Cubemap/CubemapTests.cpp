/*
 * Exercises cubemaps from creation to device upload, mip rebuilding and serialization. Each test
 * takes its cubemaps from MakeCubemap, then gives them pixels through InitTexture or from a
 * serialized record held as bytes. Uploads are judged by the calls m_Device recorded, refusals by
 * the exact messages a LogTypeCapture gathered. The rule behind the tests is six square faces:
 * InitTexture enforces it, but a record read from bytes can break it, so the upload has to check
 * it again.
 */
#include "Runtime/Textures/Cubemap/Cubemap.h"

#include "tests/Runtime/Services/Time/TransferTestSupport.h"
#include "tests/Runtime/Textures/Texture2D/Texture2DTestSupport.h"
#include "tests/Support/HexFixture.h"

namespace
{
class CubemapTest : public Texture2DTest
{
protected:
    Cubemap* MakeCubemap()
    {
        Cubemap* cubemap = NewCubemapObject(kAfterLoadCreatedAtRuntime, kMemBaseObject);
        m_Textures.push_back(cubemap);
        return cubemap;
    }
};
} // namespace

TEST_F(CubemapTest, InitTextureRefusesNonSquareAndNonPowerOfTwoFacesAndMakesSixImages)
{
    struct Case
    {
        int width, height;
        const char* message;
    };
    // 64x32 has two powers of two and fails only for not being square; 48x48 is the reverse. 64x48
    // breaks both rules, and its single message shows that the power-of-two complaint wins.
    const Case refused[] = {
        {64, 32, "Cubemap faces must be square"},
        {48, 48, "Texture has non-power of two size"},
        {64, 48, "Texture has non-power of two size"},
    };
    Cubemap* cubemap = MakeCubemap();
    for (const Case& c : refused)
    {
        // A new capture for each case lets the whole message list be compared, which also proves
        // that nothing else was logged.
        LogTypeCapture log;
        EXPECT_FALSE(cubemap->InitTexture(c.width, c.height, kTexFormatRGBA32, 0, 6, -1, 0));
        EXPECT_EQ(log.Messages(), std::vector<std::string>{c.message}) << c.width << "x" << c.height;
        EXPECT_EQ(cubemap->GetSharedData(), nullptr);
    }
    // The image count asked for is ignored.
    ASSERT_TRUE(cubemap->InitTexture(64, 64, kTexFormatRGBA32, kTextureCreateMipChain, 1, -1, 0));
    const SharedTextureData* data = cubemap->GetSharedData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetImageCount(), 6);
    // The complete image size is that of one face, not of all six together.
    EXPECT_EQ(data->GetCompleteImageSize(), int(GetCompleteImageSize(64, 64, kTexFormatRGBA32)));
    // Levels 64, 32, 16, 8, 4, 2 and 1 make seven.
    EXPECT_EQ(cubemap->GetStoredMipCount(), 7);
    EXPECT_EQ(cubemap->GetDimension(), 4);
    EXPECT_EQ(cubemap->GetSourceTextures().size(), 6u);
}

TEST_F(CubemapTest, UploadSendsSixFacesAtDataSizeAndLeavesWrapClamped)
{
    // The master limit shrinks 2D textures, never cubemaps.
    Texture::SetMasterTextureLimit(2, false);
    Cubemap* cubemap = MakeCubemap();
    ASSERT_TRUE(cubemap->InitTexture(32, 32, kTexFormatRGBA32, kTextureCreateMipChain, 6, -1, 0));
    cubemap->SetName("sky");
    // Set to 0 so that the 1 read after the uploads can only come from the upload itself.
    cubemap->SetWrapMode(0);
    // Three uploads in a row: the first, a forced one, and a repeat. The flags checked below tell
    // them apart as 3, 3 and 1.
    cubemap->UploadOnly();
    cubemap->UploadTexture(true);
    cubemap->UploadOnly();
    ASSERT_EQ(m_Device.cubeUploads.size(), 3u);
    const std::size_t faceBytes = GetCompleteImageSize(32, 32, kTexFormatRGBA32);
    const RecordedCubeUpload& first = m_Device.cubeUploads[0];
    EXPECT_EQ(first.texture, cubemap->GetTextureID());
    EXPECT_EQ(first.size, 32);
    // Levels 32, 16, 8, 4, 2 and 1: with the limit of 2 in force, neither the size nor the chain
    // is cut.
    EXPECT_EQ(first.mipCount, 6);
    EXPECT_EQ(first.faceDataSize, faceBytes);
    EXPECT_EQ(first.dataSize, 6 * faceBytes);
    // Storage is made by the first and forced uploads only.
    EXPECT_EQ(first.uploadFlags, 3u);
    EXPECT_EQ(m_Device.cubeUploads[1].uploadFlags, 3u);
    EXPECT_EQ(m_Device.cubeUploads[2].uploadFlags, 1u);
    // Cubemaps go through their own device call; the 2D upload path must stay unused.
    EXPECT_TRUE(m_Device.textureUploads.empty());
    EXPECT_EQ(cubemap->GetWrapMode(), 1);
    ASSERT_FALSE(m_Device.textureParams.empty());
    EXPECT_EQ(m_Device.textureParams.back().wrap, 1);
    EXPECT_EQ(m_Device.textureParams.back().dimension, 4);
    EXPECT_EQ(m_Device.textureNames.back(), "sky");
    // One release for each of the three uploads, the repeated one included.
    EXPECT_EQ(m_Device.releasedSharedTextureData, 3);
    EXPECT_EQ(Texture::FindTextureByID(cubemap->GetTextureID()), cubemap);
    EXPECT_NE(cubemap->GetSharedData(), nullptr); // readable: the pixels stay

    // Once the cubemap is marked, the next upload drops the CPU pixels that the earlier uploads
    // kept.
    cubemap->MarkNoLongerReadable();
    cubemap->UploadOnly();
    EXPECT_EQ(cubemap->GetSharedData(), nullptr);
}

TEST_F(CubemapTest, WrongImageCountOrNonSquareFacesAreReportedAndNotUploaded)
{
    const char* kMessage = "GetGLWidth() != GetGLHeight() || GetImageCount() != 6";
    // Six faces read as 2 x 1 images: square faces would be read past their data.
    std::vector<std::uint8_t> record = ReadHexFixture("Fixtures/CubemapAlpha8.hex");
    // The edits set only the low byte of each little-endian field, enough for values this small.
    // Six 2 x 1 images of one byte per pixel need 12 bytes: the 6 bytes and 2 of padding already
    // at 68 to 75, plus 4 inserted at 76.
    record[8] = 2;                   // m_Width 2
    record[16] = 2;                  // m_CompleteImageSize 2
    record[64] = 12;                 // image data: 12 bytes
    record.insert(record.begin() + 68 + 8, 4, 0); // 12 bytes, then aligned
    Cubemap* nonSquare = MakeCubemap();
    // Reading accepts the odd shape; it is the upload that refuses it.
    ASSERT_TRUE(ReadPlain(*nonSquare, record));
    ASSERT_NE(nonSquare->GetSharedData(), nullptr);
    {
        LogTypeCapture log;
        nonSquare->UploadOnly();
        EXPECT_EQ(log.Messages(), std::vector<std::string>{kMessage});
    }
    // A 2D texture's single image read into a cubemap.
    Cubemap* oneImage = MakeCubemap();
    std::vector<std::uint8_t> single = ReadHexFixture("Fixtures/CubemapAlpha8.hex");
    single[32] = 1;                  // m_ImageCount 1
    single[64] = 1;                  // image data: 1 byte, 3 padding bytes
    single.erase(single.begin() + 68 + 4, single.begin() + 68 + 8);
    // These bytes held the pixels of faces 1 to 3 and are now padding after the single pixel at
    // 68.
    single[69] = single[70] = single[71] = 0;
    ASSERT_TRUE(ReadPlain(*oneImage, single));
    {
        LogTypeCapture log;
        oneImage->UploadOnly();
        oneImage->RebuildMipMap();
        // The upload and the rebuild together log the message once.
        EXPECT_EQ(log.Messages(), std::vector<std::string>{kMessage});
    }
    EXPECT_TRUE(m_Device.cubeUploads.empty());
    // A successful upload would have left 1 here, so the refusal comes before the wrap mode is
    // changed.
    EXPECT_EQ(nonSquare->GetWrapMode(), 0);
    EXPECT_FALSE(nonSquare->IsUploaded());
}

TEST_F(CubemapTest, RebuildMipMapFillsEveryFaceAndRefusesCompressedAndMissingFaces)
{
    Cubemap* cubemap = MakeCubemap();
    ASSERT_TRUE(cubemap->InitTexture(4, 4, kTexFormatAlpha8, kTextureCreateMipChain, 6, -1, 0));
    SharedTextureData* data = cubemap->GetSharedData();
    // Each face gets its own constant, 0 to 50, over the 16 bytes between the starts of levels 0
    // and 1. Averaging equal pixels keeps their value, so a level built from the wrong face would
    // show.
    for (int face = 0; face < 6; ++face)
        std::fill(data->GetLevelData(face, 0), data->GetLevelData(face, 1), std::uint8_t(10 * face));
    cubemap->RebuildMipMap();
    // Fetched again so that the checks read the data the cubemap holds after the rebuild.
    data = cubemap->GetSharedData();
    for (int face = 0; face < 6; ++face)
    {
        EXPECT_EQ(*data->GetLevelData(face, 1), 10 * face);
        EXPECT_EQ(*data->GetLevelData(face, 2), 10 * face);
    }

    Cubemap* compressed = MakeCubemap();
    ASSERT_TRUE(compressed->InitTexture(8, 8, kTexFormatETC1_RGB, kTextureCreateMipChain, 6, -1, 0));
    // A copy of the whole chain, to prove that the refused rebuild changed no byte.
    const std::vector<std::uint8_t> before(compressed->GetSharedData()->GetData(),
                                           compressed->GetSharedData()->GetData() +
                                               compressed->GetSharedData()->GetDataSize());
    LogTypeCapture log;
    compressed->RebuildMipMap();
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{"Rebuilding mipmaps of compressed textures is not supported"});
    EXPECT_TRUE(std::equal(before.begin(), before.end(), compressed->GetSharedData()->GetData()));

    LogTypeCapture noData;
    Cubemap* empty = MakeCubemap();
    ASSERT_TRUE(empty->InitTexture(4, 4, kTexFormatAlpha8, kTextureCreateMipChain, 6, -1, 0));
    // With the data released there are no faces left to rebuild from.
    empty->ReleaseDataAndDeviceTextures();
    empty->RebuildMipMap();
    EXPECT_EQ(noData.Messages(), std::vector<std::string>{"Cubemap must have 6 faces"});
}

TEST_F(CubemapTest, RecordReadsTheTexture2DFieldsAndSourceTexturesAndWritesBack)
{
    const std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/CubemapAlpha8.hex");
    Cubemap* cubemap = MakeCubemap();
    ASSERT_TRUE(ReadPlain(*cubemap, fixture));
    EXPECT_STREQ(cubemap->GetName(), "cube");
    const SharedTextureData* data = cubemap->GetSharedData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetImageCount(), 6);
    // The sixth face is one Alpha8 pixel, so a single byte identifies it.
    EXPECT_EQ(*data->GetLevelData(5, 0), 0x60);
    ASSERT_EQ(cubemap->GetSourceTextures().size(), 6u);
    EXPECT_EQ(cubemap->GetSourceTextures()[2].GetInstanceID(), 5);
    // Writing back must give the same bytes, padding included.
    EXPECT_EQ(Written(*cubemap), fixture);

    TypeTree tree;
    GenerateTypeTree(*cubemap, tree, kTransferNoFlags);
    // The path runs from the vector to its Array; the Array's second child describes the element
    // type.
    const TypeTreeCursor sources = tree.Root().FindChildByPath("m_SourceTextures");
    EXPECT_STREQ(sources.Type(), "vector");
    EXPECT_STREQ(sources.Children().Name(), "Array");
    EXPECT_STREQ(sources.Children().Children().Next().Type(), "PPtr<Texture2D>");
}
