// The main thread's ThreadCleanup ends the router's active life for the whole
// process, so these tests live in their own program.
#include "Runtime/Base/Memory/BaseAllocator.h"
#include "Runtime/Base/Memory/Internal/IphoneNewLabelAllocator.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Memory/MemoryRouter.h"

#include "MemoryTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

TEST(MemoryRouterShutdown, AfterMainThreadCleanupTheFallbackServesEverything)
{
    MemoryRouter& router = StartMemoryRouter();
    ASSERT_TRUE(router.IsActive());
    void* defaultBlock = MemoryAllocate(100, kMemDefault, 16, "", __LINE__);
    auto newBlock = std::make_unique<std::string>(200, 'x');

    // A worker that keeps its temporary stack past shut-down: its TempAlloc
    // requests go to the fallback as well.
    std::atomic<int> phase{0};
    BaseAllocator* workerOwner = nullptr;
    std::thread worker(
        [&]
        {
            router.ThreadInitialize(0);
            phase.store(1);
            while (phase.load() != 2)
                std::this_thread::yield();
            void* block = MemoryAllocate(64, kMemTempAlloc, 16, "", __LINE__);
            workerOwner = router.FindAllocatorOfPointer(block);
            MemoryFree(block, kMemTempAlloc);
        });
    while (phase.load() != 1)
        std::this_thread::yield();

    // A thread the engine does not own (an outside library's) frees blocks
    // of the global operator new while the main thread shuts the engine
    // down, with nothing ordering the two.
    IphoneNewLabelAllocator* newDelete = g_NewDeleteAllocator.load();
    ASSERT_NE(newDelete, nullptr);
    // A sanitizer's runtime, loaded before the engine's libraries, puts its
    // own global operator new in front of the engine's.
    const auto probe = std::make_unique<int>(1);
    const bool engineNew = newDelete->OwnsPointer(probe.get());
    std::vector<std::unique_ptr<std::string>> outsideBlocks;
    for (int i = 0; i < 2000; ++i)
        outsideBlocks.push_back(std::make_unique<std::string>(64, 'o'));
    std::atomic<bool> outsideStarted{false};
    std::thread outside(
        [&]
        {
            for (std::size_t i = 0; i < outsideBlocks.size(); ++i)
            {
                outsideBlocks[i].reset();
                if (i == outsideBlocks.size() / 2)
                    outsideStarted.store(true, std::memory_order_relaxed);
            }
        });
    while (!outsideStarted.load(std::memory_order_relaxed))
        std::this_thread::yield();

    router.FrameMaintenance(true);
    router.ThreadCleanup();
    phase.store(2);
    worker.join();
    outside.join();
    EXPECT_EQ(workerOwner, router.GetFallbackAllocator());

    EXPECT_FALSE(router.IsActive());
    EXPECT_EQ(router.GetRegisteredAllocatorCount(), 0);
    EXPECT_EQ(router.GetTempAllocator(), nullptr);
    BaseAllocator* fallback = router.GetFallbackAllocator();
    for (MemoryLabel label : {kMemDefault, kMemNewDelete, kMemTempAlloc, kMemBaseObject})
    {
        EXPECT_EQ(router.GetAllocator(label), fallback) << label;
        void* block = MemoryAllocate(64, label, 16, "", __LINE__);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(router.FindAllocatorOfPointer(block), fallback);
        block = MemoryReallocate(block, 5000, 16, label, 0, "", __LINE__);
        EXPECT_EQ(router.FindAllocatorOfPointer(block), fallback);
        MemoryFree(block, label);
    }
    // The global operator new and delete keep their own allocator: a block
    // made before shut-down is still its own, and freed by it.
    EXPECT_EQ(g_NewDeleteAllocator.load(), newDelete);
    auto later = std::make_unique<int>(4);
    EXPECT_EQ(newDelete->OwnsPointer(later.get()), engineNew);
    std::string* const early = newBlock.get();
    EXPECT_EQ(newDelete->OwnsPointer(early), engineNew);

    // Blocks of the destroyed allocators are no longer known: freeing them
    // does nothing, quietly (and the AddressSanitizer build's leak check at
    // exit does not count them as lost).
    ConsoleCapture console;
    MemoryFree(defaultBlock, kMemDefault);
    newBlock.reset();
    EXPECT_FALSE(newDelete->OwnsPointer(early));
    EXPECT_TRUE(console.lines().empty());

    // Start-up does not happen twice: the router stays on the fallback.
    router.ThreadInitialize(0);
    EXPECT_FALSE(router.IsActive());
    EXPECT_TRUE(fallback->VerifyIntegrity());
}
