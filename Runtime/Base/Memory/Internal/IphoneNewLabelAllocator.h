// Forwards the global operator new and delete (label NewDelete) to the C
// heap. Each block carries its requested size in a 16-byte header, and a
// lock-free ownership map records the live blocks (and marks freed ones), so
// that ownership and size questions are answered exactly for any pointer and
// a second free of a block (through this allocator) is reported instead of
// reaching the C heap. Keeps no statistics.
#pragma once

#include "Runtime/Base/Memory/BaseAllocator.h"
#include "Runtime/Base/Memory/Internal/AllocationOwnershipMap.h"

class IphoneNewLabelAllocator final : public BaseAllocator
{
public:
    explicit IphoneNewLabelAllocator(const char* name);
    ~IphoneNewLabelAllocator() override;

    void* Allocate(std::size_t size, std::size_t align) override;
    void* Reallocate(void* block, std::size_t size, std::size_t align) override;
    void Deallocate(void* block) override;
    // One map update that both tests and frees, so two threads freeing the
    // same block cannot both pass the test. A block already freed here is
    // reported as a double free and counts as handled.
    bool DeallocateIfOwned(void* block) override;
    bool OwnsPointer(const void* pointer) override;
    std::size_t GetBlockSize(const void* block) override;

private:
    AllocationOwnershipMap m_Blocks;
};

// The allocator of the global operator new and delete (null before the
// default allocators exist), called directly without the router's label
// lookup. Never destroyed: after the engine's shut-down, when the router's
// label NewDelete goes to the fallback heap, global new and delete still use
// it, so a block is freed by its own allocator from any thread at any time.
extern constinit std::atomic<IphoneNewLabelAllocator*> g_NewDeleteAllocator;
