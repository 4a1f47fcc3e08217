// kinevra::memory::ChainedAllocator: a chain of memory blocks served by bump
// allocation, for constant blobs that are built once, never freed record by
// record and released all together (an animation clip's runtime constant, an
// animator controller's). Each block starts with a 24-byte header (next block,
// data begin, capacity); data begins at the first 16-byte boundary after it,
// so a block of capacity C takes C + 39 bytes of label Animation.
//
// No lock: one allocator belongs to one owner and is used by one thread at a
// time.
#pragma once

#include "Runtime/Core/Transfer/BlobAllocator.h"

#include <cstddef>
#include <cstdint>

namespace kinevra::memory
{
class ChainedAllocator final : public Allocator
{
public:
    static constexpr std::size_t kDefaultBlockSize = 4096;
    // Header (three words) plus the slack that aligns the data to 16.
    static constexpr std::size_t kBlockOverhead = 24 + 15;

    explicit ChainedAllocator(std::size_t blockSize = kDefaultBlockSize) : m_BlockSize(blockSize) {}
    ~ChainedAllocator() { Release(); }
    ChainedAllocator(const ChainedAllocator&) = delete;
    ChainedAllocator& operator=(const ChainedAllocator&) = delete;

    // Bump allocation in the tail block; a request that does not fit (judged
    // with size + alignment - 1) opens a block of max(block size, size +
    // alignment - 1) bytes. The room left behind in a block is never used
    // again. Null when no block can be had or the request overflows.
    void* Allocate(std::uint64_t size, std::uint64_t alignment) override;
    // Nothing: memory comes back only through Release.
    void Deallocate(void*) override {}

    // Appends a block of capacity size (at least the block size when the
    // chain has blocks) and makes it current, so that the next allocations up
    // to that size are contiguous. Size 0 does nothing; a block that cannot
    // be had leaves the allocator as it was.
    void Reserve(std::size_t size);
    // Frees every block; the block size stays.
    void Release();

    std::size_t GetBlockSize() const { return m_BlockSize; }
    // The chain as it stands, for tests and memory reports.
    std::size_t GetBlockCount() const;
    // Capacity of the index-th block from the head (0 past the end).
    std::size_t GetBlockCapacity(std::size_t index) const;
    // Bytes still free after the current position in the tail block.
    std::size_t GetTailRoom() const;

private:
    struct Block
    {
        Block* next;
        std::uint8_t* begin;
        std::size_t capacity;
    };
    static_assert(sizeof(Block) == 24, "three-word block header");

    // A block of the capacity from the engine allocator, not yet linked;
    // null when refused (options 0: the engine reports exhaustion itself).
    static Block* NewBlock(std::size_t capacity);
    void Append(Block* block);

    Block* m_Head = nullptr;
    Block* m_Tail = nullptr;
    std::uint8_t* m_Current = nullptr;
    std::size_t m_BlockSize;
};
} // namespace kinevra::memory
