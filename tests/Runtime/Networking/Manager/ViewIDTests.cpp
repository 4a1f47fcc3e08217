/*
 * Tests how view IDs are packed into bits and how batches of allocated IDs are traced to their
 * owners. An ID picks the shortest form it fits, 16 or 32 bits, and one that is too large writes
 * nothing and reports an error. A failed read leaves an empty ID. The allocator tests use the same
 * ID, 149, on a server and on a client, because the two answer differently for a batch they have
 * no record of.
 */
#include "Platform/RakNet/BitStream.h"
#include "Runtime/Networking/Manager/NetworkViewID.h"
#include "Runtime/Networking/Manager/NetworkViewIDAllocator.h"
#include "tests/Runtime/Networking/Manager/NetworkLogCapture.h"
#include "tests/Support/HexFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
// The allocated pair sits on either side of a size limit: 16383 is the last to fit 16 bits and
// 16384 needs 32. With the scene pair the total is 16 + 32 + 16 + 32 = 96 bits, twelve whole bytes
// without padding. The fixture has the IDs in this order.
const NetworkViewID kFixtureIDs[] = {
    NetworkViewID::Scene(15, 1023),
    NetworkViewID::Scene(0, 1024),
    NetworkViewID::Allocated(16383),
    NetworkViewID::Allocated(16384),
};
} // namespace

TEST(NetworkViewID, CompressedFormsMatchTheFixtureBitForBit)
{
    RakNet::BitStream stream;
    for (const NetworkViewID& id : kFixtureIDs)
        EXPECT_TRUE(id.Write(stream));
    EXPECT_EQ(ReadHexFixture("Fixtures/view_ids.hex"), stream.CopyData());
    EXPECT_EQ(96u, stream.GetNumberOfBitsUsed());

    const std::vector<std::uint8_t> bytes = ReadHexFixture("Fixtures/view_ids.hex");
    RakNet::BitStream input(bytes.data(), std::uint32_t(bytes.size()));
    for (const NetworkViewID& expected : kFixtureIDs)
    {
        NetworkViewID read;
        ASSERT_TRUE(NetworkViewID::Read(input, read));
        EXPECT_EQ(expected, read) << expected.ToString() << " read as " << read.ToString();
    }
    EXPECT_EQ(0u, input.GetNumberOfUnreadBits());
}

TEST(NetworkViewID, ShortOrUnreadableStreamsFail)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::uint32_t bits;
    };
    // The first two cases stop one bit short of their form: 15 bits of 16, and 31 of 32.
    const Case cases[] = {
        {"15 bits left", {0x7F, 0xFE}, 15},
        {"32-bit form with 29 bits after its first two", {0xA0, 0x08, 0x00, 0x00}, 31},
        // 1 1: the 64-bit form, whose fields cannot be read; a long stream
        // behind it must not make it pass.
        {"64-bit form", std::vector<std::uint8_t>(8, 0xC0), 64},
    };
    for (const Case& c : cases)
    {
        RakNet::BitStream stream;
        stream.WriteBits(c.bytes.data(), c.bits, false);
        // Starting from a filled ID shows that a failed read empties it instead of leaving the old
        // value.
        NetworkViewID read = NetworkViewID::Allocated(7);
        EXPECT_FALSE(NetworkViewID::Read(stream, read)) << c.name;
        EXPECT_TRUE(read.IsEmpty()) << c.name;
    }
}

TEST(NetworkViewID, TooLargeIDsFailTheirWriteWithAReport)
{
    NetworkLogCapture log;
    // Each ID is one past a limit: 2 to the power 29 for allocated IDs, 2 to the power 14 for
    // scene IDs and 2 to the power 15 for level prefixes.
    const NetworkViewID tooLarge[] = {NetworkViewID::Allocated(536870912),
                                      NetworkViewID::Scene(0, 16384),
                                      NetworkViewID::Scene(32768, 5)};
    for (const NetworkViewID& id : tooLarge)
    {
        RakNet::BitStream stream;
        EXPECT_FALSE(id.Write(stream)) << id.ToString();
        EXPECT_EQ(0u, stream.GetNumberOfBitsUsed());
    }
    EXPECT_EQ(3, log.Count("View ID too large to be sent"));
    RakNet::BitStream stream;
    EXPECT_TRUE(NetworkViewID::Allocated(536870911).Write(stream));
    EXPECT_EQ(32u, stream.GetNumberOfBitsUsed());
}

TEST(NetworkViewID, TextFormsAndEquality)
{
    EXPECT_EQ("SceneID: 12 Level Prefix: 3", NetworkViewID::Scene(3, 12).ToString());
    EXPECT_EQ("AllocatedID: 149", NetworkViewID::Allocated(149).ToString());
    EXPECT_EQ("AllocatedID: 0", NetworkViewID().ToString());
    EXPECT_TRUE(NetworkViewID().IsEmpty());
    EXPECT_NE(NetworkViewID::Scene(0, 5), NetworkViewID::Allocated(5));
    EXPECT_NE(NetworkViewID::Scene(1, 5), NetworkViewID::Scene(2, 5));
}

TEST(NetworkViewIDAllocator, OwnersOnAServerAndOnAClient)
{
    const NetworkViewID id149 = NetworkViewID::Allocated(149);
    NetworkViewIDAllocator server;
    // With 50 IDs to a batch, ID 149 falls in batch 149 / 50 = 2. Batches are numbered in the
    // order they are handed out, so its owner is -1 until the third call gives batch 2 to player
    // 3.
    server.ResetAllocator(50, 100, 0, 0);
    EXPECT_EQ(0u, server.AllocateBatch(1));
    EXPECT_EQ(1u, server.AllocateBatch(1));
    EXPECT_EQ(-1, server.FindViewIDOwner(id149));
    EXPECT_EQ(2u, server.AllocateBatch(3));
    EXPECT_EQ(3, server.FindViewIDOwner(id149));
    EXPECT_TRUE(server.IsAllocatedTo(id149, 3));
    EXPECT_FALSE(server.IsAllocatedTo(id149, 1));
    // The number 149 alone is not enough: a scene ID never matches the batch, and its owner is 0.
    EXPECT_FALSE(server.IsAllocatedTo(NetworkViewID::Scene(0, 149), 3));
    EXPECT_EQ(0, server.FindViewIDOwner(NetworkViewID::Scene(4, 1)));

    NetworkViewIDAllocator client;
    client.ResetAllocator(50, 100, 0, 5);
    client.AddBatch(0);
    client.AddBatch(1);
    // Batch 2 was not added here, so the client answers 0 for ID 149. ID 99 lies in batch 1, its
    // own, and gives 5.
    EXPECT_EQ(0, client.FindViewIDOwner(id149));
    EXPECT_EQ(5, client.FindViewIDOwner(NetworkViewID::Allocated(99)));
    ASSERT_EQ(2u, client.GetAvailableRanges().size());
    // A range is a first ID and a count: batch 1 starts at 50 and holds 50 IDs.
    EXPECT_EQ(50u, client.GetAvailableRanges()[1].first);
    EXPECT_EQ(50u, client.GetAvailableRanges()[1].second);

    client.ResetAllocator(0, 100, 0, 5);
    client.AddBatch(0);
    // Batch 0 belongs to this client, hence the owner 5, although the table of batch owners stays
    // empty.
    EXPECT_EQ(5, client.FindViewIDOwner(id149)) << "batch size 0 puts every ID in batch 0";
    EXPECT_TRUE(client.GetBatchOwners().empty());
}
