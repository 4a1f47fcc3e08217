/*
 * Hands out temporary memory by pushing entries onto a chain inside one block: each entry's header
 * holds the previous top and the entry's size, with a freed bit. Freeing sets the bit and then
 * pops freed entries off the top, so blocks may be freed in any order. Requests that do not fit go
 * to the overflow allocator, and their peak tells OnFrameEnd how far to enlarge the block. The
 * chain and its counters live in a state record shared with the direct path, so the header format
 * and the updates of top must stay as ThreadTempStackState defines them.
 */
#include "Runtime/Base/Memory/Internal/StackAllocator.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Memory/Internal/AlignUp.h"
#include "Runtime/Base/Memory/Internal/AllocatorReport.h"
#include "Runtime/Base/Memory/Internal/HeapPoisoning.h"
#include "Runtime/Base/Memory/Internal/LowLevelAllocator.h"
#include "Runtime/Base/Memory/MemoryRouter.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace
{
constexpr std::size_t kEntryHeaderSize = ThreadTempStackState::kHeaderSize;
constexpr std::size_t kMaxEntrySize = ThreadTempStackState::kMaxEntrySize;
constexpr std::size_t kGrowthStepBytes = 1048576;

std::size_t OverflowAlign(std::size_t align)
{
    // Rounds up to a multiple of 16: 8 becomes 16, while 16 and 64 stay as they are.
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
    // For 5000 bytes the loop stops at 8192; for 2500000 it passes 2097152 and stops at 3145728.
    std::size_t size = 1;
    while (size < needed)
        size = size <= kGrowthStepBytes ? size * 2 : size + kGrowthStepBytes;
    return size;
}
} // namespace

StackAllocator::StackAllocator(std::size_t blockSize, const char* name)
    : BaseAllocator(name), m_State(nullptr), m_BlockSize(0)
{
    char* block = static_cast<char*>(LowLevelAllocator::Malloc(blockSize));
    void* state = block != nullptr ? LowLevelAllocator::Malloc(sizeof(State)) : nullptr;
    // Either both pieces exist or neither is kept. With m_State null the object still works:
    // Allocate then sends every request to the overflow allocator. Free accepts the null block of
    // a failed first Malloc.
    if (state == nullptr)
    {
        LowLevelAllocator::Free(block, blockSize);
        return;
    }
    m_State = new (state) State();
    m_State->block = block;
    m_State->blockEnd = block + blockSize;
    m_State->SetTop(nullptr);
    m_BlockSize = blockSize;
    Add(m_ReservedBytes, static_cast<std::int64_t>(m_BlockSize));
    // Only live entries and their headers are accessible (sanitizer build).
    PoisonHeapBytes(block, m_BlockSize);
}

StackAllocator::~StackAllocator()
{
    if (m_State == nullptr)
        return;
    UnpoisonHeapBytes(m_State->block, m_BlockSize);
    LowLevelAllocator::Free(m_State->block, m_BlockSize);
    // The record was built by placement new in C-heap memory, so it is destroyed by hand before
    // its memory is freed. It goes after the block, whose address it holds.
    m_State->~State();
    LowLevelAllocator::Free(m_State, sizeof(State));
}

bool StackAllocator::IsInsideBlock(const void* pointer) const
{
    const char* p = static_cast<const char*>(pointer);
    return m_State != nullptr && p >= m_State->block && p < m_State->blockEnd;
}

std::size_t StackAllocator::GetUsedBytes() const
{
    return m_State != nullptr ? static_cast<std::size_t>(State::Read(m_State->usedBytes)) : 0;
}

std::size_t StackAllocator::GetPeakUsedBytes() const
{
    return m_State != nullptr ? static_cast<std::size_t>(State::Read(m_State->peakUsedBytes)) : 0;
}

std::size_t StackAllocator::GetOverheadBytes() const
{
    // An entry leaves the count when it is freed, even if it still lies buried on the chain.
    return kEntryHeaderSize * static_cast<std::size_t>(GetAllocationCount());
}

std::int32_t StackAllocator::GetAllocationCount() const
{
    return m_State != nullptr ? static_cast<std::int32_t>(State::Read(m_State->count)) : 0;
}

bool StackAllocator::IsEntry(const char* entry) const
{
    // Walks down from the top, so the cost grows with the depth of the stack. Freed entries that
    // are still buried are found too, which is why the freed bit is tested separately. m_State
    // must not be null; callers have checked IsInsideBlock before.
    for (char* e = m_State->top; e != nullptr; e = State::PreviousTop(e))
    {
        if (e == entry)
            return true;
    }
    return false;
}

void* StackAllocator::Allocate(std::size_t size, std::size_t align)
{
    if (m_State != nullptr && size <= kMaxEntrySize)
    {
        // The header sits right before the entry, inside an area rounded up to align so that the
        // entry itself is aligned. With align 64, a header of at most 64 bytes and the free start
        // at 0x1010, candidate is 0x1040 and the entry 0x1080; 100 bytes then need 192.
        std::uintptr_t candidate = AlignUp(reinterpret_cast<std::uintptr_t>(FreeStart()), align);
        std::size_t headerArea = AlignUp(kEntryHeaderSize, align);
        std::size_t needed = AlignUp(size + headerArea, align);
        std::uintptr_t end = reinterpret_cast<std::uintptr_t>(BlockEnd());
        // Rounding up can carry candidate past the end, and end - candidate would then wrap to a
        // huge number, so the order of the two tests matters.
        if (candidate <= end && end - candidate >= needed)
        {
            char* entry = reinterpret_cast<char*>(candidate + headerArea);
            // The header must be accessible before the next two lines write it.
            UnpoisonHeapBytes(entry - kEntryHeaderSize, kEntryHeaderSize + size);
            State::PreviousTop(entry) = m_State->top;
            // The size is kept shifted left by one, leaving bit 0 for the freed mark: 100 is
            // stored as 200 and becomes 201 when freed. The limit on size tested above bounds what
            // has to fit in the 32 bits.
            State::SizeWord(entry) = static_cast<std::uint32_t>(size << 1);
            m_State->SetTop(entry);
            m_State->CountPush(size);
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
        // Counts the size the overflow allocator reports, not the requested one, because
        // FreeOutside subtracts the reported size again.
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
    // The usual case, freeing the top, skips the walk along the chain.
    if (entry != m_State->top && !IsEntry(entry))
    {
        ReportAllocatorError("ALLOC_TEMP_THREAD: %p is not a live temporary block; not freed",
                             block);
        return true;
    }
    // Only an entry still buried under live ones can be recognised here; one already popped is off
    // the chain and was reported above.
    if (State::IsFreed(entry))
    {
        ReportAllocatorError("ALLOC_TEMP_THREAD: double free of %p ignored", block);
        return true;
    }
    m_State->CountPop(State::EntrySize(entry));
    // The header stays readable while the entry is on the chain.
    PoisonHeapBytes(entry, State::EntrySize(entry));
    State::SizeWord(entry) |= 1;
    // Entries freed out of order are reclaimed once everything above them is gone.
    while (m_State->top != nullptr && State::IsFreed(m_State->top))
    {
        char* popped = m_State->top;
        // The link to the previous entry is read before the next line poisons the header that
        // holds it.
        m_State->SetTop(State::PreviousTop(popped));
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
        // Asked before the block is freed, while it can still be looked up.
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
    if (entry != m_State->top && !IsEntry(entry))
    {
        ReportAllocatorError(
            "ALLOC_TEMP_THREAD: cannot reallocate %p, it is not a live temporary block", block);
        return nullptr;
    }

    std::size_t oldSize = State::EntrySize(entry);
    std::size_t left = static_cast<std::size_t>(BlockEnd() - FreeStart());
    bool aligned = (reinterpret_cast<std::uintptr_t>(entry) & (align - 1)) == 0;
    // Resizing in place needs a shrinking or equal size, or the top entry, which can grow into the
    // free space. The comparison is strict: a top entry of 100 bytes with 50 left can grow to 149,
    // while 150 makes it move. Size 0 does not free the entry.
    if ((oldSize >= size || entry == m_State->top) && aligned && oldSize + left > size &&
        size <= kMaxEntrySize)
    {
        State::SizeWord(entry) = static_cast<std::uint32_t>(size << 1);
        // The free start lies behind the top entry and moves with its size, so top is set again
        // after the size word has changed. A buried entry that shrinks gives no space back until
        // it is popped.
        if (entry == m_State->top)
            m_State->SetTop(entry);
        m_State->CountPop(oldSize);
        m_State->CountPush(size);
        // Poisoning the old range and then opening the new one covers both directions: shrinking
        // from 96 to 40 bytes leaves bytes 40 to 95 poisoned.
        PoisonHeapBytes(entry, oldSize);
        UnpoisonHeapBytes(entry, size);
        return entry;
    }
    // The old entry stays live until its bytes are copied. If the new one landed on this stack,
    // the old one is buried below it and is reclaimed once the new one goes.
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
            // The sum is unsigned, so it is compared before subtracting. A job block that was
            // never counted here, shrinking from 300 to 100 with 0 counted, gives 0 instead of
            // wrapping.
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
    // Freed through its owner, and only after the copy; if Allocate fails, the old block stays
    // valid.
    owner->Deallocate(block);
    return moved;
}

bool StackAllocator::OwnsPointer(const void* pointer)
{
    const char* top = m_State != nullptr ? m_State->top : nullptr;
    if (pointer == top && pointer != nullptr)
        return true;
    // While the stack holds an entry, any address inside the block counts as owned, not just the
    // start of a live entry.
    if (top != nullptr && IsInsideBlock(pointer))
        return true;
    return OverflowAllocator()->OwnsPointer(pointer);
}

std::size_t StackAllocator::GetBlockSize(const void* block)
{
    if (!IsInsideBlock(block))
        return OverflowAllocator()->GetBlockSize(block);
    // The header is read unchecked, so a pointer inside the block must be the start of an entry
    // that is still on the chain.
    return State::EntrySize(static_cast<const char*>(block));
}

void StackAllocator::OnFrameEnd(bool)
{
    // The block is replaced without copying, so nothing may live in it. Growth also waits until
    // the counted overflow is back to 0, and happens only if there was some since the last growth.
    if (m_State == nullptr || m_State->top != nullptr || m_OverflowBytes != 0 ||
        m_PeakOverflowBytes == 0)
        return;
    // A 65536-byte block with an overflow peak of 10000 needs 75536 bytes and grows to 131072.
    std::size_t size = GrownBlockSize(m_PeakOverflowBytes + m_BlockSize);
    char* grown = static_cast<char*>(LowLevelAllocator::Malloc(size));
    // The old block and the recorded peak are left as they are, so a later frame end tries again.
    if (grown == nullptr)
        return;
    PoisonHeapBytes(grown, size);
    UnpoisonHeapBytes(m_State->block, m_BlockSize);
    LowLevelAllocator::Free(m_State->block, m_BlockSize);
    Add(m_ReservedBytes, static_cast<std::int64_t>(size) - static_cast<std::int64_t>(m_BlockSize));
    m_State->block = grown;
    m_State->blockEnd = grown + size;
    m_State->SetTop(nullptr);
    m_BlockSize = size;
    m_OverflowBytes = 0;
    m_PeakOverflowBytes = 0;
}

bool StackAllocator::Resize(std::size_t size)
{
    // Size 0 is refused because realloc with 0 bytes may free the block instead of resizing it.
    if (m_State == nullptr || m_State->top != nullptr || size == 0)
    {
        ReportAllocatorError(
            "ALLOC_TEMP_THREAD: cannot resize the stack at %p while it is in use or to 0 bytes",
            GetBlockStart());
        return false;
    }
    char* block = m_State->block;
    UnpoisonHeapBytes(block, m_BlockSize);
    char* resized = static_cast<char*>(LowLevelAllocator::Realloc(block, size, m_BlockSize));
    // A failed Realloc leaves the old block in use, so whichever block remains is poisoned again
    // over its own size.
    PoisonHeapBytes(resized != nullptr ? resized : block, resized != nullptr ? size : m_BlockSize);
    if (resized == nullptr)
        return false;
    Add(m_ReservedBytes, static_cast<std::int64_t>(size) - static_cast<std::int64_t>(m_BlockSize));
    m_State->block = resized;
    m_State->blockEnd = resized + size;
    m_State->SetTop(nullptr);
    m_BlockSize = size;
    return true;
}
