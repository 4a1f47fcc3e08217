/*
 * Hands out equal-sized slots from blocks of 255, linked in a chain that grows when every block is
 * full and is released only by the destructor. Each block keeps its own free list inside its
 * unused slots, with the list head and free count in a tail behind them. Allocate and Free each
 * remember the block they last used, so runs of calls usually avoid walking the chain.
 */
#include "Runtime/GfxDevice/DynamicVBO/ChunkRecordPool.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Memory/Memory.h"

#include <new>

namespace
{
constexpr std::size_t kBlockAlignment = 16;
}

// The slot area is rounded up so that the tail is aligned: with an alignment of 8, 255 one-byte
// slots put it at offset 256. A slot needs at least one byte to hold its free-list index.
ChunkRecordPool::ChunkRecordPool(std::size_t slotSize, MemoryLabel label)
    : m_SlotSize(slotSize < 1 ? 1 : slotSize),
      m_TailOffset((m_SlotSize * kSlotsPerBlock + alignof(BlockTail) - 1) / alignof(BlockTail) *
                   alignof(BlockTail)),
      m_Label(label)
{
}

ChunkRecordPool::~ChunkRecordPool()
{
    std::uint8_t* block = m_First;
    while (block != nullptr)
    {
        std::uint8_t* next = Tail(block).next;
        MemoryFreeNoThrow(block, m_Label);
        block = next;
    }
}

ChunkRecordPool::BlockTail& ChunkRecordPool::Tail(std::uint8_t* block) const
{
    return *std::launder(reinterpret_cast<BlockTail*>(block + m_TailOffset));
}

std::uint8_t* ChunkRecordPool::NewBlock()
{
    auto* block = static_cast<std::uint8_t*>(
        MemoryAllocate(m_TailOffset + sizeof(BlockTail), m_Label, kBlockAlignment, "", __LINE__));
    if (block == nullptr)
        return nullptr;
    // Links slot 0 to 1, 1 to 2 and so on. The last slot holds 255, which is no slot; freeCount
    // reaches zero before that index could be used.
    for (int i = 0; i < kSlotsPerBlock; ++i)
        block[i * m_SlotSize] = std::uint8_t(i + 1);
    new (block + m_TailOffset) BlockTail{nullptr, 0, kSlotsPerBlock};
    if (m_First == nullptr)
        m_First = block;
    else
    {
        std::uint8_t* last = m_First;
        while (Tail(last).next != nullptr)
            last = Tail(last).next;
        Tail(last).next = block;
    }
    return block;
}

bool ChunkRecordPool::Holds(std::uint8_t* block, const std::uint8_t* slot) const
{
    return block != nullptr && slot >= block && slot < block + m_SlotSize * kSlotsPerBlock;
}

// The slot's first byte must be read before the caller overwrites it, since it names the next free
// slot.
void* ChunkRecordPool::Allocate()
{
    std::uint8_t* block = m_LastAllocated;
    if (block == nullptr || Tail(block).freeCount == 0)
    {
        block = m_First;
        while (block != nullptr && Tail(block).freeCount == 0)
            block = Tail(block).next;
        if (block == nullptr)
            block = NewBlock();
        if (block == nullptr)
            return nullptr;
    }
    m_LastAllocated = block;
    BlockTail& tail = Tail(block);
    std::uint8_t* slot = block + tail.firstFree * m_SlotSize;
    tail.firstFree = slot[0];
    --tail.freeCount;
    return slot;
}

void ChunkRecordPool::Free(void* pointer)
{
    if (pointer == nullptr)
        return;
    auto* slot = static_cast<std::uint8_t*>(pointer);
    std::uint8_t* block = m_LastFreed;
    if (!Holds(block, slot))
    {
        block = m_First;
        while (block != nullptr && !Holds(block, slot))
            block = Tail(block).next;
    }
    ORVIX_CHECK_VOID(block != nullptr, "ChunkRecordPool: freeing a slot of no block");
    m_LastFreed = block;
    BlockTail& tail = Tail(block);
    // Dividing recovers the slot index: with 40-byte slots, byte distance 120 is slot 3. It
    // becomes the list head, so the next allocation from this block reuses it.
    const auto index = std::uint8_t((slot - block) / m_SlotSize);
    slot[0] = tail.firstFree;
    tail.firstFree = index;
    ++tail.freeCount;
}

int ChunkRecordPool::GetBlockCount() const
{
    int count = 0;
    for (std::uint8_t* block = m_First; block != nullptr; block = Tail(block).next)
        ++count;
    return count;
}
