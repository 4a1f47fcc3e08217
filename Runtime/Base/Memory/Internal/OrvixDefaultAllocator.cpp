#include "Runtime/Base/Memory/Internal/OrvixDefaultAllocator.h"

#include "Runtime/Base/Memory/Internal/AlignedBlock.h"
#include "Runtime/Base/Memory/Internal/AllocatorReport.h"
#include "Runtime/Base/Log/LogAssert.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

template <class LLAlloc>
OrvixDefaultAllocator<LLAlloc>::OrvixDefaultAllocator(const char* name) : BaseAllocator(name)
{
}

template <class LLAlloc> OrvixDefaultAllocator<LLAlloc>::~OrvixDefaultAllocator() = default;

template <class LLAlloc> bool OrvixDefaultAllocator<LLAlloc>::Register(void* user, std::size_t size)
{
    AllocationOwnershipMap::AddResult result;
    {
        AutoLock lock(m_Mutex);
        std::int64_t nodeBytes = 0;
        result = m_Map.Add(user, nodeBytes);
        Add(m_OverheadBytes, nodeBytes);
        if (result == AllocationOwnershipMap::AddResult::kAdded)
        {
            AddUsed(static_cast<std::int64_t>(size));
            Add(m_OverheadBytes, kBlockOverheadBytes);
            Add(m_ReservedBytes, static_cast<std::int64_t>(size + kBlockOverheadBytes));
            AddCount(1);
        }
    }
    // The block is refused rather than left unregistered: an unregistered
    // block could never be freed through the router.
    if (result == AllocationOwnershipMap::AddResult::kRegionsExhausted)
        ReportLogMessage("Using memoryadresses from more that 16GB of memory", 0, "", 121,
                         kLogModeError, 0);
    return result == AllocationOwnershipMap::AddResult::kAdded;
}

template <class LLAlloc>
bool OrvixDefaultAllocator<LLAlloc>::Unregister(void* user, std::size_t& size)
{
    AutoLock lock(m_Mutex);
    std::int64_t nodeBytes = 0;
    if (!m_Map.Remove(user, nodeBytes))
        return false;
    size = AlignedBlock::RequestedSize(user);
    Add(m_OverheadBytes, nodeBytes - static_cast<std::int64_t>(kBlockOverheadBytes));
    AddUsed(-static_cast<std::int64_t>(size));
    Add(m_ReservedBytes, -static_cast<std::int64_t>(size + kBlockOverheadBytes));
    AddCount(-1);
    return true;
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
        LLAlloc::Free(raw, rawSize);
        return nullptr;
    }
    return user;
}

template <class LLAlloc> void OrvixDefaultAllocator<LLAlloc>::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    std::size_t size = 0;
    if (!Unregister(block, size))
    {
        ReportAllocatorError(
            "Default allocator: %p is not a live block of this allocator; not freed", block);
        return;
    }
    LLAlloc::Free(AlignedBlock::RawStart(block), 0);
}

template <class LLAlloc>
void* OrvixDefaultAllocator<LLAlloc>::Reallocate(void* block, std::size_t size, std::size_t align)
{
    if (block == nullptr)
        return Allocate(size, align);
    std::size_t rawSize = AlignedBlock::RawSize(size, align);
    if (rawSize == 0)
        return nullptr;
    std::size_t oldSize = 0;
    if (!Unregister(block, oldSize))
        return nullptr;

    char* oldRaw = static_cast<char*>(AlignedBlock::RawStart(block));
    std::size_t oldOffset = static_cast<char*>(block) - oldRaw;
    std::size_t kept = oldSize < size ? oldSize : size;
    // The resized raw block must still hold the kept bytes at their old
    // offset until they are moved.
    std::size_t resize = rawSize > oldOffset + kept ? rawSize : oldOffset + kept;
    char* raw = static_cast<char*>(LLAlloc::Realloc(oldRaw, resize, 0));
    if (raw == nullptr)
    {
        Register(block, oldSize);
        return nullptr;
    }
    std::uintptr_t userAddress =
        (reinterpret_cast<std::uintptr_t>(raw) + AlignedBlock::kHeaderSize + align - 1) &
        ~static_cast<std::uintptr_t>(align - 1);
    std::size_t newOffset = userAddress - reinterpret_cast<std::uintptr_t>(raw);
    if (newOffset != oldOffset)
        std::memmove(raw + newOffset, raw + oldOffset, kept);
    void* user = AlignedBlock::Layout(raw, size, align);
    // Only a full map can refuse here; the moved data cannot be handed back
    // unregistered, so the request fails as out of memory.
    if (!Register(user, size))
    {
        LLAlloc::Free(raw, resize);
        return nullptr;
    }
    return user;
}

template <class LLAlloc> bool OrvixDefaultAllocator<LLAlloc>::OwnsPointer(const void* pointer)
{
    AutoLock lock(m_Mutex);
    return m_Map.Contains(pointer);
}

template <class LLAlloc> std::size_t OrvixDefaultAllocator<LLAlloc>::GetBlockSize(const void* block)
{
    return AlignedBlock::RequestedSize(block);
}

template class OrvixDefaultAllocator<LowLevelAllocator>;
