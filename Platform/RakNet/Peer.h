// A networking peer: one UDP socket and the network thread that serves it.
// Peers connect to one another with a password, post the layer's connection
// notices as packets, deliver messages with five reliabilities on 32
// ordering channels, and call remote procedures by name.
//
// Threads: every call may come from any thread. Messages and notices wait
// in the peer until a caller takes them with Receive; remote procedures and
// plug-ins run on the thread that calls Receive.
#pragma once

#include "Platform/RakNet/Types.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace RakNet
{
class BitStream;
class Peer;

// One received message or notice. `data` points into the packet's own bytes;
// `bitSize` is 8 × `length`. Hand it back with Peer::DeallocatePacket.
struct Packet
{
    SystemAddress systemAddress;
    Guid guid;
    std::uint32_t length = 0;
    std::uint32_t bitSize = 0;
    std::uint8_t* data = nullptr;
    std::vector<std::uint8_t> bytes;
};

// What a remote procedure receives. `input` holds `numberOfBitsOfData` bits,
// packed most significant first; `remoteTimestamp` is 0 when the caller sent
// none.
struct RpcParameters
{
    const std::uint8_t* input = nullptr;
    std::uint32_t numberOfBitsOfData = 0;
    SystemAddress sender;
    Peer* recipient = nullptr;
    std::uint64_t remoteTimestamp = 0;
    bool hasRemoteTimestamp = false;
    const char* functionName = nullptr;
};
typedef void (*RpcFunction)(RpcParameters* parameters);

// A plug-in sees the peer's traffic; every call comes on the thread that
// calls Receive.
class PluginInterface
{
public:
    virtual ~PluginInterface() = default;
    virtual void OnAttach(Peer&) {}
    virtual void OnDetach(Peer&) {}
    // Once per Receive call, before packets are taken.
    virtual void Update(Peer&) {}
    // Each packet before Receive returns it; true consumes it (the peer
    // frees it and moves on).
    virtual bool OnReceive(Peer&, Packet&) { return false; }
    virtual void OnNewConnection(Peer&, const SystemAddress&, Guid, bool /*isIncoming*/) {}
    virtual void OnClosedConnection(Peer&, const SystemAddress&, Guid) {}
};

enum StartupResult
{
    RAKNET_STARTED = 0,
    RAKNET_ALREADY_STARTED,
    SOCKET_FAILED_TO_BIND,
    INVALID_ARGUMENT,
};

namespace Internal
{
struct PeerState;
}

class Peer
{
    struct Key
    {
    };
    friend class PeerFactory;

public:
    // Made by PeerFactory only.
    explicit Peer(Key);
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // Binds one UDP socket on `port` (0: any) and starts the network thread,
    // which waits at most `threadSleepMs` for traffic between passes.
    StartupResult Startup(std::uint16_t maxConnections, int threadSleepMs, std::uint16_t port,
                          int threadPriority = 2);
    // Sends the disconnection notice to every connected system, lets the
    // notices go out for up to `blockMs`, stops the thread and closes the
    // socket. Messages not yet taken are dropped. The peer may start again.
    void Shutdown(std::uint32_t blockMs, std::uint8_t orderingChannel = 0,
                  PacketPriority priority = LOW_PRIORITY);
    bool IsActive() const;

    void SetMaximumIncomingConnections(std::uint16_t count);
    std::uint16_t GetMaximumIncomingConnections() const;
    std::uint16_t MaximumNumberOfPeers() const;
    // Fully connected systems (handshake done).
    std::uint16_t NumberOfConnections() const;
    bool IsConnected(const SystemAddress& address, bool includeInProgress = false,
                     bool includeDisconnecting = false) const;

    // Starts connecting; false when it cannot start (not active, host not
    // resolved, no free connection slot). The outcome comes as a notice.
    // `timeoutMs` 0: the default connection time-out (10 s).
    bool Connect(const char* host, std::uint16_t port, const char* password, int passwordLength,
                 unsigned attempts = 12, unsigned intervalMs = 500, std::uint32_t timeoutMs = 0);
    void CloseConnection(const SystemAddress& target, bool sendNotification,
                         std::uint8_t orderingChannel = 0, PacketPriority priority = LOW_PRIORITY);
    // Empty (null or length 0): no password.
    void SetIncomingPassword(const char* password, int length);
    // Copies up to *length bytes into `password`; *length becomes the
    // password's length.
    void GetIncomingPassword(char* password, int* length) const;
    void AddToBanList(const char* dottedAddress);
    void RemoveFromBanList(const char* dottedAddress);
    bool IsBanned(const char* dottedAddress) const;
    // Kept as a setting: the clock is shared by every local peer.
    void SetOccasionalPing(bool on);
    bool GetOccasionalPing() const;
    // No security layer here: does nothing.
    void DisableSecurity();
    // One unconnected ping datagram; the answer arrives as ID_PONG. With
    // `onlyReplyOnAcceptingConnections` the other peer answers only while it
    // has a free incoming slot.
    bool Ping(const char* host, std::uint16_t port, bool onlyReplyOnAcceptingConnections);

    // This peer's own address: its first IPv4 interface address that is not
    // loopback (else 127.0.0.1) with its bound port. Index 0 only.
    SystemAddress GetInternalID(std::uint32_t index = 0) const;
    Guid GetMyGuid() const;
    Guid GetGuidFromSystemAddress(const SystemAddress& address) const;
    SystemAddress GetSystemAddressFromGuid(Guid guid) const;

    // False when not active, when `target` is not connected (without
    // broadcast), or when the message is over 1 MiB. With `broadcast` the
    // message goes to every connected system except `target`.
    bool Send(const BitStream& stream, PacketPriority priority, PacketReliability reliability,
              std::uint8_t orderingChannel, const SystemAddress& target, bool broadcast);
    bool Send(const std::uint8_t* data, std::uint32_t length, PacketPriority priority,
              PacketReliability reliability, std::uint8_t orderingChannel,
              const SystemAddress& target, bool broadcast);

    // The next packet; remote calls on the way are run, not returned.
    Packet* Receive();
    // The same, but remote calls come back as ID_RPC packets.
    Packet* ReceiveIgnoreRpc();
    void DeallocatePacket(Packet* packet);

    void RegisterAsRemoteProcedureCall(const char* name, RpcFunction function);
    void UnregisterAsRemoteProcedureCall(const char* name);
    // Sends a remote call of `bitCount` parameter bits (packed most
    // significant first); `timestamp` null: none.
    bool Rpc(const char* name, const std::uint8_t* bits, std::uint32_t bitCount,
             PacketPriority priority, PacketReliability reliability, std::uint8_t orderingChannel,
             const SystemAddress& target, bool broadcast, const std::uint64_t* timestamp = nullptr);
    // Writes the message Rpc sends into `stream`, so a caller can send it
    // behind a prefix of its own. False when the name is too long.
    static bool WriteRemoteCall(BitStream& stream, const char* name, const std::uint8_t* bits,
                                std::uint32_t bitCount, const std::uint64_t* timestamp);
    // Decodes one remote call (starting with ID_RPC) and runs its procedure.
    // Null on success, else the error text (valid until the next call).
    const char* HandleRpcPacket(const std::uint8_t* data, std::uint32_t length,
                                const SystemAddress& sender);

    // Queues a notice as the layer posts its own: for plug-ins, whose
    // notices no other peer may send. `details` follow the identifier.
    void PostPluginNotice(std::uint8_t identifier, const SystemAddress& from, Guid guid,
                          const std::uint8_t* details, std::uint32_t length);
    void AttachPlugin(PluginInterface* plugin);
    void DetachPlugin(PluginInterface* plugin);

    // Test facilities. RefuseSendsForTesting makes Send and Rpc refuse one
    // address until called with UNASSIGNED_SYSTEM_ADDRESS.
    // StopThreadForTesting stops the network thread without a word to
    // anyone, as a crashed process would.
    void RefuseSendsForTesting(const SystemAddress& address);
    void StopThreadForTesting();

private:
    std::unique_ptr<Internal::PeerState> m_State;
};

class PeerFactory
{
public:
    static Peer* CreatePeer();
    static void DestroyPeer(Peer* peer);
};
} // namespace RakNet
