/*
 * Compares the Murmur and Spooky hashes with fixed expected values. Tables from the included
 * fixture give length, seed and result, and Message rebuilds the input bytes from the length
 * alone. VerificationValue condenses 256 hashes into one number, with small lambdas adapting each
 * hash function to a common signature. Further tests cover unaligned input and the length at which
 * Spooky changes its form.
 */
#include "Runtime/Base/Strings/MurmurHash.h"
#include "Runtime/Base/Strings/SpookyHash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// Has to be declared, like the two structs after it, before the fixture is included, because its
// tables are built from them.
struct MurmurVector32
{
    std::size_t length;
    std::uint32_t seed;
    std::uint32_t hash;
};

struct MurmurVector64
{
    std::size_t length;
    std::uint64_t seed;
    std::uint64_t hash;
};

struct SpookyVector
{
    std::size_t length;
    std::uint64_t seed1;
    std::uint64_t seed2;
    std::uint64_t hash1;
    std::uint64_t hash2;
};

#include "Fixtures/HashVectors.inc"

// The message the generator hashes: (i * 131 + 7) & 0xFF.
std::vector<std::uint8_t> Message(std::size_t length)
{
    // The bytes wrap at 256: index 0 gives 7, index 1 gives 138, and index 2 gives 269 & 0xFF =
    // 13. The same formula must be used wherever the expected values are produced.
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 131 + 7) & 0xFF);
    return bytes;
}

// The published self-test of the hash authors' test suite: keys {}, {0},
// {0,1}, ... {0..254} hashed with seed 256 - length, the little-endian results
// concatenated and hashed with seed 0; the first 4 bytes little-endian.
template <typename HashFunction>
std::uint32_t VerificationValue(std::size_t hashBytes, HashFunction hash)
{
    std::uint8_t key[256];
    std::vector<std::uint8_t> hashes(hashBytes * 256);
    // Round i stores key[i] but hashes only the first i bytes, so round 0 hashes nothing and round
    // 255 hashes 0 to 254.
    for (int i = 0; i < 256; ++i)
    {
        key[i] = static_cast<std::uint8_t>(i);
        hash(key, static_cast<std::size_t>(i), static_cast<std::uint32_t>(256 - i),
             &hashes[i * hashBytes]);
    }
    // Sixteen bytes hold the widest result, Spooky's. A 4-byte hash fills only the first four,
    // which are all that is read.
    std::uint8_t final[16] = {};
    hash(hashes.data(), hashes.size(), 0, final);
    // Each byte is widened to 32 unsigned bits before the shift; as a promoted int, a high byte
    // shifted by 24 could run into the sign bit.
    return static_cast<std::uint32_t>(final[0]) | static_cast<std::uint32_t>(final[1]) << 8 |
           static_cast<std::uint32_t>(final[2]) << 16 | static_cast<std::uint32_t>(final[3]) << 24;
}

void StoreLittleEndian(std::uint64_t value, std::size_t bytes, std::uint8_t* out)
{
    // Takes the bytes by shifting, so the result does not depend on the host's byte order:
    // 0x7FBD4396 is stored as 96 43 BD 7F.
    for (std::size_t i = 0; i < bytes; ++i)
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
} // namespace

TEST(MurmurHash2, MatchesIndependentVectorsForEveryTailLengthAndEngineSeed)
{
    for (const MurmurVector32& v : kMurmurHash2Vectors)
    {
        std::vector<std::uint8_t> bytes = Message(v.length);
        EXPECT_EQ(MurmurHash2(bytes.data(), v.length, v.seed), v.hash)
            << "length " << v.length << " seed " << v.seed;
    }
}

TEST(MurmurHash64A, MatchesIndependentVectorsForEveryTailLengthAndEngineSeed)
{
    for (const MurmurVector64& v : kMurmurHash64AVectors)
    {
        std::vector<std::uint8_t> bytes = Message(v.length);
        EXPECT_EQ(MurmurHash64A(bytes.data(), v.length, v.seed), v.hash)
            << "length " << v.length << " seed " << v.seed;
    }
}

TEST(MurmurHash, PublishedVerificationValues)
{
    EXPECT_EQ(VerificationValue(
                  4, [](const void* key, std::size_t length, std::uint32_t seed, std::uint8_t* out)
                  { StoreLittleEndian(MurmurHash2(key, length, seed), 4, out); }),
              0x7FBD4396u);
    EXPECT_EQ(VerificationValue(
                  8, [](const void* key, std::size_t length, std::uint32_t seed, std::uint8_t* out)
                  { StoreLittleEndian(MurmurHash64A(key, length, seed), 8, out); }),
              0x1F0D3804u);
}

TEST(MurmurHash, UnalignedInputHashesLikeAligned)
{
    std::vector<std::uint8_t> bytes = Message(40);
    // The aligned array makes shifted + 3 misaligned for certain, and 3 + 40 bytes stay within its
    // 48.
    alignas(8) std::uint8_t shifted[48];
    std::memcpy(shifted + 3, bytes.data(), bytes.size());
    EXPECT_EQ(MurmurHash2(shifted + 3, 40, kMurmurSeedValueArray),
              MurmurHash2(bytes.data(), 40, kMurmurSeedValueArray));
    EXPECT_EQ(MurmurHash64A(shifted + 3, 40, kMurmurSeedCollisionCell),
              MurmurHash64A(bytes.data(), 40, kMurmurSeedCollisionCell));
}

TEST(SpookyHash128, MatchesIndependentVectorsForShortAndLongForms)
{
    for (const SpookyVector& v : kSpookyHash128Vectors)
    {
        std::vector<std::uint8_t> bytes = Message(v.length);
        // These two carry the seeds in and the hash out, so they must be set afresh for each
        // vector.
        std::uint64_t h1 = v.seed1;
        std::uint64_t h2 = v.seed2;
        SpookyHash128(bytes.data(), v.length, &h1, &h2);
        EXPECT_EQ(h1, v.hash1) << "length " << v.length;
        EXPECT_EQ(h2, v.hash2) << "length " << v.length;
    }
}

TEST(SpookyHash128, AuthorSelfTestTableForLengths0To511)
{
    std::uint8_t buffer[512];
    for (int i = 0; i < 512; ++i)
    {
        // Written before the call, but length i covers only the bytes before it. Values wrap, so
        // index 128 holds 0.
        buffer[i] = static_cast<std::uint8_t>(i + 128);
        std::uint64_t h1 = 0;
        std::uint64_t h2 = 0;
        SpookyHash128(buffer, static_cast<std::size_t>(i), &h1, &h2);
        // The table keeps only the low 32 bits of the first half.
        ASSERT_EQ(static_cast<std::uint32_t>(h1), kSpookyAuthorTable[i]) << "length " << i;
    }
}

TEST(SpookyHash128, PublishedVerificationValue)
{
    EXPECT_EQ(VerificationValue(
                  16,
                  [](const void* key, std::size_t length, std::uint32_t seed, std::uint8_t* out)
                  {
                      // The one 32-bit seed goes into both halves of the 128-bit state.
                      std::uint64_t h1 = seed;
                      std::uint64_t h2 = seed;
                      SpookyHash128(key, length, &h1, &h2);
                      StoreLittleEndian(h1, 8, out);
                      StoreLittleEndian(h2, 8, out + 8);
                  }),
              0x893CFCBEu);
}

TEST(SpookyHash128, ShortFormIsUsedBelow192BytesOnly)
{
    std::vector<std::uint8_t> bytes = Message(192);
    for (std::size_t length : {191u, 192u})
    {
        // Both pairs start from the same seeds, so a difference can only come from the form used.
        std::uint64_t a1 = 5, a2 = 6, b1 = 5, b2 = 6;
        SpookyHash128(bytes.data(), length, &a1, &a2);
        SpookyHashShort(bytes.data(), length, &b1, &b2);
        // At 191 bytes both calls must agree; at 192 the general function takes the long form and
        // the results must differ.
        EXPECT_EQ(a1 == b1 && a2 == b2, length < 192) << "length " << length;
    }
}
