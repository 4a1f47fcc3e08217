#include "Runtime/Base/Memory/Internal/IphoneNewLabelAllocator.h"

#include "Runtime/Base/Memory/Internal/AllocatorReport.h"
#include "Runtime/Base/Log/LogAssert.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
void* AlignedMalloc(std::size_t size, std::size_t align)
{
    // malloc already aligns to max_align_t; posix_memalign only for more.
    if (align <= alignof(std::max_align_t))
        return std::malloc(size);
    void* block = nullptr;
    return posix_memalign(&block, align, size) == 0 ? block : nullptr;
}
} // namespace

IphoneNewLabelAllocator::IphoneNewLabelAllocator(const char* name) : BaseAllocator(name) {}

IphoneNewLabelAllocator::~IphoneNewLabelAllocator() = default;

void* IphoneNewLabelAllocator::Allocate(std::size_t size, std::size_t align)
{
    void* block = AlignedMalloc(size, align);
    if (block != nullptr && !m_Blocks.Insert(block, size))
    {
        std::free(block);
        return nullptr;
    }
    return block;
}

void* IphoneNewLabelAllocator::Reallocate(void* block, std::size_t size, std::size_t align)
{
    if (block == nullptr)
        return Allocate(size, align);
    if (size == 0)
    {
        Deallocate(block);
        return nullptr;
    }
    std::size_t oldSize = 0;
    if (!m_Blocks.Find(block, &oldSize))
    {
        ReportAllocatorError(
            "IOS new_delete: cannot reallocate %p, it is not a live block of this allocator",
            block);
        return nullptr;
    }
    if (align > alignof(std::max_align_t))
    {
        void* moved = AlignedMalloc(size, align);
        if (moved == nullptr)
            return nullptr;
        if (!m_Blocks.Insert(moved, size))
        {
            std::free(moved);
            return nullptr;
        }
        std::memcpy(moved, block, oldSize < size ? oldSize : size);
        Deallocate(block);
        return moved;
    }
    // Unrecorded before realloc: once the C heap releases the address,
    // another thread may get it back and record it.
    m_Blocks.Erase(block);
    void* moved = std::realloc(block, size);
    if (moved == nullptr || !m_Blocks.Insert(moved, size))
    {
        if (moved != nullptr)
        {
            std::free(moved);
            return nullptr;
        }
        m_Blocks.Insert(block, oldSize);
        return nullptr;
    }
    return moved;
}

void IphoneNewLabelAllocator::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    switch (m_Blocks.Erase(block))
    {
    case AddressSizeTable::EraseResult::kErased:
        std::free(block);
        break;
    case AddressSizeTable::EraseResult::kAlreadyFreed:
        ReportAllocatorError("IOS new_delete: double free of %p ignored", block);
        break;
    case AddressSizeTable::EraseResult::kUnknown:
        ReportAllocatorError("IOS new_delete: %p is not a block of this allocator; not freed",
                             block);
        break;
    }
}

bool IphoneNewLabelAllocator::DeallocateIfOwned(void* block)
{
    if (block == nullptr)
        return true;
    switch (m_Blocks.Erase(block))
    {
    case AddressSizeTable::EraseResult::kErased:
        std::free(block);
        return true;
    case AddressSizeTable::EraseResult::kAlreadyFreed:
        // Freed under this allocator's own label: the caller says it is one
        // of ours, and the address is one we already released.
        ReportAllocatorError("IOS new_delete: double free of %p ignored", block);
        return true;
    case AddressSizeTable::EraseResult::kUnknown:
        break;
    }
    return false;
}

bool IphoneNewLabelAllocator::OwnsPointer(const void* pointer)
{
    return pointer != nullptr && m_Blocks.Find(pointer);
}

std::size_t IphoneNewLabelAllocator::GetBlockSize(const void* block)
{
    std::size_t size = 0;
    return m_Blocks.Find(block, &size) ? size : 0;
}
