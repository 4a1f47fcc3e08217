/*
 * Tests the packer that writes or reads a state record through the same Pack calls, the last
 * constructor argument choosing the direction. A plain packer works on a bit stream alone. A delta
 * packer also takes the previous state as its base and fills a new state, which then serves as the
 * base for the next message. Ints and floats are preceded by a changed bit in delta mode, and
 * unchanged ones are taken from the base, so both ends need equal bases and the same order of
 * calls.
 */
#include "Platform/RakNet/BitStream.h"
#include "Runtime/Networking/Manager/NetworkStatePacker.h"
#include "tests/Runtime/Networking/Manager/NetworkLogCapture.h"
#include "tests/Support/HexFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// Builds a base state by hand, the int in bytes 0 to 3 and the float in bytes 4 to 7. That is the
// order in which the delta tests call PackInt and PackFloat, and it has to stay so.
std::vector<std::uint8_t> IntFloatRecord(std::int32_t i, float f)
{
    std::vector<std::uint8_t> record(8);
    std::memcpy(record.data(), &i, 4);
    std::memcpy(record.data() + 4, &f, 4);
    return record;
}
} // namespace

TEST(NetworkStatePacker, PlainRecordMatchesTheFixtureAndReadsBack)
{
    RakNet::BitStream stream;
    {
        NetworkStatePacker packer(stream, false);
        std::int32_t i = 0x01020304;
        bool b = true;
        float f = 1.0f;
        std::uint8_t byte = 0xAB;
        NetworkViewID id = NetworkViewID::Allocated(5);
        packer.PackInt(i);
        packer.PackBool(b);
        packer.PackFloat(f, 0.5f);
        packer.PackByte(byte);
        packer.PackViewID(id);
        EXPECT_TRUE(packer.HasChanged());
        EXPECT_TRUE(packer.IsOk());
    }
    const std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/packer_plain.hex");
    EXPECT_EQ(fixture, stream.CopyData());

    RakNet::BitStream input(fixture.data(), std::uint32_t(fixture.size()));
    // The reader repeats the writer's calls in the same order. The bool takes a single bit, so the
    // float behind it does not start on a byte boundary.
    NetworkStatePacker reader(input, true);
    std::int32_t i = 0;
    bool b = false;
    float f = 0.0f;
    std::uint8_t byte = 0;
    NetworkViewID id;
    reader.PackInt(i);
    reader.PackBool(b);
    reader.PackFloat(f, 0.5f);
    reader.PackByte(byte);
    reader.PackViewID(id);
    EXPECT_TRUE(reader.IsOk());
    EXPECT_EQ(0x01020304, i);
    EXPECT_TRUE(b);
    EXPECT_EQ(1.0f, f);
    EXPECT_EQ(0xAB, byte);
    EXPECT_EQ(NetworkViewID::Allocated(5), id);

    // A further read runs past the end: not ok, the value 0.
    std::int32_t past = 9;
    // The stream was copied out in whole bytes, so at most seven padding bits follow the last
    // field, too few for a 32-bit int.
    reader.PackInt(past);
    EXPECT_FALSE(reader.IsOk());
    EXPECT_EQ(0, past);
}

TEST(NetworkStatePacker, DeltaRecordMatchesTheFixturesBothWays)
{
    const std::vector<std::uint8_t> previous = IntFloatRecord(5, 1.0f);
    RakNet::BitStream stream;
    std::vector<std::uint8_t> state;
    NetworkStatePacker writer(stream, &state, previous.data(), previous.size(), false);
    // The int equals its base and costs one 0 bit. The float is 0.2 away from its base of 1.0,
    // beyond the threshold of 0.05, so a 1 bit and its 32 bits follow: 34 bits in all.
    std::int32_t i = 5;
    float f = 1.2f;
    writer.PackInt(i);
    writer.PackFloat(f, 0.05f);
    EXPECT_TRUE(writer.HasChanged());
    EXPECT_EQ(ReadHexFixture("Fixtures/packer_delta.hex"), stream.CopyData());
    EXPECT_EQ(ReadHexFixture("Fixtures/packer_delta_state.hex"), state);

    const std::vector<std::uint8_t> message = ReadHexFixture("Fixtures/packer_delta.hex");
    RakNet::BitStream input(message.data(), std::uint32_t(message.size()));
    std::vector<std::uint8_t> received;
    // The message carries no value for the int; the reader gets the 5 from its own previous state
    // and still stores it in the received one.
    NetworkStatePacker reader(input, &received, previous.data(), previous.size(), true);
    std::int32_t ri = 0;
    float rf = 0.0f;
    reader.PackInt(ri);
    reader.PackFloat(rf, 0.05f);
    EXPECT_TRUE(reader.IsOk());
    EXPECT_EQ(5, ri);
    EXPECT_EQ(1.2f, rf);
    EXPECT_EQ(ReadHexFixture("Fixtures/packer_delta_state.hex"), received);
}

TEST(NetworkStatePacker, SameIntegerAgainCostsOneBitAndKeepsTheState)
{
    RakNet::BitStream first;
    std::vector<std::uint8_t> state;
    // The value must not be 0, which would equal the empty base. As it differs, one changed bit
    // and 32 value bits are written, 33 together.
    std::int32_t value = 0x7A;
    NetworkStatePacker(first, &state, nullptr, 0, false).PackInt(value);
    EXPECT_EQ(33u, first.GetNumberOfBitsUsed()) << "an empty base counts as 0";

    RakNet::BitStream second;
    std::vector<std::uint8_t> next;
    NetworkStatePacker packer(second, &next, state.data(), state.size(), false);
    packer.PackInt(value);
    EXPECT_EQ(1u, second.GetNumberOfBitsUsed());
    EXPECT_EQ(0x00, second.CopyData()[0]);
    EXPECT_FALSE(packer.HasChanged());
    // An unchanged value is still stored in the new state, so that state is complete and can be
    // the next base.
    EXPECT_EQ(state, next);
}

TEST(NetworkStatePacker, FloatDriftIsSentOnceItPassesTheThreshold)
{
    std::vector<std::uint8_t> state(4, 0);
    float value = 0.0f;
    int sentAt = -1;
    for (int message = 1; message <= 10 && sentAt < 0; ++message)
    {
        // The value creeps up by 0.01 while the base stays 0. After five messages the drift has
        // not passed 0.05; the sixth, at about 0.06, does and is sent. If the state took over
        // unsent values, each difference would be 0.01 and nothing would ever go out.
        value += 0.01f;
        RakNet::BitStream stream;
        std::vector<std::uint8_t> next;
        NetworkStatePacker packer(stream, &next, state.data(), state.size(), false);
        // PackFloat gets a copy, so the running sum is not touched by the call.
        float sent = value;
        packer.PackFloat(sent, 0.05f);
        if (packer.HasChanged())
            sentAt = message;
        else
            EXPECT_EQ(state, next) << "the base value stays, so drift accumulates";
        state = next;
    }
    EXPECT_EQ(6, sentAt);
    float stored = 0.0f;
    std::memcpy(&stored, state.data(), 4);
    EXPECT_FLOAT_EQ(0.06f, stored);
}

TEST(NetworkStatePacker, BoolCostsOneBitWithAndWithoutDelta)
{
    for (bool delta : {false, true})
    {
        const std::vector<std::uint8_t> previous = {1};
        RakNet::BitStream stream;
        std::vector<std::uint8_t> state;
        bool value = true;
        if (delta)
        {
            NetworkStatePacker packer(stream, &state, previous.data(), previous.size(), false);
            // The value equals the base, yet the bit is 1. It is therefore the bool itself and not
            // a changed bit, which would be 0 here.
            packer.PackBool(value);
            EXPECT_FALSE(packer.HasChanged()) << "the same value as the base";
            EXPECT_EQ(previous, state);
        }
        else
        {
            NetworkStatePacker(stream, false).PackBool(value);
        }
        EXPECT_EQ(1u, stream.GetNumberOfBitsUsed()) << "delta " << delta;
        EXPECT_EQ(0x80, stream.CopyData()[0]);
    }
}

TEST(NetworkStatePacker, CutDeltaMessageKeepsPreviousValuesAndIsNotOk)
{
    const std::vector<std::uint8_t> previous = IntFloatRecord(5, 1.0f);
    // Only the int's changed bit and 8 of its 32 bits arrive.
    RakNet::BitStream input;
    input.Write1();
    input.Write(std::uint8_t(0x12));
    std::vector<std::uint8_t> state;
    // The changed bit announces an int that cannot be read whole, so the base value 5 is used; the
    // float falls back to 1.0 as well. The new state ends up equal to the previous one rather than
    // holding a partly read number.
    NetworkStatePacker reader(input, &state, previous.data(), previous.size(), true);
    std::int32_t i = 0;
    float f = 0.0f;
    reader.PackInt(i);
    reader.PackFloat(f, 0.0f);
    EXPECT_FALSE(reader.IsOk());
    EXPECT_EQ(5, i);
    EXPECT_EQ(1.0f, f);
    EXPECT_EQ(previous, state);
}

TEST(NetworkStatePacker, ByteBlocksWholeOrShiftedAndFailedViewIDWrites)
{
    std::uint8_t block[3] = {0xDE, 0xAD, 0xBE};
    RakNet::BitStream aligned;
    NetworkStatePacker(aligned, false).PackBytes(block, 3);
    EXPECT_EQ((std::vector<std::uint8_t>{0xDE, 0xAD, 0xBE}), aligned.CopyData());

    RakNet::BitStream shifted;
    shifted.Write1();
    NetworkStatePacker(shifted, false).PackBytes(block, 3);
    // The leading 1 pushes the block along by one bit: 1 and the top seven bits of DE give EF, and
    // the last bit of BE ends up alone in a fourth byte, 25 bits in all.
    EXPECT_EQ((std::vector<std::uint8_t>{0xEF, 0x56, 0xDF, 0x00}), shifted.CopyData());
    std::uint8_t back[3] = {};
    // The bit written ahead of the block has to be skipped, or the block would be read one bit
    // early.
    shifted.IgnoreBits(1);
    NetworkStatePacker reader(shifted, true);
    reader.PackBytes(back, 3);
    EXPECT_TRUE(reader.IsOk());
    EXPECT_EQ(0, std::memcmp(block, back, 3));

    NetworkLogCapture log;
    RakNet::BitStream stream;
    NetworkStatePacker packer(stream, false);
    // 536870912 is 2 to the power 29, one past the largest allocated ID that can be written. The
    // failed write shows in IsOk.
    NetworkViewID tooLarge = NetworkViewID::Allocated(536870912);
    packer.PackViewID(tooLarge);
    EXPECT_FALSE(packer.IsOk());
}
