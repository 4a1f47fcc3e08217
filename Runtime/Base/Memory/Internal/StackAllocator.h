// One thread's temporary memory (label TempAlloc): a last-in-first-out stack
// inside one C-heap block. What does not fit is served as overflow by the
// allocator of label TempJobAlloc; the block grows at the next frame end that
// finds the stack empty. Single-thread only: a block is freed or reallocated
// on the thread that allocated it.
#pragma once

#include "Runtime/Base/Memory/BaseAllocator.h"
#include "Runtime/Base/Memory/ThreadTempStack.h"

#include <cstdint>

class StackAllocator final : public BaseAllocator
{
public:
    // Takes one block of blockSize bytes from the C heap at once, and the
    // small state record the direct path works on; check GetBlockStart for
    // null before use.
    StackAllocator(std::size_t blockSize, const char* name);
    ~StackAllocator() override;

    void* Allocate(std::size_t size, std::size_t align) override;
    void* Reallocate(void* block, std::size_t size, std::size_t align) override;
    void Deallocate(void* block) override;
    // Handles every pointer (always true): entries of the stack, overflow
    // blocks, and blocks the router placed elsewhere for this label.
    bool DeallocateIfOwned(void* block) override;
    bool OwnsPointer(const void* pointer) override;
    // An entry's size from its header; an overflow block's from its allocator.
    std::size_t GetBlockSize(const void* block) override;
    void OnFrameEnd(bool cleanup) override;

    // Kept in the state the direct path shares; every entry's header counts
    // as overhead.
    std::size_t GetUsedBytes() const override;
    std::size_t GetPeakUsedBytes() const override;
    std::size_t GetOverheadBytes() const override;
    std::int32_t GetAllocationCount() const override;

    // The state the entry points' direct path works on (ThreadTempStack.h).
    ThreadTempStackState* GetInlineState() { return m_State; }

    // Resizes the block to exactly size bytes; refused (reported) while
    // entries are live, since they would move.
    bool Resize(std::size_t size);

    bool IsInsideBlock(const void* pointer) const;
    bool IsEmpty() const { return m_State == nullptr || m_State->top == nullptr; }
    const void* GetBlockStart() const { return m_State != nullptr ? m_State->block : nullptr; }
    std::size_t GetBlockSizeBytes() const { return m_BlockSize; }
    std::size_t GetOverflowBytes() const { return m_OverflowBytes; }
    std::size_t GetPeakOverflowBytes() const { return m_PeakOverflowBytes; }

private:
    typedef ThreadTempStackState State;

    char* BlockEnd() const { return m_State->blockEnd; }
    char* FreeStart() const { return m_State->FreeStart(); }
    // Whether entry is on the chain below (or at) the top.
    bool IsEntry(const char* entry) const;
    void* AllocateOverflow(std::size_t size, std::size_t align);
    void FreeOutside(void* block);
    void* ReallocateOutside(void* block, std::size_t size, std::size_t align);

    // The block, the entries' chain and the statistics, outside this object
    // (which is a fixed 96 bytes); null when the C heap refused the block.
    State* m_State;
    std::size_t m_BlockSize;
    std::uint64_t m_OverflowBytes = 0;
    std::uint64_t m_PeakOverflowBytes = 0;
};
