/*
 * Drives each allocator through allocation, reallocation and freeing, and checks its counters,
 * ownership answers and error reports after the steps. Several tests read the header bytes in
 * front of a block, so they fix the memory layout as well as the interface. Tests that capture
 * console text or use labelled allocators start the memory router first. Blocks are handed back
 * before their allocator goes away, and the counters are expected to return to zero where a test
 * checks them at the end.
 */
#include "Runtime/Base/Memory/Internal/AllocationOwnershipMap.h"
#include "Runtime/Base/Memory/Internal/DynamicHeapAllocator.h"
#include "Runtime/Base/Memory/Internal/IphoneNewLabelAllocator.h"
#include "Runtime/Base/Memory/Internal/OrvixDefaultAllocator.h"
#include "Runtime/Base/Memory/Internal/StackAllocator.h"
#include "Runtime/Base/Memory/Internal/TLSAllocator.h"
#include "Runtime/Base/Memory/Internal/ThreadsafeLinearAllocator.h"
#include "Runtime/Base/Memory/Memory.h"

#include "MemoryTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The tag is the four bytes directly in front of the block. In the job allocator tests it tells a
// live block (0xCACEF00D) from a freed one (0xCDCDCDCD).
std::uint32_t TagOf(const void* p)
{
    std::uint32_t tag;
    std::memcpy(&tag, static_cast<const char*>(p) - 4, 4);
    return tag;
}

// The info word sits in front of the tag. Bit 0 marks an overflow block, bits 1 to 8 hold the
// block index and the bits from 9 up hold the offset, so block index 5 without overflow reads as
// 10 in the low nine bits.
std::uint32_t InfoOf(const void* p)
{
    std::uint32_t info;
    std::memcpy(&info, static_cast<const char*>(p) - 8, 4);
    return info;
}

typedef DynamicHeapAllocator<LowLevelAllocator> DynamicHeap;
typedef OrvixDefaultAllocator<LowLevelAllocator> DefaultAllocator;
} // namespace

// ---------------------------------------------------------------- default allocator

TEST(OrvixDefaultAllocator, BlocksCarryTheAlignedHeaderAndCountTheirStatistics)
{
    DefaultAllocator allocator("test");
    const std::size_t aligns[] = {16, 32, 64, 4096, 65536};
    std::vector<void*> blocks;
    for (std::size_t align : aligns)
    {
        void* block = allocator.Allocate(100, align);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(Address(block) % align, 0u) << align;
        EXPECT_TRUE(allocator.OwnsPointer(block));
        // Ownership is answered for exact block starts, so an address inside a live block does not
        // count.
        EXPECT_FALSE(allocator.OwnsPointer(static_cast<char*>(block) + 16));
        // The requested size, not the rounded one.
        EXPECT_EQ(allocator.GetBlockSize(block), 100u);
        std::uint64_t header;
        std::memcpy(&header, static_cast<char*>(block) - 8, 8);
        // The size sits above bit 0, so 100 bytes with the flag set reads as 201 for each of the
        // alignments.
        EXPECT_EQ(header, (100u << 1) | 1u) << "padded bit set: malloc blocks are 16-aligned";
        std::memset(block, 0x11, 100);
        blocks.push_back(block);
    }
    EXPECT_EQ(allocator.GetAllocationCount(), 5);
    EXPECT_EQ(allocator.GetUsedBytes(), 500u);
    // Each block is charged 23 bytes above its request whatever its alignment: 5 * 123 = 615.
    EXPECT_EQ(allocator.GetReservedBytes(), 5 * (100u + 23u));
    for (void* block : blocks)
        allocator.Deallocate(block);
    EXPECT_EQ(allocator.GetAllocationCount(), 0);
    EXPECT_EQ(allocator.GetUsedBytes(), 0u);
    EXPECT_EQ(allocator.GetReservedBytes(), 0u);
    // Freeing lowers the used bytes but not the peak, which keeps the moment when all five blocks
    // were live.
    EXPECT_EQ(allocator.GetPeakUsedBytes(), 500u);
}

TEST(OrvixDefaultAllocator, ReallocateKeepsDataAcrossAlignmentChanges)
{
    DefaultAllocator allocator("test");
    char* block = static_cast<char*>(allocator.Allocate(64, 16));
    for (int i = 0; i < 64; ++i)
        block[i] = static_cast<char>(i);
    // The steps mix growing with shrinking and raise and lower the alignment, so the block has to
    // keep its data both when the size and when the alignment changes.
    const std::pair<std::size_t, std::size_t> steps[] = {
        {200, 256}, {100, 16}, {5000, 64}, {32, 4096}, {3, 16}};
    std::size_t kept = 64;
    for (auto [size, align] : steps)
    {
        block = static_cast<char*>(allocator.Reallocate(block, size, align));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(Address(block) % align, 0u);
        EXPECT_EQ(allocator.GetBlockSize(block), size);
        // Only bytes that survived every step so far have known values. The count goes 64, 64, 64,
        // 32, 3 and can never rise again, because growth adds bytes nobody has written.
        kept = std::min(kept, size);
        for (std::size_t i = 0; i < kept; ++i)
            ASSERT_EQ(block[i], static_cast<char>(i)) << size << "/" << align;
        // A reallocation replaces the block, so the count stays at one and the used bytes follow
        // the new size alone.
        EXPECT_EQ(allocator.GetAllocationCount(), 1);
        EXPECT_EQ(allocator.GetUsedBytes(), size);
    }
    allocator.Deallocate(block);
    EXPECT_EQ(allocator.GetAllocationCount(), 0);
}

// The statistics live in per-thread rows: blocks freed on another thread
// than their own, and rows left behind by ended threads, must still add up
// to the exact totals and peak.
TEST(OrvixDefaultAllocator, StatisticsStayExactWhenThreadsFreeEachOthersBlocks)
{
    DefaultAllocator allocator("test");
    std::vector<void*> blocks;
    // Joining at once means the allocating thread has ended before the totals are read, so its
    // share must outlive it.
    std::thread([&] {
        for (int i = 0; i < 100; ++i)
            blocks.push_back(allocator.Allocate(100, 16));
    }).join();
    EXPECT_EQ(allocator.GetAllocationCount(), 100);
    EXPECT_EQ(allocator.GetUsedBytes(), 10000u);
    EXPECT_EQ(allocator.GetReservedBytes(), 100 * (100u + 23u));
    EXPECT_EQ(allocator.GetPeakUsedBytes(), 10000u);
    // This thread only frees, so its own share goes below zero and is right only when summed with
    // the first thread's.
    std::thread([&] {
        for (void* block : blocks)
            allocator.Deallocate(block);
    }).join();
    EXPECT_EQ(allocator.GetAllocationCount(), 0);
    EXPECT_EQ(allocator.GetUsedBytes(), 0u);
    // A later, smaller high on the main thread does not move the peak; a
    // higher one does, exactly.
    void* small = allocator.Allocate(5000, 16);
    EXPECT_EQ(allocator.GetPeakUsedBytes(), 10000u);
    // 5000 + 6000 = 11000 bytes are now live, which passes the old peak of 10000.
    void* more = allocator.Allocate(6000, 16);
    EXPECT_EQ(allocator.GetPeakUsedBytes(), 11000u);
    allocator.Deallocate(small);
    allocator.Deallocate(more);

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 200; ++round)
            {
                void* roundBlocks[16];
                for (void*& block : roundBlocks)
                    block = allocator.Allocate(64, 16);
                for (void* block : roundBlocks)
                    allocator.Deallocate(block);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(allocator.GetAllocationCount(), 0);
    EXPECT_EQ(allocator.GetUsedBytes(), 0u);
    EXPECT_EQ(allocator.GetReservedBytes(), 0u);
    // Four threads with 16 blocks of 64 bytes hold at most 4096 bytes together, so the peak may
    // read from 11000 to 15096. The exact figure is not demanded while threads overlap.
    EXPECT_GE(allocator.GetPeakUsedBytes(), 11000u);
    EXPECT_LE(allocator.GetPeakUsedBytes(), 11000u + 4 * 16 * 64u);
}

TEST(OrvixDefaultAllocator, FreeingABlockItDoesNotOwnIsReportedAndIgnored)
{
    StartMemoryRouter();
    DefaultAllocator allocator("test");
    void* block = allocator.Allocate(40, 16);
    ConsoleCapture console;
    allocator.Deallocate(block);
    // The first call ended the ownership, so this one finds no such block. It must print the
    // message and leave the count at 0 rather than take it to -1.
    allocator.Deallocate(block);
    EXPECT_TRUE(console.Contains("is not a live block of this allocator"));
    EXPECT_EQ(allocator.GetAllocationCount(), 0);
}

TEST(AllocationOwnershipMap, RegionCountIsLimitedAndEmptiedLeavesStopCounting)
{
    AllocationOwnershipMap map;
    std::int64_t delta = 0;
    const void* first = reinterpret_cast<const void*>(0x7f0012345670ull);
    ASSERT_EQ(map.Add(first, delta), AllocationOwnershipMap::AddResult::kAdded);
    // The first address reports 2328 bytes of new tables through delta. The 136 bytes of its leaf
    // are not part of that and are read from GetLeafBytes.
    EXPECT_EQ(delta, 1032 + 1032 + 264);
    EXPECT_EQ(map.GetLeafBytes(), 136);
    EXPECT_TRUE(map.Contains(first));
    EXPECT_FALSE(map.Contains(reinterpret_cast<const void*>(0x7f0012345680ull)));

    // Only 16 bytes further on, so it lands in the leaf that already exists: no new tables, and
    // the leaf bytes stay at 136.
    const void* neighbour = reinterpret_cast<const void*>(0x7f0012345680ull);
    ASSERT_EQ(map.Add(neighbour, delta), AllocationOwnershipMap::AddResult::kAdded);
    EXPECT_EQ(delta, 0);
    EXPECT_EQ(map.GetLeafBytes(), 136);

    // Five 4 GiB regions (more under AddressSanitizer, whose heap spreads wider).
    for (std::uint64_t region = 1; region < AllocationOwnershipMap::kRegionCount; ++region)
    {
        const void* p = reinterpret_cast<const void*>((region << 32) | 0x1000);
        ASSERT_EQ(map.Add(p, delta), AllocationOwnershipMap::AddResult::kAdded) << region;
    }
    // Region 1000 has not been used yet, so it would need one more region than the map can hold.
    // The refusal must report a delta of 0 and leave earlier entries readable.
    const void* sixth = reinterpret_cast<const void*>((std::uint64_t(1000) << 32) | 0x1000);
    EXPECT_EQ(map.Add(sixth, delta), AllocationOwnershipMap::AddResult::kRegionsExhausted);
    EXPECT_EQ(delta, 0);
    EXPECT_FALSE(map.Contains(sixth));
    EXPECT_TRUE(map.Contains(first));

    const std::int64_t leaves = map.GetLeafBytes();
    // The neighbour still lives in this leaf, so the leaf keeps counting.
    EXPECT_TRUE(map.Remove(first, delta));
    EXPECT_EQ(delta, 0);
    EXPECT_EQ(map.GetLeafBytes(), leaves);
    // Now the leaf is empty and its 136 bytes leave the count, while delta stays about tables and
    // not leaves.
    EXPECT_TRUE(map.Remove(neighbour, delta));
    EXPECT_EQ(map.GetLeafBytes(), leaves - 136);
    // Removing an address twice answers false instead of upsetting the counts.
    EXPECT_FALSE(map.Remove(neighbour, delta));
    EXPECT_FALSE(map.Contains(first));
}

// Each thread remembers leaves it used; a map must never answer from
// another map's leaves, not even from one that died where it now lives.
TEST(AllocationOwnershipMap, MapsNeverSeeEachOthersBlocks)
{
    const void* p = reinterpret_cast<const void*>(0x7f0012345670ull);
    // Only 32 bytes from p, so a remembered leaf that was looked up by address alone could wrongly
    // answer for the other map.
    const void* q = reinterpret_cast<const void*>(0x7f0012345690ull);
    std::int64_t delta = 0;
    AllocationOwnershipMap other;
    ASSERT_EQ(other.Add(q, delta), AllocationOwnershipMap::AddResult::kAdded);

    // Raw storage lets the second map be built at the very address of the first, which a check by
    // map address alone could not tell apart. Placement new needs the alignment, and the
    // destructors have to be called by hand.
    alignas(AllocationOwnershipMap) unsigned char storage[sizeof(AllocationOwnershipMap)];
    AllocationOwnershipMap* first = new (storage) AllocationOwnershipMap();
    EXPECT_FALSE(first->Contains(q));
    ASSERT_EQ(first->Add(p, delta), AllocationOwnershipMap::AddResult::kAdded);
    EXPECT_EQ(delta, 1032 + 1032 + 264);
    EXPECT_TRUE(first->Contains(p));
    EXPECT_FALSE(other.Contains(p));
    first->~AllocationOwnershipMap();

    AllocationOwnershipMap* second = new (storage) AllocationOwnershipMap();
    // The first map held p at this same address, and this thread may still remember its leaf. Both
    // the lookup and the removal must miss.
    EXPECT_FALSE(second->Contains(p));
    EXPECT_FALSE(second->Remove(p, delta));
    ASSERT_EQ(second->Add(p, delta), AllocationOwnershipMap::AddResult::kAdded);
    // The full table cost again shows that nothing was taken over from the destroyed map.
    EXPECT_EQ(delta, 1032 + 1032 + 264);
    EXPECT_TRUE(second->Contains(p));
    EXPECT_FALSE(second->Contains(q));
    second->~AllocationOwnershipMap();
    EXPECT_TRUE(other.Contains(q));
}

// ---------------------------------------------------------------- dynamic heap

TEST(DynamicHeapAllocator, LargeRequestsAreDirectBlocksAndSmallOnesComeFromPools)
{
    // The pool size is 1048576 bytes. No pool exists until a request needs one.
    DynamicHeap heap(1048576, 0, true, 0, "test");
    void* direct = heap.Allocate(300000, 16);
    ASSERT_NE(direct, nullptr);
    // A direct block reserves just its own size, and its 23 extra bytes are reported as overhead
    // instead.
    EXPECT_EQ(heap.GetReservedBytes(), 300000u);
    EXPECT_EQ(heap.GetOverheadBytes(), 23u);
    EXPECT_EQ(heap.GetBlockSize(direct), 300000u);

    // This smaller request does not get a direct block, so a whole pool is reserved for it.
    void* pooled = heap.Allocate(100000, 16);
    ASSERT_NE(pooled, nullptr);
    EXPECT_EQ(heap.GetReservedBytes(), 300000u + 1048576u);

    // The first pool has room: the next large request is served there.
    void* secondLarge = heap.Allocate(300000, 16);
    ASSERT_NE(secondLarge, nullptr);
    EXPECT_EQ(heap.GetReservedBytes(), 300000u + 1048576u);
    EXPECT_EQ(heap.GetAllocationCount(), 3);
    EXPECT_TRUE(heap.OwnsPointer(secondLarge));
    EXPECT_TRUE(heap.VerifyIntegrity());

    heap.Deallocate(pooled);
    heap.Deallocate(secondLarge);
    // The pool's last block went: the pool is released.
    EXPECT_EQ(heap.GetReservedBytes(), 300000u);
    EXPECT_FALSE(heap.OwnsPointer(pooled));
    heap.Deallocate(direct);
    EXPECT_EQ(heap.GetReservedBytes(), 0u);
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
    EXPECT_EQ(heap.GetOverheadBytes(), 0u);
    EXPECT_EQ(heap.GetAllocationCount(), 0);
    // The block is already gone, so the heap disowns the pointer and leaves it to others rather
    // than reporting an error.
    EXPECT_FALSE(heap.DeallocateIfOwned(direct));
}

TEST(DynamicHeapAllocator, ADirectBlockTheCHeapRefusesIsProbedFiveTimesThenFails)
{
    StartMemoryRouter();
    DynamicHeap heap(1048576, 0, true, 0, "test");
    ConsoleCapture console;
    // 2^62 bytes is more than the C heap can supply, so each attempt fails.
    EXPECT_EQ(heap.Allocate(std::size_t(1) << 62, 16), nullptr);
    ASSERT_EQ(console.lines().size(), 5u);
    // Attempts count from 1 while the captured lines count from 0. The first four end in a full
    // stop, and the fifth has its own wording and an exclamation mark.
    for (int attempt = 1; attempt <= 4; ++attempt)
        EXPECT_EQ(console.lines()[attempt - 1],
                  "DynamicHeapAllocator allocation probe " + std::to_string(attempt) +
                      " failed - Could not get memory for large allocation 4611686018427387904.\n");
    EXPECT_EQ(console.lines()[4], "DynamicHeapAllocator out of memory - Could not get memory for "
                                  "large allocation 4611686018427387904!\n");
    EXPECT_EQ(heap.GetAllocationCount(), 0);
    EXPECT_EQ(heap.GetReservedBytes(), 0u);
}

TEST(DynamicHeapAllocator, PoolBlocksCountTheirRoundedSizeClass)
{
    DynamicHeap heap(1048576, 0, true, 0, "test");
    // 1000 rounds to the 16-byte step of its size class (2^(9 - 5)): 1008.
    void* block = heap.Allocate(1000, 16);
    EXPECT_EQ(heap.GetBlockSize(block), 1008u);
    // The used bytes count the rounded size too, unlike the default allocator, which counts the
    // 100 bytes that were asked for.
    EXPECT_EQ(heap.GetUsedBytes(), 1008u);
    heap.Deallocate(block);
}

TEST(DynamicHeapAllocator, ReallocateKeepsDataInPoolsAndAcrossToDirectBlocks)
{
    DynamicHeap heap(1048576, 0, true, 0, "test");
    char* block = static_cast<char*>(heap.Allocate(100, 16));
    std::memset(block, 0x3C, 100);
    // Both growth and the wider alignment must be met while the first 100 bytes are carried along.
    block = static_cast<char*>(heap.Reallocate(block, 5000, 64));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Address(block) % 64, 0u);
    block = static_cast<char*>(heap.Reallocate(block, 600000, 16));
    ASSERT_NE(block, nullptr);
    // The size is exact and not rounded to a size class, as befits a direct block.
    EXPECT_EQ(heap.GetBlockSize(block), 600000u);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(block[i], 0x3C);
    EXPECT_EQ(heap.GetAllocationCount(), 1);
    EXPECT_TRUE(heap.VerifyIntegrity());
    // A new size of 0 acts as a free: the result is null and the block no longer counts.
    EXPECT_EQ(heap.Reallocate(block, 0, 16), nullptr);
    EXPECT_EQ(heap.GetAllocationCount(), 0);
}

TEST(DynamicHeapAllocator, DoubleFreeOfAPoolBlockIsReportedAndThePoolStaysSound)
{
    StartMemoryRouter();
    DynamicHeap heap(1048576, 0, true, 0, "test");
    // This block keeps the pool alive. Without it, freeing the other one would release the pool,
    // and the second free would no longer meet a pool that knows the address.
    void* keep = heap.Allocate(64, 16);
    void* block = heap.Allocate(64, 16);
    heap.Deallocate(block);
    {
        ConsoleCapture console;
        // The result is true because the address lies in one of this heap's pools, even though
        // nothing is freed. The caller must not offer the pointer to another allocator.
        EXPECT_TRUE(heap.DeallocateIfOwned(block));
        EXPECT_TRUE(console.Contains("is already free"));
    }
    EXPECT_EQ(heap.GetAllocationCount(), 1);
    EXPECT_TRUE(heap.VerifyIntegrity());
    heap.Deallocate(keep);
}

// The heap reads the bytes before a freed pointer as a block header: a
// pointer into a block used to be taken in and corrupt the pool's lists.
TEST(DynamicHeapAllocator, FreeOfAPointerIntoABlockIsReportedAndThePoolStaysSound)
{
    StartMemoryRouter();
    DynamicHeap heap(1048576, 0, true, 0, "test");
    char* block = static_cast<char*>(heap.Allocate(200, 16));
    void* neighbour = heap.Allocate(64, 16);
    // Gives the bytes in front of the inner pointers a known value, since the heap will read them
    // as if they were a header.
    std::memset(block, 0, 200);
    // Offset 8 breaks the 16-byte alignment but the others keep it, so an alignment check alone
    // would not catch them all.
    for (std::size_t offset : {8u, 16u, 64u, 192u})
    {
        ConsoleCapture console;
        EXPECT_TRUE(heap.DeallocateIfOwned(block + offset)) << offset;
        EXPECT_TRUE(console.Contains("does not start a live block")) << offset;
        // Reallocation refuses the pointer as well, and the block it points into stays live with
        // its neighbour.
        EXPECT_EQ(heap.Reallocate(block + offset, 400, 16), nullptr) << offset;
    }
    EXPECT_EQ(heap.GetAllocationCount(), 2);
    EXPECT_TRUE(heap.VerifyIntegrity());
    heap.Deallocate(block);
    heap.Deallocate(neighbour);
    EXPECT_EQ(heap.GetAllocationCount(), 0);
    EXPECT_TRUE(heap.VerifyIntegrity());
}

// ---------------------------------------------------------------- new/delete forwarder

TEST(IphoneNewLabelAllocator, AnswersOwnershipOnlyForItsOwnLiveBlocks)
{
    StartMemoryRouter();
    IphoneNewLabelAllocator allocator("test");
    void* block = allocator.Allocate(48, 16);
    // The wider alignment has to be passed again on each reallocation, as is done further down.
    void* wide = allocator.Allocate(48, 256);
    EXPECT_EQ(Address(wide) % 256, 0u);
    // Comes straight from malloc, so the allocator has no record of it. The smart pointer gives it
    // back through free, not through the allocator under test.
    std::unique_ptr<void, decltype(&std::free)> foreign(std::malloc(48), &std::free);

    EXPECT_TRUE(allocator.OwnsPointer(block));
    EXPECT_FALSE(allocator.OwnsPointer(foreign.get()));
    EXPECT_FALSE(allocator.OwnsPointer(static_cast<char*>(block) + 16));
    EXPECT_FALSE(allocator.OwnsPointer(nullptr));
    EXPECT_EQ(allocator.GetBlockSize(block), 48u);

    block = allocator.Reallocate(block, 4096, 16);
    EXPECT_EQ(allocator.GetBlockSize(block), 4096u);
    wide = allocator.Reallocate(wide, 100, 256);
    EXPECT_EQ(Address(wide) % 256, 0u);

    // A refused block is left alone, which matters because its smart pointer still frees it later.
    EXPECT_FALSE(allocator.DeallocateIfOwned(foreign.get()));
    allocator.Deallocate(block);
    EXPECT_FALSE(allocator.OwnsPointer(block));
    {
        ConsoleCapture console;
        allocator.Deallocate(block);
        EXPECT_TRUE(console.Contains("double free"));
    }
    allocator.Deallocate(wide);
}

// ---------------------------------------------------------------- per-thread stack

class StackAllocatorTest : public ::testing::Test
{
protected:
    // Overflow blocks come from the router's job allocator, so the router has to run before a
    // stack is used.
    void SetUp() override { StartMemoryRouter(); }
};

TEST_F(StackAllocatorTest, EntriesFreedOutOfOrderAreReclaimedOnceEverythingAboveIsGone)
{
    StackAllocator stack(4096, "test");
    void* a = stack.Allocate(100, 16);
    void* b = stack.Allocate(100, 16);
    void* c = stack.Allocate(100, 16);
    ASSERT_TRUE(stack.IsInsideBlock(a) && stack.IsInsideBlock(b) && stack.IsInsideBlock(c));
    EXPECT_EQ(stack.GetUsedBytes(), 300u);
    // Three entries with 16 bytes of overhead each. The requested bytes and the overhead are
    // counted apart.
    EXPECT_EQ(stack.GetOverheadBytes(), 48u);
    EXPECT_EQ(stack.GetReservedBytes(), 4096u);

    // An entry below the top is only marked as freed: its bytes leave the count at once, but its
    // space stays taken.
    stack.Deallocate(b);
    EXPECT_EQ(stack.GetUsedBytes(), 200u);
    // b's space is still held: c sits above it.
    void* d = stack.Allocate(100, 16);
    EXPECT_GT(Address(d), Address(c));
    stack.Deallocate(d);
    stack.Deallocate(c);
    // c and the freed b below it are popped together.
    void* e = stack.Allocate(100, 16);
    // With c and b popped the top is back at the end of a, so the next entry starts where b did.
    EXPECT_EQ(e, b);
    stack.Deallocate(e);
    stack.Deallocate(a);
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.GetAllocationCount(), 0);
    EXPECT_EQ(stack.GetUsedBytes(), 0u);
}

TEST_F(StackAllocatorTest, ReallocateKeepsTheTopInPlaceAndMovesLowerEntries)
{
    StackAllocator stack(4096, "test");
    char* lower = static_cast<char*>(stack.Allocate(64, 16));
    char* top = static_cast<char*>(stack.Allocate(64, 16));
    std::memset(lower, 7, 64);
    // Nothing lies above the top entry, so it can grow from 64 to 1000 bytes where it is.
    EXPECT_EQ(stack.Reallocate(top, 1000, 16), top);
    EXPECT_EQ(stack.GetBlockSize(top), 1000u);
    // The top entry blocks the way up, so growing this one takes a new entry above it and copies
    // the data.
    char* moved = static_cast<char*>(stack.Reallocate(lower, 128, 16));
    EXPECT_NE(moved, lower);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(moved[i], 7);
    // Shrinking a lower entry keeps it in place.
    EXPECT_EQ(stack.Reallocate(top, 10, 16), top);
    stack.Deallocate(moved);
    stack.Deallocate(top);
    EXPECT_TRUE(stack.IsEmpty());
}

TEST_F(StackAllocatorTest, OverflowGoesToTheJobAllocatorAndTheBlockGrowsAtFrameEnd)
{
    StackAllocator stack(65536, "test");
    BaseAllocator* job = GetMemoryRouter().GetAllocator(kMemTempJobAlloc);
    // 100000 bytes cannot fit in a block of 65536, so the request goes to the job allocator.
    void* overflow = stack.Allocate(100000, 16);
    ASSERT_NE(overflow, nullptr);
    EXPECT_FALSE(stack.IsInsideBlock(overflow));
    EXPECT_TRUE(job->OwnsPointer(overflow));
    // The stack still claims the overflow block, so a caller can free it through the stack without
    // knowing where it lives.
    EXPECT_TRUE(stack.OwnsPointer(overflow));
    EXPECT_EQ(stack.GetOverflowBytes(), 100000u);
    EXPECT_EQ(stack.GetPeakOverflowBytes(), 100000u);

    // Not while the overflow block lives.
    stack.OnFrameEnd(false);
    EXPECT_EQ(stack.GetBlockSizeBytes(), 65536u);

    stack.Deallocate(overflow);
    EXPECT_EQ(stack.GetOverflowBytes(), 0u);
    stack.OnFrameEnd(false);
    // The block must hold its old size plus the peak overflow: 65536 + 100000 = 165536, and
    // doubling from 65536 first reaches that at 262144.
    EXPECT_EQ(stack.GetBlockSizeBytes(), 262144u);
    EXPECT_EQ(stack.GetReservedBytes(), 262144u);
    // Growth uses up the recorded peak, so the same overflow does not make the block grow again at
    // the next frame end.
    EXPECT_EQ(stack.GetPeakOverflowBytes(), 0u);
    void* fits = stack.Allocate(100000, 16);
    EXPECT_TRUE(stack.IsInsideBlock(fits));
    stack.Deallocate(fits);
}

TEST_F(StackAllocatorTest, GrowthDoublesUpTo1MiBThenStepsBy1MiB)
{
    // Each pair is the total demand and the block size it leads to. 700000 doubles up to 1048576,
    // while 2500000 is past 1 MiB and goes up to the next whole MiB, 3145728.
    const std::pair<std::size_t, std::size_t> cases[] = {
        {165536, 262144}, {700000, 1048576}, {1048577, 2097152}, {2500000, 3145728}};
    for (auto [request, expected] : cases)
    {
        StackAllocator stack(1024, "test");
        // The demand is the 1024-byte block plus the overflow, so 1024 is taken off the request.
        // The overflow is freed at once, because growth waits for that and works from the peak.
        stack.Deallocate(stack.Allocate(request - 1024, 16));
        stack.OnFrameEnd(false);
        EXPECT_EQ(stack.GetBlockSizeBytes(), expected) << request;
    }
}

TEST_F(StackAllocatorTest, DoubleAndForeignFreesInsideTheBlockAreReported)
{
    StackAllocator stack(4096, "test");
    char* a = static_cast<char*>(stack.Allocate(64, 16));
    char* b = static_cast<char*>(stack.Allocate(64, 16));
    // b lies above, so a stays in the stack as a freed entry, and the next free of it can be
    // recognised.
    stack.Deallocate(a);
    ConsoleCapture console;
    stack.Deallocate(a);
    EXPECT_TRUE(console.Contains("double free"));
    // This lies in b's own bytes and not at its start. It must be refused without harm to b, which
    // still counts as the one live entry.
    stack.Deallocate(b + 16);
    EXPECT_TRUE(console.Contains("is not a live temporary block"));
    EXPECT_EQ(stack.GetAllocationCount(), 1);
    stack.Deallocate(b);
    EXPECT_TRUE(stack.IsEmpty());
}

TEST_F(StackAllocatorTest, ResizeIsRefusedWhileEntriesLive)
{
    StackAllocator stack(4096, "test");
    void* entry = stack.Allocate(64, 16);
    {
        ConsoleCapture console;
        // Live entries point into the current block, so it cannot be replaced until they are gone.
        EXPECT_FALSE(stack.Resize(262144));
        EXPECT_TRUE(console.Contains("cannot resize"));
    }
    stack.Deallocate(entry);
    EXPECT_TRUE(stack.Resize(262144));
    EXPECT_EQ(stack.GetBlockSizeBytes(), 262144u);
    EXPECT_EQ(stack.GetReservedBytes(), 262144u);
}

TEST_F(StackAllocatorTest, ASecondTlsAllocatorIsReportedAndStillWorks)
{
    ConsoleCapture console;
    TLSAllocator<StackAllocator> second("second");
    ASSERT_FALSE(console.lines().empty());
    // Searching backwards from position 0 can only match at the start, so this checks that the
    // line begins with the text.
    EXPECT_EQ(console.lines()[0].rfind("Only one instance of the TLS allocator is allowed because "
                                       "of TLS implementation",
                                       0),
              0u);
    EXPECT_TRUE(console.Contains("Line: 19"));
    // Both see the calling thread's stack through the one thread-local slot.
    EXPECT_TRUE(second.IsUsable());
}

// ---------------------------------------------------------------- job allocator

class ThreadsafeLinearAllocatorTest : public ::testing::Test
{
protected:
    // Overflow requests take their memory from a router label, so the router has to run first.
    void SetUp() override { StartMemoryRouter(); }
};

TEST_F(ThreadsafeLinearAllocatorTest, BlocksCarryTheirHeaderAndTagAndAreRetaggedWhenFreed)
{
    // Blocks are 262144 bytes and there may be up to 64 of them. One is reserved from the start.
    ThreadsafeLinearAllocator job(262144, 64, "test");
    EXPECT_EQ(job.GetBlockCount(), 1);
    EXPECT_EQ(job.GetReservedBytes(), 262144u);
    void* block = job.Allocate(1000, 64);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Address(block) % 64, 0u);
    EXPECT_EQ(TagOf(block), 0xCACEF00Du);
    EXPECT_EQ(InfoOf(block) & 0x1FF, 0u) << "block index 0, not overflow";
    std::size_t offset = InfoOf(block) >> 9;
    // The offset leaves room for the 16 bytes in front and for up to 64 bytes of alignment
    // padding.
    EXPECT_GE(offset, 16u);
    EXPECT_LE(offset, 16u + 64u);
    EXPECT_EQ(job.GetBlockSize(block), 1000u);
    // The room set aside for alignment and header is counted as used: 1079 bytes for a request of
    // 1000, while the block size stays at what was asked.
    EXPECT_EQ(job.GetUsedBytes(), 1000u + 64u + 15u);
    EXPECT_TRUE(job.OwnsPointer(block));

    // The block is already large enough and aligned to 64, so shrinking it leaves it in place.
    EXPECT_EQ(job.Reallocate(block, 500, 16), block);
    job.Deallocate(block);
    // The tag is read after the free, so the allocator has to keep the block's memory at this
    // point.
    EXPECT_EQ(TagOf(block), 0xCDCDCDCDu);
    EXPECT_EQ(job.GetUsedBytes(), 0u);
    {
        ConsoleCapture console;
        job.Deallocate(block);
        EXPECT_TRUE(console.Contains("double free"));
    }
}

TEST_F(ThreadsafeLinearAllocatorTest, RequestsOfABlockOrMoreAreOverflowBlocksOfLabelTempOverflow)
{
    ThreadsafeLinearAllocator job(262144, 64, "test");
    BaseAllocator* overflowAllocator = GetMemoryRouter().GetAllocator(kMemTempOverflow);
    // The router's allocator is shared and may already hold blocks, so the test compares with this
    // count and does not expect zero.
    int before = overflowAllocator->GetAllocationCount();
    // More than a whole block of 262144 bytes, so no block could ever hold it.
    void* block = job.Allocate(300000, 16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(job.GetLiveOverflowCount(), 1);
    EXPECT_EQ(InfoOf(block) & 1u, 1u);
    EXPECT_EQ(TagOf(block), 0xCACEF00Du);
    EXPECT_EQ(overflowAllocator->GetAllocationCount(), before + 1);
    EXPECT_TRUE(job.OwnsPointer(block));
    // Label TempOverflow's own blocks are not claimed as ours.
    void* other = MemoryAllocate(64, kMemTempOverflow, 16, "", __LINE__);
    EXPECT_FALSE(job.OwnsPointer(other));
    // A label's allocator may serve other callers too, so owning memory there is not enough to
    // make it a job block.
    EXPECT_FALSE(job.DeallocateIfOwned(other));
    MemoryFree(other, kMemTempOverflow);

    job.Deallocate(block);
    EXPECT_EQ(job.GetLiveOverflowCount(), 0);
    EXPECT_EQ(overflowAllocator->GetAllocationCount(), before);
}

TEST_F(ThreadsafeLinearAllocatorTest, WhenAll64BlocksAreInUseRequestsOverflowUntilOneEmpties)
{
    ThreadsafeLinearAllocator job(262144, 64, "test");
    // One 200,000-byte request fills a block.
    std::vector<void*> blocks;
    // 200000 of 262144 bytes leaves 62144, too little for a second request of this size, so each
    // one opens a new block.
    for (int i = 0; i < 64; ++i)
        blocks.push_back(job.Allocate(200000, 16));
    EXPECT_EQ(job.GetBlockCount(), 64);
    EXPECT_EQ(job.GetLiveOverflowCount(), 0);

    void* overflow = job.Allocate(200000, 16);
    EXPECT_EQ(InfoOf(overflow) & 1u, 1u);
    EXPECT_EQ(job.GetCurrentBlockIndex(), -1);
    // Even 16 bytes overflow now. The blocks have unused tails, but with no current block (-1)
    // none of them is tried.
    void* overflow2 = job.Allocate(16, 16);
    EXPECT_EQ(job.GetLiveOverflowCount(), 2);

    // Its only allocation goes, so block 5 is empty and becomes the current block at once.
    job.Deallocate(blocks[5]);
    EXPECT_EQ(job.GetCurrentBlockIndex(), 5);
    void* reused = job.Allocate(200000, 16);
    // The index starts at bit 1, so block 5 reads as 10, with the overflow bit clear.
    EXPECT_EQ(InfoOf(reused) & 0x1FF, 5u << 1);
    // Overflow blocks stay where they are even when a block has become free again.
    EXPECT_EQ(job.GetLiveOverflowCount(), 2);
    EXPECT_EQ(job.GetBlockCount(), 64);

    job.Deallocate(overflow);
    job.Deallocate(overflow2);
    job.Deallocate(reused);
    for (int i = 0; i < 64; ++i)
    {
        // The pointer from block 5 was freed above, and so was the one that reused its space.
        if (i != 5)
            job.Deallocate(blocks[i]);
    }
    EXPECT_EQ(job.GetUsedBytes(), 0u);
    EXPECT_EQ(job.GetLiveOverflowCount(), 0);
}

// Race exposed: two threads handed overlapping memory while a block fills
// and the current block switches (lost offset add or a block reset while in use).
TEST_F(ThreadsafeLinearAllocatorTest, ConcurrentAllocationsNeverOverlap)
{
    // Blocks of only 16384 bytes fill after a few dozen requests, so the threads switch blocks
    // often.
    ThreadsafeLinearAllocator job(16384, 8, "test");
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::vector<std::thread> threads;
    std::atomic<int> corrupted{0};
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&job, &corrupted, t]
            {
                std::vector<std::pair<unsigned char*, std::size_t>> live;
                for (int i = 0; i < kRounds; ++i)
                {
                    // Sizes run from 16 to 915 and differ between the threads, so blocks fill at
                    // uneven points.
                    std::size_t size = 16 + (i * 37 + t * 11) % 900;
                    auto* block = static_cast<unsigned char*>(job.Allocate(size, 16));
                    // Each thread writes its own value from 1 to 4, so a foreign write shows up,
                    // and so does memory that was cleared.
                    std::memset(block, t + 1, size);
                    live.push_back({block, size});
                    // After the first few rounds up to nine blocks are live at once. The delay
                    // before a block is checked gives other threads time to write over it.
                    if (live.size() > 8 || i % 3 == 0)
                    {
                        // The oldest block goes first, so blocks empty in roughly the order they
                        // filled and can be reused during the run.
                        auto [old, oldSize] = live.front();
                        for (std::size_t k = 0; k < oldSize; ++k)
                        {
                            if (old[k] != t + 1)
                            {
                                // One hit per block is enough. The threads only count, and the
                                // total is checked after they have been joined.
                                corrupted.fetch_add(1);
                                break;
                            }
                        }
                        job.Deallocate(old);
                        live.erase(live.begin());
                    }
                }
                for (auto [block, size] : live)
                    job.Deallocate(block);
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(corrupted.load(), 0);
    EXPECT_EQ(job.GetLiveOverflowCount(), 0);
    EXPECT_EQ(job.GetUsedBytes(), 0u);
}
