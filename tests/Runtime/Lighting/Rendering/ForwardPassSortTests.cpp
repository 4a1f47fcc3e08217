// The forward pass's two drawing orders, one field at a time, and the
// parallel sort of a long record list against std::sort.
#include "Runtime/Lighting/Rendering/ForwardPassSort.h"

#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Base/Sync/ThreadId.h"
#include "Runtime/Lighting/RenderLoop/QueuedRenderObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
// Gives both objects of a case the same starting values, so the field a case changes afterwards is
// the only object field that can decide the order.
QueuedRenderObject QueuedObject()
{
    QueuedRenderObject object{};
    object.queue = 2000;
    object.sortingValue = 0x80008000u;
    object.lightmapIndex = 0xFFFFFFFFu;
    return object;
}

struct OrderCase
{
    const char* name;
    QueuedRenderObject a;
    QueuedRenderObject b;
    std::uint32_t keyA;
    std::uint32_t keyB;
    // Whether a's record comes before b's (index 0 against index 1).
    bool aFirst;
};

// Runs modify on two equal objects by reference. The pass keys are passed separately because they
// live in the record, not in the object, so a case with an empty modify tests the keys or the
// object index alone.
template <class Modify> OrderCase Case(const char* name, Modify modify, bool aFirst, std::uint32_t keyA = 0,
                                       std::uint32_t keyB = 0)
{
    OrderCase c{name, QueuedObject(), QueuedObject(), keyA, keyB, aFirst};
    modify(c.a, c.b);
    return c;
}

// Takes a factory instead of a finished comparator, because the comparator holds a pointer to the
// object array and that array exists only inside this call. Both directions are checked, so a
// comparator that calls the two records equal fails too.
template <class Less> void ExpectOrder(const OrderCase& c, const Less& makeLess)
{
    const QueuedRenderObject objects[2] = {c.a, c.b};
    const auto less = makeLess(objects);
    // Record a gets index 0, so a wins when all else ties. That is why nearly all cases expect b
    // first: a comparator that ignored the field under test would fall through to the index and
    // give the wrong answer.
    const ForwardPassRecord ra{nullptr, 0, c.keyA};
    const ForwardPassRecord rb{nullptr, 1, c.keyB};
    EXPECT_EQ(c.aFirst, less(ra, rb)) << c.name;
    EXPECT_EQ(!c.aFirst, less(rb, ra)) << c.name;
}

using Q = QueuedRenderObject;
constexpr std::uint32_t kFirst = kForwardPassFirstOfObject;
} // namespace

TEST(ForwardPassOrder, OpaqueFieldsInPriorityOrder)
{
    // Cases named "before" set two fields against each other. In the pass index case a has the
    // higher distance, 100 against 0, which would put it first, yet its pass index 1 loses to 0.
    const OrderCase cases[] = {
        Case("sort key ascending", [](Q& a, Q& b) { a.sortingValue = 2; b.sortingValue = 1; }, false),
        Case("queue before first-pass flag", [](Q& a, Q&) { a.queue = 2001; }, false, kFirst, 0),
        Case("first pass first", [](Q&, Q&) {}, false, 0, kFirst),
        Case("lightmap index ascending", [](Q& a, Q& b) { a.lightmapIndex = 3; b.lightmapIndex = 2; }, false),
        Case("static batch descending", [](Q& a, Q& b) { a.staticBatchID = 5; b.staticBatchID = 7; }, false),
        Case("pass index before distance", [](Q& a, Q&) { a.sortDistance = 100.0f; }, false, 1, 0),
        Case("distance descending: nearest first in perspective",
             [](Q& a, Q& b) { a.sortDistance = -16.0f; b.sortDistance = -1.0f; }, false),
        Case("order hint descending", [](Q& a, Q& b) { a.orderHint = 1; b.orderHint = 2; }, false),
        Case("object index last", [](Q&, Q&) {}, true),
    };
    for (const OrderCase& c : cases)
        ExpectOrder(c, [](const Q* objects) { return ForwardOpaqueLess{objects, false}; });
}

TEST(ForwardPassOrder, DistanceBucketsGroupFrontToBackBeforeLightmaps)
{
    // Bit patterns' top bytes: 1.0 -> 0x3F, 100.0 -> 0x42.
    const OrderCase cases[] = {
        Case("bucket ascending beats the lightmap",
             [](Q& a, Q& b) { a.sortDistance = 1.0f; a.lightmapIndex = 9; b.sortDistance = 100.0f; b.lightmapIndex = 1; },
             true),
        Case("same bucket falls through to distance descending",
             [](Q& a, Q& b) { a.sortDistance = 1.0f; b.sortDistance = 1.5f; }, false),
    };
    // 1.0 is 0x3F800000 and 1.5 is 0x3FC00000, so both share top byte 0x3F and the larger distance
    // goes first.
    for (const OrderCase& c : cases)
        ExpectOrder(c, [](const Q* objects) { return ForwardOpaqueLess{objects, true}; });
    // Without buckets the lightmap decides.
    OrderCase unbucketed = cases[0];
    // With the same two objects, lightmap index 1 now beats 9, so b comes first and the
    // expectation flips.
    unbucketed.aFirst = false;
    ExpectOrder(unbucketed, [](const Q* objects) { return ForwardOpaqueLess{objects, false}; });
}

TEST(ForwardPassOrder, TransparentFarthestFirstThenHintThenSlot)
{
    // Distance and order hint run opposite to the opaque order: -16 comes before -1, and hint 1
    // before hint 2. In the material slot case a carries the first-pass flag but still loses,
    // since slot 1 is compared before the flag.
    const OrderCase cases[] = {
        Case("sort key ascending", [](Q& a, Q& b) { a.sortingValue = 2; b.sortingValue = 1; }, false),
        Case("queue ascending", [](Q& a, Q& b) { a.queue = 3001; b.queue = 3000; }, false),
        Case("farthest first", [](Q& a, Q& b) { a.sortDistance = -1.0f; b.sortDistance = -16.0f; }, false),
        Case("order hint ascending", [](Q& a, Q& b) { a.orderHint = 2; b.orderHint = 1; }, false),
        Case("material slot ascending before first pass",
             [](Q& a, Q& b) { a.materialIndex = 1; b.materialIndex = 0; }, false, kFirst, 0),
        Case("first pass first", [](Q&, Q&) {}, false, 0, kFirst),
        Case("static batch descending", [](Q& a, Q& b) { a.staticBatchID = 1; b.staticBatchID = 2; }, false),
        Case("pass index ascending", [](Q&, Q&) {}, false, 2, 1),
        Case("object index last", [](Q&, Q&) {}, true),
    };
    for (const OrderCase& c : cases)
        ExpectOrder(c, [](const Q* objects) { return ForwardTransparentLess{objects}; });
}

TEST(ForwardPassOrder, BucketsFollowTheCameraModeAndTheDevice)
{
    // Mode 0 answers the opposite of the second argument. Modes 1 and 2 are each tried with the
    // argument for which mode 0 would answer the other way.
    EXPECT_TRUE(UseOpaqueDistanceBuckets(1, true));
    EXPECT_TRUE(UseOpaqueDistanceBuckets(0, false));
    EXPECT_FALSE(UseOpaqueDistanceBuckets(0, true));
    EXPECT_FALSE(UseOpaqueDistanceBuckets(2, false));
}

TEST(ForwardPassOrder, ParallelSortOfALongListEqualsStdSort)
{
    SetMainThreadID();
    // The override is in force only while the scheduler is created, so the test does not depend on
    // the machine's processor count and later schedulers are not affected.
    SetJobSchedulerProcessorCountOverride(3);
    JobSchedulerCreate();
    SetJobSchedulerProcessorCountOverride(-1);

    // The fixed seed gives the same list on every run.
    std::mt19937 random(7);
    std::vector<QueuedRenderObject> objects(700, QueuedObject());
    for (QueuedRenderObject& object : objects)
    {
        // Three queues, 50 distances and two lightmap indices make 300 combinations for 700
        // objects, so ties are certain and the later fields of the comparators are used as well.
        object.queue = static_cast<std::int16_t>(2000 + random() % 3);
        object.sortDistance = -static_cast<float>(random() % 50);
        object.lightmapIndex = random() % 2;
    }
    dynamic_array<ForwardPassRecord> records(kMemTempAlloc);
    for (std::uint32_t i = 0; i < objects.size(); ++i)
        records.push_back({nullptr, i, MakeForwardPassKey(static_cast<int>(random() % 2), 4, true, false)});
    std::vector<ForwardPassRecord> opaque(records.begin(), records.end());
    std::vector<ForwardPassRecord> transparent = opaque;
    // Every record has its own object index, the last field compared, so no two records are equal
    // and there is one right order. An unstable std::sort can therefore serve as the reference.
    std::sort(opaque.begin(), opaque.end(), ForwardOpaqueLess{objects.data(), false});
    std::sort(transparent.begin(), transparent.end(), ForwardTransparentLess{objects.data()});

    const auto sameOrder = [](const dynamic_array<ForwardPassRecord>& got, const std::vector<ForwardPassRecord>& want) {
        for (std::size_t i = 0; i < want.size(); ++i)
            if (got[i].objectIndex != want[i].objectIndex || got[i].passKey != want[i].passKey)
                return false;
        return true;
    };
    ForwardPassSort sort;
    dynamic_array<ForwardPassRecord> work(records);
    // The sort runs on work in place, so work may be read only after Wait returns.
    sort.StartOpaque(work, objects.data(), false);
    sort.Wait();
    EXPECT_TRUE(sameOrder(work, opaque));
    // Puts the unsorted order back, so the second sort does not start from the opaque result.
    work = records;
    sort.StartTransparent(work, objects.data());
    sort.Wait();
    EXPECT_TRUE(sameOrder(work, transparent));
    JobSchedulerDestroy();
}
