/*
 * Checks how GIDataStore loads, commits and unloads systems and probe sets, how broken normal
 * textures and grids are refused, and how HashSet sorts, hashes and compares. The store fixture
 * writes a complete generated scene before each of its tests, which then replace or delete single
 * files to make a load fail. A loaded system is pending until CommitPending moves it to the loaded
 * set. The counting allocator and captured log of the base fixture show whether a failure left
 * blocks behind and what it reported. The HashSet tests use neither fixture nor files.
 */
#include "Runtime/Lighting/RealtimeGI/GIDataStore.h"

#include "Runtime/Base/Files/Accessor/FileAccessor.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Lighting/RealtimeGI/HashSet.h"
#include "Runtime/Lighting/RealtimeGI/OrvixGeoStream.h"
#include "Tools/GISceneWriter/GISceneWriter.h"
#include "tests/Runtime/Lighting/RealtimeGI/GIDataStoreTestSupport.h"
#include "tests/Support/HexFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
constexpr const char kScene[] = "gi:/scene";

class GIDataStoreTest : public GIDataTest
{
protected:
    void SetUp() override
    {
        // The base goes first: it mounts "gi:/", where the scene is written, and installs the
        // counting allocator.
        GIDataTest::SetUp();
        ASSERT_TRUE(WriteGIPlaneScene(kScene));
        const GIPlaneScene scene = GetGIPlaneScene();
        m_System = GetGISceneHash(scene.systems[0]);
        m_Other = GetGISceneHash(scene.systems[1]);
        m_ProbeSet = GetGISceneHash(scene.probeSet);
    }
    // Uses the runtime's own naming function, so a test damages exactly the file that a load will
    // read.
    std::string PathOf(const Hash128& hash, const char* extension) const
    {
        return std::string(kScene) + "/" + MakeGIDataFileName(hash, extension);
    }
    // Replaces one file of the scene with bytes given as hex text: "02000000 03000000" is the
    // little-endian words 2 and 3.
    void WriteFixture(const Hash128& hash, const char* extension, const std::string& hex)
    {
        const std::vector<std::uint8_t> bytes = ParseHexFixture(hex);
        ASSERT_TRUE(WriteWholeFile(bytes.data(), bytes.size(), PathOf(hash, extension).c_str()));
    }
    // All four kinds, as the runtime loads a wanted system.
    bool LoadAll(GIDataStore& store, const Hash128& hash)
    {
        // Each result goes into its own variable, because chaining the calls with && would skip
        // the kinds after a failed one. The retry test relies on the other kinds being loaded.
        const bool input = store.LoadInputWorkspace(kScene, hash);
        const bool visibility = store.LoadVisibilityData(kScene, hash);
        const bool core = store.LoadSystemCore(kScene, hash);
        const bool albedo = store.LoadAlbedoWorkspace(kScene, hash);
        return input && visibility && core && albedo;
    }

    // Taken from the generated scene in SetUp, so they name files that exist.
    Hash128 m_System;
    Hash128 m_Other;
    Hash128 m_ProbeSet;
};
} // namespace

TEST_F(GIDataStoreTest, ASystemLoadsPendsCommitsAndUnloadsEverything)
{
    GIDataStore store;
    ASSERT_TRUE(LoadAll(store, m_System));
    ASSERT_TRUE(store.LoadProbeSetCore(kScene, m_ProbeSet));
    // Before the commit the system counts as pending and not as loaded, yet its data can already
    // be found.
    EXPECT_TRUE(store.GetPendingSystems().Contains(m_System));
    EXPECT_FALSE(store.GetLoadedSystems().Contains(m_System));
    RadiosityData* data = store.FindSystemData(m_System);
    ASSERT_NE(data, nullptr);
    EXPECT_NE(data->inputWorkspace, nullptr);
    EXPECT_NE(data->visibility, nullptr);
    EXPECT_NE(data->albedoWorkspace, nullptr);
    ASSERT_NE(data->normalTexture, nullptr);
    EXPECT_EQ(data->normalTexture->width, 4);
    // The last of the 4 x 4 texels, which shows that the read reached the end of the array.
    EXPECT_EQ(data->normalTexture->texels[15], 0xFF80FF80u);
    ASSERT_NE(data->ecmGrid, nullptr);
    EXPECT_EQ(data->ecmGrid->width, 8);
    ASSERT_NE(store.FindProbeSetData(m_ProbeSet), nullptr);
    EXPECT_EQ(store.FindProbeSetData(m_ProbeSet)->probeCount, 2u);

    float* albedo = data->GetAlbedoBuffer();
    ASSERT_NE(albedo, nullptr);
    // Read through the field before its getter is called: asking for the albedo buffer has already
    // made the emissive one.
    EXPECT_NE(data->emissiveBuffer, nullptr);
    EXPECT_EQ(data->GetEmissiveBuffer(), data->emissiveBuffer);
    EXPECT_EQ(data->GetAlbedoBuffer(), albedo) << "a buffer is made once";
    EXPECT_EQ(std::vector<float>(albedo, albedo + 64), std::vector<float>(64, 0.0f))
        << "4 x 4 texels of four floats, zeroed";

    store.CommitPending();
    EXPECT_TRUE(store.GetLoadedSystems().Contains(m_System));
    EXPECT_TRUE(store.GetPendingSystems().empty());
    EXPECT_TRUE(store.GetLoadedProbeSets().Contains(m_ProbeSet));

    // Only the unwanted go.
    ASSERT_TRUE(LoadAll(store, m_Other));
    // Commits the second system, so that both are loaded when the unwanted ones are dropped.
    store.CommitPending();
    HashSet<Hash128> wanted;
    wanted.Add(m_Other);
    store.UnloadUnwantedSystems(wanted);
    EXPECT_EQ(store.FindSystemData(m_System), nullptr);
    EXPECT_NE(store.FindSystemData(m_Other), nullptr);
    EXPECT_EQ(store.GetLoadedSystems().size(), 1u);
    // With an empty set no probe set is wanted, so the loaded one goes.
    HashSet<Hash128> none;
    store.UnloadUnwantedProbeSets(none);
    EXPECT_EQ(store.FindProbeSetData(m_ProbeSet), nullptr);
    store.UnloadSystem(m_Other);
    // Unloading removes the entry itself, not just its data, and gives back the kit blocks.
    EXPECT_EQ(store.GetSystemEntryCount(), 0u);
    EXPECT_EQ(m_Allocator.live, 0);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(GIDataStoreTest, NormalTexturesTheFileCannotHoldAreRefusedBeforeAllocating)
{
    struct Case
    {
        const char* name;
        const char* hex;
        bool reads;
    };
    // Two little-endian words give width and height, then one word per texel. "feffffff" is -2 and
    // "fdffffff" is -3: their product 6 matches the six texels and is still refused. "00000100" is
    // 0x10000, so the last product is 2^32, which wraps to 0 in 32 bits and would pass for an
    // empty texture.
    const Case cases[] = {
        {"2 x 3, six texels",
         "02000000 03000000  01000000 02000000 03000000 04000000 05000000 06000000", true},
        {"0 x 0", "00000000 00000000", true},
        {"2 x 3, five texels", "02000000 03000000  01000000 02000000 03000000 04000000 05000000",
         false},
        {"no height", "02000000", false},
        {"negative width",
         "feffffff 03000000  01000000 02000000 03000000 04000000 05000000 06000000", false},
        {"negative sides",
         "feffffff fdffffff  01000000 02000000 03000000 04000000 05000000 06000000", false},
        {"1000 x 1000 on a short file", "e8030000 e8030000  01000000", false},
        {"product past 2^31", "00000100 00000100  01000000", false},
    };
    for (const Case& c : cases)
    {
        WriteFixture(m_System, "rnt", c.hex);
        const std::size_t before = Messages().size();
        // Reset for each case, so that the largest request belongs to this read alone.
        m_Allocator.largest = 0;
        RadiosityNormalTexture* texture = nullptr;
        EXPECT_EQ(ReadGIDataFile(texture, kScene, m_System), c.reads) << c.name;
        if (c.reads)
        {
            ASSERT_NE(texture, nullptr);
            // The 0 x 0 case reads true as well but has no texels to compare.
            if (texture->width == 2)
            {
                EXPECT_EQ(std::vector<std::uint32_t>(texture->texels, texture->texels + 6),
                          (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}));
            }
            ReleaseRadiosityNormalTexture(texture);
            continue;
        }
        // A refused read hands back no object, so this path has nothing to release.
        EXPECT_EQ(texture, nullptr);
        // The most a refused read may ask for is the texture object plus six texels of four bytes.
        // Trusting 1000 x 1000 would ask for 4,000,000 bytes.
        EXPECT_LE(m_Allocator.largest, sizeof(RadiosityNormalTexture) + 6 * 4) << c.name;
        ASSERT_EQ(Messages().size(), before + 1) << c.name;
        EXPECT_EQ(Messages().back(),
                  "Failed reading from: '" + MakeGIDataFileName(m_System, "rnt") + "'.\n");
    }
}

TEST_F(GIDataStoreTest, AFailedNormalTextureOrGridUnloadsTheWholeSystem)
{
    struct Case
    {
        const char* name;
        const char* extension;
        const char* hex; // null: the file is missing
        const char* message;
    };
    // The rnt declares 4 x 4 = 16 texels and holds one. The oversized ecm declares 100000 x 100000
    // values. The last case multiplies 0x7fffffff by 2, which is -2 in signed 32 bits; a grid with
    // a negative product reads as empty, so a wrapped product would wrongly succeed.
    const Case cases[] = {
        {"missing ecm", "ecm", nullptr, "Failed opening GI file: '%s'.\n"},
        {"short rnt", "rnt", "04000000 04000000 01000000", "Failed reading from: '%s'.\n"},
        {"oversized ecm", "ecm", "a0860100 a0860100 01000000", "Failed reading from: '%s'.\n"},
        {"ecm past 2^31 values", "ecm", "ffffff7f 02000000 01000000",
         "Failed reading from: '%s'.\n"},
    };
    for (const Case& c : cases)
    {
        // Written again for each case, since the one before left a deleted or broken file.
        ASSERT_TRUE(WriteGIPlaneScene(kScene));
        if (c.hex == nullptr)
            ASSERT_TRUE(
                GetFileSystem()->DeleteFileOrDirectory(PathOf(m_System, c.extension).c_str()));
        else
            WriteFixture(m_System, c.extension, c.hex);
        GIDataStore store;
        // Loaded first so that the entry already holds something: the failing core load must drop
        // this too.
        ASSERT_TRUE(store.LoadInputWorkspace(kScene, m_System));
        const std::size_t before = Messages().size();
        EXPECT_FALSE(store.LoadSystemCore(kScene, m_System)) << c.name;
        EXPECT_EQ(store.FindSystemData(m_System), nullptr) << c.name;
        EXPECT_FALSE(store.GetPendingSystems().Contains(m_System));
        EXPECT_FALSE(store.GetLoadedSystems().Contains(m_System));
        // A commit after the failure must not bring the system back.
        store.CommitPending();
        EXPECT_FALSE(store.GetLoadedSystems().Contains(m_System));
        EXPECT_EQ(m_Allocator.live, 0) << c.name;
        char expected[256];
        std::snprintf(expected, sizeof(expected), c.message,
                      MakeGIDataFileName(m_System, c.extension).c_str());
        EXPECT_EQ(std::vector<std::string>(Messages().begin() + long(before), Messages().end()),
                  std::vector<std::string>{expected})
            << c.name;
    }
}

TEST_F(GIDataStoreTest, AnEntryWithoutACoreGivesNoBufferAndAllocatesNothing)
{
    GIDataStore store;
    ASSERT_TRUE(store.LoadInputWorkspace(kScene, m_System));
    RadiosityData* data = store.FindSystemData(m_System);
    ASSERT_NE(data, nullptr);
    // The input workspace already holds blocks, so the check below compares with this count and
    // not with zero.
    const long live = m_Allocator.live;
    // Starting from 7 instead of zero shows that the failed size query leaves the width untouched.
    std::uint32_t width = 7, height = 7;
    EXPECT_FALSE(data->GetAlbedoSize(width, height));
    EXPECT_EQ(data->GetAlbedoBuffer(), nullptr);
    EXPECT_EQ(data->GetEmissiveBuffer(), nullptr);
    EXPECT_EQ(m_Allocator.live, live);
    EXPECT_EQ(width, 7u);
}

TEST_F(GIDataStoreTest, ARetriedBrokenSystemLeaksNothing)
{
    // A broken core: the other kinds of the hash stay loaded, and the next
    // update loads all four again.
    GIDataStore fresh;
    // An undisturbed load gives the number of blocks that one whole system holds, the measure for
    // the retry below.
    ASSERT_TRUE(LoadAll(fresh, m_System));
    const long oneSystem = m_Allocator.live;
    fresh.UnloadSystem(m_System);

    std::string goodCore;
    // Kept so that the intact core can be put back before the retry.
    ASSERT_TRUE(ReadWholeFile(goodCore, PathOf(m_System, "rsc.neo").c_str()));
    WriteFixture(m_System, "rsc.neo", "00");
    GIDataStore store;
    EXPECT_FALSE(LoadAll(store, m_System));
    ASSERT_NE(store.FindSystemData(m_System), nullptr);
    // Unlike a failed normal texture or grid, a failed core leaves the entry and its other kinds
    // in place. The system is not pending, though, so a commit has nothing to move.
    EXPECT_NE(store.FindSystemData(m_System)->inputWorkspace, nullptr);
    EXPECT_FALSE(store.GetPendingSystems().Contains(m_System));

    const long beforeRetry = m_Allocator.live;
    ASSERT_TRUE(
        WriteWholeFile(goodCore.data(), goodCore.size(), PathOf(m_System, "rsc.neo").c_str()));
    EXPECT_TRUE(LoadAll(store, m_System));
    // Loading the kinds that had succeeded a second time must free the first copies; keeping both
    // would push the count above that of one system.
    EXPECT_EQ(m_Allocator.live, oneSystem) << "what the failed round loaded was replaced";
    EXPECT_LT(beforeRetry, oneSystem);
    store.UnloadSystem(m_System);
    EXPECT_EQ(m_Allocator.live, 0);
}

TEST(GIHashSet, DuplicatesCollapseAndOrderDoesNotChangeTheContentHash)
{
    const Hash128 a = HashOfByte(3), b = HashOfByte(1), c = SteppedHash();
    HashSet<Hash128> first, second;
    for (const Hash128& key : {a, b, a, c, b})
        first.Add(key);
    for (const Hash128& key : {c, b, a})
        second.Add(key);
    // Normalizing sorts the keys and drops duplicates: of the five keys added, three stay.
    first.Normalize();
    ASSERT_EQ(first.size(), 3u);
    // The stepped hash sorts last although its first byte is 0x00, so the order is not that of the
    // first byte.
    EXPECT_EQ(first[0], b);
    EXPECT_EQ(first[1], a);
    EXPECT_EQ(first[2], c);
    // The second set got its keys in another order and is not normalized here, so the hash must
    // not depend on the order of insertion.
    EXPECT_EQ(first.GetContentHash(), second.GetContentHash());

    // The content hash by hand: the sorted keys chained from seeds (0, 0).
    std::uint64_t h1 = 0, h2 = 0;
    // h1 and h2 go in as seeds and come out as the result, so swapping two keys would change the
    // final hash.
    for (const Hash128& key : {b, a, c})
        SpookyHash128(key.bytes, 16, &h1, &h2);
    EXPECT_EQ(first.GetContentHash(), MakeHash128(h1, h2));

    dynamic_array<Hash128> added(kMemTempAlloc), removed(kMemTempAlloc);
    // The return value counts added and removed keys together; 0 means equal sets.
    EXPECT_EQ(CompareHashSets(first, second, added, removed), 0u);

    // Removal moves the last entry into the gap and the set sorts again.
    EXPECT_TRUE(first.Remove(b));
    EXPECT_TRUE(first.NeedsSorting());
    // Indexing does not sort: c, moved from the end, is still in front.
    EXPECT_EQ(first[0], c);
    // A removal sorts before it searches, even when the key is not there, so a is in front
    // afterwards.
    EXPECT_FALSE(first.Remove(b));
    EXPECT_EQ(first[0], a);

    HashSet<Hash128> wanted;
    for (const Hash128& key : {b, c, HashOfByte(9)})
        wanted.Add(key);
    // The set holds a and c, and b, c and 9 are wanted: two keys to add and one to remove make 3.
    EXPECT_EQ(CompareHashSets(first, wanted, added, removed), 3u);
    EXPECT_EQ(std::vector<Hash128>(added.begin(), added.end()),
              (std::vector<Hash128>{b, HashOfByte(9)}));
    EXPECT_EQ(std::vector<Hash128>(removed.begin(), removed.end()), std::vector<Hash128>{a});
}

TEST(GIHashSet, EntriesCarryTheirDataAfterTheKey)
{
    // The key comes first; the ids after it are payload and play no part in whether two entries
    // are equal.
    struct SystemEntry
    {
        Hash128 hash;
        std::uint64_t id[2];
    };
    HashSet<SystemEntry> current;
    current.Add(SystemEntry{HashOfByte(2), {20, 0}});
    current.Add(SystemEntry{HashOfByte(1), {10, 0}});
    current.Add(SystemEntry{HashOfByte(2), {21, 0}});
    HashSet<Hash128> wanted;
    wanted.Add(HashOfByte(1));
    dynamic_array<Hash128> added(kMemTempAlloc);
    dynamic_array<SystemEntry> removed(kMemTempAlloc);
    // Key 1 is in both sets and key 2 just in the current one. The removed list takes whole
    // entries, so the id of a dropped system is still at hand.
    EXPECT_EQ(CompareHashSets(current, wanted, added, removed), 1u);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].id[0], 20u) << "the first of equal keys is kept";
    EXPECT_TRUE(added.empty());
}
