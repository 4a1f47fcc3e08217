/*
 * Passes messages between clients and a server over one peer. The service thread calls Handle with
 * m_Lock held, and the first byte picks the route: a server's init sets m_Server, a client's init
 * stores the server it names in m_Clients, and later client packets go through Relay, which puts
 * the client's address in front. Messages from m_Server go the other way with that prefix cut off.
 */
#include "Platform/RakNet/BitStream.h"
#include "Runtime/Networking/Nat/NatMessages.h"
#include "tests/Support/NetServices/LocalServices.h"

LocalConnectionProxy::LocalConnectionProxy(const std::string& incomingPassword)
{
    // The password has to be in place before Start, because connections can arrive from then on.
    if (!incomingPassword.empty())
        m_Peer->SetIncomingPassword(incomingPassword.c_str(), int(incomingPassword.size()));
    Start();
}

LocalConnectionProxy::~LocalConnectionProxy()
{
    Stop();
}

void LocalConnectionProxy::SetOfferedPort(std::uint16_t port)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_OfferedPort = port;
}

namespace
{
std::uint64_t Key(const RakNet::SystemAddress& address)
{
    // The port fills the low 16 bits, so clients sharing an address stay apart: address value 1
    // with port 2 gives 65538.
    return (std::uint64_t(address.binaryAddress) << 16) | address.port;
}
} // namespace

void LocalConnectionProxy::Relay(const RakNet::SystemAddress& client, const std::uint8_t* data,
                                 std::uint32_t length)
{
    // A client without an accepted init has no server yet, so its packet is dropped.
    const auto entry = m_Clients.find(Key(client));
    if (entry == m_Clients.end())
        return;
    RakNet::BitStream message;
    Orvix::Nat::WriteRelayedMessageHeader(message, client);
    message.WriteAlignedBytes(data, length);
    m_Peer->Send(message, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, entry->second, false);
}

void LocalConnectionProxy::Handle(RakNet::Packet& packet)
{
    using namespace Orvix::Nat;
    const std::uint8_t identifier = packet.data[0];
    if (identifier == kProxyInit)
    {
        m_Server = packet.systemAddress;
        RakNet::BitStream answer;
        WriteRelayAnswer(answer, kVersion, m_OfferedPort);
        m_Peer->Send(answer, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0,
                     packet.systemAddress, false);
        return;
    }
    if (identifier == kProxyRelayRequest && packet.systemAddress == m_Server)
    {
        RakNet::BitStream body(packet.data + 1, packet.length - 1);
        RakNet::SystemAddress client;
        // Identifier plus address; a packet of just this size has no payload and is not sent on.
        const std::uint32_t skip = 1 + RakNet::kSystemAddressWireBytes;
        if (body.Read(client) && packet.length > skip)
            m_Peer->Send(packet.data + skip, packet.length - skip, RakNet::HIGH_PRIORITY,
                         RakNet::RELIABLE_ORDERED, 0, client, false);
        return;
    }
    if (identifier == kProxyClientInit)
    {
        ProxiedClientInit init;
        if (!ReadProxiedClientInit(packet.data, packet.length, init))
            return;
        // Stored before the Relay below, which looks the server up here.
        m_Clients[Key(packet.systemAddress)] = init.server;
        RakNet::BitStream inner;
        inner.Write(std::uint8_t(131));
        inner.Write(kVersion);
        inner.Write(std::int32_t(1));
        Relay(packet.systemAddress, inner.GetData(), inner.GetNumberOfBytesUsed());
        return;
    }
    if (identifier == RakNet::ID_DISCONNECTION_NOTIFICATION ||
        identifier == RakNet::ID_CONNECTION_LOST)
    {
        const std::uint8_t notice = RakNet::ID_DISCONNECTION_NOTIFICATION;
        // A lost connection is reported as a disconnection too, and before the erase, since Relay
        // needs the entry.
        Relay(packet.systemAddress, &notice, 1);
        m_Clients.erase(Key(packet.systemAddress));
        return;
    }
    if (identifier == kProxyState && packet.length > 1)
    {
        Relay(packet.systemAddress, packet.data + 1, packet.length - 1);
        return;
    }
    if (identifier >= RakNet::ID_CONNECTION_REQUEST_ACCEPTED &&
        identifier <= RakNet::ID_INVALID_PASSWORD)
        return;
    Relay(packet.systemAddress, packet.data, packet.length);
}
