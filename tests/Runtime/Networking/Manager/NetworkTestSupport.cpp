/*
 * Provides the plain peers and fixture helpers with which the network tests run the manager over
 * real loopback connections. PumpUntil is the centre: it updates the manager and drains the given
 * peers until a condition holds, and the join, client and fence helpers are built on it. Peers
 * keep what they receive, so conditions can search it later. Remote calls go to one list shared by
 * all peers and are told apart by recipient.
 */
#include "tests/Runtime/Networking/Manager/NetworkTestSupport.h"

#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "tests/Support/HexFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

BarePeer::BarePeer(std::uint16_t incoming) : m_Peer(RakNet::PeerFactory::CreatePeer())
{
    // One connection more than the incoming limit leaves room for an outgoing one: 4 incoming give
    // 5 in total, and 0 still give 1.
    EXPECT_EQ(RakNet::RAKNET_STARTED, m_Peer->Startup(std::uint16_t(incoming + 1), 1, 0));
    m_Peer->SetMaximumIncomingConnections(incoming);
}

BarePeer::~BarePeer()
{
    m_Peer->Shutdown(0);
    RakNet::PeerFactory::DestroyPeer(m_Peer);
}

RakNet::SystemAddress BarePeer::LoopbackAddress() const
{
    RakNet::SystemAddress address;
    address.FromStringAndPort("127.0.0.1", Port());
    return address;
}

std::uint16_t BarePeer::Port() const
{
    return m_Peer->GetInternalID(0).port;
}

void BarePeer::Receive()
{
    while (RakNet::Packet* packet = m_Peer->Receive())
    {
        // Copies the bytes before the packet is handed back. Both lists grow together, so an index
        // from Find() is valid in either.
        received.emplace_back(packet->data, packet->data + packet->length);
        senders.push_back(packet->systemAddress);
        m_Peer->DeallocatePacket(packet);
    }
}

int BarePeer::Find(std::uint8_t identifier) const
{
    // Messages are not removed, so this gives the oldest match, even one from before the current
    // step. Empty messages are skipped before their first byte is read.
    for (std::size_t i = 0; i < received.size(); ++i)
        if (!received[i].empty() && received[i][0] == identifier)
            return int(i);
    return -1;
}

std::vector<ReceivedCall>& ReceivedCalls()
{
    // Shared by all peers because the registered callback is a plain function without a peer of
    // its own.
    static std::vector<ReceivedCall> calls;
    return calls;
}

namespace
{
void RecordCall(RakNet::RpcParameters* parameters)
{
    ReceivedCall call;
    call.recipient = parameters->recipient;
    call.name = parameters->functionName != nullptr ? parameters->functionName : "";
    call.bitCount = parameters->numberOfBitsOfData;
    // Rounds the bits up to whole bytes: 9 bits give (9 + 7) / 8 = 2 bytes, 8 give 1. The exact
    // bit count is kept beside them.
    if (parameters->input != nullptr)
        call.parameters.assign(parameters->input,
                               parameters->input + (parameters->numberOfBitsOfData + 7) / 8);
    call.hasTimeStamp = parameters->hasRemoteTimestamp;
    call.timeStamp = parameters->remoteTimestamp;
    ReceivedCalls().push_back(std::move(call));
}
} // namespace

void BarePeer::RecordCalls(std::initializer_list<const char*> names)
{
    // Only names registered here reach RecordCall. Fence() needs "Marker" among them, or its wait
    // runs out and it returns false.
    for (const char* name : names)
        m_Peer->RegisterAsRemoteProcedureCall(name, &RecordCall);
}

std::vector<ReceivedCall> BarePeer::Calls() const
{
    std::vector<ReceivedCall> mine;
    for (const ReceivedCall& call : ReceivedCalls())
        if (call.recipient == m_Peer)
            mine.push_back(call);
    return mine;
}

std::vector<std::string> BarePeer::CallNames() const
{
    std::vector<std::string> names;
    for (const ReceivedCall& call : Calls())
        names.push_back(call.name);
    return names;
}

bool NetworkManagerTest::JoinAsPlayer(BarePeer& peer, std::vector<BarePeer*> others)
{
    // The joining peer must be pumped as well, or it would not see the answers it waits for.
    others.push_back(&peer);
    const RakNet::SystemAddress server = Loopback(m_Manager->GetOwnPort());
    if (!peer->Connect("127.0.0.1", m_Manager->GetOwnPort(), "", 0) ||
        !PumpUntil([&] { return peer.Find(RakNet::ID_CONNECTION_REQUEST_ACCEPTED) >= 0; }, others))
        return false;
    // Sent only after the connection was accepted. 0x83 is 131, the same identifier
    // BecomeClientOf() waits for on the server's side, and the length 5 below is the size of this
    // array.
    const std::uint8_t init[] = {0x83, 0, 0, 0, 1};
    return peer->Send(init, 5, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, server, false) &&
           PumpUntil([&] { return peer.Find(kNetworkServerInit) >= 0; }, others);
}

bool NetworkManagerTest::Fence(std::vector<BarePeer*> peers)
{
    const auto markers = [](const BarePeer& peer)
    {
        int count = 0;
        for (const std::string& name : peer.CallNames())
            count += name == "Marker" ? 1 : 0;
        return count;
    };
    std::vector<int> wanted;
    for (BarePeer* peer : peers)
    {
        // Earlier markers remain in the list, so the target is relative: a peer that has 2 must
        // reach 3.
        wanted.push_back(markers(*peer) + 1);
        // Reliable and ordered on channel 0, so what was sent before in the same way reaches the
        // peer ahead of the marker. Once it arrives, a test can also conclude that something was
        // not sent.
        if (!m_Manager->GetPeer()->Rpc("Marker", nullptr, 0, RakNet::HIGH_PRIORITY,
                                       RakNet::RELIABLE_ORDERED, 0, peer->LoopbackAddress(), false))
            return false;
    }
    return PumpUntil(
        [&]
        {
            for (std::size_t i = 0; i < peers.size(); ++i)
                if (markers(*peers[i]) < wanted[i])
                    return false;
            return true;
        },
        peers);
}

void NetworkManagerTest::SetUp()
{
    SceneTest::SetUp();
    m_Manager = static_cast<NetworkManager*>(Object::CreateByClassID(
        NetworkManager::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
    ASSERT_NE(nullptr, m_Manager);
    SetGlobalManager(kManagerNetworkManager, m_Manager);
    // The object's name appears in the expected events, as in "OnServerInitialized:Listener:0".
    GameObject& listener = MakeGameObject("Listener");
    AddComponent<TestComponent>(listener);
    Events().clear();
    // The list outlives each test, and a new peer could get the address of an old one and inherit
    // its calls.
    ReceivedCalls().clear();
}

bool NetworkManagerTest::PumpUntil(const std::function<bool()>& done, std::vector<BarePeer*> peers)
{
    // Waits at least 5 seconds in sleeps, 1000 times 5 ms, before giving up. The condition is
    // checked before the first pass, so one already true pumps nothing, and it may be called again
    // after success.
    for (int pass = 0; pass < 1000 && !done(); ++pass)
    {
        m_Manager->NetworkUpdate();
        for (BarePeer* peer : peers)
            peer->Receive();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

RakNet::Packet NetworkManagerTest::MakePacket(std::vector<std::uint8_t> bytes,
                                              const RakNet::SystemAddress& sender)
{
    RakNet::Packet packet;
    packet.bytes = std::move(bytes);
    // Points into the packet's own bytes, so it has to be set after the move.
    packet.data = packet.bytes.data();
    packet.length = std::uint32_t(packet.bytes.size());
    packet.bitSize = packet.length * 8;
    packet.systemAddress = sender;
    return packet;
}

RakNet::SystemAddress NetworkManagerTest::Loopback(std::uint16_t port)
{
    RakNet::SystemAddress address;
    address.FromStringAndPort("127.0.0.1", port);
    return address;
}

std::vector<std::string> NetworkManagerTest::NetworkEvents() const
{
    std::vector<std::string> events;
    // The prefix test keeps script messages such as "OnFailedToConnect:..." and drops other
    // recorded events.
    for (const std::string& event : Events())
        if (event.rfind("On", 0) == 0)
            events.push_back(event);
    return events;
}

bool NetworkManagerTest::HasNetworkEvent(const std::string& event) const
{
    const std::vector<std::string> events = NetworkEvents();
    return std::find(events.begin(), events.end(), event) != events.end();
}

bool NetworkManagerTest::BecomeClientOf(BarePeer& server)
{
    // Connect() returning 0 means the attempt started. The 131 that then reaches the server shows
    // that the manager is waiting for its answer.
    if (m_Manager->Connect("127.0.0.1", server.Port(), "") != 0 ||
        !PumpUntil([&] { return server.Find(131) >= 0; }, {&server}))
        return false;
    const std::vector<std::uint8_t> init =
        ReadHexFixture("../Manager/Fixtures/server_init_from_server_7.hex");
    // The answer goes to the sender of the first 131, found by the shared index. The wait above
    // succeeded, so the index cannot be -1.
    return server->Send(init.data(), std::uint32_t(init.size()), RakNet::HIGH_PRIORITY,
                        RakNet::RELIABLE_ORDERED, 0, server.senders[server.Find(131)], false) &&
           PumpUntil([&] { return m_Manager->IsClient(); }, {&server});
}
