// Remote procedure calls between two peers, plug-ins, and the queues
// between the network thread and its callers.
#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/Peer.h"
#include "tests/Platform/RakNet/PeerTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace RakNet;
using namespace raknet_test;

namespace
{
// Holds copies of what one call delivered, so a test can still inspect the values after the
// procedure has returned.
struct CallRecord
{
    int calls = 0;
    std::vector<std::uint8_t> input;
    std::uint32_t bits = 0;
    SystemAddress sender;
    Peer* recipient = nullptr;
    std::uint64_t timestamp = 0;
    bool hasTimestamp = false;
    std::string name;
};
// Kept at file scope because RecordCall is a plain function that gets only the call's parameters
// and so has no other way to reach the test. SetUp resets it.
CallRecord s_Record;

void RecordCall(RpcParameters* parameters)
{
    ++s_Record.calls;
    // The bit count is rounded up to whole bytes: 37 bits give (37 + 7) / 8 = 5 bytes, and 0 bits
    // give an empty vector.
    s_Record.input.assign(parameters->input,
                          parameters->input + (parameters->numberOfBitsOfData + 7) / 8);
    s_Record.bits = parameters->numberOfBitsOfData;
    s_Record.sender = parameters->sender;
    s_Record.recipient = parameters->recipient;
    s_Record.timestamp = parameters->remoteTimestamp;
    s_Record.hasTimestamp = parameters->hasRemoteTimestamp;
    s_Record.name = parameters->functionName;
}

// 37 bits: 0x12345678 then 10110.
BitStream ThirtySevenBits()
{
    BitStream parameters;
    parameters.Write(std::uint32_t(0x12345678));
    // The five bits fill the fifth byte from its top, so 10110 followed by three zero bits reads
    // back as 0xB0.
    for (bool bit : {true, false, true, true, false})
        parameters.Write(bit);
    return parameters;
}

class RemoteCalls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The record outlives each fixture, so without this reset the counts from an earlier test
        // would carry over.
        s_Record = CallRecord();
        server = StartPeer();
        client = StartPeer();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can rely on a
        // connected pair.
        ASSERT_TRUE(ConnectPair(*client, *server));
        serverAddress = LoopbackAddress(PortOf(*server));
        // Only the server knows the name, so in these tests calls travel from client to server.
        server->RegisterAsRemoteProcedureCall("__RPCRecord", RecordCall);
    }

    PeerPtr server;
    PeerPtr client;
    SystemAddress serverAddress;
};
} // namespace

TEST_F(RemoteCalls, ProcedureReceivesParameterBitsSenderAndTimeStampExactly)
{
    const BitStream parameters = ThirtySevenBits();
    const std::uint64_t stamp = 0x0123456789ABCDEFull;
    // The length is given in bits, not bytes. The stamp goes by pointer, and the next test leaves
    // it out to get a call without a time stamp.
    ASSERT_TRUE(client->Rpc("__RPCRecord", parameters.GetData(), 37, HIGH_PRIORITY,
                            RELIABLE_ORDERED, 0, serverAddress, false, &stamp));
    // Receive runs the call and returns nothing for it.
    EXPECT_TRUE(Drain(*server, 200).empty());
    ASSERT_EQ(s_Record.calls, 1);
    EXPECT_EQ(s_Record.bits, 37u);
    EXPECT_EQ(s_Record.input, (std::vector<std::uint8_t>{0x12, 0x34, 0x56, 0x78, 0xB0}));
    EXPECT_EQ(s_Record.sender, LoopbackAddress(PortOf(*client)));
    EXPECT_EQ(s_Record.recipient, server.get());
    EXPECT_TRUE(s_Record.hasTimestamp);
    EXPECT_EQ(s_Record.timestamp, stamp);
    EXPECT_EQ(s_Record.name, "__RPCRecord");
}

TEST_F(RemoteCalls, ReceiveIgnoreRpcReturnsTheCallForHandleRpcPacket)
{
    const BitStream parameters = ThirtySevenBits();
    ASSERT_TRUE(client->Rpc("__RPCRecord", parameters.GetData(), 37, HIGH_PRIORITY,
                            RELIABLE_ORDERED, 0, serverAddress, false));
    Received call;
    // The final true makes the wait hand the call back as an ID_RPC packet instead of running it,
    // so the count is still 0 until HandleRpcPacket is called.
    ASSERT_TRUE(WaitFor(
        *server, [](const Received&) { return true; }, &call, 3000, nullptr, true));
    EXPECT_EQ(call.identifier, ID_RPC);
    EXPECT_EQ(s_Record.calls, 0);
    // A null result means the procedure ran; otherwise the result is the error text.
    EXPECT_EQ(
        server->HandleRpcPacket(call.bytes.data(), std::uint32_t(call.bytes.size()), call.address),
        nullptr);
    EXPECT_EQ(s_Record.calls, 1);
    EXPECT_FALSE(s_Record.hasTimestamp);
    EXPECT_EQ(s_Record.sender, LoopbackAddress(PortOf(*client)));
    EXPECT_EQ(s_Record.input, (std::vector<std::uint8_t>{0x12, 0x34, 0x56, 0x78, 0xB0}));

    // The same bytes are handled again after the name is removed. The name is looked up for each
    // call, so this one fails and the count stays at 1.
    server->UnregisterAsRemoteProcedureCall("__RPCRecord");
    const char* error =
        server->HandleRpcPacket(call.bytes.data(), std::uint32_t(call.bytes.size()), call.address);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error, "unknown remote procedure '__RPCRecord'");
    EXPECT_EQ(s_Record.calls, 1);
}

TEST_F(RemoteCalls, UnknownAndMalformedCallsAreRefusedWithOneReport)
{
    // Must exist before the refused calls arrive, because their reports are counted from it at the
    // end.
    ErrorCapture errors;
    BitStream call;
    ASSERT_TRUE(
        Peer::WriteRemoteCall(call, "__RPCRecord", ThirtySevenBits().GetData(), 37, nullptr));
    const std::vector<std::uint8_t> whole = call.CopyData();
    const SystemAddress sender = LoopbackAddress(PortOf(*client));
    // Cut: the bit count passes the message; and a name that cannot decode.
    std::vector<std::uint8_t> cut(whole.begin(), whole.end() - 2);
    // Byte 0 holds the identifier, so damaging bytes 1 and 2 still leaves a packet recognised as a
    // remote call.
    std::vector<std::uint8_t> badName = whole;
    badName[1] = 0xFF;
    badName[2] = 0xFF;
    for (const auto& bytes : {cut, badName})
    {
        const char* error =
            server->HandleRpcPacket(bytes.data(), std::uint32_t(bytes.size()), sender);
        ASSERT_NE(error, nullptr);
        EXPECT_STREQ(error, "malformed remote procedure call");
    }
    EXPECT_EQ(s_Record.calls, 0);

    // Over the wire each is refused on the way through Receive, with one
    // report, and no procedure runs.
    ASSERT_TRUE(client->Rpc("__RPCNobody", nullptr, 0, HIGH_PRIORITY, RELIABLE_ORDERED, 0,
                            serverAddress, false));
    // Send passes the damaged bytes through as they are, whereas Rpc would build a well-formed
    // call.
    for (const auto& bytes : {cut, badName})
        ASSERT_TRUE(client->Send(bytes.data(), std::uint32_t(bytes.size()), HIGH_PRIORITY,
                                 RELIABLE_ORDERED, 0, serverAddress, false));
    EXPECT_TRUE(Drain(*server, 200).empty());
    EXPECT_EQ(s_Record.calls, 0);
    int unknown = 0, malformed = 0;
    for (const std::string& message : errors.Messages())
    {
        unknown += message == "unknown remote procedure '__RPCNobody'" ? 1 : 0;
        malformed += message == "malformed remote procedure call" ? 1 : 0;
    }
    EXPECT_EQ(unknown, 1);
    // Only the two calls sent over the wire count here. The direct HandleRpcPacket calls above
    // returned the same text without reporting it, or the total would be 4.
    EXPECT_EQ(malformed, 2);

    // The undamaged message still runs, so the refusals came from the damage and left the
    // registration intact.
    EXPECT_EQ(server->HandleRpcPacket(whole.data(), std::uint32_t(whole.size()), sender), nullptr);
    EXPECT_EQ(s_Record.calls, 1);
}

TEST_F(RemoteCalls, RemoteCallWrittenBehindAPrefixRunsWhenStrippedAndHandled)
{
    BitStream relayed;
    // Seven prefix bytes occupy indexes 0 to 6. WriteRemoteCall appends behind them, which puts
    // ID_RPC at index 7.
    for (std::uint8_t byte : {134, 1, 2, 3, 4, 5, 6})
        relayed.Write(byte);
    const BitStream parameters = ThirtySevenBits();
    const std::uint64_t stamp = 42;
    ASSERT_TRUE(Peer::WriteRemoteCall(relayed, "__RPCRecord", parameters.GetData(), 37, &stamp));
    const std::vector<std::uint8_t> bytes = relayed.CopyData();
    ASSERT_EQ(bytes[7], ID_RPC);
    // Both the pointer and the size must drop the prefix. The recorded sender is whatever address
    // is passed here, not one read from the message.
    EXPECT_EQ(server->HandleRpcPacket(bytes.data() + 7, std::uint32_t(bytes.size() - 7),
                                      LoopbackAddress(1234)),
              nullptr);
    ASSERT_EQ(s_Record.calls, 1);
    EXPECT_EQ(s_Record.timestamp, 42u);
    EXPECT_EQ(s_Record.sender, LoopbackAddress(1234));
    EXPECT_EQ(s_Record.input, (std::vector<std::uint8_t>{0x12, 0x34, 0x56, 0x78, 0xB0}));
}

namespace
{
// Counts the callbacks a peer makes and takes one chosen identifier out of the packet stream.
class CountingPlugin : public PluginInterface
{
public:
    void OnAttach(Peer&) override { ++attached; }
    void OnDetach(Peer&) override { ++detached; }
    void Update(Peer&) override { ++updates; }
    bool OnReceive(Peer&, Packet& packet) override
    {
        ++offered;
        // True consumes the packet, so Receive does not return it; false lets it through. Either
        // way it has already been counted as offered.
        return packet.data[0] == consumeIdentifier;
    }
    void OnNewConnection(Peer&, const SystemAddress&, Guid guid, bool isIncoming) override
    {
        newGuid = guid;
        newIncoming = isIncoming;
        ++newConnections;
    }
    void OnClosedConnection(Peer&, const SystemAddress&, Guid) override { ++closedConnections; }

    int attached = 0, detached = 0, updates = 0, offered = 0, newConnections = 0,
        closedConnections = 0;
    bool newIncoming = false;
    Guid newGuid;
    std::uint8_t consumeIdentifier = 200;
};
} // namespace

TEST(RakNetPlugins, SeeConnectionsAndPacketsAndMayConsumeThem)
{
    PeerPtr server = StartPeer();
    PeerPtr client = StartPeer();
    CountingPlugin plugin;
    server->AttachPlugin(&plugin);
    // Attaching the same plug-in twice has no second effect, so OnAttach runs once.
    server->AttachPlugin(&plugin);
    EXPECT_EQ(plugin.attached, 1);
    ASSERT_TRUE(ConnectPair(*client, *server));
    EXPECT_EQ(plugin.newConnections, 1);
    EXPECT_TRUE(plugin.newIncoming);
    EXPECT_EQ(plugin.newGuid, client->GetMyGuid());
    EXPECT_GT(plugin.updates, 0);

    const SystemAddress serverAddress = LoopbackAddress(PortOf(*server));
    const std::uint8_t consumed[] = {200};
    const std::uint8_t returned[] = {201};
    ASSERT_TRUE(
        client->Send(consumed, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, serverAddress, false));
    ASSERT_TRUE(
        client->Send(returned, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, serverAddress, false));
    std::vector<Received> seen;
    ASSERT_TRUE(WaitForIdentifier(*server, 201, nullptr, 3000, &seen));
    // Both messages use the same ordered channel, so 200 was handled before 201 arrived. Its
    // absence from the list means it was consumed, not that it was late.
    EXPECT_EQ(seen.size(), 1u);

    client->CloseConnection(serverAddress, true);
    ASSERT_TRUE(WaitForIdentifier(*server, ID_DISCONNECTION_NOTIFICATION));
    EXPECT_EQ(plugin.closedConnections, 1);
    server->DetachPlugin(&plugin);
    EXPECT_EQ(plugin.detached, 1);
    // Reconnecting gives the server fresh traffic, so an unchanged count shows that a detached
    // plug-in is no longer offered packets.
    const int offered = plugin.offered;
    ASSERT_TRUE(ConnectPair(*client, *server));
    EXPECT_EQ(plugin.offered, offered);
}

// Guards the command queue (callers to the network thread) and the packet
// queue (network thread to Receive): a sender thread and the receiving main
// thread work on one pair of peers at once.
TEST(RakNetPeerThreads, SenderThreadAndReceivingMainThreadExchangeMessagesWithoutARace)
{
    constexpr std::uint32_t kCount = 10000;
    PeerPtr server = StartPeer();
    PeerPtr client = StartPeer();
    ASSERT_TRUE(ConnectPair(*client, *server));
    const SystemAddress serverAddress = LoopbackAddress(PortOf(*server));
    // Refusals are counted in the sender thread and checked by the main thread after the join.
    std::atomic<std::uint32_t> refused{0};
    std::thread sender(
        [&]
        {
            for (std::uint32_t i = 0; i < kCount; ++i)
            {
                BitStream message;
                message.Write(std::uint8_t(127));
                message.Write(i);
                if (!client->Send(message, HIGH_PRIORITY, RELIABLE_ORDERED, 0, serverAddress,
                                  false))
                    ++refused;
                // Queries the connection ten times between sends, at 0, 1000 and so on up to 9000,
                // so that another kind of call runs alongside the traffic.
                if (i % 1000 == 0)
                    client->IsConnected(serverAddress);
            }
        });
    std::uint32_t next = 0;
    WaitFor(
        *server,
        [&next, &server](const Received& r)
        {
            BitStream stream(r.bytes.data(), std::uint32_t(r.bytes.size()));
            stream.IgnoreBits(8);
            // The numbers sent run from 0 to 9999, so kCount can't be mistaken for one if the read
            // leaves the variable untouched.
            std::uint32_t number = kCount;
            stream.Read(number);
            EXPECT_EQ(number, next);
            // Continues from the number received, so a single gap fails once instead of at every
            // later message.
            next = number + 1;
            if (next % 1000 == 0)
                server->NumberOfConnections();
            return next == kCount;
        },
        nullptr, 60000);
    // The join must be reached on every path, since destroying a joinable std::thread ends the
    // program. It also keeps the captured locals alive while the sender uses them.
    sender.join();
    EXPECT_EQ(refused.load(), 0u);
    // The result of WaitFor is not checked, so this is what catches a wait that ran out of time.
    EXPECT_EQ(next, kCount);
}
