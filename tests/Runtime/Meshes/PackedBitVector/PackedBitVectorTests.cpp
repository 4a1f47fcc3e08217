/*
 * Checks packed bit vectors against numbers worked out by hand. Values are packed, the stored
 * width, range and bytes are compared, and the vector is unpacked again, including records whose
 * counts claim more data than they hold. Write and Read pass a record through an in-memory cache,
 * which lets the serialized layout be compared with hex fixtures and with a byte-swapped input.
 * The test class starts the engine base before each test.
 */
#include "Runtime/Meshes/PackedBitVector/PackedBitVector.h"

#include "Runtime/Core/Transfer/Cache/MemoryCache.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "tests/Support/EngineStartup.h"
#include "tests/Support/HexFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
std::vector<std::uint8_t> Bytes(const dynamic_array<std::uint8_t>& data)
{
    return std::vector<std::uint8_t>(data.begin(), data.end());
}

template <class Record> std::vector<std::uint8_t> Write(Record& record)
{
    dynamic_array<std::uint8_t> bytes;
    MemoryCacheWriter cache(bytes);
    BinaryWriter writer(kTransferNoFlags);
    EXPECT_TRUE(writer.BeginWriting(cache));
    writer.Transfer(record, "m_Vector");
    EXPECT_TRUE(writer.EndWriting());
    return Bytes(bytes);
}

// Succeeds only if the record uses up exactly the bytes given and the reader stays in bounds, so a
// layout that is too short fails just like one that is too long. The Reader type decides whether
// the swap flag is passed.
template <class Reader, class Record> bool Read(Record& record, const std::vector<std::uint8_t>& bytes)
{
    dynamic_array<std::uint8_t> array;
    array.assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader cache(array);
    Reader reader(Reader::IsSwapped() ? kTransferSwapEndianness : kTransferNoFlags, kMemDefault);
    reader.BeginReading(cache, 0, array.size());
    reader.Transfer(record, "m_Vector");
    return reader.EndReading() == array.size() && !reader.GetWindow().IsOutOfBounds();
}

class PackedBitVectorTest : public ::testing::Test
{
protected:
    void SetUp() override { StartEngineBaseForTests(); }
};
} // namespace

TEST_F(PackedBitVectorTest, IntsUseTheBitLengthOfTheLargestValueLsbFirst)
{
    // The largest value, 5, needs 3 bits. Lowest bit first, the codes add up to 0 + (5 << 3) + (3
    // << 6) = 40 + 192 = 0xE8. The ninth bit, the top bit of 3, is 0 but still takes a second
    // byte.
    const std::uint32_t values[] = {0, 5, 3};
    PackedIntVector vector;
    PackedBitVector::PackInts(vector, values, 3);
    EXPECT_EQ(vector.m_BitSize, 3);
    EXPECT_EQ(Bytes(vector.m_Data), (std::vector<std::uint8_t>{0xE8, 0x00}));
    std::uint16_t out[3] = {9, 9, 9};
    ASSERT_TRUE(PackedBitVector::UnpackInts(vector, out));
    EXPECT_EQ(out[1], 5);
    EXPECT_EQ(out[2], 3);

    // Widest values cross up to five bytes at odd offsets.
    const std::uint32_t wide[] = {1, 0xFFFFFFFFu, 0x80000001u, 7};
    PackedBitVector::PackInts(vector, wide, 4);
    EXPECT_EQ(vector.m_BitSize, 32);
    std::uint32_t wideOut[4] = {};
    ASSERT_TRUE(PackedBitVector::UnpackInts(vector, wideOut));
    EXPECT_EQ(std::vector<std::uint32_t>(wideOut, wideOut + 4), std::vector<std::uint32_t>(wide, wide + 4));

    // With a width of 0 no bytes are stored, so the item count alone tells the unpacker to write
    // four zeros. The output starts as ones to show that it does.
    const std::uint16_t zeros[] = {0, 0, 0, 0};
    PackedBitVector::PackInts(vector, zeros, 4);
    EXPECT_EQ(vector.m_BitSize, 0);
    EXPECT_TRUE(vector.m_Data.empty());
    std::uint16_t zeroOut[4] = {1, 1, 1, 1};
    ASSERT_TRUE(PackedBitVector::UnpackInts(vector, zeroOut));
    EXPECT_EQ(zeroOut[3], 0);
}

TEST_F(PackedBitVectorTest, FloatsQuantiseAgainstTheirRange)
{
    // Codes are (value - start) / range * 255. For 2.0 that is 127.5, stored as 128, which unpacks
    // to 1 + 128 * 2 / 255, so the middle value comes back slightly high while both ends are
    // exact.
    const float values[] = {1.0f, 2.0f, 3.0f};
    PackedFloatVector vector;
    PackedBitVector::PackFloats(vector, values, 1, 4, 3, 8, false);
    EXPECT_EQ(vector.m_Range, 2.0f);
    EXPECT_EQ(vector.m_Start, 1.0f);
    EXPECT_EQ(vector.m_BitSize, 8);
    EXPECT_EQ(Bytes(vector.m_Data), (std::vector<std::uint8_t>{0, 128, 255}));
    float out[3] = {};
    ASSERT_TRUE(PackedBitVector::UnpackFloats(vector, out, 1, 4, 0, -1));
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_FLOAT_EQ(out[1], 1.0f + 256.0f / 255.0f);
    EXPECT_EQ(out[2], 3.0f);

    // Equal values have a range of 0, so the 16 bits asked for shrink to none and each value is
    // rebuilt from the start alone.
    const float equal[] = {4.5f, 4.5f, 4.5f, 4.5f};
    PackedBitVector::PackFloats(vector, equal, 2, 8, 2, 16, true);
    EXPECT_EQ(vector.m_BitSize, 0);
    EXPECT_TRUE(vector.m_Data.empty());
    float equalOut[4] = {};
    ASSERT_TRUE(PackedBitVector::UnpackFloats(vector, equalOut, 2, 8, 0, -1));
    EXPECT_EQ(equalOut[3], 4.5f);

    // With no chunks the null source is not read. The start and range are what an empty minimum
    // and maximum search leaves: INFINITY, and -INFINITY for their difference.
    PackedBitVector::PackFloats(vector, nullptr, 3, 12, 0, 8, true);
    EXPECT_EQ(vector.m_NumItems, 0u);
    EXPECT_EQ(vector.m_Range, -INFINITY);
    EXPECT_EQ(vector.m_Start, INFINITY);
    EXPECT_TRUE(vector.m_Data.empty());
}

TEST_F(PackedBitVectorTest, WideningFollowsTheRangeAndStaysWithin0To32Bits)
{
    // The width grows by about log2 of the range. For 1000 that is 10 + 10 = 20, and for 0.25 it
    // is 10 - 2 = 8. For 1.0e9, 20 + 30 is held at 32, and for 1/1024, 4 - 10 is held at 0.
    struct Case
    {
        float range;
        int bitSize;
        int expected;
    } cases[] = {
        {1000.0f, 10, 20}, {0.25f, 10, 8}, {1.0e9f, 20, 32},
        // log2 of a tiny range would make the width negative.
        {1.0f / 1024.0f, 4, 0},
    };
    for (const Case& c : cases)
    {
        const float values[] = {0.0f, c.range};
        PackedFloatVector vector;
        PackedBitVector::PackFloats(vector, values, 1, 4, 2, c.bitSize, true);
        EXPECT_EQ(vector.m_BitSize, c.expected) << c.range;
        // Two items are stored, rounded up to whole bytes: at 20 bits (40 + 7) / 8 = 5, and at
        // width 0 none.
        EXPECT_EQ(vector.m_Data.size(), (2u * c.expected + 7) / 8) << c.range;
    }
}

TEST_F(PackedBitVectorTest, FloatsPackAndUnpackInterleavedChunks)
{
    // Two chunks of 2 floats in a 16-byte stride; unpack the second half alone.
    const float stream[] = {0.0f, 1.0f, -7.0f, -7.0f, 0.5f, 0.25f, -7.0f, -7.0f};
    // The -7 fillers lie between the chunks. If they were packed, the range would be 8 instead of
    // 1 and the tolerance of one 16-bit step below would not hold.
    PackedFloatVector vector;
    PackedBitVector::PackFloats(vector, stream, 2, 16, 2, 16, false);
    EXPECT_EQ(vector.m_NumItems, 4u);
    float out[2] = {};
    ASSERT_TRUE(PackedBitVector::UnpackFloats(vector, out, 1, 4, 2, 2));
    EXPECT_NEAR(out[0], 0.5f, 1.0f / 65535);
    EXPECT_NEAR(out[1], 0.25f, 1.0f / 65535);
    // Past the end of the items.
    EXPECT_FALSE(PackedBitVector::UnpackFloats(vector, out, 1, 4, 3, 2));
}

TEST_F(PackedBitVectorTest, QuaternionsTakeFourBytesWithTheLargestComponentTagged)
{
    // The low two bits of the tag are the index of the largest component and bit 2 is its sign:
    // -0.9 at index 1 gives 1 + 4 = 5. On a tie the first component wins, hence tag 0 for four
    // halves.
    struct Case
    {
        float q[4];
        std::uint8_t tag;
    } cases[] = {
        {{0, 0, 0, 1}, 3},
        {{0, 0, 0, -1}, 7},
        {{0.5f, 0.5f, 0.5f, 0.5f}, 0},
        {{0.1f, -0.9f, 0.3f, 0.3f}, 5},
    };
    for (const Case& c : cases)
    {
        PackedQuatVector vector;
        PackedBitVector::PackQuaternions(vector, c.q, 1);
        ASSERT_EQ(vector.m_Data.size(), 4u);
        EXPECT_EQ(vector.m_Data[0] & 7, c.tag);
        float out[4] = {};
        ASSERT_TRUE(PackedBitVector::UnpackQuaternions(vector, out));
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(out[j], c.q[j], 0.01f) << int(c.tag) << " component " << j;
    }
}

TEST_F(PackedBitVectorTest, QuaternionWhoseStoredComponentsExceedOneGetsZero)
{
    // Tag 0 and all three stored components at their largest code (+1 each).
    PackedQuatVector vector;
    // The missing component comes from 1 minus the sum of squares, here 1 - 3 = -2. A plain square
    // root would give NaN, so the expected result is 0.
    vector.m_NumItems = 1;
    vector.m_Data.resize(4, 0xFF);
    vector.m_Data[0] = 0xF8;
    float out[4] = {};
    ASSERT_TRUE(PackedBitVector::UnpackQuaternions(vector, out));
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 1.0f);
}

TEST_F(PackedBitVectorTest, RecordsThatClaimMoreThanTheirBytesAreRefused)
{
    PackedIntVector ints;
    ints.m_NumItems = 3;
    ints.m_BitSize = 9;
    ints.m_Data.resize(3, 0); // 27 bits need 4 bytes
    std::uint32_t out[3] = {7, 7, 7};
    EXPECT_FALSE(PackedBitVector::UnpackInts(ints, out));
    // The output keeps its 7, so the size check comes before any write.
    EXPECT_EQ(out[0], 7u);
    ints.m_Data.resize(8, 0);
    ints.m_BitSize = 33;
    EXPECT_FALSE(PackedBitVector::UnpackInts(ints, out));

    PackedFloatVector floats;
    // The four items requested would fit in the four bytes. The record is refused for its claimed
    // count, which would need 4294967295 bytes.
    floats.m_NumItems = 0xFFFFFFFFu;
    floats.m_BitSize = 8;
    floats.m_Data.resize(4, 0);
    float values[4] = {};
    EXPECT_FALSE(PackedBitVector::UnpackFloats(floats, values, 1, 4, 0, 4));

    PackedQuatVector quats;
    // Two quaternions need 8 bytes, one more than the record holds.
    quats.m_NumItems = 2;
    quats.m_Data.resize(7, 0);
    float q[8] = {};
    EXPECT_FALSE(PackedBitVector::UnpackQuaternions(quats, q));
}

TEST_F(PackedBitVectorTest, SerializedFormsMatchHandWrittenBytes)
{
    const std::uint32_t ints[] = {0, 5, 3};
    PackedIntVector intVector;
    PackedBitVector::PackInts(intVector, ints, 3);
    EXPECT_EQ(Write(intVector), ReadHexFixture("Fixtures/IntVector.hex"));

    const float floats[] = {1.0f, 2.0f, 3.0f};
    PackedFloatVector floatVector;
    PackedBitVector::PackFloats(floatVector, floats, 1, 4, 3, 8, false);
    const std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/FloatVector.hex");
    EXPECT_EQ(Write(floatVector), fixture);

    PackedFloatVector read;
    ASSERT_TRUE(Read<BinaryReader>(read, fixture));
    EXPECT_EQ(read.m_NumItems, 3u);
    EXPECT_EQ(read.m_Range, 2.0f);
    EXPECT_EQ(read.m_BitSize, 8);
    EXPECT_EQ(Bytes(read.m_Data), (std::vector<std::uint8_t>{0, 128, 255}));

    // An empty float vector still writes count, range, start, byte count and a padded width, five
    // 4-byte fields. The int form has no range or start, and the quaternion form has no width
    // either.
    PackedFloatVector empty;
    EXPECT_EQ(Write(empty).size(), 20u);
    PackedIntVector emptyInts;
    EXPECT_EQ(Write(emptyInts).size(), 12u);
    PackedQuatVector emptyQuats;
    EXPECT_EQ(Write(emptyQuats).size(), 8u);
}

TEST_F(PackedBitVectorTest, SwappedReaderSwapsCountsButNotPackedBytes)
{
    // Count 3 and byte count 2 are big-endian here. The data bytes E8 00 and the one-byte width 3
    // are each padded to four bytes and keep their order.
    const std::vector<std::uint8_t> bytes = ParseHexFixture("00000003 00000002 E8000000 03000000");
    PackedIntVector vector;
    ASSERT_TRUE(Read<SwappedBinaryReader>(vector, bytes));
    EXPECT_EQ(vector.m_NumItems, 3u);
    EXPECT_EQ(Bytes(vector.m_Data), (std::vector<std::uint8_t>{0xE8, 0x00}));
    std::uint32_t out[3] = {};
    ASSERT_TRUE(PackedBitVector::UnpackInts(vector, out));
    EXPECT_EQ(out[1], 5u);
}
