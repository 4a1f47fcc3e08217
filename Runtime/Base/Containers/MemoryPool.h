// Fixed-size block allocator. Blocks are cut from bubbles whose size is the
// requested allocation size rounded up to 4,096 bytes; a bubble is never
// returned before the pool is destroyed, and freed blocks are reused last in,
// first out. A pool does not lock: one thread at a time.
//
// The pool list owns pools registered with RegisterMemoryPool and destroys them
// at engine shut-down; it exists between the registrar's start-up and shut-down
// callbacks.
#pragma once

#include "Runtime/Base/Memory/MemoryLabel.h"
#include "Runtime/Base/Containers/dynamic_array.h"

#include <cstddef>

class MemoryPool
{
public:
    // The name and the thread-check flag are accepted for the callers' sake and
    // not kept. The block size is at least 8 (a free block holds the link to
    // the next one); a bubble always holds at least one block.
    MemoryPool(bool threadCheck, const char* name, int blockSize, int allocationSize,
               MemoryLabel label, int alignment = 16);
    // Frees every bubble: blocks still in use become invalid.
    ~MemoryPool();
    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    // A block of the pool's block size, or null after a report (a request
    // above the block size, or no memory for a new bubble).
    void* Allocate() { return Allocate(static_cast<std::size_t>(m_BlockSize)); }
    void* Allocate(std::size_t amount);
    // Puts the block first in the free list; null is ignored.
    void Deallocate(void* block);

    int GetBlockSize() const { return m_BlockSize; }
    int GetBubbleSize() const { return m_BubbleSize; }
    int GetBlocksPerBubble() const { return m_BlocksPerBubble; }
    std::size_t GetBubbleCount() const { return m_Bubbles.size(); }

    // Hands an engine-wide pool to the pool list, which destroys it and frees
    // it with label PoolAlloc at shut-down: the pool must have been allocated
    // with MemoryAllocate(kMemPoolAlloc) and constructed in place. False (after
    // a report, the pool still the caller's) when the list does not exist.
    static bool RegisterMemoryPool(MemoryPool* pool);
    // Pools now in the list (0 when the list does not exist).
    static std::size_t GetRegisteredMemoryPoolCount();

private:
    bool AddBubble();

    int m_BlockSize;
    int m_BubbleSize;
    int m_BlocksPerBubble;
    dynamic_array<void*> m_Bubbles;
    // First free block; each free block's first word links to the next.
    void* m_FreeList = nullptr;
    [[maybe_unused]] bool m_AllowPoolGrowth = true;
    int m_Alignment;
    MemoryLabel m_Label;
};
