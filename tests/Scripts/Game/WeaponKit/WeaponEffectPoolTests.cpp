// The weapon kit's pool over stand-in prefabs: instances made inactive under
// the pool, the lowest free index handed out, an exhausted pool, the last
// parent kept, the two messages' order against the pose and the active flag,
// and the failure rows of its wake and hand-outs.
#include "Scripts/Game/WeaponKit/WeaponEffectPool.h"

#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/WeaponKit/WeaponKitTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace KelvandorTests;
using Kelvandor::WeaponKit::WeaponEffectPool;
using OrvixEngine::Quaternion;
using OrvixEngine::Transform;
using OrvixEngine::Vector3;

// Every test here builds its pool through the base fixture, whose SetUp has just cleared the
// pool's static instance, so an instance found there comes from this test.
class WeaponEffectPoolTest : public WeaponKitTest
{
protected:
    // Hands out at one fixed world pose, (1, 2, 3) without rotation, which lets a test recognise
    // the pose later by x = 1. Leaving the parent out passes null, and that detaches the instance
    // from the pool or from its last parent.
    Transform* Spawn(WeaponEffectPool* pool, Transform* prefab, Transform* parent = nullptr)
    {
        return pool->SpawnEffect(prefab, parent, Vector3{1.0f, 2.0f, 3.0f},
                                 Quaternion::get_identity());
    }
};

// The counts run parallel to the prefabs: two copies of Flash and one of Spark give 2 + 1 = 3
// children. The same transforms are read from the table and from the hierarchy, to tie the array
// index to the sibling order.
TEST_F(WeaponEffectPoolTest, WakeMakesInactiveInstancesUnderThePoolInCreationOrder)
{
    Transform* flash = Prefab("Flash");
    Transform* spark = Prefab("Spark");
    WeaponEffectPool* pool = Pool(Array<Transform>({flash, spark}), Counts({2, 1}));

    EXPECT_EQ(pool, static_cast<WeaponEffectPool*>(WeaponEffectPool::activeInstance));
    // Asserted, not expected: the lines below go through this table and would dereference null.
    ASSERT_NE(nullptr, pool->effectTable);
    EXPECT_EQ(nullptr, pool->soundTable) << "no clips: no table";
    ScriptArray<Transform*>* flashes = pool->effectTable->get_Item(flash);
    ASSERT_EQ(2, flashes->Length());
    EXPECT_EQ(1, pool->effectTable->get_Item(spark)->Length());
    Transform* root = pool->get_transform();
    ASSERT_EQ(3, root->get_childCount());
    EXPECT_EQ(flashes->At(0), root->GetChild(0));
    EXPECT_EQ(flashes->At(1), root->GetChild(1));
    for (std::int32_t i = 0; i < 3; ++i)
        EXPECT_FALSE(root->GetChild(i)->get_gameObject()->get_activeSelf());
}

// The table's array gives the reference order, so each hand-out can be compared with a known index
// and not just with the one before.
TEST_F(WeaponEffectPoolTest, ExhaustedPoolGivesNoneAndTheLowestFreeIndexComesFirst)
{
    Transform* flash = Prefab("Flash");
    WeaponEffectPool* pool = Pool(Array<Transform>({flash}), Counts({3}));
    ScriptArray<Transform*>* instances = pool->effectTable->get_Item(flash);

    Transform* first = Spawn(pool, flash);
    Transform* second = Spawn(pool, flash);
    Transform* third = Spawn(pool, flash);
    EXPECT_EQ(instances->At(0), first);
    EXPECT_EQ(instances->At(1), second);
    EXPECT_EQ(instances->At(2), third);
    // The pool does not grow or take back a busy instance when it runs out; the caller gets null
    // and has to cope with it.
    EXPECT_EQ(nullptr, Spawn(pool, flash)) << "three busy of three";

    // Index 1 is now the one free slot between two busy ones, so the next hand-out must find a gap
    // in the middle of the array.
    pool->Despawn(second);
    EXPECT_EQ(second, Spawn(pool, flash));

    // 0 and 1 out, 0 back: 0 again, not 2.
    pool->Despawn(first);
    // With all three back, the next two hand-outs take 0 and 1 while 2 stays free. Returning 0
    // then leaves 0 and 2 to choose from, and a pool that went on from its last position would
    // pick 2.
    pool->Despawn(second);
    pool->Despawn(third);
    EXPECT_EQ(first, Spawn(pool, flash));
    EXPECT_EQ(second, Spawn(pool, flash));
    pool->Despawn(first);
    EXPECT_EQ(first, Spawn(pool, flash));
}

// One copy is enough here: if the return had not freed it, the second hand-out would give null
// instead of the same instance.
TEST_F(WeaponEffectPoolTest, ReturnedInstanceKeepsItsLastParentUntilItsNextHandOut)
{
    Transform* flash = Prefab("Flash");
    WeaponEffectPool* pool = Pool(Array<Transform>({flash}), Counts({1}));
    Transform* barrel = Keep(Make("Barrel"))->get_transform();
    // The barrel stands at x = 10 and the hand-out asks for x = 1. A pose taken as local to the
    // barrel would end at 11, so reading 1 shows it was applied in world space.
    barrel->set_position(Vector3{10.0f, 0.0f, 0.0f});

    Transform* instance = Spawn(pool, flash, barrel);
    EXPECT_EQ(barrel, instance->get_parent());
    EXPECT_FLOAT_EQ(1.0f, instance->get_position().x) << "the world position, not local";
    pool->Despawn(instance);
    EXPECT_EQ(barrel, instance->get_parent());
    EXPECT_FALSE(instance->get_gameObject()->get_activeSelf());
    // Switching the old parent off does not make the instance look busy.
    barrel->get_gameObject()->SetActive(false);
    EXPECT_EQ(instance, Spawn(pool, flash));
    EXPECT_EQ(nullptr, instance->get_parent()) << "no parent given: detached";
}

// The probe writes the active flag and position it sees at the moment of each message, so the
// logged text shows the order of the pool's steps.
TEST_F(WeaponEffectPoolTest, MessagesReachChildrenAfterThePoseAndBeforeDeactivation)
{
    // The probe is on the prefab and on its child, so each copy has both.
    Transform* beam = Prefab("Beam");
    beam->get_gameObject()->AddComponent<PoolMessageProbe>();
    OrvixEngine::GameObject* flare = Make("Flare", beam);
    flare->AddComponent<PoolMessageProbe>();
    flare->get_transform()->set_localPosition(Vector3{0.0f, 0.0f, 1.0f});
    WeaponEffectPool* pool = Pool(Array<Transform>({beam}), Counts({1}));
    // Reading the log also empties it, so the next read holds what the hand-out sent and nothing
    // older.
    EXPECT_TRUE(Messages().empty()) << "wake sends nothing";

    // A turn of 90 degrees about y carries the child's local (0, 0, 1) to (1, 0, 0), which puts it
    // at 5 + 1 = 6 on x. With the rotation set after the message it would have logged (5, 0, 1).
    Transform* instance = pool->SpawnEffect(beam, nullptr, Vector3{5.0f, 0.0f, 0.0f},
                                            Quaternion::Euler(0.0f, 90.0f, 0.0f));
    ASSERT_NE(nullptr, instance);
    // The child sits one unit along the turned z axis: the rotation was set first.
    const std::vector<std::string> spawned = Messages();
    ASSERT_EQ(2u, spawned.size());
    EXPECT_EQ("spawned Beam(Clone) active=1 at=(5.0,0.0,0.0)", spawned[0]);
    EXPECT_EQ("spawned Flare active=1 at=(6.0,0.0,0.0)", spawned[1]);

    pool->Despawn(instance);
    const std::vector<std::string> despawned = Messages();
    ASSERT_EQ(2u, despawned.size());
    // active=1 shows that the message went out before the instance was switched off; the flag has
    // dropped by the time Despawn returns.
    EXPECT_EQ("despawned Beam(Clone) active=1 at=(5.0,0.0,0.0)", despawned[0]);
    EXPECT_FALSE(instance->get_gameObject()->get_activeSelf());

    // No receiver is required.
    Transform* bare = Prefab("Bare");
    WeaponEffectPool* other = Pool(Array<Transform>({bare}), Counts({1}));
    // The capture starts before the hand-out and stays open past the return, so a complaint about
    // a missing receiver from either message would be caught.
    ReportCapture reports;
    Transform* quiet = Spawn(other, bare);
    ASSERT_NE(nullptr, quiet);
    other->Despawn(quiet);
    EXPECT_TRUE(reports.Messages().empty());
}

// Each row breaks one setting of an otherwise empty pool and names the error that its wake must
// raise.
TEST_F(WeaponEffectPoolTest, EachFailureRowRaisesItsError)
{
    Transform* flash = Prefab("Flash");
    const std::string nullReference = "System.NullReferenceException";
    struct Row
    {
        const char* what;
        // A plain function pointer, so the row lambdas can't capture; the pool and the prefab are
        // handed in instead.
        void (*set)(WeaponEffectPool*, Transform*);
        std::string raised;
    };
    const Row rows[] = {
        {"no prefab array",
         [](WeaponEffectPool* pool, Transform*) { pool->effectPrefabs = nullptr; }, nullReference},
        {"no clip array", [](WeaponEffectPool* pool, Transform*) { pool->soundClips = nullptr; },
         nullReference},
        {"short counts",
         [](WeaponEffectPool* pool, Transform* prefab)
         {
             // Two prefabs against one count: index 0 works and index 1 runs past the counts. The
             // prefab is repeated here too, so this error also shows that the count is read before
             // the second key is added.
             pool->effectPrefabs = Array<Transform>({prefab, prefab});
             pool->effectCounts = Counts({1});
         },
         "System.IndexOutOfRangeException"},
        {"duplicate prefab",
         [](WeaponEffectPool* pool, Transform* prefab)
         {
             // Same prefabs, but with a count for each, so the pass gets as far as adding the
             // repeated key.
             pool->effectPrefabs = Array<Transform>({prefab, prefab});
             pool->effectCounts = Counts({1, 1});
         },
         "System.ArgumentException"},
        {"sound prefab without a source",
         [](WeaponEffectPool* pool, Transform* prefab)
         {
             // Flash was made without any component, and a count of 1 makes the wake copy it once
             // for the single clip slot.
             pool->soundPrefab = prefab;
             pool->soundClips = Array<OrvixEngine::AudioClip>({nullptr});
             pool->soundCounts = Counts({1});
         },
         nullReference},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        WeaponEffectPool* pool = SleepingPool();
        // Null arrays raise by themselves, as the first two rows show, so both start empty and the
        // row's own change is the one cause.
        pool->effectPrefabs = Array<Transform>({});
        pool->soundClips = Array<OrvixEngine::AudioClip>({});
        row.set(pool, flash);
        const std::string raised = Raised([&] { pool->Awake(); });
        // rfind from position 0 can match only at the start, so a result of 0 means "begins with";
        // the colon keeps a longer type name from matching.
        EXPECT_EQ(0u, raised.rfind(row.raised + ":", 0)) << raised;
    }

    // Before wake the tables are missing; after it an unknown key is missing.
    WeaponEffectPool* asleep = SleepingPool();
    EXPECT_EQ(0u, Raised([&] { Spawn(asleep, flash); }).rfind(nullReference, 0));
    EXPECT_EQ(
        0u,
        Raised([&] { asleep->SpawnSound(nullptr, nullptr, Vector3{}); }).rfind(nullReference, 0));
    // This pool knows Flash alone, so a prefab made afterwards has no entry in its table.
    WeaponEffectPool* pool = Pool(Array<Transform>({flash}), Counts({1}));
    EXPECT_EQ(0u, Raised([&] { Spawn(pool, Prefab("Stranger")); })
                      .rfind("System.Collections.Generic.KeyNotFoundException", 0));
}
} // namespace
