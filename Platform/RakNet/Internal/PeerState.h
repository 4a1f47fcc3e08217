// The state behind a Peer, shared by its callers and its network thread.
// `lock` guards everything but the fields marked otherwise; the network
// thread holds it while it works on ENet and releases it while it waits.
#pragma once

#include "Platform/RakNet/Peer.h"
#include "Runtime/Base/Sync/Mutex.h"
#include "Runtime/Base/Threads/Thread.h"

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct _ENetHost;
struct _ENetPeer;

namespace RakNet::Internal
{
enum class ConnectionState
{
    Connecting,  // ENet's connect is under way (outgoing only)
    Handshaking, // ENet connected; the layer's handshake is not done
    Connected,
    Closing, // closed by us or refused; its end posts nothing
};

struct Connection
{
    std::uint32_t id = 0;
    _ENetPeer* enetPeer = nullptr; // set and used by the network thread only
    SystemAddress address;
    Guid guid;
    ConnectionState state = ConnectionState::Connecting;
    bool isIncoming = false;
    // Held only until the handshake request is sent, then wiped.
    std::vector<std::uint8_t> password;
    std::uint32_t connectTimeoutMs = 0;
    std::uint32_t timeoutMs = 0;
    // GetTime() by which the layer's handshake must be done (Handshaking).
    std::uint64_t handshakeDeadline = 0;
};

enum class CommandKind
{
    Connect,
    Send,
    Close,
    Ping,
};

// A caller's request, carried out by the network thread at its next pass.
struct Command
{
    CommandKind kind = CommandKind::Send;
    std::uint32_t connectionId = 0;
    std::vector<std::uint32_t> targets; // Send: connection ids
    std::shared_ptr<const std::vector<std::uint8_t>> data;
    PacketReliability reliability = RELIABLE_ORDERED;
    std::uint8_t orderingChannel = 0;
    bool notify = false;
    bool onlyIfAccepting = false;
    SystemAddress address;
};

constexpr std::uint32_t kDefaultTimeoutMs = 10000;

struct PeerState
{
    Peer* owner = nullptr;
    Guid guid;
    mutable Mutex lock;

    bool isActive = false;
    std::uint16_t maxConnections = 0;
    std::uint16_t maxIncoming = 0;
    int threadSleepMs = 30;
    SystemAddress internalId;
    std::vector<Connection> connections;
    std::uint32_t nextConnectionId = 1;
    std::vector<Command> commands;
    std::deque<std::unique_ptr<Packet>> packets;
    std::vector<std::uint8_t> incomingPassword;
    std::vector<std::uint32_t> bannedAddresses;
    bool occasionalPing = false;
    SystemAddress refusedAddress;
    std::map<std::string, RpcFunction> procedures;

    // Network thread side.
    _ENetHost* host = nullptr;
    Thread thread;
    int wakeDescriptor = -1;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> stopSilently{false};
    std::uint32_t shutdownBlockMs = 0;

    // Receive side: the thread that calls Receive.
    std::vector<PluginInterface*> plugins;
    std::string lastRpcError;
    bool returnRpcPackets = false;

    Connection* FindConnection(std::uint32_t id);
    // The first connection with that address in a state that `states`
    // allows (one bit per ConnectionState).
    Connection* FindConnection(const SystemAddress& address, unsigned states);
    void RemoveConnection(std::uint32_t id);
    bool IsBanned(std::uint32_t binaryAddress) const;
    std::uint16_t CountConnected(bool incomingOnly) const;
    void PostPacket(std::uint8_t identifier, const SystemAddress& from, Guid fromGuid,
                    const std::uint8_t* details = nullptr, std::size_t detailsLength = 0);
    // Queues a command (the lock held) and wakes the thread when the queue
    // was empty.
    void PushCommand(Command&& command);
    void Wake();
};

constexpr unsigned StateBit(ConnectionState state)
{
    return 1u << unsigned(state);
}
constexpr unsigned kConnectedOnly = StateBit(ConnectionState::Connected);
constexpr unsigned kAnyState = 0xF;

// Opens the ENet host on `port`; false when the socket cannot be bound.
bool OpenHost(PeerState& state, std::uint16_t port);
void CloseHost(PeerState& state);
// The network thread's body.
void* NetworkThreadMain(void* peerState);
// An error line in the engine log.
void ReportPeerError(const char* format, ...) __attribute__((format(printf, 1, 2)));
} // namespace RakNet::Internal
