// Forwards the global operator new and delete (label NewDelete) to the C
// heap. Every live block is recorded with its size so that ownership and
// size questions are answered exactly for any pointer, and a second free of
// a block (through this allocator) is reported instead of reaching the C
// heap. Keeps no statistics.
#pragma once

#include "Runtime/Base/Memory/BaseAllocator.h"
#include "Runtime/Base/Memory/Internal/AddressSizeTable.h"

class IphoneNewLabelAllocator : public BaseAllocator
{
public:
    explicit IphoneNewLabelAllocator(const char* name);
    ~IphoneNewLabelAllocator() override;

    void* Allocate(std::size_t size, std::size_t align) override;
    void* Reallocate(void* block, std::size_t size, std::size_t align) override;
    void Deallocate(void* block) override;
    // One lookup that both tests and frees, so two threads freeing the same
    // block cannot both pass the test. A block already freed here is
    // reported as a double free and counts as handled.
    bool DeallocateIfOwned(void* block) override;
    bool OwnsPointer(const void* pointer) override;
    std::size_t GetBlockSize(const void* block) override;

private:
    AddressSizeTable m_Blocks;
};
