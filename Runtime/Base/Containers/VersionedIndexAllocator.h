// Hands out 24-bit indices with an 8-bit reuse counter in the handle's top
// byte (handle = index | counter << 24), so a handle kept past its Free fails
// IsValid. Index 0 is never handed out and handle 0 is never valid. Does not
// lock: one thread at a time.
#pragma once

#include "Runtime/Base/Memory/MemoryLabel.h"
#include "Runtime/Base/Containers/dynamic_array.h"

#include <cstdint>

class VersionedIndexAllocator
{
public:
    explicit VersionedIndexAllocator(MemoryLabel label);
    ~VersionedIndexAllocator();
    VersionedIndexAllocator(const VersionedIndexAllocator&) = delete;
    VersionedIndexAllocator& operator=(const VersionedIndexAllocator&) = delete;

    // A fresh handle, or 0 after a report once all 16,777,214 indices are in use.
    std::uint32_t Allocate();
    std::uint32_t AllocateIndex() { return Allocate() & kIndexMask; }

    // Return an index to the free list; the entry keeps its counter. An index
    // that is out of range or not in use, or a handle that is stale, is
    // reported and ignored: freeing it would corrupt the free list.
    void FreeHandle(std::uint32_t handle);
    void Free(std::uint32_t index);
    // Frees every index in use, in ascending order (the highest ends first in
    // the free list).
    void FreeAll();

    bool IsValid(std::uint32_t handle) const
    {
        const std::uint32_t index = handle & kIndexMask;
        return index < m_Entries.size() && m_Entries[index] == handle;
    }

    // Entries created so far, entry 0 included.
    std::uint32_t GetEntryCount() const { return static_cast<std::uint32_t>(m_Entries.size()); }

    static constexpr std::uint32_t kIndexMask = 0x00FFFFFF;

private:
    void PushFree(std::uint32_t index);

    // Bits 0-23: own index while in use, next free index while free; bits
    // 24-31: reuse counter.
    dynamic_array<std::uint32_t> m_Entries;
    std::uint32_t m_FreeListHead;
};
