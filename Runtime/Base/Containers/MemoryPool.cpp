/*
 * Hands out fixed-size blocks from a singly linked free list that lives inside the free blocks
 * themselves. When the list is empty, allocation gets one more bubble from the memory layer,
 * threads its blocks into the list and pops the first. Bubbles are remembered so that the
 * destructor can free them. A separate list, made at start-up, takes over registered pools and
 * destroys them at shut-down, so registration works only between those two callbacks.
 */
#include "Runtime/Base/Containers/MemoryPool.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

namespace
{
constexpr int kMinBlockSize = 8;
constexpr std::int64_t kBubbleGranularity = 4096;

// Free-list links are read and written bytewise: a block size that is not a
// multiple of the pointer size leaves links unaligned.
void* ReadLink(const void* block)
{
    void* next;
    std::memcpy(&next, block, sizeof(next));
    return next;
}

void WriteLink(void* block, void* next)
{
    std::memcpy(block, &next, sizeof(next));
}

int ClampToInt(std::size_t value)
{
    // The report prints with %d, so a size above INT_MAX is shown as INT_MAX instead of being cut
    // to a wrong or negative number.
    return value > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(value);
}

// The pool list: engine-wide pools, destroyed at shut-down. Made and emptied by
// the registrar callbacks below, on the main thread.
typedef dynamic_array<MemoryPool*> MemoryPoolList;
MemoryPoolList* s_MemoryPools = nullptr;

void CreateMemoryPoolList(void*)
{
    if (s_MemoryPools != nullptr)
        return;
    void* storage = MemoryAllocate(sizeof(MemoryPoolList), kMemPoolAlloc, alignof(MemoryPoolList),
                                   "", __LINE__);
    // Without memory (already reported) the list stays absent and registrations report.
    ORVIX_CHECK_VOID(storage != nullptr, "MemoryPool: no memory for the pool list");
    s_MemoryPools = ::new (storage) MemoryPoolList(kMemPoolAlloc);
}

void DestroyMemoryPoolList(void*)
{
    if (s_MemoryPools == nullptr)
        return;
    for (MemoryPool* pool : *s_MemoryPools)
    {
        // Pools are built in place, so the destructor, which frees the bubbles, is called by hand
        // before the pool's own memory goes back.
        pool->~MemoryPool();
        MemoryFree(pool, kMemPoolAlloc);
    }
    s_MemoryPools->~MemoryPoolList();
    MemoryFree(s_MemoryPools, kMemPoolAlloc);
    s_MemoryPools = nullptr;
}

StartupShutdownRegistrar s_MemoryPoolListRegistrar(CreateMemoryPoolList, DestroyMemoryPoolList, 0,
                                                   nullptr);
} // namespace

MemoryPool::MemoryPool(bool threadCheck, const char* name, int blockSize, int allocationSize,
                       MemoryLabel label, int alignment)
    : m_Bubbles(label), m_Alignment(alignment), m_Label(label)
{
    m_BlockSize = blockSize < kMinBlockSize ? kMinBlockSize : blockSize;
    // A bubble smaller than a block would hold no block at all.
    const std::int64_t wanted = allocationSize > m_BlockSize ? allocationSize : m_BlockSize;
    // Rounds up to whole 4,096-byte steps: an allocation size of 5000 gives 8192, which holds 341
    // blocks of 24 bytes and leaves 8 bytes unused at the end.
    m_BubbleSize = static_cast<int>((wanted + kBubbleGranularity - 1) / kBubbleGranularity *
                                    kBubbleGranularity);
    m_BlocksPerBubble = m_BubbleSize / m_BlockSize;
}

MemoryPool::~MemoryPool()
{
    for (void* bubble : m_Bubbles)
        MemoryFree(bubble, m_Label);
    m_Bubbles.clear_dealloc();
    m_FreeList = nullptr;
}

void* MemoryPool::Allocate(std::size_t amount)
{
    if (amount > static_cast<std::size_t>(m_BlockSize))
    {
        char message[160];
        std::snprintf(message, sizeof(message),
                      "requested larger amount than block size! requested: %d, blocksize: %d",
                      ClampToInt(amount), m_BlockSize);
        ReportLogMessage(message, 0, "", __LINE__, kLogModeError, 0);
        return nullptr;
    }
    // A failed AddBubble has already reported and left the list empty, so there is nothing to pop.
    if (m_FreeList == nullptr && !AddBubble())
        return nullptr;
    void* block = m_FreeList;
    m_FreeList = ReadLink(block);
    return block;
}

void MemoryPool::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    // The link overwrites the start of the block, so its old contents are lost. Nothing checks the
    // pointer: it must come from this pool and be freed only once.
    WriteLink(block, m_FreeList);
    m_FreeList = block;
}

bool MemoryPool::AddBubble()
{
    char* bubble = static_cast<char*>(
        MemoryAllocateWithOptions(static_cast<std::size_t>(m_BubbleSize), m_Alignment, m_Label,
                                  kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__));
    if (bubble == nullptr)
    {
        ReportLogMessage("out of memory!", 0, "", __LINE__, kLogModeError, 0);
        return false;
    }
    m_Bubbles.push_back(bubble);

    // Blocks chain in address order; the last one leads to the old free list.
    char* const last = bubble + static_cast<std::size_t>(m_BlocksPerBubble - 1) * m_BlockSize;
    // With one block per bubble, last equals bubble and the loop does not run.
    for (char* block = bubble; block != last; block += m_BlockSize)
        WriteLink(block, block + m_BlockSize);
    // Allocate calls this method only when the free list is empty, so the link stored here is null
    // and ends the chain.
    WriteLink(last, m_FreeList);
    m_FreeList = bubble;
    return true;
}

bool MemoryPool::RegisterMemoryPool(MemoryPool* pool)
{
    ORVIX_CHECK(pool != nullptr, false, "RegisterMemoryPool: null pool");
    ORVIX_CHECK(s_MemoryPools != nullptr, false,
                "RegisterMemoryPool: the pool list exists only between engine start-up and "
                "shut-down");
    // Register a pool only once: the list is not searched for duplicates, and shut-down destroys
    // each entry.
    s_MemoryPools->push_back(pool);
    return true;
}

std::size_t MemoryPool::GetRegisteredMemoryPoolCount()
{
    return s_MemoryPools != nullptr ? s_MemoryPools->size() : 0;
}
