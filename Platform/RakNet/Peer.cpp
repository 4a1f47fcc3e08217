// The callers' side of a peer: settings, connection queries, commands for
// the network thread, and the packets it left, taken with Receive.
#include "Platform/RakNet/Peer.h"

#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/Internal/PeerState.h"
#include "Platform/RakNet/Internal/WireFormat.h"
#include "Platform/RakNet/StringCompressor.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <random>

namespace RakNet
{
namespace Internal
{
// Takes printf-style arguments and formats them before logging, so the log receives finished text.
// The arguments must match the format.
void ReportPeerError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = VFormatString(format, args);
    va_end(args);
    ReportLogMessage(text.c_str(), 0, __FILE__, __LINE__, kLogModeError, 0);
}

// Expects the caller to hold the lock, as do the other lookups and counts here. The pointer goes
// stale once connections is added to or erased from, which is why commands carry the id and not a
// pointer.
Connection* PeerState::FindConnection(std::uint32_t id)
{
    for (Connection& connection : connections)
        if (connection.id == id)
            return &connection;
    return nullptr;
}

// The states argument is a mask with one bit per ConnectionState. An entry with the right address
// but a state outside the mask is passed over and the search goes on, so an old closing entry does
// not hide a newer one for the same address.
Connection* PeerState::FindConnection(const SystemAddress& address, unsigned states)
{
    for (Connection& connection : connections)
        if (connection.address == address && (states & StateBit(connection.state)) != 0)
            return &connection;
    return nullptr;
}

void PeerState::RemoveConnection(std::uint32_t id)
{
    connections.erase(std::remove_if(connections.begin(), connections.end(),
                                     [id](const Connection& c) { return c.id == id; }),
                      connections.end());
}

bool PeerState::IsBanned(std::uint32_t binaryAddress) const
{
    return std::find(bannedAddresses.begin(), bannedAddresses.end(), binaryAddress) !=
           bannedAddresses.end();
}

// Connections still being set up or closing do not count. With incomingOnly, those this peer
// opened itself are left out too.
std::uint16_t PeerState::CountConnected(bool incomingOnly) const
{
    std::uint16_t count = 0;
    for (const Connection& connection : connections)
        if (connection.state == ConnectionState::Connected &&
            (!incomingOnly || connection.isIncoming))
            ++count;
    return count;
}

// Builds a packet on this side and queues it for Receive as if it had arrived. It takes the lock
// itself, unlike the lookups above, so plug-ins can reach it through PostPluginNotice without
// holding anything.
void PeerState::PostPacket(std::uint8_t identifier, const SystemAddress& from, Guid fromGuid,
                           const std::uint8_t* details, std::size_t detailsLength)
{
    auto packet = std::make_unique<Packet>();
    packet->systemAddress = from;
    packet->guid = fromGuid;
    // There is room for the identifier even without details, so Receive can read data[0]. Eight
    // bytes of details give 9 bytes and a bitSize of 72.
    packet->bytes.resize(1 + (details != nullptr ? detailsLength : 0));
    packet->bytes[0] = identifier;
    if (details != nullptr && detailsLength > 0)
        std::memcpy(packet->bytes.data() + 1, details, detailsLength);
    // Set after the resize, because data points into bytes and resizing could move the storage.
    packet->data = packet->bytes.data();
    packet->length = std::uint32_t(packet->bytes.size());
    packet->bitSize = packet->length * 8;
    AutoLock guard(lock);
    packets.push_back(std::move(packet));
}

// The caller must hold the lock: the empty test and the push have to be one step, or a wake could
// be missed. If three commands arrive before the thread looks, the first one alone wakes it.
void PeerState::PushCommand(Command&& command)
{
    // The thread takes the whole queue at once: one wake per batch.
    const bool wasEmpty = commands.empty();
    commands.push_back(std::move(command));
    if (wasEmpty)
        Wake();
}

void PeerState::Wake()
{
    // An eventfd takes writes of exactly 8 bytes and adds the value to its counter, so several
    // wakes before a read merge into one.
    const std::uint64_t one = 1;
    // A negative descriptor means there is no thread to wake, as after Shutdown. The result of the
    // write is dropped: on a non-blocking eventfd a full counter makes it fail, but the descriptor
    // is readable then anyway.
    if (wakeDescriptor >= 0) [[maybe_unused]]
        ssize_t ignored = write(wakeDescriptor, &one, sizeof(one));
}
} // namespace Internal

using namespace Internal;

namespace
{
// Two 32-bit draws fill the high and low halves of the seed, and the clock is mixed in. The loop
// draws again if the result is the value reserved for "no GUID".
Guid DrawGuid()
{
    std::random_device device;
    std::mt19937_64 generator((std::uint64_t(device()) << 32) ^ device() ^ GetTime());
    Guid guid;
    do
        guid.g = generator();
    while (guid == UNASSIGNED_RAKNET_GUID);
    return guid;
}

// The first IPv4 interface address that is not loopback, else 127.0.0.1.
std::uint32_t FirstOwnIPv4Address()
{
    // Kept in network byte order, like the s_addr that may replace it below, so both outcomes have
    // the same form.
    std::uint32_t found = htonl(INADDR_LOOPBACK);
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return found;
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
    {
        // An interface can be listed without an address, so the null test must come before the
        // family is read. Interfaces that are down are skipped as well.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
            (entry->ifa_flags & IFF_LOOPBACK) != 0 || (entry->ifa_flags & IFF_UP) == 0)
            continue;
        found = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr;
        break;
    }
    freeifaddrs(list);
    return found;
}

// The address is written on success alone. ENet delivers the host in network byte order, and the
// port is taken over as given. Looking up a name can block, so callers do this before taking the
// lock.
bool ResolveIPv4(const char* host, std::uint16_t port, SystemAddress& address)
{
    ENetAddress resolved{};
    if (host == nullptr || host[0] == '\0' || enet_address_set_host(&resolved, host) != 0)
        return false;
    address.binaryAddress = resolved.host;
    address.port = port;
    return true;
}
} // namespace

// The GUID is drawn once per peer, not per Startup, so a peer that is shut down and started again
// keeps its identity.
Peer::Peer(Key) : m_State(std::make_unique<PeerState>())
{
    m_State->owner = this;
    m_State->guid = DrawGuid();
    ThreadInit(m_State->thread);
    m_State->thread.m_Name = "OrvixNetPeer";
}

Peer::~Peer()
{
    Shutdown(0);
}

// Holds the lock throughout, so no other call sees a half-started peer. Each failure path undoes
// the steps that had succeeded by then and leaves isActive false, so Startup can be tried again.
StartupResult Peer::Startup(std::uint16_t maxConnections, int threadSleepMs, std::uint16_t port,
                            int threadPriority)
{
    PeerState& state = *m_State;
    AutoLock guard(state.lock);
    if (state.isActive)
        return RAKNET_ALREADY_STARTED;
    if (maxConnections == 0 || threadSleepMs < 0)
    {
        ReportPeerError(
            "Network peer: cannot start with %u connections and a thread sleep of %d ms",
            unsigned(maxConnections), threadSleepMs);
        return INVALID_ARGUMENT;
    }
    state.maxConnections = maxConnections;
    state.threadSleepMs = threadSleepMs;
    state.internalId = SystemAddress{};
    state.internalId.binaryAddress = FirstOwnIPv4Address();
    if (!OpenHost(state, port))
    {
        ReportPeerError("Network peer: cannot bind a UDP socket on port %u", unsigned(port));
        return SOCKET_FAILED_TO_BIND;
    }
    state.wakeDescriptor = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // The flags may still be set from an earlier run and must be cleared before the new thread
    // starts, or it would see a stop request at once.
    state.stopRequested = false;
    state.stopSilently = false;
    ThreadSetPriority(state.thread, threadPriority);
    // The thread is not started without a descriptor, since PushCommand and Shutdown would have no
    // means to wake it.
    if (state.wakeDescriptor < 0 || !ThreadRun(state.thread, NetworkThreadMain, &state))
    {
        if (state.wakeDescriptor >= 0)
            close(state.wakeDescriptor);
        state.wakeDescriptor = -1;
        CloseHost(state);
        ReportPeerError("Network peer: cannot start its network thread");
        return INVALID_ARGUMENT;
    }
    state.isActive = true;
    return RAKNET_STARTED;
}

// Stops the thread, then releases what it used. The last two parameters are ignored. The
// destructor calls this with 0, so it has to be harmless on a peer that was never started or is
// already shut down.
void Peer::Shutdown(std::uint32_t blockMs, std::uint8_t, PacketPriority)
{
    PeerState& state = *m_State;
    {
        AutoLock guard(state.lock);
        // Looks at the host and not at isActive: the host is what has to be released. Nothing is
        // open here if it is null.
        if (state.host == nullptr)
            return;
        state.shutdownBlockMs = blockMs;
        state.stopRequested = true;
        state.Wake();
    }
    // The lock is released before waiting, because the thread shares it and could otherwise be
    // kept from finishing. The host and descriptor may be closed only after the thread has gone.
    ThreadWaitForExit(state.thread, 0);
    AutoLock guard(state.lock);
    CloseHost(state);
    close(state.wakeDescriptor);
    state.wakeDescriptor = -1;
    state.connections.clear();
    state.commands.clear();
    // Packets not yet received are lost here. Those Receive already returned belong to the caller
    // and stay valid.
    state.packets.clear();
    state.isActive = false;
}

bool Peer::IsActive() const
{
    AutoLock guard(m_State->lock);
    return m_State->isActive;
}

void Peer::SetMaximumIncomingConnections(std::uint16_t count)
{
    AutoLock guard(m_State->lock);
    m_State->maxIncoming = count;
}

std::uint16_t Peer::GetMaximumIncomingConnections() const
{
    AutoLock guard(m_State->lock);
    return m_State->maxIncoming;
}

std::uint16_t Peer::MaximumNumberOfPeers() const
{
    AutoLock guard(m_State->lock);
    return m_State->maxConnections;
}

std::uint16_t Peer::NumberOfConnections() const
{
    AutoLock guard(m_State->lock);
    return m_State->CountConnected(false);
}

bool Peer::IsConnected(const SystemAddress& address, bool includeInProgress,
                       bool includeDisconnecting) const
{
    // Starts from connected systems and widens the mask per flag. With includeInProgress alone,
    // Connecting, Handshaking and Connected match but Closing does not.
    unsigned states = kConnectedOnly;
    if (includeInProgress)
        states |= StateBit(ConnectionState::Connecting) | StateBit(ConnectionState::Handshaking);
    if (includeDisconnecting)
        states |= StateBit(ConnectionState::Closing);
    AutoLock guard(m_State->lock);
    return m_State->FindConnection(address, states) != nullptr;
}

// Checks the arguments, records the connection and leaves the actual connecting to the network
// thread. True means the attempt has been queued; the outcome arrives later as a packet from
// Receive.
bool Peer::Connect(const char* host, std::uint16_t port, const char* password, int passwordLength,
                   unsigned attempts, unsigned intervalMs, std::uint32_t timeoutMs)
{
    PeerState& state = *m_State;
    SystemAddress target;
    if (!ResolveIPv4(host, port, target))
    {
        ReportPeerError("Network peer: cannot resolve host '%s'", host != nullptr ? host : "");
        return false;
    }
    if (passwordLength < 0 || std::size_t(passwordLength) > kMaximumPasswordBytes ||
        (password == nullptr && passwordLength > 0))
    {
        ReportPeerError("Network peer: a connection password must be 0 to %zu bytes",
                        kMaximumPasswordBytes);
        return false;
    }
    AutoLock guard(state.lock);
    // Entries in every state take up a place, including those still connecting or closing, so the
    // limit can be reached with fewer connected systems.
    if (!state.isActive || state.connections.size() >= state.maxConnections)
        return false;
    Connection connection;
    connection.id = state.nextConnectionId++;
    connection.address = target;
    connection.state = ConnectionState::Connecting;
    if (passwordLength > 0)
        connection.password.assign(password, password + passwordLength);
    // The attempts are folded into one overall time limit: 12 attempts at 500 ms give 6000 ms.
    // Zero counts as 1, so 0 attempts at 500 ms still allow 500 ms.
    connection.connectTimeoutMs = std::max(1u, attempts) * std::max(1u, intervalMs);
    connection.timeoutMs = timeoutMs != 0 ? timeoutMs : kDefaultTimeoutMs;
    Command command;
    command.kind = CommandKind::Connect;
    // The id is copied before the connection is moved into the list. The connection is stored
    // before the command is pushed, so the thread can find it by that id.
    command.connectionId = connection.id;
    state.connections.push_back(std::move(connection));
    state.PushCommand(std::move(command));
    return true;
}

void Peer::CloseConnection(const SystemAddress& target, bool sendNotification, std::uint8_t,
                           PacketPriority)
{
    PeerState& state = *m_State;
    AutoLock guard(state.lock);
    // Leaving out Closing makes a second call for the same address do nothing, so no connection
    // gets two close commands.
    Connection* connection =
        state.FindConnection(target, kAnyState & ~StateBit(ConnectionState::Closing));
    if (!state.isActive || connection == nullptr)
        return;
    // Changed at once and not by the thread, so from here on Send skips the connection and
    // IsConnected reports false unless closing ones are asked for.
    connection->state = ConnectionState::Closing;
    Command command;
    command.kind = CommandKind::Close;
    command.connectionId = connection->id;
    command.notify = sendNotification;
    state.PushCommand(std::move(command));
}

void Peer::SetIncomingPassword(const char* password, int length)
{
    AutoLock guard(m_State->lock);
    // Overwrites the old bytes first, since clear alone changes the size and leaves them in the
    // buffer. Every early return below then leaves the password empty.
    std::fill(m_State->incomingPassword.begin(), m_State->incomingPassword.end(), 0);
    m_State->incomingPassword.clear();
    if (password == nullptr || length <= 0)
        return;
    if (std::size_t(length) > kMaximumPasswordBytes)
    {
        ReportPeerError("Network peer: an incoming password must be at most %zu bytes",
                        kMaximumPasswordBytes);
        return;
    }
    m_State->incomingPassword.assign(password, password + length);
}

// On entry length holds the buffer's capacity, on return the stored size. With a capacity of 4 and
// a stored password of 6 bytes, 4 are copied and length becomes 6. A null buffer just asks for the
// size. No terminating zero is added.
void Peer::GetIncomingPassword(char* password, int* length) const
{
    AutoLock guard(m_State->lock);
    if (length == nullptr)
        return;
    const int stored = int(m_State->incomingPassword.size());
    if (password != nullptr && *length > 0)
        std::memcpy(password, m_State->incomingPassword.data(),
                    std::size_t(std::min(*length, stored)));
    *length = stored;
}

void Peer::AddToBanList(const char* dottedAddress)
{
    SystemAddress address;
    if (!address.SetBinaryAddress(dottedAddress))
    {
        ReportPeerError("Network peer: cannot ban '%s', not an IPv4 address",
                        dottedAddress != nullptr ? dottedAddress : "");
        return;
    }
    AutoLock guard(m_State->lock);
    // Keeps one entry per address, so banning twice adds nothing. This call only edits the list;
    // it closes no existing connection.
    if (!m_State->IsBanned(address.binaryAddress))
        m_State->bannedAddresses.push_back(address.binaryAddress);
}

void Peer::RemoveFromBanList(const char* dottedAddress)
{
    SystemAddress address;
    if (!address.SetBinaryAddress(dottedAddress))
        return;
    AutoLock guard(m_State->lock);
    auto& banned = m_State->bannedAddresses;
    banned.erase(std::remove(banned.begin(), banned.end(), address.binaryAddress), banned.end());
}

bool Peer::IsBanned(const char* dottedAddress) const
{
    SystemAddress address;
    if (!address.SetBinaryAddress(dottedAddress))
        return false;
    AutoLock guard(m_State->lock);
    return m_State->IsBanned(address.binaryAddress);
}

void Peer::SetOccasionalPing(bool on)
{
    AutoLock guard(m_State->lock);
    m_State->occasionalPing = on;
}

bool Peer::GetOccasionalPing() const
{
    AutoLock guard(m_State->lock);
    return m_State->occasionalPing;
}

void Peer::DisableSecurity() {}

// Needs no connection to the target, which lets NAT punch-through use it for its opening datagram.
// True means the ping was queued, not that it was answered; a reply shows up later as a pong
// packet.
bool Peer::Ping(const char* host, std::uint16_t port, bool onlyReplyOnAcceptingConnections)
{
    SystemAddress target;
    if (!ResolveIPv4(host, port, target))
    {
        ReportPeerError("Network peer: cannot resolve host '%s'", host != nullptr ? host : "");
        return false;
    }
    AutoLock guard(m_State->lock);
    if (!m_State->isActive)
        return false;
    Command command;
    command.kind = CommandKind::Ping;
    command.address = target;
    command.onlyIfAccepting = onlyReplyOnAcceptingConnections;
    m_State->PushCommand(std::move(command));
    return true;
}

SystemAddress Peer::GetInternalID(std::uint32_t index) const
{
    AutoLock guard(m_State->lock);
    // One address is known, so any index other than 0 gives the unassigned address, as does a peer
    // that is not running.
    if (index != 0 || !m_State->isActive)
        return UNASSIGNED_SYSTEM_ADDRESS;
    return m_State->internalId;
}

Guid Peer::GetMyGuid() const
{
    // Read without the lock because the constructor sets the GUID and nothing here changes it
    // afterwards.
    return m_State->guid;
}

Guid Peer::GetGuidFromSystemAddress(const SystemAddress& address) const
{
    AutoLock guard(m_State->lock);
    const Connection* connection = m_State->FindConnection(address, kConnectedOnly);
    return connection != nullptr ? connection->guid : UNASSIGNED_RAKNET_GUID;
}

SystemAddress Peer::GetSystemAddressFromGuid(Guid guid) const
{
    AutoLock guard(m_State->lock);
    // Connections still being set up are skipped, so the answer is an address that Send would
    // accept.
    for (const Connection& connection : m_State->connections)
        if (connection.guid == guid && connection.state == ConnectionState::Connected)
            return connection.address;
    return UNASSIGNED_SYSTEM_ADDRESS;
}

bool Peer::Send(const BitStream& stream, PacketPriority priority, PacketReliability reliability,
                std::uint8_t orderingChannel, const SystemAddress& target, bool broadcast)
{
    return Send(stream.GetData(), stream.GetNumberOfBytesUsed(), priority, reliability,
                orderingChannel, target, broadcast);
}

// Copies the message into one command for the network thread. The priority is ignored: commands
// are queued in the order of the calls. True means queued, not delivered.
bool Peer::Send(const std::uint8_t* data, std::uint32_t length, PacketPriority,
                PacketReliability reliability, std::uint8_t orderingChannel,
                const SystemAddress& target, bool broadcast)
{
    if (data == nullptr || length == 0)
        return false;
    if (length > kMaximumMessageBytes)
    {
        ReportPeerError("Network peer: a message of %u bytes is larger than %u bytes", length,
                        kMaximumMessageBytes);
        return false;
    }
    // The range test relies on UNRELIABLE being the lowest and RELIABLE_SEQUENCED the highest
    // value of the enumeration.
    if (orderingChannel >= kNumberOfOrderingChannels || reliability < UNRELIABLE ||
        reliability > RELIABLE_SEQUENCED)
    {
        ReportPeerError("Network peer: ordering channel %u or reliability %d out of range",
                        unsigned(orderingChannel), int(reliability));
        return false;
    }
    PeerState& state = *m_State;
    AutoLock guard(state.lock);
    // The second comparison keeps an unset refusedAddress from counting as a match for an
    // unassigned target.
    if (!state.isActive || (!broadcast && target == state.refusedAddress &&
                            state.refusedAddress != UNASSIGNED_SYSTEM_ADDRESS))
        return false;
    Command command;
    command.kind = CommandKind::Send;
    for (const Connection& connection : state.connections)
    {
        if (connection.state != ConnectionState::Connected)
            continue;
        // For a broadcast, target is the one system to leave out; an unassigned address leaves
        // nobody out. With A and B connected and C still handshaking, a broadcast with target A
        // goes to B alone.
        if (broadcast ? connection.address != target && connection.address != state.refusedAddress
                      : connection.address == target)
        {
            command.targets.push_back(connection.id);
            if (!broadcast)
                break;
        }
    }
    // A broadcast with no one to reach counts as success, while a message to a single system that
    // is not connected returns false.
    if (command.targets.empty())
        return broadcast;
    // The bytes are copied once and shared by all targets, so the caller may reuse its buffer as
    // soon as Send returns.
    command.data = std::make_shared<const std::vector<std::uint8_t>>(data, data + length);
    command.reliability = reliability;
    command.orderingChannel = orderingChannel;
    state.PushCommand(std::move(command));
    return true;
}

void Peer::RefuseSendsForTesting(const SystemAddress& address)
{
    AutoLock guard(m_State->lock);
    m_State->refusedAddress = address;
}

// Ends the thread but leaves the host, the descriptor and isActive as they are, so calls still
// queue commands that no thread takes. Shutdown is still needed to release everything.
void Peer::StopThreadForTesting()
{
    PeerState& state = *m_State;
    state.stopSilently = true;
    state.stopRequested = true;
    {
        AutoLock guard(state.lock);
        state.Wake();
    }
    ThreadWaitForExit(state.thread, 0);
}

// Gives the plug-ins their turn, then takes packets until one is left for the caller or the queue
// is empty. Plug-ins and remote procedures run here, on the calling thread, so they make progress
// only while Receive is being called. Notices posted by Update can come back from this same call.
Packet* Peer::Receive()
{
    PeerState& state = *m_State;
    for (PluginInterface* plugin : state.plugins)
        plugin->Update(*this);
    for (;;)
    {
        std::unique_ptr<Packet> packet;
        {
            // Held for the removal alone. Plug-ins and procedures called below may use Send or
            // PostPluginNotice, which take the lock themselves.
            AutoLock guard(state.lock);
            if (state.packets.empty())
                return nullptr;
            packet = std::move(state.packets.front());
            state.packets.pop_front();
        }
        const std::uint8_t identifier = packet->data[0];
        // Every plug-in hears of an opened or closed connection before any of them can consume the
        // packet, so none misses the change.
        for (PluginInterface* plugin : state.plugins)
        {
            if (identifier == ID_CONNECTION_REQUEST_ACCEPTED ||
                identifier == ID_NEW_INCOMING_CONNECTION)
                plugin->OnNewConnection(*this, packet->systemAddress, packet->guid,
                                        identifier == ID_NEW_INCOMING_CONNECTION);
            else if (identifier == ID_DISCONNECTION_NOTIFICATION ||
                     identifier == ID_CONNECTION_LOST)
                plugin->OnClosedConnection(*this, packet->systemAddress, packet->guid);
        }
        // The first plug-in to return true ends the search, so the order of attachment decides who
        // gets a packet. A consumed packet is freed when this round of the loop ends.
        bool consumed = false;
        for (PluginInterface* plugin : state.plugins)
            if (!consumed && plugin->OnReceive(*this, *packet))
                consumed = true;
        if (consumed)
            continue;
        // A procedure call is run and freed here, and the loop goes on. A bad call is logged and
        // does not stop the packets behind it.
        if (identifier == ID_RPC && !state.returnRpcPackets)
        {
            if (const char* error =
                    HandleRpcPacket(packet->data, packet->length, packet->systemAddress))
                ReportPeerError("%s", error);
            continue;
        }
        // Ownership passes to the caller, who must hand the packet to DeallocatePacket.
        return packet.release();
    }
}

Packet* Peer::ReceiveIgnoreRpc()
{
    // The flag holds for this one call: Receive then returns procedure calls as packets instead of
    // running them. Plug-ins still see them first and may consume them.
    m_State->returnRpcPackets = true;
    Packet* packet = Receive();
    m_State->returnRpcPackets = false;
    return packet;
}

void Peer::DeallocatePacket(Packet* packet)
{
    // The packet is freed when owned goes out of scope; null is accepted.
    std::unique_ptr<Packet> owned(packet);
}

void Peer::RegisterAsRemoteProcedureCall(const char* name, RpcFunction function)
{
    if (name == nullptr || function == nullptr)
        return;
    AutoLock guard(m_State->lock);
    // Registering a name again replaces the earlier function.
    m_State->procedures[name] = function;
}

void Peer::UnregisterAsRemoteProcedureCall(const char* name)
{
    if (name == nullptr)
        return;
    AutoLock guard(m_State->lock);
    m_State->procedures.erase(name);
}

// Writes the identifier, a flag for the timestamp, the timestamp if there is one, the encoded
// name, the bit count and then the parameter bits. HandleRpcPacket decodes such a message on the
// receiving side.
bool Peer::WriteRemoteCall(BitStream& stream, const char* name, const std::uint8_t* bits,
                           std::uint32_t bitCount, const std::uint64_t* timestamp)
{
    if (name == nullptr || (bits == nullptr && bitCount > 0))
        return false;
    // Built in a stream of its own, so a name that cannot be encoded leaves the caller's stream
    // untouched.
    BitStream call;
    call.Write(std::uint8_t(ID_RPC));
    call.Write(timestamp != nullptr);
    if (timestamp != nullptr)
        call.Write(*timestamp);
    if (!StringCompressor::Encode(name, std::uint32_t(std::strlen(name)), call))
        return false;
    call.Write(bitCount);
    call.WriteBits(bits, bitCount, false);
    stream.Write(call);
    return true;
}

bool Peer::Rpc(const char* name, const std::uint8_t* bits, std::uint32_t bitCount,
               PacketPriority priority, PacketReliability reliability, std::uint8_t orderingChannel,
               const SystemAddress& target, bool broadcast, const std::uint64_t* timestamp)
{
    BitStream stream;
    if (!WriteRemoteCall(stream, name, bits, bitCount, timestamp))
        return false;
    return Send(stream, priority, reliability, orderingChannel, target, broadcast);
}

// Runs the named procedure and returns null, or returns the error text. The text lives in
// lastRpcError, so the pointer holds until the next error or the end of the peer.
const char* Peer::HandleRpcPacket(const std::uint8_t* data, std::uint32_t length,
                                  const SystemAddress& sender)
{
    PeerState& state = *m_State;
    RemoteCall call;
    if (!DecodeRemoteCall(data, length, call))
    {
        state.lastRpcError = "malformed remote procedure call";
        return state.lastRpcError.c_str();
    }
    RpcFunction function = nullptr;
    {
        // Only the lookup is locked. The function pointer is copied out, so the procedure can
        // itself call methods that take the lock, such as Send.
        AutoLock guard(state.lock);
        auto found = state.procedures.find(call.name);
        if (found != state.procedures.end())
            function = found->second;
    }
    if (function == nullptr)
    {
        state.lastRpcError = FormatString("unknown remote procedure '%s'", call.name.c_str());
        return state.lastRpcError.c_str();
    }
    RpcParameters parameters;
    // These pointers lead into the local call, so a procedure must copy whatever it wants to keep
    // after it returns.
    parameters.input = call.parameters.data();
    parameters.numberOfBitsOfData = call.bitCount;
    parameters.sender = sender;
    parameters.recipient = this;
    parameters.remoteTimestamp = call.timestamp;
    parameters.hasRemoteTimestamp = call.hasTimestamp;
    parameters.functionName = call.name.c_str();
    function(&parameters);
    return nullptr;
}

void Peer::PostPluginNotice(std::uint8_t identifier, const SystemAddress& from, Guid guid,
                            const std::uint8_t* details, std::uint32_t length)
{
    m_State->PostPacket(identifier, from, guid, details, length);
}

// Attaching twice is ignored, so a plug-in gets one OnAttach and one turn per packet. Receive
// walks this list without the lock, so attach and detach on the thread that calls Receive, and not
// from inside a plug-in's callback. The peer does not own the plug-in.
void Peer::AttachPlugin(PluginInterface* plugin)
{
    PeerState& state = *m_State;
    if (plugin == nullptr ||
        std::find(state.plugins.begin(), state.plugins.end(), plugin) != state.plugins.end())
        return;
    state.plugins.push_back(plugin);
    plugin->OnAttach(*this);
}

void Peer::DetachPlugin(PluginInterface* plugin)
{
    PeerState& state = *m_State;
    auto found = std::find(state.plugins.begin(), state.plugins.end(), plugin);
    if (found == state.plugins.end())
        return;
    // Removed before OnDetach runs, so the plug-in is already off the list when it lets go of the
    // peer.
    state.plugins.erase(found);
    plugin->OnDetach(*this);
}

Peer* PeerFactory::CreatePeer()
{
    // The caller owns the bare pointer and gives it back through DestroyPeer, whose delete runs
    // the destructor and with it Shutdown.
    return std::make_unique<Peer>(Peer::Key{}).release();
}

void PeerFactory::DestroyPeer(Peer* peer)
{
    std::unique_ptr<Peer> owned(peer);
}
} // namespace RakNet
