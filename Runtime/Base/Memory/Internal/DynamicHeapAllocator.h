// Pool allocator over TLSF heaps: requests below a quarter of the pool size
// come from pools of poolSize bytes, bigger ones from direct C-heap blocks.
// Serves as the router's fallback allocator before the default allocators
// exist and after shut-down. Thread-safe through its own recursive mutex
// when locking is on.
#pragma once

#include "Runtime/Base/Memory/BaseAllocator.h"
#include "Runtime/Base/Memory/Internal/LowLevelAllocator.h"
#include "Runtime/Base/Sync/Mutex.h"

#include <cstddef>
#include <cstdint>

template <class LLAlloc> class DynamicHeapAllocator : public BaseAllocator
{
public:
    // splitSize: rounded requests below it use the "small" pool list, others
    // the "large" one. The fourth argument is accepted and unused.
    DynamicHeapAllocator(std::size_t poolSize, std::size_t splitSize, bool useLocking,
                         std::size_t unused, const char* name);
    ~DynamicHeapAllocator() override;

    void* Allocate(std::size_t size, std::size_t align) override;
    void* Reallocate(void* block, std::size_t size, std::size_t align) override;
    void Deallocate(void* block) override;
    bool DeallocateIfOwned(void* block) override;
    bool OwnsPointer(const void* pointer) override;
    std::size_t GetBlockSize(const void* block) override;
    // False when any pool's heap check finds a violation.
    bool VerifyIntegrity() override;

private:
    struct Pool
    {
        Pool* prev;
        Pool* next;
        void* heap;
        void* memory;
        std::uint64_t size;
        std::uint32_t liveBlocks;
        // One bit per 8-byte unit of the pool, set at the start of each live
        // block: a free must name a block start, never a pointer into one
        // (the heap would take the bytes there for a block header).
        std::uint64_t* liveStarts;
    };
    struct PoolList
    {
        Pool* first = nullptr;
        Pool* last = nullptr;
    };
    struct DirectBlock
    {
        DirectBlock* next;
        void* raw;
        void* user;
        std::uint64_t rawSize;
        std::uint64_t requestedSize;
    };
    enum class FreeResult
    {
        kNotOwned,
        kFreed,
        kDoubleFree,
        kNotABlockStart,
    };

    class ScopedLock;

    void* AllocateLocked(std::size_t size, std::size_t align);
    void* AllocateDirect(std::size_t size, std::size_t align);
    void* AllocateFromPool(Pool* pool, std::size_t size, std::size_t align);
    Pool* MakePool(PoolList& list, std::size_t size);
    FreeResult FreeLocked(void* block);
    Pool* FindPool(const void* pointer);
    static bool PoolContains(const Pool* pool, const void* pointer);
    // The live-start bit of a pointer inside the pool.
    static bool IsLiveStart(const Pool* pool, const void* block);
    static void SetLiveStart(Pool* pool, const void* block, bool live);
    static void PushFront(PoolList& list, Pool* pool);
    static void Unlink(PoolList& list, Pool* pool);
    void ReleasePool(PoolList& list, Pool* pool);

    std::size_t m_SplitSize;
    PoolList m_SmallPools;
    PoolList m_LargePools;
    Mutex m_Mutex;
    bool m_UseLocking;
    std::size_t m_PoolSize;
    DirectBlock* m_DirectBlocks = nullptr;
};

extern template class DynamicHeapAllocator<LowLevelAllocator>;
