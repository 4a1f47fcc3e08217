/*
 * Pins down the exact bits that BitStream and StringCompressor put on the wire, and what they do
 * with damaged or short input. Most tests write values, compare the bytes from CopyData() with
 * literals or read the values back through the same stream, whose read position is separate from
 * its write position. Fields are packed from the high bit of each byte with no padding, so several
 * tests put a few bits in front to move what follows off the byte boundary. Refused reads must
 * leave both the caller's variable and the read position as they were.
 */
#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/StringCompressor.h"
#include "Platform/RakNet/Types.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace RakNet;

namespace
{
std::vector<std::uint8_t> Bytes(const BitStream& stream)
{
    return stream.CopyData();
}

// Spells out the bytes low first by shifting, the order WriteBits takes them in, so the expected
// values do not depend on the host's byte order.
std::uint32_t LittleEndianValue(std::uint32_t value, std::uint8_t (&bytes)[4])
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = std::uint8_t(value >> (8 * i));
    return value;
}
} // namespace

TEST(RakNetSystemAddress, WireFormTextAndEqualityFollowAddressAndPort)
{
    SystemAddress address;
    ASSERT_TRUE(address.FromStringAndPort("127.0.0.1", 10746));
    EXPECT_EQ(address.ToString(), "127.0.0.1:10746");
    EXPECT_EQ(address.ToString(false), "127.0.0.1");
    BitStream stream;
    stream.Write(address);
    EXPECT_EQ(Bytes(stream), (std::vector<std::uint8_t>{0x80, 0xFF, 0xFF, 0xFE, 0x29, 0xFA}));

    SystemAddress read;
    ASSERT_TRUE(stream.Read(read));
    EXPECT_EQ(read, address);
    SystemAddress otherIndex = address;
    otherIndex.systemIndex = 7;
    // Equality looks at address and port only, so the same peer compares equal whatever index it
    // holds.
    EXPECT_EQ(otherIndex, address);
    SystemAddress otherPort = address;
    otherPort.port = 10747;
    EXPECT_NE(otherPort, address);

    SystemAddress untouched = address;
    // Host names and IPv6 text are refused, and a refusal must not store the port it was given: it
    // stays 10746, not 1.
    EXPECT_FALSE(untouched.FromStringAndPort("localhost", 1));
    EXPECT_FALSE(untouched.FromStringAndPort("::1", 1));
    EXPECT_EQ(untouched.port, 10746);
    EXPECT_EQ(UNASSIGNED_SYSTEM_ADDRESS.binaryAddress, 0xFFFFFFFFu);
    EXPECT_EQ(UNASSIGNED_SYSTEM_ADDRESS.port, 0xFFFF);
    EXPECT_EQ(UNASSIGNED_SYSTEM_ADDRESS.systemIndex, 0xFFFF);
    // The largest unsigned 64-bit value in decimal.
    EXPECT_EQ(UNASSIGNED_RAKNET_GUID.ToString(), "18446744073709551615");
}

TEST(RakNetBitStream, RawBitWritesTakeWholeLowBytesThenTheLowBitsOfTheNext)
{
    struct Case
    {
        std::uint32_t value;
        std::uint32_t bits;
        bool leadingBit;
        std::vector<std::uint8_t> expected;
        std::uint32_t expectedBits;
    };
    // 0x3FF in 10 bits arrives as FF 03. The first byte goes out whole, then the low two bits of
    // 03 fill the top of the next byte, giving C0. In the last case the leading 1 and then 101
    // make 1101 0000, or D0.
    const Case cases[] = {
        {0x3FF, 10, false, {0xFF, 0xC0}, 10},
        {0x1FFFFFFF, 29, false, {0xFF, 0xFF, 0xFF, 0xF8}, 29},
        {0x5, 3, true, {0xD0}, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bits);
        BitStream stream;
        if (c.leadingBit)
            stream.Write1();
        std::uint8_t bytes[4];
        LittleEndianValue(c.value, bytes);
        stream.WriteBits(bytes, c.bits);
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), c.expectedBits);
        EXPECT_EQ(Bytes(stream), c.expected);

        // Reading starts at the first bit of the stream, so the extra leading bit has to be
        // skipped before the field.
        if (c.leadingBit)
            stream.IgnoreBits(1);
        std::uint8_t back[4] = {};
        ASSERT_TRUE(stream.ReadBits(back, c.bits));
        // The buffer read into started as zeros, so comparing all four bytes also shows that a
        // partial last byte comes back in the low bits with nothing above it.
        std::uint8_t expectedBack[4] = {};
        LittleEndianValue(c.value, expectedBack);
        EXPECT_EQ(std::vector<std::uint8_t>(back, back + 4),
                  std::vector<std::uint8_t>(expectedBack, expectedBack + 4));
    }
}

TEST(RakNetBitStream, NumbersAndFloatsTravelBigEndianEvenUnaligned)
{
    BitStream stream;
    stream.Write(std::uint32_t(1));
    stream.Write(1.0f);
    stream.Write(std::uint16_t(0x1234));
    EXPECT_EQ(Bytes(stream), (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x01, 0x3F, 0x80, 0x00,
                                                        0x00, 0x12, 0x34}));

    BitStream unaligned;
    // A bool takes a single bit, so the values after it all straddle byte boundaries: 1 + 8 + 32 +
    // 64 + 32 = 137 bits. They must be read in the same order and widths, as the stream holds no
    // type marks.
    unaligned.Write(true);
    unaligned.Write(std::uint8_t(0xFF));
    unaligned.Write(std::int32_t(-2));
    unaligned.Write(std::uint64_t(0x0102030405060708ull));
    unaligned.Write(-0.5f);
    bool flag = false;
    std::uint8_t byte = 0;
    std::int32_t number = 0;
    std::uint64_t wide = 0;
    float real = 0;
    ASSERT_TRUE(unaligned.Read(flag));
    ASSERT_TRUE(unaligned.Read(byte));
    ASSERT_TRUE(unaligned.Read(number));
    ASSERT_TRUE(unaligned.Read(wide));
    ASSERT_TRUE(unaligned.Read(real));
    EXPECT_TRUE(flag);
    EXPECT_EQ(byte, 0xFF);
    EXPECT_EQ(number, -2);
    EXPECT_EQ(wide, 0x0102030405060708ull);
    EXPECT_EQ(real, -0.5f);
    EXPECT_EQ(unaligned.GetNumberOfUnreadBits(), 0u);
}

TEST(RakNetBitStream, ReadsPastTheEndFailAndLeaveOutputsAndPositionAlone)
{
    const std::uint8_t three[] = {0xAB, 0xCD, 0xEF};
    BitStream stream(three, sizeof(three));
    // Leaves 23 of the 24 bits. The 24-bit requests below therefore miss by a single bit, which
    // tests the limit itself and not just gross overruns.
    ASSERT_TRUE(stream.IgnoreBits(1));
    std::uint32_t number = 0;
    std::uint64_t wide = 0;
    float real = 0;
    SystemAddress address;
    std::uint8_t bytes[4] = {0x11, 0x22, 0x33, 0x44};
    EXPECT_FALSE(stream.Read(number));
    EXPECT_FALSE(stream.Read(wide));
    EXPECT_FALSE(stream.Read(real));
    EXPECT_FALSE(stream.Read(address));
    EXPECT_FALSE(stream.ReadBits(bytes, 24));
    // Three bytes fail here because an aligned read first moves up to bit 8, leaving only two.
    EXPECT_FALSE(stream.ReadAlignedBytes(bytes, 3));
    EXPECT_FALSE(stream.IgnoreBits(24));
    EXPECT_FALSE(stream.SetReadOffset(25));
    EXPECT_EQ(number, 0u);
    EXPECT_EQ(wide, 0u);
    EXPECT_EQ(real, 0.0f);
    EXPECT_EQ(address, UNASSIGNED_SYSTEM_ADDRESS);
    EXPECT_EQ(bytes[0], 0x11);
    EXPECT_EQ(bytes[3], 0x44);
    // Still 1 after eight refused calls, so a caller may try a smaller read from the same place.
    EXPECT_EQ(stream.GetReadOffset(), 1u);
    EXPECT_EQ(stream.GetNumberOfUnreadBits(), 23u);

    // Aligned blocks start at the next whole byte.
    ASSERT_TRUE(stream.ReadAlignedBytes(bytes, 2));
    // The seven bits left in AB are skipped, so the block starts with the second byte.
    EXPECT_EQ(bytes[0], 0xCD);
    EXPECT_EQ(bytes[1], 0xEF);
    EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
    bool bit = true;
    EXPECT_FALSE(stream.Read(bit));
    EXPECT_TRUE(bit);
}

TEST(RakNetBitStream, AlignedBlocksStreamsAndResetKeepTheirBits)
{
    BitStream stream;
    stream.Write1();
    const std::uint8_t block[] = {0x01, 0x02};
    stream.WriteAlignedBytes(block, sizeof(block));
    // The single bit is padded with seven zeros before the block: 1000 0000, then the two bytes as
    // they are.
    EXPECT_EQ(Bytes(stream), (std::vector<std::uint8_t>{0x80, 0x01, 0x02}));

    BitStream parameters;
    parameters.Write1();
    parameters.Write0();
    parameters.Write1();
    BitStream joined;
    joined.Write0();
    joined.Write(parameters);
    // Appending a stream adds the bits it holds, not its whole bytes: 0 and then 101 make 0101
    // 0000, four bits used.
    EXPECT_EQ(joined.GetNumberOfBitsUsed(), 4u);
    EXPECT_EQ(Bytes(joined), (std::vector<std::uint8_t>{0x50}));

    joined.Reset();
    EXPECT_EQ(joined.GetNumberOfBitsUsed(), 0u);
    joined.Write(std::uint8_t(0x0F));
    // Bits left over from before the reset would show up here, as 0x5F if the old 0x50 were merged
    // in.
    EXPECT_EQ(Bytes(joined), (std::vector<std::uint8_t>{0x0F}));
}

TEST(RakNetStringCompressor, RoundTripsTextsUpToTheLimit)
{
    // The literal is split because a hex escape takes as many hex digits as follow it; without the
    // break the "a" of "ana" would become part of \xB1.
    std::string utf8 = "Ma\xC3\xB1"
                       "ana \xE2\x82\xAC \xF0\x9F\x8E\xB5";
    std::string longest(StringCompressor::kMaximumTextBytes, 'x');
    // 37 is odd, so the steps run through all 256 byte values, zero included. The text therefore
    // survives only if its length is carried by the form and not by a terminator.
    for (std::size_t i = 0; i < longest.size(); ++i)
        longest[i] = char(i * 37);
    const std::string texts[] = {"", "__RPCNetworkInstantiate", utf8, longest};
    for (const std::string& text : texts)
    {
        BitStream stream;
        stream.Write1(); // the form need not start on a byte
        ASSERT_TRUE(StringCompressor::Encode(text, stream));
        stream.IgnoreBits(1);
        // Filled beforehand so that the empty text has to be stored, not merely left alone.
        std::string decoded = "unchanged";
        ASSERT_TRUE(StringCompressor::Decode(stream, decoded));
        EXPECT_EQ(decoded, text);
        EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
    }
}

TEST(RakNetStringCompressor, RefusesLongTextsAndDamagedForms)
{
    BitStream tooLong;
    EXPECT_FALSE(StringCompressor::Encode(std::string(StringCompressor::kMaximumTextBytes + 1, 'a'),
                                          tooLong));
    // The length is checked before anything is written, so a refused text leaves no partial form
    // in the stream.
    EXPECT_EQ(tooLong.GetNumberOfBitsUsed(), 0u);

    BitStream whole;
    ASSERT_TRUE(StringCompressor::Encode(std::string("hello world"), whole));
    const std::vector<std::uint8_t> bytes = whole.CopyData();
    std::string text = "unchanged";

    // Cut inside the code bits: the count passes the stream.
    BitStream truncated(bytes.data(), std::uint32_t(bytes.size() - 2));
    EXPECT_FALSE(StringCompressor::Decode(truncated, text));
    // A count that ends inside a code.
    std::vector<std::uint8_t> shortCount = bytes;
    // The form opens with a 32-bit count of code bits, high byte first, so byte 3 is its lowest.
    // One less cuts the final bit off the last character's code.
    shortCount[3] = std::uint8_t(shortCount[3] - 1);
    BitStream cut(shortCount.data(), std::uint32_t(shortCount.size()));
    EXPECT_FALSE(StringCompressor::Decode(cut, text));
    // A count only: no bits at all.
    const std::uint8_t countOnly[] = {0x00, 0x00, 0x00, 0x40};
    BitStream empty(countOnly, sizeof(countOnly));
    EXPECT_FALSE(StringCompressor::Decode(empty, text));
    EXPECT_EQ(text, "unchanged");

    // More than 4096 decoded bytes: the shortest code, repeated.
    BitStream space;
    ASSERT_TRUE(StringCompressor::Encode(std::string(" "), space));
    std::uint32_t spaceBits = 0;
    // Takes the form apart: first the count, which for one character is the length of its code,
    // then the code itself. spaceCode has room for 32 bits.
    ASSERT_TRUE(space.Read(spaceBits));
    ASSERT_GT(spaceBits, 0u);
    std::uint8_t spaceCode[4] = {};
    ASSERT_TRUE(space.ReadBits(spaceCode, spaceBits, false));
    BitStream flood;
    // The count agrees with the bits that follow, one code more than the limit, so the form is
    // sound apart from its length and the size limit is what must refuse it. The loop's <= writes
    // that extra code.
    const std::uint32_t count = spaceBits * (StringCompressor::kMaximumTextBytes + 1);
    flood.Write(count);
    for (std::uint32_t i = 0; i <= StringCompressor::kMaximumTextBytes; ++i)
        flood.WriteBits(spaceCode, spaceBits, false);
    EXPECT_FALSE(StringCompressor::Decode(flood, text));
    EXPECT_EQ(text, "unchanged");
}

TEST(RakNetBitStream, ValuesOfEveryWidthAtEveryOffsetReadBackAsWritten)
{
    // Every width of raw field (1 to 64 bits) after every bit offset 0-7.
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    // A xorshift generator with a constant seed, so a failure repeats on the next run. The seed
    // must not be zero, since zero would stay zero.
    auto next = [&seed]
    {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    for (std::uint32_t offset = 0; offset < 8; ++offset)
    {
        BitStream stream;
        for (std::uint32_t i = 0; i < offset; ++i)
            stream.Write1();
        std::vector<std::uint64_t> values;
        for (std::uint32_t width = 1; width <= 64; ++width)
        {
            // Width 64 is handled apart because shifting a 64-bit value by 64 is undefined. Width
            // 3 gives the mask 7.
            const std::uint64_t value = width == 64 ? next() : next() & ((1ull << width) - 1);
            values.push_back(value);
            std::uint8_t bytes[8];
            for (int b = 0; b < 8; ++b)
                bytes[b] = std::uint8_t(value >> (8 * b));
            stream.WriteBits(bytes, width);
        }
        // The widths add up to 2080 bits, a multiple of 8, so this value starts at the same bit
        // offset as the first field. It would come back wrong if a field before it had taken a bit
        // too many or too few.
        stream.Write(std::uint64_t(0xFEDCBA9876543210ull));
        ASSERT_TRUE(stream.IgnoreBits(offset));
        for (std::uint32_t width = 1; width <= 64; ++width)
        {
            std::uint8_t bytes[8] = {};
            ASSERT_TRUE(stream.ReadBits(bytes, width));
            std::uint64_t value = 0;
            // Rebuilds the value from the top byte down, the reverse of the split above. The
            // buffer starts at zero, so the bytes a narrow field does not reach add nothing.
            for (int b = 7; b >= 0; --b)
                value = (value << 8) | bytes[b];
            EXPECT_EQ(value, values[width - 1]) << "width " << width << " offset " << offset;
        }
        std::uint64_t tail = 0;
        ASSERT_TRUE(stream.Read(tail));
        EXPECT_EQ(tail, 0xFEDCBA9876543210ull);
        EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
    }
}
