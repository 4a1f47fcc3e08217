// Peers on 127.0.0.1 for the tests: owned peers, waiting for packets, a
// thread-safe capture of the engine log, and a UDP relay that can lose
// datagrams between two peers.
#pragma once

#include "Platform/RakNet/Peer.h"
#include "Platform/RakNet/Types.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace raknet_test
{
struct PeerDeleter
{
    void operator()(RakNet::Peer* peer) const { RakNet::PeerFactory::DestroyPeer(peer); }
};
using PeerPtr = std::unique_ptr<RakNet::Peer, PeerDeleter>;

// A started peer on any port; incoming slots as given.
PeerPtr StartPeer(std::uint16_t maxConnections = 4, std::uint16_t maxIncoming = 4);
std::uint16_t PortOf(const RakNet::Peer& peer);
RakNet::SystemAddress LoopbackAddress(std::uint16_t port);

// One received packet, copied.
struct Received
{
    std::uint8_t identifier = 0;
    RakNet::SystemAddress address;
    RakNet::Guid guid;
    std::vector<std::uint8_t> bytes;
};

// Takes packets from the peer until one satisfies `wanted` or the time is
// up; every packet taken is appended to `seen` when given.
bool WaitFor(RakNet::Peer& peer, const std::function<bool(const Received&)>& wanted,
             Received* found, int timeoutMs, std::vector<Received>* seen = nullptr,
             bool ignoreRpc = false);
bool WaitForIdentifier(RakNet::Peer& peer, std::uint8_t identifier, Received* found = nullptr,
                       int timeoutMs = 3000, std::vector<Received>* seen = nullptr);
// Takes whatever arrives within `durationMs`.
std::vector<Received> Drain(RakNet::Peer& peer, int durationMs);

// Connects `client` to `server` (through `viaPort` when not 0, a relay's)
// and waits for both sides' notices; `serverAddress` gets the address the
// client reaches the server at.
bool ConnectPair(RakNet::Peer& client, RakNet::Peer& server, const char* password = nullptr,
                 std::uint16_t viaPort = 0, RakNet::SystemAddress* serverAddress = nullptr);

// Error lines the engine log reports while alive (from any thread).
class ErrorCapture
{
public:
    ErrorCapture();
    ~ErrorCapture();
    std::vector<std::string> Messages() const;
    bool Contains(const std::string& part) const;
};

// Forwards datagrams between one client (which sends to Port()) and a
// server. Every `dropEvery`-th datagram in either direction is lost (0:
// none); DropNextLargeFromClient loses the next client datagram of at least
// `minimumBytes`. HoldEveryFromClient(n) keeps every n-th client datagram
// back until the next one has gone out (datagrams arrive out of order);
// CorruptEvery(n) flips one byte of every n-th datagram that passes.
class LossyRelay
{
public:
    LossyRelay(std::uint16_t serverPort, int dropEvery);
    ~LossyRelay();
    std::uint16_t Port() const { return m_FrontPort; }
    void DropNextLargeFromClient(std::size_t minimumBytes);
    void HoldEveryFromClient(int every) { m_HoldEvery = every; }
    void CorruptEvery(int every) { m_CorruptEvery = every; }
    bool HasDroppedMarked() const { return m_MarkedDropped.load(); }
    int Dropped() const { return m_Dropped.load(); }
    int Reordered() const { return m_Reordered.load(); }
    int Corrupted() const { return m_Corrupted.load(); }

private:
    void Run();

    int m_Front = -1;
    int m_Back = -1;
    std::uint16_t m_FrontPort = 0;
    std::uint16_t m_ServerPort = 0;
    int m_DropEvery = 0;
    std::atomic<std::size_t> m_DropNextAtLeast{0};
    std::atomic<bool> m_MarkedDropped{false};
    std::atomic<int> m_Dropped{0};
    std::atomic<int> m_HoldEvery{0};
    std::atomic<int> m_CorruptEvery{0};
    std::atomic<int> m_Reordered{0};
    std::atomic<int> m_Corrupted{0};
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
};
} // namespace raknet_test
