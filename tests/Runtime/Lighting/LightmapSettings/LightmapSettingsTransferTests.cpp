// The serialized form of LightmapSettings against hand-written fixtures, its
// type tree and reference order, and the conversions of older versions.
#include "LightmapSettingsTestSupport.h"

#include "Runtime/Core/Transfer/Kinds/GenerateIDFunctor.h"
#include "Runtime/Core/Transfer/TypeTree/TypeTree.h"
#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"
#include "tests/Runtime/Services/Time/TransferTestSupport.h"
#include "tests/Support/HexFixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Fills a LightmapSettings with known values, writes it, and compares the bytes and each reader's
// result with stored fixtures. SetFixtureValues and ExpectFixtureValues form a pair: the first
// sets the values that the hex files hold, the second checks a sample of them on whichever object
// a reader filled, so a changed value must change in both and in the fixtures. The remaining tests
// inspect the generated type tree, record the order in which references are visited, feed older
// layouts through the converting reader, and corrupt one index in otherwise good bytes.
void SetFixtureValues(LightmapSettings& s)
{
    EnlightenRendererInformation renderer;
    // Powers of two have exact float forms, so the check after reading can compare for equality
    // without a tolerance.
    renderer.dynamicLightmapSTInSystem = Vector4f(0.5f, 0.25f, 0.125f, 0.0625f);
    EnlightenSystemInformation system;
    system.rendererSize = 1;
    system.atlasOffsetX = 8;
    system.atlasOffsetY = 16;
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = 64;
    // The four hashes take consecutive runs, 0x01 to 0x10, 0x11 to 0x20, 0x21 to 0x30 and 0x31 to
    // 0x40. No byte repeats, so a swapped hash or a reversed byte order shows up in the
    // comparison.
    for (std::uint8_t i = 0; i < 16; ++i)
    {
        renderer.instanceHash.bytes[i] = static_cast<std::uint8_t>(0x01 + i);
        system.inputSystemHash.bytes[i] = static_cast<std::uint8_t>(0x11 + i);
        system.radiositySystemHash.bytes[i] = static_cast<std::uint8_t>(0x21 + i);
        atlas.atlasHash.bytes[i] = static_cast<std::uint8_t>(0x31 + i);
    }
    dynamic_array<EnlightenRendererInformation> renderers(kMemTempAlloc);
    renderers.push_back(renderer);
    dynamic_array<EnlightenSystemInformation> systems(kMemTempAlloc);
    systems.push_back(system);
    dynamic_array<EnlightenSystemAtlasInformation> atlases(kMemTempAlloc);
    atlases.push_back(atlas);
    dynamic_array<EnlightenTerrainChunksInformation> chunks(kMemTempAlloc);
    chunks.push_back(EnlightenTerrainChunksInformation{0, 1, 1});
    // The four arrays go in together because their records refer to each other by index: with one
    // system stored, the renderer's system index has to be 0.
    s.GetEnlightenSceneMapping().SetData(renderers, systems, atlases, chunks);
    dynamic_array<LightmapData> lightmaps(kMemTempAlloc);
    lightmaps.resize(2);
    s.SetLightmaps(lightmaps);
    s.SetLightmapsMode(2);
    GISettings& gi = s.GetGISettings();
    gi.m_BounceScale = 2.0f;
    gi.m_IndirectOutputScale = 0.5f;
    gi.m_AlbedoBoost = 1.5f;
    gi.m_TemporalCoherenceThreshold = 0.75f;
    gi.m_EnvironmentLightingMode = 1;
    // Only the baked switch is changed. The realtime one keeps its initial true, so the two
    // neighbouring bools differ and a mix-up between them is noticed.
    gi.m_EnableBakedLightmaps = false;
    // 50 differs from the 25 that a fresh object holds, so the check proves that the value was
    // really read.
    s.SetRuntimeCPUUsage(50);
}

void ExpectFixtureValues(const LightmapSettings& s)
{
    const EnlightenSceneMapping& mapping = s.GetEnlightenSceneMapping();
    // The sizes are asserted before element 0 is touched. A failed ASSERT leaves this helper only;
    // the calling test carries on with its next statement.
    ASSERT_EQ(1u, mapping.GetRenderers().size());
    EXPECT_EQ(Vector4f(0.5f, 0.25f, 0.125f, 0.0625f), mapping.GetRenderers()[0].dynamicLightmapSTInSystem);
    // The last byte of the run that starts at 0x01: 0x01 + 15 = 0x10.
    EXPECT_EQ(0x10, mapping.GetRenderers()[0].instanceHash.bytes[15]);
    ASSERT_EQ(1, mapping.GetSystemCount());
    EXPECT_EQ(16, mapping.GetSystems()[0].atlasOffsetY);
    EXPECT_EQ(0x30, mapping.GetSystems()[0].radiositySystemHash.bytes[15]);
    ASSERT_EQ(1, mapping.GetAtlasCount());
    EXPECT_EQ(64, mapping.GetSystemAtlases()[0].atlasSize);
    ASSERT_EQ(1u, mapping.GetTerrainChunks().size());
    EXPECT_EQ(1, mapping.GetTerrainChunks()[0].numChunksInY);
    // The fixture's renderer has no object reference set, so its record is found under the null
    // ID.
    EXPECT_NE(nullptr, mapping.FindRenderer(kInstanceIDNone)) << "the look-up is rebuilt after reading";
    EXPECT_EQ(2u, s.GetLightmaps().size());
    EXPECT_EQ(2, s.GetLightmapsMode());
    const GISettings& gi = s.GetGISettings();
    EXPECT_EQ(2.0f, gi.m_BounceScale);
    EXPECT_EQ(0.5f, gi.m_IndirectOutputScale);
    EXPECT_EQ(1.5f, gi.m_AlbedoBoost);
    EXPECT_EQ(0.75f, gi.m_TemporalCoherenceThreshold);
    EXPECT_EQ(1u, gi.m_EnvironmentLightingMode);
    EXPECT_FALSE(gi.m_EnableBakedLightmaps);
    EXPECT_TRUE(gi.m_EnableRealtimeLightmaps);
    EXPECT_EQ(50, s.GetRuntimeCPUUsage());
}

// Records the instance IDs in the order the remapping pass visits them.
class VisitRecorder : public GenerateIDFunctor
{
public:
    // Handing back the same ID makes the pass a pure observation: the references in the visited
    // object keep their values.
    std::int32_t GenerateInstanceID(std::int32_t instanceID, TransferMetaFlags) override
    {
        visited.push_back(instanceID);
        return instanceID;
    }
    std::vector<std::int32_t> visited;
};

// Older stored layouts, as far as the conversions need them.
struct GISettingsVersion1
{
    float bounce = 3.0f;
    bool dynamicEnvironment = true;
    // Decides whether the switch appears in the generated type tree at all. It has to agree with
    // the bytes given to the reader, or the fields after it would be read from the wrong offset.
    bool storeDynamicEnvironment = true;

    static const char* GetTypeString() { return "GISettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The current settings are at version 2, so a 1 in the stored tree is what marks this
        // layout as an old one.
        transfer.SetVersion(1);
        transfer.Transfer(bounce, "m_BounceScale");
        if (storeDynamicEnvironment)
            transfer.Transfer(dynamicEnvironment, "m_DynamicEnv");
        // After the one-byte switch this pads to the next multiple of four. Without the switch the
        // float already ends on such a boundary and no bytes are added.
        transfer.Align();
    }
};

// Supplies a shape, not data: the test builds a type tree from it and writes the stored bytes by
// hand, so the initial values of mode and bounce here do not reach the reader. The type and field
// names must equal those of the real class, since the converting reader matches stored fields by
// name.
struct OlderLightmapSettings
{
    int version = 3;
    std::int32_t mode = 2;
    GISettingsVersion1 gi;

    static const char* GetTypeString() { return "LightmapSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(mode, "m_LightmapsMode");
        transfer.Align();
        transfer.Transfer(gi, "m_GISettings");
    }
};

// Each reader fills a fresh object. Reusing one would let values left by an earlier read satisfy
// the checks of a later one.
TEST_F(LightmapSettingsTest, Version5MatchesItsFixturesInEveryReader)
{
    const std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/LightmapSettingsV5.hex");
    const std::vector<std::uint8_t> bigEndian = ReadHexFixture("Fixtures/LightmapSettingsV5BigEndian.hex");
    ASSERT_EQ(248u, fixture.size());
    ASSERT_EQ(fixture.size(), bigEndian.size());
    LightmapSettings& written = MakeSettings();
    SetFixtureValues(written);
    // The writer is checked first, so the fixture is known to describe exactly the values set
    // above before the readers are judged by it.
    EXPECT_EQ(fixture, Written(written));

    LightmapSettings& plain = MakeSettings();
    ASSERT_TRUE(ReadPlain(plain, fixture));
    ExpectFixtureValues(plain);
    LightmapSettings& swapped = MakeSettings();
    ASSERT_TRUE(ReadSwapped(swapped, bigEndian));
    ExpectFixtureValues(swapped);

    TypeTree tree;
    // One tree serves both byte orders, because it describes fields and not their encoding. The
    // byte order is given separately, through the swap flag on the second converting read.
    GenerateTypeTree(written, tree, kTransferNoFlags);
    LightmapSettings& converted = MakeSettings();
    ReadConverting(converted, tree, fixture);
    ExpectFixtureValues(converted);
    LightmapSettings& convertedSwapped = MakeSettings();
    ReadConverting(convertedSwapped, tree, bigEndian, kTransferSwapEndianness);
    ExpectFixtureValues(convertedSwapped);

    // An empty mapping is four zero counts.
    EnlightenSceneMapping empty;
    EXPECT_EQ(std::vector<std::uint8_t>(16, 0), WriteValue(empty));
}

TEST_F(LightmapSettingsTest, TypeTreeAndReferenceOrder)
{
    LightmapSettings& settings = MakeSettings();
    TypeTree tree;
    GenerateTypeTree(settings, tree, kTransferNoFlags);
    const TypeTreeCursor root = tree.Root();
    EXPECT_STREQ("LightmapSettings", root.Type());
    EXPECT_EQ(5, root.GetNode().m_Version);
    std::vector<std::string> children;
    // Walks the direct children only, in stored order. The comparison below therefore fails on a
    // reordered field as well as on a missing or an added one.
    for (TypeTreeCursor child = root.Children(); child; child = child.Next())
        children.push_back(child.Name());
    EXPECT_EQ((std::vector<std::string>{"m_EnlightenSceneMapping", "m_LightProbes", "m_Lightmaps", "m_LightmapsMode",
                                        "m_GISettings", "m_RuntimeCPUUsage"}),
              children);
    struct Typed
    {
        const char* path;
        const char* type;
    };
    // Elements of a vector are reached through its Array node and that node's data child, which is
    // why these paths contain "Array.data".
    const Typed typed[] = {
        {"m_EnlightenSceneMapping", "EnlightenSceneMapping"},
        {"m_EnlightenSceneMapping.m_Renderers", "vector"},
        {"m_EnlightenSceneMapping.m_Renderers.Array.data", "EnlightenRendererInformation"},
        {"m_EnlightenSceneMapping.m_Renderers.Array.data.renderer", "PPtr<Object>"},
        {"m_EnlightenSceneMapping.m_Renderers.Array.data.instanceHash", "Hash128"},
        {"m_EnlightenSceneMapping.m_Systems.Array.data.rendererSize", "unsigned int"},
        {"m_EnlightenSceneMapping.m_SystemAtlases.Array.data", "EnlightenSystemAtlasInformation"},
        {"m_EnlightenSceneMapping.m_TerrainChunks.Array.data.numChunksInY", "int"},
        {"m_LightProbes", "PPtr<LightProbes>"},
        {"m_Lightmaps.Array.data", "LightmapData"},
        {"m_Lightmaps.Array.data.m_IndirectLightmap", "PPtr<Texture2D>"},
        {"m_GISettings", "GISettings"},
        {"m_GISettings.m_EnvironmentLightingMode", "unsigned int"},
        {"m_GISettings.m_EnableRealtimeLightmaps", "bool"},
    };
    for (const Typed& t : typed)
    {
        const TypeTreeCursor node = root.FindChildByPath(t.path);
        // Stops at a missing path, since the next line reads the node's type.
        ASSERT_FALSE(node.IsNull()) << t.path;
        EXPECT_STREQ(t.type, node.Type()) << t.path;
    }
    // The nested settings carry a version of their own, 2, independent of the outer object's 5.
    EXPECT_EQ(2, root.FindChildByPath("m_GISettings").GetNode().m_Version);
    EXPECT_NE(0u, root.FindChildByPath("m_EnlightenSceneMapping.m_Renderers.Array.data.dynamicLightmapSTInSystem")
                          .GetNode()
                          .m_MetaFlag &
                      kMetaFlagCompactValue);
    EXPECT_NE(0u, root.FindChildByPath("m_LightmapsMode").GetNode().m_MetaFlag & kMetaFlagAlignBytes);
    EXPECT_NE(0u, root.FindChildByPath("m_GISettings.m_EnableRealtimeLightmaps").GetNode().m_MetaFlag &
                      kMetaFlagAlignBytes);

    // Renderers, then the probes, then each lightmap's pair.
    EnlightenSceneMapping mapping = MakeMapping(2, 101);
    // The two renderers get the IDs 101 and 102. Probes start at 201 and lightmap textures at 301,
    // so the first digit of a recorded ID tells which field it came from.
    settings.GetEnlightenSceneMapping() = mapping;
    settings.SetLightProbesReference(201);
    dynamic_array<LightmapData> lightmaps(kMemTempAlloc);
    lightmaps.resize(2);
    lightmaps[0].m_Lightmap.SetInstanceID(301);
    lightmaps[0].m_IndirectLightmap.SetInstanceID(302);
    lightmaps[1].m_Lightmap.SetInstanceID(303);
    lightmaps[1].m_IndirectLightmap.SetInstanceID(304);
    settings.SetLightmaps(lightmaps);
    VisitRecorder recorder;
    PPtrRemapper remapper(kTransferNoFlags, recorder, false);
    settings.Transfer(remapper);
    EXPECT_EQ((std::vector<std::int32_t>{101, 102, 201, 301, 302, 303, 304}), recorder.visited);
}

// Version 3 stores mode 2 and must come out as 1, while versions 4 and 5 keep the 2. The
// environment mode depends on the nested version 1 settings: a stored false becomes 1, and a
// stored true or a missing switch becomes 0.
TEST_F(LightmapSettingsTest, OlderVersionsAreConverted)
{
    struct Case
    {
        int version;
        bool storeDynamicEnvironment;
        bool dynamicEnvironment;
        int mode;
        unsigned environmentMode;
    };
    // Bytes: the mode, then the old GI settings (bounce 3.0, the switch when
    // stored, alignment).
    const Case cases[] = {
        {3, true, false, 1, 1},
        {4, true, true, 2, 0},
        {5, false, false, 2, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        OlderLightmapSettings layout;
        layout.version = c.version;
        layout.gi.storeDynamicEnvironment = c.storeDynamicEnvironment;
        // Little-endian: the mode 2 in four bytes, then the float 3.0, whose bit pattern
        // 0x40400000 is stored as 00 00 40 40.
        std::vector<std::uint8_t> bytes = {0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x40};
        if (c.storeDynamicEnvironment)
            bytes.insert(bytes.end(), {static_cast<std::uint8_t>(c.dynamicEnvironment ? 1 : 0), 0x00, 0x00, 0x00});
        LightmapSettings& settings = MakeSettings();
        // 7 is not an expected result in any case, so it exposes a conversion that leaves the
        // field alone. The last case stores no switch and still has to turn the 7 into 0.
        settings.GetGISettings().m_EnvironmentLightingMode = 7;
        ReadConverting(settings, GenerateTree(layout), bytes);
        EXPECT_EQ(c.mode, settings.GetLightmapsMode());
        EXPECT_EQ(3.0f, settings.GetGISettings().m_BounceScale);
        EXPECT_EQ(c.environmentMode, settings.GetGISettings().m_EnvironmentLightingMode);
        // The old layout has no such field, so the initial 25 has to survive the read.
        EXPECT_EQ(25, settings.GetRuntimeCPUUsage()) << "missing fields keep their value";
    }
}

TEST_F(LightmapSettingsTest, AMappingPointingOutsideItsArraysIsRefusedOnReading)
{
    LightmapSettings& source = MakeSettings();
    SetFixtureValues(source);
    std::vector<std::uint8_t> bytes = Written(source);
    // The renderer's systemId (after the count, the reference and the vector).
    const std::size_t systemId = 4 + 12 + 16;
    // Offset 32 holds the low byte of a little-endian index. It becomes 5 while the mapping has a
    // single system, so only index 0 would be in range.
    bytes[systemId] = 0x05;
    LightmapSettings& read = MakeSettings();
    // The read still reports success: a bad index costs the whole mapping, including its intact
    // arrays, but does not fail the object.
    ASSERT_TRUE(ReadPlain(read, bytes));
    EXPECT_EQ(1, m_Log.CountContaining("systemId of record 0 is out of range"));
    EXPECT_EQ(0, read.GetEnlightenSceneMapping().GetSystemCount());
    EXPECT_TRUE(read.GetEnlightenSceneMapping().GetRenderers().empty());
    EXPECT_EQ(2u, read.GetLightmaps().size()) << "the rest of the record still loads";
}
} // namespace
