#include "Runtime/Base/Files/Memory/MemoryFileData.h"

#include "Runtime/Base/Memory/Memory.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr std::size_t kBlockAlignment = 16;
} // namespace

// --- SingleBlockMemoryFileData ---

SingleBlockMemoryFileData::SingleBlockMemoryFileData(MemoryLabel label, void* block,
                                                     std::uint64_t count, bool takeOwnership)
    : m_Label(label), m_Bytes(nullptr), m_Length(0), m_Capacity(0), m_IsBorrowed(false)
{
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

void SingleBlockMemoryFileData::Grow(std::uint64_t capacity)
{
    if (m_IsBorrowed)
    {
        std::uint8_t* fresh = static_cast<std::uint8_t*>(
            MemoryAllocate(capacity, m_Label, kBlockAlignment, "", __LINE__));
        if (m_Length > 0)
            std::memcpy(fresh, m_Bytes, m_Length);
        m_Bytes = fresh;
        m_IsBorrowed = false;
    }
    else
    {
        m_Bytes = static_cast<std::uint8_t*>(MemoryReallocate(
            m_Bytes, capacity, kBlockAlignment, m_Label, kAllocateOptionNone, "", __LINE__));
    }
    m_Capacity = capacity;
}

void SingleBlockMemoryFileData::LockData(const std::uint8_t** outView)
{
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
        count = std::min(count, m_Capacity - offset);
    }
    if (count == 0)
        return 0;
    const std::uint64_t end = offset + count;
    if (m_Length < end)
    {
        if (m_Capacity < end)
            Grow(std::max(end, m_Capacity * 2));
        // A gap before the offset reads as zeros, never as stale memory.
        if (offset > m_Length)
            std::memset(m_Bytes + m_Length, 0, offset - m_Length);
        m_Length = end;
    }
    std::memcpy(m_Bytes + offset, source, count);
    return count;
}

void SingleBlockMemoryFileData::SetLength(std::uint64_t length)
{
    AutoLock lock(m_Lock);
    if (m_Capacity < length)
        Grow(length);
    if (length > m_Length)
        std::memset(m_Bytes + m_Length, 0, length - m_Length);
    m_Length = length;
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
    : m_Label(label), m_BlockSize(blockSize), m_Blocks(label), m_Length(0)
{
}

MultiBlocksMemoryFileData::~MultiBlocksMemoryFileData()
{
    for (std::uint8_t* block : m_Blocks)
    {
        if (block != nullptr)
            MemoryFree(block, m_Label);
    }
}

void MultiBlocksMemoryFileData::LockData(const std::uint8_t** outView)
{
    m_Lock.Lock();
    if (m_Length == 0)
    {
        *outView = nullptr;
        return;
    }
    if (m_Length <= m_BlockSize && !m_Blocks.empty() && m_Blocks[0] != nullptr)
    {
        *outView = m_Blocks[0];
        return;
    }
    // Spread over blocks (or never written): one contiguous copy.
    std::uint8_t* view = static_cast<std::uint8_t*>(
        MemoryAllocate(m_Length, m_Label, kBlockAlignment, "", __LINE__));
    Read(0, m_Length, view);
    *outView = view;
}

void MultiBlocksMemoryFileData::UnlockData(const std::uint8_t* view)
{
    if (view != nullptr && (m_Blocks.empty() || view != m_Blocks[0]))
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
    std::uint64_t slot = offset / m_BlockSize;
    std::uint64_t inBlock = offset % m_BlockSize;
    while (copied < count)
    {
        const std::uint64_t n = std::min(count - copied, m_BlockSize - inBlock);
        const std::uint8_t* block = slot < m_Blocks.size() ? m_Blocks[slot] : nullptr;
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
    const std::uint64_t needed = (offset + count) / m_BlockSize + 1;
    if (m_Blocks.size() < needed)
    {
        if (m_Blocks.capacity() < needed)
            m_Blocks.reserve(std::max<std::uint64_t>(needed, m_Blocks.capacity() * 2));
        m_Blocks.resize(needed, nullptr);
    }
    const std::uint8_t* in = static_cast<const std::uint8_t*>(source);
    std::uint64_t written = 0;
    std::uint64_t slot = offset / m_BlockSize;
    std::uint64_t inBlock = offset % m_BlockSize;
    while (written < count)
    {
        std::uint8_t*& block = m_Blocks[slot];
        if (block == nullptr)
        {
            block = static_cast<std::uint8_t*>(
                MemoryAllocate(m_BlockSize, m_Label, kBlockAlignment, "", __LINE__));
            // The unwritten part of a new block reads as zeros.
            std::memset(block, 0, m_BlockSize);
        }
        const std::uint64_t n = std::min(count - written, m_BlockSize - inBlock);
        std::memcpy(block + inBlock, in + written, n);
        written += n;
        ++slot;
        inBlock = 0;
    }
    m_Length = std::max(m_Length, offset + written);
    return written;
}

void MultiBlocksMemoryFileData::SetLength(std::uint64_t length)
{
    AutoLock lock(m_Lock);
    const std::uint64_t keptSlots = (length + m_BlockSize - 1) / m_BlockSize;
    for (std::uint64_t slot = keptSlots; slot < m_Blocks.size(); ++slot)
    {
        if (m_Blocks[slot] != nullptr)
            MemoryFree(m_Blocks[slot], m_Label);
    }
    m_Blocks.resize(keptSlots, nullptr);
    // Bytes past the new end of a kept block must not come back if the file
    // grows again.
    const std::uint64_t tail = length % m_BlockSize;
    if (tail != 0 && m_Blocks[keptSlots - 1] != nullptr)
        std::memset(m_Blocks[keptSlots - 1] + tail, 0, m_BlockSize - tail);
    m_Length = length;
}

std::uint64_t MultiBlocksMemoryFileData::Length()
{
    AutoLock lock(m_Lock);
    return m_Length;
}

std::uint64_t MultiBlocksMemoryFileData::BlockSlotCount()
{
    AutoLock lock(m_Lock);
    return m_Blocks.size();
}

bool MultiBlocksMemoryFileData::IsBlockAllocated(std::uint64_t slot)
{
    AutoLock lock(m_Lock);
    return slot < m_Blocks.size() && m_Blocks[slot] != nullptr;
}
