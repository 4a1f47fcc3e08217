#include "Runtime/Animation/Kinevra/KinevraAllocator.h"

#include "Runtime/Base/Memory/BaseAllocator.h"
#include "Runtime/Base/Memory/MemoryRouter.h"

#include <gtest/gtest.h>

#include <cstdint>

using kinevra::memory::KinevraAllocator;

namespace
{
// -1 for a label served without an allocator of its own.
std::int32_t AllocationCount(MemoryLabel label)
{
    const BaseAllocator* allocator = GetMemoryRouter().GetAllocator(label);
    return allocator != nullptr ? allocator->GetAllocationCount() : -1;
}
} // namespace

TEST(KinevraAllocator, ABlockFreedThroughAnotherAllocatorOfTheLabelIsReturned)
{
    // TempAlloc blocks may come from the thread's temporary stack, which the
    // label's allocator does not count; the block must come back all the same.
    for (MemoryLabel label : {MemoryLabel(kMemAnimation), MemoryLabel(kMemTempAlloc)})
    {
        SCOPED_TRACE(label);
        const std::int32_t before = AllocationCount(label);
        void* block;
        {
            KinevraAllocator owner(label);
            block = owner.Allocate(48, 16);
            ASSERT_NE(nullptr, block);
            EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(block) % 16);
            if (label == kMemAnimation)
            {
                EXPECT_EQ(before + 1, AllocationCount(label));
            }
        }
        // The first allocator is gone; it owned nothing.
        KinevraAllocator other(label);
        EXPECT_EQ(label, other.GetLabel());
        other.Deallocate(block);
        EXPECT_EQ(before, AllocationCount(label));
    }
}

TEST(KinevraAllocator, DeallocateOfNullDoesNothing)
{
    KinevraAllocator allocator(kMemAnimation);
    const std::int32_t before = AllocationCount(kMemAnimation);
    allocator.Deallocate(nullptr);
    EXPECT_EQ(before, AllocationCount(kMemAnimation));
    kinevra::memory::Allocator& asInterface = allocator;
    void* block = asInterface.Allocate(1, 1);
    ASSERT_NE(nullptr, block);
    asInterface.Deallocate(block);
    EXPECT_EQ(before, AllocationCount(kMemAnimation));
}
