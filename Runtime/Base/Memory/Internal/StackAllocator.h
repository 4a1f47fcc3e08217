// One thread's temporary memory (label TempAlloc): a last-in-first-out stack
// inside one C-heap block. What does not fit is served as overflow by the
// allocator of label TempJobAlloc; the block grows at the next frame end that
// finds the stack empty. Single-thread only: a block is freed or reallocated
// on the thread that allocated it.
#pragma once

#include "Runtime/Base/Memory/BaseAllocator.h"

#include <cstdint>

class StackAllocator final : public BaseAllocator
{
public:
    // Takes one block of blockSize bytes from the C heap at once; check
    // GetBlockStart for null before use.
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

    // Resizes the block to exactly size bytes; refused (reported) while
    // entries are live, since they would move.
    bool Resize(std::size_t size);

    bool IsInsideBlock(const void* pointer) const;
    bool IsEmpty() const { return m_Top == nullptr; }
    const void* GetBlockStart() const { return m_Block; }
    std::size_t GetBlockSizeBytes() const { return m_BlockSize; }
    std::size_t GetOverflowBytes() const { return m_OverflowBytes; }
    std::size_t GetPeakOverflowBytes() const { return m_PeakOverflowBytes; }

private:
    // Entry header: previous top at p - 16, (size << 1) | freed at p - 8.
    static char*& PreviousTop(char* entry) { return *reinterpret_cast<char**>(entry - 16); }
    static std::uint32_t& SizeWord(char* entry)
    {
        return *reinterpret_cast<std::uint32_t*>(entry - 8);
    }
    static std::size_t EntrySize(const char* entry)
    {
        return SizeWord(const_cast<char*>(entry)) >> 1;
    }
    static bool IsFreed(const char* entry) { return (SizeWord(const_cast<char*>(entry)) & 1) != 0; }

    char* BlockEnd() const { return m_Block + m_BlockSize; }
    char* FreeStart() const;
    // Whether entry is on the chain below (or at) the top.
    bool IsEntry(const char* entry) const;
    void* AllocateOverflow(std::size_t size, std::size_t align);
    void FreeOutside(void* block);
    void* ReallocateOutside(void* block, std::size_t size, std::size_t align);

    char* m_Block;
    std::size_t m_BlockSize;
    char* m_Top = nullptr;
    std::uint64_t m_OverflowBytes = 0;
    std::uint64_t m_PeakOverflowBytes = 0;
};
