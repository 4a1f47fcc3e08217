// ProceduralTexture: what its device texture shows (placeholder, baked
// pixels, generated images), pixel reads from the readable copy, and the
// serialized forms of both procedural classes against hand-written fixtures.
#include "ProceduralTestSupport.h"

#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Core/PersistentManager/PersistentManager.h"
#include "Runtime/Core/SerializedFile/SerializedFileWriter.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/GfxDevice/TextureFormats/TextureSize.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "tests/Runtime/Services/Time/TransferTestSupport.h"
#include "tests/Support/HexFixture.h"

namespace
{
// Follows what a ProceduralTexture puts on the device and what it keeps in memory. Load uploads
// baked pixels when they are usable and the placeholder otherwise, and UploadGeneratedData then
// puts an engine image in its place; the upload state and the recorded uploads show which one is
// there. Other tests read pixels back through ExtractImage, pass both procedural classes through
// their serialized form, and damage stored counts or sizes to see that the texture falls back
// instead of reading too far. Generated supplies images without running the engine.
class ProceduralTextureTest : public ProceduralWorld
{
protected:
    // A generated RGBA32 chain of the size, every byte `fill`.
    GeneratedTextureData Generated(int width, int height, std::uint8_t fill)
    {
        // The size covers every level down to 1 x 1: an 8 x 8 image has 64 + 16 + 4 + 1 = 85
        // pixels, or 340 bytes.
        const std::uint64_t size = GetCompleteImageSize(width, height, kTexFormatRGBA32);
        m_Buffers.emplace_back(size, fill);
        GeneratedTextureData data;
        // The data carries a bare pointer into m_Buffers and does not own the bytes. The mip count
        // keeps its default, which the upload takes as the full chain.
        data.buffer = m_Buffers.back().data();
        data.width = std::uint16_t(width);
        data.height = std::uint16_t(height);
        return data;
    }
    // Keeps the generated bytes alive until the fixture is destroyed. Growing the outer vector
    // moves the inner ones without moving their bytes, so pointers handed out earlier stay valid.
    std::vector<std::vector<std::uint8_t>> m_Buffers;
};
} // namespace

TEST_F(ProceduralTextureTest, WithoutBakedDataTheTextureShowsThePlaceholder)
{
    ProceduralTexture* texture = MakeOutput();
    Load(*texture);
    ASSERT_EQ(1u, m_Device.textureUploads.size());
    const RecordedTextureUpload& upload = m_Device.textureUploads[0];
    EXPECT_EQ(texture->GetTextureID(), upload.texture);
    EXPECT_EQ(1, upload.width);
    EXPECT_EQ(1, upload.height);
    EXPECT_EQ(kTexFormatARGB32, upload.format);
    // In ARGB order these bytes are full alpha, no red, no green and full blue.
    EXPECT_EQ((std::vector<std::uint8_t>{0xFF, 0x00, 0x00, 0xFF}), upload.pixels);
    EXPECT_EQ(kProceduralUploadPlaceholder, texture->GetUploadState());
    // The lookup by device ID must lead back to the object, so loading has registered the ID too.
    EXPECT_EQ(texture, Texture::FindTextureByID(texture->GetTextureID()));
}

TEST_F(ProceduralTextureTest, GeneratedDataOfANewSizeReplacesTheDeviceTexture)
{
    ProceduralTexture* texture = MakeOutput();
    Load(*texture);
    struct Step
    {
        int width, height;
        bool replaces;
    };
    // The first 8 x 8 replaces the 1 x 1 placeholder, the second fits the existing storage and is
    // written in place, and 4 x 8 shows that a change of one side alone is enough to replace it.
    const Step steps[] = {{8, 8, true}, {8, 8, false}, {4, 8, true}};
    for (const Step& step : steps)
    {
        const std::size_t deletes = m_Device.deletedTextures.size();
        texture->UploadGeneratedData(Generated(step.width, step.height, 0x33));
        const RecordedTextureUpload& upload = m_Device.textureUploads.back();
        // A replacement deletes exactly one device texture and creates new storage; an update in
        // place does neither.
        EXPECT_EQ(step.replaces ? deletes + 1 : deletes, m_Device.deletedTextures.size()) << step.width;
        EXPECT_EQ(step.replaces ? kUploadTextureCreateStorage : 0u, upload.uploadFlags) << step.width;
        // The longer side decides the count: 4 x 8 has the levels 4 x 8, 2 x 4, 1 x 2 and 1 x 1,
        // so four.
        EXPECT_EQ(CalculateMipMapCount(step.width, step.height, 1), upload.mipCount) << "mip count 0: the full chain";
        EXPECT_EQ(GetCompleteImageSize(step.width, step.height, kTexFormatRGBA32), upload.dataSize);
        EXPECT_EQ(kProceduralUploadGenerated, texture->GetUploadState());
        EXPECT_EQ(step.width, texture->GetDataWidth());
    }
    EXPECT_TRUE(texture->GetBakedData().empty()) << "no owner, no readable copy";
}

TEST_F(ProceduralTextureTest, PixelReadsNeedRawFormatAndAReadableMaterial)
{
    SubstanceArchive* package = MakePackage();
    struct Case
    {
        int format;
        bool readable;
        const char* warning; // null: pixels come back
    };
    // Only format 1 counts as raw here. Formats 0 and 3 are refused although the material is
    // readable, and the last case is refused for the missing readable flag alone.
    const Case cases[] = {
        {1, true, nullptr},
        {0, true, "Substance Rock should be set to RAW in order to use GetPixels32 on its texture outputs."},
        {3, true, "Substance Rock should be set to RAW in order to use GetPixels32 on its texture outputs."},
        {1, false,
         "The isReadable property of Substance Rock should be set to true in order to use GetPixels32 on its "
         "texture outputs."},
    };
    for (const Case& c : cases)
    {
        ProceduralTexture* texture = MakeOutput(c.format);
        ProceduralMaterial* material = MakeMaterial(package, 1, "Rock", texture);
        if (c.readable)
            material->GetSubstanceData().m_Flags |= kSubstanceReadable;
        // The material is never loaded in this test, so the owner is set by hand. ExtractImage
        // needs it for the readable flag and for the name in the warning, and the upload needs it
        // to decide on a readable copy.
        texture->SetOwner(material);
        texture->GetOutputDescription().textureFormat = kTexFormatRGBA32; // generated as RGBA32 either way
        GeneratedTextureData data = Generated(2, 2, 0x40);
        // One odd byte, the red of the first pixel, shows that the read starts at the right place
        // and keeps the channel order.
        static_cast<std::uint8_t*>(data.buffer)[0] = 0x99;
        texture->UploadGeneratedData(data);

        Image rgba(2, 2, kTexFormatRGBA32);
        const bool read = texture->ExtractImage(rgba);
        EXPECT_EQ(c.warning == nullptr, read) << c.format;
        if (c.warning != nullptr)
        {
            // The log is not cleared between cases and two of them expect the same text, so
            // matching the instance ID keeps one case from passing on the message of another.
            EXPECT_TRUE(Logged(c.warning, texture->GetInstanceID())) << c.format;
            EXPECT_TRUE(Logged("Texture data not accessible.", texture->GetInstanceID())) << c.format;
            continue;
        }
        EXPECT_EQ(0x99, rgba.GetImageData()[0]);
        // Byte 5 is the green of the second RGBA pixel; in the RGB24 image below, byte 3 is the
        // second pixel's red.
        EXPECT_EQ(0x40, rgba.GetImageData()[5]);
        // Another format goes through a temporary RGBA32 image.
        Image rgb(2, 2, kTexFormatRGB24);
        ASSERT_TRUE(texture->ExtractImage(rgb));
        EXPECT_EQ(0x99, rgb.GetImageData()[0]);
        EXPECT_EQ(0x40, rgb.GetImageData()[3]);
    }
}

// Each class is read from a plain and a byte-swapped fixture and checked against the same values,
// apart from the texture's format.
TEST_F(ProceduralTextureTest, RecordsOfBothClassesReadInBothByteOrders)
{
    const std::vector<std::uint8_t> plain = ReadHexFixture("Fixtures/ProceduralTexture.hex");
    for (bool swap : {false, true})
    {
        ProceduralTexture* texture = MakeOutput();
        ASSERT_TRUE(swap ? ReadSwapped(*texture, ReadHexFixture("Fixtures/ProceduralTextureSwapped.hex"))
                         : ReadPlain(*texture, plain));
        const SubstanceOutputInfo& output = texture->GetOutputDescription();
        EXPECT_STREQ("out", texture->GetName());
        EXPECT_EQ(20u, output.GetPackageUID());
        EXPECT_EQ(2, output.type);
        EXPECT_TRUE(output.alphaSourceIsGrayscale);
        EXPECT_FALSE(output.alphaSourceIsInverted);
        EXPECT_EQ(swap ? 0 : 1, output.format) << "a Format above 3 is read as 0";
        EXPECT_EQ(1, texture->GetFilterMode());
        EXPECT_EQ((std::vector<std::uint8_t>{0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80}), texture->GetBakedData());
        EXPECT_EQ(2, texture->GetBakedParameters().width);
        EXPECT_EQ(kTexFormatRGBA32, texture->GetBakedParameters().textureFormat);
        EXPECT_EQ(1, texture->GetStoredColorSpace());
        // Only the plain record is compared with what is written. The swapped fixture's format is
        // replaced by 0 on reading, so it could not come back unchanged.
        if (!swap)
        {
            EXPECT_EQ(plain, Written(*texture)) << "written back byte for byte";
        }
    }

    for (bool swap : {false, true})
    {
        ProceduralMaterial* material = MakeMaterial(MakePackage(), 0);
        const std::vector<std::uint8_t> bytes =
            ReadHexFixture(swap ? "Fixtures/ProceduralMaterialSwapped.hex" : "Fixtures/ProceduralMaterial.hex");
        ASSERT_TRUE(swap ? ReadSwapped(*material, bytes) : ReadPlain(*material, bytes));
        const ProceduralMaterialData& data = material->GetSubstanceData();
        EXPECT_EQ(512, material->m_Width);
        EXPECT_EQ(256, material->m_Height);
        ASSERT_EQ(1u, material->m_Textures.size());
        EXPECT_EQ(0x24u, data.m_Flags) << "legacy bit 0 and bit 17 cleared";
        EXPECT_EQ(4, data.m_LoadingBehavior) << "the stored field wins over the legacy bit";
        // MakeMaterial had already put two inputs in, so a count of one shows that reading
        // replaces the list and does not add to it.
        ASSERT_EQ(1u, data.m_Inputs.size());
        const SubstanceInput& input = data.m_Inputs[0];
        EXPECT_EQ("$outputsize", input.name);
        EXPECT_EQ("Size", input.label);
        EXPECT_EQ(9.0f, input.value.scalar[0]);
        EXPECT_EQ(8, input.internalType);
        EXPECT_EQ(8u, input.internalIdentifier);
        EXPECT_EQ((SubstanceVector<std::string>{"w", "h"}), input.componentLabels);
        EXPECT_EQ(11.0f, input.maximum);
        EXPECT_EQ(std::uint32_t(kSubstanceInputMustApply | kSubstanceInputClamp), input.flags)
            << "bit 2 cleared, bit 3 set on every read";
        EXPECT_EQ((SubstanceSet<std::uint32_t>{20, 22}), input.alteredTexturesUID);
        ASSERT_EQ(1u, input.enumValues.size());
        EXPECT_EQ("three", input.enumValues[0].text);
        EXPECT_EQ("mat", data.m_PrototypeName) << "an empty prototype name is the object's name";
        EXPECT_EQ(42, material->m_AnimationUpdateRate);
        EXPECT_EQ(0xFF, data.m_Hash.bytes[15]);

        // What is written reads back the same.
        ProceduralMaterial* copy = MakeMaterial(MakePackage(), 0);
        // The comparison is between two written forms and not with the fixture, because reading
        // changes some stored values: it adjusts flags and fills in an empty prototype name. The
        // copy starts with other inputs, so equal bytes mean the read replaced them.
        ASSERT_TRUE(ReadPlain(*copy, Written(*material)));
        EXPECT_EQ(Written(*material), Written(*copy));
    }
}

TEST_F(ProceduralTextureTest, StoredCountsBeyondTheBytesPresentReadAsEmpty)
{
    // Bytes 96..99 of the material fixture count its inputs; bytes 72..75 of
    // the texture fixture count its baked bytes.
    std::vector<std::uint8_t> material = ReadHexFixture("Fixtures/ProceduralMaterial.hex");
    std::vector<std::uint8_t> texture = ReadHexFixture("Fixtures/ProceduralTexture.hex");
    // These two checks pin the offsets. If a fixture's layout changes, the test stops here and
    // does not overwrite some other field.
    ASSERT_EQ(1u, material[96]);
    ASSERT_EQ(8u, texture[72]);
    for (std::size_t i = 0; i < 4; ++i)
    {
        // The low byte comes first, so FF FF FF 7F is 0x7FFFFFFF, the largest positive signed
        // 32-bit count and far more than the bytes that follow.
        material[96 + i] = i == 3 ? 0x7F : 0xFF;
        texture[72 + i] = i == 3 ? 0x7F : 0xFF;
    }
    ProceduralMaterial* readMaterial = MakeMaterial(MakePackage(), 0);
    // The result of the read is left unchecked; what matters is that the count leaves an empty
    // list, although the material held two inputs before.
    ReadPlain(*readMaterial, material);
    EXPECT_TRUE(readMaterial->GetSubstanceData().m_Inputs.empty());
    ProceduralTexture* readTexture = MakeOutput();
    ReadPlain(*readTexture, texture);
    EXPECT_TRUE(readTexture->GetBakedData().empty());
    // With its baked bytes gone, the texture must still load and show the placeholder.
    Load(*readTexture);
    EXPECT_EQ(kProceduralUploadPlaceholder, readTexture->GetUploadState());
}

TEST_F(ProceduralTextureTest, BakedDataIsUploadedThenDroppedAndReadAgainFromItsFile)
{
    // The stored texture: 2 x 2 RGBA32 baked pixels.
    ProceduralTexture* stored = MakeOutput();
    // One level of 2 x 2 pixels at 4 bytes each takes exactly these 16 bytes.
    stored->SetBakedData(std::vector<std::uint8_t>(16, 0x5A), TextureParameters{2, 2, 1, kTexFormatRGBA32});
    const std::string folder = m_Root + "/assets";
    std::filesystem::create_directories(folder);
    // The object is looked up below by the relative name p.assets, which resolves against the
    // current folder. The file itself is written with its full path.
    const std::string previous = SetCurrentFolder(folder.c_str());
    SerializedFileWriter writer{SerializedFileWriterSettings()};
    ASSERT_TRUE(writer.AddObject(*stored, 1));
    ASSERT_TRUE(writer.WriteToFile((folder + "/p.assets").c_str()));

    // The path ID 1 is the one given to AddObject. Dereferencing reads the object from the file
    // and runs its load, so the baked pixels are already on the device when it returns.
    auto* loaded = dynamic_cast<ProceduralTexture*>(
        DereferencePPtr(GetPersistentManager().PathAndPathIDToInstanceID("p.assets", 1)));
    ASSERT_NE(nullptr, loaded);
    Track(loaded);
    EXPECT_EQ(kProceduralUploadBaked, loaded->GetUploadState());
    ASSERT_FALSE(m_Device.textureUploads.empty());
    EXPECT_EQ(2, m_Device.textureUploads.back().width);
    EXPECT_EQ(0x5A, m_Device.textureUploads.back().pixels[0]);
    EXPECT_TRUE(loaded->GetBakedData().empty()) << "dropped after the upload";
    // The size outlives the dropped bytes, so it can still be asked for.
    EXPECT_EQ(2, loaded->GetDataWidth());

    loaded->ForgetUploadedData();
    // After this the texture has neither a device image nor pixels in memory, so the next upload
    // can only get them from the file.
    loaded->UnloadFromGfxDevice(false);
    EXPECT_EQ(kProceduralUploadNothing, loaded->GetUploadState());
    // Cleared so that the count of one below belongs to the second upload alone.
    m_Device.textureUploads.clear();
    loaded->UploadToGfxDevice();
    ASSERT_EQ(1u, m_Device.textureUploads.size()) << "read again from the file, then uploaded";
    EXPECT_EQ(0x5A, m_Device.textureUploads[0].pixels[0]);
    EXPECT_EQ(kProceduralUploadBaked, loaded->GetUploadState());
    EXPECT_TRUE(loaded->GetBakedData().empty());
    SetCurrentFolder(previous.c_str());
}

TEST_F(ProceduralTextureTest, BakedPixelsShorterThanTheirParametersAreRefused)
{
    ProceduralTexture* texture = MakeOutput();
    // A 4 x 4 RGBA32 level needs 64 bytes and only 8 are given.
    texture->SetBakedData(std::vector<std::uint8_t>(8, 0x11), TextureParameters{4, 4, 1, kTexFormatRGBA32});
    Load(*texture);
    EXPECT_TRUE(Logged("ProceduralTexture baked data does not match its parameters", texture->GetInstanceID()));
    // The placeholder, 1 pixel wide, may still be uploaded; an upload 4 wide would mean the short
    // data had been used.
    for (const RecordedTextureUpload& upload : m_Device.textureUploads)
        EXPECT_NE(4, upload.width) << "nothing read past the pixels";
}
