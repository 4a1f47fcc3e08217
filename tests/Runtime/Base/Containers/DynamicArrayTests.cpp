/*
 * Checks a growable array for its capacity steps, its handling of borrowed memory and the lifetime
 * of its elements. Plain int arrays show when memory is allocated, kept or freed. Tracked elements
 * count live instances and carry a string, so a lost, doubled or merely byte-copied element shows
 * up in the count or in the values. The tests run in sequence on one thread, as that count is a
 * shared static.
 */
#include "Runtime/Base/Containers/dynamic_array.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Data pointer, label, size, capacity.
static_assert(sizeof(dynamic_array<int>) == 32);

namespace
{
// Pushes 0 to count - 1 and notes the capacity after each push, so every reallocation appears as a
// step in the result.
std::vector<std::size_t> CapacitiesWhilePushing(dynamic_array<int>& array, int count)
{
    std::vector<std::size_t> capacities;
    for (int i = 0; i < count; ++i)
    {
        array.push_back(i);
        capacities.push_back(array.capacity());
    }
    return capacities;
}

// Counts live instances so that every construction is matched by exactly one
// destruction; the string member makes the type non-trivial for real.
struct Tracked
{
    static int s_Live;
    std::string text;
    int value;

    // Text and value start out in agreement, which lets Values() detect a damaged element later.
    explicit Tracked(int v = 0) : text(std::to_string(v)), value(v) { ++s_Live; }
    Tracked(const Tracked& other) : text(other.text), value(other.value) { ++s_Live; }
    // A moved-from object is still destroyed later, so a move has to count as a new instance. The
    // value stays behind while the text is taken, so such an object normally no longer matches
    // itself.
    Tracked(Tracked&& other) noexcept : text(std::move(other.text)), value(other.value)
    {
        ++s_Live;
    }
    // Assignment creates and destroys no object, so the defaulted operators leave the count alone.
    Tracked& operator=(const Tracked&) = default;
    Tracked& operator=(Tracked&&) = default;
    ~Tracked() { --s_Live; }
};
int Tracked::s_Live = 0;

std::vector<int> Values(const dynamic_array<Tracked>& array)
{
    std::vector<int> values;
    for (const Tracked& t : array)
    {
        EXPECT_EQ(t.text, std::to_string(t.value));
        values.push_back(t.value);
    }
    return values;
}
} // namespace

TEST(DynamicArray, PushBackDoublesCapacityFromOne)
{
    dynamic_array<int> array;
    EXPECT_EQ(array.get_memory_label(), kMemDynamicArray);
    EXPECT_EQ(array.data(), nullptr);
    // Capacity changes only when a push finds the array full: at the 1st, 2nd, 3rd, 5th and 9th
    // push.
    EXPECT_EQ(CapacitiesWhilePushing(array, 9),
              (std::vector<std::size_t>{1, 2, 4, 4, 8, 8, 8, 8, 16}));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(array[i], i);
    EXPECT_EQ(array.back(), 8);

    dynamic_array<int> labelled(kMemPoolAlloc);
    labelled.push_back(1);
    EXPECT_EQ(labelled.get_memory_label(), kMemPoolAlloc);
}

TEST(DynamicArray, ReserveAssignAndClearDeallocSizeExactly)
{
    dynamic_array<int> array;
    array.reserve(10);
    EXPECT_EQ(array.capacity(), 10u);
    // A smaller request must not shrink the array.
    array.reserve(3);
    EXPECT_EQ(array.capacity(), 10u);

    const int source[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    array.assign(source, source + 4);
    EXPECT_EQ(array.size(), 4u);
    EXPECT_EQ(array.capacity(), 10u);
    // Twelve elements exceed the capacity of 10. Assigning grows to exactly 12, not to a doubled
    // 20.
    array.assign(source, source + 12);
    EXPECT_EQ(array.capacity(), 12u);
    EXPECT_EQ(array[11], 11);

    // A range inside the array itself.
    array.assign(array.begin() + 2, array.begin() + 5);
    ASSERT_EQ(array.size(), 3u);
    EXPECT_EQ(array[0], 2);
    EXPECT_EQ(array[2], 4);

    array.clear_dealloc();
    EXPECT_EQ(array.size(), 0u);
    EXPECT_EQ(array.capacity(), 0u);
    EXPECT_EQ(array.data(), nullptr);
}

TEST(DynamicArray, PushBackOnBorrowedMemoryCopiesIntoOwnedDoubleCapacity)
{
    int borrowed[4] = {10, 11, 12, 13};
    dynamic_array<int> array;
    array.assign_external(borrowed, borrowed + 4);
    EXPECT_FALSE(array.owns_data());
    EXPECT_EQ(array.capacity(), 4u);
    EXPECT_EQ(array.data(), borrowed);

    // The borrowed block is full at 4, so the push has to move to owned memory of twice that
    // capacity and leave the caller's array unchanged.
    array.push_back(14);
    EXPECT_TRUE(array.owns_data());
    EXPECT_NE(array.data(), borrowed);
    EXPECT_EQ(array.capacity(), 8u);
    ASSERT_EQ(array.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(array[i], 10 + i);
    EXPECT_EQ(borrowed[3], 13);

    // Clearing borrowed memory leaves it alone (freeing it would be fatal).
    dynamic_array<int> view;
    view.assign_external(borrowed, borrowed + 2);
    view.clear_dealloc();
    EXPECT_EQ(view.data(), nullptr);
    EXPECT_EQ(borrowed[0], 10);
}

TEST(DynamicArray, NonTrivialElementsAreConstructedAndDestroyedOnce)
{
    {
        dynamic_array<Tracked> array;
        for (int i = 0; i < 5; ++i)
            array.emplace_back(i);
        EXPECT_EQ(Tracked::s_Live, 5);

        // Growing while pushing a copy of an element of the array itself.
        array.push_back(array[0]);
        array.push_back(array[5]);
        array.push_back(array[6]);
        EXPECT_EQ(array.capacity(), 8u);
        // Size and capacity are both 8, so this push reallocates while its argument still refers
        // to the old storage. The element must be copied before that storage is destroyed.
        array.push_back(array[1]);
        EXPECT_EQ(array.capacity(), 16u);
        EXPECT_EQ(Values(array), (std::vector<int>{0, 1, 2, 3, 4, 0, 0, 0, 1}));
        EXPECT_EQ(Tracked::s_Live, 9);

        // Removes the values 1 to 4; the four elements behind them move down.
        array.erase(array.begin() + 1, array.begin() + 5);
        EXPECT_EQ(Values(array), (std::vector<int>{0, 0, 0, 0, 1}));
        array.erase(array.end() - 1);
        array.pop_back();
        EXPECT_EQ(Tracked::s_Live, 3);

        // Adds three copies of the argument. The temporary is gone by the end of the statement, so
        // it does not disturb later counts.
        array.resize(6, Tracked(7));
        EXPECT_EQ(Values(array), (std::vector<int>{0, 0, 0, 7, 7, 7}));
        array.resize(2);
        EXPECT_EQ(Tracked::s_Live, 2);

        dynamic_array<Tracked> copy(array);
        copy.push_back(Tracked(9));
        dynamic_array<Tracked> moved(std::move(copy));
        EXPECT_EQ(copy.size(), 0u);
        EXPECT_EQ(Values(moved), (std::vector<int>{0, 0, 9}));
        // Two elements in array and three in moved; the emptied copy must hold none.
        EXPECT_EQ(Tracked::s_Live, 5);

        array = moved;
        array.assign(moved.begin() + 1, moved.end());
        EXPECT_EQ(Values(array), (std::vector<int>{0, 9}));
        // The three old elements of moved must be destroyed and the two from array handed over,
        // which leaves two alive.
        moved = std::move(array);
        EXPECT_EQ(Tracked::s_Live, 2);
        moved.clear();
        EXPECT_EQ(Tracked::s_Live, 0);
        // Leaves one element behind, so the zero after this block also proves that the destructor
        // cleans up.
        moved.emplace_back(3);
    }
    EXPECT_EQ(Tracked::s_Live, 0);
}

TEST(DynamicArrayDeathTest, SizeWhoseByteCountOverflowsEndsTheProcess)
{
    dynamic_array<int> array;
    // The fatal report goes to the console (standard output), not to stderr.
    EXPECT_DEATH(array.reserve(static_cast<std::size_t>(-1) / 2), "");
}
