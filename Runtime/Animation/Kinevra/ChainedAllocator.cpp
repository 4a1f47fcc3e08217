/*
 * Carves allocations out of a singly linked list of blocks by moving one pointer, m_Current,
 * through the last block. NewBlock obtains and lays out a block, Append links it and points
 * m_Current at its data, and both Allocate and Reserve go through this pair. A failed NewBlock
 * returns before Append, so the chain and position stay as they were. Release walks the list from
 * m_Head and returns the allocator to its empty state, after which it can be used again.
 */
#include "Runtime/Animation/Kinevra/ChainedAllocator.h"

#include "Runtime/Base/Memory/Memory.h"

#include <limits>

namespace kinevra::memory
{
namespace
{
constexpr std::size_t kBlockDataAlignment = 16;

std::uintptr_t AlignAddress(std::uintptr_t address, std::uint64_t alignment)
{
    // Rounds up and needs a power of two: 0x1009 with alignment 16 gives 0x1018 & ~0xF = 0x1010,
    // while an aligned address stays put.
    return (address + (alignment - 1)) & ~static_cast<std::uintptr_t>(alignment - 1);
}
} // namespace

ChainedAllocator::Block* ChainedAllocator::NewBlock(std::size_t capacity)
{
    // Without this test the sum below could wrap and yield a block far smaller than its recorded
    // capacity.
    if (capacity > std::numeric_limits<std::size_t>::max() - kBlockOverhead)
        return nullptr;
    void* memory = MemoryAllocateWithOptions(capacity + kBlockOverhead, kBlockDataAlignment, kMemAnimation,
                                             kAllocateOptionNone, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    Block* block = static_cast<Block*>(memory);
    block->next = nullptr;
    block->begin = reinterpret_cast<std::uint8_t*>(
        AlignAddress(reinterpret_cast<std::uintptr_t>(memory) + sizeof(Block), kBlockDataAlignment));
    block->capacity = capacity;
    return block;
}

void ChainedAllocator::Append(Block* block)
{
    if (m_Tail != nullptr)
        m_Tail->next = block;
    else
        m_Head = block;
    m_Tail = block;
    m_Current = block->begin;
}

void* ChainedAllocator::Allocate(std::uint64_t size, std::uint64_t alignment)
{
    if (alignment == 0)
        alignment = 1;
    if ((alignment & (alignment - 1)) != 0 ||
        size > std::numeric_limits<std::size_t>::max() - kBlockOverhead - alignment)
        return nullptr;
    // Counts the worst-case padding up front: 16 bytes at alignment 16 need 31 free bytes, even
    // when m_Current is already aligned.
    const std::size_t needed = static_cast<std::size_t>(size + alignment - 1);
    if (m_Tail == nullptr)
    {
        Block* head = NewBlock(m_BlockSize);
        if (head == nullptr)
            return nullptr;
        Append(head);
    }
    const std::uint8_t* end = m_Tail->begin + m_Tail->capacity;
    if (needed > static_cast<std::size_t>(end - m_Current))
    {
        Block* block = NewBlock(needed > m_BlockSize ? needed : m_BlockSize);
        if (block == nullptr)
            return nullptr;
        Append(block);
    }
    std::uint8_t* result =
        reinterpret_cast<std::uint8_t*>(AlignAddress(reinterpret_cast<std::uintptr_t>(m_Current), alignment));
    m_Current = result + size;
    return result;
}

void ChainedAllocator::Reserve(std::size_t size)
{
    if (size == 0)
        return;
    // With a block size of 4096, Reserve(100) makes a 100-byte block on an empty chain but a
    // 4096-byte one on a chain that has blocks.
    const std::size_t capacity = m_Head != nullptr && size < m_BlockSize ? m_BlockSize : size;
    if (Block* block = NewBlock(capacity))
        Append(block);
}

void ChainedAllocator::Release()
{
    Block* block = m_Head;
    while (block != nullptr)
    {
        // The link lives inside the memory about to be freed, so it is read first.
        Block* next = block->next;
        MemoryFree(block, kMemAnimation);
        block = next;
    }
    m_Head = nullptr;
    m_Tail = nullptr;
    m_Current = nullptr;
}

std::size_t ChainedAllocator::GetBlockCount() const
{
    std::size_t count = 0;
    for (const Block* block = m_Head; block != nullptr; block = block->next)
        ++count;
    return count;
}

std::size_t ChainedAllocator::GetBlockCapacity(std::size_t index) const
{
    const Block* block = m_Head;
    for (; block != nullptr && index != 0; --index)
        block = block->next;
    return block != nullptr ? block->capacity : 0;
}

std::size_t ChainedAllocator::GetTailRoom() const
{
    return m_Tail != nullptr ? static_cast<std::size_t>(m_Tail->begin + m_Tail->capacity - m_Current) : 0;
}
} // namespace kinevra::memory
