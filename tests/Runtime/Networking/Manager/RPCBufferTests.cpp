/*
 * Checks how the manager relays, keeps, replays and removes remote calls. On the server RelayRPC
 * uses the mode to decide whether a call is sent to the players other than the sender and whether
 * it is buffered; a player who joins later is sent the buffered calls, and RemoveRPCs takes out
 * those that match its filters. On a client RemoveRPCs sends a command to the server instead. Bare
 * peers record what they run, and Fence is used before claiming that a call did not arrive.
 * Recorded calls and the log are shared, so they are cleared between steps.
 */
#include "Platform/RakNet/BitStream.h"
#include "Runtime/Networking/Manager/NetworkManager.h"
#include "tests/Runtime/Networking/Manager/NetworkTestSupport.h"
#include "tests/Support/HexFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Writes 32 bits for the number and one for the bool, 33 in all. The count does not fill whole
// bytes, so a relay that passed on bytes instead of bits would be caught.
RakNet::BitStream Parameters(std::int32_t value)
{
    RakNet::BitStream stream;
    stream.Write(value);
    stream.Write(true);
    return stream;
}

// A server manager with three bare players: indices 1, 2 and 3 in join order.
class RPCRelayTest : public NetworkManagerTest
{
protected:
    void SetUp() override
    {
        NetworkManagerTest::SetUp();
        ASSERT_TRUE(m_Manager->InitializeServer(8, 0, false));
        for (auto& player : m_Players)
        {
            player = std::make_unique<BarePeer>();
            player->RecordCalls({"Call", "Marker"});
            // The players join one at a time, which makes the index in the array plus one the
            // player ID. All already holds this peer and those before it, so they are pumped while
            // it joins.
            ASSERT_TRUE(JoinAsPlayer(*player, All()));
        }
        ASSERT_EQ(3, m_Manager->GetConnectionCount());
        ASSERT_EQ(3, m_Manager->GetPlayerIDFromAddress(Address(3)));
        m_Manager->SetDebugLevel(2);
        Events().clear();
        m_Log.Clear();
        ReceivedCalls().clear();
    }
    std::vector<BarePeer*> All()
    {
        std::vector<BarePeer*> peers;
        for (auto& player : m_Players)
            if (player)
                peers.push_back(player.get());
        return peers;
    }
    // Counts from 1, as the player IDs do; 0 or anything above 3 would reach outside the array.
    BarePeer& Player(int index) { return *m_Players[std::size_t(index - 1)]; }
    RakNet::SystemAddress Address(int index) { return Player(index).LoopbackAddress(); }
    // The names of the calls each player ran, the markers left out.
    std::vector<std::string> CallsOf(int index)
    {
        std::vector<std::string> names;
        for (const std::string& name : Player(index).CallNames())
            if (name != "Marker")
                names.push_back(name);
        return names;
    }

    std::unique_ptr<BarePeer> m_Players[3];
};

const std::vector<std::string> kOneCall = {"Call"};
const std::vector<std::string> kNone;
} // namespace

TEST_F(RPCRelayTest, TheModePicksTheReceiversAndTheBuffer)
{
    struct Case
    {
        int mode;
        bool relayed;
        bool buffered;
    };
    // The low two bits of the mode choose the sending and 4 adds the buffer: 6 is 4 + 2, sent and
    // kept; 4 is kept only; 1 and 2 are sent only; 0 does neither.
    const Case cases[] = {
        {6, true, true}, {0, false, false}, {4, false, true}, {1, true, false}, {2, true, false},
    };
    const std::uint64_t stamp = 123456;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        ReceivedCalls().clear();
        m_Log.Clear();
        // The buffer is not emptied between cases, so its growth is compared and not its size.
        const std::size_t before = m_Manager->GetRPCBuffer().size();
        // The 3 after the view ID is the group. The player ID 3 found in the buffer below is
        // worked out from the sender's address.
        m_Manager->RelayRPC("Call", c.mode, NetworkViewID::Allocated(7), 3, &stamp, Address(3),
                            Parameters(c.mode));
        // The marker is sent after the call, so once each player has run it, a call that is absent
        // was never sent and is not just late.
        ASSERT_TRUE(Fence(All()));
        EXPECT_EQ(c.relayed ? kOneCall : kNone, CallsOf(1));
        EXPECT_EQ(c.relayed ? kOneCall : kNone, CallsOf(2));
        EXPECT_EQ(kNone, CallsOf(3)) << "never back to the sender";
        EXPECT_EQ(1, m_Log.CountContaining("Relay RPC - name: Call - mode " +
                                           std::to_string(c.mode % 4) + " - sender 127.0.0.1:"));
        ASSERT_EQ(before + (c.buffered ? 1 : 0), m_Manager->GetRPCBuffer().size());
        EXPECT_EQ(c.buffered ? 1 : 0, m_Log.CountContaining("Added RPC 'Call' to buffer."));
        if (c.relayed)
        {
            const ReceivedCall call = Player(1).Calls().front();
            EXPECT_EQ(Parameters(c.mode).CopyData(), call.parameters);
            EXPECT_EQ(33u, call.bitCount);
            EXPECT_TRUE(call.hasTimeStamp);
            EXPECT_EQ(stamp, call.timeStamp) << "the sender's time stamp goes on";
        }
        if (c.buffered)
        {
            const BufferedRPC& kept = m_Manager->GetRPCBuffer().back();
            EXPECT_EQ("Call", kept.name);
            EXPECT_EQ(3, kept.playerID);
            EXPECT_EQ(3, kept.group);
            EXPECT_EQ(NetworkViewID::Allocated(7), kept.viewID);
            EXPECT_EQ(Parameters(c.mode).CopyData(), kept.parameters.CopyData());
            EXPECT_EQ(33u, kept.parameters.GetNumberOfBitsUsed());
        }
    }
}

TEST_F(RPCRelayTest, PlayersWithoutTheGroupDisconnectedOrRefusedGetNothing)
{
    // The mask has a bit per group, and all but bit 5 are set, so player 1 misses group 5 alone.
    m_Manager->FindPlayer(Address(1))->sendGroups = ~(1u << 5);
    // Only the flag is changed; the link stays up, so the fence still reaches this player.
    m_Manager->FindPlayer(Address(2))->disconnected = true;
    // The unassigned address excludes no one as sender, and the null stamp sends the call without
    // a time.
    m_Manager->SendRPCToPlayers("Call", Parameters(1), RakNet::HIGH_PRIORITY,
                                RakNet::UNASSIGNED_SYSTEM_ADDRESS, nullptr, 5);
    ASSERT_TRUE(Fence(All()));
    EXPECT_EQ(kNone, CallsOf(1)) << "group 5 is not in its send mask";
    EXPECT_EQ(kNone, CallsOf(2)) << "marked disconnected";
    EXPECT_EQ(kOneCall, CallsOf(3));
    EXPECT_FALSE(Player(3).Calls().front().hasTimeStamp);

    // Group 37 is group 5 again; a refused send is reported and the loop
    // goes on.
    ReceivedCalls().clear();
    m_Manager->FindPlayer(Address(2))->disconnected = false;
    m_Manager->GetPeer()->RefuseSendsForTesting(Address(3));
    // 37 is 32 + 5, and the mask has 32 bits, so bit 5 is tested and player 1 is left out again.
    m_Manager->SendRPCToPlayers("Call", Parameters(2), RakNet::HIGH_PRIORITY,
                                RakNet::UNASSIGNED_SYSTEM_ADDRESS, nullptr, 37);
    // Lifted before the fence, which has to send its marker to player 3 as well.
    m_Manager->GetPeer()->RefuseSendsForTesting(RakNet::UNASSIGNED_SYSTEM_ADDRESS);
    ASSERT_TRUE(Fence(All()));
    EXPECT_EQ(kNone, CallsOf(1));
    EXPECT_EQ(kOneCall, CallsOf(2));
    EXPECT_EQ(kNone, CallsOf(3));
    EXPECT_EQ(1, m_Log.CountContaining("Couldn't send RPC function 'Call'\n"));
}

TEST_F(RPCRelayTest, ALateJoinerGetsTheBufferedCallsInOrderStampedWithItsJoinTime)
{
    const std::uint64_t early = 5;
    // Mode 4 only buffers, while mode 6 also goes to players 2 and 3.
    m_Manager->RelayRPC("Call", 4, NetworkViewID(), 0, &early, Address(3), Parameters(10));
    m_Manager->RelayRPC("Call", 6, NetworkViewID(), 1, &early, Address(1), Parameters(20));
    ASSERT_EQ(2u, m_Manager->GetRPCBuffer().size());

    // The server's "OnPlayerConnected" sends a marker on the same ordered
    // channel: the buffered calls must arrive ahead of it.
    GameObject& listener = MakeGameObject("Joined");
    AddComponent<TestComponent>(listener).onMessage = [&](TestComponent&, const char* message)
    {
        if (std::string(message) == "OnPlayerConnected")
            m_Manager->GetPeer()->Rpc(
                "Marker", nullptr, 0, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0,
                m_Manager->GetPlayerAddress(m_Manager->GetLastPlayerID()), false);
    };
    BarePeer late;
    late.RecordCalls({"Call", "Marker"});
    ReceivedCalls().clear();
    const std::uint64_t before = RakNet::GetTime();
    ASSERT_TRUE(JoinAsPlayer(late, All()));
    const std::uint64_t after = RakNet::GetTime();
    // Joining ends with the server init, so the two replayed calls and the marker may still be on
    // their way.
    ASSERT_TRUE(PumpUntil([&] { return late.CallNames().size() == 3; }, {&late}));

    EXPECT_EQ((std::vector<std::string>{"Call", "Call", "Marker"}), late.CallNames());
    const std::vector<ReceivedCall> calls = late.Calls();
    EXPECT_EQ(Parameters(10).CopyData(), calls[0].parameters);
    EXPECT_EQ(Parameters(20).CopyData(), calls[1].parameters);
    for (int i = 0; i < 2; ++i)
    {
        // The stamps must fall between the two readings around the join, not carry the 5 given
        // when the calls were made.
        EXPECT_TRUE(calls[i].hasTimeStamp);
        EXPECT_GE(calls[i].timeStamp, before);
        EXPECT_LE(calls[i].timeStamp, after);
    }
    EXPECT_EQ(calls[0].timeStamp, calls[1].timeStamp) << "one clock reading";
    // Player 1 sent the mode 6 call itself and the mode 4 call was not relayed, so a call here
    // could only be a replay.
    EXPECT_EQ(kNone, CallsOf(1)) << "the players already in get no replay";
}

TEST_F(RPCRelayTest, RemovalFilters)
{
    struct Kept
    {
        const char* name;
        NetworkViewID viewID;
        std::int32_t player;
        std::int32_t group;
    };
    const Kept buffer[] = {
        {"a", NetworkViewID::Allocated(1), 3, 0}, {"b", NetworkViewID::Allocated(1), 5, 1},
        {"c", NetworkViewID::Allocated(2), 5, 0}, {"d", NetworkViewID(), 3, 0},
        {"e", NetworkViewID::Scene(0, 1), 5, 0},
    };
    struct Case
    {
        std::int32_t player;
        NetworkViewID viewID;
        std::uint32_t mask;
        const char* left;
    };
    // A call goes only if all three filters match; -1 and the unassigned ID match anything, and
    // the mask is tested at the call's group. Player 5 with mask 1 matches c and e, but not b,
    // whose group 1 is bit 1, so abd stays. Mask 0 matches nothing.
    const Case cases[] = {
        {-1, NetworkViewID(), 0xFFFFFFFFu, ""},
        {5, NetworkViewID(), 0xFFFFFFFFu, "ad"},
        {-1, NetworkViewID::Allocated(1), 1u, "bcde"},
        {5, NetworkViewID(), 1u, "abd"},
        {-1, NetworkViewID::Allocated(1), 0u, "abcde"},
        // Allocated 1 and scene 1 differ by their type.
        {-1, NetworkViewID::Scene(0, 1), 0xFFFFFFFFu, "abcd"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.left);
        // Empties what the last round left. The log is cleared after the refill so that these
        // removals are not counted.
        m_Manager->RemoveRPCs(-1, NetworkViewID(), 0xFFFFFFFFu);
        for (const Kept& kept : buffer)
            m_Manager->BufferRPC(kept.name, kept.player, kept.viewID, kept.group, Parameters(0));
        m_Log.Clear();
        m_Manager->RemoveRPCs(c.player, c.viewID, c.mask);
        std::string left;
        for (const BufferedRPC& call : m_Manager->GetRPCBuffer())
            left += call.name;
        EXPECT_EQ(c.left, left);
        // Five calls went in. The summary line comes once even when nothing was removed, and the
        // other line once per removed call.
        const int removed = 5 - int(left.size());
        EXPECT_EQ(1, m_Log.CountContaining(std::to_string(removed) +
                                           " RPC function were removed with RemoveRPC"));
        EXPECT_EQ(removed, m_Log.CountContaining("removed from RPC buffer."));
    }
    m_Manager->RemoveRPCs(-1, NetworkViewID(), 0xFFFFFFFFu);
    m_Log.Clear();
    m_Manager->BufferRPC("b", 5, NetworkViewID::Allocated(1), 1, Parameters(0));
    m_Manager->RemoveRPCs(-1, NetworkViewID(), 0xFFFFFFFFu);
    EXPECT_EQ(1,
              m_Log.CountContaining(
                  "RPC b with AllocatedID: 1, player ID 5 and group 1, removed from RPC buffer."));

    // Disconnecting frees the buffer.
    m_Manager->BufferRPC("a", 3, NetworkViewID(), 0, Parameters(0));
    m_Manager->Disconnect(0, true);
    EXPECT_TRUE(m_Manager->GetRPCBuffer().empty());
}

TEST_F(RPCRelayTest, APlayersRemovalRequestRemovesOnlyItsOwnCalls)
{
    const auto fill = [&]
    {
        m_Manager->RemoveRPCs(-1, NetworkViewID(), 0xFFFFFFFFu);
        m_Manager->BufferRPC("mine", 3, NetworkViewID::Allocated(100), 0, Parameters(0));
        m_Manager->BufferRPC("other", 2, NetworkViewID::Allocated(100), 0, Parameters(0));
        m_Manager->BufferRPC("mine1", 3, NetworkViewID::Allocated(100), 1, Parameters(0));
    };
    const auto left = [&]
    {
        std::string names;
        for (const BufferedRPC& call : m_Manager->GetRPCBuffer())
            names += call.name + " ";
        return names;
    };
    struct Case
    {
        std::vector<std::uint8_t> message;
        const char* left;
        const char* error; // null: none
    };
    std::vector<std::uint8_t> player2 = ReadHexFixture("Fixtures/remove_rpcs_player5.hex");
    // Bytes 1 to 4 hold the player, high byte first, so changing byte 4 turns 5 into 2. The rest
    // of the fixture asks for view 100 with mask 1, which is why player 3's request takes mine and
    // leaves mine1 in group 1.
    player2[4] = 2;
    std::vector<std::uint8_t> player3 = player2;
    player3[4] = 3;
    const Case cases[] = {
        // -1: every call of the sender.
        {ReadHexFixture("Fixtures/remove_rpcs_any.hex"), "other ", nullptr},
        {player3, "other mine1 ", nullptr},
        {player2, "mine other mine1 ", "may not remove the calls of player 2"},
        {{130, 0xFF, 0xFF, 0xFF, 0xFF, 0x40}, "mine other mine1 ", "the message is cut short"},
        {{130}, "mine other mine1 ", "the message is cut short"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.left);
        fill();
        // The refill logs a removal line of its own, which would end the wait below at once.
        m_Log.Clear();
        ASSERT_TRUE(Player(3)->Send(c.message.data(), std::uint32_t(c.message.size()),
                                    RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0,
                                    Loopback(m_Manager->GetOwnPort()), false));
        ASSERT_TRUE(PumpUntil(
            [&]
            {
                return m_Log.CountContaining("RPC function were removed") +
                           m_Log.CountContaining("Refused remove RPCs") >
                       0;
            },
            All()));
        EXPECT_EQ(c.left, left());
        if (c.error != nullptr)
        {
            EXPECT_EQ(1, m_Log.CountContaining(c.error)) << c.error;
        }
    }
    // From a system that is not a player.
    fill();
    m_Log.Clear();
    // No socket is needed for a stranger: the packet is handed over directly with an address no
    // player has.
    RakNet::Packet packet =
        MakePacket(ReadHexFixture("Fixtures/remove_rpcs_any.hex"), Loopback(4000));
    m_Manager->ProcessPacket(packet, NetworkManager::PacketIdentifier(packet));
    EXPECT_EQ("mine other mine1 ", left());
    EXPECT_EQ(1, m_Log.CountContaining("Refused remove RPCs command (130) from 127.0.0.1:4000"));
}

TEST_F(NetworkManagerTest, AClientsRemovalSendsTheFixtureAndKeepsItsBuffer)
{
    BarePeer server(4);
    ASSERT_TRUE(BecomeClientOf(server));
    m_Manager->SetDebugLevel(1);
    m_Manager->BufferRPC("kept", 3, NetworkViewID(), 0, RakNet::BitStream());
    m_Log.Clear();
    struct Case
    {
        std::int32_t player;
        NetworkViewID viewID;
        std::uint32_t mask;
        const char* fixture;
    };
    const Case cases[] = {
        {-1, NetworkViewID(), 0xFFFFFFFFu, "Fixtures/remove_rpcs_any.hex"},
        {5, NetworkViewID::Allocated(100), 1u, "Fixtures/remove_rpcs_player5.hex"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fixture);
        server.received.clear();
        m_Manager->RemoveRPCs(c.player, c.viewID, c.mask);
        ASSERT_TRUE(PumpUntil([&] { return server.Find(130) >= 0; }, {&server}));
        EXPECT_EQ(ReadHexFixture(c.fixture), server.received[std::size_t(server.Find(130))]);
    }
    EXPECT_EQ(2, m_Log.CountContaining("Sent remove RPCs player command to server"));
    // On a client the removal is left to the server: the match-all request above did not touch the
    // local call.
    ASSERT_EQ(1u, m_Manager->GetRPCBuffer().size());
    EXPECT_EQ("kept", m_Manager->GetRPCBuffer()[0].name);

    m_Manager->GetPeer()->RefuseSendsForTesting(server.LoopbackAddress());
    m_Manager->RemoveRPCs(-1, NetworkViewID(), 0xFFFFFFFFu);
    m_Manager->GetPeer()->RefuseSendsForTesting(RakNet::UNASSIGNED_SYSTEM_ADDRESS);
    EXPECT_EQ(1, m_Log.CountContaining("Failed to send remove RPCs command to network"));
}

TEST_F(RPCRelayTest, ARelayedPlayersCallGoesToTheProxyBehindItsAddress)
{
    // Player 1 is marked as reached through a proxy, a bare peer connected
    // to the server.
    BarePeer proxy;
    // The proxy is connected but never sends a client init, so it is not one of the players and
    // gets no call as one.
    ASSERT_TRUE(proxy->Connect("127.0.0.1", m_Manager->GetOwnPort(), "", 0));
    ASSERT_TRUE(PumpUntil([&] { return proxy.Find(RakNet::ID_CONNECTION_REQUEST_ACCEPTED) >= 0; },
                          {&proxy}));
    m_Manager->SetProxyAddress(proxy.LoopbackAddress());
    // From here calls for player 1 are sent to the proxy address, although its direct link is
    // still up; that is why an empty list for it below says something.
    m_Manager->FindPlayer(Address(1))->relayed = true;
    const std::uint64_t stamp = 99;
    m_Manager->RelayRPC("Call", 2, NetworkViewID(), 0, &stamp, Address(3), Parameters(7));
    ASSERT_TRUE(PumpUntil([&] { return proxy.Find(kNetworkRelayRequest) >= 0; }, {&proxy}));
    ASSERT_TRUE(Fence(All()));
    EXPECT_EQ(kNone, CallsOf(1));
    EXPECT_EQ(kOneCall, CallsOf(2));

    RakNet::BitStream expected;
    expected.Write(std::uint8_t(kNetworkRelayRequest));
    const RakNet::SystemAddress player = Address(1);
    const std::uint8_t* address = reinterpret_cast<const std::uint8_t*>(&player.binaryAddress);
    // 127.0.0.1 inverted byte by byte, then the port.
    EXPECT_EQ(0x80, std::uint8_t(~address[0]));
    for (int i = 0; i < 4; ++i)
        expected.Write(std::uint8_t(~address[i]));
    expected.Write(player.port);
    const RakNet::BitStream parameters = Parameters(7);
    ASSERT_TRUE(RakNet::Peer::WriteRemoteCall(expected, "Call", parameters.GetData(),
                                              parameters.GetNumberOfBitsUsed(), &stamp));
    EXPECT_EQ(expected.CopyData(), proxy.received[std::size_t(proxy.Find(kNetworkRelayRequest))]);

    m_Log.Clear();
    m_Manager->GetPeer()->RefuseSendsForTesting(proxy.LoopbackAddress());
    // Player 3 is excluded and player 2 is reached directly, so the line comes once, for player 1.
    m_Manager->SendRPCToPlayers("Call", parameters, RakNet::HIGH_PRIORITY, Address(3), nullptr, 0);
    m_Manager->GetPeer()->RefuseSendsForTesting(RakNet::UNASSIGNED_SYSTEM_ADDRESS);
    EXPECT_EQ(1, m_Log.CountContaining("Couldn't send RPC function 'Call' through proxy\n"));
}
