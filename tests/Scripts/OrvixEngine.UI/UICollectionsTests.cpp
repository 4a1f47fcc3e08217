// The list set, the recycle pool and the shared list pools: order after
// removals and sorts, the refused operations, the pool's counts and callbacks,
// a double release that must not hand one object to two takers, and lists
// that come back empty for every element type the UI pools.
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/OrvixEngine.UI/Collections/ListSet.h"
#include "Scripts/OrvixEngine.UI/Collections/RecyclePool.h"
#include "Scripts/OrvixEngine.UI/Collections/SharedListPool.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/UIVertex.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "Scripts/OrvixEngine/Vector4.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/artifacts/generated/common/runtime/ScriptObjectModelSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
using OrvixEngine::UI::ListSet;
using OrvixEngine::UI::RecyclePool;
using OrvixEngine::UI::SharedListPool;
using IntList = System::Collections::Generic::List<std::int32_t>;
using IntSet = ListSet<std::int32_t>;

// Adds the values in order. A repeated value would be ignored, so the set can be shorter than the
// input.
IntSet* MakeSet(const std::vector<std::int32_t>& values)
{
    auto* set = ScriptNew<IntSet>();
    for (std::int32_t value : values)
        set->Add(value);
    return set;
}

// The elements in order; fails the test when an index does not map back.
std::vector<std::int32_t> Contents(IntSet* set)
{
    // Checks the list against the map while copying it. Every index must map back, and the equal
    // counts below then rule out entries left over from removed elements.
    std::vector<std::int32_t> values;
    for (std::int32_t i = 0; i < set->get_Count(); ++i)
    {
        values.push_back(set->get_Item(i));
        EXPECT_EQ(i, set->IndexOf(set->get_Item(i))) << "element " << set->get_Item(i);
    }
    EXPECT_EQ(set->get_Count(), set->positions->get_Count()) << "the map holds only the elements";
    return values;
}

// None of the values is 0, so an empty array slot or a default value cannot pass for an element.
constexpr std::int32_t A = 1, B = 2, C = 3, D = 4;

TEST(ListSet, RemovalMovesTheLastElementIntoTheHole)
{
    struct Case
    {
        const char* what;
        std::vector<std::int32_t> start;
        std::int32_t removed;
        std::vector<std::int32_t> expected;
    };
    // In the first row B leaves index 1 and D, the last element, moves from 3 to 1, giving {A, D,
    // C}. Removing the last element moves nothing.
    const Case cases[] = {
        {"middle", {A, B, C, D}, B, {A, D, C}},
        {"first", {A, B, C, D}, A, {D, B, C}},
        {"last keeps the order", {A, B, C, D}, D, {A, B, C}},
        {"only", {A}, A, {}},
    };
    for (const Case& c : cases)
    {
        IntSet* set = MakeSet(c.start);
        EXPECT_TRUE(set->Remove(c.removed)) << c.what;
        EXPECT_EQ(c.expected, Contents(set)) << c.what;
        EXPECT_FALSE(set->Contains(c.removed)) << c.what;
        EXPECT_EQ(-1, set->IndexOf(c.removed)) << c.what;
        EXPECT_FALSE(set->Remove(c.removed)) << c.what << ": a second removal finds nothing";
    }
    // The moved element's entry in the map has to follow it, so D must now be found at 1 and not
    // at 3.
    IntSet* set = MakeSet({A, B, C, D});
    set->Remove(B);
    EXPECT_EQ(1, set->IndexOf(D));
}

TEST(ListSet, AddingTwiceChangesNothing)
{
    IntSet* set = MakeSet({A, B, C});
    // A second Add neither appends the value nor moves the one already there.
    set->Add(A);
    set->Add(C);
    EXPECT_EQ((std::vector<std::int32_t>{A, B, C}), Contents(set));
    EXPECT_TRUE(set->Contains(B));
    EXPECT_FALSE(set->Contains(D));
}

TEST(ListSet, RemoveAllTestsTheMovedElementAgain)
{
    IntSet* set = MakeSet({A, B, C});
    // Removing A at index 0 moves C into its place. If the loop went on to index 1 without testing
    // index 0 again, C would stay.
    set->RemoveAll([](std::int32_t value) { return value == A || value == C; });
    EXPECT_EQ((std::vector<std::int32_t>{B}), Contents(set));

    IntSet* all = MakeSet({A, B, C, D});
    // The same method also takes a script predicate. Here every value matches, so the set must end
    // up empty.
    all->RemoveAll(
        ScriptLambda<System::Predicate<std::int32_t>>([](std::int32_t value) { return value != 0; }));
    EXPECT_EQ(0, all->get_Count());
}

TEST(ListSet, SortRewritesEveryIndex)
{
    IntSet* set = MakeSet({C, A, D, B});
    // The comparison is reversed, so larger values come first. The difference cannot overflow with
    // values from 1 to 4.
    set->Sort(ScriptLambda<System::Comparison<std::int32_t>>(
        [](std::int32_t x, std::int32_t y) { return y - x; }));
    EXPECT_EQ((std::vector<std::int32_t>{D, C, B, A}), Contents(set));
    // Removal after the sort relies on the rewritten indices.
    set->Remove(D);
    // D was at index 2 before the sort and is at 0 after it. Removing it moves A, the last, to the
    // front; an old index would have hit another element.
    EXPECT_EQ((std::vector<std::int32_t>{A, C, B}), Contents(set));
}

TEST(ListSet, SetByIndexReplacesTheElementAndItsMapping)
{
    IntSet* set = MakeSet({A, B, C});
    // The old element must leave the map and the new one enter it at the same index, or B would
    // still be reported as present.
    set->set_Item(1, D);
    EXPECT_EQ((std::vector<std::int32_t>{A, D, C}), Contents(set));
    EXPECT_FALSE(set->Contains(B));
    // Clear has to empty both the list and the map, which the count and the lookup check
    // separately.
    set->Clear();
    EXPECT_EQ(0, set->get_Count());
    EXPECT_FALSE(set->Contains(A));
    EXPECT_FALSE(set->get_IsReadOnly());
}

TEST(ListSet, CopyToCopiesInOrderFromTheStartIndex)
{
    IntSet* set = MakeSet({A, B, C});
    ScriptArray<std::int32_t>* array = ScriptArrayNew<std::int32_t>(5);
    // Starting at 2, the three elements fill slots 2 to 4 exactly and the first two slots keep
    // their zeros.
    set->CopyTo(array, 2);
    EXPECT_EQ((std::vector<std::int32_t>{0, 0, A, B, C}),
              std::vector<std::int32_t>(array->Data(), array->Data() + 5));
    // From index 3 only two slots are left for three elements, so the copy is refused.
    EXPECT_EQ("System.ArgumentException: Destination array is not long enough to copy all the "
              "items in the collection. Check array index and length.",
              Raised([&] { set->CopyTo(array, 3); }));
    EXPECT_EQ(0, array->At(0)) << "a refused copy writes nothing";
}

TEST(ListSet, RefusedOperationsRaiseAndChangeNothing)
{
    IntSet* set = MakeSet({A, B, C});
    struct Case
    {
        const char* what;
        std::string raised;
    };
    // The calls run on one set, in the order of the rows, while the table is being built. Index 3
    // equals the count, the first one past the end.
    const Case cases[] = {
        {"insert", Raised([&] { set->Insert(0, D); })},
        {"enumerator", Raised([&] { set->GetEnumerator(); })},
        {"get past the end", Raised([&] { set->get_Item(3); })},
        {"set past the end", Raised([&] { set->set_Item(3, D); })},
        {"remove at a negative index", Raised([&] { set->RemoveAt(-1); })},
        {"remove past the end", Raised([&] { set->RemoveAt(3); })},
    };
    for (const Case& c : cases)
    {
        // Searching backwards from position 0 can match only there, so this tests how the text
        // begins. Either exception is accepted for a row.
        const bool notSupported = c.raised.rfind("System.NotSupportedException: ", 0) == 0;
        const bool outOfRange = c.raised.rfind("System.ArgumentOutOfRangeException: ", 0) == 0;
        EXPECT_TRUE(notSupported || outOfRange) << c.what << ": " << c.raised;
    }
    // The check comes after all six calls, so a change made by any of them would be seen here.
    EXPECT_EQ((std::vector<std::int32_t>{A, B, C}), Contents(set));
    EXPECT_FALSE(set->Contains(D));
}

// The callbacks count into a script object that they capture by pointer, so the test reads the
// same counters.
struct Tally : System::Object
{
    // The fields have no initial values of their own; the counts in the test rely on ScriptNew
    // giving them as zero.
    std::int32_t m_Taken;
    std::int32_t m_Returned;
};

using ListPool = RecyclePool<IntList*>;

TEST(RecyclePool, CountsFollowTakingAndGivingBack)
{
    auto* tally = ScriptNew<Tally>();
    // This callback also runs for an object that has just been created, so two calls of Get count
    // as two takes.
    auto* onTake = ScriptLambda<ListPool::ItemCallback>([tally](IntList*) { ++tally->m_Taken; });
    auto* onReturn = ScriptLambda<ListPool::ItemCallback>([tally](IntList*) { ++tally->m_Returned; });
    auto* pool = ScriptNew<ListPool>(onTake, onReturn);
    EXPECT_EQ(0, pool->get_createdCount());

    IntList* first = pool->Get();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(1, pool->get_createdCount());
    // The active count is what was created less what is free: 1 - 0 here, and 1 - 1 after the
    // release.
    EXPECT_EQ(1, pool->get_activeCount());
    EXPECT_EQ(0, pool->get_freeCount());
    pool->Release(first);
    EXPECT_EQ(1, pool->get_freeCount());
    EXPECT_EQ(0, pool->get_activeCount());
    EXPECT_EQ(first, pool->Get()) << "the same object comes back";
    EXPECT_EQ(1, pool->get_createdCount()) << "without creating";
    EXPECT_EQ(2, tally->m_Taken);
    EXPECT_EQ(1, tally->m_Returned);

    // Both callbacks may be null, and the pool then simply skips them.
    auto* bare = ScriptNew<ListPool>(nullptr, nullptr);
    IntList* made = bare->Get();
    bare->Release(made);
    EXPECT_EQ(made, bare->Get()) << "no callbacks needed";
}

TEST(RecyclePool, ADoubleReleaseIsLoggedAndKeptOnce)
{
    auto* pool = ScriptNew<ListPool>(nullptr, nullptr);
    IntList* list = pool->Get();
    pool->Release(list);
    {
        ReportCapture reports;
        pool->Release(list);
        // The second release finds the list already on top of the free ones, so it reports once
        // and does not store it again.
        ASSERT_EQ(1u, reports.Messages().size());
        EXPECT_NE(std::string::npos, reports.Messages()[0].find("already"));
    }
    EXPECT_EQ(1, pool->get_freeCount());
    // Two takers (say, two nested event sends) must not share one list.
    IntList* outer = pool->Get();
    // If the list had been stored twice, this call would return it again. It has to create a
    // second one, which brings the created count to 2.
    IntList* inner = pool->Get();
    EXPECT_EQ(list, outer);
    EXPECT_NE(outer, inner);
    EXPECT_EQ(2, pool->get_createdCount());

    // Only the top is compared: an older entry is not looked for.
    pool->Release(outer);
    pool->Release(inner);
    {
        ReportCapture reports;
        // The free lists are now outer and, above it, inner. The release compares outer with inner
        // only, finds them different and stores it again without a report, so three entries are
        // counted for two lists.
        pool->Release(outer);
        EXPECT_TRUE(reports.Messages().empty());
    }
    EXPECT_EQ(3, pool->get_freeCount());
}

// Fills a list, gives it back and takes it again. The pointers must match, since a newly made list
// would be empty anyway and say nothing about clearing.
template <class T> void ExpectListComesBackEmpty(const T& value, const char* what)
{
    auto* list = SharedListPool<T>::Get();
    ASSERT_NE(nullptr, list) << what;
    list->Add(value);
    list->Add(value);
    SharedListPool<T>::Release(list);
    auto* again = SharedListPool<T>::Get();
    EXPECT_EQ(list, again) << what;
    EXPECT_EQ(0, again->get_Count()) << what;
    // The pools are shared by the whole program, so the list is given back at the end.
    SharedListPool<T>::Release(again);
}

TEST(SharedListPool, EveryPooledElementTypeGetsItsListBackEmpty)
{
    // Each element type has a pool of its own, so one call cannot stand for another. The string
    // covers a reference type beside the plain values.
    ExpectListComesBackEmpty(OrvixEngine::Vector3{1, 2, 3}, "Vector3");
    ExpectListComesBackEmpty(OrvixEngine::Color32{1, 2, 3, 4}, "Color32");
    ExpectListComesBackEmpty(OrvixEngine::Vector2{1, 2}, "Vector2");
    ExpectListComesBackEmpty(OrvixEngine::Vector4{1, 2, 3, 4}, "Vector4");
    ExpectListComesBackEmpty(std::int32_t{7}, "Int32");
    ExpectListComesBackEmpty(OrvixEngine::UIVertex{}, "UIVertex");
    ExpectListComesBackEmpty(ORVIX_STR("text"), "String");
}

ORVIX_SCRIPT_CLASS(Tally, "UICollectionsTests.dll", "UICollectionsTests")
{
    // Lists both counters as fields of the script class, so the type's description matches the
    // struct above.
    ORVIX_FIELDS(m_Taken, m_Returned);
}
} // namespace
