/*
 * Hands out 32-bit handles made of a 24-bit index and an 8-bit counter that changes each time the
 * index is reused, so an old handle stops matching. One array serves both states: a used entry
 * holds its own handle, a free one holds its last counter and the next free index.
 */
#include "Runtime/Base/Containers/VersionedIndexAllocator.h"

#include "Runtime/Base/Diagnostics/Check.h"

namespace
{
constexpr std::uint32_t kCounterShift = 24;
// Index 0xFFFFFF would store its successor 0x1000000 in 24 bits as 0 and hand
// out entry 0 next: the last usable index is one below it.
constexpr std::uint32_t kMaxIndex = VersionedIndexAllocator::kIndexMask - 1;
} // namespace

VersionedIndexAllocator::VersionedIndexAllocator(MemoryLabel label)
    : m_Entries(label), m_FreeListHead(1)
{
    // Entry 0 never holds its own index, so it never looks used and no handle is 0.
    m_Entries.push_back(kIndexMask);
}

VersionedIndexAllocator::~VersionedIndexAllocator()
{
    m_Entries.clear_dealloc();
    m_FreeListHead = 0xFFFFFFFF;
}

std::uint32_t VersionedIndexAllocator::Allocate()
{
    // The free chain ends at the index equal to the array size, so reaching it means a new entry
    // is needed.
    if (m_FreeListHead == m_Entries.size())
    {
        ORVIX_CHECK(m_FreeListHead <= kMaxIndex, 0,
                    "VersionedIndexAllocator: all %u indices are in use", kMaxIndex);
        m_Entries.push_back(m_FreeListHead + 1);
    }
    const std::uint32_t index = m_FreeListHead;
    const std::uint32_t entry = m_Entries[index];
    m_FreeListHead = entry & kIndexMask;
    // Index 1 first yields 0x01000001, after a free 0x02000001; the counter wraps from 255 to 0.
    const std::uint32_t counter = ((entry >> kCounterShift) + 1) & 0xFF;
    const std::uint32_t handle = index | counter << kCounterShift;
    m_Entries[index] = handle;
    return handle;
}

void VersionedIndexAllocator::FreeHandle(std::uint32_t handle)
{
    ORVIX_CHECK_VOID(IsValid(handle),
                     "VersionedIndexAllocator::FreeHandle: handle 0x%08X is not in use", handle);
    PushFree(handle & kIndexMask);
}

void VersionedIndexAllocator::Free(std::uint32_t index)
{
    ORVIX_CHECK_VOID(index != 0 && index < m_Entries.size() &&
                         (m_Entries[index] & kIndexMask) == index,
                     "VersionedIndexAllocator::Free: index %u is not in use", index);
    PushFree(index);
}

void VersionedIndexAllocator::FreeAll()
{
    const std::uint32_t count = GetEntryCount();
    for (std::uint32_t index = 1; index < count; ++index)
    {
        if ((m_Entries[index] & kIndexMask) == index)
            PushFree(index);
    }
}

void VersionedIndexAllocator::PushFree(std::uint32_t index)
{
    m_Entries[index] = (m_Entries[index] & ~kIndexMask) | m_FreeListHead;
    m_FreeListHead = index;
}
