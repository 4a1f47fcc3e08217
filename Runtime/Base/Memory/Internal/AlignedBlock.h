// Layout of a heap block with a header word in front of the user data, shared
// by the default allocator and the direct blocks of the dynamic heap:
//
//   raw: [P padding bytes, 0xAA, last 4 = P][8-byte header][user data]
//
// header = (requested size << 1) | (P > 0). P is the smallest padding that
// aligns the user pointer.
#pragma once

#include "Runtime/Base/Memory/Internal/HeapPoisoning.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace AlignedBlock
{
constexpr std::size_t kHeaderSize = 8;

// Bytes of raw memory a request needs; 0 when size + align would overflow.
inline std::size_t RawSize(std::size_t size, std::size_t align)
{
    if (size > static_cast<std::size_t>(-1) - align - kHeaderSize)
        return 0;
    return size + align - 1 + kHeaderSize;
}

// Writes padding and header into raw memory; returns the user pointer.
inline void* Layout(void* raw, std::size_t size, std::size_t align)
{
    std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw);
    std::uintptr_t user =
        (start + kHeaderSize + align - 1) & ~static_cast<std::uintptr_t>(align - 1);
    std::size_t padding = user - kHeaderSize - start;
    if (padding > 0)
    {
        // The C heap's usual 16-aligned block under alignment 16 pads by 8:
        // a store instead of a call; P is written over its last 4 below.
        if (padding == 8)
            std::memset(raw, 0xAA, 8);
        else
            std::memset(raw, 0xAA, padding);
        if (padding >= 4)
        {
            std::uint32_t padding32 = static_cast<std::uint32_t>(padding);
            std::memcpy(reinterpret_cast<void*>(user - kHeaderSize - 4), &padding32, 4);
        }
    }
    std::uint64_t header = (static_cast<std::uint64_t>(size) << 1) | (padding > 0 ? 1u : 0u);
    std::memcpy(reinterpret_cast<void*>(user - kHeaderSize), &header, kHeaderSize);
    // The spare bytes behind the data are nobody's: an overrun into them is
    // caught in the AddressSanitizer build. UnpoisonCHeapBlock before the
    // raw block goes back to the C heap.
    const std::uintptr_t end = start + RawSize(size, align);
    PoisonHeapBytes(reinterpret_cast<void*>(user + size), end - (user + size));
    return reinterpret_cast<void*>(user);
}

inline std::uint64_t Header(const void* user)
{
    std::uint64_t header;
    std::memcpy(&header, static_cast<const char*>(user) - kHeaderSize, kHeaderSize);
    return header;
}

inline std::size_t RequestedSize(const void* user)
{
    return static_cast<std::size_t>(Header(user) >> 1);
}

inline void* RawStart(void* user)
{
    char* header = static_cast<char*>(user) - kHeaderSize;
    if ((Header(user) & 1) == 0)
        return header;
    std::uint32_t padding;
    std::memcpy(&padding, header - 4, 4);
    return header - padding;
}
} // namespace AlignedBlock
