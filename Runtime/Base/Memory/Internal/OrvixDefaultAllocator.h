// General heap allocator: C-heap blocks with a header word, plus an ownership
// map so that the router can tell in constant time whether a pointer is one
// of its blocks. Thread-safe without a lock on the common path: the map is
// lock-free and the statistics are kept per thread (AllocatorStatShards);
// the mutex only serialises raising the peak.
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
    // One map update both tests and frees.
    bool DeallocateIfOwned(void* block) override;
    bool OwnsPointer(const void* pointer) override;
    // The requested size, not the rounded one.
    std::size_t GetBlockSize(const void* block) override;

    std::size_t GetUsedBytes() const override;
    std::size_t GetReservedBytes() const override;
    std::size_t GetOverheadBytes() const override;
    std::int32_t GetAllocationCount() const override;

    // Bookkeeping bytes charged per block on top of the requested size.
    static constexpr std::size_t kBlockOverheadBytes = 23;

private:
    // Inline (defined in the .cpp, used only there): on the path of every
    // allocation and free.
    // Registers a laid-out block and counts it; false (block not counted)
    // when the ownership map cannot take it.
    [[gnu::always_inline]] inline bool Register(void* user, std::size_t size);
    // Uncounts and unregisters, giving the block's requested size; false
    // when the block is not registered.
    [[gnu::always_inline]] inline bool Unregister(void* user, std::size_t& size);
    [[gnu::always_inline]] inline void Count(std::int64_t usedDelta, std::int32_t countDelta,
                                             std::int64_t overheadDelta);

    AllocationOwnershipMap m_Map;
    Mutex m_Mutex;
    // Slot in the per-thread statistics; -1: plain counters under m_Mutex.
    int m_StatOwner;
};

extern template class OrvixDefaultAllocator<LowLevelAllocator>;
