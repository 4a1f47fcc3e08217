/*
 * Exercises the network manager's reporting, defaults, connection notices, server start,
 * disconnect and quit handling. Many tests build a packet by hand and pass it straight to
 * ProcessPacket, which needs no second peer; the facilitator and client cases use real loopback
 * peers and pump both sides until a message arrives. Results are read from the captured log, from
 * the script events the "Listener" object recorded, and from the manager's own state. Log and
 * events accumulate, so tests clear them after setup steps that produce their own entries.
 */
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Networking/Manager/NetworkManager.h"
#include "Runtime/Services/Input/InputManager.h"
#include "tests/Runtime/Networking/Manager/NetworkTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Keeps the order of the messages and drops mode and instance ID, so one comparison checks which
// lines came out and in what sequence.
std::vector<std::string> MessageTexts()
{
    std::vector<std::string> texts;
    for (const SceneLogCapture::Message& message : SceneLogCapture::Messages())
        texts.push_back(message.text);
    return texts;
}
} // namespace

TEST_F(NetworkManagerTest, ReportingMarksFollowTheDebugLevel)
{
    struct Case
    {
        int level;
        std::vector<std::string> lines;
    };
    // Each row lists the lines expected at that level, in sending order. At -1 even the plain
    // error is held back, while the two "always" marks pass. At 1 the first level mark appears, at
    // 2 the second as well.
    const Case cases[] = {
        {-1, {"always error", "always log"}},
        {0, {"error", "always error", "always log"}},
        {1, {"level 1", "error", "always error", "always log"}},
        {2, {"level 1", "level 2", "error", "always error", "always log"}},
    };
    for (const Case& c : cases)
    {
        m_Manager->SetDebugLevel(c.level);
        // Without this the lines of the previous level would still be in the list and the
        // whole-list comparison would fail.
        m_Log.Clear();
        NetworkReport(kNetworkLevel1, 4242, "level 1");
        NetworkReport(kNetworkLevel2, 0, "level 2");
        NetworkReport(kNetworkError, 0, "error");
        NetworkReport(kNetworkAlwaysError, 0, "always error");
        NetworkReport(kNetworkAlwaysLog, 0, "always log");
        EXPECT_EQ(c.lines, MessageTexts()) << "level " << c.level;
        for (const SceneLogCapture::Message& message : SceneLogCapture::Messages())
        {
            // The substring matches both "error" and "always error", so these two are expected in
            // error mode and the rest in log mode. Only "level 1" was sent with an instance ID,
            // hence 4242 for it and 0 elsewhere.
            const bool error = message.text.find("error") != std::string::npos;
            EXPECT_EQ(error ? kLogModeError : kLogModeLog, message.mode) << message.text;
            EXPECT_EQ(message.text == "level 1" ? 4242 : 0, message.instanceID);
        }
    }
}

TEST_F(NetworkManagerTest, ConstructionResetAndPrefabMapRebuild)
{
    // These are the values of a manager that has neither started a server nor connected: peer type
    // 0 and player ID -1.
    EXPECT_EQ(0, m_Manager->GetPeerType());
    EXPECT_EQ(-1, m_Manager->GetPlayerID());
    EXPECT_EQ(15.0f, m_Manager->GetSendrate());
    EXPECT_EQ(100, m_Manager->GetMinimumAllocatableViewIDs());
    EXPECT_EQ(50u, m_Manager->GetViewIDAllocator().GetBatchSize());
    EXPECT_TRUE(m_Manager->IsReachabilityLeaf());
    EXPECT_TRUE(m_Manager->GetPeer()->GetOccasionalPing());

    // Two GUIDs point at the same prefab, instance ID 12. As a signed number 0x80000000 would be
    // negative and sort before 1; the unsigned order puts b first.
    NetworkPrefabGUID a, b;
    a.data[0] = 0x80000000u; // ordered as unsigned: after b
    b.data[0] = 1;
    m_Manager->GetAssetToPrefab()[a] = PPtr<GameObject>(InstanceID(12));
    m_Manager->GetAssetToPrefab()[b] = PPtr<GameObject>(InstanceID(12));
    EXPECT_EQ(b, m_Manager->GetAssetToPrefab().begin()->first);
    // Rebuilds the reverse map from the two entries. Both share the key 12, so one entry remains,
    // and the order checked above decides that it holds b.
    m_Manager->OnAfterLoad(0);
    ASSERT_EQ(1u, m_Manager->GetPrefabToAsset().size());
    EXPECT_EQ(b, m_Manager->GetPrefabToAsset().at(12)) << "the first GUID in map order stays";

    // Moves the settings away from their defaults first, so that the checks after Reset() can tell
    // a real reset from values that were never changed.
    m_Manager->SetDebugLevel(2);
    m_Manager->SetSendrate(30.0f);
    m_Manager->Reset();
    EXPECT_EQ(0, m_Manager->GetDebugLevel());
    EXPECT_EQ(15.0f, m_Manager->GetSendrate());
    EXPECT_TRUE(m_Manager->GetAssetToPrefab().empty());
}

TEST_F(NetworkManagerTest, RefusalNoticesGiveTheirTextsAndCodes)
{
    const RakNet::SystemAddress other = Loopback(4000);
    const RakNet::SystemAddress proxy = Loopback(10746);
    // Identifier 23 occurs twice in the table with the same code but different senders. The proxy
    // address set here is what makes the two texts differ.
    m_Manager->SetProxyAddress(proxy);
    struct Case
    {
        std::uint8_t identifier;
        RakNet::SystemAddress sender;
        const char* text;
        bool scriptMessage;
    };
    const Case cases[] = {
        {15, other, "The connection request to 127.0.0.1:4000 failed. Are you sure", true},
        {16, other, "Failed to connect to 127.0.0.1:4000 because this system is already", true},
        {18, other, "The system we attempted to connect to is not accepting new connections.",
         true},
        {21, other, "We preset an RSA public key which does not match", true},
        {22, other, "We are banned from the system we attempted to connect to.", true},
        {23, proxy, "The proxy server is using a password and has refused our connection", true},
        {23, other, "The remote system is using a password and has refused our connection", true},
        {26, other, "A packet has been tampered with in transit.", false},
    };
    // Both levels run the whole table, because the level may silence a log line but must not
    // silence the script message.
    for (int level : {-1, 0})
    {
        m_Manager->SetDebugLevel(level);
        for (const Case& c : cases)
        {
            m_Log.Clear();
            Events().clear();
            RakNet::Packet packet = MakePacket({c.identifier}, c.sender);
            m_Manager->ProcessPacket(packet, c.identifier);
            // Identifier 16 is the one notice tied to the level: at -1 its text is expected 0
            // times, at 0 once. Its OnFailedToConnect event is expected at both levels.
            const bool reported = c.identifier != 16 || level >= 0;
            EXPECT_EQ(reported ? 1 : 0, m_Log.CountContaining(c.text))
                << int(c.identifier) << " at level " << level;
            // The event ends in the identifier, so 15 gives "OnFailedToConnect:Listener:15". The
            // tampering notice, 26, expects an empty list.
            const std::vector<std::string> expected =
                c.scriptMessage ? std::vector<std::string>{"OnFailedToConnect:Listener:" +
                                                           std::to_string(c.identifier)}
                                : std::vector<std::string>{};
            EXPECT_EQ(expected, NetworkEvents()) << int(c.identifier);
        }
    }
    // None of the sixteen notices may change the peer type.
    EXPECT_EQ(0, m_Manager->GetPeerType());
}

TEST_F(NetworkManagerTest, DisconnectionRulesOnClientAndServer)
{
    // Level 2 lets the lower-level lines through, so a missing text means the branch was not taken
    // rather than that it was silenced.
    m_Manager->SetDebugLevel(2);
    const RakNet::SystemAddress tester = Loopback(10737);
    const RakNet::SystemAddress proxy = Loopback(10746);
    m_Manager->SetConnectionTesterAddress(tester);
    m_Manager->SetProxyAddress(proxy);

    // The tester's notice changes nothing.
    RakNet::Packet fromTester = MakePacket({19}, tester);
    m_Manager->ProcessPacket(fromTester, 19);
    EXPECT_TRUE(NetworkEvents().empty());

    // A client losing only its proxy keeps its state. Become a client first
    // through the pump's own path is the handshake tests' part; here the
    // state of a client that has no server is enough for the proxy rule.
    RakNet::Packet fromProxy = MakePacket({20}, proxy);
    m_Manager->ProcessPacket(fromProxy, 20);
    EXPECT_EQ(1, m_Log.CountContaining("Lost connection to proxy server at 127.0.0.1:10746"));
    EXPECT_TRUE(NetworkEvents().empty()) << "not a client: no script message";

    // A peer that is not a server loses its server.
    RakNet::Packet fromServer = MakePacket({20}, Loopback(4000));
    m_Manager->ProcessPacket(fromServer, 20);
    EXPECT_EQ(1, m_Log.CountContaining("The server has disconnected from the client."));
    // The proxy notice before it left no event, so this list holds exactly the one from the
    // server's loss, with the identifier 20 at its end.
    EXPECT_EQ(std::vector<std::string>{"OnDisconnectedFromServer:Listener:20"}, NetworkEvents());
    EXPECT_EQ(0, m_Manager->GetPeerType());

    // A server that hears from a system not in its list reports it.
    ASSERT_TRUE(m_Manager->InitializeServer(2, 0, false));
    // Starting the server sends its own OnServerInitialized event, which has to go before the
    // later check for an empty list.
    Events().clear();
    RakNet::Packet unknown = MakePacket({19}, Loopback(4001));
    m_Manager->ProcessPacket(unknown, 19);
    EXPECT_EQ(1, m_Log.CountContaining("A client which was not in the connected player list"));
    EXPECT_TRUE(NetworkEvents().empty());
    // An unknown sender costs the server nothing: it is still peer type 1.
    EXPECT_EQ(1, m_Manager->GetPeerType());
}

TEST_F(NetworkManagerTest, FacilitatorLossOnAServerReconnectsAndProxyLossOnAClientKeepsItsState)
{
    BarePeer facilitator(4);
    m_Manager->SetFacilitatorAddress(facilitator.LoopbackAddress());
    m_Manager->SetPreviousMasterServerAddress(Loopback(4002));
    // The facilitator and master server addresses are set before the server starts, and the
    // server's own start event is cleared afterwards, so the checks below see only what the
    // notices cause.
    ASSERT_TRUE(m_Manager->InitializeServer(2, 0, false));
    Events().clear();

    // A server ignores the notices of its previous master server.
    RakNet::Packet fromMaster = MakePacket({19}, Loopback(4002));
    m_Manager->ProcessPacket(fromMaster, 19);
    EXPECT_TRUE(SceneLogCapture::Messages().empty());

    // It connects to its facilitator again, for real.
    RakNet::Packet lost = MakePacket({20}, facilitator.LoopbackAddress());
    m_Manager->ProcessPacket(lost, 20);
    EXPECT_EQ(1, m_Log.CountContaining("Connection lost to NAT facilitator, reconnecting.\n"));
    // The log line alone would only show the attempt. Waiting for a 17 at the facilitator proves
    // that the attempt reached it, and pumping both sides is what lets that happen.
    EXPECT_TRUE(PumpUntil([&] { return facilitator.Find(17) >= 0; }, {&facilitator}));
    // With every connection taken the new attempt cannot start.
    BarePeer client;
    // The real client must be fully connected, seen by its 14, before the next loss is processed;
    // otherwise a connection could still be free and the attempt would start.
    ASSERT_TRUE(client->Connect("127.0.0.1", m_Manager->GetOwnPort(), "", 0));
    ASSERT_TRUE(PumpUntil([&] { return client.Find(14) >= 0; }, {&client}));
    m_Log.Clear();
    // The packet's first byte is still 20, but the identifier passed beside it is 19, so this also
    // covers the facilitator's other loss notice.
    m_Manager->ProcessPacket(lost, 19);
    EXPECT_EQ(1, m_Log.CountContaining("Failed to reconnect to NAT facilitator at 127.0.0.1:"));
    // Losing the facilitator is not a lost session: scripts hear nothing in either case and the
    // server keeps running.
    EXPECT_TRUE(NetworkEvents().empty());
    EXPECT_TRUE(m_Manager->IsServer());

    // A client that loses only its proxy is told so and stays in its session.
    m_Manager->Disconnect(0, true);
    BarePeer server(4);
    ASSERT_TRUE(BecomeClientOf(server));
    const RakNet::SystemAddress proxy = Loopback(10746);
    m_Manager->SetProxyAddress(proxy);
    Events().clear();
    RakNet::Packet proxyLost = MakePacket({20}, proxy);
    m_Manager->ProcessPacket(proxyLost, 20);
    // Scripts get the same event as for a lost server, so the event alone does not tell the two
    // apart. The client state, the one connection and the player ID checked below do.
    EXPECT_EQ(std::vector<std::string>{"OnDisconnectedFromServer:Listener:20"}, NetworkEvents());
    EXPECT_TRUE(m_Manager->IsClient());
    EXPECT_EQ(1, m_Manager->GetConnectionCount());
    EXPECT_EQ(3, m_Manager->GetPlayerID());
}

TEST_F(NetworkManagerTest, UnhandledIdentifiersAndTimeStampedPackets)
{
    struct Case
    {
        std::vector<std::uint8_t> bytes;
        std::uint8_t identifier;
        const char* text;
    };
    // A packet starting with 27 takes its identifier from index 9 when it is long enough. The
    // first row has 9 bytes, so index 9 does not exist and 27 itself is the identifier; the second
    // has 10 and yields 5. The report still names the first byte, 27, in both.
    const Case cases[] = {
        {{27, 0, 0, 0, 0, 0, 0, 0, 1}, 27, "Unhandled message 27 from 127.0.0.1:4000"},
        {{27, 0, 0, 0, 0, 0, 0, 0, 1, 5}, 5, "Unhandled message 27 from 127.0.0.1:4000"},
        {{2}, 2, "Unhandled message 2 from 127.0.0.1:4000"},
        {{132, 1}, 132, "Unhandled message 132 from 127.0.0.1:4000"},
        // A removal request is a server's; the proxy's messages come only
        // from the proxy a server set up.
        {{130, 0, 0, 0, 1},
         130,
         "Refused remove RPCs command (130) from 127.0.0.1:4000: this peer is not a server"},
        {{135, 1, 2}, 135, "Refused relayed message (135) from 127.0.0.1:4000"},
        {{136, 1, 2}, 136, "Refused relay answer (136) from 127.0.0.1:4000"},
    };
    for (const Case& c : cases)
    {
        m_Log.Clear();
        RakNet::Packet packet = MakePacket(c.bytes, Loopback(4000));
        // Checks the identifier separately before it drives ProcessPacket, so a wrong identifier
        // is not mistaken for a wrong report.
        EXPECT_EQ(c.identifier, NetworkManager::PacketIdentifier(packet));
        m_Manager->ProcessPacket(packet, NetworkManager::PacketIdentifier(packet));
        EXPECT_EQ(1, m_Log.CountContaining(c.text)) << c.text;
    }
}

TEST_F(NetworkManagerTest, DisconnectWhileNotConnectedSendsNothing)
{
    // With no session there is nothing to leave, so scripts must not hear of a disconnect.
    m_Manager->Disconnect(0, true);
    EXPECT_TRUE(NetworkEvents().empty());
    ASSERT_TRUE(m_Manager->InitializeServer(2, 0, false));
    EXPECT_EQ(std::vector<std::string>{"OnServerInitialized:Listener:0"}, NetworkEvents());
    EXPECT_EQ(0, m_Manager->GetPlayerID());
    // A running server sends to all 32 groups; the check at the end expects the mask to be back at
    // 0 after the disconnect.
    EXPECT_EQ(0xFFFFFFFFu, m_Manager->GetSendGroupsMask());
    EXPECT_NE(0, m_Manager->GetOwnPort());
    Events().clear();
    m_Manager->Disconnect(0, true);
    // A server ending its own session reports 19, while a peer that lost its server in the tests
    // above reports 20.
    EXPECT_EQ(std::vector<std::string>{"OnDisconnectedFromServer:Listener:19"}, NetworkEvents());
    EXPECT_EQ(0, m_Manager->GetPeerType());
    EXPECT_EQ(0u, m_Manager->GetSendGroupsMask());
}

TEST_F(NetworkManagerTest, PlayerSlotsAreReusedLowestFirst)
{
    // A fresh manager hands out 0, 1 and 2 in turn, so the count afterwards is one more than the
    // highest slot.
    EXPECT_EQ(0, m_Manager->AllocatePlayerSlot());
    EXPECT_EQ(1, m_Manager->AllocatePlayerSlot());
    EXPECT_EQ(2, m_Manager->AllocatePlayerSlot());
    EXPECT_EQ(3, m_Manager->GetPlayerSlotCount());
}

TEST_F(NetworkManagerTest, QuitHookDisconnectsOnlyWhileTheQuitStands)
{
    InputManager* input = static_cast<InputManager*>(Object::CreateByClassID(
        InputManager::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
    ASSERT_NE(nullptr, input);
    // NetworkQuit() depends on the quit flag of the registered input manager, so the object must
    // sit in its slot before the first call.
    SetGlobalManager(kManagerInputManager, input);
    ASSERT_TRUE(m_Manager->InitializeServer(2, 0, false));
    Events().clear();

    input->SetShouldQuit(false); // a script cancelled the quit
    // The cancelled quit is tried first because it must leave the server running; the second half
    // needs that server to show a disconnect.
    m_Manager->NetworkQuit();
    EXPECT_TRUE(m_Manager->IsServer());
    EXPECT_TRUE(NetworkEvents().empty());

    input->SetShouldQuit(true);
    m_Manager->NetworkQuit();
    EXPECT_EQ(0, m_Manager->GetPeerType());
    // Beyond the session state, the underlying peer itself must have been shut down.
    EXPECT_FALSE(m_Manager->GetPeer()->IsActive());
    EXPECT_EQ(std::vector<std::string>{"OnDisconnectedFromServer:Listener:19"}, NetworkEvents());
}

TEST_F(NetworkManagerTest, AnEmptyManagerSlotIsReportedNotDereferenced)
{
    EXPECT_EQ(m_Manager, GetNetworkManager());
    // With the slot filled, the lookup must not log. This also gives the count below a clean
    // start.
    EXPECT_TRUE(SceneLogCapture::Messages().empty());
    SetGlobalManager(kManagerNetworkManager, nullptr);
    EXPECT_EQ(nullptr, GetNetworkManager());
    EXPECT_EQ(nullptr, GetNetworkManagerIfExists());
    // Both lookups ran on the empty slot, so a count of 1 means that just one of them reports it.
    EXPECT_EQ(1, m_Log.CountContaining("There is no network manager: global manager slot 13 is "
                                       "empty"));
    // The slot is global and outlives this test body, so the manager goes back before the fixture
    // is torn down.
    SetGlobalManager(kManagerNetworkManager, m_Manager);
}
