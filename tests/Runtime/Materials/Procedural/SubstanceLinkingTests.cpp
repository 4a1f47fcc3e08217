// Batch linking and the disk cache of outputs: pushes per prototype, linked
// data kept in the package, output formatting records, inputs missing from
// the linked data, and cache files written, read back, and refused.
#include "ProceduralTestSupport.h"
#include "Runtime/GfxDevice/TextureFormats/TextureSize.h"

#include "Runtime/Base/Files/Paths/PathUtilities.h"
#include "Runtime/Materials/Procedural/SubstanceLinker.h"
#include "Runtime/Materials/Procedural/SubstanceOutputCache.h"
#include "Runtime/Services/DownloadCache/CacheInfoFiles.h"

#include <fstream>
#include <iterator>

namespace
{
// Each test builds its own system, package and materials, then runs frames until idle. The helpers
// cover what the tests share: loading a material in the right order, and reading or replacing a
// cache file byte for byte.
class SubstanceLinkingTest : public ProceduralWorld
{
protected:
    ProceduralMaterial* LoadedMaterial(SubstanceArchive* package, int behavior, const char* name = "Rock")
    {
        ProceduralMaterial* material = MakeMaterial(package, behavior, name);
        // The output texture is loaded before its material because loading the material is what
        // queues the link and the first generation, and these need the output in place.
        Load(*material->m_Textures[0]);
        Load(*material);
        return material;
    }
    static ProceduralTexture* Output(ProceduralMaterial* material) { return material->m_Textures[0]; }
    static std::vector<char> FileBytes(const std::string& path)
    {
        // A file that cannot be opened yields an empty vector rather than an error, so the size
        // assertions in the cache test also catch a file that was never written.
        std::ifstream file(path, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(file), {});
    }
    static void WriteFileBytes(const std::string& path, const std::vector<char>& bytes)
    {
        // Truncation matters because some replacement files are shorter than the original, and an
        // old tail would change the case. The temporary stream closes at the end of the statement,
        // so the bytes are on disk before the next read.
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
    }
    static std::uint32_t FirstTexel(const RecordedTextureUpload& upload)
    {
        // The upload must hold at least four bytes. On a little-endian machine red lands in the
        // low byte, so opaque red reads as 0xFF0000FF.
        std::uint32_t texel = 0;
        std::memcpy(&texel, upload.pixels.data(), 4);
        return texel;
    }
};
} // namespace

TEST_F(SubstanceLinkingTest, TwoMaterialsOfOnePrototypePushTheAssemblyTwiceAndShareTheLinkedData)
{
    SubstanceSystem::Create(0);
    SubstanceArchive* package = MakePackage();
    ProceduralMaterial* first = LoadedMaterial(package, 1, "Rock");
    ProceduralMaterial* second = LoadedMaterial(package, 1, "Rock");
    FramesUntilIdle();

    ASSERT_FALSE(first->IsBroken());
    ASSERT_FALSE(second->IsBroken());
    // Comparing pointers proves that both materials hold the same linked object, not two equal
    // copies.
    EXPECT_EQ(first->GetSubstanceData().GetLinkedData(), second->GetSubstanceData().GetLinkedData())
        << "linked in one batch";
    const SubstanceInput& firstColour = first->GetSubstanceData().m_Inputs[0];
    const SubstanceInput& secondColour = second->GetSubstanceData().m_Inputs[0];
    // Both instances sit in one linked assembly, so equal UIDs would make a value set on one
    // material reach the other. The uid and the index into the linked data must therefore both
    // differ.
    EXPECT_NE(firstColour.currentUID, secondColour.currentUID) << "a second instance had its UIDs moved";
    EXPECT_NE(firstColour.internalIndex, secondColour.internalIndex);
    for (ProceduralMaterial* material : {first, second})
    {
        ProceduralTexture* output = material->m_Textures[0];
        EXPECT_EQ(kProceduralUploadGenerated, output->GetUploadState());
        EXPECT_EQ(0, material->GetPendingGenerations());
    }
}

TEST_F(SubstanceLinkingTest, AMaterialOfAStoredPrototypeAttachesWithoutLinking)
{
    SubstanceSystem::Create(0);
    SubstanceArchive* package = MakePackage();
    ProceduralMaterial* first = MakeMaterial(package, 1, "Rock");
    // The flag has to be set before the load, since loading queues the link that decides whether
    // the result is kept in the package.
    first->GetSubstanceData().m_Flags |= kSubstanceKeepLinkedData;
    Load(*first->m_Textures[0]);
    Load(*first);
    FramesUntilIdle();
    ASSERT_TRUE(SubstanceArchive::HasLinkedData(*package->GetPackageData(), "Rock"));
    EXPECT_TRUE(first->GetSubstanceData().GetLinkedData()->notOwned);

    // A link now would fail: the stored data is used instead.
    ProceduralEngineFailNext("substanceLinkerHandleLink", 9);
    ProceduralMaterial* second = MakeMaterial(package, 1, "Rock");
    second->GetSubstanceData().m_Flags |= kSubstanceKeepLinkedData;
    Load(*second->m_Textures[0]);
    Load(*second);
    FramesUntilIdle();
    EXPECT_FALSE(second->IsBroken());
    EXPECT_TRUE(second->GetSubstanceData().GetLinkedData()->notOwned) << "the package's data";
    const char* const kLinkFailed = "Failed to pack substances (substanceLinkerHandleLink)";
    // No failure logged means the injected error is still armed, as no link was attempted. The
    // third material below depends on that: its link is the one that meets the error.
    EXPECT_FALSE(LoggedText(kLinkFailed));
    EXPECT_EQ(kProceduralUploadGenerated, Output(second)->GetUploadState());

    // Without bit 7 it links: the injected failure is met, and the next
    // request links it.
    ProceduralMaterial* third = LoadedMaterial(package, 1, "Rock");
    FramesUntilIdle();
    EXPECT_TRUE(LoggedText(kLinkFailed));
    ASSERT_NE(nullptr, third->GetSubstanceData().GetLinkedData()) << "the system kept pumping for the relink";
    EXPECT_FALSE(third->GetSubstanceData().GetLinkedData()->notOwned);
    EXPECT_EQ(kProceduralUploadGenerated, Output(third)->GetUploadState());
}

// A record is 68 bytes: four 16-byte slots, each with a source uid at offset 0 and a channel at
// offset 4, then a 32-bit levels flag at offset 64. Slot order is the byte order of the
// destination texel.
TEST_F(SubstanceLinkingTest, ChannelRecordsFollowUsageFormatAndAlpha)
{
    SubstanceOutputInfo output;
    output.substanceTextureUID = 5;
    output.alphaSourceUID = 6;
    struct Case
    {
        const char* name;
        int textureFormat, usageMode, alphaSource;
        bool grayscale, inverted;
        // {uid, channel} per destination slot, then the levels flag.
        std::uint32_t slots[4][2];
        std::uint32_t levels;
    };
    // The grayscale flag alone does not redirect alpha: in the first case it only makes slot 3
    // read channel 0 of output 5. Alpha source 2 switches slot 3 to output 6, using channel 3, or
    // channel 0 when that source is grayscale. The levels flag is 1 for inverted alpha and for
    // usages 3 and 4.
    const Case cases[] = {
        {"plain RGBA32", 4, 0, 0, true, false, {{5, 0}, {5, 1}, {5, 2}, {5, 0}}, 0},
        {"ARGB32 puts alpha first", 5, 0, 0, false, false, {{5, 3}, {5, 0}, {5, 1}, {5, 2}}, 0},
        {"alpha from another output", 4, 0, 2, false, false, {{5, 0}, {5, 1}, {5, 2}, {6, 3}}, 0},
        {"inverted alpha", 4, 0, 2, true, true, {{5, 0}, {5, 1}, {5, 2}, {6, 0}}, 1},
        {"usage 3", 4, 3, 0, true, false, {{5, 1}, {5, 1}, {5, 1}, {5, 0}}, 1},
        {"usage 4", 4, 4, 0, true, false, {{5, 0}, {5, 1}, {5, 2}, {5, 3}}, 1},
    };
    for (const Case& c : cases)
    {
        output.textureFormat = c.textureFormat;
        output.usageMode = c.usageMode;
        output.alphaSource = c.alphaSource;
        output.alphaSourceIsGrayscale = c.grayscale;
        output.alphaSourceIsInverted = c.inverted;
        // The buffer is left uninitialised, so the builder has to write each field that is checked
        // below; a skipped field would show up as garbage.
        std::uint8_t record[68];
        BuildOutputChannelRecord(output, record);
        for (int slot = 0; slot < 4; ++slot)
        {
            std::uint32_t uid = 0, channel = 0;
            std::memcpy(&uid, record + 16 * slot, 4);
            std::memcpy(&channel, record + 16 * slot + 4, 4);
            EXPECT_EQ(c.slots[slot][0], uid) << c.name << " slot " << slot;
            EXPECT_EQ(c.slots[slot][1], channel) << c.name << " slot " << slot;
        }
        std::uint32_t levels = 0;
        std::memcpy(&levels, record + 64, 4);
        EXPECT_EQ(c.levels, levels) << c.name;
    }
    EXPECT_EQ(7u, GetEngineFormatOfTextureFormat(33));
    // Format 5 gets engine format 0 although its alpha comes first: that order is expressed by the
    // channel slots tested above.
    EXPECT_EQ(0u, GetEngineFormatOfTextureFormat(5));
}

TEST_F(SubstanceLinkingTest, AnInputMissingFromTheLinkedDataBreaksItsMaterialUnlessItIsFixed)
{
    SubstanceSystem::Create(0);
    SubstanceArchive* package = MakePackage();
    struct Case
    {
        const char* name;
        const char* inputName;
        bool fixedSizeAndSeed;
        bool broken;
    };
    const Case cases[] = {
        {"a plain input", "gone", true, true},
        {"\"$randomseed\" without bit 5", "$randomseed", false, true},
        {"\"$randomseed\" with bit 5", "$randomseed", true, false},
        {"\"$outputsize\" with bit 5", "$outputsize", true, false},
    };
    for (const Case& c : cases)
    {
        ProceduralMaterial* material = MakeMaterial(package, 1, c.name);
        // Identifier 99 stands for an input that the linked data does not contain, so looking it
        // up after the link must fail.
        SubstanceInput vanished;
        vanished.name = c.inputName;
        vanished.internalType = 4;
        vanished.internalIdentifier = 99;
        ProceduralMaterialData& data = material->GetSubstanceData();
        // For the size case, entry 1 of the material's inputs is pointed at the unknown identifier
        // in place. Appending would leave the original entry still resolvable beside the new one.
        if (std::string(c.inputName) == "$outputsize")
            data.m_Inputs[1].internalIdentifier = 99;
        else
            data.m_Inputs.push_back(vanished);
        if (c.fixedSizeAndSeed)
            data.m_Flags |= kSubstanceFixedSizeAndSeed;
        Load(*material->m_Textures[0]);
        Load(*material);
        FramesUntilIdle();
        EXPECT_EQ(c.broken, material->IsBroken()) << c.name;
        // The log is compared with the same expectation as the broken state, so the fixed cases
        // must also stay silent, not merely survive.
        EXPECT_EQ(c.broken, Logged("Failed to pack substances (SubstanceInputDesc)", material->GetInstanceID()))
            << c.name;
    }
}

TEST_F(SubstanceLinkingTest, GeneratedOutputsAreCachedAndReadBackInsteadOfComputed)
{
    // The folder name is each hash byte in decimal, joined without padding: 0, 1, 2, 255 gives "0"
    // + "1" + "2" + "255". The second check covers all sixteen bytes, twelve zeros followed by 1,
    // 2, 3, 4.
    EXPECT_EQ("012255", GetOutputCacheFolderName(Hash128{{0, 1, 2, 255}}).substr(0, 6));
    EXPECT_EQ(std::string(12, '0') + "1234", GetOutputCacheFolderName(Hash128{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                                  1, 2, 3, 4}}));
    SubstanceSystem::Create(0);
    SubstanceArchive* package = MakePackage();
    // Readers ask for red: what they show tells whether they computed.
    auto makeCached = [&](const char* name, bool red) {
        ProceduralMaterial* material = MakeMaterial(package, 4, name);
        // Every material made here gets the same hash, whatever its name or colour, so they all
        // share one cache folder. Red is set without touching the hash, which is how a cache hit
        // can show a colour other than the one asked for.
        material->GetSubstanceData().m_Hash.bytes[0] = 7;
        if (red)
        {
            const float value[4] = {1.0f, 0.0f, 0.0f, 1.0f};
            std::memcpy(material->GetSubstanceData().m_Inputs[0].value.scalar, value, sizeof(value));
        }
        Load(*material->m_Textures[0]);
        Load(*material);
        FramesUntilIdle();
        EXPECT_EQ(kProceduralUploadGenerated, Output(material)->GetUploadState()) << name;
        return material;
    };
    // Red is the low byte: 51 is 0x33, 102 is 0x66, 153 is 0x99 and 255 is 0xFF, which together
    // read 0xFF996633.
    constexpr std::uint32_t kCachedTexel = 0xFF996633u; // (51, 102, 153, 255)
    constexpr std::uint32_t kRedTexel = 0xFF0000FFu;
    ProceduralMaterial* writer = makeCached("Writer", false);
    EXPECT_NE(0u, writer->GetSubstanceData().m_Flags & kSubstanceOutputsCached);
    const std::string folder = GetOutputCacheFolder(writer->GetSubstanceData().m_Hash);
    EXPECT_EQ("7" + std::string(15, '0'), GetLastPathNameComponent(folder));
    const std::string file = JoinPath(folder, "20.cache");
    const std::vector<char> bytes = FileBytes(file);
    const std::uint32_t chain = std::uint32_t(GetCompleteImageSize(4, 4, kTexFormatRGBA32));
    // A cache file is a 12-byte header followed by the pixels. The checks below find the width at
    // offset 0, the height at offset 2 and the pixel byte count at offset 8.
    ASSERT_EQ(chain + 12, bytes.size());
    EXPECT_EQ(4, bytes[0]);
    EXPECT_EQ(4, bytes[2]);
    std::uint32_t stored = 0;
    std::memcpy(&stored, bytes.data() + 8, 4);
    EXPECT_EQ(chain, stored);
    std::vector<std::string> names;
    std::int64_t lastUsed = 0;
    ASSERT_TRUE(ReadEntryInfo(folder, &lastUsed, &names));
    EXPECT_EQ((std::vector<std::string>{"20.cache"}), names);

    // A material of the same hash shows the file instead of computing.
    makeCached("Reader", true);
    EXPECT_EQ(kCachedTexel, FirstTexel(m_Device.textureUploads.back())) << "read from the cache";

    // Bad files are deleted and the output computed (and written) again.
    struct Case
    {
        const char* name;
        std::vector<char> bytes;
    };
    std::vector<char> longer = bytes;
    longer.push_back(0);
    std::vector<char> otherSize = bytes;
    otherSize[0] = 2; // 2 x 4 does not need the stored bytes
    // Sixteen bytes are the header plus one texel. With the length patched to 4, header and file
    // size agree (4 + 12 = 16), so only the check against the size a 4 x 4 image needs can refuse
    // the file.
    std::vector<char> shortData(bytes.begin(), bytes.begin() + 16);
    const std::uint32_t four = 4;
    std::memcpy(shortData.data() + 8, &four, 4); // length S + 12, but S is no chain of 4 x 4
    const Case cases[] = {
        {"one byte too long", longer},
        {"a size the header disagrees with", otherSize},
        {"data of the wrong size", shortData},
    };
    // Each round overwrites the file with a bad one and ends with a freshly computed good one, so
    // the cases do not depend on each other.
    for (const Case& c : cases)
    {
        WriteFileBytes(file, c.bytes);
        makeCached(c.name, true);
        EXPECT_EQ(kRedTexel, FirstTexel(m_Device.textureUploads.back())) << c.name << ": computed";
        const std::vector<char> rewritten = FileBytes(file);
        ASSERT_EQ(bytes.size(), rewritten.size()) << c.name << ": written again";
        // Offset 12 is the first pixel byte. It was 0x33 in the writer's file and is 0xFF for red,
        // so the file holds the new result. The cast makes the comparison work where char is
        // signed.
        EXPECT_EQ(char(0xFF), rewritten[12]) << c.name;
    }
}
