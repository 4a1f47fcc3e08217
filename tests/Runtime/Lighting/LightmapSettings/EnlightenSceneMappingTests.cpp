// The real-time GI scene mapping: look-ups, scene append and removal with the
// index shifts they make, terrain chunks, and the check of loaded indices.
#include "LightmapSettingsTestSupport.h"

namespace
{
// Checks the look-ups and index upkeep of EnlightenSceneMapping on small mappings from
// MakeMapping, in which system i owns one renderer, one atlas and the hash byte hashSeed + i, so
// expected values follow from the arguments. HashOf builds the matching key by setting the first
// byte. Records enter through SetData or AppendScene, are read back through the look-ups, and
// leave through RemoveScene or a failed ValidateOrClear. Each test builds its own mappings, so no
// state passes between them.
Hash128 HashOf(std::uint8_t first)
{
    Hash128 hash;
    hash.bytes[0] = first;
    return hash;
}

TEST(EnlightenSceneMapping, LookupsAnswerRecordsOrNothing)
{
    // Renderers 100 to 102 belong to systems 0 to 2, whose input hashes start with the bytes 10 to
    // 12.
    EnlightenSceneMapping mapping = MakeMapping(3, 100, 10);
    ASSERT_NE(nullptr, mapping.FindRenderer(101));
    EXPECT_EQ(1, mapping.FindRenderer(101)->systemId);
    EXPECT_EQ(nullptr, mapping.FindRenderer(99));
    EXPECT_EQ(HashOf(12), mapping.GetSystemHashForRenderer(102));
    EXPECT_TRUE(mapping.GetSystemHashForRenderer(7).IsZero());
    EXPECT_EQ(2, mapping.FindSystemIndexByHash(HashOf(12)));
    EXPECT_EQ(-1, mapping.FindSystemIndexByHash(HashOf(99)));
    EXPECT_EQ(&mapping.GetSystemAtlases()[1], mapping.FindAtlasBySystemHash(HashOf(11)));
    EXPECT_EQ(nullptr, mapping.FindAtlasBySystemHash(HashOf(99)));
    EXPECT_EQ(nullptr, mapping.GetAtlasOfSystem(nullptr));
    EXPECT_EQ(&mapping.GetRenderers()[2], mapping.GetFirstRendererOfSystem(2));
    EXPECT_EQ(nullptr, mapping.GetFirstRendererOfSystem(3));
    EXPECT_EQ(1, mapping.GetRendererCountOfSystem(0));
    EXPECT_EQ(0, mapping.GetRendererCountOfSystem(-1));
    EXPECT_EQ(nullptr, mapping.GetRenderer(3));
    EXPECT_EQ(2, mapping.GetRendererSystemIndex(2));
    // An index outside the renderers answers 0, which is also a valid system index, so this result
    // alone does not tell a caller that the renderer is missing.
    EXPECT_EQ(0, mapping.GetRendererSystemIndex(-1));
    dynamic_array<Hash128> radiosity(kMemTempAlloc);
    mapping.CollectRadiositySystemHashes(radiosity);
    ASSERT_EQ(3u, radiosity.size());
    // MakeMapping puts the radiosity hash in byte 1 and the input hash in byte 0, so a 12 here
    // proves that the radiosity hashes were collected, in system order.
    EXPECT_EQ(12, radiosity[2].bytes[1]);
}

TEST(EnlightenSceneMapping, LookupKeepsTheFirstOfTwoRecordsForOneRenderer)
{
    dynamic_array<EnlightenRendererInformation> renderers(kMemTempAlloc);
    for (int system : {0, 1, 0})
    {
        EnlightenRendererInformation record;
        record.renderer.instanceID = system == 1 ? 5 : 9;
        record.systemId = system;
        renderers.push_back(record);
    }
    // Records 0 and 2 both name renderer 9 but now differ in system, 0 against 1, so which record
    // wins matters to a caller.
    renderers[2].systemId = 1;
    EnlightenSceneMapping mapping = MakeMapping(2, 0);
    mapping.SetData(renderers, mapping.GetSystems(), mapping.GetSystemAtlases(), mapping.GetTerrainChunks());
    EXPECT_EQ(&mapping.GetRenderers()[0], mapping.FindRenderer(9));
    EXPECT_EQ(&mapping.GetRenderers()[1], mapping.FindRenderer(5));
}

TEST(EnlightenSceneMapping, AppendOffsetsEveryIndexAndRemovalShiftsTheLaterScenesBack)
{
    EnlightenSceneMapping mapping = MakeMapping(2, 100);
    // The two systems already present get a range of their own, {7, 0, 2}, so the appended scenes
    // become the second and third ranges.
    mapping.ResetSceneRanges(7);
    mapping.AppendScene(8, MakeMapping(1, 200, 20));
    mapping.AppendScene(9, MakeMapping(2, 300, 30));

    ASSERT_EQ(5, mapping.GetSystemCount());
    const auto& systems = mapping.GetSystems();
    // Appended records arrive numbered from 0 and are raised by what was there before: scene 8 by
    // 2, scene 9 by 2 + 1 = 3. The last system's atlas 1 therefore becomes 4, and renderer 300
    // moves from system 0 to 3.
    EXPECT_EQ(2u, systems[2].rendererIndex);
    EXPECT_EQ(4, systems[4].atlasIndex);
    EXPECT_EQ(3, mapping.GetRenderers()[3].systemId);
    EXPECT_EQ(3, mapping.GetSystemAtlases()[3].firstSystemId);
    ASSERT_EQ(3u, mapping.GetTerrainChunks().size());
    EXPECT_EQ(3, mapping.GetTerrainChunks()[2].firstSystemId);
    const auto& ranges = mapping.GetSceneRanges();
    ASSERT_EQ(3u, ranges.size());
    EXPECT_EQ(8, ranges[1].sceneHandle);
    EXPECT_EQ(2, ranges[1].firstIndex);
    EXPECT_EQ(1, ranges[1].count);
    EXPECT_EQ(3, mapping.FindRenderer(300)->systemId) << "the look-up is rebuilt";

    // Removing the middle scene: one atlas goes, later atlases move down by one.
    const EnlightenSceneMapping::Removal removal = mapping.RemoveScene(mapping.FindSceneRange(8));
    // The removed range was {8, 2, 1}. firstIndexAfter is 2 + 1 = 3 in the numbering before the
    // removal, so a holder of old indices adds the shift to those from 3 upwards and leaves
    // smaller ones alone.
    EXPECT_EQ(3, removal.firstIndexAfter);
    EXPECT_EQ(-1, removal.shift);
    ASSERT_EQ(4, mapping.GetSystemCount());
    EXPECT_EQ(nullptr, mapping.FindRenderer(200));
    EXPECT_EQ(2, mapping.FindRenderer(300)->systemId);
    EXPECT_EQ(2u, mapping.GetSystems()[2].rendererIndex);
    EXPECT_EQ(3, mapping.GetSystems()[3].atlasIndex);
    EXPECT_EQ(2, mapping.GetSystemAtlases()[2].firstSystemId);
    ASSERT_EQ(2u, mapping.GetTerrainChunks().size());
    EXPECT_EQ(2, mapping.GetTerrainChunks()[1].firstSystemId);
    EXPECT_EQ(2, mapping.GetSceneRanges()[1].firstIndex);
    // The shifted indices still have to lie inside the shortened arrays, which the loader's own
    // check confirms.
    EXPECT_TRUE(mapping.ValidateOrClear());

    // The last range shifts nothing.
    const EnlightenSceneMapping::Removal last = mapping.RemoveScene(mapping.FindSceneRange(9));
    EXPECT_EQ(-1, last.firstIndexAfter);
    EXPECT_EQ(0, last.shift);
    EXPECT_EQ(2, mapping.GetSystemCount());
}

TEST(EnlightenSceneMapping, SceneRangeHelpers)
{
    dynamic_array<SceneRange> ranges(kMemTempAlloc);
    SetSingleSceneRange(4, 0, ranges);
    EXPECT_TRUE(ranges.empty()) << "a count of 0 leaves the ranges";
    AddSceneRange(3, 0, 2, ranges);
    AddSceneRange(5, 2, 1, ranges);
    EXPECT_EQ(1, FindSceneRangeIndex(ranges, 5));
    EXPECT_EQ(-1, FindSceneRangeIndex(ranges, 6));
    // The two ranges added above are replaced by one that starts at 0, not extended.
    SetSingleSceneRange(4, 6, ranges);
    ASSERT_EQ(1u, ranges.size());
    EXPECT_EQ(4, ranges[0].sceneHandle);
    EXPECT_EQ(6, ranges[0].count);

    EnlightenSceneMapping empty;
    empty.ResetSceneRanges(4);
    EXPECT_TRUE(empty.GetSceneRanges().empty());
}

TEST(EnlightenSceneMapping, TerrainChunksAndScaleOffsets)
{
    // Four systems on one 2 x 2 terrain grid; renderer 100 is the terrain.
    EnlightenSceneMapping mapping = MakeMapping(4, 100);
    dynamic_array<EnlightenTerrainChunksInformation> grid(kMemTempAlloc);
    grid.push_back(EnlightenTerrainChunksInformation{0, 2, 2});
    mapping.SetData(mapping.GetRenderers(), mapping.GetSystems(), mapping.GetSystemAtlases(), grid);

    TerrainChunkLocation location;
    // Renderer 102 belongs to system 2, and the grid starts at system 0, so its chunk is 2 - 0 =
    // 2.
    ASSERT_TRUE(mapping.FindTerrainChunk(102, location));
    EXPECT_EQ(2, location.chunkIndex);
    EXPECT_FALSE(mapping.FindTerrainChunk(99, location));
    int x = 0;
    int y = 0;
    // HashOf(4) is system 3, in column 1 and row 1 counted from 0; the 2 and 2 returned match the
    // grid's dimensions instead.
    EXPECT_TRUE(mapping.FindTerrainChunkByHash(HashOf(4), x, y));
    EXPECT_EQ(2, x);
    EXPECT_EQ(2, y);
    Vector4f uvst;
    // Scale is 1 / 2 on each axis, and the offset is the cell, 3 % 2 = 1 and 3 / 2 = 1, times that
    // scale.
    ASSERT_TRUE(mapping.GetTerrainChunkUVST(100, HashOf(4), uvst));
    EXPECT_EQ(Vector4f(0.5f, 0.5f, 0.5f, 0.5f), uvst);
    EXPECT_FALSE(mapping.GetTerrainChunkUVST(100, HashOf(9), uvst));

    EnlightenRendererInformation record = mapping.GetRenderers()[1];
    record.dynamicLightmapSTInSystem = Vector4f(0.5f, 0.25f, 0.125f, 0.0625f);
    const Vector4f own(2.0f, 4.0f, 0.5f, 0.25f);
    // The renderer's own scale and offset are undone first. Scale: 0.5 / 2 = 0.25 and 0.25 / 4 =
    // 0.0625. Offset: 0.125 - 0.5 * 0.25 = 0 and 0.0625 - 0.25 * 0.0625 = 0.046875.
    EXPECT_EQ(Vector4f(0.25f, 0.0625f, 0.0f, 0.046875f),
              EnlightenSceneMapping::ComputeRendererDynamicLightmapST(&own, record));
    EXPECT_EQ(record.dynamicLightmapSTInSystem, EnlightenSceneMapping::ComputeRendererDynamicLightmapST(nullptr, record));

    EnlightenSystemInformation placed = mapping.GetSystems()[1];
    placed.atlasOffsetX = 16;
    placed.atlasOffsetY = 32;
    dynamic_array<EnlightenSystemInformation> systems = mapping.GetSystems();
    systems[1] = placed;
    mapping.SetData(mapping.GetRenderers(), systems, mapping.GetSystemAtlases(), grid);
    const EnlightenSystemAtlasInformation* atlas = mapping.GetAtlasOfSystem(&mapping.GetSystems()[1]);
    // The system's place in its 64 wide atlas is added to the offset: 0.125 + 16 / 64 = 0.375 and
    // 0.0625 + 32 / 64 = 0.5625. The scale stays as it is.
    EXPECT_EQ(Vector4f(0.5f, 0.25f, 0.375f, 0.5625f), mapping.GetLightmapST(atlas, record));
    EXPECT_EQ(record.dynamicLightmapSTInSystem, mapping.GetLightmapST(nullptr, record));
}

TEST(EnlightenSceneMapping, IndicesOutsideTheArraysClearTheMapping)
{
    SceneLogCapture log;
    struct Case
    {
        const char* field;
        void (*corrupt)(dynamic_array<EnlightenRendererInformation>&, dynamic_array<EnlightenSystemInformation>&,
                        dynamic_array<EnlightenSystemAtlasInformation>&,
                        dynamic_array<EnlightenTerrainChunksInformation>&);
    };
    // Each case breaks one index of a valid two-system mapping. The value 2 is the first one past
    // the end. The size 0xFFFFFFFF added to rendererIndex 1 wraps to 0 in 32 bits, so the range
    // check must not rely on a plain 32-bit sum.
    const Case cases[] = {
        {"systemId", [](auto& r, auto&, auto&, auto&) { r[0].systemId = 2; }},
        {"rendererIndex + rendererSize", [](auto&, auto& s, auto&, auto&) { s[1].rendererSize = 0xFFFFFFFFu; }},
        {"atlasIndex", [](auto&, auto& s, auto&, auto&) { s[0].atlasIndex = -1; }},
        {"firstSystemId", [](auto&, auto&, auto& a, auto&) { a[1].firstSystemId = 2; }},
        {"firstSystemId", [](auto&, auto&, auto&, auto& c) { c[0].firstSystemId = 5; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.field);
        EnlightenSceneMapping source = MakeMapping(2, 10);
        // Plain auto makes copies here, so the corruption reaches only the arrays passed to
        // SetData below.
        auto renderers = source.GetRenderers();
        auto systems = source.GetSystems();
        auto atlases = source.GetSystemAtlases();
        auto chunks = source.GetTerrainChunks();
        c.corrupt(renderers, systems, atlases, chunks);
        EnlightenSceneMapping mapping;
        mapping.SetData(renderers, systems, atlases, chunks);
        const int before = log.CountContaining(c.field);
        EXPECT_FALSE(mapping.ValidateOrClear());
        // The log is shared by the loop and two cases report firstSystemId, hence the comparison
        // with the count taken just before.
        EXPECT_EQ(before + 1, log.CountContaining(c.field));
        // One bad index discards the whole mapping, including the renderer look-up, rather than
        // just the record at fault.
        EXPECT_EQ(0, mapping.GetSystemCount());
        EXPECT_TRUE(mapping.GetRenderers().empty());
        EXPECT_EQ(nullptr, mapping.FindRenderer(10));
    }
}
} // namespace
