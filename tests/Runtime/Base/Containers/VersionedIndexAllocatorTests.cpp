/*
 * Exercises an allocator whose handles carry a 24-bit index in the low bits and an 8-bit use
 * counter in the top byte. Allocating raises the index's counter, which is how a handle kept from
 * an earlier use is recognised as stale. Freed indices are reused before fresh ones, the latest
 * freed first, and index 0 is never handed out.
 */
#include "Runtime/Base/Containers/VersionedIndexAllocator.h"

#include "tests/Runtime/Base/Containers/LogCapture.h"

#include <gtest/gtest.h>

TEST(VersionedIndexAllocator, ReuseBumpsCounterSoOldHandleIsInvalid)
{
    VersionedIndexAllocator allocator(kMemDynamicArray);
    EXPECT_FALSE(allocator.IsValid(0));
    const std::uint32_t first = allocator.Allocate();
    EXPECT_EQ(first, 0x01000001u);
    // AllocateIndex answers the bare index, without the counter bits.
    EXPECT_EQ(allocator.AllocateIndex(), 2u);
    EXPECT_TRUE(allocator.IsValid(first));

    allocator.FreeHandle(first);
    EXPECT_FALSE(allocator.IsValid(first));
    const std::uint32_t again = allocator.Allocate();
    EXPECT_EQ(again, 0x02000001u);
    EXPECT_FALSE(allocator.IsValid(first));
    EXPECT_TRUE(allocator.IsValid(again));
    EXPECT_EQ(allocator.Allocate(), 0x01000003u);
}

TEST(VersionedIndexAllocator, CounterWrapsToZeroAfter256Uses)
{
    VersionedIndexAllocator allocator(kMemDynamicArray);
    std::uint32_t handle = 0;
    for (int use = 1; use <= 256; ++use)
    {
        handle = allocator.Allocate();
        EXPECT_EQ(handle, 1u | static_cast<std::uint32_t>(use % 256) << 24);
        // The last use is not freed, so its handle can be checked below. Its counter is 256 % 256
        // = 0, which leaves a valid handle equal to the bare index.
        if (use < 256)
            allocator.Free(1);
    }
    EXPECT_EQ(handle, 0x00000001u);
    EXPECT_TRUE(allocator.IsValid(handle));
}

TEST(VersionedIndexAllocator, FreeAllLeavesHighestIndexFirst)
{
    VersionedIndexAllocator allocator(kMemDynamicArray);
    for (int i = 0; i < 3; ++i)
        allocator.Allocate();
    allocator.Free(2);
    allocator.FreeAll();
    // Index 2 was already free, and FreeAll puts 1 and then 3 in front of it, giving 3, 1, 2.
    // Index 4 is fresh, so its counter is 1.
    EXPECT_EQ(allocator.Allocate(), 0x02000003u);
    EXPECT_EQ(allocator.Allocate(), 0x02000001u);
    EXPECT_EQ(allocator.Allocate(), 0x02000002u);
    EXPECT_EQ(allocator.Allocate(), 0x01000004u);
}

TEST(VersionedIndexAllocator, FreeingWhatIsNotInUseIsReportedAndListIntact)
{
    VersionedIndexAllocator allocator(kMemDynamicArray);
    const std::uint32_t a = allocator.Allocate();
    const std::uint32_t b = allocator.Allocate();
    allocator.FreeHandle(a);
    const std::uint32_t a2 = allocator.Allocate();

    LogTypeCapture log;
    // Of these six calls only the first Free(2) is legitimate, hence five reports.
    allocator.Free(0);
    allocator.Free(3);
    allocator.Free(1000);
    allocator.FreeHandle(a); // stale: index 1 now belongs to a2
    allocator.Free(2);
    allocator.Free(2); // double free
    EXPECT_EQ(log.Messages().size(), 5u);

    EXPECT_TRUE(allocator.IsValid(a2));
    EXPECT_FALSE(allocator.IsValid(b));
    // Index 2 comes back once and then fresh indices follow; a double free that linked it twice
    // would hand it out again here.
    EXPECT_EQ(allocator.Allocate(), 0x02000002u);
    EXPECT_EQ(allocator.Allocate(), 0x01000003u);
    EXPECT_EQ(allocator.Allocate(), 0x01000004u);
}

TEST(VersionedIndexAllocator, ExhaustedIndexSpaceIsReportedWithoutHandingOutEntryZero)
{
    VersionedIndexAllocator allocator(kMemDynamicArray);
    std::uint32_t last = 0;
    for (std::uint32_t i = 1; i <= 0xFFFFFE; ++i)
        last = allocator.AllocateIndex();
    EXPECT_EQ(last, 0xFFFFFEu);

    LogTypeCapture log;
    // Zero means failure, since no index is left in the 24 bits. Freeing any index makes
    // allocation work again.
    EXPECT_EQ(allocator.Allocate(), 0u);
    EXPECT_EQ(log.Messages().size(), 1u);

    allocator.Free(7);
    EXPECT_EQ(allocator.Allocate(), 0x02000007u);
}
