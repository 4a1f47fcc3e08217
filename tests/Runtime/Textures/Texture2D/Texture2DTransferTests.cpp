/*
 * Checks how Texture2D records are read and written, using hex fixtures. A test passes a fixture's
 * bytes through a plain, a byte-swapping or a converting reader, then looks at the fields and
 * pixels that arrive; some tests also write the texture back and compare bytes. The converting
 * reader needs a type tree of the stored layout as well, taken from the current class or, for
 * version-1 data, from a small struct that lists the old fields. A recording device shows whether
 * a read caused an upload, and the last test breaks single fields and expects an empty texture.
 */
#include "Texture2DTestSupport.h"
#include "tests/Runtime/Services/Time/TransferTestSupport.h"
#include "tests/Support/HexFixture.h"

namespace
{
// The layout of version-1 data: "m_MipMap" (a bool) where version 2 has
// "m_MipCount". Only its type tree is used.
struct StoredTexture2DV1
{
    std::string m_Name;
    int width = 0, height = 0, completeImageSize = 0, format = 0;
    bool mipMap = false, readable = false, readAllowed = false;
    int imageCount = 0, dimension = 0;
    GLTextureSettings settings;
    int lightmapFormat = 0, colorSpace = 0;

    // The order of these calls becomes the order of the nodes in the tree, so it must match the
    // order in which the version-1 fixture stores its fields.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(width, "m_Width");
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(completeImageSize, "m_CompleteImageSize");
        transfer.Transfer(format, "m_TextureFormat");
        transfer.Transfer(mipMap, "m_MipMap");
        transfer.Transfer(readable, "m_IsReadable");
        transfer.Transfer(readAllowed, "m_ReadAllowed");
        // Three one-byte bools end one byte short of a four-byte boundary, so one byte of padding
        // comes before the next int.
        transfer.Align();
        transfer.Transfer(imageCount, "m_ImageCount");
        transfer.Transfer(dimension, "m_TextureDimension");
        transfer.Transfer(settings, "m_TextureSettings");
        transfer.Transfer(lightmapFormat, "m_LightmapFormat");
        transfer.Transfer(colorSpace, "m_ColorSpace");
        // Zero is enough here: the generator has to describe the pixel block, not hold any pixels.
        std::uint32_t size = 0;
        transfer.TransferTypelessDataSize("image data", size);
    }
};

// Copies the first count bytes so that they can be compared as a vector. The caller makes sure
// that the texture has shared data of at least that length.
std::vector<std::uint8_t> Pixels(const Texture2D& texture, std::size_t count)
{
    const std::uint8_t* data = texture.GetSharedData()->GetData();
    return std::vector<std::uint8_t>(data, data + count);
}

// Five 16-bit pixels, low byte first: 0x1234, 0x5678, 0x9abc and 0xdef0 for the 2 x 2 level, then
// 0x4321 for the 1 x 1 level. That makes 8 + 2 = 10 bytes, the complete image size in the fixture.
const std::vector<std::uint8_t> kRGB565Pixels = {0x34, 0x12, 0x78, 0x56, 0xbc,
                                                 0x9a, 0xf0, 0xde, 0x21, 0x43};

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class Texture2DTransfer : public Texture2DTest
{
};
} // namespace

TEST_F(Texture2DTransfer, FixtureReadsIntoTheTextureAndWritesBackByteForByte)
{
    const std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/Texture2DRGB565V2.hex");
    Texture2D* texture = MakeTexture();
    ASSERT_TRUE(ReadPlain(*texture, fixture));
    EXPECT_STREQ(texture->GetName(), "tex");
    EXPECT_EQ(texture->GetDataWidth(), 2);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatRGB565);
    EXPECT_EQ(texture->GetStoredMipCount(), 2);
    EXPECT_TRUE(texture->IsReadable());
    EXPECT_FALSE(texture->IsReadAllowed());
    EXPECT_EQ(texture->GetDimension(), 2);
    EXPECT_EQ(texture->GetFilterMode(), 2);
    EXPECT_EQ(texture->GetAnisoLevel(), 4);
    EXPECT_EQ(texture->GetMipMapBias(), 1.0f);
    EXPECT_EQ(texture->GetWrapMode(), 1);
    EXPECT_EQ(texture->GetUsageMode(), 3);
    EXPECT_EQ(texture->GetStoredColorSpace(), 1);
    const SharedTextureData* data = texture->GetSharedData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetCompleteImageSize(), 10);
    EXPECT_EQ(data->GetImageCount(), 1);
    EXPECT_EQ(Pixels(*texture, 10), kRGB565Pixels);
    // Reading does not upload; the loader's after-load step does.
    EXPECT_TRUE(m_Device.textureUploads.empty());
    // The whole record is compared, so a field that is read but not written, or padding of another
    // length, fails here even if no check above covers it.
    EXPECT_EQ(Written(*texture), fixture);
}

TEST_F(Texture2DTransfer, ByteSwappedReadsSwapSixteenBitPixelsButNotHalves)
{
    Texture2D* rgb565 = MakeTexture();
    ASSERT_TRUE(ReadSwapped(*rgb565, ReadHexFixture("Fixtures/Texture2DRGB565V2BigEndian.hex")));
    EXPECT_EQ(Pixels(*rgb565, 10), kRGB565Pixels);
    EXPECT_EQ(rgb565->GetMipMapBias(), 1.0f);
    // The expected bytes are those of the little-endian file: after a swapped read, the object
    // must not depend on the byte order of its source.
    EXPECT_EQ(Written(*rgb565), ReadHexFixture("Fixtures/Texture2DRGB565V2.hex"));

    Texture2D* half = MakeTexture();
    ASSERT_TRUE(ReadSwapped(*half, ReadHexFixture("Fixtures/Texture2DRHalfV2BigEndian.hex")));
    // Half pixels arrive high byte first, as 3c 00 for 1.0 (0x3c00). Swapping them like RGB565
    // would give 00 3c and fail here.
    EXPECT_EQ(Pixels(*half, 4), (std::vector<std::uint8_t>{0x3c, 0x00, 0xc0, 0x00}));
}

TEST_F(Texture2DTransfer, ConvertingReaderReadsTheCurrentLayoutInBothByteOrders)
{
    TypeTree tree;
    Texture2D* described = MakeTexture();
    // The tree comes from the current class, so stored and current layouts agree and only the
    // converting reader's own path is tested. A separate object is described, which leaves the
    // textures being read untouched.
    GenerateTypeTree(*described, tree, kTransferNoFlags);
    Texture2D* texture = MakeTexture();
    ReadConverting(*texture, tree, ReadHexFixture("Fixtures/Texture2DRGB565V2BigEndian.hex"),
                       kTransferSwapEndianness);
    ASSERT_NE(texture->GetSharedData(), nullptr);
    EXPECT_EQ(texture->GetStoredMipCount(), 2);
    EXPECT_EQ(Pixels(*texture, 10), kRGB565Pixels);

    Texture2D* plain = MakeTexture();
    ReadConverting(*plain, tree, ReadHexFixture("Fixtures/Texture2DRGB565V2.hex"),
                       kTransferNoFlags);
    EXPECT_EQ(Pixels(*plain, 10), kRGB565Pixels);
    EXPECT_EQ(plain->GetUsageMode(), 3);
}

TEST_F(Texture2DTransfer, VersionOneMipMapFlagBecomesAFullChainAtTheGLSize)
{
    RecordingGfxDevice::SetTextureCaps(1, false, 4096);
    TypeTree stored;
    {
        // The inner scope ends the generator before the tree is used. The root node has to be
        // opened before the fields are added, so that they become its children.
        TypeTreeGenerator generator(stored, kTransferNoFlags);
        StoredTexture2DV1 layout;
        generator.TypeTreeAddNode("Base", "Texture2D", nullptr, kMetaFlagNone);
        layout.Transfer(generator);
        generator.TypeTreeEndNode();
    }
    Texture2D* texture = MakeTexture();
    LogTypeCapture log;
    ReadConverting(*texture, stored, ReadHexFixture("Fixtures/Texture2DV1.hex"),
                       kTransferNoFlags);
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(texture->GetGLWidth(), 128);
    EXPECT_EQ(texture->GetGLHeight(), 128);
    // The old flag says only that there are mips, so the count has to be worked out: 128, 64, 32,
    // 16, 8, 4, 2, 1 is eight levels.
    EXPECT_EQ(texture->GetStoredMipCount(), 8);
    EXPECT_EQ(texture->GetSharedData()->GetCompleteImageSize(), 53260);
}

TEST_F(Texture2DTransfer, TextureWithoutDataWritesSizesOfZeroAndKeepsItsSettings)
{
    Texture2D* texture = MakeFilled(4, 4, kTexFormatRGBA32, false, 1);
    texture->SetName("empty");
    texture->SetIsReadable(false);
    texture->SetFilterMode(0);
    texture->SetAnisoLevel(8);
    texture->SetMipMapBias(-0.5f);
    texture->SetWrapMode(1);
    texture->SetUsageMode(2);
    texture->SetStoredColorSpace(1);
    // Leaves the texture without shared data, so the write below has only the settings to store.
    texture->UploadOnly();
    ASSERT_EQ(texture->GetSharedData(), nullptr);
    EXPECT_EQ(Written(*texture), ReadHexFixture("Fixtures/Texture2DEmptyV2.hex"));
}

TEST_F(Texture2DTransfer, TypeTreeDescribesVersionTwo)
{
    TypeTree tree;
    GenerateTypeTree(*MakeTexture(), tree, kTransferNoFlags);
    const TypeTreeCursor root = tree.Root();
    EXPECT_STREQ(root.Type(), "Texture2D");
    EXPECT_EQ(root.GetNode().m_Version, 2);
    struct Field
    {
        const char* name;
        const char* type;
        int byteSize;
        std::uint32_t flags;
    };
    // A byte size of -1 marks a field of variable length. The flags column lists only the bits
    // kept by the 0x11 mask used below.
    const Field fields[] = {
        {"m_Name", "string", -1, 0x1},
        {"m_Width", "int", 4, 0x10},
        {"m_Height", "int", 4, 0x10},
        {"m_CompleteImageSize", "int", 4, 0x10},
        {"m_TextureFormat", "int", 4, 0x1},
        {"m_MipCount", "int", 4, 0x10},
        {"m_IsReadable", "bool", 1, 0},
        {"m_ReadAllowed", "bool", 1, 0x10},
        {"m_ImageCount", "int", 4, 0x10},
        {"m_TextureDimension", "int", 4, 0x1},
        {"m_TextureSettings", "GLTextureSettings", 16, 0},
        {"m_LightmapFormat", "int", 4, 0},
        {"m_ColorSpace", "int", 4, 0},
        {"image data", "TypelessData", -1, 0x1},
    };
    // Stops the test if the counts differ, because the loop below steps through both lists
    // together.
    ASSERT_EQ(root.CountChildren(), int(std::size(fields)));
    TypeTreeCursor field = root.Children();
    for (const Field& expected : fields)
    {
        SCOPED_TRACE(expected.name);
        EXPECT_STREQ(field.Name(), expected.name);
        EXPECT_STREQ(field.Type(), expected.type);
        EXPECT_EQ(field.GetNode().m_ByteSize, expected.byteSize);
        EXPECT_EQ(field.GetNode().m_MetaFlag & 0x11u, expected.flags);
        field = field.Next();
    }
    // The two bools are followed by the alignment.
    EXPECT_NE(root.FindChildByPath("m_ReadAllowed").GetNode().m_MetaFlag & kMetaFlagAlignBytes, 0u);
    const TypeTreeCursor settings = root.FindChildByPath("m_TextureSettings");
    EXPECT_EQ(settings.CountChildren(), 4);
    EXPECT_STREQ(settings.Children().Name(), "m_FilterMode");
}

TEST_F(Texture2DTransfer, InconsistentRecordsAreRefusedAndLeaveAnEmptyTexture)
{
    // The offsets follow from this fixture's name: 4 length bytes, "tex" and 1 byte of padding put
    // the width at 8. The two bools at 28 are padded up to 32, and the settings at 40 take 16
    // bytes, so after two more ints the byte count is at 64.
    const std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/Texture2DRGB565V2.hex");
    // Offsets of the fields in the fixture.
    constexpr std::size_t kWidth = 8, kCompleteSize = 16, kFormat = 20, kMipCount = 24,
                          kImageCount = 32, kByteCount = 64;
    struct Corruption
    {
        const char* what;
        std::size_t offset;
        std::uint32_t value;
    };
    // Each row breaks one field and leaves the rest intact. The intact record has 10 image bytes
    // and two levels, so 8 or 4 bytes are too few, and 9 levels are more than a 2 x 2 image can
    // have. As a signed int, 0xffffffff is -1.
    const Corruption corruptions[] = {
        {"byte count past the block", kByteCount, 0x100},
        {"byte count short of the images", kByteCount, 8},
        {"huge image size", kCompleteSize, 0x7ffffff0},
        {"image size below its levels", kCompleteSize, 4},
        {"negative image count", kImageCount, 0xffffffff},
        {"two images", kImageCount, 2},
        {"mip count past the chain", kMipCount, 9},
        {"mip count 0", kMipCount, 0},
        {"width out of range", kWidth, 20000},
        {"invalid format", kFormat, 23},
    };
    for (const Corruption& c : corruptions)
    {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> bytes = fixture;
        // Stores the value low byte first, as the plain reader expects: 20000 (0x4e20) becomes 20
        // 4e 00 00.
        for (int i = 0; i < 4; ++i)
            bytes[c.offset + i] = std::uint8_t(c.value >> (8 * i));
        // Starting from a filled texture proves that a refused read also drops the old pixels and
        // size.
        Texture2D* texture = MakeFilled(4, 4, kTexFormatRGBA32, false, 1);
        LogTypeCapture log;
        ReadPlain(*texture, bytes);
        EXPECT_TRUE(std::any_of(log.Messages().begin(), log.Messages().end(),
                                [](const std::string& message) {
                                    return message.find("Texture2D data refused") == 0;
                                }));
        EXPECT_EQ(texture->GetSharedData(), nullptr);
        EXPECT_EQ(texture->GetDataWidth(), 0);
        // A refused record must stay harmless in the step that would normally upload it.
        texture->OnAfterLoad(0);
        EXPECT_TRUE(m_Device.textureUploads.empty());
    }
}
