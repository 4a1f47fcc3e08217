/*
 * Checks the NAT message writers and readers against stored hex fixtures. Each message is written
 * and compared byte for byte, or read from the fixture and compared field by field, so a writer
 * and a reader that share the same mistake still fail. Shortened input has to be refused by the
 * readers. Bytes and Loopback serve the tests as common helpers and keep no state.
 */
#include "Runtime/Networking/Nat/NatMessages.h"
#include "tests/Support/HexFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
std::vector<std::uint8_t> Bytes(const RakNet::BitStream& stream)
{
    // The used bytes are counted rounded up, so a last byte that is only partly filled with bits
    // is compared as well.
    return std::vector<std::uint8_t>(stream.GetData(),
                                     stream.GetData() + stream.GetNumberOfBytesUsed());
}

RakNet::SystemAddress Loopback(std::uint16_t port)
{
    RakNet::SystemAddress address;
    address.FromStringAndPort("127.0.0.1", port);
    return address;
}
} // namespace

using namespace Orvix::Nat;

TEST(NatMessages, RelayRequestAndAnswersMatchTheFixtures)
{
    RakNet::BitStream request;
    WriteRelayRequest(request);
    EXPECT_EQ(ReadHexFixture("Fixtures/relay_request.hex"), Bytes(request));

    for (const auto& [file, port] : {std::pair{"Fixtures/relay_answer_10750.hex", 10750},
                                     std::pair{"Fixtures/relay_answer_0.hex", 0}})
    {
        const std::vector<std::uint8_t> fixture = ReadHexFixture(file);
        // The starting values differ from what the fixtures hold, so a reader that leaves them
        // untouched is noticed.
        std::int32_t version = -1;
        std::uint16_t readPort = 1;
        ASSERT_TRUE(
            ReadRelayAnswer(fixture.data(), std::uint32_t(fixture.size()), version, readPort))
            << file;
        EXPECT_EQ(2, version);
        EXPECT_EQ(port, readPort);
        RakNet::BitStream answer;
        WriteRelayAnswer(answer, 2, std::uint16_t(port));
        EXPECT_EQ(fixture, Bytes(answer)) << file;
        // Without its port the answer is not read.
        version = 7;
        // Five bytes hold the identifier and the 32-bit version, but not the port. The version
        // must stay 7: nothing is handed out unless the whole answer could be read.
        EXPECT_FALSE(ReadRelayAnswer(fixture.data(), 5, version, readPort));
        EXPECT_EQ(7, version);
    }
}

TEST(NatMessages, ProxiedClientInitsMatchTheFixturesBitForBit)
{
    struct Case
    {
        const char* file;
        bool hasPassword;
        const char* password;
        bool useNat;
    };
    // The two cases set the password and NAT flags in opposite ways, so a swapped order of the
    // flags cannot go unnoticed.
    for (const Case& c : {Case{"Fixtures/proxied_client_init_password.hex", true, "secret", false},
                          Case{"Fixtures/proxied_client_init_plain.hex", false, "", true}})
    {
        ProxiedClientInit init;
        init.server = Loopback(25000);
        init.hasPassword = c.hasPassword;
        init.password = c.password;
        init.useNat = c.useNat;
        RakNet::BitStream stream;
        WriteProxiedClientInit(stream, init);
        const std::vector<std::uint8_t> fixture = ReadHexFixture(c.file);
        EXPECT_EQ(fixture, Bytes(stream)) << c.file;

        ProxiedClientInit read;
        // Reads the fixture and not the stream just written, which keeps this check independent of
        // the writer.
        ASSERT_TRUE(ReadProxiedClientInit(fixture.data(), std::uint32_t(fixture.size()), read));
        EXPECT_EQ(Loopback(25000), read.server);
        EXPECT_EQ(c.hasPassword, read.hasPassword);
        EXPECT_EQ(c.password, read.password);
        EXPECT_EQ(c.useNat, read.useNat);
        // Every cut is a failed read.
        for (std::uint32_t length = 0; length < fixture.size(); ++length)
            EXPECT_FALSE(ReadProxiedClientInit(fixture.data(), length, read)) << length;
    }
    // A length beyond the message is refused before anything is reserved.
    std::vector<std::uint8_t> huge = ReadHexFixture("Fixtures/proxied_client_init_password.hex");
    huge[11] = 0xFF;
    ProxiedClientInit read;
    EXPECT_FALSE(ReadProxiedClientInit(huge.data(), std::uint32_t(huge.size()), read));
}

TEST(NatMessages, RelayedMessagesFindTheirInnerIdentifier)
{
    struct Case
    {
        const char* file;
        std::uint8_t inner;
    };
    for (const Case& c : {Case{"Fixtures/relayed_client_init.hex", 131},
                          Case{"Fixtures/relayed_timestamped_state.hex", 127}})
    {
        const std::vector<std::uint8_t> fixture = ReadHexFixture(c.file);
        RelayedMessage message;
        ASSERT_TRUE(ReadRelayedMessage(fixture.data(), std::uint32_t(fixture.size()), message));
        EXPECT_EQ(Loopback(40001), message.client);
        // The relay header takes 7 bytes: 1 for the identifier, 4 for the address and 2 for the
        // port. The offset stays 7 for the time-stamped message too, where the inner message
        // begins with its stamp.
        EXPECT_EQ(7u, message.innerOffset);
        EXPECT_EQ(c.inner, message.innerIdentifier) << c.file;
        RakNet::BitStream header;
        WriteRelayedMessageHeader(header, Loopback(40001));
        // Only the header is compared, since the relayed message follows it unchanged.
        EXPECT_EQ(std::vector<std::uint8_t>(fixture.begin(), fixture.begin() + 7), Bytes(header));
    }
    const std::vector<std::uint8_t> stamped =
        ReadHexFixture("Fixtures/relayed_timestamped_state.hex");
    RelayedMessage message;
    // Shorter than 8 bytes, or a time stamp without the identifier after it.
    EXPECT_FALSE(ReadRelayedMessage(stamped.data(), 7, message));
    // In the stamped fixture the stamp's identifier is byte 7, the 8-byte time takes bytes 8 to
    // 15, and the real identifier is byte 16. Sixteen bytes therefore end just before it, and 17
    // are the shortest that can be read.
    EXPECT_FALSE(ReadRelayedMessage(stamped.data(), 16, message));
    EXPECT_TRUE(ReadRelayedMessage(stamped.data(), 17, message));
}

TEST(NatMessages, ConnectionTestRequestAndNatTypes)
{
    const std::vector<std::uint8_t> fixture =
        ReadHexFixture("Fixtures/connection_test_request_40001.hex");
    RakNet::BitStream request;
    WriteConnectionTestRequest(request, 40001);
    EXPECT_EQ(fixture, Bytes(request));
    std::int32_t port = 0;
    ASSERT_TRUE(ReadConnectionTestRequest(fixture.data(), std::uint32_t(fixture.size()), port));
    EXPECT_EQ(40001, port);
    // Four bytes cannot hold the identifier together with a 32-bit port.
    EXPECT_FALSE(ReadConnectionTestRequest(fixture.data(), 4, port));

    // Types 0 to 4 each have a result of their own. The values 5, 7 and 255 stand for those beyond
    // them and give -2, so an unexpected byte from the network still has a defined result.
    const std::pair<std::uint8_t, std::int32_t> types[] = {{0, 2}, {1, 7},  {2, 8},  {3, 5},
                                                           {4, 6}, {5, -2}, {7, -2}, {255, -2}};
    for (const auto& [type, result] : types)
        EXPECT_EQ(result, ResultFromNatType(type)) << int(type);
}
