/*
 * Checks an allocator that hands out records by moving forward through a block and opens another
 * block when a request does not fit. Single records are not reclaimed; memory comes back when the
 * whole chain is released or destroyed. The tests follow this through returned addresses, block
 * counts, capacities and the room left in the last block, so within a test each request depends on
 * the ones before it. One test also measures the bytes taken from the animation memory.
 */
#include "Runtime/Animation/Kinevra/ChainedAllocator.h"

#include "Runtime/Base/Memory/BaseAllocator.h"
#include "Runtime/Base/Memory/MemoryRouter.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
using kinevra::memory::ChainedAllocator;

std::uintptr_t Address(const void* pointer)
{
    return reinterpret_cast<std::uintptr_t>(pointer);
}

// This is the usage of the whole animation allocator, not of one chain, so callers must compare it
// with a value taken beforehand.
std::size_t AnimationBytesInUse()
{
    return GetMemoryRouter().GetAllocator(kMemAnimation)->GetUsedBytes();
}
} // namespace

TEST(ChainedAllocator, BumpsInsideTheHeadBlockAndHonoursAlignment)
{
    ChainedAllocator allocator;
    EXPECT_EQ(0u, allocator.GetBlockCount());
    auto* first = static_cast<std::uint8_t*>(allocator.Allocate(3, 1));
    auto* second = static_cast<std::uint8_t*>(allocator.Allocate(8, 8));
    auto* third = static_cast<std::uint8_t*>(allocator.Allocate(4, 4));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(0u, Address(first) % 16) << "block data starts on 16";
    EXPECT_EQ(Address(first) + 8, Address(second)) << "3 bytes, then up to the next multiple of 8";
    EXPECT_EQ(Address(second) + 8, Address(third));
    EXPECT_EQ(1u, allocator.GetBlockCount());
    EXPECT_EQ(ChainedAllocator::kDefaultBlockSize, allocator.GetBlockCapacity(0));
    allocator.Deallocate(second);
    // The records lie at offsets 0, 8 and 16, so the next byte comes from offset 20 and not from
    // the freed range at 8.
    EXPECT_EQ(Address(third) + 4, Address(allocator.Allocate(1, 1))) << "freeing one record gives nothing back";
}

TEST(ChainedAllocator, LargeRequestsOpenTheirOwnBlockAndTheFitRuleCountsTheAlignment)
{
    ChainedAllocator allocator;
    ASSERT_NE(nullptr, allocator.Allocate(4090, 1));
    // Room for 6 bytes is left; a request that does not fit with size +
    // alignment - 1 opens a block of max(block size, that sum).
    void* large = allocator.Allocate(5000, 16);
    ASSERT_NE(nullptr, large);
    EXPECT_EQ(2u, allocator.GetBlockCount());
    // The capacity is 5000 + 16 - 1. Block data starts on 16, so no padding is used and exactly 15
    // bytes remain.
    EXPECT_EQ(5015u, allocator.GetBlockCapacity(1));
    EXPECT_EQ(15u, allocator.GetTailRoom());

    // The next request fits only if its size plus its alignment is at most
    // the first request's alignment.
    struct Row
    {
        std::uint64_t size;
        std::uint64_t alignment;
        std::size_t blocksAfter;
    };
    // With 15 bytes left, 12 + 3 fits but 13 + 3 does not. One byte at alignment 16 needs 1 + 15 =
    // 16 and is refused too, although offset 5008 would have held it.
    const Row rows[] = {{12, 4, 2}, {13, 4, 3}, {1, 16, 3}};
    for (const Row& row : rows)
    {
        ChainedAllocator chain;
        chain.Allocate(4090, 1);
        chain.Allocate(5000, 16);
        void* next = chain.Allocate(row.size, row.alignment);
        ASSERT_NE(nullptr, next);
        EXPECT_EQ(row.blocksAfter, chain.GetBlockCount()) << row.size << " at " << row.alignment;
    }

    // An empty chain gets its head block at the block size first; a request
    // that block cannot hold then opens its own.
    ChainedAllocator empty;
    ASSERT_NE(nullptr, empty.Allocate(10000, 4));
    EXPECT_EQ(2u, empty.GetBlockCount());
    EXPECT_EQ(10003u, empty.GetBlockCapacity(1));
}

TEST(ChainedAllocator, EveryBlockTakesItsCapacityPlusThirtyNineBytes)
{
    const std::size_t before = AnimationBytesInUse();
    {
        ChainedAllocator allocator;
        allocator.Reserve(1000);
        EXPECT_EQ(before + 1000 + 39, AnimationBytesInUse());
        allocator.Allocate(8, 8);
        EXPECT_EQ(before + 1000 + 39, AnimationBytesInUse()) << "served from the reserved block";
        // 992 bytes are left and the request needs 2000 + 7, so a block of the default 4096 opens.
        allocator.Allocate(2000, 8);
        EXPECT_EQ(before + 1039 + 4096 + 39, AnimationBytesInUse());
    }
    EXPECT_EQ(before, AnimationBytesInUse()) << "the destructor releases every block";
}

TEST(ChainedAllocator, ReserveGroupsTheNextAllocationsInOneBlock)
{
    ChainedAllocator allocator;
    allocator.Reserve(0);
    EXPECT_EQ(0u, allocator.GetBlockCount()) << "size 0 reserves nothing";

    allocator.Reserve(100);
    EXPECT_EQ(100u, allocator.GetBlockCapacity(0)) << "the first block has exactly the size";
    // Each request must fit with its alignment slack: 60 + 3, then 36 + 3.
    auto* a = static_cast<std::uint8_t*>(allocator.Allocate(60, 4));
    // 40 bytes are left after the first record and this one needs 36 + 3, so it still fits; only
    // 36 are used.
    auto* b = static_cast<std::uint8_t*>(allocator.Allocate(36, 4));
    EXPECT_EQ(Address(a) + 60, Address(b));
    EXPECT_EQ(1u, allocator.GetBlockCount());
    EXPECT_EQ(4u, allocator.GetTailRoom());

    // Later reservations are at least the block size.
    allocator.Reserve(100);
    EXPECT_EQ(ChainedAllocator::kDefaultBlockSize, allocator.GetBlockCapacity(1));
    allocator.Reserve(6000);
    EXPECT_EQ(6000u, allocator.GetBlockCapacity(2));
    // This needs 5015 bytes, which the reserved 6000 cover without another block.
    void* c = allocator.Allocate(5000, 16);
    EXPECT_EQ(3u, allocator.GetBlockCount()) << "the reserved block is current";
    EXPECT_NE(nullptr, c);

    allocator.Release();
    EXPECT_EQ(0u, allocator.GetBlockCount());
    EXPECT_EQ(ChainedAllocator::kDefaultBlockSize, allocator.GetBlockSize());
    EXPECT_NE(nullptr, allocator.Allocate(4, 4)) << "usable again after Release";
}

TEST(ChainedAllocator, RequestsThatCannotBeServedGiveNull)
{
    ChainedAllocator allocator;
    // Size plus alignment - 1 would wrap around to 6 and look like a tiny request, so the overflow
    // has to be caught before the sum is used.
    EXPECT_EQ(nullptr, allocator.Allocate(~std::uint64_t(0) - 8, 16)) << "overflowing sizes";
    EXPECT_EQ(nullptr, allocator.Allocate(16, 3)) << "alignment not a power of two";
    // Both requests are refused before a head block is made.
    EXPECT_EQ(0u, allocator.GetBlockCount());
}
