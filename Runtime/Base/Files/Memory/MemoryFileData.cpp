/*
 * Stores the bytes of in-memory files in two ways: one contiguous block that grows by
 * reallocation, or a table of fixed-size blocks allocated as writes reach them. Both clip reads at
 * the length and make gaps read as zeros. The public operations take the object's own lock, and
 * the private growth helpers rely on their caller holding it. LockData must be paired with
 * UnlockData, because the lock stays held in between.
 */
#include "Runtime/Base/Files/Memory/MemoryFileData.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Memory/Memory.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr std::size_t kBlockAlignment = 16;

// False (reported) when [offset, offset + count) ends past the largest file
// position or wraps around.
bool IsRepresentableEnd(std::uint64_t offset, std::uint64_t count)
{
    // Subtracting keeps the test itself from overflowing, as offset + count could wrap to a small
    // number. At the largest offset the room left is 0, so even one byte is refused.
    ORVIX_CHECK(offset <= kMaxMemoryFileLength && count <= kMaxMemoryFileLength - offset, false,
                "Memory file: a write of %llu bytes at offset %llu ends past the largest file "
                "position; nothing written",
                static_cast<unsigned long long>(count), static_cast<unsigned long long>(offset));
    return true;
}

bool IsRepresentableLength(std::uint64_t length)
{
    ORVIX_CHECK(length <= kMaxMemoryFileLength, false,
                "Memory file: length %llu is past the largest file position; length unchanged",
                static_cast<unsigned long long>(length));
    return true;
}
} // namespace

// --- SingleBlockMemoryFileData ---

SingleBlockMemoryFileData::SingleBlockMemoryFileData(MemoryLabel label, void* block,
                                                     std::uint64_t count, bool takeOwnership)
    : m_Label(label), m_Bytes(nullptr), m_Length(0), m_Capacity(0), m_IsBorrowed(false)
{
    // A null block with a count only reserves capacity; the length stays 0 until something is
    // written.
    if (block != nullptr && count > 0)
    {
        m_Bytes = static_cast<std::uint8_t*>(block);
        m_Length = count;
        m_Capacity = count;
        m_IsBorrowed = !takeOwnership;
    }
    else if (count > 0)
    {
        Grow(count); // empty, with the capacity given in advance
    }
}

SingleBlockMemoryFileData::~SingleBlockMemoryFileData()
{
    if (!m_IsBorrowed && m_Bytes != nullptr)
        MemoryFree(m_Bytes, m_Label);
}

// Callers ask only for more than the current capacity. The members change after the allocation has
// succeeded, so a refusal leaves bytes, capacity and ownership as they were.
bool SingleBlockMemoryFileData::Grow(std::uint64_t capacity)
{
    std::uint8_t* grown = nullptr;
    // Only SetLength gets here with a borrowed block, since Write clips to the capacity first. The
    // contents move to a new block and the caller's block is left alone, so later writes no longer
    // reach it.
    if (m_IsBorrowed)
    {
        grown = static_cast<std::uint8_t*>(
            MemoryAllocateWithOptions(capacity, kBlockAlignment, m_Label,
                                      kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__));
        if (grown != nullptr && m_Length > 0)
            std::memcpy(grown, m_Bytes, m_Length);
    }
    else
    {
        // Before the first growth m_Bytes is null, so this call also makes the first allocation.
        grown = static_cast<std::uint8_t*>(
            MemoryReallocate(m_Bytes, capacity, kBlockAlignment, m_Label,
                             kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__));
    }
    ORVIX_CHECK(grown != nullptr, false,
                "Memory file: cannot grow to %llu bytes; the contents are unchanged",
                static_cast<unsigned long long>(capacity));
    m_Bytes = grown;
    m_IsBorrowed = false;
    m_Capacity = capacity;
    return true;
}

void SingleBlockMemoryFileData::LockData(const std::uint8_t** outView)
{
    // The lock is held even when the view is null, so an empty file needs its UnlockData too.
    m_Lock.Lock();
    *outView = m_Length > 0 ? m_Bytes : nullptr;
}

void SingleBlockMemoryFileData::UnlockData(const std::uint8_t*)
{
    m_Lock.Unlock();
}

std::uint64_t SingleBlockMemoryFileData::Read(std::uint64_t offset, std::uint64_t count,
                                              void* destination)
{
    AutoLock lock(m_Lock);
    // This test must come first: with an offset past the end, the unsigned subtraction below would
    // wrap to a huge count.
    if (offset >= m_Length)
        return 0;
    const std::uint64_t n = std::min(count, m_Length - offset);
    std::memcpy(destination, m_Bytes + offset, n);
    return n;
}

std::uint64_t SingleBlockMemoryFileData::Write(std::uint64_t offset, std::uint64_t count,
                                               const void* source)
{
    AutoLock lock(m_Lock);
    if (m_IsBorrowed)
    {
        // The caller's block never grows: writes stay inside it.
        if (offset >= m_Capacity)
            return 0;
        // The limit is the capacity, not the length, so a shortened file can be filled up again.
        // Writing 20 bytes at offset 90 of a 100-byte block stores 10.
        count = std::min(count, m_Capacity - offset);
    }
    if (count == 0 || !IsRepresentableEnd(offset, count))
        return 0;
    const std::uint64_t end = offset + count;
    // With capacity 100, a write ending at 150 tries 200 first and then 150, while one ending at
    // 250 asks for 250 at once because doubling would not reach it.
    if (m_Length < end)
    {
        // Doubling is only a preference: a capacity the memory layer cannot
        // serve falls back to exactly what is needed.
        if (m_Capacity < end && (end >= m_Capacity * 2 || !Grow(m_Capacity * 2)) && !Grow(end))
            return 0;
        // A gap before the offset reads as zeros, never as stale memory.
        if (offset > m_Length)
            std::memset(m_Bytes + m_Length, 0, offset - m_Length);
        m_Length = end;
    }
    std::memcpy(m_Bytes + offset, source, count);
    return count;
}

bool SingleBlockMemoryFileData::SetLength(std::uint64_t length)
{
    AutoLock lock(m_Lock);
    if (!IsRepresentableLength(length) || (m_Capacity < length && !Grow(length)))
        return false;
    // Shrinking leaves the old bytes in the block, so they are cleared here on growth: going from
    // 100 to 40 and then to 60 zeroes bytes 40 to 59.
    if (length > m_Length)
        std::memset(m_Bytes + m_Length, 0, length - m_Length);
    m_Length = length;
    return true;
}

std::uint64_t SingleBlockMemoryFileData::Length()
{
    AutoLock lock(m_Lock);
    return m_Length;
}

std::uint64_t SingleBlockMemoryFileData::Capacity()
{
    AutoLock lock(m_Lock);
    return m_Capacity;
}

bool SingleBlockMemoryFileData::IsBorrowed()
{
    AutoLock lock(m_Lock);
    return m_IsBorrowed;
}

// --- MultiBlocksMemoryFileData ---

MultiBlocksMemoryFileData::MultiBlocksMemoryFileData(MemoryLabel label, std::uint64_t blockSize)
    : m_Label(label), m_BlockSize(blockSize), m_Length(0)
{
}

MultiBlocksMemoryFileData::~MultiBlocksMemoryFileData()
{
    for (std::uint64_t slot = 0; slot < m_SlotCount; ++slot)
    {
        if (m_Blocks[slot] != nullptr)
            MemoryFree(m_Blocks[slot], m_Label);
    }
    MemoryFree(m_Blocks, m_Label);
}

// Blocks in slots that are cut off are not freed here; a caller that shrinks the table must free
// them first.
bool MultiBlocksMemoryFileData::ResizeSlots(std::uint64_t count)
{
    if (count == 0)
    {
        MemoryFree(m_Blocks, m_Label);
        m_Blocks = nullptr;
        m_SlotCount = 0;
        return true;
    }
    void* table = nullptr;
    // The division keeps the byte size from wrapping to a small allocation. A count that is too
    // large leaves the table null and ends in the same report as a refusal.
    if (count <= static_cast<std::uint64_t>(-1) / sizeof(std::uint8_t*))
        table = MemoryReallocate(m_Blocks, count * sizeof(std::uint8_t*), alignof(std::uint8_t*),
                                 m_Label, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
    ORVIX_CHECK(table != nullptr, false,
                "Memory file: no memory for %llu block slots; the contents are unchanged",
                static_cast<unsigned long long>(count));
    m_Blocks = static_cast<std::uint8_t**>(table);
    // A null slot means a block never written, so new slots must not keep whatever the allocation
    // held. When shrinking, this loop does nothing.
    for (std::uint64_t slot = m_SlotCount; slot < count; ++slot)
        m_Blocks[slot] = nullptr;
    m_SlotCount = count;
    return true;
}

void MultiBlocksMemoryFileData::LockData(const std::uint8_t** outView)
{
    m_Lock.Lock();
    if (m_Length == 0)
    {
        *outView = nullptr;
        return;
    }
    // Blocks are separate allocations, so only contents within block 0 can be shown in place. At
    // the default size, 8192 bytes are viewed directly and 8193 are copied.
    if (m_Length <= m_BlockSize && m_SlotCount != 0 && m_Blocks[0] != nullptr)
    {
        *outView = m_Blocks[0];
        return;
    }
    // Spread over blocks (or never written): one contiguous copy.
    std::uint8_t* view = static_cast<std::uint8_t*>(
        MemoryAllocate(m_Length, m_Label, kBlockAlignment, "", __LINE__));
    // Read takes the lock again on this thread, so the mutex has to allow nested locking.
    Read(0, m_Length, view);
    *outView = view;
}

void MultiBlocksMemoryFileData::UnlockData(const std::uint8_t* view)
{
    // A view that is not block 0 is the copy made by LockData. The comparison has to happen before
    // unlocking, while no other thread can change the table.
    if (view != nullptr && (m_SlotCount == 0 || view != m_Blocks[0]))
        MemoryFree(const_cast<std::uint8_t*>(view), m_Label);
    m_Lock.Unlock();
}

std::uint64_t MultiBlocksMemoryFileData::Read(std::uint64_t offset, std::uint64_t count,
                                              void* destination)
{
    AutoLock lock(m_Lock);
    if (offset >= m_Length)
        return 0;
    count = std::min(count, m_Length - offset);
    std::uint8_t* out = static_cast<std::uint8_t*>(destination);
    std::uint64_t copied = 0;
    // With 8192-byte blocks, 8000 bytes at offset 10000 start in slot 1 at byte 1808. The first
    // pass copies 6384 bytes, the second takes 1616 from the start of slot 2.
    std::uint64_t slot = offset / m_BlockSize;
    std::uint64_t inBlock = offset % m_BlockSize;
    while (copied < count)
    {
        const std::uint64_t n = std::min(count - copied, m_BlockSize - inBlock);
        // The slot can lie past the table, because SetLength grows the file without adding slots.
        const std::uint8_t* block = slot < m_SlotCount ? m_Blocks[slot] : nullptr;
        if (block != nullptr)
            std::memcpy(out + copied, block + inBlock, n);
        else
            std::memset(out + copied, 0, n);
        copied += n;
        ++slot;
        inBlock = 0;
    }
    return copied;
}

std::uint64_t MultiBlocksMemoryFileData::Write(std::uint64_t offset, std::uint64_t count,
                                               const void* source)
{
    AutoLock lock(m_Lock);
    if (count == 0 || !IsRepresentableEnd(offset, count))
        return 0;
    // The table is enlarged before any byte is copied, so a refusal changes nothing. An end on a
    // block boundary gets one spare slot: 8192 bytes at offset 0 ask for 2, and the second stays
    // null.
    const std::uint64_t needed = (offset + count) / m_BlockSize + 1;
    if (m_SlotCount < needed && !ResizeSlots(needed))
        return 0;
    const std::uint8_t* in = static_cast<const std::uint8_t*>(source);
    std::uint64_t written = 0;
    std::uint64_t slot = offset / m_BlockSize;
    std::uint64_t inBlock = offset % m_BlockSize;
    while (written < count)
    {
        // A reference, so that a newly allocated block is stored in the table itself.
        std::uint8_t*& block = m_Blocks[slot];
        if (block == nullptr)
        {
            block = static_cast<std::uint8_t*>(
                MemoryAllocateWithOptions(m_BlockSize, kBlockAlignment, m_Label,
                                          kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__));
            if (block == nullptr)
            {
                // A short write: what was written so far stays.
                OrvixReportCheckFailure(__FILE__, __LINE__,
                                        "Memory file: no memory for a block of %llu bytes",
                                        static_cast<unsigned long long>(m_BlockSize));
                break;
            }
            // The unwritten part of a new block reads as zeros.
            std::memset(block, 0, m_BlockSize);
        }
        const std::uint64_t n = std::min(count - written, m_BlockSize - inBlock);
        std::memcpy(block + inBlock, in + written, n);
        written += n;
        ++slot;
        inBlock = 0;
    }
    // The length follows what was really stored, not what was asked, and overwriting inside the
    // file never shortens it.
    if (written != 0)
        m_Length = std::max(m_Length, offset + written);
    return written;
}

bool MultiBlocksMemoryFileData::SetLength(std::uint64_t length)
{
    AutoLock lock(m_Lock);
    if (!IsRepresentableLength(length))
        return false;
    // Slots beyond the length are never needed: growing only moves the end,
    // unwritten blocks read as zeros anyway.
    const std::uint64_t keptSlots = length / m_BlockSize + (length % m_BlockSize != 0 ? 1 : 0);
    // The kept count is rounded up: at the default size, length 8192 keeps 1 slot, 8193 keeps 2
    // and 0 keeps none.
    if (keptSlots < m_SlotCount)
    {
        for (std::uint64_t slot = keptSlots; slot < m_SlotCount; ++slot)
        {
            if (m_Blocks[slot] != nullptr)
                MemoryFree(m_Blocks[slot], m_Label);
        }
        ResizeSlots(keptSlots); // shrinking keeps the table when the layer refuses
        // Set even if the resize was refused: the slots beyond still hold freed pointers, and the
        // count puts them out of reach. ResizeSlots nulls them when the table grows again.
        m_SlotCount = keptSlots;
    }
    // Bytes past the new end of a kept block must not come back if the file
    // grows again.
    const std::uint64_t tail = length % m_BlockSize;
    // Length 10000 keeps 2 slots with a tail of 1808, so bytes 1808 to 8191 of the second block
    // are cleared. A nonzero tail means at least one kept slot, so the index cannot go below 0.
    if (tail != 0 && keptSlots <= m_SlotCount && m_Blocks[keptSlots - 1] != nullptr)
        std::memset(m_Blocks[keptSlots - 1] + tail, 0, m_BlockSize - tail);
    m_Length = length;
    return true;
}

std::uint64_t MultiBlocksMemoryFileData::Length()
{
    AutoLock lock(m_Lock);
    return m_Length;
}

std::uint64_t MultiBlocksMemoryFileData::BlockSlotCount()
{
    AutoLock lock(m_Lock);
    return m_SlotCount;
}

bool MultiBlocksMemoryFileData::IsBlockAllocated(std::uint64_t slot)
{
    AutoLock lock(m_Lock);
    return slot < m_SlotCount && m_Blocks[slot] != nullptr;
}
