// The prefab pool's families over scene objects standing in for prefabs:
// set-up, hand-out and give-back order, growth, name matching, the segment
// family's log line, a refused second give-back, the item family's created
// instances, and the self-returning behaviour.
#include "Scripts/Game/Race/BeatObjectSpawner.h"
#include "Scripts/Game/Race/PrefabPool.h"
#include "Scripts/Game/Screens/TimedDespawn.h"

#include "Scripts/OrvixEngine/Object.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace
{
using namespace KelvandorTests;
using Kelvandor::BeatObjectSpawner;
using Kelvandor::PoolEntry;
using Kelvandor::PrefabPool;
using Kelvandor::TimedDespawn;
using OrvixEngine::GameObject;
using OrvixEngine::Object;
using OrvixEngine::Vector3;

// Builds pools from small entry lists and checks them through what Spawn and Despawn return and
// the length of each family's free lists. An instance leaves its list when spawned and is matched
// back to an entry by its object name when given back, so names matter throughout. The general
// family is filled when the pool wakes, while the segment and item families start empty and get
// instances only by growth or by parking. Prefabs are kept inactive, which also decides the state
// of a grown general copy.
class PrefabPoolTest : public GameScriptTest
{
protected:
    // An inactive stand-in prefab, so that its own behaviours stay asleep.
    GameObject* Prefab(const char* name) { return Keep(Make(name, nullptr, false)); }

    // Makes one entry per pair, in list order, so an entry's index is also the index of its free
    // list.
    static PrefabPool::Entries* Entries(std::initializer_list<std::pair<GameObject*, int>> list)
    {
        auto* entries = ScriptArrayNew<PoolEntry*>(static_cast<std::int32_t>(list.size()));
        std::int32_t i = 0;
        for (const auto& [prefab, count] : list)
        {
            auto* entry = ScriptNew<PoolEntry>();
            // The same key for every entry, unlike any prefab name used here: lookups that succeed
            // can only have gone by the prefab's name.
            entry->key = ORVIX_STR("label");
            entry->prefab = prefab;
            entry->count = count;
            entries->At(i++) = entry;
        }
        return entries;
    }

    // The pool wakes when its object is switched on, with the entries set.
    PrefabPool* Pool(PrefabPool::Entries* general, PrefabPool::Entries* segments = nullptr,
                     PrefabPool::Entries* items = nullptr)
    {
        // Created inactive because adding the component to an active object would wake the pool
        // before its entries are assigned.
        GameObject* holder = Keep(Make("Pool", nullptr, false));
        auto* pool = holder->AddComponent<PrefabPool>();
        pool->generalEntries = general;
        pool->segmentEntries = segments;
        pool->itemEntries = items;
        holder->SetActive(true);
        return pool;
    }

    // Instances waiting in one entry's list; those handed out are not counted. The null check
    // makes a list that was never created fail loudly instead of reading as empty.
    static std::int32_t FreeCount(PrefabPool::FreeLists* lists, std::int32_t index)
    {
        return ScriptNullCheck(lists->At(index))->get_Count();
    }
    // A copy carrying its prefab's name, as the pool's own copies do.
    static GameObject* Copy(GameObject* prefab)
    {
        GameObject* copy = Object::Instantiate(prefab);
        // Giving back finds the entry by name, so a copy under another name would not be parked.
        copy->set_name(prefab->get_name());
        return copy;
    }
    static std::string Name(GameObject* object) { return ScriptStringToUTF8(object->get_name()); }
};

TEST_F(PrefabPoolTest, WakeFillsEachEntryParkedAndNamedLikeItsPrefab)
{
    PrefabPool* pool = Pool(Entries({{Prefab("Note"), 0}, {Prefab("Miss"), 2}}));

    EXPECT_EQ(pool, static_cast<PrefabPool*>(PrefabPool::instance));
    EXPECT_EQ(pool->get_gameObject(), pool->poolRoot);
    EXPECT_EQ(3, FreeCount(pool->generalFree, 0)); // count 0: defaultCount
    EXPECT_EQ(2, FreeCount(pool->generalFree, 1));
    OrvixEngine::Transform* root = pool->poolRoot->get_transform();
    // Three copies by default plus two asked for, all parked under the pool's own object.
    ASSERT_EQ(5, root->get_childCount());
    for (std::int32_t i = 0; i < 5; ++i)
    {
        GameObject* parked = root->GetChild(i)->get_gameObject();
        EXPECT_FALSE(parked->get_activeSelf());
        // Children follow entry order: indices 0 to 2 come from the first entry, 3 and 4 from the
        // second.
        EXPECT_EQ(i < 3 ? "Note" : "Miss", Name(parked));
    }
    // Refill makes new lists with the counts again.
    pool->Refill();
    // Still 3, not 6: the earlier copies are not carried over into the new list.
    EXPECT_EQ(3, FreeCount(pool->generalFree, 0));
}

TEST_F(PrefabPoolTest, HandOutOrderGrowthAndParkedPosition)
{
    GameObject* note = Prefab("Note");
    PrefabPool* pool = Pool(Entries({{note, 1}}));

    GameObject* first = pool->Spawn(ORVIX_STR("Note"), false);
    ASSERT_NE(nullptr, first);
    // The only copy is out and growth is not allowed, so the answer is null.
    EXPECT_EQ(nullptr, pool->Spawn(ORVIX_STR("Note"), false));

    // Growth: a copy named exactly like the prefab, in the prefab's own
    // state, not in the list until it comes back.
    GameObject* grown = pool->Spawn(ORVIX_STR("Note"), true);
    ASSERT_NE(nullptr, grown);
    EXPECT_NE(first, grown);
    EXPECT_EQ("Note", Name(grown));
    EXPECT_FALSE(grown->get_activeSelf());
    EXPECT_EQ(0, FreeCount(pool->generalFree, 0));

    // A position away from the origin, so that parking or handing out that reset it would be
    // noticed below.
    first->get_transform()->set_position(Vector3{1.0f, 2.0f, 3.0f});
    pool->Despawn(first);
    pool->Despawn(grown);
    // The list may grow past the entry's count of 1, since grown copies are kept once they come
    // back.
    EXPECT_EQ(2, FreeCount(pool->generalFree, 0));
    EXPECT_FALSE(first->get_activeSelf());

    // First in, first out; back at the scene root, active, where it was parked.
    GameObject* again = pool->Spawn(ORVIX_STR("Note"), false);
    EXPECT_EQ(first, again);
    EXPECT_TRUE(again->get_activeSelf());
    EXPECT_EQ(nullptr, again->get_transform()->get_parent());
    const Vector3 at = again->get_transform()->get_position();
    EXPECT_EQ(1.0f, at.x);
    EXPECT_EQ(2.0f, at.y);
    EXPECT_EQ(3.0f, at.z);
    // Growth is off, so this can only be the second parked instance, which confirms the order.
    EXPECT_EQ(grown, pool->Spawn(ORVIX_STR("Note"), false));
}

TEST_F(PrefabPoolTest, SharedNamesUseTheFirstEntryAndUnknownNamesChangeNothing)
{
    PrefabPool* pool = Pool(Entries({{Prefab("Note"), 1}, {Prefab("Note"), 2}}));
    // Parking goes by name and the first match wins, so the second entry's two copies join the
    // first one's single copy: 1 + 2 = 3.
    EXPECT_EQ(3, FreeCount(pool->generalFree, 0)); // the second entry's copies went first too
    EXPECT_EQ(0, FreeCount(pool->generalFree, 1));
    GameObject* spawned = pool->Spawn(ORVIX_STR("Note"), false);
    pool->Despawn(spawned);
    EXPECT_EQ(3, FreeCount(pool->generalFree, 0));

    EXPECT_EQ(nullptr, pool->Spawn(ORVIX_STR("note"), true)); // ordinal, case-sensitive
    EXPECT_EQ(nullptr, pool->Spawn(nullptr, true));
    GameObject* holder = Keep(Make("Holder"));
    // Given a parent of its own, so that an unknown object being moved under the pool or to the
    // scene root would show.
    GameObject* stray = Keep(Make("Stray", holder->get_transform()));
    pool->Despawn(stray);
    pool->Despawn(nullptr);
    EXPECT_TRUE(stray->get_activeSelf());
    EXPECT_EQ(holder->get_transform(), stray->get_transform()->get_parent());
}

TEST_F(PrefabPoolTest, SegmentFamilyLogsWhatItCannotGive)
{
    PrefabPool* pool = Pool(Entries({}), Entries({{Prefab("Bend"), 2}}));
    // The segment family starts with an empty list per entry; parking fills it.
    GameObject* piece = pool->SpawnSegment(ORVIX_STR("Bend"), true);
    ASSERT_NE(nullptr, piece);
    pool->DespawnSegment(piece);
    // One, although the entry's count is 2: only the grown piece has ever been parked.
    EXPECT_EQ(1, FreeCount(pool->segmentFree, 0));

    // Starts capturing after the growth above, so the counts cover just the requests below.
    ReportCapture reports;
    EXPECT_EQ(piece, pool->SpawnSegment(ORVIX_STR("Bend"), false));
    // Known name but empty list without growth, so it logs; the next call logs because the name is
    // unknown, even with growth allowed.
    EXPECT_EQ(nullptr, pool->SpawnSegment(ORVIX_STR("Bend"), false));
    EXPECT_EQ(nullptr, pool->SpawnSegment(ORVIX_STR("Ramp"), true));
    const std::string line = ScriptStringToUTF8(PrefabPool::SegmentMissingLog());
    EXPECT_EQ(1, reports.CountContaining(line + "Bend"));
    EXPECT_EQ(1, reports.CountContaining(line + "Ramp"));
    // The general family says nothing.
    EXPECT_EQ(nullptr, pool->Spawn(ORVIX_STR("Ramp"), true));
    // Still the two lines from the segment requests.
    EXPECT_EQ(2, reports.CountContaining(line));
}

TEST_F(PrefabPoolTest, SecondGiveBackIsRefusedSoTheInstanceGoesOutOnce)
{
    PrefabPool* pool = Pool(Entries({{Prefab("Note"), 1}}));
    GameObject* note = pool->Spawn(ORVIX_STR("Note"), false);
    pool->Despawn(note);
    pool->Despawn(note);
    // Accepting the second call would leave the same instance in the list twice, and two callers
    // could then hold it at once.
    EXPECT_EQ(1, FreeCount(pool->generalFree, 0));
    EXPECT_EQ(note, pool->Spawn(ORVIX_STR("Note"), false));
    EXPECT_EQ(nullptr, pool->Spawn(ORVIX_STR("Note"), false));
}

TEST_F(PrefabPoolTest, CreatedItemIsActiveUnparentedAndJoinsWhenGivenBack)
{
    GameObject* picture = Prefab("Picture");
    PrefabPool* pool = Pool(Entries({}), nullptr, Entries({{picture, 1}}));
    // The item family is filled by the content set-up; here one is parked by hand.
    pool->DespawnContent(Copy(picture));
    ASSERT_EQ(1, FreeCount(pool->itemFree, 0));
    GameObject* pooled = pool->SpawnContent(ORVIX_STR("Picture"), false);
    EXPECT_EQ(nullptr, pool->SpawnContent(ORVIX_STR("Picture"), false));

    GameObject* created = pool->SpawnContent(ORVIX_STR("Picture"), true);
    ASSERT_NE(nullptr, created);
    EXPECT_NE(pooled, created);
    EXPECT_EQ("Picture", Name(created));
    // Unlike a grown general copy, which keeps its prefab's inactive state, a created item is
    // switched on.
    EXPECT_TRUE(created->get_activeSelf());
    EXPECT_EQ(nullptr, created->get_transform()->get_parent());
    EXPECT_EQ(0, FreeCount(pool->itemFree, 0));
    pool->DespawnContent(pooled);
    pool->DespawnContent(created);
    EXPECT_EQ(2, FreeCount(pool->itemFree, 0)); // one more than built
}

TEST_F(PrefabPoolTest, TimedDespawnGivesBackToItsFamilyAfterItsDelay)
{
    // One setting of the behaviour and what it should change: how many instances each family's
    // list gains, and how far the effect count falls.
    struct Case
    {
        int kind;
        bool counts;
        int generalBack, segmentBack, itemBack, effectDrop;
    };
    // Kinds 0, 1 and 2 return to the general, segment and item family; kind 5 returns to none. The
    // effect count drops only for kind 2 with counting on, so kind 0 with counting on leaves it at
    // 10.
    for (const Case& c :
         {Case{0, true, 1, 0, 0, 0}, Case{1, false, 0, 1, 0, 0}, Case{2, true, 0, 0, 1, 1},
          Case{2, false, 0, 0, 1, 0}, Case{5, true, 0, 0, 0, 0}})
    {
        SCOPED_TRACE(c.kind);
        GameObject* effect = Prefab("Effect");
        auto* timed = effect->AddComponent<TimedDespawn>();
        // Set on the prefab before the pool is built, because the pool's copies are taken from it
        // on waking.
        timed->poolKind = c.kind;
        timed->countsAsEffect = c.counts;
        EXPECT_EQ(1.0f, timed->delay);
        // The same prefab is in all three families, so the name matches everywhere and only the
        // kind decides where the instance goes.
        PrefabPool* pool =
            Pool(Entries({{effect, 1}}), Entries({{effect, 1}}), Entries({{effect, 1}}));
        // One copy is parked by hand in each of these two families, which is the 1 added to their
        // expected counts below.
        pool->DespawnSegment(Copy(effect));
        pool->DespawnContent(Copy(effect));
        BeatObjectSpawner::hitEffectCount = 10;

        // Each case takes its instance from the general family, whatever its kind, leaving that
        // list at 0. For kind 1 the same instance then ends up in the segment list.
        GameObject* out = pool->Spawn(ORVIX_STR("Effect"), false);
        ASSERT_NE(nullptr, out);
        RunSeconds(0.9);
        EXPECT_TRUE(out->get_activeSelf());
        // 1.1 s in total, just past the 1 s delay; at 0.9 s it was still out.
        RunSeconds(0.2);
        EXPECT_EQ(c.generalBack, FreeCount(pool->generalFree, 0));
        EXPECT_EQ(1 + c.segmentBack, FreeCount(pool->segmentFree, 0));
        EXPECT_EQ(1 + c.itemBack, FreeCount(pool->itemFree, 0));
        EXPECT_EQ(10 - c.effectDrop, BeatObjectSpawner::hitEffectCount);
        // Clears this case's pool and objects before the next case builds its own.
        UnloadScene();
    }
}

TEST_F(PrefabPoolTest, DisableBeforeTheDelayCancelsTheGiveBack)
{
    GameObject* effect = Prefab("Effect");
    effect->AddComponent<TimedDespawn>();
    PrefabPool* pool = Pool(Entries({{effect, 1}}));
    GameObject* out = pool->Spawn(ORVIX_STR("Effect"), false);
    RunSeconds(0.5);
    out->SetActive(false);
    // 1.5 s since the spawn, so an uncancelled give-back would have happened by now.
    RunSeconds(1.0);
    EXPECT_EQ(0, FreeCount(pool->generalFree, 0));
    // Switched on again it schedules anew from then.
    out->SetActive(true);
    // Had the first 0.5 s counted, the give-back would already have come; the full 1 s runs again
    // from the switch-on.
    RunSeconds(0.9);
    EXPECT_EQ(0, FreeCount(pool->generalFree, 0));
    RunSeconds(0.2);
    EXPECT_EQ(1, FreeCount(pool->generalFree, 0));
}
} // namespace
