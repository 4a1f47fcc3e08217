// Punch-through through the local facilitator, the internal connect by ping
// and the connection tester against the local tester, for real on
// 127.0.0.1. Every wait is bounded; the time-outs run on a wall clock
// stepped by hand.
#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/Internal/WireFormat.h"
#include "Platform/RakNet/NatClients.h"
#include "Runtime/Base/Sync/Clock.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Networking/Manager/NetworkManager.h"
#include "Runtime/Networking/Nat/ConnectionTester.h"
#include "Runtime/Services/Input/InputManager.h"
#include "tests/Runtime/Networking/Manager/NetworkTestSupport.h"
#include "tests/Runtime/Networking/Manager/SteppedWallClock.h"
#include "tests/Support/HexFixture.h"
#include "tests/Support/NetServices/LocalServices.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace
{
// A bare server with the punch-through client, connected to the facilitator.
struct NatServer
{
    // The plugin is attached and told its facilitator before the connection starts, so it is in
    // place when the facilitator accepts.
    explicit NatServer(LocalFacilitator& facilitator) : peer(4)
    {
        peer->AttachPlugin(&plugin);
        plugin.SetFacilitatorAddress(facilitator.Address());
        // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(peer->Connect("127.0.0.1", facilitator.Port(), "", 0));
    }
    // Detached while both members are still alive.
    ~NatServer() { peer->DetachPlugin(&plugin); }
    // Declared before the peer and therefore destroyed after it, so the peer does not outlast a
    // plugin it was given.
    RakNet::NatPunchthroughClient plugin;
    BarePeer peer;
};
} // namespace

// The manager fixture with a wall clock that tests step by hand, so that time-outs of seconds or a
// minute need no real waiting, and a bounded wait for a script event.
class NatTest : public NetworkManagerTest
{
protected:
    // Installed before the manager's peer starts and removed after every
    // peer thread has ended: those threads read the monotonic clock through
    // it.
    SteppedWallClock m_Clock;
    // Events are matched as whole strings made of message, receiver and code, for example
    // OnFailedToConnect:Listener:69. Bare peers that take part must be passed in, or they are not
    // pumped during the wait.
    bool WaitForEvent(const std::string& event, std::vector<BarePeer*> peers = {})
    {
        return PumpUntil([&] { return HasNetworkEvent(event); }, peers);
    }
};

// The manager is the side that asks. It goes from the facilitator to the punch-through, then to a
// connection with the server, and becomes a client when the server's init message arrives.
TEST_F(NatTest, AClientMeetsANatServerByItsGuidAndJoins)
{
    LocalFacilitator facilitator;
    NatServer server(facilitator);
    // The target must be known to the facilitator before it is asked for; otherwise the attempt
    // ends with code 69, as for an unknown GUID.
    ASSERT_TRUE(PumpUntil([&] { return facilitator.ConnectedPeers() == 1; }, {&server.peer}));

    m_Manager->SetDebugLevel(1);
    m_Manager->SetFacilitatorAddress(facilitator.Address());
    const RakNet::Guid target = server.peer->GetMyGuid();
    // True only means that the attempt has started. The outcome shows in the waits below.
    ASSERT_TRUE(m_Manager->ConnectThroughNat(target, ""));
    EXPECT_TRUE(m_Manager->GetUseNat());
    EXPECT_EQ(1, m_Log.CountContaining("Doing NAT punch through to " + target.ToString() +
                                       " using " + facilitator.Address().ToString()));
    // Message 131 comes from the manager once it is connected, so its arrival proves that the
    // punch-through led to a real connection.
    ASSERT_TRUE(PumpUntil([&] { return server.peer.Find(131) >= 0; }, {&server.peer}));
    EXPECT_EQ(1, m_Log.CountContaining("Successfully performed NAT punchthrough to " +
                                       server.peer.LoopbackAddress().ToString()));
    // The server's side was told it was asked.
    const int accepted = server.peer.Find(RakNet::ID_NAT_PUNCHTHROUGH_SUCCEEDED);
    ASSERT_GE(accepted, 0);
    // The byte behind the identifier tells the two sides apart: 0 on the side that was asked, 1 on
    // the side that asked.
    EXPECT_EQ(0, server.peer.received[accepted][1]);

    const std::vector<std::uint8_t> init =
        ReadHexFixture("../Manager/Fixtures/server_init_from_server_7.hex");
    // Sent to the address that message 131 came from. Find gives an index that is valid for both
    // the received messages and their senders.
    ASSERT_TRUE(server.peer->Send(init.data(), std::uint32_t(init.size()), RakNet::HIGH_PRIORITY,
                                  RakNet::RELIABLE_ORDERED, 0,
                                  server.peer.senders[server.peer.Find(131)], false));
    ASSERT_TRUE(PumpUntil([&] { return m_Manager->IsClient(); }, {&server.peer}));
    EXPECT_EQ(server.peer.LoopbackAddress(), m_Manager->GetServerAddress());
}

// The reverse of the test above: the manager is a server that is asked, and a bare client with its
// own plugin does the asking.
TEST_F(NatTest, ANatServerAcceptsThePunchThroughOfABareClient)
{
    LocalFacilitator facilitator;
    m_Manager->SetDebugLevel(1);
    m_Manager->SetFacilitatorAddress(facilitator.Address());
    // The third argument turns NAT on, which makes the server connect to the facilitator set just
    // before.
    ASSERT_TRUE(m_Manager->InitializeServer(4, 0, true));
    // Without this wait the client could ask for a GUID the facilitator does not know yet.
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            return m_Log.CountContaining("Connected to facilitator at " +
                                         facilitator.Address().ToString()) == 1;
        },
        {}));

    RakNet::NatPunchthroughClient plugin;
    BarePeer client(1);
    client->AttachPlugin(&plugin);
    ASSERT_TRUE(client->Connect("127.0.0.1", facilitator.Port(), "", 0));
    ASSERT_TRUE(PumpUntil([&] { return client.Find(14) >= 0; }, {&client}));
    ASSERT_TRUE(plugin.OpenNat(m_Manager->GetPeer()->GetMyGuid(), facilitator.Address()));
    ASSERT_TRUE(PumpUntil([&] { return client.Find(RakNet::ID_NAT_PUNCHTHROUGH_SUCCEEDED) >= 0; },
                          {&client}));
    EXPECT_EQ(1, client.received[client.Find(RakNet::ID_NAT_PUNCHTHROUGH_SUCCEEDED)][1]);
    // The notice on the client's side says nothing about the manager's progress, so its log line
    // needs a wait of its own.
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            return m_Log.CountContaining("Successfully accepted NAT punchthrough connection from "
                                         "127.0.0.1:" +
                                         std::to_string(client.Port())) == 1;
        },
        {&client}));
    // Detached before the locals go out of scope; the client goes first, then the plugin declared
    // ahead of it.
    client->DetachPlugin(&plugin);
}

// Brings about each failure in turn and checks its code in the script event: 69 for an unknown
// target, 71 for a target that left, 73 for no answer. Then it feeds in packets by hand for cases
// the facilitator does not produce here.
TEST_F(NatTest, FailuresGiveTheirNoticesAndCodes)
{
    LocalFacilitator facilitator;
    m_Manager->SetFacilitatorAddress(facilitator.Address());

    // An unknown GUID.
    ASSERT_TRUE(m_Manager->ConnectThroughNat(RakNet::Guid{12345}, ""));
    ASSERT_TRUE(WaitForEvent("OnFailedToConnect:Listener:69"));
    EXPECT_EQ(1, m_Log.CountContaining("NAT target 12345 not connected to NAT facilitator " +
                                       facilitator.Address().ToString()));

    // The target leaves while the request is held.
    m_Manager->Disconnect(0, true);
    // Cleared between the parts, so that an event of the previous failure cannot satisfy the next
    // wait.
    Events().clear();
    // Holding the request opens a gap in which the target can leave; otherwise the facilitator
    // would act on it at once.
    facilitator.SetHoldRequests(true);
    {
        NatServer server(facilitator);
        ASSERT_TRUE(PumpUntil([&] { return facilitator.ConnectedPeers() == 1; }, {&server.peer}));
        const RakNet::Guid target = server.peer->GetMyGuid();
        ASSERT_TRUE(m_Manager->ConnectThroughNat(target, ""));
        ASSERT_TRUE(PumpUntil([&] { return facilitator.HeldRequests() == 1; }, {&server.peer}));
        // The server drops its link to the facilitator, which still holds a request naming it as
        // the target.
        server.peer->CloseConnection(facilitator.Address(), true);
        ASSERT_TRUE(WaitForEvent("OnFailedToConnect:Listener:71", {&server.peer}));
        EXPECT_EQ(1, m_Log.CountContaining("Connection to target " + target.ToString() + " lost"));
    }

    // A silent facilitator: the initiator times out.
    m_Manager->Disconnect(0, true);
    Events().clear();
    // The hold of the previous part is lifted, so that silence alone causes the time-out.
    facilitator.SetHoldRequests(false);
    facilitator.SetSilent(true);
    ASSERT_TRUE(m_Manager->ConnectThroughNat(RakNet::Guid{777}, ""));
    // Set after the attempt has begun and still in effect for it; 50 ms keeps the wait short.
    m_Manager->GetNatPunchthroughClient()->SetTimeoutMs(50);
    ASSERT_TRUE(WaitForEvent("OnFailedToConnect:Listener:73"));
    EXPECT_EQ(1, m_Log.CountContaining("Initiating NAT punchthrough attempt to target 777 failed"));

    // The side that was asked: a line and no script message, also without
    // the direction bit.
    Events().clear();
    // The second packet is the identifier alone. Its missing direction byte must be read as 0, the
    // side that was asked, and not beyond the end of the data.
    for (const std::vector<std::uint8_t>& bytes :
         {std::vector<std::uint8_t>{73, 0x00}, std::vector<std::uint8_t>{73}})
    {
        RakNet::Packet packet = MakePacket(bytes, facilitator.Address());
        // The log line names the peer by the packet's GUID, since these bytes do not contain one.
        packet.guid = RakNet::Guid{88};
        m_Manager->ProcessPacket(packet, 73);
    }
    EXPECT_EQ(2, m_Log.CountContaining("Receiving NAT punchthrough attempt from target 88 failed"));
    EXPECT_TRUE(NetworkEvents().empty());
    // Notices without their GUID are reported and change nothing.
    for (std::uint8_t identifier : {69, 71})
    {
        // Two bytes of payload are too few for a 64-bit GUID.
        RakNet::Packet packet = MakePacket({identifier, 1, 2}, facilitator.Address());
        m_Manager->ProcessPacket(packet, identifier);
    }
    EXPECT_EQ(2, m_Log.CountContaining("without its GUID"));
    EXPECT_TRUE(NetworkEvents().empty());
}

// A connected peer that is not the facilitator sends a facilitator's message. The plugin must take
// it out of the stream, log the refusal and act on nothing in it.
TEST_F(NatTest, APunchThroughClientHearsOnlyItsFacilitator)
{
    LocalFacilitator facilitator;
    RakNet::NatPunchthroughClient plugin;
    BarePeer target(2);
    target->AttachPlugin(&plugin);
    // The address is set but no connection to it is made, as the plugin only has to compare the
    // sender with it.
    plugin.SetFacilitatorAddress(facilitator.Address());
    // Another peer tells it where to meet, as only the facilitator may.
    BarePeer other;
    ASSERT_TRUE(other->Connect("127.0.0.1", target.Port(), "", 0));
    ASSERT_TRUE(PumpUntil([&] { return other.Find(14) >= 0; }, {&other, &target}));
    RakNet::BitStream connectAt;
    // Complete and well formed, so that the sender is the only ground for refusing it.
    connectAt.Write(std::uint8_t(RakNet::kNatConnectAt));
    connectAt.Write(std::uint64_t(5));
    connectAt.Write(other.LoopbackAddress());
    connectAt.Write(std::uint8_t(0));
    ASSERT_TRUE(other->Send(connectAt, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0,
                            target.LoopbackAddress(), false));
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            return m_Log.CountContaining("NAT punch-through: refused message 61 from 127.0.0.1:" +
                                         std::to_string(other.Port())) == 1;
        },
        {&other, &target}));
    // It was taken and dropped: nothing passed on, no notice posted.
    EXPECT_EQ(-1, target.Find(RakNet::ID_NAT_PUNCHTHROUGH_SUCCEEDED));
    // Finding the identifier here would mean that the plugin had let the message through to the
    // application.
    EXPECT_EQ(-1, target.Find(RakNet::kNatConnectAt));
    target->DetachPlugin(&plugin);
}

// First the same facilitator comes back after a drop, then another takes its place, while the
// server keeps running throughout.
TEST_F(NatTest, TheFacilitatorCanChangeAndIsReconnectedAfterADrop)
{
    LocalFacilitator first;
    LocalFacilitator second;
    m_Manager->SetFacilitatorAddress(first.Address());
    ASSERT_TRUE(m_Manager->InitializeServer(4, 0, true));
    ASSERT_TRUE(PumpUntil([&] { return first.ConnectedPeers() == 1; }, {}));

    // A facilitator that drops the server is connected to again.
    first.DropAll();
    // Both ends: a switch while the manager's side is still being set up
    // would not carry the connection over to the new facilitator.
    ASSERT_TRUE(PumpUntil(
        [&]
        { return first.ConnectedPeers() == 1 && m_Manager->GetPeer()->IsConnected(first.Address()); },
        {}));
    EXPECT_EQ(1, m_Log.CountContaining("Connection lost to NAT facilitator, reconnecting.\n"));

    m_Manager->SetFacilitatorAddress(second.Address());
    // Both conditions are needed: the new link must stand and the old one must be gone. The counts
    // are printed because a time-out alone would not tell which one failed.
    ASSERT_TRUE(
        PumpUntil([&] { return second.ConnectedPeers() == 1 && first.ConnectedPeers() == 0; }, {}))
        << "second " << second.ConnectedPeers() << ", first " << first.ConnectedPeers();
    EXPECT_EQ(second.Address(), m_Manager->GetFacilitatorAddress());
    EXPECT_TRUE(m_Manager->IsServer());
}

// An internal connect pings every address given and joins the one that answers. Three outcomes are
// checked: a pong from elsewhere is ignored, silence ends the attempt, and a real server's pong
// connects.
TEST_F(NatTest, AnInternalConnectTakesOnlyAPongFromAnAddressItPinged)
{
    std::uint16_t deadPort = 0;
    {
        // Opens a port only to learn its number. The peer closes at the end of the block, so the
        // pings sent there find no server.
        BarePeer gone;
        deadPort = gone.Port();
    }
    ASSERT_TRUE(m_Manager->StartInternalConnect({"127.0.0.1", "127.0.0.2"}, deadPort, ""));
    EXPECT_TRUE(m_Manager->GetNatConnectPending());

    // A pong from a socket nobody pinged.
    const int socketHandle = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(socketHandle, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(m_Manager->GetOwnPort());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    RakNet::Internal::PingDatagram pong;
    pong.isPong = true;
    pong.time = RakNet::GetTime();
    pong.guid = RakNet::Guid{5};
    // Encoded with the library's own wire format, so the datagram is valid and its sender is all
    // that is wrong with it.
    const auto datagram = RakNet::Internal::EncodePingDatagram(pong);
    ASSERT_EQ(ssize_t(datagram.size()),
              ::sendto(socketHandle, datagram.data(), datagram.size(), 0,
                       reinterpret_cast<const sockaddr*>(&to), sizeof(to)));
    // Sending has bound the socket to a port chosen by the system, so the number can be asked for
    // only now.
    sockaddr_in own{};
    socklen_t ownLength = sizeof(own);
    ::getsockname(socketHandle, reinterpret_cast<sockaddr*>(&own), &ownLength);
    const std::string forger = "127.0.0.1:" + std::to_string(ntohs(own.sin_port));
    ::close(socketHandle);
    // The log line shows that the pong was handled, which gives the two checks below their
    // meaning.
    ASSERT_TRUE(
        PumpUntil([&] { return m_Log.CountContaining("Received pong from " + forger) == 1; }, {}));
    EXPECT_TRUE(m_Manager->GetNatConnectPending());
    EXPECT_FALSE(m_Manager->GetPeer()->IsConnected(Loopback(ntohs(own.sin_port)), true));

    // Nobody answers: 5 s of wall clock go on, then the attempt ends.
    m_Clock.AdvanceMs(5000);
    // At exactly 5000 ms the attempt is still alive. The 10 ms added next take it past the limit,
    // and it ends with code -5.
    m_Manager->NetworkUpdate();
    EXPECT_TRUE(NetworkEvents().empty());
    m_Clock.AdvanceMs(10);
    m_Manager->NetworkUpdate();
    EXPECT_EQ(std::vector<std::string>{"OnFailedToConnect:Listener:-5"}, NetworkEvents());
    EXPECT_EQ(1, m_Log.CountContaining("Unable to connect internally to NAT target(s), no "
                                       "response."));
    EXPECT_FALSE(m_Manager->GetNatConnectPending());

    // With a server behind one of the addresses, its pong connects.
    BarePeer server(4);
    // Also shows that a failed attempt does not stand in the way of a new one.
    ASSERT_TRUE(m_Manager->StartInternalConnect({"127.0.0.1"}, server.Port(), ""));
    ASSERT_TRUE(PumpUntil([&] { return server.Find(131) >= 0; }, {&server}));
    EXPECT_FALSE(m_Manager->GetNatConnectPending());
}

// Runs the manager as a server against a local tester. A test either runs to its result through
// RunTest or is held open by RunningTest, so that notices and time can be applied to it.
class ConnectionTesterTest : public NatTest
{
protected:
    void SetUp() override
    {
        NatTest::SetUp();
        m_Manager->SetDebugLevel(1);
        // The address must be set before a test is started, as the tests connect to it.
        m_Manager->SetConnectionTesterAddress(m_Tester.Address());
        ASSERT_TRUE(m_Manager->InitializeServer(4, 0, false));
    }
    // Runs one test to its end; its result.
    int RunTest(int state)
    {
        EXPECT_TRUE(m_Manager->StartConnectionTest(state));
        // -1 stands for a test without a result yet. The return value of the wait is not used: if
        // time runs out, the caller gets -1 and its own comparison fails.
        PumpUntil([&] { return m_Manager->GetConnectionTestResult() != -1; }, {});
        return m_Manager->GetConnectionTestResult();
    }
    // A started test whose tester has connected and asked.
    // The test requests (253) the stand-in has received so far.
    std::size_t RequestsReceived() const
    {
        std::size_t count = 0;
        for (std::uint8_t identifier : m_Tester.Received())
            count += identifier == 253 ? 1 : 0;
        return count;
    }
    // A test whose request has reached the stand-in (not only been sent), so
    // later counts of requests start from a settled figure.
    ConnectionTester& RunningTest()
    {
        // A silent tester gives no answer, so the test stays open until the caller ends it.
        m_Tester.SetSilent(true);
        const std::size_t before = RequestsReceived();
        EXPECT_TRUE(m_Manager->StartConnectionTest(2));
        EXPECT_TRUE(PumpUntil(
            [&]
            {
                return m_Log.CountContaining("Connection Tester requesting test") > 0 &&
                       RequestsReceived() > before;
            },
            {}));
        // Callers count log lines of what they do next, so those of the start are dropped. The
        // reference returned belongs to the manager and is good only as long as the tester exists.
        m_Log.Clear();
        return *m_Manager->GetConnectionTester();
    }
    // Being in the derived class, it is destroyed before the clock in NatTest, which the peer
    // threads still read.
    LocalConnectionTester m_Tester;
};

TEST_F(ConnectionTesterTest, ConnectBackAndTheAnswer254)
{
    // State 0 is no test: the start is refused and no tester is made.
    EXPECT_FALSE(m_Manager->StartConnectionTest(0));
    EXPECT_EQ(nullptr, m_Manager->GetConnectionTester());

    // Test 2 gives result 2 when the tester can connect back to the game port, and result 3 below
    // when it answers with message 254 instead.
    EXPECT_EQ(2, RunTest(2));
    EXPECT_EQ(1,
              m_Log.CountContaining("Connection Tester requesting test on external IP and port " +
                                    std::to_string(m_Manager->GetOwnPort())));
    // The tester object outlives its test. State 0 marks it as idle, which allows the next start.
    EXPECT_EQ(0, m_Manager->GetConnectionTester()->state);
    EXPECT_EQ(0, m_Manager->GetConnectionCount()) << "the tester is no player";

    m_Tester.SetAnswerWith254(true);
    EXPECT_EQ(3, RunTest(2));
    EXPECT_FALSE(m_Manager->GetConnectionTester()->peer->IsActive());
}

TEST_F(ConnectionTesterTest, NatTypesMapToTheirResults)
{
    // Pairs of the type sent and the result expected. Types 0 to 4 have a result each; 7 lies
    // outside them and gives -2 with an error line.
    const std::pair<int, int> cases[] = {{0, 2}, {1, 7}, {2, 8}, {3, 5}, {4, 6}, {7, -2}};
    for (const auto& [type, result] : cases)
    {
        m_Log.Clear();
        m_Tester.SetNatType(type);
        EXPECT_EQ(result, RunTest(1)) << type;
        EXPECT_EQ(1, m_Log.CountContaining("Starting NAT connection test."));
        EXPECT_EQ(type == 7 ? 1 : 0,
                  m_Log.CountContaining("Connection Tester returned invalid NAT type."));
        EXPECT_EQ(0, m_Manager->GetConnectionTester()->state);
    }
}

// The limit itself still counts as running: after 60000 ms the test goes on, after 61000 ms it
// ends with -2.
TEST_F(ConnectionTesterTest, SixtySecondsOfSilenceGoOnAndSixtyOneEndTheTest)
{
    ConnectionTester& tester = RunningTest();
    m_Clock.AdvanceMs(60000);
    m_Manager->NetworkUpdate();
    EXPECT_EQ(2, tester.state);
    EXPECT_EQ(-1, m_Manager->GetConnectionTestResult());
    m_Clock.AdvanceMs(1000);
    m_Manager->NetworkUpdate();
    EXPECT_EQ(0, tester.state);
    EXPECT_EQ(-2, m_Manager->GetConnectionTestResult());
    EXPECT_EQ(1, m_Log.CountContaining("Timeout during connection test"));
}

// Notices are put straight into the tester's own peer, as if the tester had sent them, so one
// update handles them without waiting on the network.
TEST_F(ConnectionTesterTest, TheTestersNoticesAndStrayMessages)
{
    struct Case
    {
        std::uint8_t identifier;
        const char* text;
    };
    const Case endings[] = {
        {15, "Failed to connect to connection tester at "},
        {18, "The connection tester is not accepting new connections, test finished."},
        {19, "Disconnected from connection tester."},
        {20, "Lost connection to connection tester."},
        {22, "The connection tester has banned this connection."},
    };
    // Every row starts a new test, which also shows that the tester can be started again after its
    // peer was shut down.
    for (const Case& c : endings)
    {
        ConnectionTester& tester = RunningTest();
        tester.peer->PostPluginNotice(c.identifier, tester.testerAddress, RakNet::Guid{}, nullptr,
                                      0);
        m_Manager->NetworkUpdate();
        EXPECT_EQ(-2, m_Manager->GetConnectionTestResult()) << int(c.identifier);
        EXPECT_EQ(0, tester.state);
        EXPECT_EQ(1, m_Log.CountContaining(c.text)) << int(c.identifier);
        EXPECT_FALSE(tester.peer->IsActive());
    }

    // 16 asks again; an unknown byte and an answer from elsewhere are
    // reported and the test goes on.
    ConnectionTester& tester = RunningTest();
    // Taken once the first request has arrived, so that the notice posted next must raise it by
    // exactly one.
    const std::size_t requests = RequestsReceived();
    tester.peer->PostPluginNotice(16, tester.testerAddress, RakNet::Guid{}, nullptr, 0);
    // A complete type byte, so the first 108 is wrong only in its sender. The second comes from
    // the right address but has no type.
    const std::uint8_t zero = 0;
    tester.peer->PostPluginNotice(99, tester.testerAddress, RakNet::Guid{}, nullptr, 0);
    tester.peer->PostPluginNotice(108, Loopback(4000), RakNet::Guid{}, &zero, 1);
    tester.peer->PostPluginNotice(108, tester.testerAddress, RakNet::Guid{}, nullptr, 0);
    m_Manager->NetworkUpdate();
    EXPECT_EQ(1, m_Log.CountContaining("NAT type answer from " + tester.testerAddress.ToString() +
                                       " without its type"));
    EXPECT_EQ(1, m_Log.CountContaining("Already connected to connection tester, attempting to "
                                       "trigger new test."));
    EXPECT_EQ(1, m_Log.CountContaining("Received invalid message type 99 from connection tester "
                                       "at " +
                                       tester.testerAddress.ToString()));
    EXPECT_EQ(1, m_Log.CountContaining(
                     "Received invalid message type 108 from connection tester at 127.0.0.1:4000"));
    EXPECT_EQ(2, tester.state);
    EXPECT_EQ(-1, m_Manager->GetConnectionTestResult());
    EXPECT_TRUE(PumpUntil([&] { return RequestsReceived() == requests + 1; }, {}));

    // A disconnection notice from the tester's address on the game peer.
    RakNet::Packet notice = MakePacket({19}, tester.testerAddress);
    // The tester connects to the game port during this test, so its leaving shows up there too. It
    // must neither stop the server nor end the test.
    m_Manager->ProcessPacket(notice, 19);
    EXPECT_TRUE(m_Manager->IsServer());
    EXPECT_EQ(2, tester.state);
}

// Quitting while the input manager reports a quit removes the tester, and the result goes back to
// -1.
TEST_F(ConnectionTesterTest, TheQuitHookDestroysTheTester)
{
    InputManager* input = static_cast<InputManager*>(Object::CreateByClassID(
        InputManager::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
    ASSERT_NE(nullptr, input);
    // Registered as the global manager before the quit call, so that the flag set below is the one
    // read there.
    SetGlobalManager(kManagerInputManager, input);
    m_Tester.SetAnswerWith254(true);
    // A finished test still leaves its tester object behind, so there is something for the quit to
    // destroy.
    EXPECT_EQ(3, RunTest(2));
    input->SetShouldQuit(true);
    m_Manager->NetworkQuit();
    EXPECT_EQ(nullptr, m_Manager->GetConnectionTester());
    EXPECT_EQ(-1, m_Manager->GetConnectionTestResult());
}
