/*
 * Hashes a byte range into two 64-bit values, starting from two seeds that arrive through the same
 * pointers. SpookyHash128 picks the path by length: short messages run through a four-word state
 * with ShortMix and ShortEnd, longer ones through a twelve-word state with Mix for each block and
 * three EndPartial passes. Both paths fill the state words that get no seed with kSpookyConst, and
 * both fold the leftover bytes and a byte count in before the final scramble. Rotation amounts and
 * the order of steps are part of the result, so changing them changes the hashes.
 */
#include "Runtime/Base/Strings/SpookyHash.h"
#include "Runtime/Base/Strings/Internal/LoadLittleEndian.h"

#include <bit>
#include <cstring>

namespace
{
// Odd, irregular and non-zero; no other property is needed.
constexpr std::uint64_t kSpookyConst = 0xDEADBEEFDEADBEEFULL;
constexpr int kStateWords = 12;
constexpr std::size_t kBlockSize = kStateWords * 8; // 96 bytes
constexpr std::size_t kShortLimit = 2 * kBlockSize; // 192 bytes

// k must lie between 1 and 63: a k of 0 would shift right by 64, which is undefined for a 64-bit
// value.
inline std::uint64_t Rot64(std::uint64_t x, int k)
{
    return (x << k) | (x >> (64 - k));
}

// Each step rotates one word, adds the next word to it and XORs the sum into a third. Later steps
// build on earlier outcomes and the commas run left to right, so the steps cannot be reordered.
// The twelve steps go round the four words three times.
inline void ShortMix(std::uint64_t& h0, std::uint64_t& h1, std::uint64_t& h2, std::uint64_t& h3)
{
    h2 = Rot64(h2, 50), h2 += h3, h0 ^= h2;
    h3 = Rot64(h3, 52), h3 += h0, h1 ^= h3;
    h0 = Rot64(h0, 30), h0 += h1, h2 ^= h0;
    h1 = Rot64(h1, 41), h1 += h2, h3 ^= h1;
    h2 = Rot64(h2, 54), h2 += h3, h0 ^= h2;
    h3 = Rot64(h3, 48), h3 += h0, h1 ^= h3;
    h0 = Rot64(h0, 38), h0 += h1, h2 ^= h0;
    h1 = Rot64(h1, 37), h1 += h2, h3 ^= h1;
    h2 = Rot64(h2, 62), h2 += h3, h0 ^= h2;
    h3 = Rot64(h3, 34), h3 += h0, h1 ^= h3;
    h0 = Rot64(h0, 5), h0 += h1, h2 ^= h0;
    h1 = Rot64(h1, 36), h1 += h2, h3 ^= h1;
}

// The eleven steps finish on h0 and h1, the two words SpookyHashShort hands back; h2 and h3 are
// dropped afterwards.
inline void ShortEnd(std::uint64_t& h0, std::uint64_t& h1, std::uint64_t& h2, std::uint64_t& h3)
{
    h3 ^= h2, h2 = Rot64(h2, 15), h3 += h2;
    h0 ^= h3, h3 = Rot64(h3, 52), h0 += h3;
    h1 ^= h0, h0 = Rot64(h0, 26), h1 += h0;
    h2 ^= h1, h1 = Rot64(h1, 51), h2 += h1;
    h3 ^= h2, h2 = Rot64(h2, 28), h3 += h2;
    h0 ^= h3, h3 = Rot64(h3, 9), h0 += h3;
    h1 ^= h0, h0 = Rot64(h0, 47), h1 += h0;
    h2 ^= h1, h1 = Rot64(h1, 54), h2 += h1;
    h3 ^= h2, h2 = Rot64(h2, 32), h3 += h2;
    h0 ^= h3, h3 = Rot64(h3, 25), h0 += h3;
    h1 ^= h0, h0 = Rot64(h0, 63), h1 += h0;
}

// One 96-byte block into the 12-word state. Step i adds word i to s[i], then
// s[i+2] ^= s[i+10], s[i+11] ^= s[i], rotates s[i], s[i+11] += s[i+1]
// (indices mod 12). Written out: this is the hot loop of long messages.
inline void Mix(const std::uint8_t* data, std::uint64_t* s)
{
    // The state is worked on in locals and stored back once per block, which spares memory traffic
    // between the twelve steps.
    std::uint64_t s0 = s[0], s1 = s[1], s2 = s[2], s3 = s[3], s4 = s[4], s5 = s[5];
    std::uint64_t s6 = s[6], s7 = s[7], s8 = s[8], s9 = s[9], s10 = s[10], s11 = s[11];
    // s11 takes in s0 after the data word is added but before the rotation, and then s1 before
    // that word receives its own data.
    s0 += LoadLittleEndian64(data), s2 ^= s10, s11 ^= s0, s0 = Rot64(s0, 11), s11 += s1;
    s1 += LoadLittleEndian64(data + 8), s3 ^= s11, s0 ^= s1, s1 = Rot64(s1, 32), s0 += s2;
    s2 += LoadLittleEndian64(data + 16), s4 ^= s0, s1 ^= s2, s2 = Rot64(s2, 43), s1 += s3;
    s3 += LoadLittleEndian64(data + 24), s5 ^= s1, s2 ^= s3, s3 = Rot64(s3, 31), s2 += s4;
    s4 += LoadLittleEndian64(data + 32), s6 ^= s2, s3 ^= s4, s4 = Rot64(s4, 17), s3 += s5;
    s5 += LoadLittleEndian64(data + 40), s7 ^= s3, s4 ^= s5, s5 = Rot64(s5, 28), s4 += s6;
    s6 += LoadLittleEndian64(data + 48), s8 ^= s4, s5 ^= s6, s6 = Rot64(s6, 39), s5 += s7;
    s7 += LoadLittleEndian64(data + 56), s9 ^= s5, s6 ^= s7, s7 = Rot64(s7, 57), s6 += s8;
    s8 += LoadLittleEndian64(data + 64), s10 ^= s6, s7 ^= s8, s8 = Rot64(s8, 55), s7 += s9;
    s9 += LoadLittleEndian64(data + 72), s11 ^= s7, s8 ^= s9, s9 = Rot64(s9, 54), s8 += s10;
    s10 += LoadLittleEndian64(data + 80), s0 ^= s8, s9 ^= s10, s10 = Rot64(s10, 22), s9 += s11;
    s11 += LoadLittleEndian64(data + 88), s1 ^= s9, s10 ^= s11, s11 = Rot64(s11, 46), s10 += s0;
    s[0] = s0, s[1] = s1, s[2] = s2, s[3] = s3, s[4] = s4, s[5] = s5;
    s[6] = s6, s[7] = s7, s[8] = s8, s[9] = s9, s[10] = s10, s[11] = s11;
}

// h[i+11] += h[i+1]; h[i+2] ^= h[i+11]; h[i+1] is rotated (indices mod 12).
inline void EndPartial(std::uint64_t* h)
{
    static constexpr int kRotation[kStateWords] = {44, 15, 34, 21, 38, 33, 10, 13, 38, 53, 42, 54};
    for (int i = 0; i < kStateWords; ++i)
    {
        // For i = 0 this is h[11] += h[1], h[2] ^= h[11], then h[1] rotated by 44. The rotation
        // comes last because the sum needs the old h[1].
        h[(i + 11) % kStateWords] += h[(i + 1) % kStateWords];
        h[(i + 2) % kStateWords] ^= h[(i + 11) % kStateWords];
        h[(i + 1) % kStateWords] = Rot64(h[(i + 1) % kStateWords], kRotation[i]);
    }
}
} // namespace

void SpookyHashShort(const void* bytes, std::size_t length, std::uint64_t* hash1,
                     std::uint64_t* hash2)
{
    const std::uint8_t* p = static_cast<const std::uint8_t*>(bytes);
    std::size_t remainder = length % 32;
    std::uint64_t a = *hash1;
    std::uint64_t b = *hash2;
    std::uint64_t c = kSpookyConst;
    std::uint64_t d = kSpookyConst;

    if (length > 15)
    {
        // Whole 32-byte groups, then one 16-byte group if present.
        for (const std::uint8_t* end = p + (length / 32) * 32; p < end; p += 32)
        {
            c += LoadLittleEndian64(p);
            d += LoadLittleEndian64(p + 8);
            ShortMix(a, b, c, d);
            // The second half of the group enters after the mix, so it is spread only by the next
            // ShortMix or by ShortEnd.
            a += LoadLittleEndian64(p + 16);
            b += LoadLittleEndian64(p + 24);
        }
        // A 60-byte message has one whole group and 28 bytes over: 16 are taken here and 12 stay
        // for the tail.
        if (remainder >= 16)
        {
            c += LoadLittleEndian64(p);
            d += LoadLittleEndian64(p + 8);
            ShortMix(a, b, c, d);
            p += 16;
            remainder -= 16;
        }
    }

    // The last 0 to 15 bytes: the first eight little-endian into c, the rest
    // into d, whose top byte carries the length.
    d += static_cast<std::uint64_t>(length) << 56;
    // With no tail bytes left, the constant is added to both words in their place.
    if (remainder == 0)
    {
        c += kSpookyConst;
        d += kSpookyConst;
    }
    else
    {
        // Walking down from the last byte puts the first one lowest: 01 02 gives 0x0201. high
        // holds at most seven bytes, bits 0 to 55, and so stays clear of the length at bit 56.
        std::uint64_t low = 0;
        std::uint64_t high = 0;
        for (std::size_t i = remainder; i-- > 0;)
        {
            if (i >= 8)
                high = (high << 8) | p[i];
            else
                low = (low << 8) | p[i];
        }
        c += low;
        d += high;
    }
    ShortEnd(a, b, c, d);
    *hash1 = a;
    *hash2 = b;
}

void SpookyHash128(const void* bytes, std::size_t length, std::uint64_t* hash1,
                   std::uint64_t* hash2)
{
    if (length < kShortLimit)
    {
        SpookyHashShort(bytes, length, hash1, hash2);
        return;
    }

    std::uint64_t h[kStateWords];
    // The two seeds and the constant are repeated four times to fill the twelve words.
    for (int i = 0; i < kStateWords; i += 3)
    {
        h[i] = *hash1;
        h[i + 1] = *hash2;
        h[i + 2] = kSpookyConst;
    }

    const std::uint8_t* p = static_cast<const std::uint8_t*>(bytes);
    // For 200 bytes this is p + 192: two blocks go through Mix and 8 bytes remain.
    const std::uint8_t* end = p + (length / kBlockSize) * kBlockSize;
    for (; p < end; p += kBlockSize)
        Mix(p, h);

    // The final partial block, zero-padded, with its byte count in the last byte.
    std::size_t remainder = length - (end - static_cast<const std::uint8_t*>(bytes));
    // The remainder is at most 95, so byte 95 is free for the count. When it is 0 the block is all
    // zero and adds nothing, but the passes below still run.
    std::uint8_t last[kBlockSize] = {};
    std::memcpy(last, end, remainder);
    last[kBlockSize - 1] = static_cast<std::uint8_t>(remainder);
    for (int i = 0; i < kStateWords; ++i)
        h[i] += LoadLittleEndian64(last + 8 * i);
    EndPartial(h);
    EndPartial(h);
    EndPartial(h);

    *hash1 = h[0];
    *hash2 = h[1];
}
