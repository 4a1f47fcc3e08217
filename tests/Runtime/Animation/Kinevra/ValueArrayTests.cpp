/*
 * Checks the flat value storage of the animation runtime: constants whose records give a value its
 * type and its index within that type, and the value, mask and weight arrays sized from them. Most
 * tests build a ValueSet from a list of types, fill slots by hand, run copies, remaps or mask
 * operations and compare the slots exactly. Memory comes from a CountingAnimationAllocator, so a
 * test can check how many blocks were taken and that none stay live. The allocator is declared
 * before the sets that use it and is therefore destroyed after them.
 */
#include "Runtime/Animation/Kinevra/ValueArray.h"

#include "Runtime/Animation/Kinevra/ValueArrayConstant.h"
#include "tests/Runtime/Animation/Kinevra/ValueArrayTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
// Slot counts in one comparable value, so a table row can state all six at once. The initializers
// in the table and in CountsOf rely on this member order.
struct SlotCounts
{
    std::uint32_t bools, ints, floats, positions, quaternions, scales;
    bool operator==(const SlotCounts&) const = default;
};

// A template because values, masks and weights are different types that share the same member
// names. The bool count is read from masks and weights too, where the tests expect 0.
template <class Slots> SlotCounts CountsOf(const Slots& slots)
{
    return {slots.m_BoolCount,     slots.m_IntCount,        slots.m_FloatCount,
            slots.m_PositionCount, slots.m_QuaternionCount, slots.m_ScaleCount};
}

// Counts the slots that own a block, from 0 to 6. An empty slot is expected to hold a null pointer
// and not a zero-sized block, which is what makes the allocation sum in the sizing test work.
template <class Slots> int ElementArraysOf(const Slots& slots)
{
    return int(!slots.m_BoolValues.IsNull()) + int(!slots.m_IntValues.IsNull()) +
           int(!slots.m_FloatValues.IsNull()) + int(!slots.m_PositionValues.IsNull()) +
           int(!slots.m_QuaternionValues.IsNull()) + int(!slots.m_ScaleValues.IsNull());
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SlotCounts. Without it a failed comparison would print raw bytes.
void PrintTo(const SlotCounts& c, std::ostream* os)
{
    *os << "{" << c.bools << ", " << c.ints << ", " << c.floats << ", " << c.positions << ", "
        << c.quaternions << ", " << c.scales << "}";
}

// Exact comparison on purpose: the tests copy values or read defaults and do no arithmetic on
// them, so no tolerance is needed.
bool SameFloat4(const float4& a, const float4& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
} // namespace

TEST(ValueArrayConstant, RecordsStartAtTheirDefaultsAndCopiesTakeTheFirstRecords)
{
    CountingAnimationAllocator allocator;
    // A count of zero gives null and takes nothing from the allocator, so callers have to accept a
    // null record array.
    EXPECT_EQ(nullptr, AllocateValueConstantArray(allocator, 0, 4));
    EXPECT_EQ(0, allocator.GetAllocations());
    ValueConstant* records = AllocateValueConstantArray(allocator, 3, 4);
    ASSERT_NE(nullptr, records);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(0u, records[i].m_ID);
        EXPECT_EQ(0u, records[i].m_TypeID);
        EXPECT_EQ(std::uint32_t(kValueKindNone), records[i].m_Type);
        EXPECT_EQ(0u, records[i].m_Index);
    }
    // The records came straight from the allocator without a header, so they go back the same way.
    // Arrays inside a ValueArrayConstant are released by DestroyValueArrayConstant instead.
    allocator.Deallocate(records);

    ValueArrayConstant* floats = CreateValueArrayConstant(kValueKindFloat, 4, allocator);
    ASSERT_EQ(4u, floats->m_Count);
    for (std::uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(std::uint32_t(kValueKindFloat), floats->m_ValueArray[i].m_Type);
        EXPECT_EQ(i, floats->m_ValueArray[i].m_Index);
        // Gives the records the IDs 0, 7, 14 and 21, so the copy can be told from a fresh array,
        // whose IDs are all 0: its record 1 must hold 7.
        floats->m_ValueArray[i].m_ID = 7 * i;
    }
    ValueArrayConstant* copy = CopyValueArrayConstant(*floats, 2, allocator);
    ASSERT_EQ(2u, copy->m_Count);
    EXPECT_EQ(7u, copy->m_ValueArray[1].m_ID);
    EXPECT_NE(floats->m_ValueArray.Get(), copy->m_ValueArray.Get());
    // Copying zero records still gives a header that has to be destroyed; just its record pointer
    // is null.
    ValueArrayConstant* empty = CopyValueArrayConstant(*floats, 0, allocator);
    EXPECT_EQ(0u, empty->m_Count);
    EXPECT_TRUE(empty->m_ValueArray.IsNull());

    DestroyValueArrayConstant(empty, allocator);
    DestroyValueArrayConstant(copy, allocator);
    DestroyValueArrayConstant(floats, allocator);
    DestroyValueArrayConstant(nullptr, allocator);
}

TEST(ValueArrayConstant, FindValueIndexReturnsTheFirstMatch)
{
    CountingAnimationAllocator allocator;
    ValueArrayConstant* constant = CreateValueArrayConstant(kValueKindFloat, 4, allocator);
    // 9 appears twice to show that the search runs from the front. The last ID has its top bit set
    // and would turn negative as a signed number, which must not disturb a lookup that itself
    // reports a miss as -1.
    const std::uint32_t ids[] = {5, 9, 9, 0x80000001u};
    for (std::uint32_t i = 0; i < 4; ++i)
        constant->m_ValueArray[i].m_ID = ids[i];
    ValueArrayConstant* empty = CreateValueArrayConstant(kValueKindFloat, 0, allocator);

    EXPECT_EQ(1, FindValueIndex(constant, 9)) << "the lower of two positions";
    EXPECT_EQ(3, FindValueIndex(constant, 0x80000001u));
    EXPECT_EQ(-1, FindValueIndex(constant, 6));
    EXPECT_EQ(-1, FindValueIndex(empty, 5));
    EXPECT_EQ(-1, FindValueIndex(nullptr, 5));
    DestroyValueArrayConstant(empty, allocator);
    DestroyValueArrayConstant(constant, allocator);
}

// Which slot each type takes, for the values and for masks and weights.
TEST(ValueArray, SlotsAreSizedByTypeAndMasksAndWeightsHaveNoBools)
{
    const struct
    {
        const char* what;
        std::initializer_list<std::uint32_t> types;
        SlotCounts values;
        SlotCounts maskAndWeights;
    } rows[] = {
        {"empty", {}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
        {"bools and triggers", {4, 9, 4}, {3, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
        {"types without a slot", {2, 5, 10, 11, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
        {"one of each", {1, 3, 4, 6, 7, 8, 9}, {2, 1, 1, 1, 1, 1}, {0, 1, 1, 1, 1, 1}},
        {"mixed", {7, 2, 1, 1, 6, 7, 5, 3, 10, 8}, {0, 1, 2, 1, 2, 1}, {0, 1, 2, 1, 2, 1}},
    };
    // Numbers traced for "one of each": types 4 and 9 share the bool slot, so the values have 2
    // bools and one of each other kind. That makes 6 value blocks, 5 mask blocks and 5 weight
    // blocks. With 3 headers and 2 allocations for the constant the total is 21. The "empty" row
    // needs 4: one constant header and three array headers.
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        // A new allocator for each row keeps the counts of one row out of the next.
        CountingAnimationAllocator allocator;
        {
            // The set lives in an inner block so that it is destroyed before the live count is
            // checked after it.
            ValueSet set(allocator, row.types);
            const int before = allocator.GetAllocations();
            EXPECT_EQ(row.values, CountsOf(*set.values));
            EXPECT_EQ(row.maskAndWeights, CountsOf(*set.mask));
            EXPECT_EQ(row.maskAndWeights, CountsOf(*set.weights));
            // One header each plus one block per non-empty slot, and no more.
            const int slotBlocks = ElementArraysOf(*set.values) + ElementArraysOf(*set.mask) +
                                   ElementArraysOf(*set.weights);
            // The constant: a header and, when not empty, its records.
            EXPECT_EQ(before, 1 + (row.types.size() != 0 ? 1 : 0) + 3 + slotBlocks);
            // The sum above takes its slot blocks from the arrays themselves, so it would still
            // hold if a slot had a count but no block. This ties the blocks to the expected
            // counts.
            EXPECT_EQ(ElementArraysOf(*set.values),
                      int(row.values.bools != 0) + int(row.values.ints != 0) +
                          int(row.values.floats != 0) + int(row.values.positions != 0) +
                          int(row.values.quaternions != 0) + int(row.values.scales != 0));
        }
        EXPECT_EQ(0, allocator.GetLive());
    }
}

TEST(ValueArray, NewArraysHoldTheDefaultsInAlignedSlots)
{
    CountingAnimationAllocator allocator;
    // The quaternion type is listed twice, first and last apart, so index 1 of that slot shows
    // that defaults reach past the first element.
    ValueSet set(allocator, {kValueKindPosition, kValueKindQuaternion, kValueKindScale,
                             kValueKindFloat, kValueKindInt, kValueKindBool, kValueKindQuaternion});
    const ValueArray& values = *set.values;
    EXPECT_TRUE(SameFloat4(float4(0, 0, 0, 0), values.m_PositionValues[0]));
    // A quaternion starts as the identity, with w at 1, and a scale as ones. Zero-filled memory
    // would therefore be wrong for these two slots, while the other slots do start at zero.
    EXPECT_TRUE(SameFloat4(float4(0, 0, 0, 1), values.m_QuaternionValues[0]));
    EXPECT_TRUE(SameFloat4(float4(0, 0, 0, 1), values.m_QuaternionValues[1]));
    EXPECT_TRUE(SameFloat4(float4(1, 1, 1, 1), values.m_ScaleValues[0]));
    EXPECT_EQ(0.0f, values.m_FloatValues[0]);
    EXPECT_EQ(0, values.m_IntValues[0]);
    EXPECT_FALSE(values.m_BoolValues[0]);
    for (const void* vectors : {static_cast<const void*>(values.m_PositionValues.Get()),
                                static_cast<const void*>(values.m_QuaternionValues.Get()),
                                static_cast<const void*>(values.m_ScaleValues.Get())})
        EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(vectors) % 16);
    for (bool flag :
         {set.mask->m_PositionValues[0], set.mask->m_IntValues[0], set.mask->m_FloatValues[0]})
        EXPECT_FALSE(flag);
    EXPECT_EQ(0.0f, set.weights->m_QuaternionValues[1]);
    // Sets one weight across the slots. Weights are floats even in the slot for ints, hence the
    // 0.5 read from m_IntValues.
    SetValueArrayWeight(*set.weights, 0.5f);
    EXPECT_EQ(0.5f, set.weights->m_QuaternionValues[1]);
    EXPECT_EQ(0.5f, set.weights->m_IntValues[0]);
}

TEST(ValueArray, CopiesTakeTheSmallerCountAndMaskedCopiesKeepUnflaggedValues)
{
    CountingAnimationAllocator allocator;
    ValueSet three(allocator, {kValueKindFloat, kValueKindFloat, kValueKindFloat, kValueKindBool});
    ValueSet five(allocator, {kValueKindFloat, kValueKindFloat, kValueKindFloat, kValueKindFloat,
                              kValueKindFloat, kValueKindBool, kValueKindTrigger});
    for (int i = 0; i < 3; ++i)
        three.values->m_FloatValues[i] = float(i + 1);
    for (int i = 0; i < 5; ++i)
        five.values->m_FloatValues[i] = -1.0f;
    three.values->m_BoolValues[0] = true;
    // Three floats go into five and one bool into two. The copy stops at the smaller count slot by
    // slot, so floats 3 and 4 keep -1 and the second bool keeps its default.
    ValueArrayCopy(*three.values, *five.values);
    const float afterCopy[] = {1, 2, 3, -1, -1};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(afterCopy[i], five.values->m_FloatValues[i]) << i;
    EXPECT_TRUE(five.values->m_BoolValues[0]);
    EXPECT_FALSE(five.values->m_BoolValues[1]);

    // Masked: flags 1 and 3 set; the bools have no flags and are kept.
    ValueSet source(allocator, {kValueKindFloat, kValueKindFloat, kValueKindFloat, kValueKindFloat,
                                kValueKindFloat, kValueKindBool, kValueKindTrigger});
    for (int i = 0; i < 5; ++i)
        source.values->m_FloatValues[i] = float(10 + i);
    // The source bools are the opposite of what the destination holds, so a bool copied by mistake
    // would show up in either slot.
    source.values->m_BoolValues[0] = false;
    source.values->m_BoolValues[1] = true;
    five.mask->m_FloatValues[1] = true;
    five.mask->m_FloatValues[3] = true;
    // The destination holds 1, 2, 3, -1, -1 from the copy above and the source 10 to 14. Flags 1
    // and 3 let 11 and 13 through, and the rest stays.
    ValueArrayMaskedCopy(*source.values, *five.values, *five.mask);
    const float afterMaskedCopy[] = {1, 11, 3, 13, -1};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(afterMaskedCopy[i], five.values->m_FloatValues[i]) << i;
    EXPECT_TRUE(five.values->m_BoolValues[0]) << "a bool without a flag is kept";
    EXPECT_FALSE(five.values->m_BoolValues[1]);
}

TEST(ValueArray, RemappedCopiesFollowTheMapAndSkipOtherTypes)
{
    CountingAnimationAllocator allocator;
    // Source: float, quaternion, int, trigger, type 5, position.
    ValueSet source(allocator, {kValueKindFloat, kValueKindQuaternion, kValueKindInt,
                                kValueKindTrigger, 5, kValueKindPosition});
    source.values->m_FloatValues[0] = 2.5f;
    source.values->m_QuaternionValues[0] = float4(0, 1, 0, 0);
    source.values->m_IntValues[0] = 42;
    source.values->m_BoolValues[0] = true;
    source.values->m_PositionValues[0] = float4(1, 2, 3, 0);
    // Destination: position, int, bool, float, float, type 5.
    ValueSet destination(allocator, {kValueKindPosition, kValueKindInt, kValueKindBool,
                                     kValueKindFloat, kValueKindFloat, 5});
    // Differs from the default of 0, so a skipped value can be told from one that was reset.
    destination.values->m_FloatValues[1] = -7.0f;

    // Per destination record: the source record, -1 for none.
    const std::int32_t byDestination[] = {5, 2, 3, 0, 1, 4};
    ValueArrayRemapCopy(*source.constant, *source.values, *destination.constant,
                        *destination.values, byDestination);
    EXPECT_TRUE(SameFloat4(float4(1, 2, 3, 0), destination.values->m_PositionValues[0]));
    EXPECT_EQ(42, destination.values->m_IntValues[0]);
    EXPECT_FALSE(destination.values->m_BoolValues[0])
        << "a trigger onto a bool: another type, left alone";
    EXPECT_EQ(2.5f, destination.values->m_FloatValues[0]);
    EXPECT_EQ(-7.0f, destination.values->m_FloatValues[1])
        << "a quaternion onto a float is skipped";

    // Per source record: the destination record.
    ValueSet back(allocator, {kValueKindFloat, kValueKindQuaternion, kValueKindInt,
                              kValueKindTrigger, 5, kValueKindPosition});
    destination.values->m_IntValues[0] = 9;
    destination.values->m_FloatValues[0] = 4.0f;
    // The same pairing read from the other side: entry i belongs to record i of the array being
    // read. Record 1, the int, goes to record 2 of the other set. Record 0, the position, has -1
    // and goes nowhere, so the other set keeps its default there.
    const std::int32_t bySource[] = {-1, 2, 3, 0, 1, 4};
    ValueArrayRemapCopyBySource(*destination.constant, *destination.values, *back.constant,
                                *back.values, bySource);
    EXPECT_EQ(9, back.values->m_IntValues[0]);
    EXPECT_EQ(4.0f, back.values->m_FloatValues[0]);
    EXPECT_TRUE(SameFloat4(float4(0, 0, 0, 1), back.values->m_QuaternionValues[0]))
        << "a float onto a quaternion";
    EXPECT_TRUE(SameFloat4(float4(0, 0, 0, 0), back.values->m_PositionValues[0])) << "no map entry";
}

TEST(ValueArrayMask, SetInvertCopyAndAndWorkOnTheFiveSlots)
{
    CountingAnimationAllocator allocator;
    ValueSet set(allocator, {kValueKindFloat, kValueKindInt, kValueKindPosition,
                             kValueKindQuaternion, kValueKindScale, kValueKindFloat});
    ValueArrayMask& mask = *set.mask;
    // Reads the flags in a fixed order: both floats, int, position, quaternion, scale. In the
    // expected lists below, entry 1 is therefore the second float and entry 4 the quaternion.
    const auto flags = [](const ValueArrayMask& m)
    {
        return std::vector<bool>{m.m_FloatValues[0],      m.m_FloatValues[1],
                                 m.m_IntValues[0],        m.m_PositionValues[0],
                                 m.m_QuaternionValues[0], m.m_ScaleValues[0]};
    };
    SetValueArrayMask(mask, true);
    EXPECT_EQ(std::vector<bool>(6, true), flags(mask));
    InvertValueArrayMask(mask);
    EXPECT_EQ(std::vector<bool>(6, false), flags(mask));

    ValueSet other(allocator, {kValueKindFloat, kValueKindInt, kValueKindPosition,
                               kValueKindQuaternion, kValueKindScale, kValueKindFloat});
    other.mask->m_FloatValues[1] = true;
    other.mask->m_QuaternionValues[0] = true;
    CopyValueArrayMask(mask, *other.mask);
    EXPECT_EQ((std::vector<bool>{false, true, false, false, true, false}), flags(mask));

    // After the copy the mask already equals the other one, and combining equal masks would change
    // nothing. With all flags set first, the result has to come from the AND.
    SetValueArrayMask(mask, true);
    AndValueArrayMask(mask, *other.mask);
    EXPECT_EQ((std::vector<bool>{false, true, false, false, true, false}), flags(mask));
    ClearValueArrayMask(mask);
    EXPECT_EQ(std::vector<bool>(6, false), flags(mask));
}
