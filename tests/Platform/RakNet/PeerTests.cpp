// Two or more peers in one process, over real sockets on 127.0.0.1.
#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/Peer.h"
#include "tests/Platform/RakNet/PeerTestSupport.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

using namespace RakNet;
using namespace raknet_test;

namespace
{
// Puts the number behind the identifier with its highest byte first: 300 becomes 0, 0, 1, 44 in
// bytes 1 to 4. The size must be at least 5; what is left over is filler.
std::vector<std::uint8_t> NumberedMessage(std::uint8_t identifier, std::uint32_t number,
                                          std::size_t size)
{
    std::vector<std::uint8_t> bytes(size, 0x5A);
    bytes[0] = identifier;
    for (int i = 0; i < 4; ++i)
        bytes[1 + i] = std::uint8_t(number >> (24 - 8 * i));
    return bytes;
}

// Undoes NumberedMessage: 0, 0, 1, 44 gives 1 * 256 + 44 = 300. The message must hold at least 5
// bytes.
std::uint32_t NumberOf(const Received& received)
{
    std::uint32_t number = 0;
    for (int i = 0; i < 4; ++i)
        number = (number << 8) | received.bytes[1 + i];
    return number;
}

bool Contains(const std::vector<Received>& seen, std::uint8_t identifier)
{
    for (const Received& r : seen)
        if (r.identifier == identifier)
            return true;
    return false;
}

// Connects a bare ENet host to the peer at ENet's level only (no handshake
// of the layer); null when it does not connect within 2 s.
ENetPeer* ConnectBareEnetClient(ENetHost* host, std::uint16_t port, std::uint32_t timeoutMs)
{
    // Set before connecting, because the peer's transport expects the checksum; a host without it
    // gets no connection, as DamagedAndForeignDatagramsAreDropped shows.
    host->checksum = enet_crc32;
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = port;
    // 33 channels are numbered 0 to 32, and the handshake requests in these tests go out on
    // channel 32, the last one.
    ENetPeer* peer = enet_host_connect(host, &address, 33, 0);
    // Equal minimum and maximum make ENet give up on unacknowledged data after about `timeoutMs`.
    // With 0 its defaults stay.
    if (timeoutMs != 0)
        enet_peer_timeout(peer, 32, timeoutMs, timeoutMs);
    ENetEvent event{};
    // 200 rounds of up to 10 ms make up the 2 s. The host has to be serviced for the connect to go
    // out and be answered at all.
    for (int i = 0; i < 200; ++i)
        if (enet_host_service(host, &event, 10) > 0 && event.type == ENET_EVENT_TYPE_CONNECT)
            return peer;
    return nullptr;
}

// A bare ENet client connected to `server` that passed the layer's
// handshake as GUID 42 (the server's notice 17 taken); `peer` stays null
// when it did not get that far.
struct BareClient
{
    // Nothing here frees the host: whoever receives the struct destroys it with enet_host_destroy.
    // It can be set while `peer` is null.
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
};
// ENet must be initialised before this call. The client host is serviced until the answer is in,
// and then the server's own notice is awaited, so both ends agree that the connection stands.
BareClient ConnectHandshakenBareClient(Peer& server, std::uint32_t timeoutMs)
{
    BareClient client;
    client.host = enet_host_create(nullptr, 1, 33, 0, 0);
    ENetPeer* peer = client.host != nullptr
                         ? ConnectBareEnetClient(client.host, PortOf(server), timeoutMs)
                         : nullptr;
    if (peer == nullptr)
        return client;
    // Kind 1, the GUID in eight bytes with the highest first, then a two-byte password length of
    // 0: 11 bytes in all.
    const std::uint8_t request[] = {1, 0, 0, 0, 0, 0, 0, 0, 42, 0, 0};
    enet_peer_send(peer, 32,
                   enet_packet_create(request, sizeof(request), ENET_PACKET_FLAG_RELIABLE));
    ENetEvent event{};
    bool accepted = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!accepted && std::chrono::steady_clock::now() < deadline)
    {
        if (enet_host_service(client.host, &event, 5) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE)
        {
            // An acceptance has ten bytes with 14 as the second. The length is tested first, which
            // keeps the read of data[1] in range.
            accepted = event.packet->dataLength == 10 && event.packet->data[1] == 14;
            enet_packet_destroy(event.packet);
        }
    }
    Received incoming;
    // Taking the notice here leaves it out of what the tests later collect from the server. The
    // GUID test shows that the server read the eight bytes as 42.
    if (accepted && WaitForIdentifier(server, ID_NEW_INCOMING_CONNECTION, &incoming) &&
        incoming.guid.g == 42)
        client.peer = peer;
    return client;
}

// The tests rely on this identifier reaching Receive as plain data, unlike 74, which
// MessagesPosingAsNoticesNeverReachReceive expects to be dropped.
constexpr std::uint8_t kUserMessage = 127;
} // namespace

// The steps build on each other: one peer is refused, started, shut down and started again, and
// the port from its first start serves both the clash and the restart.
TEST(RakNetPeer, StartupBindsTellsItsStateAndStartsAgainAfterShutdown)
{
    PeerPtr peer(PeerFactory::CreatePeer());
    EXPECT_FALSE(peer->IsActive());
    // Zero connections are refused, and the refusal does not spoil the peer: the next Startup on
    // the same object succeeds.
    EXPECT_EQ(peer->Startup(0, 2, 0), INVALID_ARGUMENT);
    ASSERT_EQ(peer->Startup(3, 2, 0), RAKNET_STARTED);
    EXPECT_TRUE(peer->IsActive());
    EXPECT_EQ(peer->Startup(3, 2, 0), RAKNET_ALREADY_STARTED);
    EXPECT_EQ(peer->MaximumNumberOfPeers(), 3);
    const std::uint16_t port = PortOf(*peer);
    EXPECT_NE(port, 0);
    EXPECT_NE(peer->GetInternalID().binaryAddress, UNASSIGNED_SYSTEM_ADDRESS.binaryAddress);

    {
        ErrorCapture errors;
        PeerPtr second(PeerFactory::CreatePeer());
        // The first peer still holds this port, so the bind has to fail and must leave the second
        // peer inactive.
        EXPECT_EQ(second->Startup(1, 2, port), SOCKET_FAILED_TO_BIND);
        EXPECT_FALSE(second->IsActive());
    }
    peer->Shutdown(0);
    EXPECT_FALSE(peer->IsActive());
    // Asking for the same port again shows that Shutdown let go of the socket.
    EXPECT_EQ(peer->Startup(3, 2, port), RAKNET_STARTED);
    char password[8] = {};
    // The length goes in as the room in the buffer and comes back as the bytes written: 8 in, 2
    // out for "pw". It is set to 8 again before the second call, which would otherwise offer room
    // for 2.
    int length = sizeof(password);
    peer->SetIncomingPassword("pw", 2);
    peer->GetIncomingPassword(password, &length);
    EXPECT_EQ(std::string(password, std::size_t(length)), "pw");
    peer->SetIncomingPassword(nullptr, 0);
    length = sizeof(password);
    peer->GetIncomingPassword(password, &length);
    EXPECT_EQ(length, 0);
    peer->AddToBanList("10.0.0.7");
    EXPECT_TRUE(peer->IsBanned("10.0.0.7"));
    EXPECT_FALSE(peer->IsBanned("10.0.0.8"));
    peer->RemoveFromBanList("10.0.0.7");
    EXPECT_FALSE(peer->IsBanned("10.0.0.7"));
    PeerPtr other(PeerFactory::CreatePeer());
    // The second peer was not started, so a GUID is there, and differs, without Startup.
    EXPECT_NE(other->GetMyGuid(), peer->GetMyGuid());
}

TEST(RakNetPeer, ConnectingGivesAcceptedAndNewIncomingConnectionWithEachOthersGuid)
{
    PeerPtr server = StartPeer();
    PeerPtr client = StartPeer();
    server->SetIncomingPassword("secret", 6);
    // The length 6 leaves out the terminating zero of "secret".
    ASSERT_TRUE(client->Connect("127.0.0.1", PortOf(*server), "secret", 6));
    Received accepted, incoming;
    ASSERT_TRUE(WaitForIdentifier(*client, ID_CONNECTION_REQUEST_ACCEPTED, &accepted));
    ASSERT_TRUE(WaitForIdentifier(*server, ID_NEW_INCOMING_CONNECTION, &incoming));
    EXPECT_EQ(accepted.guid, server->GetMyGuid());
    // With no relay between them, each side sees the other at the port it bound, so both addresses
    // can be foretold from PortOf.
    EXPECT_EQ(accepted.address, LoopbackAddress(PortOf(*server)));
    EXPECT_EQ(incoming.guid, client->GetMyGuid());
    EXPECT_EQ(incoming.address, LoopbackAddress(PortOf(*client)));
    EXPECT_EQ(client->NumberOfConnections(), 1);
    EXPECT_EQ(server->NumberOfConnections(), 1);
    EXPECT_TRUE(client->IsConnected(accepted.address));
    // The two lookups must agree with what the notices carried: address to GUID on the client,
    // GUID to address on the server.
    EXPECT_EQ(client->GetGuidFromSystemAddress(accepted.address), server->GetMyGuid());
    EXPECT_EQ(server->GetSystemAddressFromGuid(client->GetMyGuid()), incoming.address);
}

// Each case sets the server up, connects once or twice and expects one
// refusal at the last client, and no new connection for it on the server.
TEST(RakNetPeer, RefusedConnectionsGiveTheirNoticeAndNoNewConnection)
{
    struct Case
    {
        const char* name;
        std::uint8_t expected;
        std::uint16_t incomingSlots;
        const char* serverPassword;
        const char* clientPassword;
        bool banLoopback;
        bool firstClientConnects;
        // Makes sense with `firstClientConnects` set, since the second attempt needs a standing
        // connection to run into.
        bool sameClientTwice;
    };
    const Case cases[] = {
        {"wrong password", ID_INVALID_PASSWORD, 4, "right", "wrong", false, false, false},
        {"no password given", ID_INVALID_PASSWORD, 4, "right", nullptr, false, false, false},
        {"one slot, second client", ID_NO_FREE_INCOMING_CONNECTIONS, 1, nullptr, nullptr, false,
         true, false},
        {"banned", ID_CONNECTION_BANNED, 4, nullptr, nullptr, true, false, false},
        {"second connect to a connected system", ID_ALREADY_CONNECTED, 4, nullptr, nullptr, false,
         true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // New peers for each case, so that used slots, bans and passwords do not carry over to the
        // next.
        PeerPtr server = StartPeer(4, c.incomingSlots);
        if (c.serverPassword != nullptr)
            server->SetIncomingPassword(c.serverPassword, int(std::strlen(c.serverPassword)));
        if (c.banLoopback)
            server->AddToBanList("127.0.0.1");
        PeerPtr first = StartPeer();
        if (c.firstClientConnects)
        {
            ASSERT_TRUE(ConnectPair(*first, *server));
        }
        // For the repeated connect no second peer is made, and `last` refers to the first one. The
        // checks below can then treat both kinds of case alike.
        PeerPtr second = c.sameClientTwice ? nullptr : StartPeer();
        Peer& last = c.sameClientTwice ? *first : *second;
        const int length = c.clientPassword != nullptr ? int(std::strlen(c.clientPassword)) : 0;
        ASSERT_TRUE(last.Connect("127.0.0.1", PortOf(*server), c.clientPassword, length));
        std::vector<Received> clientSeen;
        Received refusal;
        // Stops at whatever notice comes first instead of waiting for the expected one. A wrong
        // notice, even an acceptance, then shows up as a mismatch in the next check and not as a
        // bare timeout.
        ASSERT_TRUE(WaitFor(
            last, [](const Received& r) { return r.identifier != kUserMessage; }, &refusal, 3000,
            &clientSeen));
        EXPECT_EQ(refusal.identifier, c.expected);
        EXPECT_EQ(refusal.guid, server->GetMyGuid());
        // Drain runs its full 100 ms, which gives a wrongly posted notice time to appear.
        const std::vector<Received> serverSeen = Drain(*server, 100);
        EXPECT_FALSE(Contains(serverSeen, ID_NEW_INCOMING_CONNECTION));
        // The first client's connection is the one that may count; the refused attempt adds
        // nothing.
        EXPECT_EQ(server->NumberOfConnections(), c.firstClientConnects ? 1 : 0);
        // The refused attempt posts nothing more on the client.
        EXPECT_TRUE(Drain(last, 100).empty());
        if (c.sameClientTwice)
        {
            // The refusal concerns the second attempt, and the connection made before it must
            // survive.
            EXPECT_TRUE(first->IsConnected(LoopbackAddress(PortOf(*server))));
        }
    }
}

TEST(RakNetPeer, ConnectingWhereNobodyListensFailsAfterTheAttempts)
{
    PeerPtr client = StartPeer();
    PeerPtr silent = StartPeer();
    // Taken from a peer that is then destroyed, so the port was free a moment ago and nobody
    // answers there.
    const std::uint16_t deadPort = PortOf(*silent);
    silent.reset();
    const auto start = std::chrono::steady_clock::now();
    // Two attempts 100 ms apart take about 200 ms. The check below asks for 150 ms, which leaves
    // slack for timers but still fails if the peer gives up after the first attempt.
    ASSERT_TRUE(client->Connect("127.0.0.1", deadPort, nullptr, 0, 2, 100));
    // With true as second argument a pending attempt counts as well; without it an established
    // connection is needed. After the failure both forms must be false.
    EXPECT_TRUE(client->IsConnected(LoopbackAddress(deadPort), true));
    EXPECT_FALSE(client->IsConnected(LoopbackAddress(deadPort)));
    Received failed;
    ASSERT_TRUE(WaitForIdentifier(*client, ID_CONNECTION_ATTEMPT_FAILED, &failed, 5000));
    EXPECT_EQ(failed.address, LoopbackAddress(deadPort));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
    EXPECT_FALSE(client->IsConnected(LoopbackAddress(deadPort), true));
}

TEST(RakNetPeer, ConnectRefusesToStartWithoutAHostASlotOrAStartedPeer)
{
    // Keeps the expected error lines off the console; their text is not checked here.
    ErrorCapture errors;
    PeerPtr stopped(PeerFactory::CreatePeer());
    EXPECT_FALSE(stopped->Connect("127.0.0.1", 1000, nullptr, 0));
    // One slot in all, which the last two checks depend on.
    PeerPtr one = StartPeer(1, 1);
    EXPECT_FALSE(one->Connect("no such host.invalid", 1000, nullptr, 0));
    EXPECT_FALSE(one->Connect("", 1000, nullptr, 0));
    // Nobody has to answer: the pending attempt itself fills the single slot, so the next Connect
    // is refused. That it starts at all shows that the two failed host names used no slot.
    EXPECT_TRUE(one->Connect("127.0.0.1", 1000, nullptr, 0));
    EXPECT_FALSE(one->Connect("127.0.0.1", 1001, nullptr, 0));
}

TEST(RakNetPeer, CloseWithNoticeGivesDisconnectionAndASilentPeerIsLostAfterTheTimeout)
{
    PeerPtr server = StartPeer();
    PeerPtr client = StartPeer();
    ASSERT_TRUE(ConnectPair(*client, *server));
    client->CloseConnection(LoopbackAddress(PortOf(*server)), true);
    // The closing side drops the connection at once, without waiting for the server to hear of it.
    EXPECT_FALSE(client->IsConnected(LoopbackAddress(PortOf(*server))));
    Received notice;
    ASSERT_TRUE(WaitForIdentifier(*server, ID_DISCONNECTION_NOTIFICATION, &notice));
    EXPECT_EQ(notice.address, LoopbackAddress(PortOf(*client)));
    EXPECT_EQ(notice.guid, client->GetMyGuid());
    EXPECT_EQ(server->NumberOfConnections(), 0);

    PeerPtr lost = StartPeer();
    // The last argument is the timeout of 800 ms, which the upper limit of 3 s at the end is
    // measured against.
    ASSERT_TRUE(lost->Connect("127.0.0.1", PortOf(*server), nullptr, 0, 12, 500, 800));
    ASSERT_TRUE(WaitForIdentifier(*lost, ID_CONNECTION_REQUEST_ACCEPTED));
    // The server falls silent but is not shut down, so it sends no notice and the client has to
    // find out through its own timeout.
    server->StopThreadForTesting();
    const auto start = std::chrono::steady_clock::now();
    std::vector<Received> seen;
    ASSERT_TRUE(WaitForIdentifier(*lost, ID_CONNECTION_LOST, &notice, 5000, &seen));
    // The two endings must stay apart: a silent peer gives "connection lost" without a
    // disconnection notice before it.
    EXPECT_FALSE(Contains(seen, ID_DISCONNECTION_NOTIFICATION));
    EXPECT_EQ(notice.guid, server->GetMyGuid());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
}

TEST(RakNetPeer, ShutdownSendsTheDisconnectionNotice)
{
    PeerPtr server = StartPeer();
    PeerPtr client = StartPeer();
    ASSERT_TRUE(ConnectPair(*client, *server));
    server->Shutdown(300);
    ASSERT_TRUE(WaitForIdentifier(*client, ID_DISCONNECTION_NOTIFICATION));
    // The notice and the removal of the connection go together: once it has been received, the
    // count is back at 0.
    EXPECT_EQ(client->NumberOfConnections(), 0);
}

TEST(RakNetPeer, MessagesSentJustBeforeAShutdownArriveAheadOfTheNotice)
{
    PeerPtr server = StartPeer();
    PeerPtr client = StartPeer();
    ASSERT_TRUE(ConnectPair(*client, *server));
    // Large enough to still be queued when the shutdown starts.
    std::vector<std::uint8_t> message(200000, 0x5A);
    message[0] = 200;
    // Sent second on the same ordered channel, so it has to wait behind the 200000 bytes and may
    // not overtake them.
    const std::uint8_t small[] = {201, 1, 2, 3};
    ASSERT_TRUE(client->Send(message.data(), std::uint32_t(message.size()), HIGH_PRIORITY,
                             RELIABLE_ORDERED, 0, LoopbackAddress(PortOf(*server)), false));
    ASSERT_TRUE(client->Send(small, 4, HIGH_PRIORITY, RELIABLE_ORDERED, 0,
                             LoopbackAddress(PortOf(*server)), false));
    // Called right after the sends. The 2000 ms give the queued messages time to go out before the
    // connection ends.
    client->Shutdown(2000);
    std::vector<Received> seen;
    ASSERT_TRUE(WaitForIdentifier(*server, ID_DISCONNECTION_NOTIFICATION, nullptr, 5000, &seen));
    std::vector<std::uint8_t> order;
    for (const Received& packet : seen)
        order.push_back(packet.identifier);
    // WaitFor also records the packet it stops at, so the notice is the last entry. Comparing the
    // whole list catches a missing, repeated or misplaced packet at once.
    EXPECT_EQ((std::vector<std::uint8_t>{200, 201, ID_DISCONNECTION_NOTIFICATION}), order);
    EXPECT_EQ(message.size(), seen[0].bytes.size());
}

TEST(RakNetPeer, UnconnectedPingIsAnsweredWithAPongFromTheAnsweringPeer)
{
    PeerPtr answering = StartPeer();
    PeerPtr asking = StartPeer();
    // Taken before the ping. Both peers live in this process and share its clock, so the time in
    // the pong must lie between this value and the present one.
    const std::uint64_t before = GetTime();
    ASSERT_TRUE(asking->Ping("127.0.0.1", PortOf(*answering), false));
    Received pong;
    ASSERT_TRUE(WaitForIdentifier(*asking, ID_PONG, &pong));
    EXPECT_EQ(pong.address, LoopbackAddress(PortOf(*answering)));
    EXPECT_EQ(pong.guid, answering->GetMyGuid());
    // One identifier byte and eight bytes of time, highest byte first, which the loop below puts
    // together.
    ASSERT_EQ(pong.bytes.size(), 9u);
    std::uint64_t time = 0;
    for (int i = 1; i <= 8; ++i)
        time = (time << 8) | pong.bytes[i];
    EXPECT_GE(time, before);
    EXPECT_LE(time, GetTime());

    // Asked only while accepting: a peer without incoming slots stays quiet.
    answering->SetMaximumIncomingConnections(0);
    ASSERT_TRUE(asking->Ping("127.0.0.1", PortOf(*answering), true));
    EXPECT_FALSE(Contains(Drain(*asking, 200), ID_PONG));
}

TEST(RakNetPeerDelivery, ReliableOrderedMessagesArriveOnceInOrderAlsoThroughALossyRelay)
{
    constexpr std::uint32_t kCount = 10000;
    // First straight to the server, then through a relay that loses every tenth datagram,
    // acknowledgements included.
    for (int dropEvery : {0, 10})
    {
        SCOPED_TRACE(dropEvery);
        PeerPtr server = StartPeer();
        PeerPtr client = StartPeer();
        std::unique_ptr<LossyRelay> relay;
        std::uint16_t target = PortOf(*server);
        if (dropEvery != 0)
        {
            relay = std::make_unique<LossyRelay>(PortOf(*server), dropEvery);
            target = relay->Port();
        }
        Received accepted;
        // The address must come from the acceptance: through the relay the client knows the server
        // by the relay's port, and a send to the server's own port would find no connection.
        ASSERT_TRUE(ConnectPair(*client, *server, nullptr, target, &accepted.address));
        for (std::uint32_t i = 0; i < kCount; ++i)
        {
            const auto message = NumberedMessage(kUserMessage, i, 64);
            ASSERT_TRUE(client->Send(message.data(), std::uint32_t(message.size()), HIGH_PRIORITY,
                                     RELIABLE_ORDERED, 3, accepted.address, false));
        }
        std::uint32_t next = 0;
        WaitFor(
            *server,
            [&next](const Received& r)
            {
                // `next` follows the number received instead of counting up. If 7 comes where 5
                // was due, that gives one failure and goes on with 8, not a failure for each later
                // message.
                EXPECT_EQ(NumberOf(r), next);
                next = NumberOf(r) + 1;
                return next == kCount;
            },
            nullptr, 60000);
        // Catches a missing end of the sequence, which the order check inside the loop cannot see.
        EXPECT_EQ(next, kCount);
        // A second copy of the last message would turn up here.
        EXPECT_TRUE(Drain(*server, 50).empty());
        if (relay)
        {
            // Without a loss this round would prove no more than the direct one.
            EXPECT_GT(relay->Dropped(), 0);
        }
    }
}

TEST(RakNetPeerDelivery, UnreliableSequencedNeverDeliversAnOlderMessageAfterANewerOne)
{
    PeerPtr server = StartPeer();
    PeerPtr client = StartPeer();
    // Losing every seventh datagram leaves gaps in the numbers, which this delivery mode permits.
    LossyRelay relay(PortOf(*server), 7);
    Received accepted;
    ASSERT_TRUE(ConnectPair(*client, *server, nullptr, relay.Port(), &accepted.address));
    // Held datagrams arrive after newer ones: their messages are older.
    relay.HoldEveryFromClient(3);
    for (std::uint32_t i = 0; i < 2000; ++i)
    {
        const auto message = NumberedMessage(kUserMessage, i, 32);
        // The result is not asserted, since a message may be lost here; what counts is the order
        // of those that arrive.
        client->Send(message.data(), std::uint32_t(message.size()), HIGH_PRIORITY,
                     UNRELIABLE_SEQUENCED, 5, accepted.address, false);
        // A short pause after each 50 messages spreads them over many datagrams. Packed into a
        // few, they would give the relay little to reorder.
        if (i % 50 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::vector<Received> seen = Drain(*server, 300);
    // An empty list would let the order check below pass without having compared anything.
    ASSERT_FALSE(seen.empty());
    EXPECT_GT(relay.Reordered(), 0);
    // Strictly greater, so a message delivered twice fails as well as an older one.
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_GT(NumberOf(seen[i]), NumberOf(seen[i - 1]));
}

// Damaged datagrams fail the checksum and are sent again; datagrams that are
// not the transport's reach nobody and leave the peer working.
TEST(RakNetPeerDelivery, DamagedAndForeignDatagramsAreDropped)
{
    ErrorCapture errors;
    PeerPtr server = StartPeer();
    PeerPtr client = StartPeer();
    LossyRelay relay(PortOf(*server), 0);
    // Switched on before connecting, so the handshake has to survive damage too.
    relay.CorruptEvery(10);
    Received accepted;
    ASSERT_TRUE(ConnectPair(*client, *server, nullptr, relay.Port(), &accepted.address));
    constexpr std::uint32_t kCount = 500;
    for (std::uint32_t i = 0; i < kCount; ++i)
    {
        const auto message = NumberedMessage(kUserMessage, i, 200);
        ASSERT_TRUE(client->Send(message.data(), std::uint32_t(message.size()), HIGH_PRIORITY,
                                 RELIABLE_ORDERED, 0, accepted.address, false));
        if (i % 25 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::uint32_t next = 0;
    std::vector<Received> seen;
    WaitFor(
        *server,
        [&next](const Received& r)
        {
            // Compares all 200 bytes with the message due next, so a changed byte, a gap and a
            // repeat would each fail.
            EXPECT_EQ(r.bytes, NumberedMessage(kUserMessage, next, 200));
            ++next;
            return next == kCount;
        },
        nullptr, 20000, &seen);
    EXPECT_EQ(next, kCount);
    EXPECT_GT(relay.Corrupted(), 0);
    EXPECT_FALSE(Contains(seen, ID_MODIFIED_PACKET));

    // Straight to the server's port: an unconnected ping (answered), then
    // noise and damaged or short pings (not answered), then a transport
    // connect without the checksum.
    const int raw = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(raw, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(PortOf(*server));
    // Sends one datagram and reports whether a reply with content comes within 100 ms. Each
    // datagram that is rightly ignored therefore costs the full 100 ms.
    auto answered = [&](const std::vector<std::uint8_t>& datagram)
    {
        sendto(raw, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to),
               sizeof(to));
        pollfd reply{raw, POLLIN, 0};
        if (poll(&reply, 1, 100) <= 0)
            return false;
        std::uint8_t bytes[64];
        return recv(raw, bytes, sizeof(bytes), 0) > 0;
    };
    // clang-format off
    const std::vector<std::uint8_t> ping = {
        0xFF, 0xFF, 'O', 'R', 'V', 'P', 'N', 'G', // marker
        0, 0,                                     // a ping, answered always
        0, 0, 0, 0, 0, 0, 0, 1,                   // its time
        0, 0, 0, 0, 0, 0, 0, 2,                   // the sender's GUID
    };
    // clang-format on
    EXPECT_TRUE(answered(ping));
    std::vector<std::uint8_t> badMarker = ping;
    // Spoils the last byte of the marker and leaves the other 25 bytes as they were.
    badMarker[7] = 'X';
    std::vector<std::uint8_t> badKind = ping;
    // The first byte after the eight of the marker tells the kind; a ping has 0 there.
    badKind[8] = 2;
    std::vector<std::uint8_t> noise(300);
    // A fixed pattern instead of random bytes, so a failure can be repeated.
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = std::uint8_t(i * 167 + 13);
    // An empty datagram, a single byte, the two spoiled pings, a ping cut to 25 of its 26 bytes,
    // and the noise.
    const std::vector<std::vector<std::uint8_t>> foreign = {
        {}, {0x00}, badMarker, badKind, {ping.begin(), ping.end() - 1}, noise};
    for (const auto& datagram : foreign)
        EXPECT_FALSE(answered(datagram)) << datagram.size();
    close(raw);
    ASSERT_EQ(enet_initialize(), 0);
    // Created here and not through ConnectBareEnetClient, which would set the checksum whose
    // absence is being tested.
    ENetHost* bare = enet_host_create(nullptr, 1, 33, 0, 0);
    ASSERT_NE(bare, nullptr);
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = PortOf(*server);
    enet_host_connect(bare, &address, 33, 0);
    ENetEvent event{};
    bool bareConnected = false;
    // Goes on for all 30 rounds, about 300 ms, and remembers a connect from any of them.
    for (int i = 0; i < 30; ++i)
        bareConnected |=
            enet_host_service(bare, &event, 10) > 0 && event.type == ENET_EVENT_TYPE_CONNECT;
    enet_host_destroy(bare);
    EXPECT_FALSE(bareConnected);
    // The foreign traffic may neither reach Receive nor change the one connection made at the
    // start.
    EXPECT_TRUE(Drain(*server, 100).empty());
    EXPECT_EQ(server->NumberOfConnections(), 1);

    // The number after the last one used, so it cannot be mistaken for an earlier message. It
    // shows that the old connection still carries data.
    const auto last = NumberedMessage(kUserMessage, kCount, 200);
    ASSERT_TRUE(client->Send(last.data(), std::uint32_t(last.size()), HIGH_PRIORITY,
                             RELIABLE_ORDERED, 0, accepted.address, false));
    Received after;
    ASSERT_TRUE(WaitForIdentifier(*server, kUserMessage, &after));
    EXPECT_EQ(after.bytes, last);
}

TEST(RakNetPeerDelivery, EveryReliabilityDeliversItsMessageWhole)
{
    PeerPtr server = StartPeer();
    PeerPtr client = StartPeer();
    Received accepted;
    ASSERT_TRUE(ConnectPair(*client, *server, nullptr, 0, &accepted.address));
    for (PacketReliability reliability :
         {UNRELIABLE, UNRELIABLE_SEQUENCED, RELIABLE, RELIABLE_ORDERED, RELIABLE_SEQUENCED})
    {
        SCOPED_TRACE(int(reliability));
        // The message carries the reliability's value as its number, so one left over from an
        // earlier round would not compare equal. The unreliable kinds can be expected to arrive
        // because no relay loses anything here.
        const auto message = NumberedMessage(kUserMessage, std::uint32_t(reliability), 40);
        ASSERT_TRUE(client->Send(message.data(), std::uint32_t(message.size()), HIGH_PRIORITY,
                                 reliability, 4, accepted.address, false));
        Received received;
        ASSERT_TRUE(WaitForIdentifier(*server, kUserMessage, &received));
        EXPECT_EQ(received.bytes, message);
        EXPECT_EQ(received.guid, client->GetMyGuid());
    }
}

TEST(RakNetPeerDelivery, OrderingChannelsDoNotWaitForEachOther)
{
    PeerPtr server = StartPeer();
    PeerPtr client = StartPeer();
    LossyRelay relay(PortOf(*server), 0);
    Received accepted;
    ASSERT_TRUE(ConnectPair(*client, *server, nullptr, relay.Port(), &accepted.address));

    // The first message on channel 1 is lost once and must be sent again; the message on
    // channel 2 sent after it does not wait for it. On a loaded machine the resend can beat
    // the second send, which shows nothing: that attempt is made again with new numbers.
    bool overtaken = false;
    for (std::uint32_t attempt = 0; attempt < 5 && !overtaken; ++attempt)
    {
        // Attempt 0 uses 1 and 2, attempt 1 uses 3 and 4, so a packet from one attempt cannot
        // satisfy the waits of another.
        const std::uint32_t lostNumber = 2 * attempt + 1, laterNumber = 2 * attempt + 2;
        // Armed before the send. The limit of 400 lies between the two sizes used: it catches the
        // 500-byte message and lets the 100-byte one pass.
        relay.DropNextLargeFromClient(400);
        const auto lost = NumberedMessage(kUserMessage, lostNumber, 500);
        ASSERT_TRUE(client->Send(lost.data(), 500, HIGH_PRIORITY, RELIABLE_ORDERED, 1,
                                 accepted.address, false));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        // The second message waits until the first is known to be lost. Sent sooner, both could
        // travel in one datagram and be lost together.
        while (!relay.HasDroppedMarked() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(relay.HasDroppedMarked());
        const auto later = NumberedMessage(kUserMessage, laterNumber, 100);
        ASSERT_TRUE(client->Send(later.data(), 100, HIGH_PRIORITY, RELIABLE_ORDERED, 2,
                                 accepted.address, false));
        std::vector<Received> seen;
        // Waits for the lost message and records what came before it. Two entries mean that the
        // channel 2 message overtook it, one means that the resend was quicker.
        ASSERT_TRUE(WaitFor(
            *server, [&](const Received& r) { return NumberOf(r) == lostNumber; }, nullptr, 5000,
            &seen));
        if (seen.size() == 2)
        {
            EXPECT_EQ(NumberOf(seen[0]), laterNumber);
            overtaken = true;
            continue;
        }
        ASSERT_EQ(seen.size(), 1u);
        // Takes the late channel 2 message as well, so that the next attempt starts without it in
        // the queue.
        ASSERT_TRUE(WaitFor(
            *server, [&](const Received& r) { return NumberOf(r) == laterNumber; }, nullptr, 5000,
            nullptr));
    }
    EXPECT_TRUE(overtaken) << "the channel 2 message never arrived before the lost one's resend";
}

TEST(RakNetPeerDelivery, SendRefusesUnconnectedTargetsRefusedAddressesAndOversizedMessages)
{
    ErrorCapture errors;
    PeerPtr server = StartPeer();
    PeerPtr client = StartPeer();
    ASSERT_TRUE(ConnectPair(*client, *server));
    const SystemAddress serverAddress = LoopbackAddress(PortOf(*server));
    const std::uint8_t message[] = {kUserMessage, 1};
    // The client has no connection to port 1, so there is nobody to send to.
    EXPECT_FALSE(client->Send(message, 2, HIGH_PRIORITY, RELIABLE, 0, LoopbackAddress(1), false));
    // Refuses Send and Rpc to this one address although the connection stands. Passing the
    // unassigned address lifts the refusal, as the successful send after it shows.
    client->RefuseSendsForTesting(serverAddress);
    EXPECT_FALSE(client->Send(message, 2, HIGH_PRIORITY, RELIABLE, 0, serverAddress, false));
    EXPECT_FALSE(client->Rpc("f", nullptr, 0, HIGH_PRIORITY, RELIABLE, 0, serverAddress, false));
    client->RefuseSendsForTesting(UNASSIGNED_SYSTEM_ADDRESS);
    EXPECT_TRUE(client->Send(message, 2, HIGH_PRIORITY, RELIABLE, 0, serverAddress, false));
    // One byte over the limit. The pop_back further down brings it to exactly the limit, so both
    // sides of the boundary are tested.
    std::vector<std::uint8_t> huge(kMaximumMessageBytes + 1, kUserMessage);
    EXPECT_FALSE(client->Send(huge.data(), std::uint32_t(huge.size()), HIGH_PRIORITY, RELIABLE, 0,
                              serverAddress, false));
    EXPECT_TRUE(errors.Contains("larger than"));

    // The largest message arrives whole.
    huge.pop_back();
    ASSERT_TRUE(client->Send(huge.data(), std::uint32_t(huge.size()), HIGH_PRIORITY,
                             RELIABLE_ORDERED, 0, serverAddress, false));
    Received received;
    // The two-byte message sent successfully above arrives first, so the wait asks for more than 2
    // bytes to pass over it.
    ASSERT_TRUE(WaitFor(
        *server, [](const Received& r) { return r.bytes.size() > 2; }, &received, 10000));
    EXPECT_EQ(received.bytes, huge);
}

TEST(RakNetPeerDelivery, MessagesPosingAsNoticesNeverReachReceive)
{
    ErrorCapture errors;
    PeerPtr server = StartPeer();
    PeerPtr client = StartPeer();
    ASSERT_TRUE(ConnectPair(*client, *server));
    const SystemAddress serverAddress = LoopbackAddress(PortOf(*server));
    // The third entry hides its notice behind a time stamp of nine bytes, so the identifier after
    // the stamp has to be looked at as well.
    const std::vector<std::vector<std::uint8_t>> forged = {
        {ID_DISCONNECTION_NOTIFICATION},
        {ID_NEW_INCOMING_CONNECTION, 1, 2},
        {ID_TIMESTAMP, 0, 0, 0, 0, 0, 0, 0, 1, ID_NEW_INCOMING_CONNECTION},
        {ID_PONG, 0, 0, 0, 0, 0, 0, 0, 1},
        {74},
    };
    for (const auto& message : forged)
        ASSERT_TRUE(client->Send(message.data(), std::uint32_t(message.size()), HIGH_PRIORITY,
                                 RELIABLE_ORDERED, 0, serverAddress, false));
    // Stamped like the forged one but with an ordinary message inside, so it must get through.
    // Sent last on the same ordered channel, its arrival shows that the forged ones have already
    // been dealt with.
    const std::vector<std::uint8_t> stamped = {ID_TIMESTAMP, 0, 0, 0, 0, 0, 0, 0, 1, kUserMessage};
    ASSERT_TRUE(client->Send(stamped.data(), std::uint32_t(stamped.size()), HIGH_PRIORITY,
                             RELIABLE_ORDERED, 0, serverAddress, false));
    Received received;
    std::vector<Received> seen;
    ASSERT_TRUE(WaitForIdentifier(*server, ID_TIMESTAMP, &received, 3000, &seen));
    EXPECT_EQ(received.bytes, stamped);
    // The one packet is the stamped message itself; none of the forged ones came before it.
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_TRUE(Drain(*server, 50).empty());
    // The forged disconnection notice must not end the connection either.
    EXPECT_EQ(server->NumberOfConnections(), 1);
    int reports = 0;
    // Counts one report for each forged message, five in all, so none is dropped without a word.
    for (const std::string& message : errors.Messages())
        reports += message.find("posing as notice") != std::string::npos ? 1 : 0;
    EXPECT_EQ(reports, int(forged.size()));
}

TEST(RakNetPeerDelivery, BroadcastReachesEveryConnectedSystemButTheGivenOne)
{
    PeerPtr server = StartPeer();
    PeerPtr a = StartPeer();
    PeerPtr b = StartPeer();
    ASSERT_TRUE(ConnectPair(*a, *server));
    ASSERT_TRUE(ConnectPair(*b, *server));
    const std::uint8_t message[] = {kUserMessage, 9};
    // With true as the last argument the address names the system to leave out, not the one to
    // send to.
    ASSERT_TRUE(
        server->Send(message, 2, HIGH_PRIORITY, RELIABLE, 0, LoopbackAddress(PortOf(*a)), true));
    EXPECT_TRUE(WaitForIdentifier(*b, kUserMessage));
    // Checked after the other client has its copy, and with 100 ms more for a stray one to arrive.
    EXPECT_FALSE(Contains(Drain(*a, 100), kUserMessage));
}

// A bare ENet client that skips or garbles the layer's handshake.
TEST(RakNetPeerHandshake, DataBeforeTheHandshakeAndMalformedRequestsAreRefused)
{
    ErrorCapture errors;
    PeerPtr server = StartPeer();
    ASSERT_EQ(enet_initialize(), 0);
    struct Case
    {
        const char* name;
        std::uint8_t channel;
        std::vector<std::uint8_t> bytes;
        const char* report;
    };
    // Channel 0 carries messages and channel 32 the requests. The short request announces a
    // password of 2 bytes but brings 1; the long one announces 0 and brings 1. Both wrong lengths
    // must be refused, not cut or filled up.
    const Case cases[] = {
        {"message before the handshake", 0, {kUserMessage, 1, 2}, "came before its handshake"},
        {"plain reliable message before the handshake",
         32,
         {3, kUserMessage},
         "came before its handshake"},
        {"request one byte short",
         32,
         {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2, 'x'},
         "malformed connection request"},
        {"request one byte long",
         32,
         {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 'x'},
         "malformed connection request"},
        {"unknown kind", 32, {9}, "unknown kind 9"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ENetHost* host = enet_host_create(nullptr, 1, 33, 0, 0);
        ASSERT_NE(host, nullptr);
        ENetPeer* peer = ConnectBareEnetClient(host, PortOf(*server), 0);
        ASSERT_NE(peer, nullptr);
        ENetEvent event{};
        enet_peer_send(
            peer, c.channel,
            enet_packet_create(c.bytes.data(), c.bytes.size(), ENET_PACKET_FLAG_RELIABLE));
        // Sends the packet at once instead of at the next service call.
        enet_host_flush(host);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        // Both ends have to be kept going: the bare host is serviced for ENet's own exchange, and
        // the server's packets are taken for 1 ms in each round.
        while (!errors.Contains(c.report) && std::chrono::steady_clock::now() < deadline)
        {
            enet_host_service(host, &event, 5);
            Drain(*server, 1);
        }
        EXPECT_TRUE(errors.Contains(c.report));
        const std::vector<Received> seen = Drain(*server, 50);
        EXPECT_TRUE(seen.empty());
        EXPECT_EQ(server->NumberOfConnections(), 0);
        // Resets the peer without telling the server, after which the host can be destroyed.
        enet_peer_reset(peer);
        enet_host_destroy(host);
    }
}

// A bare ENet client that passes the handshake, then sends one message over
// 1 MiB: the peer never returns it and the connection ends. Just over the
// limit the peer closes it at once (the other side gets the disconnection,
// this side "connection lost"); over ENet's packet limit the fragments are
// refused until the sender gives up (this side then loses the connection at
// its own time-out).
TEST(RakNetPeerHandshake, AMessageOverOneMebibyteIsRefusedAndEndsTheConnection)
{
    ErrorCapture errors;
    ASSERT_EQ(enet_initialize(), 0);
    // One byte over 1 MiB, and twice 1 MiB: the two sizes end the connection by the different ways
    // described above.
    for (std::size_t size :
         {std::size_t(kMaximumMessageBytes + 1), std::size_t(2 * kMaximumMessageBytes)})
    {
        SCOPED_TRACE(size);
        PeerPtr server = StartPeer();
        // The short timeout of 1000 ms lets the sender give up on refused fragments well within
        // the 10 s allowed below.
        const BareClient bare = ConnectHandshakenBareClient(*server, 1000);
        ENetHost* host = bare.host;
        ENetPeer* peer = bare.peer;
        ASSERT_NE(peer, nullptr);
        ENetEvent event{};

        std::vector<std::uint8_t> huge(size, kUserMessage);
        enet_peer_send(peer, 0,
                       enet_packet_create(huge.data(), huge.size(), ENET_PACKET_FLAG_RELIABLE));
        bool lost = false;
        std::vector<Received> seen;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!lost && std::chrono::steady_clock::now() < deadline)
        {
            // Takes the events that are waiting before turning to the server. Received packets
            // belong to the caller and are destroyed unread.
            while (enet_host_service(host, &event, 5) > 0)
            {
                if (event.type == ENET_EVENT_TYPE_DISCONNECT)
                    lost = true;
                else if (event.type == ENET_EVENT_TYPE_RECEIVE)
                    enet_packet_destroy(event.packet);
            }
            const std::vector<Received> more = Drain(*server, 1);
            // Gathers what the server returned over all rounds, because the checks after the loop
            // look at the whole exchange.
            seen.insert(seen.end(), more.begin(), more.end());
        }
        EXPECT_TRUE(lost);
        EXPECT_FALSE(Contains(seen, kUserMessage));
        // For the larger size the server may still be waiting for its own timeout when the loop
        // ends, so its notice and count are checked for the smaller size alone.
        if (size == kMaximumMessageBytes + 1)
        {
            EXPECT_TRUE(Contains(seen, ID_CONNECTION_LOST));
            EXPECT_TRUE(errors.Contains("more than 1048576"));
            EXPECT_EQ(server->NumberOfConnections(), 0);
        }
        enet_host_destroy(host);
    }
}

// The layer's handshake must finish: a second request from a connected
// system ends its connection with the notice its end deserves (20), and an
// attempt whose other side never answers the handshake fails (15).
TEST(RakNetPeerHandshake, ABrokenOrStalledHandshakeEndsWithANotice)
{
    ErrorCapture errors;
    ASSERT_EQ(enet_initialize(), 0);
    PeerPtr server = StartPeer();
    const BareClient bare = ConnectHandshakenBareClient(*server, 0);
    ENetHost* host = bare.host;
    ENetPeer* peer = bare.peer;
    ASSERT_NE(peer, nullptr);
    // A well-formed request with GUID 43 in place of 42. What is wrong with it is that it comes on
    // a connection already through its handshake.
    const std::uint8_t again[] = {1, 0, 0, 0, 0, 0, 0, 0, 43, 0, 0};
    enet_peer_send(peer, 32, enet_packet_create(again, sizeof(again), ENET_PACKET_FLAG_RELIABLE));
    enet_host_flush(host);
    Received lost;
    ASSERT_TRUE(WaitForIdentifier(*server, ID_CONNECTION_LOST, &lost));
    // The notice carries the GUID of the accepted handshake; the 43 from the second request must
    // not replace it.
    EXPECT_EQ(lost.guid.g, 42u);
    EXPECT_TRUE(errors.Contains("malformed connection request"));
    EXPECT_EQ(server->NumberOfConnections(), 0);
    enet_peer_reset(peer);
    enet_host_destroy(host);

    // A bare ENet host that accepts the transport's connect and says nothing.
    ENetAddress any{};
    any.host = ENET_HOST_ANY;
    // The port in `any` is 0, so the system picks one, and ENet leaves it in the host's address
    // for the Connect below.
    ENetHost* mute = enet_host_create(&any, 2, 33, 0, 0);
    ASSERT_NE(mute, nullptr);
    // Without the checksum the attempt would already stop at the transport, and the handshake
    // timeout would not be reached.
    mute->checksum = enet_crc32;
    PeerPtr client = StartPeer();
    const auto start = std::chrono::steady_clock::now();
    // 300 ms are allowed for the handshake. The check further down asks for at least 250 ms, which
    // leaves slack for timers but rules out giving up at once.
    ASSERT_TRUE(client->Connect("127.0.0.1", mute->address.port, nullptr, 0, 12, 500, 300));
    bool failed = false;
    while (!failed && std::chrono::steady_clock::now() - start < std::chrono::seconds(3))
    {
        ENetEvent event{};
        // Servicing the host lets ENet accept the connect and acknowledge the request. The packets
        // are destroyed unanswered, so the transport stands while the handshake stalls.
        while (enet_host_service(mute, &event, 1) > 0)
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
        failed = Contains(Drain(*client, 1), ID_CONNECTION_ATTEMPT_FAILED);
    }
    EXPECT_TRUE(failed);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    EXPECT_TRUE(errors.Contains("did not finish the connection handshake in time"));
    // With true a pending attempt would count too, so this shows that the failed one has been
    // forgotten altogether.
    EXPECT_FALSE(client->IsConnected(LoopbackAddress(mute->address.port), true));
    enet_host_destroy(mute);
}
