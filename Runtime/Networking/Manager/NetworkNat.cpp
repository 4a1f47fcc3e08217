// The manager's side of NAT punch-through, the facilitator, the connection
// proxy, the internal connect by ping and the connection tester. The proxy's
// messages are outside input: a relayed message (135) is taken only from the
// proxy that answered this server's relay request with a port, and that
// answer (136) only from the proxy of record after the request went out.
#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/NatClients.h"
#include "Platform/RakNet/Peer.h"
#include "Runtime/Base/Sync/Clock.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Networking/Manager/NetworkManager.h"
#include "Runtime/Networking/Nat/ConnectionTester.h"
#include "Runtime/Networking/Nat/NatMessages.h"
#include "Runtime/Networking/Ping/Ping.h"

#include <algorithm>
#include <string>

namespace
{
// Converts the nanosecond clock to seconds, so 2,500,000,000 becomes 2.5. Both the connection test
// and the internal connect take their times from here, which keeps those times on one scale.
double WallClockNow()
{
    return double(GetRealTimeNanoseconds()) / 1e9;
}

// Handed to the connection tester as its callback, so that the tester reports through the same
// channel as the manager. The text goes in behind "%s" because a percent sign inside it would
// otherwise be taken as a format specifier.
void TesterReport(TesterReportMark mark, const char* text)
{
    switch (mark)
    {
    case TesterReportMark::kLevel1:
        NetworkReport(kNetworkLevel1, 0, "%s", text);
        break;
    case TesterReportMark::kLevel2:
        NetworkReport(kNetworkLevel2, 0, "%s", text);
        break;
    case TesterReportMark::kError:
        NetworkReport(kNetworkError, 0, "%s", text);
        break;
    case TesterReportMark::kAlwaysLog:
        NetworkReport(kNetworkAlwaysLog, 0, "%s", text);
        break;
    }
}

// Reads the eight bytes behind the identifier as a GUID. The packet must hold at least one byte,
// or length - 1 would wrap round. ReceiveNatNotice calls this only for packets of nine bytes or
// more, so the zero default is not what gets printed there.
std::string GuidText(const RakNet::Packet& packet)
{
    RakNet::BitStream body(packet.data + 1, packet.length - 1);
    std::uint64_t guid = 0;
    body.Read(guid);
    return RakNet::Guid{guid}.ToString();
}
} // namespace

// The client object is created on first use and kept through DetachNatPunchthrough, so attaching
// again reuses it. The peer gets a raw pointer while this manager keeps ownership, so the object
// must not be destroyed while it is attached.
void NetworkManager::AttachNatPunchthrough()
{
    if (m_NatPunchthroughClient == nullptr)
        m_NatPunchthroughClient = std::make_unique<RakNet::NatPunchthroughClient>();
    m_Peer->AttachPlugin(m_NatPunchthroughClient.get());
    m_NatPunchthroughClient->SetFacilitatorAddress(m_FacilitatorAddress);
    m_UseNat = true;
}

void NetworkManager::DetachNatPunchthrough()
{
    // m_UseNat doubles as the record that the plugin is attached. A second call therefore does
    // nothing, and neither does a call made before any attach or after the peer is gone.
    if (m_UseNat && m_NatPunchthroughClient != nullptr && m_Peer != nullptr)
        m_Peer->DetachPlugin(m_NatPunchthroughClient.get());
    m_UseNat = false;
}

bool NetworkManager::ConnectToFacilitator()
{
    // A binary address of 0 means the host name has not been resolved yet. Once it has been, later
    // calls skip the lookup and use the stored address.
    if (m_FacilitatorAddress.binaryAddress == 0 &&
        !ResolveEndpoint(m_FacilitatorAddress, m_FacilitatorHost.c_str(), nullptr,
                         "Cannot resolve facilitator address, make sure you are connected to the "
                         "internet before connecting to a server."))
        return false;
    // The lookup above may just have filled in the address, after AttachNatPunchthrough had
    // already given the plugin the unresolved one, so it is handed over again here.
    if (m_NatPunchthroughClient != nullptr)
        m_NatPunchthroughClient->SetFacilitatorAddress(m_FacilitatorAddress);
    // The text is made without the port, because Connect takes the port as a separate argument.
    // The facilitator is joined with an empty password; m_ConnectPassword is meant for the game
    // server.
    const std::string host = m_FacilitatorAddress.ToString(false);
    return m_Peer->Connect(host.c_str(), m_FacilitatorAddress.port, "", 0);
}

// Moves to another facilitator and reconnects only if the old one was connected. With no
// connection the new address is just stored, and ConnectToFacilitator uses it later. The previous
// address is kept because the old connection may still be closing when this returns.
void NetworkManager::SetFacilitatorAddress(const RakNet::SystemAddress& address)
{
    // Asked before the close: once it is under way the peer's thread may
    // finish it at any moment, and the connection would no longer count.
    const bool wasConnected = m_Peer->IsConnected(m_FacilitatorAddress, false, false);
    m_Peer->CloseConnection(m_FacilitatorAddress, true, 0, RakNet::LOW_PRIORITY);
    m_PreviousFacilitatorAddress = m_FacilitatorAddress;
    m_FacilitatorAddress = address;
    if (m_NatPunchthroughClient != nullptr)
        m_NatPunchthroughClient->SetFacilitatorAddress(address);
    if (!wasConnected)
        return;
    const std::string host = address.ToString(false);
    if (!m_Peer->Connect(host.c_str(), address.port, "", 0))
        NetworkReport(kNetworkAlwaysError, 0,
                      "Internal problem connecting to new facilitator address");
}

// Starts a connect that finishes in later messages. This call only opens the way to the
// facilitator and stores the target and the password. Once the punch-through has succeeded,
// ReceiveNatNotice makes the real connection with that password, so true means under way and not
// connected.
bool NetworkManager::ConnectThroughNat(RakNet::Guid target, const char* password)
{
    // Two connections: the facilitator and then the server.
    if (!m_Peer->IsActive() && m_Peer->Startup(2, 30, 0) != RakNet::RAKNET_STARTED)
    {
        NetworkReport(kNetworkAlwaysError, 0,
                      "Failed to connect. This is caused by an incorrect parameters, internal "
                      "error or too many existing connections.");
        return false;
    }
    // Attached before the facilitator is contacted, so that the plugin is in place when that
    // connection comes up. The peer has to be started by then, which is why Startup comes first.
    AttachNatPunchthrough();
    m_NatTargetGuid = target;
    m_ConnectPassword = password != nullptr ? password : "";
    if (!ConnectToFacilitator())
    {
        NetworkReport(kNetworkAlwaysError, 0, "Failed to connect to NAT facilitator at %s\n",
                      m_FacilitatorAddress.ToString().c_str());
        return false;
    }
    NetworkReport(kNetworkLevel1, 0, "Doing NAT punch through to %s using %s\n",
                  target.ToString().c_str(), m_FacilitatorAddress.ToString().c_str());
    return true;
}

// Pings every internal address of one server and leaves the choice to ReceivePong, which connects
// to the first one that answers. An address that cannot be parsed or pinged is reported and
// skipped. With three addresses and one of them bad, two targets remain and the result is true;
// false means that none was left or that the peer did not start.
bool NetworkManager::StartInternalConnect(const std::vector<std::string>& addresses,
                                          std::uint16_t port, const char* password)
{
    if (!m_Peer->IsActive() && m_Peer->Startup(1, 30, 0) != RakNet::RAKNET_STARTED)
    {
        NetworkReport(kNetworkAlwaysError, 0,
                      "Failed to connect. This is caused by an incorrect parameters, internal "
                      "error or too many existing connections.");
        return false;
    }
    m_InternalConnectTargets.clear();
    for (const std::string& text : addresses)
    {
        RakNet::SystemAddress address;
        if (!address.FromStringAndPort(text.c_str(), port) ||
            !m_Peer->Ping(text.c_str(), port, false))
        {
            NetworkReport(kNetworkError, 0, "Failed to ping internal address %s", text.c_str());
            continue;
        }
        // Stored in parsed form with the port, because ReceivePong compares it with the address
        // the pong came from.
        m_InternalConnectTargets.push_back(address);
    }
    if (m_InternalConnectTargets.empty())
        return false;
    m_ConnectPassword = password != nullptr ? password : "";
    // ReceivePong ignores pongs until this is set, so it is raised only when there is at least one
    // target and the password is in place.
    m_NatConnectPending = true;
    m_NatConnectStartTime = WallClockNow();
    return true;
}

void NetworkManager::ReceivePong(RakNet::Packet& packet)
{
    NetworkReport(kNetworkAlwaysLog, 0, "Received pong from %s",
                  packet.systemAddress.ToString().c_str());
    // A pong counts only while an internal connect is waiting and only from an address that was
    // pinged for it. Others are logged above and dropped.
    if (!m_NatConnectPending ||
        std::find(m_InternalConnectTargets.begin(), m_InternalConnectTargets.end(),
                  packet.systemAddress) == m_InternalConnectTargets.end())
        return;
    // Cleared before connecting, so that pongs from the server's other addresses do not start a
    // second connection.
    m_NatConnectPending = false;
    m_InternalConnectTargets.clear();
    const std::string host = packet.systemAddress.ToString(false);
    // A copy, so that the pointer given to Connect stays valid even if m_ConnectPassword is
    // assigned during the call.
    const std::string password = m_ConnectPassword;
    Connect(host.c_str(), packet.systemAddress.port, password.c_str());
}

// Handles the outcome of a punch-through for both ends. The second byte tells the side that
// started the attempt from the side that was approached. Only the starting side connects on
// success or tells the scripts about a failed attempt; the other side just logs.
void NetworkManager::ReceiveNatNotice(RakNet::Packet& packet, std::uint8_t identifier)
{
    const std::string sender = packet.systemAddress.ToString();
    switch (identifier)
    {
    case RakNet::ID_NAT_PUNCHTHROUGH_SUCCEEDED:
        // A nonzero second byte marks this peer as the one that asked, so it opens the connection.
        // With zero, or with no second byte, this peer leaves the connecting to the other end.
        if (packet.length >= 2 && packet.data[1] != 0)
        {
            NetworkReport(kNetworkLevel1, 0, "Successfully performed NAT punchthrough to %s\n",
                          sender.c_str());
            // The sender of this notice is the server as seen through the opened path, so its
            // address and port replace whatever was stored before.
            m_ServerAddress = packet.systemAddress;
            const std::string host = packet.systemAddress.ToString(false);
            if (!m_Peer->Connect(host.c_str(), packet.systemAddress.port, m_ConnectPassword.c_str(),
                                 int(m_ConnectPassword.size())))
                NetworkReport(kNetworkAlwaysError, 0,
                              "Failed to connect. This is caused by an incorrect parameters, "
                              "internal error or too many existing connections.");
        }
        else
            NetworkReport(kNetworkLevel1, 0,
                          "Successfully accepted NAT punchthrough connection from %s\n",
                          sender.c_str());
        return;
    case RakNet::ID_NAT_TARGET_NOT_CONNECTED:
    case RakNet::ID_NAT_TARGET_CONNECTION_LOST:
        // One identifier byte and eight GUID bytes make nine. A shorter notice is dropped before
        // GuidText would read past what was sent, and no failure message goes to the scripts.
        if (packet.length < 9)
        {
            NetworkReport(kNetworkError, 0, "NAT notice %d from %s without its GUID",
                          int(identifier), sender.c_str());
            return;
        }
        if (identifier == RakNet::ID_NAT_TARGET_NOT_CONNECTED)
            NetworkReport(kNetworkAlwaysError, 0,
                          "NAT target %s not connected to NAT facilitator %s\n",
                          GuidText(packet).c_str(), sender.c_str());
        else
            NetworkReport(kNetworkAlwaysError, 0, "Connection to target %s lost\n",
                          GuidText(packet).c_str());
        // Scripts receive the RakNet identifier itself as the error code, while the failed attempt
        // below is reported as kNATPunchthroughFailed.
        SendNetworkMessage(kMessageOnFailedToConnect, identifier);
        return;
    default: // 73
        // Here the top bit of the second byte marks the starting side: 0x80 passes the test and
        // 0x01 does not. This differs from the success notice, where any nonzero value counts.
        if (packet.length >= 2 && (packet.data[1] & 0x80) != 0)
        {
            NetworkReport(kNetworkAlwaysError, 0,
                          "Initiating NAT punchthrough attempt to target %s failed\n",
                          packet.guid.ToString().c_str());
            SendNetworkMessage(kMessageOnFailedToConnect, kNATPunchthroughFailed);
        }
        else
            NetworkReport(kNetworkAlwaysError, 0,
                          "Receiving NAT punchthrough attempt from target %s failed\n",
                          packet.guid.ToString().c_str());
        return;
    }
}

// Asks the proxy for a relay port. ReceiveRelayAnswer takes the reply only if it comes from
// m_ProxyAddress and the request is on record, so the flag is set only after the send was
// accepted.
void NetworkManager::SendRelayRequest(RakNet::Packet& packet)
{
    RakNet::BitStream request;
    Orvix::Nat::WriteRelayRequest(request);
    if (m_Peer->Send(request, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0,
                     packet.systemAddress, false))
    {
        m_RelayRequestSent = true;
        NetworkReport(kNetworkLevel1, 0, "Sending init req. to proxy server at %s",
                      packet.systemAddress.ToString().c_str());
    }
    else
        NetworkReport(kNetworkAlwaysError, 0, "Failed to send server init to proxy server.");
}

// The client's greeting to a server it reaches through the proxy. The server's address travels
// inside the message while the message itself goes to m_ProxyAddress. The password flag is derived
// from the stored text, so an empty password counts as none.
void NetworkManager::SendProxiedClientInit()
{
    Orvix::Nat::ProxiedClientInit init;
    init.server = m_ServerAddress;
    init.hasPassword = !m_ConnectPassword.empty();
    init.password = m_ConnectPassword;
    init.useNat = m_UseNat;
    RakNet::BitStream message;
    Orvix::Nat::WriteProxiedClientInit(message, init);
    NetworkReport(kNetworkLevel1, 0, "Sending init req. to %s, relayed through proxy",
                  m_ServerAddress.ToString().c_str());
    if (m_Peer->Send(message, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, m_ProxyAddress,
                     false))
    {
        m_ClientInitSent = true;
        // Remembers where the init went, and only when the send was accepted, so a failed send
        // leaves the earlier record as it was.
        m_ClientInitTarget = m_ProxyAddress;
    }
    else
        NetworkReport(kNetworkAlwaysError, 0, "Failed to send client init to server.");
}

// Takes the proxy's reply to SendRelayRequest. A usable port makes the sender this server's relay
// proxy, which is what ReceiveRelayedMessage checks before it accepts anything.
void NetworkManager::ReceiveRelayAnswer(RakNet::Packet& packet)
{
    const std::string sender = packet.systemAddress.ToString();
    if (!IsServer() || !m_UseProxy || !m_RelayRequestSent || packet.systemAddress != m_ProxyAddress)
    {
        NetworkReport(kNetworkError, 0,
                      "Refused relay answer (136) from %s: it is not the proxy this server asked",
                      sender.c_str());
        return;
    }
    std::int32_t version = 0;
    std::uint16_t port = 0;
    if (!Orvix::Nat::ReadRelayAnswer(packet.data, packet.length, version, port))
    {
        NetworkReport(kNetworkError, 0, "Relay answer (136) from %s is cut short", sender.c_str());
        return;
    }
    NetworkReport(kNetworkLevel2, 0, "Proxy version %d", version);
    // One request allows one answer, so a second 136 is refused at the top. The flag falls only
    // after the answer was read in full; a message that is cut short leaves the request open.
    m_RelayRequestSent = false;
    // Port 0 is the proxy's way of saying it has none to give. Scripts get the server-initialized
    // message in both cases and tell them apart by the value: -2 with a relay port, -1 without.
    if (port != 0)
    {
        m_RelayPort = port;
        m_RelayProxy = packet.systemAddress;
        NetworkReport(kNetworkLevel2, 0,
                      "Successfully initialized relay service from proxy server. Using port %u.",
                      unsigned(port));
        SendNetworkMessage(kMessageOnServerInitialized, -2);
        return;
    }
    NetworkReport(kNetworkLevel2, 0,
                  "Failed to initialize relay service from proxy server. No available ports "
                  "reported.");
    SendNetworkMessage(kMessageOnServerInitialized, -1);
}

// Unwraps a client's message from the proxy and hands it to the code that serves direct clients.
// Only the identifiers listed in the switch are let through; the rest are reported and dropped.
void NetworkManager::ReceiveRelayedMessage(RakNet::Packet& packet)
{
    const std::string sender = packet.systemAddress.ToString();
    if (!IsServer() || !m_UseProxy || m_RelayProxy == RakNet::UNASSIGNED_SYSTEM_ADDRESS ||
        packet.systemAddress != m_RelayProxy)
    {
        NetworkReport(kNetworkError, 0,
                      "Refused relayed message (135) from %s: it is not this server's proxy",
                      sender.c_str());
        return;
    }
    Orvix::Nat::RelayedMessage relayed;
    if (!Orvix::Nat::ReadRelayedMessage(packet.data, packet.length, relayed))
    {
        NetworkReport(kNetworkError, 0, "Relayed message (135) from %s is cut short",
                      sender.c_str());
        return;
    }
    m_ProxyAddress = packet.systemAddress;
    const std::string client = relayed.client.ToString();
    // The client's message as a packet of its own, sent by the client.
    RakNet::Packet inner;
    // The bytes are copied from the inner identifier to the end, so the new packet owns its data
    // and reads like one that came straight from the client.
    inner.bytes.assign(packet.data + relayed.innerOffset, packet.data + packet.length);
    inner.data = inner.bytes.data();
    inner.length = std::uint32_t(inner.bytes.size());
    inner.bitSize = inner.length * 8;
    // The client's address replaces the proxy's, so that handlers credit the message to the right
    // player. The GUID stays the proxy's, since the proxy is the peer this server is connected to.
    inner.systemAddress = relayed.client;
    inner.guid = packet.guid;
    switch (relayed.innerIdentifier)
    {
    case RakNet::ID_RPC:
        // HandleRpcPacket returns null when the call went through and an error text otherwise.
        if (const char* error = m_Peer->HandleRpcPacket(inner.data, inner.length, relayed.client))
            NetworkReport(kNetworkError, 0, "Error receiving proxy RPC: %s", error);
        return;
    case RakNet::ID_DISCONNECTION_NOTIFICATION:
        // The report looks up the player ID, so it has to come before RemovePlayer takes the entry
        // away.
        NetworkReport(kNetworkLevel1, 0,
                      "A proxied client has disconnected from this server. Player ID %d, IP %s",
                      GetPlayerIDFromAddress(relayed.client), client.c_str());
        RemovePlayer(relayed.client);
        return;
    case kNetworkStateUpdate:
    case kNetworkInitialState:
        NetworkReport(kNetworkLevel2, 0, "State update from client %s, through proxy",
                      client.c_str());
        DispatchStateMessage(inner);
        return;
    case kNetworkClientInit:
    {
        RakNet::BitStream body(inner.data + 1, inner.length - 1);
        std::int32_t version = 0;
        if (!body.Read(version))
        {
            NetworkReport(kNetworkError, 0, "Relayed client init from %s is cut short",
                          client.c_str());
            return;
        }
        NetworkReport(kNetworkLevel2, 0, "Proxy version %d", version);
        // What AcceptClientInit reads after the identifier: the client's
        // protocol version.
        RakNet::Packet init;
        // The inner message is one identifier byte, four version bytes, then the rest from offset
        // 5. Copying from offset 4 keeps one spare byte in front, and the next line turns it into
        // the identifier. The version read above proves there are at least five bytes, so bytes[0]
        // exists.
        init.bytes.assign(inner.data + 4, inner.data + inner.length);
        init.bytes[0] = kNetworkClientInit;
        init.data = init.bytes.data();
        init.length = std::uint32_t(init.bytes.size());
        init.bitSize = init.length * 8;
        // Unlike the inner packet, this one carries the proxy's address, and the client's goes in
        // as the second argument. AcceptClientInit thus gets both the connection to answer on and
        // the player behind it.
        init.systemAddress = packet.systemAddress;
        init.guid = packet.guid;
        AcceptClientInit(init, relayed.client);
        return;
    }
    default:
        NetworkReport(kNetworkError, 0, "Unhandled relayed message %d from %s",
                      int(relayed.innerIdentifier), sender.c_str());
        return;
    }
}

// Replaces any running test with a new one. The result stays undetermined until
// UpdateConnectionTest or TesterConnectedBack sets it, and becomes kTestFailed at once if no
// tester could be created. When the state is refused or the address does not resolve, a test
// already running goes on undisturbed.
bool NetworkManager::StartConnectionTest(int state)
{
    if (state <= 0)
    {
        NetworkReport(kNetworkError, 0, "A connection test needs a state above 0, not %d", state);
        return false;
    }
    if (m_ConnectionTesterAddress.binaryAddress == 0 &&
        !ResolveEndpoint(m_ConnectionTesterAddress, m_ConnectionTesterHost.c_str(), nullptr,
                         "Cannot resolve connection tester address, you must be connected to "
                         "the internet before performing this or set the address to something "
                         "accessible to you."))
        return false;
    DestroyConnectionTester();
    m_ConnectionTester =
        CreateConnectionTester(m_ConnectionTesterAddress, state, WallClockNow(), &TesterReport);
    if (m_ConnectionTester == nullptr)
    {
        m_ConnectionTestResult = Orvix::Nat::kTestFailed;
        return false;
    }
    m_ConnectionTestResult = Orvix::Nat::kTestUndetermined;
    return true;
}

// A connection from the tester proves that this address can be reached, so the test ends early
// with that result. It is written to the tester as well as to the manager, because
// UpdateConnectionTest copies the tester's view back for as long as the tester exists.
void NetworkManager::TesterConnectedBack()
{
    if (m_ConnectionTester == nullptr)
        return;
    m_ConnectionTester->result = Orvix::Nat::kPublicIPIsConnectable;
    m_ConnectionTestResult = Orvix::Nat::kPublicIPIsConnectable;
    FinishConnectionTest(*m_ConnectionTester);
}

// The leading colons pick the free function; without them the name would find this member, which
// takes no argument.
void NetworkManager::DestroyConnectionTester()
{
    ::DestroyConnectionTester(m_ConnectionTester);
}

// Moves the test on by one step. With no tester the last result stays readable.
void NetworkManager::UpdateConnectionTest()
{
    if (m_ConnectionTester != nullptr)
        m_ConnectionTestResult = UpdateConnectionTester(*m_ConnectionTester, WallClockNow(),
                                                        GetOwnPort(), &TesterReport);
}
