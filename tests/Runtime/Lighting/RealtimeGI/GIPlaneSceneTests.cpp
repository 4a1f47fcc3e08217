/*
 * Checks the files that the GI scene writer makes for a small plane scene, by reading them back
 * through the readers and solving with the result. The fixture writes the scene into an in-memory
 * style path and keeps its identifiers, from which the tests build file names. One test runs a
 * table of file kinds over whole, cut and corrupted bytes; another feeds three of the files to the
 * CPU solver and compares the output with a formula. The remaining tests check file sizes and
 * names, and that the scene mapping leads to the same systems and files.
 */
#include "Platform/Enlighten/CpuSystem.h"
#include "Platform/Enlighten/GeoData.h"
#include "Runtime/Lighting/RealtimeGI/OrvixGeoStream.h"
#include "Tools/GISceneWriter/GISceneWriter.h"
#include "tests/Runtime/Lighting/RealtimeGI/GIFileTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace Enlighten;

namespace
{
class GIPlaneSceneFiles : public GIFileStream
{
protected:
    void SetUp() override
    {
        GIFileStream::SetUp();
        ASSERT_TRUE(WriteGIPlaneScene("gi:/scene"));
        m_Scene = GetGIPlaneScene();
    }
    std::string Path(const Geo::GeoGuid& id, const char* extension)
    {
        return "gi:/scene/" + MakeGISceneFileName(id, extension);
    }
    // Reads one kind from a file through the stream; the reader's error.
    template <class T>
    GeoReadError Read(const std::string& path, T* (*read)(Geo::IGeoStream&, GeoReadError*),
                      void (*release)(T*), T** keep = nullptr)
    {
        // The file and stream are made anew for each call, so a read starts at the first byte.
        // With `keep` the block passes to the caller, who must release it; otherwise it is
        // released here, also after a failed read, so `release` gets whatever the reader returned.
        FileAccessor file;
        EXPECT_TRUE(file.Open(path.c_str(), kFileModeRead)) << path;
        OrvixGeoStream stream(file);
        GeoReadError error = kGeoReadOK;
        T* block = read(stream, &error);
        if (keep != nullptr)
            *keep = block;
        else
            release(block);
        return error;
    }
    GIPlaneScene m_Scene;
};

// Each kind's file and reader, run on the bytes at `path`.
struct KindFile
{
    const char* extension;
    // Chooses which identifier names the file: the scene's probe set or one of its systems.
    bool probeSet;
    // A plain function pointer, so the table's lambdas must stay free of captures; the fixture
    // comes in as an argument instead.
    GeoReadError (*read)(GIPlaneSceneFiles&, const std::string&);
};
} // namespace

class GIPlaneSceneKinds : public GIPlaneSceneFiles
{
public:
    GeoReadError ReadKind(const KindFile& kind, const std::string& path)
    {
        return kind.read(*this, path);
    }
    // Lets the table's lambdas, which are not members, reach the protected Read. The downcast
    // holds only when the running fixture is a GIPlaneSceneKinds, so tests that use the table must
    // be declared with that class.
    template <class T>
    static GeoReadError Run(GIPlaneSceneFiles& self, const std::string& path,
                            T* (*read)(Geo::IGeoStream&, GeoReadError*), void (*release)(T*))
    {
        return static_cast<GIPlaneSceneKinds&>(self).Read(path, read, release);
    }
};

namespace
{
// The test below tells the kinds apart by letters of `extension`, so a new or renamed entry needs
// its conditions there checked too.
const KindFile kKindFiles[] = {
    {"iws.neo", false,
     [](GIPlaneSceneFiles& f, const std::string& p)
     { return GIPlaneSceneKinds::Run(f, p, &ReadInputWorkspace, &ReleaseInputWorkspace); }},
    {"vis", false,
     [](GIPlaneSceneFiles& f, const std::string& p) {
         return GIPlaneSceneKinds::Run(f, p, &ReadClusteredVisibility, &ReleaseClusteredVisibility);
     }},
    {"rsc.neo", false,
     [](GIPlaneSceneFiles& f, const std::string& p)
     { return GIPlaneSceneKinds::Run(f, p, &ReadRadiosityCore, &ReleaseRadiosityCore); }},
    {"taw", false,
     [](GIPlaneSceneFiles& f, const std::string& p)
     {
         return GIPlaneSceneKinds::Run(f, p, &ReadTextureAlbedoWorkspace,
                                       &ReleaseTextureAlbedoWorkspace);
     }},
    {"rpc.neo", true,
     [](GIPlaneSceneFiles& f, const std::string& p)
     { return GIPlaneSceneKinds::Run(f, p, &ReadProbeSetCore, &ReleaseProbeSetCore); }},
};
} // namespace

TEST_F(GIPlaneSceneKinds, EveryGeneratedFileReadsBackAndNoCutOrCorruptedOneDoes)
{
    for (const KindFile& kind : kKindFiles)
    {
        const std::string path =
            Path(kind.probeSet ? m_Scene.probeSet : m_Scene.systems[1], kind.extension);
        EXPECT_EQ(ReadKind(kind, path), kGeoReadOK) << path;
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(bytes, path.c_str()));
        // Runs from the empty file to one byte short of the whole, so every proper prefix must be
        // reported as truncated and not as some other error.
        for (std::size_t length = 0; length < bytes.size(); ++length)
        {
            ASSERT_TRUE(WriteWholeFile(bytes.data(), length, "gi:/cut"));
            EXPECT_EQ(ReadKind(kind, "gi:/cut"), kGeoReadTruncated)
                << kind.extension << " cut at " << length;
        }
        // Every 4-byte word set to all ones: refused unless it is an identifier.
        const std::size_t firstWord =
            kind.extension[1] == 's' || kind.probeSet ? 16 : 0; // the cores lead with theirs
        // `firstWord` is a byte offset, not a word index: 16 for "rsc.neo" and "rpc.neo", 0 for
        // the other kinds. Whole words are overwritten, which relies on file lengths that are
        // multiples of four.
        for (std::size_t word = 0; word * 4 < bytes.size(); ++word)
        {
            std::string corrupted = bytes;
            for (int i = 0; i < 4; ++i)
                corrupted[word * 4 + i] = char(0xFF);
            ASSERT_TRUE(WriteWholeFile(corrupted.data(), corrupted.size(), "gi:/corrupted"));
            const GeoReadError error = ReadKind(kind, "gi:/corrupted");
            // An identifier may hold any bits, so all ones must still read. In the two cores it
            // fills bytes 0 to 15, words 0 to 3; in "iws.neo" it follows two other words, so it is
            // words 2 to 5.
            const bool identifier =
                (word * 4 < firstWord) ||
                (firstWord == 0 && kind.extension[0] == 'i' && word >= 2 && word < 6);
            // 0xFFFFFFFF is "none" in the core's and workspace's texel tables.
            const bool noneAllowed = (kind.extension[0] == 'r' && !kind.probeSet && word >= 10) ||
                                     (kind.extension[0] == 't' && word >= 5);
            // The "none" tables start at byte 40 (word 10) of the radiosity core and byte 20 (word
            // 5) of the albedo workspace. From there to the end of the file the value must be
            // accepted, and a refusal fails the test as well.
            if (identifier || noneAllowed)
                EXPECT_EQ(error, kGeoReadOK) << kind.extension << " word " << word;
            else
                EXPECT_NE(error, kGeoReadOK) << kind.extension << " word " << word;
        }
    }
}

TEST_F(GIPlaneSceneKinds, TheSolverOnTheGeneratedPlaneEqualsTheFormula)
{
    // Each Read below is given one of these addresses, so the blocks belong to the test and are
    // released at its end, after the solver's last use.
    RadiosityCore* core = nullptr;
    InputWorkspace* input = nullptr;
    ClusteredVisibility* visibility = nullptr;
    ASSERT_EQ(
        Read(Path(m_Scene.systems[0], "rsc.neo"), &ReadRadiosityCore, &ReleaseRadiosityCore, &core),
        kGeoReadOK);
    ASSERT_EQ(Read(Path(m_Scene.systems[0], "iws.neo"), &ReadInputWorkspace, &ReleaseInputWorkspace,
                   &input),
              kGeoReadOK);
    ASSERT_EQ(Read(Path(m_Scene.systems[0], "vis"), &ReadClusteredVisibility,
                   &ReleaseClusteredVisibility, &visibility),
              kGeoReadOK);
    CpuSystem system(core, input, visibility);
    ASSERT_TRUE(system.IsConsistent());
    EXPECT_EQ(system.GetId(), m_Scene.systems[0]);

    std::uint32_t width = 0, height = 0;
    GetTextureAlbedoSize(*core, width, height);
    const float albedoColour[4] = {0.5f, 0.25f, 1.0f, 1.0f};
    std::vector<float> albedo;
    for (std::uint32_t i = 0; i < width * height; ++i)
        albedo.insert(albedo.end(), albedoColour, albedoColour + 4);
    system.SetAlbedoData({albedo.data(), nullptr});
    // Eight bytes more than a row of RGBA8 texels, so a solver that steps by width instead of
    // pitch puts rows in the wrong place. The 0xEE fill shows whether the padding was written.
    const std::uint32_t pitch = core->outputWidth * 4 + 8;
    std::vector<std::uint8_t> output(pitch * core->outputHeight, 0xEE);
    system.SetOutput(kOutputIrradiance, output.data(), pitch);

    InputLight sun;
    // The direction has unit length (0.36 + 0.64 = 1) and points down, away from the light.
    // Against a normal of (0, 1, 0) its negation gives 0.8.
    sun.direction[0] = -0.6f;
    sun.direction[1] = -0.8f;
    sun.colour[0] = 1.0f;
    sun.colour[1] = 0.5f;
    sun.colour[2] = 0.25f;
    const float environment[3] = {0.125f, 0.25f, 0.0625f};
    ASSERT_TRUE(SolveSystem(system, &sun, 1, environment));

    // Every normal is up: n.l = 0.8 at every texel.
    std::uint8_t texel[4] = {255, 255, 255, 255};
    // The same sum for green is 0.25 x (0.25 + 0.5 x 0.8) = 0.1625 and for blue 1 x (0.0625 + 0.25
    // x 0.8) = 0.2625. Alpha is left at 255.
    for (int c = 0; c < 3; ++c)
        texel[c] = ToUnorm8(albedoColour[c] * (environment[c] + sun.colour[c] * 0.8f));
    EXPECT_EQ(texel[0], 118); // 0.5 x (0.125 + 0.8) x 255 = 117.9, worked by hand
    for (std::uint32_t y = 0; y < core->outputHeight; ++y)
    {
        for (std::uint32_t x = 0; x < core->outputWidth; ++x)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(output[y * pitch + x * 4 + c], texel[c])
                    << x << "," << y << " channel " << c;
        EXPECT_EQ(output[y * pitch + core->outputWidth * 4], 0xEE); // the row's padding
    }
    ReleaseRadiosityCore(core);
    ReleaseInputWorkspace(input);
    ReleaseClusteredVisibility(visibility);
}

TEST_F(GIPlaneSceneKinds, TheSceneHasItsEngineSideFilesWithTheEcmGridAtTwiceTheAlbedoSize)
{
    std::string grid;
    ASSERT_TRUE(ReadWholeFile(grid, Path(m_Scene.systems[0], "ecm").c_str()));
    // An 8-byte header, then 8 x 8 values of 4 bytes: 264 bytes in all.
    ASSERT_EQ(grid.size(), 8u + 8 * 8 * 4);
    // The header holds the two dimensions, at bytes 0 and 4.
    EXPECT_EQ(grid[0], 8);
    EXPECT_EQ(grid[4], 8);
    std::string normals;
    ASSERT_TRUE(ReadWholeFile(normals, Path(m_Scene.systems[1], "rnt").c_str()));
    // The normals have 4 x 4 entries, half the grid's size on each side: 8 + 64 = 72 bytes.
    EXPECT_EQ(normals.size(), 8u + 4 * 4 * 4);
    // The folder is the first two hex digits of the name, and the name is the identifier's 32
    // digits; the two literals join into one string.
    EXPECT_EQ(MakeGISceneFileName(m_Scene.systems[0], "vis"), "ef/efcdab8967452301"
                                                              "1111111111111111.vis");
}

TEST_F(GIPlaneSceneFiles, TheSceneMappingPlacesEachSystemInTheAtlasAndNamesItsFiles)
{
    EnlightenSceneMapping mapping;
    const InstanceID renderers[GIPlaneScene::kSystemCount] = {InstanceID(7001), InstanceID(7002)};
    MakeGIPlaneSceneMapping(mapping, renderers);
    // Must pass before the lookups below, since a mapping that fails validation is cleared.
    ASSERT_TRUE(mapping.ValidateOrClear());
    ASSERT_EQ(mapping.GetSystemCount(), GIPlaneScene::kSystemCount);
    ASSERT_EQ(mapping.GetAtlasCount(), 1);
    // The two systems lie side by side: at scale 0.5, system 1 takes x from 0.5 to 1 and system 0
    // from 0 to 0.5, both with y from 0 to 0.5.
    const float offsets[GIPlaneScene::kSystemCount] = {0.0f, 0.5f};
    for (int i = 0; i < GIPlaneScene::kSystemCount; ++i)
    {
        SCOPED_TRACE(i);
        const Hash128 hash = mapping.GetSystemHashForRenderer(renderers[i]);
        EXPECT_EQ(hash, GetGISceneHash(m_Scene.systems[i]));
        std::string core;
        EXPECT_TRUE(ReadWholeFile(core, Path(m_Scene.systems[i], "rsc.neo").c_str()))
            << "the mapping names the written files";
        const EnlightenRendererInformation* record = mapping.FindRenderer(renderers[i]);
        ASSERT_NE(record, nullptr);
        const EnlightenSystemAtlasInformation* atlas = mapping.FindAtlasBySystemHash(hash);
        ASSERT_NE(atlas, nullptr);
        EXPECT_EQ(atlas->atlasHash.bytes[0], kGIPlaneAtlasHashByte);
        const Vector4f st = mapping.GetLightmapST(atlas, *record);
        EXPECT_EQ(st.x, 0.5f);
        EXPECT_EQ(st.y, 0.5f);
        EXPECT_EQ(st.z, offsets[i]);
        EXPECT_EQ(st.w, 0.0f);
    }
}
