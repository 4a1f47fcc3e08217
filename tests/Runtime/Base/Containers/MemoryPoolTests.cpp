/*
 * Checks a pool that cuts large allocations, called bubbles, into blocks of one size. The tests
 * follow a block from its bubble to the caller and back through the free list, and cover how sizes
 * are rounded, what a refused request leaves behind and who owns a registered pool. Tests that
 * expect a report hold a LogTypeCapture while the call runs. The last test runs the process-wide
 * start-up and shut-down callbacks, so its steps depend on their order.
 */
#include "Runtime/Base/Containers/MemoryPool.h"

#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "tests/Runtime/Base/Containers/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <set>

TEST(MemoryPool, SizesRoundUpToMinimumBlockAndWholeBubbles)
{
    struct Case
    {
        int blockSize, allocationSize;
        int expectedBlock, expectedBubble, expectedBlocksPerBubble;
    } cases[] = {
        {4, 5000, 8, 8192, 1024}, {24, 4096, 24, 4096, 170},   {328, 32768, 328, 32768, 99},
        {24, 0, 24, 4096, 170},   {5000, 4096, 5000, 8192, 1}, // a bubble holds a block
    };
    for (const Case& c : cases)
    {
        MemoryPool pool(false, "test", c.blockSize, c.allocationSize, kMemPoolAlloc, 16);
        EXPECT_EQ(pool.GetBlockSize(), c.expectedBlock) << c.blockSize << "/" << c.allocationSize;
        EXPECT_EQ(pool.GetBubbleSize(), c.expectedBubble) << c.blockSize << "/" << c.allocationSize;
        EXPECT_EQ(pool.GetBlocksPerBubble(), c.expectedBlocksPerBubble);
        // Creating a pool takes no bubble yet; the first allocation does.
        EXPECT_EQ(pool.GetBubbleCount(), 0u);
        EXPECT_NE(pool.Allocate(), nullptr);
    }
}

TEST(MemoryPool, BlocksComeInAddressOrderAndReturnLastInFirstOut)
{
    MemoryPool pool(false, "test", 24, 4096, kMemPoolAlloc, 16);
    char* first = static_cast<char*>(pool.Allocate());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % 16, 0u);
    std::set<char*> blocks = {first};
    for (int i = 1; i < pool.GetBlocksPerBubble(); ++i)
    {
        char* block = static_cast<char*>(pool.Allocate(24));
        // Fresh blocks lie side by side, so block i starts 24 * i bytes after the first.
        ASSERT_EQ(block, first + 24 * i);
        blocks.insert(block);
    }
    EXPECT_EQ(pool.GetBubbleCount(), 1u);

    char* fromSecondBubble = static_cast<char*>(pool.Allocate());
    EXPECT_EQ(pool.GetBubbleCount(), 2u);
    EXPECT_EQ(blocks.count(fromSecondBubble), 0u);

    // The block freed last comes back first: first, then first + 48. Only when both are used again
    // does the pool go on with the second bubble's next block. Freeing null in between must not
    // add an entry.
    pool.Deallocate(first + 48);
    pool.Deallocate(first);
    pool.Deallocate(nullptr);
    EXPECT_EQ(pool.Allocate(), first);
    EXPECT_EQ(pool.Allocate(), first + 48);
    EXPECT_EQ(pool.Allocate(), fromSecondBubble + 24);
}

TEST(MemoryPool, BlockSizeNotAMultipleOfPointerSizeKeepsAWorkingFreeList)
{
    MemoryPool pool(false, "test", 12, 4096, kMemPoolAlloc, 16);
    std::set<void*> blocks;
    // Three blocks more than one bubble holds, so the free list also spans two bubbles. The set
    // would come out smaller if a block were handed out twice.
    for (int i = 0; i < pool.GetBlocksPerBubble() + 3; ++i)
        blocks.insert(pool.Allocate());
    EXPECT_EQ(blocks.size(), static_cast<std::size_t>(pool.GetBlocksPerBubble() + 3));
    for (void* block : blocks)
        pool.Deallocate(block);
    for (int i = 0; i < pool.GetBlocksPerBubble() + 3; ++i)
        EXPECT_EQ(blocks.count(pool.Allocate()), 1u);
    // Reusing every freed block must not have needed a third bubble.
    EXPECT_EQ(pool.GetBubbleCount(), 2u);
}

TEST(MemoryPool, RequestAboveBlockSizeIsReportedAndPoolStaysUsable)
{
    MemoryPool pool(false, "test", 24, 4096, kMemPoolAlloc, 16);
    void* block = pool.Allocate();
    LogTypeCapture log;
    EXPECT_EQ(pool.Allocate(25), nullptr);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0],
              "requested larger amount than block size! requested: 25, blocksize: 24");
    // The refused request must not use up a block: the next one follows directly after the first.
    EXPECT_EQ(pool.Allocate(24), static_cast<char*>(block) + 24);
    EXPECT_EQ(pool.GetBubbleCount(), 1u);
}

TEST(MemoryPool, BubbleTheMemoryLayerRefusesIsReportedAsOutOfMemory)
{
    // The memory layer refuses an alignment that is not a power of two.
    MemoryPool pool(false, "test", 24, 4096, kMemPoolAlloc, 24);
    LogTypeCapture log;
    EXPECT_EQ(pool.Allocate(), nullptr);
    ASSERT_FALSE(log.Messages().empty());
    // Only the last message is compared, since the memory layer may report its own refusal first.
    EXPECT_EQ(log.Messages().back(), "out of memory!");
    EXPECT_EQ(pool.GetBubbleCount(), 0u);
}

// One test owns the registrar's single start-up and shut-down of this process.
TEST(MemoryPool, PoolListOwnsRegisteredPoolsBetweenStartupAndShutdown)
{
    LogTypeCapture log;
    auto makePool = []
    {
        // Pools for the list are built in memory from MemoryAllocate, because the list and not the
        // test disposes of them at shut-down.
        void* memory =
            MemoryAllocate(sizeof(MemoryPool), kMemPoolAlloc, alignof(MemoryPool), "", __LINE__);
        return ::new (memory) MemoryPool(true, "mempoolalloc", 32, 32768, kMemPoolAlloc, 16);
    };

    RunStartupCallbacks(); // the program's start-up ran them already
    MemoryPool* pool = makePool();
    EXPECT_NE(pool->Allocate(), nullptr);
    EXPECT_TRUE(MemoryPool::RegisterMemoryPool(pool));
    EXPECT_TRUE(MemoryPool::RegisterMemoryPool(makePool()));
    EXPECT_EQ(MemoryPool::GetRegisteredMemoryPoolCount(), 2u);

    // Destroys the registered pools, so the pointer in pool must not be used after this.
    RunShutdownCallbacks();
    EXPECT_EQ(MemoryPool::GetRegisteredMemoryPoolCount(), 0u);
    EXPECT_EQ(log.Messages().size(), 0u);

    // Without the list (before start-up or after shut-down) a pool stays the caller's.
    MemoryPool* late = makePool();
    EXPECT_FALSE(MemoryPool::RegisterMemoryPool(late));
    EXPECT_EQ(log.Messages().size(), 1u);
    // Registration failed, so the test still owns this pool. Placement new calls for an explicit
    // destructor call, and then the memory goes back under the label it was allocated with.
    late->~MemoryPool();
    MemoryFree(late, kMemPoolAlloc);
}
