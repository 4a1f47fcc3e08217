/*
 * Turns a byte range and a seed into a 32-bit or 64-bit hash by multiply, shift and XOR steps
 * whose overflow simply wraps. Both functions take the whole words first, then the leftover bytes,
 * then a closing scramble. They differ in where the length enters: the 32-bit form mixes it in
 * near the end, the 64-bit form folds it into the starting value.
 */
#include "Runtime/Base/Strings/MurmurHash.h"
#include "Runtime/Base/Strings/Internal/LoadLittleEndian.h"

#include <bit>
#include <cstring>

namespace
{
// Little-endian words at any alignment.
std::uint32_t Load32(const std::uint8_t* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, sizeof(v));
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap32(v);
    return v;
}

constexpr std::uint32_t kMurmur2Multiplier = 0x5BD1E995;

// k is scrambled on its own before it touches h, and h is multiplied before the XOR, so the order
// of the words matters to the result.
inline void Murmur2Mix(std::uint32_t& h, std::uint32_t k)
{
    k *= kMurmur2Multiplier;
    k ^= k >> 24;
    k *= kMurmur2Multiplier;
    h *= kMurmur2Multiplier;
    h ^= k;
}
} // namespace

std::uint32_t MurmurHash2(const void* bytes, std::size_t length, std::uint32_t seed)
{
    const std::uint8_t* data = static_cast<const std::uint8_t*>(bytes);
    std::uint32_t h = seed;

    std::size_t remaining = length;
    for (; remaining >= 4; remaining -= 4, data += 4)
        Murmur2Mix(h, Load32(data));

    // The bytes 01 02 03 give 0x030201. The inputs 61 and 61 00 both leave 0x61 here, and only the
    // length mixed in afterwards tells them apart.
    std::uint32_t tail = 0;
    switch (remaining)
    {
    case 3:
        tail ^= static_cast<std::uint32_t>(data[2]) << 16;
        [[fallthrough]];
    case 2:
        tail ^= static_cast<std::uint32_t>(data[1]) << 8;
        [[fallthrough]];
    case 1:
        tail ^= data[0];
        break;
    default:
        break;
    }
    // This runs for an empty tail too; skipping it would give other values for lengths that are
    // multiples of four.
    Murmur2Mix(h, tail);
    // The length is mixed in as a 32-bit word, as the algorithm defines it.
    Murmur2Mix(h, static_cast<std::uint32_t>(length));

    h ^= h >> 13;
    h *= kMurmur2Multiplier;
    h ^= h >> 15;
    return h;
}

std::uint64_t MurmurHash64A(const void* bytes, std::size_t length, std::uint64_t seed)
{
    constexpr std::uint64_t m = 0xC6A4A7935BD1E995ULL;
    constexpr int r = 47;

    const std::uint8_t* data = static_cast<const std::uint8_t*>(bytes);
    std::uint64_t h = seed ^ (static_cast<std::uint64_t>(length) * m);

    std::size_t remaining = length;
    for (; remaining >= 8; remaining -= 8, data += 8)
    {
        std::uint64_t k = LoadLittleEndian64(data);
        k *= m;
        k ^= k >> r;
        k *= m;
        h ^= k;
        h *= m;
    }

    if (remaining != 0)
    {
        // Byte i lands at bit 8 * i, so three leftover bytes fill bits 0 to 23.
        for (std::size_t i = remaining; i-- > 0;)
            h ^= static_cast<std::uint64_t>(data[i]) << (8 * i);
        h *= m;
    }

    h ^= h >> r;
    h *= m;
    h ^= h >> r;
    return h;
}
