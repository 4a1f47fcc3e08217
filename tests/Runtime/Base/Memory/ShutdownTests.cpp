// The main thread's ThreadCleanup ends the router's active life for the whole
// process, so these tests live in their own program.
#include "Runtime/Base/Memory/BaseAllocator.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Memory/MemoryRouter.h"

#include "MemoryTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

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

    router.FrameMaintenance(true);
    router.ThreadCleanup();
    phase.store(2);
    worker.join();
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
    auto later = std::make_unique<int>(4);
    EXPECT_EQ(router.FindAllocatorOfPointer(later.get()), fallback);

    // Blocks of the destroyed allocators are no longer known: freeing them
    // does nothing, quietly (and the AddressSanitizer build's leak check at
    // exit does not count them as lost).
    ConsoleCapture console;
    MemoryFree(defaultBlock, kMemDefault);
    newBlock.reset();
    EXPECT_TRUE(console.lines().empty());

    // Start-up does not happen twice: the router stays on the fallback.
    router.ThreadInitialize(0);
    EXPECT_FALSE(router.IsActive());
    EXPECT_TRUE(fallback->VerifyIntegrity());
}
