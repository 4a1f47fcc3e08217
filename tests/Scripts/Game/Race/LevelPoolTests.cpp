// The prefab pool's level pools over a songs table of hand-written segment
// names and a stand-in that hands out fixture prefabs by name: preparing
// twice, the release of names song 1 shares, the names without a level digit
// and the missing prefab or record.
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Boot/ContentKeys.h"
#include "Scripts/Game/Boot/ContentNames.h"
#include "Scripts/Game/Boot/SongTable.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/Race/BeatObject.h"
#include "Scripts/Game/Race/BeatObjectSpawner.h"
#include "Scripts/Game/Race/PrefabPool.h"
#include "Scripts/Game/Race/ThemeSwapper.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace LevelPoolTests
{
using namespace Kelvandor;

// The segment prefabs of the test by name; a name it lacks gives null.
struct FixturePool : PrefabPool
{
    // Filled by the fixture before the pool object is activated. Content prefabs go into the same
    // list as segment prefabs.
    System::Collections::Generic::List<OrvixEngine::GameObject*>* prefabs;
    // The bundle the last content look-up asked.
    System::String* askedBundle;

    // Notes the bundle and then searches by name alone, so a test can check which bundle was asked
    // without building one.
    OrvixEngine::GameObject* FindContentPrefab_Impl(System::String* bundle, System::String* name)
    {
        askedBundle = bundle;
        return FindLevelPrefab_Impl(name);
    }

    // Returns the first prefab whose name equals the request. The null for an unknown name is what
    // drives the missing-prefab reports.
    OrvixEngine::GameObject* FindLevelPrefab_Impl(System::String* name)
    {
        for (OrvixEngine::GameObject* prefab : *prefabs)
        {
            if (System::String::Equals(prefab->get_name(), name))
                return prefab;
        }
        return nullptr;
    }
};

ORVIX_SCRIPT_CLASS(FixturePool, "KelvandorLevelPoolTests.dll", "KelvandorLevelPoolTests")
{
    builder.Parent<PrefabPool>();
    ORVIX_FIELDS(prefabs, askedBundle);
    // Routes the pool's two look-ups to the _Impl methods above, so the pool's own code runs
    // against the fixture list.
    ORVIX_OVERRIDES(FindLevelPrefab, FindContentPrefab);
}
} // namespace LevelPoolTests

namespace
{
using namespace Kelvandor;
using namespace KelvandorTests;
using namespace LevelPoolTests;
using OrvixEngine::GameObject;
using Strings = std::vector<std::string>;

class LevelPoolTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        // The boot object is made inactive and is not activated here, so the instance is set by
        // hand and the tables are filled in directly.
        m_Loader = Keep(Make("Boot", nullptr, false))->AddComponent<BootLoader>();
        BootLoader::instance = m_Loader;
        m_Loader->dataTable0 = ScriptNew<SongTable>();
        m_Loader->dataTable0->songs = ScriptNew<RecordList<SongRecord*>>();
        // The songs cover the cases between them. Song 1 repeats a name, song 2 mixes its own name
        // with a shared one, and song 3 has only names of song 1. Song 4 has three names without a
        // usable digit around a good one, and song 5 has a missing prefab between two that exist.
        AddSong(1, {"Track1-Slab", "Track1-Ramp", "Track1-Slab"});
        AddSong(2, {"Track2-Slab", "Track1-Slab", "Track2-Slab"});
        AddSong(3, {"Track1-Ramp", "Track1-Slab"});
        AddSong(4, {"Trk-2", "TrackX-Slab", "Track2-Slab", "Trac5"});
        AddSong(5, {"Track2-Slab", "Track5-Gone", "Track5-Late"});

        GameObject* poolObject = Keep(Make("Pool", nullptr, false));
        m_Pool = poolObject->AddComponent<FixturePool>();
        m_Pool->prefabs = ScriptNew<System::Collections::Generic::List<GameObject*>>();
        // Track5-Gone is left out on purpose. The order matters too, because the theme swapper
        // test takes Track2-Slab by its index, 2.
        for (const char* name : {"Track1-Slab", "Track1-Ramp", "Track2-Slab", "Track5-Late"})
            m_Pool->prefabs->Add(Keep(Make(name, nullptr, false)));
        // The object is activated last, so the pool already has its prefab list when it becomes
        // active.
        poolObject->SetActive(true);
    }

    void TearDown() override
    {
        // Both instances are static, so they are cleared before the base class tears down, or the
        // next test could find objects belonging to this one.
        BootLoader::instance = nullptr;
        PrefabPool::instance = nullptr;
        GameScriptTest::TearDown();
    }

    void AddSong(int id, std::initializer_list<const char*> names)
    {
        auto* record = ScriptNew<SongRecord>();
        // The record has no separate number here: a song is identified by the group prefix
        // followed by its id, so song 2 is found under the prefix with 2 after it.
        record->name = System::String::Concat(ContentKeys::SongGroupPrefix.Get(), id);
        record->segments = ScriptNew<RecordList<SongSegment*>>();
        for (const char* name : names)
        {
            auto* segment = ScriptNew<SongSegment>();
            segment->name = ScriptStringNew(name);
            // Every listing counts one segment, yet the tests expect two parked copies of each
            // pooled name, whether a song lists it once or twice.
            segment->count = 1;
            record->segments->Add(segment);
        }
        m_Loader->dataTable0->songs->Add(record);
    }

    // The level entries' names and each list's parked count.
    std::vector<std::pair<std::string, int>> Pools()
    {
        // Entries and free lists are parallel arrays: index i of one belongs to index i of the
        // other. Arrays that do not exist yet count as empty, so the result is an empty list
        // before anything is prepared.
        std::vector<std::pair<std::string, int>> pools;
        PrefabPool::Entries* entries = m_Pool->segmentEntries;
        EXPECT_EQ(entries == nullptr ? 0 : entries->Length(),
                  m_Pool->segmentFree == nullptr ? 0 : m_Pool->segmentFree->Length())
            << "an entry and its list go together";
        for (std::int32_t i = 0; entries != nullptr && i < entries->Length(); ++i)
            pools.emplace_back(ScriptStringToUTF8(entries->At(i)->key),
                               m_Pool->segmentFree->At(i)->get_Count());
        return pools;
    }
    // Counts the instances under the pool's root, independently of the free lists, so a copy
    // dropped from its list but not destroyed would still show up here.
    int Parked() { return m_Pool->poolRoot->get_transform()->get_childCount(); }

    BootLoader* m_Loader = nullptr;
    FixturePool* m_Pool = nullptr;
};

using PoolList = std::vector<std::pair<std::string, int>>;

TEST_F(LevelPoolTest, PreparingTwiceAddsNothingNewAndASecondSongAddsOnlyItsOwnNames)
{
    ReportCapture reports;
    m_Pool->PrepareLevelPools(1);
    // Song 1 lists three segments but only two different names, so there are two entries in order
    // of first appearance, with 2 copies each and 4 parked in all.
    EXPECT_EQ((PoolList{{"Track1-Slab", 2}, {"Track1-Ramp", 2}}), Pools());
    EXPECT_EQ(4, Parked());
    EXPECT_EQ(1, reports.CountContaining("Level pool prefab: Track1-Slab"));
    GameObject* parked = m_Pool->segmentFree->At(0)->get_Item(0);
    // A parked copy is inactive and carries the plain prefab name, with nothing added to mark it
    // as a copy.
    EXPECT_FALSE(parked->get_activeSelf());
    EXPECT_EQ("Track1-Slab", ScriptStringToUTF8(parked->get_name()));

    m_Pool->PrepareLevelPools(1);
    EXPECT_EQ((PoolList{{"Track1-Slab", 2}, {"Track1-Ramp", 2}}), Pools());
    EXPECT_EQ(4, Parked());
    // Song 2 also uses Track1-Slab, which is already pooled and stays at 2 copies. Only
    // Track2-Slab is appended.
    m_Pool->PrepareLevelPools(2);
    EXPECT_EQ((PoolList{{"Track1-Slab", 2}, {"Track1-Ramp", 2}, {"Track2-Slab", 2}}), Pools());
    // Taking a segment hands out an active copy, while parked ones are inactive. The test gives it
    // back when done.
    GameObject* taken = m_Pool->SpawnSegment(ORVIX_STR("Track2-Slab"), false);
    ASSERT_NE(nullptr, taken);
    EXPECT_TRUE(taken->get_activeSelf());
    m_Pool->DespawnSegment(taken);
}

TEST_F(LevelPoolTest, ThePreparedCopiesThemeSwappersTakeTheSegmentsLevel)
{
    // Track2-Slab: a swapper on the segment and one on an inactive child.
    GameObject* prefab = m_Pool->prefabs->get_Item(2);
    prefab->AddComponent<ThemeSwapper>();
    // The child is inactive, so a search limited to active objects would miss its swapper.
    Make("Side", prefab->get_transform(), false)->AddComponent<ThemeSwapper>();
    m_Pool->PrepareLevelPools(2);
    std::vector<int> songIds;
    for (std::int32_t i = 0; i < m_Pool->segmentEntries->Length(); ++i)
    {
        // Goes through every pooled list and not just that of Track2-Slab. Other prefabs have no
        // swapper and add nothing, so the four ids come from two copies with two swappers each.
        for (GameObject* copy : *m_Pool->segmentFree->At(i))
        {
            ScriptArray<ThemeSwapper*>* swappers = copy->GetComponentsInChildren<ThemeSwapper>(true);
            for (std::int32_t k = 0; k < swappers->Length(); ++k)
                songIds.push_back(swappers->At(k)->songId);
        }
    }
    EXPECT_EQ((std::vector<int>{2, 2, 2, 2}), songIds) << "two copies, two swappers each";
    // The number has to be written to the copies. Written to the prefab, it would be carried into
    // every copy made from it later.
    EXPECT_EQ(0, prefab->GetComponent<ThemeSwapper>()->songId) << "the prefab is left alone";
}

TEST_F(LevelPoolTest, ReleasingNamesSongOneSharesDestroysNothingAndTheOthersGoWithTheirLists)
{
    ReportCapture reports;
    m_Pool->PrepareLevelPools(1);
    m_Pool->PrepareLevelPools(2);
    // Both names of song 3 also belong to song 1, whose pools are kept, so this release has
    // nothing to remove and logs nothing.
    m_Pool->ReleaseLevelPools(3);
    // Gives destroyed objects time to leave the pool's root, so the child count that follows
    // reflects the release.
    RunSeconds(0.05);
    EXPECT_EQ((PoolList{{"Track1-Slab", 2}, {"Track1-Ramp", 2}, {"Track2-Slab", 2}}), Pools());
    EXPECT_EQ(6, Parked());
    EXPECT_EQ(0, reports.CountContaining("Releasing level pool"));

    // Of song 2's names, Track1-Slab is shared with song 1 and stays, and Track2-Slab goes
    // although the song lists it twice. The parked count drops from 6 to 4.
    m_Pool->ReleaseLevelPools(2);
    RunSeconds(0.05);
    EXPECT_EQ((PoolList{{"Track1-Slab", 2}, {"Track1-Ramp", 2}}), Pools());
    EXPECT_EQ(4, Parked()) << "the released name's instances are destroyed";
    // The number at the end of the message is the count of pools before the removal, 3, while 2
    // remain afterwards.
    EXPECT_EQ(1, reports.CountContaining("Releasing level pool 0: Track2-Slab, level pools: 3"));
    // The expected count stays at 1 because the capture still holds the message of the first
    // release, so a second message would make it 2.
    m_Pool->ReleaseLevelPools(2);
    EXPECT_EQ(1, reports.CountContaining("Releasing level pool")) << "nothing left to release";
    // A released name can be pooled again, so releasing must leave no trace that makes the next
    // preparation skip it.
    m_Pool->PrepareLevelPools(2);
    EXPECT_EQ((PoolList{{"Track1-Slab", 2}, {"Track1-Ramp", 2}, {"Track2-Slab", 2}}), Pools());
}

TEST_F(LevelPoolTest, ANameWithoutALevelDigitIsReportedAndSkippedAndTheOthersArePooled)
{
    ReportCapture reports;
    m_Pool->PrepareLevelPools(4);
    // The good name is third in the list, between bad ones, so a bad name must be passed over
    // without ending the preparation.
    EXPECT_EQ((PoolList{{"Track2-Slab", 2}}), Pools());
    for (const char* name : {"Trk-2", "TrackX-Slab", "Trac5"})
        EXPECT_EQ(1, reports.CountContaining(
                         std::string("Level pool skips a segment name without a level digit: ") +
                         name))
            << name;
    // The total guards against extra reports: three bad names give three messages, so Track2-Slab
    // is not reported.
    EXPECT_EQ(3, reports.CountContaining("without a level digit"));

    struct Case
    {
        const char* name;
        // The value -1 stands for a name without a level digit.
        std::int32_t digit;
    };
    // The named cases fit a digit read at the sixth character. Track1-Slab has 1 there and Track7
    // has 7 with no dash needed. Track ends too soon, Tr-ack1 has k there with its digit one place
    // later, and TrackA-1 has A.
    for (const Case& c : {Case{"Track1-Slab", 1}, Case{"Track7", 7}, Case{"Track", -1},
                          Case{"Tr-ack1", -1}, Case{"TrackA-1", -1}, Case{"", -1}})
        EXPECT_EQ(c.digit, PrefabPool::LevelDigit(ScriptStringNew(c.name))) << c.name;
}

TEST_F(LevelPoolTest, AMissingPrefabOrSongRecordIsReportedAndLeavesTheSongUnprepared)
{
    ReportCapture reports;
    m_Pool->PrepareLevelPools(5);
    // Preparation stops at the first missing prefab. Track2-Slab, listed before it, keeps its
    // pool, and Track5-Late gets none although its prefab exists.
    EXPECT_EQ((PoolList{{"Track2-Slab", 2}}), Pools()) << "the names after the missing one wait";
    EXPECT_EQ(1, reports.CountContaining("Level pools not prepared, no segment prefab Track5-Gone "
                                         "for song 5"));
    // Song 9 has no record, so preparing it only reports, and the release after it leaves the
    // existing pools as they were.
    m_Pool->PrepareLevelPools(9);
    EXPECT_EQ(1, reports.CountContaining("Level pools not prepared, no song record for song 9"));
    m_Pool->ReleaseLevelPools(9);
    EXPECT_EQ((PoolList{{"Track2-Slab", 2}}), Pools());
}
// The theme effects: for each racer item the tap and hold hit effects from
// the item variants' bundle, 12 and 4 parked, found by the beat objects'
// names; a missing prefab is reported and leaves its entry out.
TEST_F(LevelPoolTest, TheContentPoolsHoldEachThemesTwoHitEffectsUnderTheBeatObjectsNames)
{
    // The pool learns the bundle's name from the content catalogue, so a small one is built by
    // hand: the item group with a single entry for the variants' bundle.
    auto* catalog = ScriptNew<ContentCatalog>();
    catalog->namedGroups = ScriptNew<RecordList<CatalogGroup*>>();
    catalog->songGroups = ScriptNew<RecordList<CatalogGroup*>>();
    auto* group = ScriptNew<CatalogGroup>();
    group->name = ContentKeys::ItemGroupName.Get();
    group->entries = ScriptNew<RecordList<CatalogEntry*>>();
    auto* entry = ScriptNew<CatalogEntry>();
    entry->key = ContentKeys::ItemVariantBundleKey.Get();
    entry->text = ORVIX_STR("server");
    entry->value = ORVIX_STR("variants-bundle");
    group->entries->Add(entry);
    catalog->namedGroups->Add(group);
    m_Loader->catalog = catalog;
    m_Loader->dataTable3 = ScriptNew<ShopCatalogue>();
    m_Loader->dataTable3->racers = ScriptNew<RecordList<RacerItem*>>();
    // Two racers with a tap and a hold effect each make four look-ups.
    for (const char* id : {"itmRed", "itmBlue"})
    {
        auto* item = ScriptNew<RacerItem>();
        item->id = ScriptStringNew(id);
        m_Loader->dataTable3->racers->Add(item);
    }
    // The hold effect of itmBlue is left out, so the last racer has one effect that can be pooled
    // and one that has to be reported.
    for (const char* name : {"HitEffect_tap_itmRed", "HitEffect_hold_itmRed", "HitEffect_tap_itmBlue"})
        m_Pool->prefabs->Add(Keep(Make(name, nullptr, false)));

    ReportCapture reports;
    m_Pool->BuildContentPools();
    // The bundle asked for is the entry's value and not its text, which is why the two are given
    // different strings.
    EXPECT_EQ("variants-bundle", ScriptStringToUTF8(m_Pool->askedBundle));
    PrefabPool::Entries* entries = m_Pool->itemEntries;
    ASSERT_NE(nullptr, entries);
    std::vector<std::pair<std::string, int>> built;
    for (std::int32_t i = 0; i < entries->Length(); ++i)
        built.emplace_back(ScriptStringToUTF8(entries->At(i)->key),
                           m_Pool->itemFree->At(i)->get_Count());
    // Entries go racer by racer, tap before hold. The missing fourth prefab leaves no empty entry
    // behind, so there are three entries and not four.
    EXPECT_EQ((PoolList{{"HitEffect_tap_itmRed", 12},
                        {"HitEffect_hold_itmRed", 4},
                        {"HitEffect_tap_itmBlue", 12}}),
              built);
    EXPECT_EQ(1, reports.CountContaining("Content pool has no theme effect prefab "
                                         "HitEffect_hold_itmBlue"));
    GameObject* effect = m_Pool->SpawnContent(ORVIX_STR("HitEffect_hold_itmRed"), false);
    ASSERT_NE(nullptr, effect);
    EXPECT_TRUE(effect->get_activeSelf());
    // Index 1 is the hold effect of itmRed. One of its 4 copies is handed out, which leaves 3 in
    // the free list.
    EXPECT_EQ(3, m_Pool->itemFree->At(1)->get_Count());
}

// The boot loads, and the content build ships, the item variants under the
// names the beat objects ask the pool for: tap, then hold.
TEST_F(LevelPoolTest, TheItemVariantPrefixesAreTheBeatObjectsHitEffectNames)
{
    for (std::int32_t kind = 0; kind < 2; ++kind)
    {
        // Builds the part of the name that stands before the racer's id, as in
        // HitEffect_tap_itmRed. The invariant lowercasing keeps the result the same under any
        // system language. If the shared prefixes drifted from it, the pool would look for effects
        // under names that the boot had not loaded.
        System::String* prefix = System::String::Concat(
            BeatObject::HitEffectPrefix(), BeatObjectSpawner::KindName(kind)->ToLowerInvariant(),
            BeatObject::HitEffectSeparator());
        EXPECT_EQ(kind == 0 ? ItemVariantPrefixA : ItemVariantPrefixB,
                  ScriptStringToUTF8(prefix));
    }
}
} // namespace
