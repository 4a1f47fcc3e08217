// General heap allocator: C-heap blocks with a header word, plus an ownership
// map so that the router can tell in constant time whether a pointer is one
// of its blocks. Thread-safe: the map and the statistics change under its
// recursive mutex, the C heap is called outside it.
#pragma once

#include "Runtime/Base/Memory/BaseAllocator.h"
#include "Runtime/Base/Memory/Internal/AllocationOwnershipMap.h"
#include "Runtime/Base/Memory/Internal/LowLevelAllocator.h"
#include "Runtime/Base/Sync/Mutex.h"

template <class LLAlloc> class OrvixDefaultAllocator : public BaseAllocator
{
public:
    explicit OrvixDefaultAllocator(const char* name);
    ~OrvixDefaultAllocator() override;

    void* Allocate(std::size_t size, std::size_t align) override;
    void* Reallocate(void* block, std::size_t size, std::size_t align) override;
    // A block this allocator does not own is reported and left alone.
    void Deallocate(void* block) override;
    bool OwnsPointer(const void* pointer) override;
    // The requested size, not the rounded one.
    std::size_t GetBlockSize(const void* block) override;

    // Bookkeeping bytes charged per block on top of the requested size.
    static constexpr std::size_t kBlockOverheadBytes = 23;

private:
    // Registers a laid-out block and counts it; false (block not counted)
    // when the ownership map cannot take it.
    bool Register(void* user, std::size_t size);
    // Uncounts and unregisters, giving the block's requested size; false
    // when the block is not registered.
    bool Unregister(void* user, std::size_t& size);

    AllocationOwnershipMap m_Map;
    Mutex m_Mutex;
};

extern template class OrvixDefaultAllocator<LowLevelAllocator>;
