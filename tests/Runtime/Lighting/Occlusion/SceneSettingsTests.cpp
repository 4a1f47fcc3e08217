// SceneSettings: its serialized form against hand-written fixtures in both
// byte orders, the tome's life through reads and deletion, and the renderer
// scene's arrangement rebuilt from it.
#include "OcclusionTestSupport.h"

#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Camera/RendererScene/RendererScene.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"
#include "Runtime/Core/Transfer/TypeTree/TypeTree.h"
#include "tests/Runtime/Services/Time/TransferTestSupport.h"

#include <vector>

namespace
{
// A stored layout of the renderer list alone.
struct RenderersOnlySceneSettings
{
    dynamic_array<PPtr<Renderer>> renderers;
    static const char* GetTypeString() { return "SceneSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Uses the real field name, so the converting reader matches the list, while the tree has
        // no m_PVSData for it to find.
        transfer.Transfer(renderers, "m_PVSObjectsArray");
    }
};

// Builds the stored form of settings that hold the given occlusion bytes and two empty lists: a
// byte count, the data, padding to a multiple of four, and two zero counts. Tome5 gives 4 + 172 +
// 8 = 184 bytes. The count is written through its two low bytes only, so the data must stay below
// 65536 bytes.
std::vector<std::uint8_t> StoredWithData(const std::vector<std::uint8_t>& data)
{
    std::vector<std::uint8_t> stored(4, 0);
    stored[0] = std::uint8_t(data.size());
    stored[1] = std::uint8_t(data.size() >> 8);
    stored.insert(stored.end(), data.begin(), data.end());
    while (stored.size() % 4 != 0)
        stored.push_back(0);
    stored.resize(stored.size() + 8, 0); // two empty arrays
    return stored;
}

void ExpectFixtureValues(const SceneSettings& settings)
{
    ASSERT_NE(settings.GetTome(), nullptr);
    // A tome of one object and no portals: 20 bytes of header plus 28.
    EXPECT_EQ(GetIUmbra()->GetTomeSize(settings.GetTome()), 48u);
    EXPECT_EQ(GetIUmbra()->GetObjectCount(settings.GetTome()), 1);
    EXPECT_EQ(settings.GetPVSObjectsArray().size(), 2u);
    EXPECT_EQ(settings.GetPVSPortalsArray().size(), 1u);
}
} // namespace

TEST_F(OcclusionTest, SceneSettingsMatchesItsFixturesInEveryReader)
{
    const std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/SceneSettings.hex");
    const std::vector<std::uint8_t> bigEndian = ReadHexFixture("Fixtures/SceneSettingsBigEndian.hex");
    // The data takes 4 + 48 bytes, the two renderer references 4 + 24 and the single portal
    // reference 4 + 12, which adds up to 96.
    ASSERT_EQ(fixture.size(), 96u);
    ASSERT_EQ(bigEndian.size(), fixture.size());

    SceneSettings& plain = MakeSettings();
    ASSERT_TRUE(ReadPlain(plain, fixture));
    ExpectFixtureValues(plain);
    // Written back from the module's one block.
    EXPECT_EQ(Written(plain), fixture);

    SceneSettings& swapped = MakeSettings();
    ASSERT_TRUE(ReadSwapped(swapped, bigEndian));
    ExpectFixtureValues(swapped);

    TypeTree tree;
    // The tree comes from the object that was just read and describes both fixtures; the swap flag
    // below tells the reader about the other byte order.
    GenerateTypeTree(plain, tree, kTransferNoFlags);
    SceneSettings& converted = MakeSettings();
    ReadConverting(converted, tree, fixture);
    ExpectFixtureValues(converted);
    SceneSettings& convertedSwapped = MakeSettings();
    ReadConverting(convertedSwapped, tree, bigEndian, kTransferSwapEndianness);
    ExpectFixtureValues(convertedSwapped);
}

// One object goes through all the reads, so each step starts from the state the previous one left:
// no tome, a loaded one, a dropped one, and a refused one.
TEST_F(OcclusionTest, TheTomeFollowsEachReadAndTheQueryAnswersWhetherOneIsLoaded)
{
    SceneSettings& settings = MakeSettings();
    const std::vector<std::uint8_t> empty = StoredWithData({});
    EXPECT_FALSE(settings.IsCollectedWithLevel());
    // Without a tome an empty m_PVSData is written.
    EXPECT_EQ(Written(settings), std::vector<std::uint8_t>(12, 0));

    // The stored form of empty settings is the same 12 zero bytes that were just written: three
    // counts and no elements.
    ASSERT_TRUE(ReadPlain(settings, empty));
    EXPECT_EQ(settings.GetTome(), nullptr);
    EXPECT_FALSE(settings.IsCollectedWithLevel());

    ASSERT_TRUE(ReadPlain(settings, StoredWithData(Tome5())));
    ASSERT_NE(settings.GetTome(), nullptr);
    EXPECT_TRUE(settings.IsCollectedWithLevel());
    EXPECT_EQ(Umbra().GetObjectCount(settings.GetTome()), 5);

    ASSERT_TRUE(ReadPlain(settings, empty));
    EXPECT_EQ(settings.GetTome(), nullptr) << "empty data drops the tome";
    EXPECT_FALSE(settings.IsCollectedWithLevel());

    // Rejected bytes leave no tome, with the warning once.
    ASSERT_TRUE(ReadPlain(settings, StoredWithData(Tome5())));
    // The good tome loaded just before gives the refused read something to drop; otherwise the
    // null below would prove nothing.
    std::vector<std::uint8_t> foreign = Tome5();
    foreign[0] = 'X';
    m_Log.Clear();
    // Refused occlusion bytes do not fail the read of the settings themselves.
    ASSERT_TRUE(ReadPlain(settings, StoredWithData(foreign)));
    EXPECT_EQ(settings.GetTome(), nullptr);
    EXPECT_EQ(m_Log.CountContaining(kDeprecatedOcclusionWarning), 1);
}

TEST_F(OcclusionTest, TheConvertingReaderKeepsTheTomeWhenTheDataHasNoOcclusionBytes)
{
    SceneSettings& settings = MakeSettings();
    ASSERT_TRUE(ReadPlain(settings, StoredWithData(Tome5())));
    // Kept for comparing addresses. An equal pointer shows that the read left the loaded tome in
    // place.
    const UmbraTome* tome = settings.GetTome();
    ASSERT_NE(tome, nullptr);
    RenderersOnlySceneSettings stored;
    const TypeTree tree = GenerateTree(stored);
    // Four zero bytes are the count of an empty renderer list, the whole content of this layout.
    ReadConverting(settings, tree, std::vector<std::uint8_t>(4, 0));
    EXPECT_EQ(settings.GetTome(), tome);
}

TEST_F(OcclusionTest, DeletingTheSettingsGivesTheTomeBackAndClearsTheScenesArrangement)
{
    // Installed as the global manager, because the renderer scene is handed no settings here and
    // has to find them itself.
    SceneSettings& settings = MakeSettings(true);
    ASSERT_TRUE(ReadPlain(settings, StoredWithData(Tome5())));
    RendererScene& scene = GetSceneRendererRegistry();
    // The order matters: the settings react to the load first, and the scene then brings its
    // arrangement up to date in RebuildIfNeeded.
    settings.OnAfterLoad(0);
    scene.RebuildIfNeeded();
    // Five objects, no renderer resolves: five empty static nodes, aligned.
    EXPECT_EQ(scene.GetOcclusionData(), settings.GetTome());
    EXPECT_EQ(scene.GetStaticCount(), 5);
    // The reference is dead from here on, so the remaining checks ask the scene only.
    DestroyObjectChecked(&settings);
    // The pointer to the tome has to be gone as soon as the settings are, before any rebuild. The
    // five static nodes are checked after the next rebuild.
    EXPECT_EQ(scene.GetOcclusionData(), nullptr);
    scene.RebuildIfNeeded();
    EXPECT_EQ(scene.GetStaticCount(), 0);
}
