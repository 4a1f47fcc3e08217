// Fixed-size slots for ChunkRecord, 255 to a block, so per-chunk bookkeeping
// never reaches the general allocator. Not thread-safe by itself: the
// dynamic vertex buffers guard it with their record mutex.
#pragma once

#include "Runtime/Base/Memory/MemoryLabel.h"

#include <cstddef>
#include <cstdint>

class ChunkRecordPool
{
public:
    static constexpr int kSlotsPerBlock = 255;

    ChunkRecordPool(std::size_t slotSize, MemoryLabel label);
    ~ChunkRecordPool();
    ChunkRecordPool(const ChunkRecordPool&) = delete;
    ChunkRecordPool& operator=(const ChunkRecordPool&) = delete;

    // Uninitialised slot memory; null only when memory ran out (reported).
    void* Allocate();
    // Null does nothing; a pointer from no block of this pool is reported.
    void Free(void* slot);

    int GetBlockCount() const;

private:
    // A block is its slots, then the next block, then the first free slot's
    // index and the free count. A free slot's first byte is the next free index.
    struct BlockTail
    {
        std::uint8_t* next;
        std::uint8_t firstFree;
        std::uint8_t freeCount;
    };

    BlockTail& Tail(std::uint8_t* block) const;
    std::uint8_t* NewBlock();
    bool Holds(std::uint8_t* block, const std::uint8_t* slot) const;

    std::size_t m_SlotSize;
    std::size_t m_TailOffset;
    std::uint8_t* m_First = nullptr;
    std::uint8_t* m_LastAllocated = nullptr;
    std::uint8_t* m_LastFreed = nullptr;
    MemoryLabel m_Label;
};
