// Reads of little-endian words from unaligned bytes, shared by the hashes so
// that they give the same values on every byte order.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

inline std::uint64_t LoadLittleEndian64(const std::uint8_t* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof(v));
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap64(v);
    return v;
}
