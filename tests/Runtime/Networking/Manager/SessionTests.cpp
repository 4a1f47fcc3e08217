// Several engine endpoints in one session: each is a net-endpoint process
// (the manager is one per process) driven through its input, all on
// 127.0.0.1. Every wait is bounded and every process is ended by its id.
#include "Platform/RakNet/BitStream.h"
#include "tests/Runtime/Networking/Manager/EndpointProcess.h"
#include "tests/Runtime/Networking/Manager/NetworkTestSupport.h"
#include "tests/Support/NetServices/LocalServices.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Drains the bare peer (running the calls it gets) until `done` holds or
// about 5 seconds have passed.
bool ReceiveUntil(BarePeer& peer, const std::function<bool()>& done)
{
    for (int pass = 0; pass < 1000 && !done(); ++pass)
    {
        peer.Receive();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

std::vector<std::uint32_t> s_ReceivedBatches;

void ReceiveBatch(RakNet::RpcParameters* parameters)
{
    RakNet::BitStream stream;
    stream.WriteBits(parameters->input, parameters->numberOfBitsOfData, false);
    std::uint32_t batch = 0;
    if (stream.Read(batch))
        s_ReceivedBatches.push_back(batch);
}

// Opens the endpoint as a server with the serve command; what it printed
// after "SERVING " (its port first), or "" when it did not start.
std::string ServeWith(EndpointProcess& server, const std::string& command)
{
    if (server.WaitFor("READY").empty())
        return "";
    server.Send(command);
    const std::string serving = server.WaitFor("SERVING ");
    return serving.empty() ? "" : serving.substr(8);
}

std::string Serve(EndpointProcess& server, int connections)
{
    return ServeWith(server, "serve 0 " + std::to_string(connections));
}

std::string Join(EndpointProcess& client, const std::string& port)
{
    client.Send("connect 127.0.0.1 " + port);
    return client.WaitFor("Set player ID to");
}
} // namespace

TEST(NetworkSession, ClientsJoinLeaveAndAreDisconnectedByTheServer)
{
    EndpointProcess server;
    const std::string port = Serve(server, 8);
    ASSERT_NE("", port);

    std::vector<std::unique_ptr<EndpointProcess>> clients;
    for (int index = 1; index <= 3; ++index)
    {
        clients.push_back(std::make_unique<EndpointProcess>());
        ASSERT_NE("", clients.back()->WaitFor("READY"));
        EXPECT_NE(std::string::npos,
                  Join(*clients.back(), port).find("Set player ID to " + std::to_string(index)));
        EXPECT_NE("", clients.back()->WaitFor("EVENT OnConnectedToServer"));
        EXPECT_NE("", server.WaitFor("EVENT OnPlayerConnected:Listener:" + std::to_string(index)));
    }

    clients[1]->Send("quit");
    EXPECT_NE("", server.WaitFor("EVENT OnPlayerDisconnected:Listener:2"));

    EndpointProcess fourth;
    ASSERT_NE("", fourth.WaitFor("READY"));
    EXPECT_NE(std::string::npos, Join(fourth, port).find("Set player ID to 4"));
    EXPECT_NE("", server.WaitFor("EVENT OnPlayerConnected:Listener:4"));
    server.Send("status");
    EXPECT_EQ("STATUS peerType=1 playerID=0 players=1:0,3:2,4:1", server.WaitFor("STATUS"));

    server.Send("disconnect");
    for (EndpointProcess* client : {clients[0].get(), clients[2].get(), &fourth})
    {
        EXPECT_NE("", client->WaitFor("EVENT OnDisconnectedFromServer:Listener:19"));
        client->Send("status");
        EXPECT_NE(std::string::npos, client->WaitFor("STATUS").find("peerType=0"));
    }
    clients[0]->Send("quit");
    clients[2]->Send("quit");
    fourth.Send("quit");
    server.Send("quit");
}

TEST(NetworkSession, ViewIDBatchProceduresAgainstAnEndpointServer)
{
    EndpointProcess server;
    const std::string port = Serve(server, 4);
    ASSERT_NE("", port);
    RakNet::SystemAddress serverAddress;
    serverAddress.FromStringAndPort("127.0.0.1", std::uint16_t(std::stoi(port)));

    s_ReceivedBatches.clear();
    BarePeer client;
    client->RegisterAsRemoteProcedureCall("__RPCReceiveViewIDBatch", &ReceiveBatch);
    ASSERT_TRUE(client->Connect("127.0.0.1", serverAddress.port, "", 0));
    ASSERT_TRUE(ReceiveUntil(client, [&] { return client.Find(14) >= 0; }));
    const auto requestBatch = [&]
    {
        return client->Rpc("__RPCRequestViewIDBatch", nullptr, 0, RakNet::HIGH_PRIORITY,
                           RakNet::RELIABLE_ORDERED, 0, serverAddress, false);
    };

    // Not yet a player: refused.
    ASSERT_TRUE(requestBatch());
    EXPECT_NE("",
              server.WaitFor("Failed to send RPC batch to because he is not in the player list!"));

    // A player with batches 0 and 1 is given batch 2.
    const std::uint8_t init[] = {0x83, 0, 0, 0, 1};
    ASSERT_TRUE(client->Send(init, 5, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0,
                             serverAddress, false));
    ASSERT_TRUE(ReceiveUntil(client, [&] { return client.Find(129) >= 0; }));
    ASSERT_TRUE(requestBatch());
    ASSERT_TRUE(ReceiveUntil(client, [] { return !s_ReceivedBatches.empty(); }));
    EXPECT_EQ(std::vector<std::uint32_t>{2}, s_ReceivedBatches);
    EXPECT_NE("", server.WaitFor("Sent batch 2 of size 50 to 1"));

    // A batch from a system that is not its server is refused.
    const std::uint8_t batch[4] = {0, 0, 0, 7};
    ASSERT_TRUE(client->Rpc("__RPCReceiveViewIDBatch", batch, 32, RakNet::HIGH_PRIORITY,
                            RakNet::RELIABLE_ORDERED, 0, serverAddress, false));
    EXPECT_NE("", server.WaitFor("Failed receiving RPC batch index"));
    server.Send("quit");
}

TEST(NetworkSession, InstantiationsAreRelayedBufferedAndDestroyedAndStateReachesTheClients)
{
    EndpointProcess server;
    const std::string port = Serve(server, 8);
    ASSERT_NE("", port);
    EndpointProcess first;
    EndpointProcess second;
    for (EndpointProcess* client : {&first, &second})
    {
        ASSERT_NE("", client->WaitFor("READY"));
        ASSERT_NE("", Join(*client, port));
    }

    // The first client's call reaches the server and, relayed, the second.
    first.Send("instantiate 1 2 3");
    const std::string sent = first.WaitFor("INSTANTIATE SENT ");
    ASSERT_NE("", sent);
    const std::string id = sent.substr(17, sent.find(' ', 17) - 17);
    const std::string clone =
        "VIEW AllocatedID: " + id + " Prefab(Clone) 1.000000 2.000000 3.000000";
    EXPECT_NE("", server.WaitFor(clone));
    EXPECT_NE("", second.WaitFor(clone));

    // One of an unknown prefab is neither relayed nor kept: the next clone
    // the second client sees is the one after it.
    first.Send("instantiate 4 4 4 bad");
    EXPECT_NE("", server.WaitFor("asset couldn't be found"));
    first.Send("instantiate 7 7 7");
    EXPECT_NE(std::string::npos, second.WaitFor("VIEW AllocatedID: ").find("7.000000 7.000000"));

    // A later joiner gets the kept calls: both clones, nothing else.
    EndpointProcess third;
    ASSERT_NE("", third.WaitFor("READY"));
    ASSERT_NE("", Join(third, port));
    EXPECT_NE("", third.WaitFor(clone));
    EXPECT_NE(std::string::npos, third.WaitFor("VIEW AllocatedID: ").find("7.000000 7.000000"));

    // The owner's destroy goes to the server and on to the others.
    first.Send("destroy " + id);
    for (EndpointProcess* endpoint : {&server, &second, &third})
        EXPECT_NE("", endpoint->WaitFor("GONE AllocatedID: " + id));

    // The server's own observed object reaches every client.
    server.Send("move 4 5 6");
    for (EndpointProcess* client : {&first, &second, &third})
        EXPECT_NE("",
                  client->WaitFor("STATE SceneID: 1 Level Prefix: 0 4.000000 5.000000 6.000000"));
}

TEST(NetworkSession, AProxiedServerAndClientMeetThroughTheLocalProxy)
{
    LocalConnectionProxy proxy;
    const std::string proxyPort = std::to_string(proxy.Port());
    EndpointProcess server;
    const std::string port = ServeWith(server, "serve-proxied 0 4 " + proxyPort);
    ASSERT_NE("", port);
    EXPECT_NE("", server.WaitFor("EVENT OnServerInitialized:Listener:-2"));
    server.Send("status");
    EXPECT_NE(std::string::npos, server.WaitFor("NAT ").find("relayPort=10750"));

    EndpointProcess client;
    ASSERT_NE("", client.WaitFor("READY"));
    client.Send("connect-proxied 127.0.0.1 " + port + " " + proxyPort);
    EXPECT_NE("", server.WaitFor("Registering new proxied client 127.0.0.1:"));
    EXPECT_NE("", client.WaitFor("Set player ID to 1"));
    client.Send("status");
    EXPECT_NE(std::string::npos,
              client.WaitFor("NAT ").find("serverAddress=127.0.0.1:" + proxyPort));

    // The server's view state reaches the client through the proxy.
    server.Send("move 4 5 6");
    EXPECT_NE("", client.WaitFor("STATE SceneID: 1 Level Prefix: 0 4.000000 5.000000 6.000000"));
    // The client's call runs on the server as the client's.
    client.Send("instantiate 1 2 3");
    const std::string sent = client.WaitFor("INSTANTIATE SENT ");
    ASSERT_NE("", sent);
    const std::string id = sent.substr(17, sent.find(' ', 17) - 17);
    EXPECT_NE("", server.WaitFor("VIEW AllocatedID: " + id +
                                 " Prefab(Clone) 1.000000 2.000000 3.000000"));

    client.Send("quit");
    EXPECT_NE("", server.WaitFor("A proxied client has disconnected from this server. Player ID "
                                 "1, IP 127.0.0.1:"));
    EXPECT_NE("", server.WaitFor("EVENT OnPlayerDisconnected:Listener:1"));
    server.Send("quit");
}

TEST(NetworkSession, ConnectionTestAndNatPunchThroughBetweenEndpoints)
{
    LocalFacilitator facilitator;
    const std::string facilitatorPort = std::to_string(facilitator.Port());
    EndpointProcess server;
    const std::string serving = ServeWith(server, "serve-nat 0 4 " + facilitatorPort);
    ASSERT_NE(std::string::npos, serving.find("GUID "));
    const std::string guid = serving.substr(serving.find("GUID ") + 5);
    EXPECT_NE("", server.WaitFor("Connected to facilitator at 127.0.0.1:" + facilitatorPort));

    EndpointProcess client;
    ASSERT_NE("", client.WaitFor("READY"));
    client.Send("connect-nat " + guid + " " + facilitatorPort);
    EXPECT_NE("", client.WaitFor("Doing NAT punch through to " + guid));
    EXPECT_NE("", client.WaitFor("Successfully performed NAT punchthrough to 127.0.0.1:"));
    EXPECT_NE("", server.WaitFor("Successfully accepted NAT punchthrough connection from"));
    EXPECT_NE("", client.WaitFor("Set player ID to 1"));

    // A client that knows the server's internal address joins by ping.
    EndpointProcess internal;
    ASSERT_NE("", internal.WaitFor("READY"));
    internal.Send("connect-internal 127.0.0.1 " + serving.substr(0, serving.find(' ')));
    EXPECT_NE("", internal.WaitFor("Received pong from 127.0.0.1:"));
    EXPECT_NE("", internal.WaitFor("Set player ID to 2"));
    internal.Send("quit");

    // The server's reachability: the tester connects back.
    LocalConnectionTester tester;
    server.Send("test-connection 2 " + std::to_string(tester.Port()));
    EXPECT_NE("", server.WaitFor("TEST STARTED"));
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        server.Send("status");
        if (server.WaitFor("NAT ").find("connectionTestResult=2") != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    server.Send("status");
    EXPECT_NE(std::string::npos, server.WaitFor("NAT ").find("connectionTestResult=2"));
    client.Send("quit");
    server.Send("quit");
}
