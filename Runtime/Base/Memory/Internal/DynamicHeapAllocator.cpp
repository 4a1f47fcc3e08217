/*
 * Serves memory from pools that each hold one TLSF heap, and from single blocks of the low-level
 * allocator for what the pools do not take. AllocateLocked picks the source; FreeLocked finds it
 * again by address, first in the two pool lists, then in the list of direct blocks. MakePool adds
 * a pool on demand and ReleasePool gives it back when its last live block is freed. The live-start
 * bits, the poisoning and the byte counters have to follow every change of a block. The private
 * methods take no lock themselves and rely on their caller for it.
 */
#include "Runtime/Base/Memory/Internal/DynamicHeapAllocator.h"

#include "Runtime/Base/Memory/Internal/AlignedBlock.h"
#include "Runtime/Base/Memory/Internal/AllocatorReport.h"
#include "Runtime/Base/Memory/Internal/HeapPoisoning.h"
#include "Runtime/Base/Memory/Internal/TLSF.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Sync/ThreadId.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace
{
// With the growing pauses of 0.05, 0.1, 0.15 and 0.2 seconds between them, five attempts wait
// about half a second in all.
constexpr int kDirectBlockAttempts = 5;

std::size_t RoundUp(std::size_t value, std::size_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

// Rounds to the TLSF size-class step so a freed block is reusable by the
// same request size.
std::size_t RoundToSizeClass(std::size_t size, std::size_t align)
{
    // The step is 1/32 of the power of two below the size. For 5000 bytes at alignment 16, rounded
    // is 5008, log2 is 12, the step is 128 and the result 5120. The test against 32 keeps log2 - 5
    // from going negative and a size of 0 away from __builtin_clzll, which is undefined for 0.
    std::size_t rounded = RoundUp(size, align);
    if (rounded > 32)
    {
        int log2 = 63 - __builtin_clzll(rounded);
        rounded = RoundUp(rounded, std::size_t(1) << (log2 - 5));
    }
    return rounded;
}

void SleepSeconds(double seconds)
{
    timespec delay;
    delay.tv_sec = static_cast<time_t>(seconds);
    delay.tv_nsec = static_cast<long>((seconds - static_cast<double>(delay.tv_sec)) * 1e9);
    nanosleep(&delay, nullptr);
}
} // namespace

// Holds the mutex for a scope, or does nothing when lock is false; a null m_Mutex records that
// choice, so the destructor unlocks exactly what the constructor locked. A copy would unlock
// twice, hence the deleted copy operations.
template <class LLAlloc> class DynamicHeapAllocator<LLAlloc>::ScopedLock
{
public:
    ScopedLock(Mutex& mutex, bool lock) : m_Mutex(lock ? &mutex : nullptr)
    {
        if (m_Mutex != nullptr)
            m_Mutex->Lock();
    }
    ~ScopedLock()
    {
        if (m_Mutex != nullptr)
            m_Mutex->Unlock();
    }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    Mutex* m_Mutex;
};

template <class LLAlloc>
DynamicHeapAllocator<LLAlloc>::DynamicHeapAllocator(std::size_t poolSize, std::size_t splitSize,
                                                    bool useLocking, std::size_t, const char* name)
    : BaseAllocator(name), m_SplitSize(splitSize), m_UseLocking(useLocking), m_PoolSize(poolSize)
{
}

template <class LLAlloc> DynamicHeapAllocator<LLAlloc>::~DynamicHeapAllocator()
{
    ScopedLock lock(m_Mutex, true);
    for (PoolList* list : {&m_SmallPools, &m_LargePools})
    {
        while (list->first != nullptr)
        {
            // The heap's control data lies inside pool->memory, so the heap is destroyed before
            // that memory goes, and the Pool record goes last because its fields are read until
            // then.
            Pool* pool = list->first;
            Unlink(*list, pool);
            TLSFDestroy(pool->heap);
            LLAlloc::Free(pool->liveStarts);
            UnpoisonHeapBytes(pool->memory, pool->size);
            LLAlloc::Free(pool->memory, pool->size);
            LLAlloc::Free(pool, sizeof(Pool));
        }
    }
}

template <class LLAlloc>
void* DynamicHeapAllocator<LLAlloc>::Allocate(std::size_t size, std::size_t align)
{
    ScopedLock lock(m_Mutex, m_UseLocking);
    return AllocateLocked(size, align);
}

// Tries sources from cheap to costly: the front pool, the other pools from the back, a new pool, a
// direct block. The limits use the unrounded size, the choice of list the rounded one. With 1 MiB
// pools, a 300 KiB request tries just the front pool and then goes direct, while one of 200 KiB,
// below the 256 KiB quarter, may search the whole list and add a pool.
template <class LLAlloc>
void* DynamicHeapAllocator<LLAlloc>::AllocateLocked(std::size_t size, std::size_t align)
{
    std::size_t rounded = RoundToSizeClass(size, align);
    PoolList& list = rounded < m_SplitSize ? m_SmallPools : m_LargePools;

    if (size < m_PoolSize && list.first != nullptr)
    {
        if (void* block = AllocateFromPool(list.first, rounded, align))
            return block;
    }
    if (size < m_PoolSize / 4)
    {
        for (Pool* pool = list.last; pool != nullptr; pool = pool->prev)
        {
            if (void* block = AllocateFromPool(pool, rounded, align))
            {
                // A pool that had room moves to the front, where the next request looks first.
                // Changing the list inside the loop works because the method returns at once.
                Unlink(list, pool);
                PushFront(list, pool);
                return block;
            }
        }
        if (Pool* pool = MakePool(list, size))
        {
            if (void* block = AllocateFromPool(pool, rounded, align))
                return block;
        }
    }
    return AllocateDirect(size, align);
}

template <class LLAlloc>
void* DynamicHeapAllocator<LLAlloc>::AllocateFromPool(Pool* pool, std::size_t size,
                                                      std::size_t align)
{
    void* block = TLSFAllocateAligned(pool->heap, align, size);
    if (block == nullptr)
        return nullptr;
    pool->liveBlocks += 1;
    SetLiveStart(pool, block, true);
    UnpoisonHeapBytes(block, TLSFBlockSize(block));
    // Counts the size the heap really gave, which FreeLocked reads again to subtract the same
    // amount.
    AddUsed(static_cast<std::int64_t>(TLSFBlockSize(block)));
    AddCount(1);
    return block;
}

// When memory is short the pool size is halved, as long as the half stays above twice the request.
// For 100 KiB and 1 MiB pools it tries 1024, 512 and 256 KiB, then gives up, since 128 is not
// above 200. Null sends AllocateLocked on to a direct block.
template <class LLAlloc>
typename DynamicHeapAllocator<LLAlloc>::Pool*
DynamicHeapAllocator<LLAlloc>::MakePool(PoolList& list, std::size_t size)
{
    std::size_t poolBytes = m_PoolSize;
    void* memory = LLAlloc::Malloc(poolBytes);
    while (memory == nullptr && poolBytes / 2 > 2 * size)
    {
        poolBytes /= 2;
        memory = LLAlloc::Malloc(poolBytes);
    }
    if (memory == nullptr)
        return nullptr;
    void* heap = TLSFCreate(memory, poolBytes);
    Pool* pool = static_cast<Pool*>(LLAlloc::Malloc(sizeof(Pool)));
    // One 64-bit word covers 64 units of 8 bytes, so 512 bytes of pool; the extra word covers a
    // remainder. The bits must start at zero, as no block is live yet.
    std::uint64_t* liveStarts =
        static_cast<std::uint64_t*>(LLAlloc::Calloc(poolBytes / 512 + 1, sizeof(std::uint64_t)));
    if (heap == nullptr || pool == nullptr || liveStarts == nullptr)
    {
        LLAlloc::Free(liveStarts);
        LLAlloc::Free(pool, sizeof(Pool));
        LLAlloc::Free(memory, poolBytes);
        return nullptr;
    }
    Add(m_ReservedBytes, static_cast<std::int64_t>(poolBytes));
    *pool = Pool{nullptr, nullptr, heap, memory, poolBytes, 0, liveStarts};
    // Only handed-out blocks are accessible; the heap's own code is built
    // without the sanitizer and reads its headers freely.
    PoisonHeapBytes(memory, poolBytes);
    PushFront(list, pool);
    return pool;
}

template <class LLAlloc>
void* DynamicHeapAllocator<LLAlloc>::AllocateDirect(std::size_t size, std::size_t align)
{
    std::size_t rawSize = AlignedBlock::RawSize(size, align);
    // A raw size of 0 counts as a request that cannot be met.
    if (rawSize == 0)
        return nullptr;
    void* raw = nullptr;
    for (int attempt = 1; attempt <= kDirectBlockAttempts; ++attempt)
    {
        raw = LLAlloc::Malloc(rawSize);
        if (raw != nullptr)
            break;
        if (attempt < kDirectBlockAttempts)
        {
            ConsolePrint("DynamicHeapAllocator allocation probe %d failed - Could not get memory "
                         "for large allocation %llu.\n",
                         attempt, static_cast<unsigned long long>(size));
            SleepSeconds(attempt * 0.05);
        }
    }
    if (raw == nullptr)
    {
        ConsolePrint("DynamicHeapAllocator out of memory - Could not get memory for large "
                     "allocation %llu!\n",
                     static_cast<unsigned long long>(size));
        return nullptr;
    }
    DirectBlock* record = static_cast<DirectBlock*>(LLAlloc::Malloc(sizeof(DirectBlock)));
    if (record == nullptr)
    {
        LLAlloc::Free(raw, rawSize);
        return nullptr;
    }
    void* user = AlignedBlock::Layout(raw, size, align);
    *record = DirectBlock{m_DirectBlocks, raw, user, rawSize, size};
    m_DirectBlocks = record;
    // Reserved and used grow by the requested size, and the rest of the raw block is overhead:
    // 1000 bytes in a raw block of 1040 add 1000 and 40. FreeLocked takes back the same figures
    // from the record.
    Add(m_ReservedBytes, static_cast<std::int64_t>(size));
    Add(m_OverheadBytes, static_cast<std::int64_t>(rawSize - size));
    AddUsed(static_cast<std::int64_t>(size));
    AddCount(1);
    return user;
}

template <class LLAlloc> void DynamicHeapAllocator<LLAlloc>::Deallocate(void* block)
{
    // The result is dropped, so a pointer found in no pool and no direct block is left alone
    // without a report.
    DeallocateIfOwned(block);
}

template <class LLAlloc> bool DynamicHeapAllocator<LLAlloc>::DeallocateIfOwned(void* block)
{
    // Null counts as handled, so a caller need not look for another owner.
    if (block == nullptr)
        return true;
    FreeResult result;
    {
        ScopedLock lock(m_Mutex, m_UseLocking);
        result = FreeLocked(block);
    }
    // Reported outside the lock: the report allocates.
    if (result == FreeResult::kDoubleFree)
        ReportAllocatorError(
            "DynamicHeapAllocator: block %p is already free; the second free is ignored", block);
    else if (result == FreeResult::kNotABlockStart)
        ReportAllocatorError(
            "DynamicHeapAllocator: %p lies inside a pool but does not start a live block; not freed",
            block);
    return result != FreeResult::kNotOwned;
}

template <class LLAlloc>
typename DynamicHeapAllocator<LLAlloc>::FreeResult
DynamicHeapAllocator<LLAlloc>::FreeLocked(void* block)
{
    for (PoolList* list : {&m_SmallPools, &m_LargePools})
    {
        for (Pool* pool = list->first; pool != nullptr; pool = pool->next)
        {
            if (!PoolContains(pool, block))
                continue;
            if (!IsLiveStart(pool, block))
            {
                // A freed block start still carries its free header; any
                // other pointer is somewhere inside a block or the heap's
                // own control data.
                bool freedStart = static_cast<char*>(block) >=
                                      static_cast<char*>(pool->memory) + kTLSFControlSize &&
                                  TLSFIsFreeBlock(block);
                return freedStart ? FreeResult::kDoubleFree : FreeResult::kNotABlockStart;
            }
            // The size is read while the block is still live, because TLSFFree may merge it with
            // free neighbours.
            AddUsed(-static_cast<std::int64_t>(TLSFBlockSize(block)));
            AddCount(-1);
            pool->liveBlocks -= 1;
            SetLiveStart(pool, block, false);
            PoisonHeapBytes(block, TLSFBlockSize(block));
            TLSFFree(pool->heap, block);
            // ReleasePool frees the record that the loop stands on, so nothing may use pool after
            // it; the return follows directly.
            if (pool->liveBlocks == 0)
                ReleasePool(*list, pool);
            return FreeResult::kFreed;
        }
    }
    // Walks the links rather than the records, so removing the first record and a later one is the
    // same assignment. Only the exact user address matches here.
    for (DirectBlock** link = &m_DirectBlocks; *link != nullptr; link = &(*link)->next)
    {
        DirectBlock* record = *link;
        if (record->user != block)
            continue;
        AddUsed(-static_cast<std::int64_t>(record->requestedSize));
        Add(m_OverheadBytes, -static_cast<std::int64_t>(record->rawSize - record->requestedSize));
        Add(m_ReservedBytes, -static_cast<std::int64_t>(record->requestedSize));
        AddCount(-1);
        *link = record->next;
        UnpoisonHeapBytes(record->raw, record->rawSize);
        LLAlloc::Free(record->raw, record->rawSize);
        LLAlloc::Free(record, sizeof(DirectBlock));
        return FreeResult::kFreed;
    }
    return FreeResult::kNotOwned;
}

template <class LLAlloc> void DynamicHeapAllocator<LLAlloc>::ReleasePool(PoolList& list, Pool* pool)
{
    Unlink(list, pool);
    // Subtracts pool->size and not m_PoolSize, since MakePool may have settled for a smaller pool.
    Add(m_ReservedBytes, -static_cast<std::int64_t>(pool->size));
    TLSFDestroy(pool->heap);
    LLAlloc::Free(pool->liveStarts);
    UnpoisonHeapBytes(pool->memory, pool->size);
    LLAlloc::Free(pool->memory, pool->size);
    LLAlloc::Free(pool, sizeof(Pool));
}

// A pool block is first resized inside its own heap; if that fails, or for a direct block, the
// data moves to a new block. Null acts as Allocate and size 0 as Deallocate. A pointer outside the
// pools is taken to be a direct block of this allocator, so the caller must not pass a foreign
// one.
template <class LLAlloc>
void* DynamicHeapAllocator<LLAlloc>::Reallocate(void* block, std::size_t size, std::size_t align)
{
    if (block == nullptr)
        return Allocate(size, align);
    if (size == 0)
    {
        Deallocate(block);
        return nullptr;
    }
    ScopedLock lock(m_Mutex, m_UseLocking);
    std::size_t oldSize;
    if (Pool* pool = FindPool(block))
    {
        if (!IsLiveStart(pool, block))
        {
            ReportAllocatorError(
                "DynamicHeapAllocator: cannot reallocate %p, it does not start a live block",
                block);
            return nullptr;
        }
        oldSize = TLSFBlockSize(block);
        // The heap's own move copies through the C library, which the
        // sanitizer checks: the pool is opened for the call and its free
        // blocks poisoned again after it.
        UnpoisonHeapBytes(pool->memory, pool->size);
        void* moved = TLSFReallocateAligned(pool->heap, block, align, RoundUp(size, align));
        // Runs whether or not the move succeeded, because the pool was opened in both cases.
        if (ORVIX_POISON_HEAPS)
        {
            PoisonHeapBytes(pool->memory, kTLSFControlSize);
            TLSFWalk(
                pool->heap,
                [](void* data, std::size_t bytes, int used, void*)
                {
                    if (!used)
                        PoisonHeapBytes(data, bytes);
                },
                nullptr);
        }
        if (moved != nullptr)
        {
            // The old place is cleared before the new one is set, for the bits and for the
            // poisoning alike: when the block grows or shrinks in place both addresses are equal,
            // and the other order would mark a live block as free.
            SetLiveStart(pool, block, false);
            SetLiveStart(pool, moved, true);
            PoisonHeapBytes(block, oldSize);
            UnpoisonHeapBytes(moved, TLSFBlockSize(moved));
            AddUsed(static_cast<std::int64_t>(TLSFBlockSize(moved)) -
                    static_cast<std::int64_t>(oldSize));
            return moved;
        }
    }
    else
    {
        oldSize = AlignedBlock::RequestedSize(block);
    }
    // The lock is already held, so this calls AllocateLocked and FreeLocked directly. If no memory
    // is found the old block stays live and unchanged. The copy takes the smaller size: shrinking
    // from 4000 to 1000 copies 1000 bytes.
    void* moved = AllocateLocked(size, align);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, block, oldSize < size ? oldSize : size);
    FreeLocked(block);
    return moved;
}

template <class LLAlloc> bool DynamicHeapAllocator<LLAlloc>::OwnsPointer(const void* pointer)
{
    // Even with locking off, a thread other than the main one takes the mutex here and in
    // GetBlockSize. Any address within a pool counts as owned, free or inside a block, but a
    // direct block only by its user address.
    ScopedLock lock(m_Mutex, m_UseLocking || !CurrentThreadIsMainThread());
    if (FindPool(pointer) != nullptr)
        return true;
    for (DirectBlock* record = m_DirectBlocks; record != nullptr; record = record->next)
    {
        if (record->user == pointer)
            return true;
    }
    return false;
}

template <class LLAlloc> std::size_t DynamicHeapAllocator<LLAlloc>::GetBlockSize(const void* block)
{
    ScopedLock lock(m_Mutex, m_UseLocking || !CurrentThreadIsMainThread());
    // For a pool block this is the heap's block size, which can exceed the request; for a direct
    // block it is the requested size.
    if (FindPool(block) != nullptr)
        return TLSFBlockSize(block);
    return AlignedBlock::RequestedSize(block);
}

template <class LLAlloc> bool DynamicHeapAllocator<LLAlloc>::VerifyIntegrity()
{
    ScopedLock lock(m_Mutex, true);
    bool sound = true;
    for (PoolList* list : {&m_SmallPools, &m_LargePools})
    {
        // TLSFCheck stands before sound in the condition, so the remaining pools are still checked
        // after one has failed. The walk further down does not affect the result.
        for (Pool* pool = list->first; pool != nullptr; pool = pool->next)
            sound = TLSFCheck(pool->heap) == 0 && sound;
    }
    for (PoolList* list : {&m_SmallPools, &m_LargePools})
    {
        for (Pool* pool = list->first; pool != nullptr; pool = pool->next)
            TLSFWalk(
                pool->heap, [](void*, std::size_t, int, void*) {}, nullptr);
    }
    return sound;
}

template <class LLAlloc>
typename DynamicHeapAllocator<LLAlloc>::Pool*
DynamicHeapAllocator<LLAlloc>::FindPool(const void* pointer)
{
    for (PoolList* list : {&m_SmallPools, &m_LargePools})
    {
        for (Pool* pool = list->first; pool != nullptr; pool = pool->next)
        {
            if (PoolContains(pool, pointer))
                return pool;
        }
    }
    return nullptr;
}

template <class LLAlloc>
bool DynamicHeapAllocator<LLAlloc>::PoolContains(const Pool* pool, const void* pointer)
{
    // Compared as integers, because ordering pointers into unrelated blocks with < is unspecified.
    // The end is excluded, as that address may belong to something else.
    std::uintptr_t p = reinterpret_cast<std::uintptr_t>(pointer);
    std::uintptr_t start = reinterpret_cast<std::uintptr_t>(pool->memory);
    return p >= start && p < start + pool->size;
}

template <class LLAlloc>
bool DynamicHeapAllocator<LLAlloc>::IsLiveStart(const Pool* pool, const void* block)
{
    // The pointer must lie in the pool, or the index would leave the bit array. An offset of 1072
    // is unit 134, so bit 6 of word 2; an offset that is no multiple of 8 cannot be a block start.
    std::uintptr_t unit = (reinterpret_cast<std::uintptr_t>(block) -
                           reinterpret_cast<std::uintptr_t>(pool->memory));
    if ((unit & 7) != 0)
        return false;
    unit >>= 3;
    return (pool->liveStarts[unit >> 6] >> (unit & 63) & 1) != 0;
}

template <class LLAlloc>
void DynamicHeapAllocator<LLAlloc>::SetLiveStart(Pool* pool, const void* block, bool live)
{
    std::uintptr_t unit = (reinterpret_cast<std::uintptr_t>(block) -
                           reinterpret_cast<std::uintptr_t>(pool->memory)) >>
                          3;
    std::uint64_t bit = std::uint64_t(1) << (unit & 63);
    if (live)
        pool->liveStarts[unit >> 6] |= bit;
    else
        pool->liveStarts[unit >> 6] &= ~bit;
}

// Overwrites both links, so a pool that is still in a list must go through Unlink first.
template <class LLAlloc> void DynamicHeapAllocator<LLAlloc>::PushFront(PoolList& list, Pool* pool)
{
    pool->prev = nullptr;
    pool->next = list.first;
    if (list.first != nullptr)
        list.first->prev = pool;
    else
        list.last = pool;
    list.first = pool;
}

// The list must be the one holding the pool, since its first and last are updated when the pool
// stands at an end.
template <class LLAlloc> void DynamicHeapAllocator<LLAlloc>::Unlink(PoolList& list, Pool* pool)
{
    if (pool->prev != nullptr)
        pool->prev->next = pool->next;
    else
        list.first = pool->next;
    if (pool->next != nullptr)
        pool->next->prev = pool->prev;
    else
        list.last = pool->prev;
    pool->prev = nullptr;
    pool->next = nullptr;
}

// The method bodies are in this source file and the header declares the instantiation extern, so
// another LLAlloc type needs its own line here.
template class DynamicHeapAllocator<LowLevelAllocator>;
