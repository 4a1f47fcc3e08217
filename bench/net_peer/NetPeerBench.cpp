// Networking layer throughput, each beside its plain baseline: 10,000
// reliable-ordered 256-byte messages from one peer to another over
// 127.0.0.1 through the layer (send, the network thread's pass, receive,
// release) beside the same messages through two bare ENet hosts serviced in
// one loop; and 100,000 mixed bit-stream writes beside memcpy of the same
// bytes into a buffer.
#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/Peer.h"

#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

using namespace RakNet;

namespace
{
// Connects two endpoints on the loopback address before timing, then in one timed iteration queues
// the whole batch and counts arrivals until the batch is complete. The layer run polls Receive and
// yields while the network thread does the moving; the bare run has to service both hosts by turns
// itself. Both send the bytes from Message() on the same channel, so their byte rates compare
// directly. The bit-stream and memcpy pair writes the same four values per round and reports items
// instead of bytes.
constexpr int kMessages = 10000;
constexpr std::size_t kMessageBytes = 256;
constexpr std::uint8_t kChannel = 3;
constexpr int kWrites = 100000;

std::vector<std::uint8_t> Message()
{
    std::vector<std::uint8_t> bytes(kMessageBytes);
    // The value wraps modulo 256: i = 2 gives 269, stored as 13. As 131 is odd, the 256 bytes all
    // differ until byte 0 is overwritten.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = std::uint8_t(i * 131 + 7);
    // The pattern would leave 7 here, in the byte that WaitForNotice reads as a packet's
    // identifier.
    bytes[0] = 127;
    return bytes;
}

SystemAddress Loopback(std::uint16_t port)
{
    SystemAddress address;
    address.FromStringAndPort("127.0.0.1", port);
    return address;
}

// Takes packets until one starts with the identifier or five seconds have passed. Packets with
// another identifier are released too, so a later call cannot find them.
bool WaitForNotice(Peer& peer, std::uint8_t identifier)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (Packet* packet = peer.Receive())
        {
            // Read before the release, because data belongs to the packet.
            const bool found = packet->data[0] == identifier;
            peer.DeallocatePacket(packet);
            if (found)
                return true;
        }
        else
            std::this_thread::yield();
    }
    return false;
}

void BM_LayerReliableOrdered(benchmark::State& state)
{
    Peer* server = PeerFactory::CreatePeer();
    Peer* client = PeerFactory::CreatePeer();
    server->Startup(2, 30, 0);
    server->SetMaximumIncomingConnections(2);
    client->Startup(2, 30, 0);
    // The port is read back after Startup, so the client follows whatever port the server holds.
    const SystemAddress serverAddress = Loopback(server->GetInternalID().port);
    client->Connect("127.0.0.1", serverAddress.port, nullptr, 0);
    // The server's notice has to be taken here: the receive loop counts each packet whatever its
    // identifier, so a leftover notice would end it one message early. After SkipWithError the
    // timed loop does not run, and the peers are still destroyed below.
    if (!WaitForNotice(*client, ID_CONNECTION_REQUEST_ACCEPTED) ||
        !WaitForNotice(*server, ID_NEW_INCOMING_CONNECTION))
        state.SkipWithError("peers did not connect");
    const std::vector<std::uint8_t> message = Message();
    for (auto _ : state)
    {
        for (int i = 0; i < kMessages; ++i)
            client->Send(message.data(), kMessageBytes, HIGH_PRIORITY, RELIABLE_ORDERED, kChannel,
                         serverAddress, false);
        int received = 0;
        while (received < kMessages)
        {
            if (Packet* packet = server->Receive())
            {
                ++received;
                server->DeallocatePacket(packet);
            }
            else
                std::this_thread::yield();
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kMessages * kMessageBytes);
    PeerFactory::DestroyPeer(client);
    PeerFactory::DestroyPeer(server);
}
// One iteration already carries 10,000 messages. Wall time is used because part of the work runs
// on the network thread, outside this thread's CPU time.
BENCHMARK(BM_LayerReliableOrdered)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareEnetReliableOrderedBaseline(benchmark::State& state)
{
    enet_initialize();
    ENetAddress serverAddress{};
    serverAddress.host = ENET_HOST_ANY;
    // Port 0 lets the system choose a free port, which ENet stores in server->address.
    serverAddress.port = 0;
    // The 33 channels must exceed kChannel, on both hosts and in the connect call.
    ENetHost* server = enet_host_create(&serverAddress, 2, 33, 0, 0);
    ENetHost* client = enet_host_create(nullptr, 1, 33, 0, 0);
    // The bind address is reused as the connect target, so this must follow the creation of the
    // server, which needed the wildcard host.
    enet_address_set_host_ip(&serverAddress, "127.0.0.1");
    serverAddress.port = server->address.port;
    ENetPeer* peer = enet_host_connect(client, &serverAddress, 33, 0);
    ENetEvent event{};
    bool connected = false;
    // Both hosts need servicing for the handshake to finish. Each pass waits at most 1 ms per
    // host, which bounds the attempt to about two seconds.
    for (int i = 0; i < 1000 && !connected; ++i)
    {
        enet_host_service(server, &event, 1);
        connected =
            enet_host_service(client, &event, 1) > 0 && event.type == ENET_EVENT_TYPE_CONNECT;
    }
    if (!connected)
        state.SkipWithError("hosts did not connect");
    const std::vector<std::uint8_t> message = Message();
    for (auto _ : state)
    {
        // ENet copies the message into each packet and owns the packet once it is queued. Nothing
        // here destroys it on the sending side.
        for (int i = 0; i < kMessages; ++i)
            enet_peer_send(
                peer, kChannel,
                enet_packet_create(message.data(), kMessageBytes, ENET_PACKET_FLAG_RELIABLE));
        int received = 0;
        while (received < kMessages)
        {
            // Servicing the client sends its queue and takes in acknowledgements. The zero timeout
            // keeps either host from blocking the other in this single thread.
            while (enet_host_service(client, &event, 0) > 0)
                if (event.type == ENET_EVENT_TYPE_RECEIVE)
                    enet_packet_destroy(event.packet);
            // Only receive events count, so a connect event still waiting from the handshake does
            // not shorten the run.
            while (enet_host_service(server, &event, 0) > 0)
                if (event.type == ENET_EVENT_TYPE_RECEIVE)
                {
                    ++received;
                    enet_packet_destroy(event.packet);
                }
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kMessages * kMessageBytes);
    // The peer lives inside the client host, so it is reset before that host is destroyed.
    enet_peer_reset(peer);
    enet_host_destroy(client);
    enet_host_destroy(server);
}
BENCHMARK(BM_BareEnetReliableOrderedBaseline)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A quarter each: one bit, a 32-bit number, a float, a raw 29-bit field.
void BM_BitStreamMixedWrites(benchmark::State& state)
{
    // Three full bytes and the five low bits of 0x1F make 29 one bits.
    const std::uint8_t field[4] = {0xFF, 0xFF, 0xFF, 0x1F};
    for (auto _ : state)
    {
        // A new stream per iteration puts the growth of its storage inside the timing.
        BitStream stream;
        for (int i = 0; i < kWrites / 4; ++i)
        {
            stream.Write((i & 1) != 0);
            stream.Write(std::uint32_t(i));
            stream.Write(float(i) * 0.5f);
            stream.WriteBits(field, 29);
        }
        benchmark::DoNotOptimize(stream.GetData());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kWrites);
}
BENCHMARK(BM_BitStreamMixedWrites);

void BM_MemcpyMixedWritesBaseline(benchmark::State& state)
{
    const std::uint8_t field[4] = {0xFF, 0xFF, 0xFF, 0x1F};
    // A round takes 1 + 4 + 4 + 4 = 13 bytes, so 25,000 rounds fill 325,000 of these 400,000.
    std::vector<std::uint8_t> buffer(std::size_t(kWrites) * 4);
    for (auto _ : state)
    {
        std::uint8_t* out = buffer.data();
        for (int i = 0; i < kWrites / 4; ++i)
        {
            const std::uint8_t bit = std::uint8_t(i & 1);
            const std::uint32_t number = std::uint32_t(i);
            const float real = float(i) * 0.5f;
            std::memcpy(out, &bit, 1);
            std::memcpy(out + 1, &number, 4);
            std::memcpy(out + 5, &real, 4);
            std::memcpy(out + 9, field, 4);
            out += 13;
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kWrites);
}
BENCHMARK(BM_MemcpyMixedWritesBaseline);
} // namespace

BENCHMARK_MAIN();
