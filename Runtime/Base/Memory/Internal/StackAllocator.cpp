#include "Runtime/Base/Memory/Internal/StackAllocator.h"

#include "Runtime/Base/Memory/Internal/AllocatorReport.h"
#include "Runtime/Base/Memory/Internal/HeapPoisoning.h"
#include "Runtime/Base/Memory/Internal/LowLevelAllocator.h"
#include "Runtime/Base/Memory/MemoryRouter.h"
#include "Runtime/Base/Log/LogAssert.h"

#include <cstdio>
#include <cstring>

namespace
{
constexpr std::size_t kEntryHeaderSize = 16;
// Sizes live in 31 bits of the entry header.
constexpr std::size_t kMaxEntrySize = 0x7FFFFFFF;
constexpr std::size_t kGrowthStepBytes = 1048576;

std::uintptr_t AlignUp(std::uintptr_t value, std::size_t align)
{
    return (value + align - 1) & ~static_cast<std::uintptr_t>(align - 1);
}

std::size_t OverflowAlign(std::size_t align)
{
    return (align + 15) & ~std::size_t(15);
}

BaseAllocator* OverflowAllocator()
{
    return GetMemoryRouter().GetAllocator(kMemTempJobAlloc);
}

// The first size of the series 1, 2, 4, ... 1 MiB, 2 MiB, 3 MiB, ... that is
// not below needed: doubling up to 1 MiB, then 1 MiB steps.
std::size_t GrownBlockSize(std::size_t needed)
{
    std::size_t size = 1;
    while (size < needed)
        size = size <= kGrowthStepBytes ? size * 2 : size + kGrowthStepBytes;
    return size;
}
} // namespace

StackAllocator::StackAllocator(std::size_t blockSize, const char* name)
    : BaseAllocator(name), m_Block(static_cast<char*>(LowLevelAllocator::Malloc(blockSize))),
      m_BlockSize(m_Block != nullptr ? blockSize : 0)
{
    Add(m_ReservedBytes, static_cast<std::int64_t>(m_BlockSize));
    // Only live entries and their headers are accessible (sanitizer build).
    PoisonHeapBytes(m_Block, m_BlockSize);
}

StackAllocator::~StackAllocator()
{
    UnpoisonHeapBytes(m_Block, m_BlockSize);
    LowLevelAllocator::Free(m_Block, m_BlockSize);
}

char* StackAllocator::FreeStart() const
{
    return m_Top != nullptr ? m_Top + EntrySize(m_Top) : m_Block;
}

bool StackAllocator::IsInsideBlock(const void* pointer) const
{
    const char* p = static_cast<const char*>(pointer);
    return m_Block != nullptr && p >= m_Block && p < BlockEnd();
}

bool StackAllocator::IsEntry(const char* entry) const
{
    for (char* e = m_Top; e != nullptr; e = PreviousTop(e))
    {
        if (e == entry)
            return true;
    }
    return false;
}

void* StackAllocator::Allocate(std::size_t size, std::size_t align)
{
    if (m_Block != nullptr && size <= kMaxEntrySize)
    {
        std::uintptr_t candidate = AlignUp(reinterpret_cast<std::uintptr_t>(FreeStart()), align);
        std::size_t headerArea = AlignUp(kEntryHeaderSize, align);
        std::size_t needed = AlignUp(size + headerArea, align);
        std::uintptr_t end = reinterpret_cast<std::uintptr_t>(BlockEnd());
        if (candidate <= end && end - candidate >= needed)
        {
            char* entry = reinterpret_cast<char*>(candidate + headerArea);
            UnpoisonHeapBytes(entry - kEntryHeaderSize, kEntryHeaderSize + size);
            PreviousTop(entry) = m_Top;
            SizeWord(entry) = static_cast<std::uint32_t>(size << 1);
            m_Top = entry;
            AddUsed(static_cast<std::int64_t>(size));
            Add(m_OverheadBytes, kEntryHeaderSize);
            AddCount(1);
            return entry;
        }
    }
    return AllocateOverflow(size, align);
}

void* StackAllocator::AllocateOverflow(std::size_t size, std::size_t align)
{
    BaseAllocator* overflow = OverflowAllocator();
    void* block = overflow->Allocate(size, OverflowAlign(align));
    if (block != nullptr)
    {
        m_OverflowBytes += overflow->GetBlockSize(block);
        if (m_OverflowBytes > m_PeakOverflowBytes)
            m_PeakOverflowBytes = m_OverflowBytes;
    }
    return block;
}

void StackAllocator::Deallocate(void* block)
{
    DeallocateIfOwned(block);
}

bool StackAllocator::DeallocateIfOwned(void* block)
{
    if (block == nullptr)
        return true;
    char* entry = static_cast<char*>(block);
    if (!IsInsideBlock(entry))
    {
        FreeOutside(block);
        return true;
    }
    if (entry != m_Top && !IsEntry(entry))
    {
        ReportAllocatorError("ALLOC_TEMP_THREAD: %p is not a live temporary block; not freed",
                             block);
        return true;
    }
    if (IsFreed(entry))
    {
        ReportAllocatorError("ALLOC_TEMP_THREAD: double free of %p ignored", block);
        return true;
    }
    AddUsed(-static_cast<std::int64_t>(EntrySize(entry)));
    Add(m_OverheadBytes, -static_cast<std::int64_t>(kEntryHeaderSize));
    AddCount(-1);
    // The header stays readable while the entry is on the chain.
    PoisonHeapBytes(entry, EntrySize(entry));
    SizeWord(entry) |= 1;
    // Entries freed out of order are reclaimed once everything above them is gone.
    while (m_Top != nullptr && IsFreed(m_Top))
    {
        char* popped = m_Top;
        m_Top = PreviousTop(popped);
        PoisonHeapBytes(popped - kEntryHeaderSize, kEntryHeaderSize);
    }
    return true;
}

void StackAllocator::FreeOutside(void* block)
{
    // A block the router had to place under another label (both the stack and
    // its overflow failed) is not the overflow allocator's: send it to its owner.
    BaseAllocator* overflow = OverflowAllocator();
    if (overflow->OwnsPointer(block))
    {
        std::size_t size = overflow->GetBlockSize(block);
        // A job block allocated under its own label may be freed here too.
        m_OverflowBytes -= size < m_OverflowBytes ? size : m_OverflowBytes;
        overflow->Deallocate(block);
        return;
    }
    GetMemoryRouter().FreeWithoutLabel(block);
}

void* StackAllocator::Reallocate(void* block, std::size_t size, std::size_t align)
{
    if (block == nullptr)
        return Allocate(size, align);
    char* entry = static_cast<char*>(block);
    if (!IsInsideBlock(entry))
        return ReallocateOutside(block, size, align);
    if (entry != m_Top && !IsEntry(entry))
    {
        ReportAllocatorError(
            "ALLOC_TEMP_THREAD: cannot reallocate %p, it is not a live temporary block", block);
        return nullptr;
    }

    std::size_t oldSize = EntrySize(entry);
    std::size_t left = static_cast<std::size_t>(BlockEnd() - FreeStart());
    bool aligned = (reinterpret_cast<std::uintptr_t>(entry) & (align - 1)) == 0;
    if ((oldSize >= size || entry == m_Top) && aligned && oldSize + left > size &&
        size <= kMaxEntrySize)
    {
        SizeWord(entry) = static_cast<std::uint32_t>(size << 1);
        AddUsed(static_cast<std::int64_t>(size) - static_cast<std::int64_t>(oldSize));
        PoisonHeapBytes(entry, oldSize);
        UnpoisonHeapBytes(entry, size);
        return entry;
    }
    void* moved = Allocate(size, align);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, entry, oldSize < size ? oldSize : size);
    DeallocateIfOwned(entry);
    return moved;
}

void* StackAllocator::ReallocateOutside(void* block, std::size_t size, std::size_t align)
{
    BaseAllocator* overflow = OverflowAllocator();
    if (overflow->OwnsPointer(block))
    {
        std::size_t oldSize = overflow->GetBlockSize(block);
        void* moved = overflow->Reallocate(block, size, OverflowAlign(align));
        if (moved != nullptr)
        {
            std::size_t newSize = overflow->GetBlockSize(moved);
            m_OverflowBytes =
                m_OverflowBytes + newSize > oldSize ? m_OverflowBytes + newSize - oldSize : 0;
            if (m_OverflowBytes > m_PeakOverflowBytes)
                m_PeakOverflowBytes = m_OverflowBytes;
        }
        return moved;
    }
    // Placed under another label by the router: move it into this stack.
    BaseAllocator* owner = GetMemoryRouter().FindAllocatorOfPointer(block);
    if (owner == nullptr)
    {
        ReportAllocatorError("ALLOC_TEMP_THREAD: cannot reallocate %p, no allocator owns it",
                             block);
        return nullptr;
    }
    std::size_t oldSize = owner->GetBlockSize(block);
    void* moved = Allocate(size, align);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, block, oldSize < size ? oldSize : size);
    owner->Deallocate(block);
    return moved;
}

bool StackAllocator::OwnsPointer(const void* pointer)
{
    if (pointer == m_Top && pointer != nullptr)
        return true;
    if (m_Top != nullptr && IsInsideBlock(pointer))
        return true;
    return OverflowAllocator()->OwnsPointer(pointer);
}

std::size_t StackAllocator::GetBlockSize(const void* block)
{
    if (!IsInsideBlock(block))
        return OverflowAllocator()->GetBlockSize(block);
    return EntrySize(static_cast<const char*>(block));
}

void StackAllocator::OnFrameEnd(bool)
{
    if (m_Top != nullptr || m_OverflowBytes != 0 || m_PeakOverflowBytes == 0)
        return;
    std::size_t size = GrownBlockSize(m_PeakOverflowBytes + m_BlockSize);
    char* grown = static_cast<char*>(LowLevelAllocator::Malloc(size));
    if (grown == nullptr)
        return;
    PoisonHeapBytes(grown, size);
    UnpoisonHeapBytes(m_Block, m_BlockSize);
    LowLevelAllocator::Free(m_Block, m_BlockSize);
    Add(m_ReservedBytes, static_cast<std::int64_t>(size) - static_cast<std::int64_t>(m_BlockSize));
    m_Block = grown;
    m_BlockSize = size;
    m_OverflowBytes = 0;
    m_PeakOverflowBytes = 0;
}

bool StackAllocator::Resize(std::size_t size)
{
    if (m_Top != nullptr || size == 0)
    {
        ReportAllocatorError(
            "ALLOC_TEMP_THREAD: cannot resize the stack at %p while it is in use or to 0 bytes",
            m_Block);
        return false;
    }
    UnpoisonHeapBytes(m_Block, m_BlockSize);
    char* resized = static_cast<char*>(LowLevelAllocator::Realloc(m_Block, size, m_BlockSize));
    PoisonHeapBytes(resized != nullptr ? resized : m_Block, resized != nullptr ? size : m_BlockSize);
    if (resized == nullptr)
        return false;
    Add(m_ReservedBytes, static_cast<std::int64_t>(size) - static_cast<std::int64_t>(m_BlockSize));
    m_Block = resized;
    m_BlockSize = size;
    return true;
}
