// Built only into the AddressSanitizer build: the engine's own heaps keep
// their free and spare bytes poisoned, so a planted overrun and a planted
// use after free through every kind of label die with a sanitizer report,
// as they would on C-heap blocks.
#include "Runtime/Base/Memory/Internal/DynamicHeapAllocator.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Memory/MemoryRouter.h"

#include "MemoryTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct LabelCase
{
    const char* what;
    MemoryLabel label;
    // A size the label's allocator serves without rounding up.
    std::size_t size;
};

// The fallback heap's kind: TLSF pools (and direct blocks for large sizes).
MemoryLabel PoolLabel()
{
    static DynamicHeapAllocator<LowLevelAllocator> pool(1048576, 0, true, 0, "ASAN_POOL");
    static const MemoryLabel label = GetMemoryRouter().CreateCustomLabel(pool);
    return label;
}

std::vector<LabelCase> Cases()
{
    return {
        {"default", kMemDefault, 40},
        {"game objects", kMemBaseObject, 40},
        {"new/delete", kMemNewDelete, 40},
        {"thread stack", kMemTempAlloc, 40},
        {"job allocator", kMemTempJobAlloc, 40},
        {"pool block", PoolLabel(), 48},
        {"pool direct block", PoolLabel(), 400000},
    };
}

void Touch(void* block, std::size_t offset)
{
    static_cast<volatile char*>(block)[offset] = 1;
}

class HeapPoisoning : public ::testing::Test
{
protected:
    void SetUp() override { StartMemoryRouter(); }
};
} // namespace

TEST_F(HeapPoisoning, AnOverrunThroughEveryLabelIsCaught)
{
    for (const LabelCase& c : Cases())
    {
        void* block = MemoryAllocate(c.size, c.label, 16, "", __LINE__);
        ASSERT_NE(block, nullptr) << c.what;
        Touch(block, c.size - 1); // the last byte is the caller's
        EXPECT_DEATH(Touch(block, c.size), "AddressSanitizer") << c.what;
        MemoryFree(block, c.label);
    }
}

TEST_F(HeapPoisoning, AUseAfterFreeThroughEveryLabelIsCaught)
{
    for (const LabelCase& c : Cases())
    {
        void* keep = MemoryAllocate(16, c.label, 16, "", __LINE__); // keeps pools alive
        void* block = MemoryAllocate(c.size, c.label, 16, "", __LINE__);
        ASSERT_NE(block, nullptr) << c.what;
        MemoryFree(block, c.label);
        EXPECT_DEATH(Touch(block, 0), "AddressSanitizer") << c.what;
        MemoryFree(keep, c.label);
    }
}
