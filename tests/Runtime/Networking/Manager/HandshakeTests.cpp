/*
 * Checks the join handshake of the network manager from both ends, with a bare peer on loopback
 * playing the other side. As a server the manager answers a client init (131) with a server init
 * (129) that carries view-ID batches; as a client it sends the 131 and takes its player ID from
 * the 129. Real traffic has to be pumped until the expected message, state or log line shows up,
 * while packets built by hand go straight into the manager and can be checked at once. Outcomes
 * are read from packet bytes, manager state, script events and log lines.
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
// True means that the peer took the message for sending, not that it arrived, so callers follow up
// with PumpUntil. The last argument, false, sends to the target alone rather than broadcasting.
bool SendBytes(BarePeer& peer, const std::vector<std::uint8_t>& bytes,
               const RakNet::SystemAddress& target)
{
    return peer->Send(bytes.data(), std::uint32_t(bytes.size()), RakNet::HIGH_PRIORITY,
                      RakNet::RELIABLE_ORDERED, 0, target, false);
}

// 0x83 is message 131; the four bytes after it are the protocol version, high byte first, here 7.
const std::vector<std::uint8_t> kClientInitVersion7 = {0x83, 0x00, 0x00, 0x00, 0x07};
} // namespace

class HandshakeTest : public NetworkManagerTest
{
protected:
    // Starts the manager as a server and connects a bare client to it.
    std::unique_ptr<BarePeer> ConnectBareClient()
    {
        auto client = std::make_unique<BarePeer>();
        // EXPECT rather than ASSERT, since ASSERT returns without a value and this helper returns
        // the client. `(*client)->` reaches the network peer, `client->` the BarePeer with its
        // received messages.
        EXPECT_TRUE((*client)->Connect("127.0.0.1", m_Manager->GetOwnPort(), "", 0));
        EXPECT_TRUE(PumpUntil([&] { return client->Find(14) >= 0; }, {client.get()}));
        return client;
    }
    // Reads the port at the time of the call, so the server must already be started.
    RakNet::SystemAddress ServerAddress() { return Loopback(m_Manager->GetOwnPort()); }
};

TEST_F(HandshakeTest, ServerAnswersAClientInitWithItsPlayerIndexAndBatches)
{
    m_Manager->SetDebugLevel(2);
    ASSERT_TRUE(m_Manager->InitializeServer(4, 0, false));
    // Drops what starting the server recorded, because the event list is later compared as a
    // whole.
    Events().clear();
    std::unique_ptr<BarePeer> client = ConnectBareClient();
    ASSERT_TRUE(SendBytes(*client, kClientInitVersion7, ServerAddress()));
    ASSERT_TRUE(PumpUntil([&] { return client->Find(129) >= 0; }, {client.get()}));

    EXPECT_EQ(ReadHexFixture("Fixtures/server_init_2_batches.hex"),
              client->received[client->Find(129)]);
    EXPECT_EQ(1, m_Log.CountContaining("Network protocol version 7 connected"));
    EXPECT_EQ(std::vector<std::string>{"OnPlayerConnected:Listener:1"}, NetworkEvents());
    ASSERT_EQ(1, m_Manager->GetConnectionCount());
    EXPECT_EQ(1, m_Manager->GetPlayerIDFromAddress(client->LoopbackAddress()));
    // With 50 IDs to a batch, the two batches of the answer (0 and 1) cover IDs 0 to 99, so 99 is
    // the last one that player 1 owns.
    EXPECT_EQ(1, m_Manager->GetViewIDOwner(NetworkViewID::Allocated(99)));

    // A second client init from the same address adds nothing.
    Events().clear();
    m_Log.Clear();
    ASSERT_TRUE(SendBytes(*client, kClientInitVersion7, ServerAddress()));
    // A refusal sends no answer to wait for, so the log line marks the moment when the server has
    // handled the message.
    ASSERT_TRUE(PumpUntil([&] { return m_Log.CountContaining("Refused a second client init") > 0; },
                          {client.get()}));
    EXPECT_EQ(1, m_Manager->GetConnectionCount());
    // The refused init must not use up a player ID either.
    EXPECT_EQ(1, m_Manager->GetLastPlayerID());
    EXPECT_TRUE(NetworkEvents().empty());

    // The client leaves with notice: the server tells its scripts.
    (*client)->Shutdown(100);
    ASSERT_TRUE(PumpUntil([&] { return m_Manager->GetConnectionCount() == 0; }, {}));
    EXPECT_EQ(std::vector<std::string>{"OnPlayerDisconnected:Listener:1"}, NetworkEvents());
    EXPECT_FALSE(m_Manager->IsPlayerSlotUsed(0));
}

TEST_F(HandshakeTest, BatchCountFollowsTheMinimum)
{
    ASSERT_TRUE(m_Manager->InitializeServer(4, 0, false));
    Events().clear();
    struct Case
    {
        int minimum;
        std::uint32_t batches;
    };
    // The minimum is rounded up to whole batches of 50: 100 needs 2, 101 needs 3 and 1 still needs
    // 1.
    const Case cases[] = {{100, 2}, {101, 3}, {1, 1}};
    std::vector<std::unique_ptr<BarePeer>> clients;
    std::vector<std::vector<std::uint8_t>> inits;
    for (const Case& c : cases)
    {
        m_Manager->SetMinimumAllocatableViewIDs(c.minimum);
        // Earlier clients stay in the vector while later ones join, so the IDs run 1, 2, 3. The
        // reference below names the BarePeer, not the vector slot, so growth of the vector does
        // not invalidate it.
        clients.push_back(ConnectBareClient());
        BarePeer& client = *clients.back();
        ASSERT_TRUE(SendBytes(client, {0x83, 0, 0, 0, 1}, ServerAddress()));
        ASSERT_TRUE(PumpUntil([&] { return client.Find(129) >= 0; }, {&client}));
        const std::vector<std::uint8_t>& init = client.received[client.Find(129)];
        inits.push_back(init);
        // 21 bytes come before the batch numbers, which take 4 bytes each: 2 batches give 29
        // bytes, 3 give 33. Byte 20 is the low byte of the count.
        ASSERT_EQ(21u + 4u * c.batches, init.size()) << "minimum " << c.minimum;
        EXPECT_EQ(c.batches, std::uint32_t(init[20])) << "minimum " << c.minimum;
    }
    EXPECT_EQ(ReadHexFixture("Fixtures/server_init_3_batches.hex"), inits[1]);
    EXPECT_EQ(
        (std::vector<std::string>{"OnPlayerConnected:Listener:1", "OnPlayerConnected:Listener:2",
                                  "OnPlayerConnected:Listener:3"}),
        NetworkEvents());
}

TEST_F(HandshakeTest, RefusedInitSendLeavesNoPlayer)
{
    ASSERT_TRUE(m_Manager->InitializeServer(4, 0, false));
    Events().clear();
    std::unique_ptr<BarePeer> client = ConnectBareClient();
    // Set after the connection stands and before the init goes out, so what fails is the server's
    // answer and not the connect.
    m_Manager->GetPeer()->RefuseSendsForTesting(client->LoopbackAddress());
    ASSERT_TRUE(SendBytes(*client, kClientInitVersion7, ServerAddress()));
    ASSERT_TRUE(PumpUntil(
        [&] { return m_Log.CountContaining("Failed to send initialization message") > 0; },
        {client.get()}));
    m_Manager->GetPeer()->RefuseSendsForTesting(RakNet::UNASSIGNED_SYSTEM_ADDRESS);
    EXPECT_EQ(0, m_Manager->GetConnectionCount());
    EXPECT_FALSE(m_Manager->IsPlayerSlotUsed(0));
    EXPECT_TRUE(NetworkEvents().empty());
    // The connection is closed: the client hears of it.
    EXPECT_TRUE(PumpUntil([&] { return client->Find(19) >= 0; }, {client.get()}));
}

TEST_F(HandshakeTest, ClientSendsItsInitAndTakesTheServersAnswer)
{
    m_Manager->SetDebugLevel(1);
    BarePeer server(4);
    ASSERT_EQ(0, m_Manager->Connect("127.0.0.1", server.Port(), ""));
    ASSERT_TRUE(PumpUntil([&] { return server.Find(131) >= 0; }, {&server}));
    EXPECT_EQ(ReadHexFixture("Fixtures/client_init.hex"), server.received[server.Find(131)]);
    // The manager's address as the server sees it, needed to send the answer back. Entries of
    // `senders` and `received` share an index.
    const RakNet::SystemAddress client = server.senders[server.Find(131)];

    // A server init from a system that is not our server is refused, and so
    // is one on a server.
    const std::vector<std::uint8_t> init = ReadHexFixture("Fixtures/server_init_from_server_7.hex");
    RakNet::Packet forged = MakePacket(init, Loopback(4000));
    m_Manager->ProcessPacket(forged, 129);
    EXPECT_EQ(1, m_Log.CountContaining("Refused server init (129) from 127.0.0.1:4000"));
    // Asking to connect does not make the manager a client yet; its type stays 0 until its own
    // server's init is accepted.
    EXPECT_EQ(0, m_Manager->GetPeerType());

    ASSERT_TRUE(SendBytes(server, init, client));
    ASSERT_TRUE(PumpUntil([&] { return m_Manager->IsClient(); }, {&server}));
    EXPECT_EQ(3, m_Manager->GetPlayerID());
    EXPECT_EQ(0xFFFFFFFFu, m_Manager->GetSendGroupsMask());
    EXPECT_EQ(std::vector<std::string>{"OnConnectedToServer:Listener"}, NetworkEvents());
    EXPECT_EQ(1, m_Log.CountContaining("Set player ID to 3"));
    EXPECT_EQ((std::vector<std::uint32_t>{4, 9}),
              m_Manager->GetViewIDAllocator().GetReceivedBatches());
    // ID 451 lies in batch 9 (450 to 499), which the init gave to this client. ID 1 lies in
    // neither batch 4 nor batch 9, so it falls to the server, player 7.
    EXPECT_EQ(3, m_Manager->GetViewIDOwner(NetworkViewID::Allocated(9 * 50 + 1)));
    EXPECT_EQ(7, m_Manager->GetViewIDOwner(NetworkViewID::Allocated(1)));
    ASSERT_EQ(1, m_Manager->GetConnectionCount());
    EXPECT_EQ(7, m_Manager->CopyPlayerList()[0].playerID);

    // Once a client, a second server init changes nothing.
    m_Log.Clear();
    // This one carries the real server's address, so it is refused for the state the manager is
    // in, not for its sender.
    RakNet::Packet again = MakePacket(init, server.LoopbackAddress());
    m_Manager->ProcessPacket(again, 129);
    EXPECT_EQ(1, m_Log.CountContaining("Refused server init (129)"));
    EXPECT_EQ(1, m_Manager->GetConnectionCount());

    // The server goes away: the client returns to 0.
    Events().clear();
    server->Shutdown(100);
    ASSERT_TRUE(PumpUntil([&] { return m_Manager->GetPeerType() == 0; }, {}));
    EXPECT_EQ(std::vector<std::string>{"OnDisconnectedFromServer:Listener:19"}, NetworkEvents());
}

TEST_F(HandshakeTest, AClientInitOnAPeerThatIsNotAServerIsRefused)
{
    RakNet::Packet packet = MakePacket({0x83, 0, 0, 0, 1}, Loopback(4000));
    m_Manager->ProcessPacket(packet, 131);
    EXPECT_EQ(1, m_Log.CountContaining("Refused client init (131) from 127.0.0.1:4000"));
    EXPECT_EQ(0, m_Manager->GetConnectionCount());
    ASSERT_TRUE(m_Manager->InitializeServer(2, 0, false));
    RakNet::Packet serverInit =
        MakePacket(ReadHexFixture("Fixtures/server_init_2_batches.hex"), Loopback(4000));
    m_Manager->ProcessPacket(serverInit, 129);
    EXPECT_EQ(1, m_Log.CountContaining("Refused server init (129) from 127.0.0.1:4000"));
    EXPECT_TRUE(m_Manager->IsServer());
    EXPECT_EQ(0, m_Manager->GetPlayerID());
}

TEST_F(HandshakeTest, ViewIDBatchProcedures)
{
    m_Manager->SetDebugLevel(2);
    ASSERT_TRUE(m_Manager->InitializeServer(4, 0, false));
    std::unique_ptr<BarePeer> client = ConnectBareClient();
    std::vector<std::uint32_t> batches;
    // The callback captures nothing, so that it can serve as a plain function; it reaches the
    // local vector through this static pointer.
    static std::vector<std::uint32_t>* s_Batches = nullptr;
    s_Batches = &batches;
    (*client)->RegisterAsRemoteProcedureCall(
        "__RPCReceiveViewIDBatch",
        [](RakNet::RpcParameters* parameters)
        {
            RakNet::BitStream stream;
            stream.WriteBits(parameters->input, parameters->numberOfBitsOfData, false);
            std::uint32_t batch = 0;
            if (stream.Read(batch))
                s_Batches->push_back(batch);
        });

    // Not yet a player: refused.
    ASSERT_TRUE((*client)->Rpc("__RPCRequestViewIDBatch", nullptr, 0, RakNet::HIGH_PRIORITY,
                               RakNet::RELIABLE_ORDERED, 0, ServerAddress(), false));
    // Connected but without a client init, the peer has no player entry. The same request succeeds
    // once the init below is answered.
    ASSERT_TRUE(PumpUntil([&] { return m_Log.CountContaining("is not in the player list") > 0; },
                          {client.get()}));

    ASSERT_TRUE(SendBytes(*client, {0x83, 0, 0, 0, 1}, ServerAddress()));
    ASSERT_TRUE(PumpUntil([&] { return client->Find(129) >= 0; }, {client.get()}));
    ASSERT_TRUE((*client)->Rpc("__RPCRequestViewIDBatch", nullptr, 0, RakNet::HIGH_PRIORITY,
                               RakNet::RELIABLE_ORDERED, 0, ServerAddress(), false));
    ASSERT_TRUE(PumpUntil([&] { return !batches.empty(); }, {client.get()}));
    // The join handed out batches 0 and 1, so the next is 2, with IDs 100 to 149. The exact match
    // also shows that the refused request brought no batch.
    EXPECT_EQ(std::vector<std::uint32_t>{2}, batches);
    EXPECT_EQ(1, m_Log.CountContaining("Sent batch 2 of size 50 to 1"));
    EXPECT_EQ(1, m_Manager->GetViewIDOwner(NetworkViewID::Allocated(149)));

    // A batch from a system that is not our server is refused.
    m_Log.Clear();
    // Batch number 7 as 32 bits, high byte first, the form the procedure reads.
    const std::uint8_t batch[4] = {0, 0, 0, 7};
    RakNet::RpcParameters parameters;
    parameters.input = batch;
    parameters.numberOfBitsOfData = 32;
    parameters.sender = Loopback(4000);
    NetworkManager::RPCReceiveViewIDBatch(&parameters);
    EXPECT_EQ(1, m_Log.CountContaining("Failed receiving RPC batch index"));
    // The static outlives this test, the vector it points to does not.
    s_Batches = nullptr;
}
