/*
 * Checks that build settings keep their stored form and answer lookups correctly. One record is
 * written and compared with a fixture, then read back by the plain, byte-swapped and converting
 * readers, all held to the same expectations. The remaining tests fill settings in memory and
 * query scenes, versions and hashes. Scene defaults and the parsed version are worked out in
 * OnAfterLoad, so that call comes before the checks that need them.
 */
#include "Runtime/Services/Settings/BuildSettings.h"

#include "Runtime/Base/Strings/VersionNumber.h"
#include "SettingsTestSupport.h"

namespace
{
class BuildSettingsTest : public SettingsTest
{
protected:
    BuildSettings* NewBuildSettings(std::initializer_list<const char*> scenes = {})
    {
        BuildSettings* settings = CreateObject<BuildSettings>();
        for (const char* scene : scenes)
            settings->scenes.push_back(scene);
        return settings;
    }
};

Hash128 MakeHash(std::uint64_t first, std::uint64_t second)
{
    Hash128 hash;
    // The halves are copied in the host's byte order: first fills bytes 0 to 7 and second bytes 8
    // to 15.
    std::memcpy(hash.bytes, &first, 8);
    std::memcpy(hash.bytes + 8, &second, 8);
    return hash;
}

Hash128 FilledHash(std::uint8_t value)
{
    Hash128 hash;
    std::memset(hash.bytes, value, sizeof(hash.bytes));
    return hash;
}

void ExpectFixtureValues(BuildSettings& settings)
{
    // Reading fills only the stored fields, so this step must run before the parsed version is
    // compared.
    settings.OnAfterLoad(kAfterLoadDefault);
    ASSERT_EQ(2, settings.GetSceneCount());
    EXPECT_EQ("Assets/Race.scene", settings.scenes[1]);
    EXPECT_TRUE(settings.hasRenderTexture && settings.hasShadows && settings.hasLocalLightShadows);
    EXPECT_FALSE(settings.hasSoftShadows || settings.enableDynamicBatching ||
                 settings.isDebugBuild || settings.hasClusterRendering);
    EXPECT_TRUE(settings.usesOnMouseEvents && settings.enableMultipleDisplays);
    EXPECT_EQ("5.1.2f1", settings.m_Version);
    EXPECT_EQ(VersionStringToNumber("5.1.2f1"), settings.GetParsedVersion());
    // Class 47 has 0x11 in its first eight bytes and 0x22 in the rest. Bytes 7 and 8 sit on either
    // side of that border, so a shifted or exchanged half is noticed.
    EXPECT_EQ(FilledHash(0x11).bytes[7], settings.FindClassHash(47).bytes[7]);
    EXPECT_EQ(0x22, settings.FindClassHash(47).bytes[8]);
    EXPECT_EQ(15, settings.FindClassHash(1).bytes[15]);
    EXPECT_EQ(FilledHash(0xaa), settings.FindScriptHash(MakeHash(1, 2)));
    ASSERT_EQ(2u, settings.m_GraphicsAPIs.size());
    EXPECT_EQ(11, settings.m_GraphicsAPIs[1]);
}
} // namespace

TEST_F(BuildSettingsTest, MatchesItsFixtureInEveryReader)
{
    const std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/BuildSettings.hex");
    BuildSettings* written = NewBuildSettings({"Assets/Menu.scene", "Assets/Race.scene"});
    written->hasSoftShadows = false;
    written->enableDynamicBatching = false;
    written->isDebugBuild = false;
    written->m_Version = "5.1.2f1";
    BuildHashEntry<std::int32_t> classHash;
    classHash.first = 1;
    // Each byte holds its own position, which makes a change of byte order inside the hash
    // visible, unlike a hash filled with one value.
    for (std::uint8_t i = 0; i < 16; ++i)
        classHash.second.bytes[i] = i;
    written->runtimeClassHashes.entries.push_back(classHash);
    // The entry can be reused because push_back stored a copy. 47 is added after 1 to keep the IDs
    // ascending, as the lookup requires.
    classHash.first = 47;
    classHash.second = MakeHash(0x1111111111111111ull, 0x2222222222222222ull);
    written->runtimeClassHashes.entries.push_back(classHash);
    written->scriptHashes.entries.push_back({MakeHash(1, 2), FilledHash(0xaa)});
    written->m_GraphicsAPIs.push_back(8);
    written->m_GraphicsAPIs.push_back(11);
    EXPECT_EQ(fixture, Written(*written));

    BuildSettings* plain = NewBuildSettings();
    ASSERT_TRUE(ReadPlain(*plain, fixture));
    ExpectFixtureValues(*plain);

    TypeTree tree;
    GenerateTypeTree(*written, tree, kTransferNoFlags);
    EXPECT_EQ(2, tree.Root().GetNode().m_Version);
    // In the type tree a map is an array whose data node describes one element, here a pair of
    // class ID and hash.
    const TypeTreeCursor pair = tree.Root().FindChildByPath("runtimeClassHashes.Array.data");
    EXPECT_STREQ("map", tree.Root().FindChildByPath("runtimeClassHashes").Type());
    EXPECT_STREQ("pair", pair.Type());
    EXPECT_STREQ("Hash128", pair.FindChildByPath("second").Type());
    EXPECT_STREQ("UInt8", pair.FindChildByPath("second.bytes[15]").Type());

    BuildSettings* swapped = NewBuildSettings();
    // The type tree tells SwappedCopy how wide each value is. Class IDs are reversed, while the
    // hash consists of single bytes and stays as it is, so the same expectations hold for this
    // reader.
    ASSERT_TRUE(ReadSwapped(*swapped, SwappedCopy(tree, fixture)));
    ExpectFixtureValues(*swapped);
    BuildSettings* converted = NewBuildSettings();
    ReadConverting(*converted, tree, fixture);
    ExpectFixtureValues(*converted);
}

TEST_F(BuildSettingsTest, ScenesAreFoundByNameAndIndex)
{
    BuildSettings* settings =
        NewBuildSettings({"Assets/Menu.scene", "Assets/Race.scene", "Other/RACE.scene"});
    settings->OnAfterLoad(kAfterLoadDefault);
    EXPECT_EQ("mainData", settings->GetSceneDataFile(0));
    EXPECT_EQ("level0", settings->GetSceneDataFile(1));
    EXPECT_EQ("level1", settings->GetSceneDataFile(2));
    // Names: the file name without extension, any ASCII case; the lower
    // index wins.
    const std::pair<const char*, int> lookups[] = {
        {"race", 1},         {"Menu", 0}, {"Race.scene", -1},
        {"Assets/Race", -1}, {"", -1},    {"Missing", -1},
    };
    for (const auto& [name, index] : lookups)
        EXPECT_EQ(index, settings->FindSceneIndex(name)) << name;
    EXPECT_EQ("Race", settings->SceneNameAt(1));
    EXPECT_EQ("RACE", settings->SceneNameAt(2));
    // These are the first values outside the valid range 0 to 2 on either side, and both give an
    // empty string.
    for (const int index : {-1, 3})
    {
        EXPECT_EQ("", settings->GetSceneDataFile(index)) << index;
        EXPECT_EQ("", settings->SceneNameAt(index)) << index;
    }
}

TEST_F(BuildSettingsTest, ABuildWithoutScenesHasOneNamelessSceneInMainData)
{
    BuildSettings* settings = NewBuildSettings();
    EXPECT_EQ(-1, settings->FindSceneIndex("")) << "no scenes before the load";
    // With an empty list this step adds one scene without a name, so the count goes from 0 to 1
    // and index 0 becomes valid.
    settings->OnAfterLoad(kAfterLoadDefault);
    ASSERT_EQ(1, settings->GetSceneCount());
    EXPECT_EQ("mainData", settings->GetSceneDataFile(0));
    EXPECT_EQ("", settings->SceneNameAt(0));
    EXPECT_EQ("", settings->GetSceneDataFile(1));
    // No version was set on this object, so this is the number of its default version text.
    EXPECT_EQ(VersionStringToNumber("1.6.0"), settings->GetParsedVersion());
}

TEST_F(BuildSettingsTest, HashLookupsSearchTheSortedEntriesAndAnswerZeroWhenAbsent)
{
    BuildSettings* settings = NewBuildSettings();
    // Class IDs ascending; script identities by first half, then second,
    // both unsigned.
    for (const int classID : {1, 4, 47, 141})
        settings->runtimeClassHashes.entries.push_back(
            {classID, FilledHash(static_cast<std::uint8_t>(classID))});
    // The first two share a first half and are told apart only by the second. The last has its top
    // bit set: compared as signed it would sort before the others and the search would miss it.
    const Hash128 identities[] = {MakeHash(1, 2), MakeHash(1, 5), MakeHash(7, 0),
                                  MakeHash(0x8000000000000000ull, 1)};
    std::uint8_t value = 1;
    for (const Hash128& identity : identities)
        settings->scriptHashes.entries.push_back({identity, FilledHash(value++)});

    EXPECT_EQ(FilledHash(47), settings->FindClassHash(47));
    EXPECT_EQ(FilledHash(141), settings->FindClassHash(141));
    // 5 falls between the entries 4 and 47, and 200 lies past the last one, so the search is tried
    // with a gap and with the end.
    EXPECT_TRUE(settings->FindClassHash(5).IsZero());
    EXPECT_TRUE(settings->FindClassHash(200).IsZero());
    // Counting restarts at 1 to match the fill values given above: the first identity expects 1
    // and the fourth expects 4.
    value = 1;
    for (const Hash128& identity : identities)
        EXPECT_EQ(FilledHash(value++), settings->FindScriptHash(identity));
    EXPECT_TRUE(settings->FindScriptHash(MakeHash(1, 3)).IsZero());
    EXPECT_TRUE(settings->FindScriptHash(MakeHash(0xffffffffffffffffull, 0)).IsZero());
}
