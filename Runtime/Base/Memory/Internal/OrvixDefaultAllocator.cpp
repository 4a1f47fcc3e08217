/*
 * Lays out each C-heap block through AlignedBlock, then registers it in the ownership map and
 * counts it in one step; freeing undoes both before the memory goes back. Register and Unregister
 * are the pair that keeps map and statistics in line, so the allocation paths go through them and
 * do not touch either directly. Count and the getters choose between per-thread slots and the base
 * class's counters by the sign of m_StatOwner, which is set once in the constructor. Reallocate
 * takes the block out of the map for the time of the resize and enters it again under its final
 * address.
 */
#include "Runtime/Base/Memory/Internal/OrvixDefaultAllocator.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Memory/Internal/AlignedBlock.h"
#include "Runtime/Base/Memory/Internal/AllocatorReport.h"
#include "Runtime/Base/Memory/Internal/AllocatorStatShards.h"
#include "Runtime/Base/Memory/Internal/HeapPoisoning.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

template <class LLAlloc>
OrvixDefaultAllocator<LLAlloc>::OrvixDefaultAllocator(const char* name)
    : BaseAllocator(name), m_StatOwner(AllocatorStatShards::AcquireOwner())
{
}

template <class LLAlloc> OrvixDefaultAllocator<LLAlloc>::~OrvixDefaultAllocator()
{
    AllocatorStatShards::ReleaseOwner(m_StatOwner);
}

template <class LLAlloc>
void OrvixDefaultAllocator<LLAlloc>::Count(std::int64_t usedDelta, std::int32_t countDelta,
                                           std::int64_t overheadDelta)
{
    // The getters test the same sign, so a change here must be matched there, or they would read
    // counters that nobody updates.
    if (m_StatOwner >= 0)
    {
        AllocatorStatShards::Add(m_StatOwner, usedDelta, countDelta, overheadDelta, m_PeakUsedBytes,
                                 m_Mutex);
        return;
    }
    AutoLock lock(m_Mutex);
    AddUsed(usedDelta);
    AddCount(countDelta);
    Add(m_OverheadBytes, overheadDelta);
}

template <class LLAlloc> bool OrvixDefaultAllocator<LLAlloc>::Register(void* user, std::size_t size)
{
    std::int64_t nodeBytes = 0;
    const AllocationOwnershipMap::AddResult result = m_Map.Add(user, nodeBytes);
    const bool added = result == AllocationOwnershipMap::AddResult::kAdded;
    // Even a refused block can have made the map create nodes. Their bytes are counted then with a
    // size and count of 0, so that the overhead stays right.
    if (added || nodeBytes != 0)
        Count(added ? static_cast<std::int64_t>(size) : 0, added ? 1 : 0, nodeBytes);
    // The block is refused rather than left unregistered: an unregistered
    // block could never be freed through the router.
    if (result == AllocationOwnershipMap::AddResult::kRegionsExhausted)
        ReportLogMessage("Using memoryadresses from more that 16GB of memory", 0, "", 121,
                         kLogModeError, 0);
    return added;
}

template <class LLAlloc>
bool OrvixDefaultAllocator<LLAlloc>::Unregister(void* user, std::size_t& size)
{
    std::int64_t nodeBytes = 0;
    // The header is read only after the map has confirmed the block, so a foreign pointer is not
    // dereferenced. The caller must not have released the memory yet.
    if (!m_Map.Remove(user, nodeBytes))
        return false;
    size = AlignedBlock::RequestedSize(user);
    Count(-static_cast<std::int64_t>(size), -1, nodeBytes);
    return true;
}

// Reserved and overhead follow from the counts: each block is charged its
// size plus kBlockOverheadBytes, and the map's nodes (inner nodes as made,
// leaves while they hold a block) are overhead too.
template <class LLAlloc> std::size_t OrvixDefaultAllocator<LLAlloc>::GetUsedBytes() const
{
    if (m_StatOwner < 0)
        return BaseAllocator::GetUsedBytes();
    return static_cast<std::size_t>(AllocatorStatShards::Sum(m_StatOwner).used);
}

template <class LLAlloc> std::size_t OrvixDefaultAllocator<LLAlloc>::GetReservedBytes() const
{
    // Three live blocks of 100 bytes each give 300 + 23 * 3 = 369 reserved bytes.
    if (m_StatOwner < 0)
        return static_cast<std::size_t>(BaseAllocator::GetUsedBytes() +
                                        kBlockOverheadBytes * BaseAllocator::GetAllocationCount());
    const AllocatorStatShards::Totals totals = AllocatorStatShards::Sum(m_StatOwner);
    return static_cast<std::size_t>(totals.used +
                                    static_cast<std::int64_t>(kBlockOverheadBytes) * totals.count);
}

template <class LLAlloc> std::size_t OrvixDefaultAllocator<LLAlloc>::GetOverheadBytes() const
{
    // Leaf bytes are asked of the map here, while the other node bytes arrive through Count. For
    // three live blocks 69 bytes of per-block charge come on top.
    if (m_StatOwner < 0)
        return static_cast<std::size_t>(BaseAllocator::GetOverheadBytes() + m_Map.GetLeafBytes() +
                                        kBlockOverheadBytes * BaseAllocator::GetAllocationCount());
    const AllocatorStatShards::Totals totals = AllocatorStatShards::Sum(m_StatOwner);
    return static_cast<std::size_t>(totals.overhead + m_Map.GetLeafBytes() +
                                    static_cast<std::int64_t>(kBlockOverheadBytes) * totals.count);
}

template <class LLAlloc> std::int32_t OrvixDefaultAllocator<LLAlloc>::GetAllocationCount() const
{
    if (m_StatOwner < 0)
        return BaseAllocator::GetAllocationCount();
    return static_cast<std::int32_t>(AllocatorStatShards::Sum(m_StatOwner).count);
}

template <class LLAlloc>
void* OrvixDefaultAllocator<LLAlloc>::Allocate(std::size_t size, std::size_t align)
{
    std::size_t rawSize = AlignedBlock::RawSize(size, align);
    if (rawSize == 0)
        return nullptr;
    void* raw = LLAlloc::Malloc(rawSize);
    if (raw == nullptr)
        return nullptr;
    void* user = AlignedBlock::Layout(raw, size, align);
    if (!Register(user, size))
    {
        // Layout may have left the slack behind the block poisoned, so the whole block is opened
        // before the C heap gets it.
        UnpoisonCHeapBlock(raw);
        LLAlloc::Free(raw, rawSize);
        return nullptr;
    }
    return user;
}

template <class LLAlloc> void OrvixDefaultAllocator<LLAlloc>::Deallocate(void* block)
{
    if (!DeallocateIfOwned(block))
        ReportAllocatorError(
            "Default allocator: %p is not a live block of this allocator; not freed", block);
}

template <class LLAlloc> bool OrvixDefaultAllocator<LLAlloc>::DeallocateIfOwned(void* block)
{
    if (block == nullptr)
        return true;
    std::size_t size = 0;
    // Unregistering comes before the free: afterwards the C heap may give the same address to
    // another thread, which would then register it while the old entry was still there.
    if (!Unregister(block, size))
        return false;
    void* raw = AlignedBlock::RawStart(block);
    UnpoisonCHeapBlock(raw);
    LLAlloc::Free(raw, 0);
    return true;
}

template <class LLAlloc>
void* OrvixDefaultAllocator<LLAlloc>::Reallocate(void* block, std::size_t size, std::size_t align)
{
    if (block == nullptr)
        return Allocate(size, align);
    std::size_t rawSize = AlignedBlock::RawSize(size, align);
    // Tested before the block is unregistered, so a request that cannot be laid out leaves the old
    // block live and counted.
    if (rawSize == 0)
        return nullptr;
    std::size_t oldSize = 0;
    // The block leaves the map before the resize, since Realloc may release its address for use by
    // another thread. A block that is not registered gives null without a report.
    if (!Unregister(block, oldSize))
        return nullptr;

    char* oldRaw = static_cast<char*>(AlignedBlock::RawStart(block));
    std::size_t oldOffset = static_cast<char*>(block) - oldRaw;
    // Going from 200 bytes to 80, or from 80 to 200, keeps 80. If those bytes lie at offset 64 and
    // rawSize is only 104, the resize below asks for 64 + 80 = 144 bytes.
    std::size_t kept = oldSize < size ? oldSize : size;
    // The resized raw block must still hold the kept bytes at their old
    // offset until they are moved.
    std::size_t resize = rawSize > oldOffset + kept ? rawSize : oldOffset + kept;
    UnpoisonCHeapBlock(oldRaw);
    char* raw = static_cast<char*>(LLAlloc::Realloc(oldRaw, resize, 0));
    if (raw == nullptr)
    {
        // A failed resize leaves the old block in place, so it is entered and counted again with
        // its old size.
        Register(block, oldSize);
        return nullptr;
    }
    // The first multiple of align that leaves room for the header, align being a power of two:
    // with raw + kHeaderSize at 0x1008 and align 16 it is 0x1010. It must be the address Layout
    // returns below, because the data is moved there first.
    std::uintptr_t userAddress =
        (reinterpret_cast<std::uintptr_t>(raw) + AlignedBlock::kHeaderSize + align - 1) &
        ~static_cast<std::uintptr_t>(align - 1);
    std::size_t newOffset = userAddress - reinterpret_cast<std::uintptr_t>(raw);
    // The offset changes when the new raw block lies differently relative to align, or when align
    // itself differs. The two ranges can overlap, hence memmove.
    if (newOffset != oldOffset)
        std::memmove(raw + newOffset, raw + oldOffset, kept);
    void* user = AlignedBlock::Layout(raw, size, align);
    // Only a full map can refuse here; the moved data cannot be handed back
    // unregistered, so the request fails as out of memory.
    if (!Register(user, size))
    {
        UnpoisonCHeapBlock(raw);
        LLAlloc::Free(raw, resize);
        return nullptr;
    }
    return user;
}

template <class LLAlloc> bool OrvixDefaultAllocator<LLAlloc>::OwnsPointer(const void* pointer)
{
    return m_Map.Contains(pointer);
}

template <class LLAlloc> std::size_t OrvixDefaultAllocator<LLAlloc>::GetBlockSize(const void* block)
{
    // Reads the header without asking the map, so block must be a live block of this allocator.
    return AlignedBlock::RequestedSize(block);
}

// The members are defined in this file only, so another LLAlloc would need its own instantiation
// here.
template class OrvixDefaultAllocator<LowLevelAllocator>;
