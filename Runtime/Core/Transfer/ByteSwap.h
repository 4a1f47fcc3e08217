// Byte-order reversal of stored values: every value of 2 bytes or more is
// reversed as a whole (a 64-bit value is not two 32-bit halves).
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

inline std::uint16_t SwapBytes16(std::uint16_t value)
{
    return __builtin_bswap16(value);
}
inline std::uint32_t SwapBytes32(std::uint32_t value)
{
    return __builtin_bswap32(value);
}
inline std::uint64_t SwapBytes64(std::uint64_t value)
{
    return __builtin_bswap64(value);
}

// Reverses the bytes of a trivially copyable value of 1, 2, 4 or 8 bytes
// (1-byte values are unchanged).
template <class T> inline void SwapEndianBytes(T& value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
    if constexpr (sizeof(T) == 2)
    {
        std::uint16_t bits;
        std::memcpy(&bits, &value, 2);
        bits = SwapBytes16(bits);
        std::memcpy(&value, &bits, 2);
    }
    else if constexpr (sizeof(T) == 4)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &value, 4);
        bits = SwapBytes32(bits);
        std::memcpy(&value, &bits, 4);
    }
    else if constexpr (sizeof(T) == 8)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &value, 8);
        bits = SwapBytes64(bits);
        std::memcpy(&value, &bits, 8);
    }
}
