// The peer's network thread: carries out the callers' commands on the ENet
// host, services it, runs the layer's handshake and turns ENet's events into
// packets and notices. Everything here runs on that thread, under the
// peer's lock, except the wait for traffic.
#include "Platform/RakNet/Internal/PeerState.h"
#include "Platform/RakNet/Internal/WireFormat.h"

#include <enet/enet.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

namespace RakNet::Internal
{
namespace
{
// The peer whose host this thread services: ENet's intercept hook has no
// user pointer, and each host is serviced by its own thread only.
thread_local PeerState* t_ServicedPeer = nullptr;

// Room beyond the connection limit so that a full peer can still answer a
// connecting system with its refusal.
constexpr std::size_t kSpareEnetPeers = 4;

// ENet's user pointer holds the connection's id as a plain number, not an address to follow. A
// peer with null data gives id 0. The id counter starts at 1, so OnEnetConnect takes a peer
// without a matching record for a system connecting to us.
std::uint32_t ConnectionIdOf(const ENetPeer* peer)
{
    return std::uint32_t(reinterpret_cast<std::uintptr_t>(peer->data));
}

// Copies both fields without swapping bytes, as SendRawDatagram does in the other direction. ENet
// keeps the host in network byte order and the port in host byte order, and the address keeps that
// form.
SystemAddress AddressOf(const ENetAddress& address)
{
    SystemAddress result;
    result.binaryAddress = address.host;
    result.port = address.port;
    return result;
}

void SendOnInternalChannel(ENetPeer* peer, const std::uint8_t* bytes, std::size_t length)
{
    // Ownership passes to ENet only when the send succeeds. After a failure the packet still
    // belongs to this function, which must destroy it or leak it.
    ENetPacket* packet = enet_packet_create(bytes, length, ENET_PACKET_FLAG_RELIABLE);
    if (packet != nullptr && enet_peer_send(peer, kInternalChannel, packet) < 0)
        enet_packet_destroy(packet);
}

// Goes straight through the host's socket, past ENet's peers, so the receiver needs no connection.
// Nothing resends a lost datagram and the result is ignored. The const_cast is there because
// ENetBuffer has a mutable pointer; sending just reads the bytes.
void SendRawDatagram(PeerState& state, const SystemAddress& to, const std::uint8_t* bytes,
                     std::size_t length)
{
    ENetAddress address{};
    address.host = to.binaryAddress;
    address.port = to.port;
    ENetBuffer buffer{};
    buffer.data = const_cast<std::uint8_t*>(bytes);
    buffer.dataLength = length;
    enet_socket_send(state.host->socket, &address, &buffer, 1);
}

// Ends a connection whose other side broke the layer's rules. Callers learn
// of it as of any other end: a connected system is lost (20), an attempt of
// ours failed (15); an incoming system still in its handshake was never
// announced, so its end posts nothing.
void EndConnection(PeerState& state, Connection& connection)
{
    if (connection.state == ConnectionState::Connected)
        state.PostPacket(ID_CONNECTION_LOST, connection.address, connection.guid);
    else if (!connection.isIncoming && connection.state != ConnectionState::Closing)
        state.PostPacket(ID_CONNECTION_ATTEMPT_FAILED, connection.address, connection.guid);
    // The record stays in the list until ENet reports the disconnection. Being in Closing by then
    // keeps OnEnetDisconnect from posting a second notice for the same end.
    connection.state = ConnectionState::Closing;
    if (connection.enetPeer != nullptr)
        enet_peer_disconnect(connection.enetPeer, kDisconnectRefused);
}

// ENet's raw-datagram hook: answers and collects unconnected pings, leaves
// every other datagram to ENet (which checks its checksum).
int InterceptUnconnectedPing(ENetHost* host, ENetEvent*)
{
    // ENet calls this hook from within enet_host_service, so the thread-local is set and the
    // peer's lock is held while packets are posted. Returning 0 hands the datagram on to ENet;
    // returning 1 says it has been dealt with.
    PeerState* state = t_ServicedPeer;
    PingDatagram ping;
    if (state == nullptr || !DecodePingDatagram(host->receivedData, host->receivedDataLength, ping))
        return 0;
    const SystemAddress from = AddressOf(host->receivedAddress);
    if (ping.isPong)
    {
        // The echoed time becomes eight bytes, highest first. A time of 0x0102 puts 0x01 in
        // time[6] (shift 8) and 0x02 in time[7] (shift 0), with zeros before them.
        std::uint8_t time[8];
        for (int i = 0; i < 8; ++i)
            time[i] = std::uint8_t(ping.time >> (56 - 8 * i));
        state->PostPacket(ID_PONG, from, ping.guid, time, sizeof(time));
        return 1;
    }
    // The same two limits as in AnswerHandshakeRequest, so a ping and a real connection attempt
    // agree on whether there is room. Keep them in step.
    const bool accepting = state->CountConnected(true) < state->maxIncoming &&
                           state->CountConnected(false) < state->maxConnections;
    // Silence is the answer here, yet the datagram still counts as handled, so ENet does not try
    // to parse it. A ping without this flag is answered even by a full peer.
    if (ping.onlyIfAccepting && !accepting)
        return 1;
    PingDatagram pong;
    pong.isPong = true;
    // The sender gets its own clock reading back and can work out the round trip from it, without
    // the two clocks having to agree.
    pong.time = ping.time;
    pong.guid = state->guid;
    const auto bytes = EncodePingDatagram(pong);
    SendRawDatagram(*state, from, bytes.data(), bytes.size());
    return 1;
}

void StartConnect(PeerState& state, const Command& command)
{
    // Commands run later than they were queued, so the record may be gone by now. There is then
    // nothing left to connect or to report.
    Connection* connection = state.FindConnection(command.connectionId);
    if (connection == nullptr)
        return;
    ENetAddress address{};
    address.host = connection->address.binaryAddress;
    address.port = connection->address.port;
    ENetPeer* peer = enet_host_connect(state.host, &address, kChannelCount, 0);
    if (peer == nullptr)
    {
        // Copied first, because RemoveConnection destroys the record that `connection` points to.
        const SystemAddress target = connection->address;
        state.RemoveConnection(command.connectionId);
        state.PostPacket(ID_CONNECTION_ATTEMPT_FAILED, target, UNASSIGNED_RAKNET_GUID);
        return;
    }
    // The id is stored rather than the record's address: records live in a vector, and adding or
    // removing one can move the others.
    peer->data = reinterpret_cast<void*>(std::uintptr_t(connection->id));
    connection->enetPeer = peer;
    // With equal lower and upper bounds, ENet gives up after this one time, however its retry
    // intervals grow. OnEnetConnect puts the connection's regular timeout in place once the
    // connect succeeds.
    enet_peer_timeout(peer, ENET_PEER_TIMEOUT_LIMIT, connection->connectTimeoutMs,
                      connection->connectTimeoutMs);
}

// Picks both the ENet flags and the channel for a reliability, so the caller must send on the
// channel returned here. `command.data` must be set, as it is dereferenced unchecked. A null
// result means that ENet could not allocate the packet.
ENetPacket* CreateMessagePacket(const Command& command, std::uint8_t& channel)
{
    const std::vector<std::uint8_t>& data = *command.data;
    switch (command.reliability)
    {
    case RELIABLE:
    {
        // Plain reliable messages share the internal channel behind a tag.
        channel = kInternalChannel;
        // Passing null makes ENet allocate the room without filling it, which saves building a
        // tagged copy first. A message of 5 bytes travels as 6, and OnEnetReceive takes the tag
        // off again.
        ENetPacket* packet =
            enet_packet_create(nullptr, data.size() + 1, ENET_PACKET_FLAG_RELIABLE);
        if (packet != nullptr)
        {
            packet->data[0] = kTagData;
            std::memcpy(packet->data + 1, data.data(), data.size());
        }
        return packet;
    }
    // Unsequenced packets are delivered in whatever order they arrive, even behind newer ones.
    case UNRELIABLE:
        channel = command.orderingChannel;
        return enet_packet_create(data.data(), data.size(), ENET_PACKET_FLAG_UNSEQUENCED);
    // No flags means ENet's unreliable but sequenced delivery: a packet that arrives after a newer
    // one on its channel is dropped.
    case UNRELIABLE_SEQUENCED:
        channel = command.orderingChannel;
        return enet_packet_create(data.data(), data.size(), 0);
    // Reliable sequenced messages are sent as ordered ones, so older messages are delivered too
    // instead of being skipped for newer ones. An unlisted reliability ends up here as well.
    case RELIABLE_ORDERED:
    case RELIABLE_SEQUENCED:
    default:
        channel = command.orderingChannel;
        return enet_packet_create(data.data(), data.size(), ENET_PACKET_FLAG_RELIABLE);
    }
}

void SendMessage(PeerState& state, const Command& command)
{
    std::uint8_t channel = 0;
    ENetPacket* packet = CreateMessagePacket(command, channel);
    if (packet == nullptr)
        return;
    // One packet serves the whole target list, with ENet counting a reference for each queue that
    // takes it. Targets that have gone or are not fully connected are passed over without a
    // notice.
    for (std::uint32_t id : command.targets)
    {
        Connection* connection = state.FindConnection(id);
        if (connection != nullptr && connection->enetPeer != nullptr &&
            connection->state == ConnectionState::Connected)
            enet_peer_send(connection->enetPeer, channel, packet);
    }
    // No references means that no queue took the packet, for example with an empty target list, so
    // it is still ours to free. If two of three targets took it, the count is above zero and ENet
    // frees it after the last use.
    if (packet->referenceCount == 0)
        enet_packet_destroy(packet);
}

void CloseConnectionNow(PeerState& state, const Command& command)
{
    Connection* connection = state.FindConnection(command.connectionId);
    // Without an ENet peer there is no one to notify and no disconnect event to wait for, so the
    // record goes at once.
    if (connection == nullptr || connection->enetPeer == nullptr)
    {
        state.RemoveConnection(command.connectionId);
        return;
    }
    if (command.notify)
    {
        // The record stays (closing) until ENet reports the disconnection.
        enet_peer_disconnect(connection->enetPeer, kDisconnectNotice);
        return;
    }
    // A reset tells the other side nothing and raises no event here, so the record has to be
    // removed by hand. The id is cleared because ENet reuses peer slots and leaves this pointer
    // alone; a stale id would follow the slot to its next user.
    connection->enetPeer->data = nullptr;
    enet_peer_reset(connection->enetPeer);
    state.RemoveConnection(command.connectionId);
}

void RunCommands(PeerState& state)
{
    std::vector<Command> commands;
    // Taking the whole queue leaves it empty, which matters because PushCommand wakes the thread
    // only when the queue was empty. The commands then run in the order they were queued, so a
    // connect comes before a later close of the same id.
    commands.swap(state.commands);
    for (const Command& command : commands)
    {
        switch (command.kind)
        {
        case CommandKind::Connect:
            StartConnect(state, command);
            break;
        case CommandKind::Send:
            SendMessage(state, command);
            break;
        case CommandKind::Close:
            CloseConnectionNow(state, command);
            break;
        case CommandKind::Ping:
        {
            PingDatagram ping;
            ping.onlyIfAccepting = command.onlyIfAccepting;
            ping.time = GetTime();
            ping.guid = state.guid;
            const auto bytes = EncodePingDatagram(ping);
            SendRawDatagram(state, command.address, bytes.data(), bytes.size());
            break;
        }
        }
    }
}

void OnEnetConnect(PeerState& state, ENetPeer* peer)
{
    Connection* connection = state.FindConnection(ConnectionIdOf(peer));
    if (connection == nullptr)
    {
        // A system connecting to us: counted only once its handshake passes.
        Connection incoming;
        incoming.id = state.nextConnectionId++;
        incoming.enetPeer = peer;
        incoming.address = AddressOf(peer->address);
        incoming.state = ConnectionState::Handshaking;
        incoming.isIncoming = true;
        incoming.timeoutMs = kDefaultTimeoutMs;
        incoming.handshakeDeadline = GetTime() + kDefaultTimeoutMs;
        peer->data = reinterpret_cast<void*>(std::uintptr_t(incoming.id));
        enet_peer_timeout(peer, ENET_PEER_TIMEOUT_LIMIT, kDefaultTimeoutMs, kDefaultTimeoutMs);
        state.connections.push_back(std::move(incoming));
        return;
    }
    // An attempt that is already closing when ENet's connect completes must not start a handshake.
    if (connection->state != ConnectionState::Connecting)
        return;
    connection->state = ConnectionState::Handshaking;
    // From here the regular timeout applies, both to the handshake and to ENet's own loss
    // detection, in place of the connect timeout.
    connection->handshakeDeadline = GetTime() + connection->timeoutMs;
    enet_peer_timeout(peer, ENET_PEER_TIMEOUT_LIMIT, connection->timeoutMs, connection->timeoutMs);
    const std::vector<std::uint8_t> request = EncodeHandshakeRequest(
        state.guid, connection->password.data(), connection->password.size());
    SendOnInternalChannel(peer, request.data(), request.size());
    // Overwritten before clearing, since clear() sets the size to zero but leaves the bytes in the
    // buffer.
    std::fill(connection->password.begin(), connection->password.end(), 0);
    connection->password.clear();
}

// Disconnects later rather than at once: ENet first delivers what is queued, so the answer with
// the reason gets through. An immediate disconnect, as in EndConnection, would discard it.
void RefuseConnection(PeerState& state, Connection& connection, std::uint8_t outcome)
{
    const auto answer = EncodeHandshakeAnswer(outcome, state.guid);
    SendOnInternalChannel(connection.enetPeer, answer.data(), answer.size());
    enet_peer_disconnect_later(connection.enetPeer, kDisconnectRefused);
    connection.state = ConnectionState::Closing;
}

void AnswerHandshakeRequest(PeerState& state, Connection& connection, const ENetPacket& packet)
{
    Guid guid;
    std::vector<std::uint8_t> password;
    // A request is valid once, from an incoming system still in its handshake. A second one after
    // acceptance lands here too and costs the sender its connection.
    if (!connection.isIncoming || connection.state != ConnectionState::Handshaking ||
        !DecodeHandshakeRequest(packet.data, packet.dataLength, guid, password))
    {
        ReportPeerError("Network peer: refused a malformed connection request from %s",
                        connection.address.ToString().c_str());
        EndConnection(state, connection);
        return;
    }
    const bool passwordMatches = PasswordsMatch(state.incomingPassword, password);
    std::fill(password.begin(), password.end(), 0);
    std::uint8_t outcome = ID_CONNECTION_REQUEST_ACCEPTED;
    bool alreadyConnected = false;
    // Matches on the address or the guid, so a system returning from another port is still
    // recognised while its old connection lasts. The connection's own record is skipped.
    for (const Connection& other : state.connections)
        if (other.id != connection.id && other.state == ConnectionState::Connected &&
            (other.address == connection.address || other.guid == guid))
            alreadyConnected = true;
    // The first test that fails decides the answer, so the order matters: a wrong password sent to
    // a full peer gets ID_INVALID_PASSWORD, not the notice about free places.
    if (state.IsBanned(connection.address.binaryAddress))
        outcome = ID_CONNECTION_BANNED;
    else if (!passwordMatches)
        outcome = ID_INVALID_PASSWORD;
    else if (alreadyConnected)
        outcome = ID_ALREADY_CONNECTED;
    else if (state.CountConnected(true) >= state.maxIncoming ||
             state.CountConnected(false) >= state.maxConnections)
        outcome = ID_NO_FREE_INCOMING_CONNECTIONS;
    if (outcome != ID_CONNECTION_REQUEST_ACCEPTED)
    {
        RefuseConnection(state, connection, outcome);
        return;
    }
    // The guid is stored only on acceptance. Setting Connected is what lets the system's messages
    // through OnEnetReceive and its record match the duplicate check for later requests.
    connection.guid = guid;
    connection.state = ConnectionState::Connected;
    const auto answer = EncodeHandshakeAnswer(outcome, state.guid);
    SendOnInternalChannel(connection.enetPeer, answer.data(), answer.size());
    state.PostPacket(ID_NEW_INCOMING_CONNECTION, connection.address, guid);
}

void TakeHandshakeAnswer(PeerState& state, Connection& connection, const ENetPacket& packet)
{
    std::uint8_t outcome = 0;
    Guid guid;
    // Unlike a bad request, a bad answer is just dropped. An attempt still in its handshake then
    // waits for a proper answer until EndStalledHandshakes or a disconnect ends it.
    if (connection.isIncoming || connection.state != ConnectionState::Handshaking ||
        !DecodeHandshakeAnswer(packet.data, packet.dataLength, outcome, guid))
    {
        ReportPeerError("Network peer: dropped a malformed connection answer from %s",
                        connection.address.ToString().c_str());
        return;
    }
    connection.guid = guid;
    if (outcome == ID_CONNECTION_REQUEST_ACCEPTED)
        connection.state = ConnectionState::Connected;
    else
    {
        // Closing is set so that the disconnection that follows posts nothing more; the refusal
        // below is the one notice callers get.
        connection.state = ConnectionState::Closing;
        enet_peer_disconnect(connection.enetPeer, kDisconnectNotice);
    }
    // The outcome byte doubles as the packet identifier, so acceptance and refusal reach the
    // caller through the same post.
    state.PostPacket(outcome, connection.address, guid);
}

void OnEnetReceive(PeerState& state, ENetPeer* peer, std::uint8_t channel, const ENetPacket& packet)
{
    Connection* connection = state.FindConnection(ConnectionIdOf(peer));
    if (connection == nullptr)
        return;
    const std::uint8_t* data = packet.data;
    std::size_t length = packet.dataLength;
    // Only this channel carries a tag byte; on the others the message starts at the first byte.
    // Handshake messages are handled before the state check below, because they arrive while the
    // connection is not yet Connected.
    if (channel == kInternalChannel)
    {
        if (length == 0)
            return;
        if (data[0] == kTagHandshakeRequest)
            return AnswerHandshakeRequest(state, *connection, packet);
        if (data[0] == kTagHandshakeAnswer)
            return TakeHandshakeAnswer(state, *connection, packet);
        if (data[0] != kTagData)
        {
            ReportPeerError("Network peer: dropped a message of unknown kind %u from %s",
                            unsigned(data[0]), connection->address.ToString().c_str());
            return;
        }
        ++data;
        --length;
    }
    if (connection->state != ConnectionState::Connected)
    {
        ReportPeerError("Network peer: dropped a message from %s that came before its handshake",
                        connection->address.ToString().c_str());
        return;
    }
    // A tagged packet with nothing behind its tag gets this far with length 0. Dropping it
    // guarantees the identifier read below at least one byte.
    if (length == 0)
        return;
    if (length > kMaximumMessageBytes)
    {
        // ENet's own limit leaves room for the tag byte of the internal
        // channel; a message over the layer's limit ends the connection.
        ReportPeerError("Network peer: closed the connection to %s, which sent a message of %zu "
                        "bytes (more than %u)",
                        connection->address.ToString().c_str(), length, kMaximumMessageBytes);
        EndConnection(state, *connection);
        return;
    }
    const std::uint8_t identifier = ReadMessageIdentifier(data, length);
    // Callers get notices and messages from the same queue and tell them apart by identifier. Let
    // through, a remote system could announce a lost connection that is still up.
    if (IsLayerNoticeIdentifier(identifier))
    {
        ReportPeerError("Network peer: dropped a message from %s posing as notice %u",
                        connection->address.ToString().c_str(), unsigned(identifier));
        return;
    }
    auto received = std::make_unique<Packet>();
    received->systemAddress = connection->address;
    received->guid = connection->guid;
    // Copied because ServiceHost destroys ENet's packet right after this call. `data` points into
    // the packet's own buffer, so it must be set after the assignment; moving the unique_ptr later
    // leaves it valid.
    received->bytes.assign(data, data + length);
    received->data = received->bytes.data();
    received->length = std::uint32_t(length);
    // ENet carries whole bytes, so the padding bits count too: a stream of 33 bits arrives as 5
    // bytes and a bitSize of 40.
    received->bitSize = std::uint32_t(length * 8);
    state.packets.push_back(std::move(received));
}

void OnEnetDisconnect(PeerState& state, ENetPeer* peer, std::uint32_t reason)
{
    // Read before the pointer is cleared on the next line, which readies the slot for reuse by
    // another system.
    const std::uint32_t id = ConnectionIdOf(peer);
    peer->data = nullptr;
    Connection* connection = state.FindConnection(id);
    if (connection == nullptr)
        return;
    // What the notices need is copied out first, as the record does not survive RemoveConnection.
    const SystemAddress address = connection->address;
    const Guid guid = connection->guid;
    const ConnectionState previous = connection->state;
    const bool isIncoming = connection->isIncoming;
    state.RemoveConnection(id);
    switch (previous)
    {
    case ConnectionState::Connecting:
        state.PostPacket(ID_CONNECTION_ATTEMPT_FAILED, address, guid);
        break;
    case ConnectionState::Handshaking:
        if (!isIncoming)
            state.PostPacket(ID_CONNECTION_ATTEMPT_FAILED, address, guid);
        break;
    case ConnectionState::Connected:
        state.PostPacket(reason == kDisconnectLost ? ID_CONNECTION_LOST
                                                   : ID_DISCONNECTION_NOTIFICATION,
                         address, guid);
        break;
    case ConnectionState::Closing:
        break;
    }
}

// A system that connected at ENet's level but does not finish the layer's
// handshake in time (it holds one of ENet's slots) is let go; an attempt of
// ours ends as failed.
void EndStalledHandshakes(PeerState& state)
{
    const std::uint64_t now = GetTime();
    for (Connection& connection : state.connections)
    {
        if (connection.state != ConnectionState::Handshaking || now < connection.handshakeDeadline)
            continue;
        ReportPeerError("Network peer: %s did not finish the connection handshake in time",
                        connection.address.ToString().c_str());
        // Changes the record's state but does not remove it, so the loop may go on over the same
        // vector. In Closing, the connection is skipped on the next pass and reported once.
        EndConnection(state, connection);
    }
}

void ServiceHost(PeerState& state)
{
    ENetEvent event{};
    int result = 0;
    // The zero timeout keeps ENet from blocking while the lock is held; waiting is left to
    // WaitForTraffic. One call yields at most one event, hence the loop until none is left.
    while ((result = enet_host_service(state.host, &event, 0)) > 0)
    {
        switch (event.type)
        {
        case ENET_EVENT_TYPE_CONNECT:
            OnEnetConnect(state, event.peer);
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            OnEnetReceive(state, event.peer, event.channelID, *event.packet);
            enet_packet_destroy(event.packet);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            OnEnetDisconnect(state, event.peer, event.data);
            break;
        case ENET_EVENT_TYPE_NONE:
            break;
        }
    }
    if (result < 0)
        ReportPeerError("Network peer: servicing the socket failed");
    enet_host_flush(state.host);
}

// Called without the lock, so callers can queue work meanwhile. It returns on a datagram, on a
// wake-up or after the timeout; the timeout matters because ENet's resends and the handshake
// deadlines must advance on a quiet socket too.
void WaitForTraffic(PeerState& state, int timeoutMs)
{
    pollfd descriptors[2] = {};
    descriptors[0].fd = state.host->socket;
    descriptors[0].events = POLLIN;
    descriptors[1].fd = state.wakeDescriptor;
    descriptors[1].events = POLLIN;
    if (poll(descriptors, 2, timeoutMs) > 0 && (descriptors[1].revents & POLLIN) != 0)
    {
        // Reading clears the wake-up. Left unread, it would keep the descriptor ready and poll
        // would return at once on each later pass.
        std::uint64_t count = 0;
        [[maybe_unused]] ssize_t ignored = read(state.wakeDescriptor, &count, sizeof(count));
    }
}

// Shutdown: every connected system gets the notice, which may take up to
// the block time to go out and be acknowledged.
void SendDisconnectionNotices(PeerState& state)
{
    std::uint64_t deadline = 0;
    {
        AutoLock guard(state.lock);
        // Picks up commands queued after the main loop's last pass, which would otherwise be lost.
        RunCommands(state);
        // Messages sent just before the shutdown go out ahead of the notice:
        // a plain disconnect would drop what is still queued.
        enet_host_flush(state.host);
        for (Connection& connection : state.connections)
        {
            if (connection.enetPeer != nullptr && connection.state == ConnectionState::Connected)
                enet_peer_disconnect_later(connection.enetPeer, kDisconnectNotice);
            // Applies to unfinished connections as well, so no end during the shutdown posts a
            // notice.
            connection.state = ConnectionState::Closing;
        }
        enet_host_flush(state.host);
        deadline = GetTime() + state.shutdownBlockMs;
    }
    for (;;)
    {
        {
            AutoLock guard(state.lock);
            // Records leave the list through OnEnetDisconnect as the disconnections complete, so
            // an empty list ends the wait early. The lock is released between passes.
            ServiceHost(state);
            if (state.connections.empty())
                return;
        }
        const std::uint64_t now = GetTime();
        // Checked after servicing, so a block time of 0 still gets one full pass.
        if (now >= deadline)
            return;
        // Waits for what is left, at most 10 ms at a time: with 4 ms to go it waits 4, with 200 it
        // waits 10 and services the host again.
        WaitForTraffic(state, int(std::min<std::uint64_t>(deadline - now, 10)));
    }
}
} // namespace

bool OpenHost(PeerState& state, std::uint16_t port)
{
    static std::once_flag s_EnetStarted;
    static bool s_EnetReady = false;
    // ENet is started once per process, however many peers open a host. A failure is remembered,
    // so later calls fail as well without another try.
    std::call_once(s_EnetStarted, [] { s_EnetReady = enet_initialize() == 0; });
    if (!s_EnetReady)
    {
        ReportPeerError("Network peer: the networking library could not start");
        return false;
    }
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = port;
    // With a limit of 32 connections the host gets 36 slots. The limit itself is enforced by the
    // handshake, not by ENet. The two zeros leave the bandwidth unlimited.
    ENetHost* host = enet_host_create(&address, std::size_t(state.maxConnections) + kSpareEnetPeers,
                                      kChannelCount, 0, 0);
    if (host == nullptr)
        return false;
    // Both sides need the same checksum function, since ENet discards datagrams whose checksum
    // does not match.
    host->checksum = enet_crc32;
    host->intercept = InterceptUnconnectedPing;
    // One tag byte rides with plain reliable messages.
    host->maximumPacketSize = kMaximumMessageBytes + 1;
    state.host = host;
    state.internalId.port = host->address.port;
    return true;
}

// The network thread uses the host until it returns, so it must have ended before this call.
// Clearing the pointer makes a second call do nothing.
void CloseHost(PeerState& state)
{
    if (state.host != nullptr)
        enet_host_destroy(state.host);
    state.host = nullptr;
}

void* NetworkThreadMain(void* peerState)
{
    PeerState& state = *static_cast<PeerState*>(peerState);
    t_ServicedPeer = &state;
    // Read without the lock, which is why the flag is atomic. A stop is noticed once the current
    // pass is over.
    while (!state.stopRequested.load())
    {
        WaitForTraffic(state, state.threadSleepMs);
        // Taken after the wait and released at the end of the pass. Commands run before servicing
        // so that new messages leave in the same pass, and stalled handshakes are checked last so
        // that an answer that has just arrived still counts.
        AutoLock guard(state.lock);
        RunCommands(state);
        ServiceHost(state);
        EndStalledHandshakes(state);
    }
    // A silent stop skips the notices, so the other systems learn of the end only when their own
    // timeouts expire.
    if (!state.stopSilently.load())
        SendDisconnectionNotices(state);
    t_ServicedPeer = nullptr;
    return nullptr;
}
} // namespace RakNet::Internal
