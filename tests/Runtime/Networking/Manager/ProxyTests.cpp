// A server and a client through the local connection proxy, for real on
// 127.0.0.1; every wait is bounded.
#include "Platform/RakNet/BitStream.h"
#include "Runtime/Networking/Manager/NetworkManager.h"
#include "Runtime/Networking/Nat/NatMessages.h"
#include "tests/Runtime/Networking/Manager/NetworkTestSupport.h"
#include "tests/Support/HexFixture.h"
#include "tests/Support/NetServices/LocalServices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Sends the bytes as they stand, with no framing added, so a fixture can be the whole message
// including its identifier. The peer must already be connected to the target.
bool SendRaw(BarePeer& peer, const std::vector<std::uint8_t>& bytes,
             const RakNet::SystemAddress& target)
{
    return peer->Send(bytes.data(), std::uint32_t(bytes.size()), RakNet::HIGH_PRIORITY,
                      RakNet::RELIABLE_ORDERED, 0, target, false);
}

} // namespace

// Runs the manager against a local connection proxy. The event a started server reports ends in -2
// when the proxy gave it a port and in -1 when it had none to give.
class ProxyTest : public NetworkManagerTest
{
protected:
    // The manager as a proxied server whose relay is set up.
    void ServeThroughProxy(LocalConnectionProxy& proxy, const char* expectedEvent)
    {
        m_Manager->SetDebugLevel(2);
        // The proxy has to be named before the server starts, because the start is what sets off
        // the request for a relay.
        m_Manager->SetUseProxy(true);
        m_Manager->SetProxyAddress(proxy.Address());
        ASSERT_TRUE(m_Manager->InitializeServer(4, 0, false));
        EXPECT_TRUE(PumpUntil([&] { return HasNetworkEvent(expectedEvent); }, {})) << expectedEvent;
    }
};

TEST_F(ProxyTest, AProxiedServerGetsItsRelayPortAndServesAClientThroughIt)
{
    LocalConnectionProxy proxy;
    ServeThroughProxy(proxy, "OnServerInitialized:Listener:-2");
    EXPECT_EQ(10750, m_Manager->GetRelayPort());
    EXPECT_EQ(1, m_Log.CountContaining("Sending init req. to proxy server at " +
                                       proxy.Address().ToString()));
    EXPECT_EQ(ReadHexFixture("../Nat/Fixtures/relay_request.hex"), proxy.FirstReceived(136));
    EXPECT_EQ(1, m_Log.CountContaining("Proxy version 2"));
    EXPECT_EQ(1,
              m_Log.CountContaining(
                  "Successfully initialized relay service from proxy server. Using port 10750."));

    // A client reaches the server through the proxy.
    BarePeer client;
    // Registered before connecting, so the batch call is recorded whenever it arrives.
    client.RecordCalls({"__RPCReceiveViewIDBatch"});
    ASSERT_TRUE(client->Connect("127.0.0.1", proxy.Port(), "", 0));
    ASSERT_TRUE(PumpUntil([&] { return client.Find(14) >= 0; }, {&client}));
    Orvix::Nat::ProxiedClientInit init;
    // The client links only to the proxy and names the server it wants inside its init.
    init.server = Loopback(m_Manager->GetOwnPort());
    RakNet::BitStream initMessage;
    Orvix::Nat::WriteProxiedClientInit(initMessage, init);
    ASSERT_TRUE(client->Send(initMessage, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0,
                             proxy.Address(), false));
    ASSERT_TRUE(PumpUntil([&] { return client.Find(kNetworkServerInit) >= 0; }, {&client}));
    const std::string clientText = "127.0.0.1:" + std::to_string(client.Port());
    EXPECT_EQ(1, m_Log.CountContaining("Registering new proxied client " + clientText));
    ASSERT_EQ(1, m_Manager->GetConnectionCount());
    const PlayerTable player = m_Manager->CopyPlayerList()[0];
    EXPECT_TRUE(player.relayed);
    // The player is listed under the client's own address though its packets come through the
    // proxy; the relayed flag tells the two ways apart.
    EXPECT_EQ(client.LoopbackAddress(), player.address);
    EXPECT_TRUE(HasNetworkEvent("OnPlayerConnected:Listener:1"));

    // A call runs on the server as sent by the client: the batch it asks
    // for is the client's and comes back through the proxy.
    ASSERT_TRUE(client->Rpc("__RPCRequestViewIDBatch", nullptr, 0, RakNet::HIGH_PRIORITY,
                            RakNet::RELIABLE_ORDERED, 0, proxy.Address(), false));
    ASSERT_TRUE(PumpUntil([&] { return client.Calls().size() == 1; }, {&client}));
    RakNet::BitStream batch(client.Calls()[0].parameters.data(),
                            std::uint32_t(client.Calls()[0].parameters.size()));
    std::uint32_t batchNumber = 0;
    ASSERT_TRUE(batch.Read(batchNumber));
    // The batch number is used as an index into the owners, so its range is checked first. Owner 1
    // is the player ID from the connect event, which shows the batch went to the client and not to
    // the proxy.
    ASSERT_LT(batchNumber, m_Manager->GetViewIDAllocator().GetBatchOwners().size());
    EXPECT_EQ(1, m_Manager->GetViewIDAllocator().GetBatchOwners()[batchNumber]);

    // Its departure reaches the server as a relayed disconnection.
    Events().clear();
    // The proxy is the client's only link, so the server can learn of this only from the proxy.
    client->CloseConnection(proxy.Address(), true);
    ASSERT_TRUE(PumpUntil([&] { return m_Manager->GetConnectionCount() == 0; }, {&client}));
    EXPECT_EQ(1, m_Log.CountContaining("A proxied client has disconnected from this server. "
                                       "Player ID 1, IP " +
                                       clientText));
    EXPECT_EQ(std::vector<std::string>{"OnPlayerDisconnected:Listener:1"}, NetworkEvents());
}

TEST_F(ProxyTest, OnlyTheProxyThatSetUpTheRelayIsHeard)
{
    LocalConnectionProxy proxy;
    ServeThroughProxy(proxy, "OnServerInitialized:Listener:-2");
    // This peer joins the server directly: a real player, but not the proxy.
    BarePeer other;
    ASSERT_TRUE(JoinAsPlayer(other));
    ASSERT_EQ(1, m_Manager->GetConnectionCount());
    const RakNet::SystemAddress server = Loopback(m_Manager->GetOwnPort());
    m_Log.Clear();
    Events().clear();

    // A relayed client init and a relay answer from a player, not the proxy.
    ASSERT_TRUE(SendRaw(other, ReadHexFixture("../Nat/Fixtures/relayed_client_init.hex"), server));
    ASSERT_TRUE(SendRaw(other, ReadHexFixture("../Nat/Fixtures/relay_answer_0.hex"), server));
    // Both messages travel on the same ordered channel, so once the refusal of the second, 136, is
    // logged, the first, 135, has been handled as well.
    ASSERT_TRUE(PumpUntil(
        [&] { return m_Log.CountContaining("Refused relay answer (136) from 127.0.0.1:") == 1; },
        {&other}));
    EXPECT_EQ(1, m_Log.CountContaining("Refused relayed message (135) from 127.0.0.1:" +
                                       std::to_string(other.Port())));
    EXPECT_EQ(1, m_Manager->GetConnectionCount()) << "no fake player";
    // The answer was not taken: the relay port and the proxy address still have their values from
    // the setup.
    EXPECT_EQ(10750, m_Manager->GetRelayPort());
    EXPECT_EQ(proxy.Address(), m_Manager->GetProxyAddress());
    EXPECT_TRUE(NetworkEvents().empty());
}

TEST_F(ProxyTest, ARelayWithoutPortsGivesMinusOneAndKeepsThePort)
{
    LocalConnectionProxy proxy;
    // Port 0 means the proxy has none to offer, and it has to be set before the server asks.
    proxy.SetOfferedPort(0);
    ServeThroughProxy(proxy, "OnServerInitialized:Listener:-1");
    EXPECT_EQ(0, m_Manager->GetRelayPort());
    EXPECT_EQ(1, m_Log.CountContaining("Failed to initialize relay service from proxy server. No "
                                       "available ports reported."));
}

TEST_F(ProxyTest, AProxiedClientSendsItsInitAndTakesTheProxyAsItsServer)
{
    LocalConnectionProxy proxy;
    // The server behind the proxy is a bare peer that asked for a relay.
    BarePeer server(4);
    ASSERT_TRUE(server->Connect("127.0.0.1", proxy.Port(), "", 0));
    ASSERT_TRUE(PumpUntil([&] { return server.Find(14) >= 0; }, {&server}));
    ASSERT_TRUE(
        SendRaw(server, ReadHexFixture("../Nat/Fixtures/relay_request.hex"), proxy.Address()));
    // The relay must be in place before the manager connects, so the proxy's answer 136 is awaited
    // here.
    ASSERT_TRUE(PumpUntil([&] { return server.Find(136) >= 0; }, {&server}));

    m_Manager->SetDebugLevel(1);
    m_Manager->SetUseProxy(true);
    m_Manager->SetProxyAddress(proxy.Address());
    // The address given is that of the server; the proxy comes from the settings above. 0 reports
    // only that the attempt has started.
    ASSERT_EQ(0, m_Manager->Connect("127.0.0.1", server.Port(), "secret"));
    ASSERT_TRUE(PumpUntil([&] { return server.Find(135) >= 0; }, {&server}));
    std::vector<std::uint8_t> expected =
        ReadHexFixture("../Nat/Fixtures/proxied_client_init_password.hex");
    // The fixture has a fixed port, but the bare server's is known only at run time, so bytes 9
    // and 10 take the real one, high byte first: 25000, or 0x61A8, would give 0x61 and 0xA8.
    expected[9] = std::uint8_t(server.Port() >> 8);
    expected[10] = std::uint8_t(server.Port());
    EXPECT_EQ(expected, proxy.FirstReceived(132));
    EXPECT_EQ(1, m_Log.CountContaining("Sending init req. to 127.0.0.1:" +
                                       std::to_string(server.Port()) + ", relayed through proxy"));

    // The relayed init names the client; the server answers through the
    // proxy behind 134.
    const std::vector<std::uint8_t>& relayed = server.received[server.Find(135)];
    Orvix::Nat::RelayedMessage message;
    ASSERT_TRUE(
        Orvix::Nat::ReadRelayedMessage(relayed.data(), std::uint32_t(relayed.size()), message));
    EXPECT_EQ(131, message.innerIdentifier);
    RakNet::BitStream answer;
    answer.Write(std::uint8_t(kNetworkRelayRequest));
    // The client's address tells the proxy whom the answer is for, so it goes ahead of the inner
    // message.
    answer.Write(message.client);
    const std::vector<std::uint8_t> init =
        ReadHexFixture("../Manager/Fixtures/server_init_from_server_7.hex");
    answer.WriteAlignedBytes(init.data(), std::uint32_t(init.size()));
    ASSERT_TRUE(server->Send(answer, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0,
                             proxy.Address(), false));
    ASSERT_TRUE(PumpUntil([&] { return m_Manager->IsClient(); }, {&server}));
    EXPECT_EQ(proxy.Address(), m_Manager->GetServerAddress());
    // Player ID 3 is the one in the fixture's server init.
    EXPECT_EQ(3, m_Manager->GetPlayerID());
}

TEST_F(ProxyTest, AProxyWithAPasswordRefusesAClientWithoutIt)
{
    LocalConnectionProxy proxy("proxy-only");
    m_Manager->SetUseProxy(true);
    m_Manager->SetProxyAddress(proxy.Address());
    // No server is started for port 25000; the proxy's refusal comes first.
    ASSERT_EQ(0, m_Manager->Connect("127.0.0.1", 25000, ""));
    ASSERT_TRUE(PumpUntil([&] { return HasNetworkEvent("OnFailedToConnect:Listener:23"); }, {}));
    EXPECT_EQ(1, m_Log.CountContaining("The proxy server is using a password and has refused our "
                                       "connection because we did not set it correctly."));

    // The settings are given again after the disconnect, now with the password, so the second
    // attempt does not rely on what the first left behind.
    m_Manager->Disconnect(0, true);
    m_Manager->SetUseProxy(true);
    m_Manager->SetProxyAddress(proxy.Address());
    m_Manager->SetProxyPassword("proxy-only");
    ASSERT_EQ(0, m_Manager->Connect("127.0.0.1", 25000, ""));
    // Message 132 is the client's init to the proxy; its arrival shows that the password was
    // accepted.
    EXPECT_TRUE(PumpUntil([&] { return !proxy.FirstReceived(132).empty(); }, {}));
}
