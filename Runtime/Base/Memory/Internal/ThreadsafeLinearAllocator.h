// Job temporary memory (label TempJobAlloc): lock-free bump allocation in
// fixed blocks that are reused once every allocation in them is freed.
// Requests that do not fit, or arrive while no block is free, become
// overflow blocks of label TempOverflow. Every pointer carries a 16-byte
// header: size (64-bit) at p - 16, information word at p - 8, tag at p - 4.
#pragma once

#include "Runtime/Base/Memory/BaseAllocator.h"
#include "Runtime/Base/Sync/Mutex.h"

#include <atomic>
#include <cstdint>

class ThreadsafeLinearAllocator : public BaseAllocator
{
public:
    static constexpr std::uint32_t kLiveTag = 0xCACEF00D;
    static constexpr std::uint32_t kFreedTag = 0xCDCDCDCD;

    // maxBlockCount at most 256: block indices are stored in 8 bits.
    ThreadsafeLinearAllocator(std::size_t blockSize, int maxBlockCount, const char* name);
    ~ThreadsafeLinearAllocator() override;

    void* Allocate(std::size_t size, std::size_t align) override;
    void* Reallocate(void* block, std::size_t size, std::size_t align) override;
    // A block whose tag says it is already freed, or that is not tagged as
    // one of ours, is reported and left alone.
    void Deallocate(void* block) override;
    // False for pointers that are neither in a block nor tagged overflow blocks.
    bool DeallocateIfOwned(void* block) override;
    bool OwnsPointer(const void* pointer) override;
    std::size_t GetBlockSize(const void* block) override;
    std::size_t GetUsedBytes() const override;
    std::size_t GetReservedBytes() const override;

    int GetBlockCount() const { return m_BlockCount.load(std::memory_order_acquire); }
    int GetLiveOverflowCount() const
    {
        return m_LiveOverflowBlocks.load(std::memory_order_relaxed);
    }
    int GetCurrentBlockIndex() const { return m_CurrentBlock.load(std::memory_order_acquire); }

private:
    struct Block
    {
        char* memory;
        std::atomic<std::uint32_t> usedOffset;
        std::atomic<std::uint32_t> liveCount;
    };
    static_assert(sizeof(Block) == 16);

    // Makes a fresh block current under the mutex; false when none can be had.
    bool SwitchToFreshBlock(int current);
    int FindBlock(const void* pointer) const;
    bool IsTaggedOverflowBlock(const void* pointer);
    void* AllocateOverflow(std::size_t need, std::size_t size, std::size_t align);

    Block* m_Blocks;
    std::atomic<int> m_CurrentBlock{-1};
    std::atomic<int> m_BlockCount{0};
    std::atomic<int> m_LiveOverflowBlocks{0};
    std::size_t m_BlockSize;
    int m_MaxBlockCount;
    Mutex m_Mutex;
};
