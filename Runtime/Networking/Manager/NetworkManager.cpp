/*
 * Starts, drives and tears down a multiplayer session on one RakNet peer. Connect and
 * InitializeServer start the peer; from then on NetworkUpdate hands each received packet either to
 * the master server hooks or to ProcessPacket, and afterwards lets SendViewStates send view state
 * at the send rate. The peer type (0 none, 1 server, 2 client) decides who sends what, and
 * Disconnect puts it and the rest of the session state back to idle, so the constructor and
 * NetworkQuit both go through it. The peer exists from the constructor until PrepareForDelete, and
 * calls that use it belong between the two. Views are kept as plain pointers that this class does
 * not own, so a view must be removed before it dies.
 */
#include "Runtime/Networking/Manager/NetworkManager.h"

#include "Platform/RakNet/NatClients.h"
#include "Platform/RakNet/Peer.h"
#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Sync/Clock.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Scene/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/GameObject/MessageData.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Networking/Nat/ConnectionTester.h"
#include "Runtime/Networking/Ping/Ping.h"
#include "Runtime/Services/Input/InputManager.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <initializer_list>

namespace
{
// One element of the stored prefab map.
struct AssetPrefabPair
{
    NetworkPrefabGUID first;
    PPtr<Orvix::GameObject> second;

    static const char* GetTypeString() { return "pair"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

// Builds an endpoint with a known port and no host yet. The zero binary address marks it as
// unresolved: ConnectToProxy looks the host name up when it finds 0 there.
RakNet::SystemAddress EndpointAddress(std::uint16_t port)
{
    RakNet::SystemAddress address;
    address.binaryAddress = 0;
    address.port = port;
    return address;
}

// Null while no hooks are installed, so each use tests it first. Only the pointer is kept, so the
// table it points to must stay alive until it is replaced or removed.
const MasterServerHooks* s_MasterServerHooks = nullptr;

// Seconds as a double, so that 2,500,000,000 ns gives 2.5. The NAT connect timeout is measured
// with it.
double WallClockSeconds()
{
    return double(GetRealTimeNanoseconds()) / 1e9;
}
} // namespace

// The map is stored as its pairs in map order, under the type name "map".
template <> struct SerializeTraits<NetworkManager::AssetToPrefab>
{
    static const char* GetTypeString() { return "map"; }
    template <class TransferFunction>
    static void Transfer(NetworkManager::AssetToPrefab& data, TransferFunction& transfer)
    {
        std::vector<AssetPrefabPair> pairs;
        // Writing needs a copy as a vector because the map's keys are const and its nodes are not
        // an array. Reading starts from an empty vector and only reserves room.
        if constexpr (!TransferFunction::IsReading())
            for (auto& entry : data)
                pairs.push_back({entry.first, entry.second});
        else
            pairs.reserve(data.size());
        transfer.TransferArray(pairs, kMetaFlagNone);
        if constexpr (TransferFunction::IsReading())
        {
            // What was read replaces the old content instead of merging with it. If a GUID occurs
            // twice, emplace keeps the first pair and drops the later one.
            data.clear();
            for (const AssetPrefabPair& pair : pairs)
                data.emplace(pair.first, pair.second);
        }
        else
        {
            // The remapper may have changed the references.
            std::size_t index = 0;
            // The pairs were pushed in this same iteration order and the map has not changed
            // since, so entry n matches pair n. Only the reference is copied back; the GUID is the
            // map's key and stays as it was.
            for (auto& entry : data)
                entry.second = pairs[index++].second;
        }
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = true;
};

// The first differing word decides, so {1, 9, 0, 0} sorts before {2, 0, 0, 0}. Equal GUIDs give
// false, which std::map needs in order to recognise equal keys.
bool NetworkPrefabGUID::operator<(const NetworkPrefabGUID& other) const
{
    for (int i = 0; i < 4; ++i)
        if (data[i] != other.data[i])
            return data[i] < other.data[i];
    return false;
}

bool NetworkPrefabGUID::operator==(const NetworkPrefabGUID& other) const
{
    return data[0] == other.data[0] && data[1] == other.data[1] && data[2] == other.data[2] &&
           data[3] == other.data[3];
}

void SetMasterServerHooks(const MasterServerHooks* hooks)
{
    s_MasterServerHooks = hooks;
}

// Turns the mark into three choices: whether to write, whether it is an error, and whether the
// line keeps its object. At level 0 the level-1 and level-2 lines are dropped and errors are
// written; at level -1 kNetworkError is silent too, while kNetworkAlwaysError still gets through.
void NetworkReport(NetworkReportMark mark, std::int32_t instanceID, const char* format, ...)
{
    // The lookup that accepts an empty slot is used, so reporting also works without a manager;
    // the level then counts as 0.
    const NetworkManager* manager = GetNetworkManagerIfExists();
    const int level = manager != nullptr ? manager->GetDebugLevel() : 0;
    bool write = true;
    bool error = false;
    switch (mark)
    {
    case kNetworkLevel1:
        write = level >= 1;
        break;
    case kNetworkLevel2:
        write = level >= 2;
        instanceID = 0;
        break;
    case kNetworkError:
        write = level >= 0;
        error = true;
        instanceID = 0;
        break;
    case kNetworkAlwaysError:
        error = true;
        instanceID = 0;
        break;
    case kNetworkAlwaysLog:
        instanceID = 0;
        break;
    case kNetworkErrorForObject:
        write = level >= 0;
        error = true;
        break;
    case kNetworkAlwaysLogForObject:
        break;
    }
    if (!write)
        return;
    // vsnprintf cuts longer text to 1023 characters and the terminator, so a long host name or ID
    // cannot overrun the buffer.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    ReportLogMessage(text, 0, __FILE__, __LINE__, error ? kLogModeError : kLogModeLog, instanceID);
}

// The order matters: the peer has to exist before the procedures are registered on it and before
// Disconnect configures it. Disconnect serves here to set the idle session state; the peer type is
// still 0, so no disconnection message goes to scripts.
NetworkManager::NetworkManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
    m_ViewIDAllocator.ResetAllocator(NetworkViewIDAllocator::kDefaultBatchSize, 100, 0, -1);
    ThreadInit(m_PingThread);
    m_Peer = RakNet::PeerFactory::CreatePeer();
    m_Peer->RegisterAsRemoteProcedureCall("__RPCReceiveViewIDBatch", &RPCReceiveViewIDBatch);
    m_Peer->RegisterAsRemoteProcedureCall("__RPCRequestViewIDBatch", &RPCRequestViewIDBatch);
    m_Peer->RegisterAsRemoteProcedureCall("__RPCNetworkInstantiate", &RPCNetworkInstantiate);
    m_Peer->RegisterAsRemoteProcedureCall("__RPCNetworkDestroy", &RPCNetworkDestroy);
    m_Peer->SetOccasionalPing(true);
    Disconnect(0, true);
    ResetEndpointDefaults();
}

// Repeats the teardown of PrepareForDelete for an object destroyed without it. After
// PrepareForDelete the peer is null and the queue empty, so neither is released twice.
NetworkManager::~NetworkManager()
{
    DestroyConnectionTester();
    DetachNatPunchthrough();
    if (m_Peer != nullptr)
        RakNet::PeerFactory::DestroyPeer(m_Peer);
    ThreadWaitForExit(m_PingThread, 0);
    // NetworkUpdate takes a ping off the queue before starting its thread, so the pings left here
    // were never started.
    for (PingTime* ping : m_PingQueue)
        ReleasePing(ping);
}

void NetworkManager::ResetEndpointDefaults()
{
    m_ServerAddress = RakNet::UNASSIGNED_SYSTEM_ADDRESS;
    m_ConnectPassword.clear();
    m_FacilitatorAddress = EndpointAddress(kDefaultFacilitatorPort);
    m_ConnectionTesterAddress = EndpointAddress(kDefaultConnectionTesterPort);
    m_ConnectionTestResult = -1;
    m_MaxConnections = 0;
    m_ProxyAddress = EndpointAddress(kDefaultProxyPort);
    m_UseProxy = false;
    m_ProxyPassword.clear();
}

// Setting the peer to null makes a later NetworkUpdate return at once and keeps the destructor
// from destroying the peer again. The view lists are only emptied, since the views belong to
// others, and the base class comes last.
void NetworkManager::PrepareForDelete()
{
    DestroyConnectionTester();
    DetachNatPunchthrough();
    if (m_Peer != nullptr)
    {
        RakNet::PeerFactory::DestroyPeer(m_Peer);
        m_Peer = nullptr;
    }
    ThreadWaitForExit(m_PingThread, 0);
    for (PingTime* ping : m_PingQueue)
        ReleasePing(ping);
    m_PingQueue.clear();
    m_SyncedViews.clear();
    m_OtherViews.clear();
    m_AllViews.clear();
    GlobalGameManager::PrepareForDelete();
}

void NetworkManager::OnAfterLoad(int)
{
    // The map is walked in GUID order, so for a prefab listed under two GUIDs the smaller one
    // wins: emplace ignores the second. The index is rebuilt from nothing, so loading again leaves
    // no stale entries.
    m_PrefabToAsset.clear();
    for (const auto& entry : m_AssetToPrefab)
        m_PrefabToAsset.emplace(entry.second.GetInstanceID(), entry.first);
}

void NetworkManager::Reset()
{
    GlobalGameManager::Reset();
    ResetSettings();
}

// Shared by Reset and by a failed read in TransferFields, so both end with the same defaults.
void NetworkManager::ResetSettings()
{
    m_DebugLevel = 0;
    m_Sendrate = 15.0f;
    m_AssetToPrefab.clear();
}

template <class TransferFunction> void NetworkManager::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_DebugLevel, "m_DebugLevel");
    transfer.Transfer(m_Sendrate, "m_Sendrate");
    transfer.Transfer(m_AssetToPrefab, "m_AssetToPrefab");
    if constexpr (TransferFunction::IsReading())
    {
        // A record the reader ran out of (a prefab count below zero or
        // beyond the data) is not taken in part.
        if (transfer.GetWindow().IsOutOfBounds())
        {
            ResetSettings();
            NetworkReport(kNetworkAlwaysError, 0,
                          "The network manager's settings record is cut short or holds a bad "
                          "prefab count: the defaults are kept");
        }
    }
}
ORVIX_IMPLEMENT_OBJECT_TRANSFER(NetworkManager, GlobalGameManager)

void NetworkManager::NetworkUpdate()
{
    if (m_Peer == nullptr)
        return;
    m_CurrentPacket = nullptr;
    // A paused queue leaves packets in the peer, but the timeout, the connection test and the
    // pings below still run.
    RakNet::Packet* packet = m_MessageQueueRunning ? m_Peer->ReceiveIgnoreRpc() : nullptr;
    // A connect begun at 100.0 s is given up on the first update after 105.0 s. The flag is
    // cleared before scripts are told, so the failure is announced once.
    if (m_NatConnectPending && WallClockSeconds() - m_NatConnectStartTime > 5.0)
    {
        m_NatConnectPending = false;
        NetworkReport(kNetworkError, 0,
                      "Unable to connect internally to NAT target(s), no response.");
        SendNetworkMessage(kMessageOnFailedToConnect, kInternalDirectConnectFailed);
    }
    UpdateConnectionTest();
    // One thread serves all pings, so at most one is started per update and the others wait in the
    // queue while it runs.
    if (!m_PingQueue.empty() && !m_PingThread.IsRunning())
    {
        PingTime* ping = m_PingQueue.front();
        m_PingQueue.pop_front();
        // The previous run has ended but still has to be joined before the same thread object can
        // be started again.
        ThreadWaitForExit(m_PingThread, 0);
        // If the thread does not start, PingThreadMain never sees the ping, and as it has already
        // left the queue it must be released here.
        if (!ThreadRun(m_PingThread, &PingThreadMain, ping))
            ReleasePing(ping);
    }
    while (packet != nullptr)
    {
        // Valid only while this packet is being handled; it is cleared once the packet goes back
        // to the peer, so nothing may keep the pointer.
        m_CurrentPacket = packet;
        // The master server's packets are the interface's, whatever their
        // identifier.
        if (s_MasterServerHooks != nullptr &&
            s_MasterServerHooks->isMasterServer(packet->systemAddress))
            s_MasterServerHooks->handlePacket(*packet);
        else
            ProcessPacket(*packet, PacketIdentifier(*packet));
        m_Peer->DeallocatePacket(packet);
        m_CurrentPacket = nullptr;
        // A handler may have paused the queue. This is tested before the next receive, so the
        // remaining packets stay in the peer, in order, until the queue runs again.
        if (!m_MessageQueueRunning)
            break;
        packet = m_Peer->ReceiveIgnoreRpc();
    }
    m_CurrentPacket = nullptr;
    if (!m_Peer->IsActive())
        return;
    SendViewStates(GetTimeSinceStartup());
    RakNet::Sleep(0);
}

// At the default rate of 15 the interval is about 0.067 s. A send rate of 0 makes the interval
// infinite, so nothing is sent.
void NetworkManager::SendViewStates(double now)
{
    if (!(now > m_LastSendTime + 1.0 / double(m_Sendrate)) || m_Players.empty())
        return;
    const RakNet::SystemAddress own = GetOwnAddress();
    // A send may change the list (a view's object destroyed by a script).
    const std::vector<NetworkViewBase*> views = m_SyncedViews;
    for (NetworkViewBase* view : views)
    {
        // Groups wrap onto 32 bits: group 33 tests bit 1. The unsigned cast keeps the shift
        // between 0 and 31 even for a negative group, with -1 landing on bit 31.
        if ((m_SendGroupsMask & (1u << (unsigned(view->GetGroup()) % 32))) == 0)
            continue;
        // A client sends only the views it owns, and to the server. A server passes the owner's
        // address as the one to leave out, since the owner is where that state comes from.
        if (IsClient())
        {
            if (view->GetOwnerAddress() == own)
                view->SendViewState(m_ServerAddress, false);
        }
        else if (IsServer())
            view->SendViewState(view->GetOwnerAddress(), true);
    }
    // Counts from this call, not from when the send was due, so a slow frame is not followed by a
    // burst. With calls every 0.05 s at rate 15, every second call sends, 0.1 s apart.
    m_LastSendTime = now;
}

std::uint8_t NetworkManager::PacketIdentifier(const RakNet::Packet& packet)
{
    if (packet.length == 0)
        return 0;
    // Byte 0 is the time stamp mark, bytes 1 to 8 hold the time, and byte 9 is the real
    // identifier. A stamped packet shorter than 10 bytes is reported as ID_TIMESTAMP itself, so
    // byte 9 is never read past the end.
    if (packet.data[0] == RakNet::ID_TIMESTAMP && packet.length >= 10)
        return packet.data[9];
    return packet.data[0];
}

// Ends the session in any role and also sets the idle state for a new manager. `notify` decides
// whether the peer's security and incoming password are cleared; the message to scripts depends on
// the peer type alone.
void NetworkManager::Disconnect(std::uint32_t timeoutMs, bool notify)
{
    if (s_MasterServerHooks != nullptr)
        s_MasterServerHooks->disconnect();
    if (m_Peer != nullptr)
        m_Peer->Shutdown(timeoutMs, 0, RakNet::LOW_PRIORITY);
    // Sent before the fields below are cleared, so script handlers still see the old peer type and
    // player list, although the peer has already been shut down.
    if (m_PeerType == 1 || m_PeerType == 2)
        SendNetworkMessage(kMessageOnDisconnectedFromServer, kDisconnectionNotice);
    if (notify && m_Peer != nullptr)
    {
        m_Peer->DisableSecurity();
        m_Peer->SetIncomingPassword(nullptr, 0);
    }
    m_Players.clear();
    m_RPCBuffer.clear();
    m_PeerType = 0;
    m_MessageQueueRunning = true;
    m_SendGroupsMask = 0;
    m_ServerAddress = RakNet::UNASSIGNED_SYSTEM_ADDRESS;
    m_ConnectPassword.clear();
    m_PlayerID = -1;
    m_LastPlayerID = 0;
    // With time counted from 0 and the default rate, -1 lets the first SendViewStates of the next
    // session pass its interval test at once.
    m_LastSendTime = -1.0;
    m_NatConnectPending = false;
    m_InternalConnectTargets.clear();
    m_RelayRequestSent = false;
    m_RelayProxy = RakNet::UNASSIGNED_SYSTEM_ADDRESS;
    m_ClientInitSent = false;
    m_ClientInitTarget = RakNet::UNASSIGNED_SYSTEM_ADDRESS;
    // Slots are numbered from 0 again in the next session, so the views' per-slot initial-state
    // flags must go too; otherwise a new player could inherit the flags of an old one.
    m_PlayerSlots.clear();
    for (NetworkViewBase* view : m_AllViews)
        view->ResetInitialStateFlags();
}

void NetworkManager::NetworkQuit()
{
    // Without an input manager nothing can call the quit off, so the shutdown goes ahead.
    InputManager* input = GetInputManager();
    if (input != nullptr && !input->ShouldQuit())
        return;
    Disconnect(100, true);
    m_MinimumAllocatableViewIDs = 100;
    DetachNatPunchthrough();
    m_FacilitatorAddress = EndpointAddress(kDefaultFacilitatorPort);
    m_ConnectionTesterAddress = EndpointAddress(kDefaultConnectionTesterPort);
    DestroyConnectionTester();
    m_ConnectionTestResult = -1;
    m_MaxConnections = 0;
    // Blocks until the running ping ends. Pings still queued are kept, and are released by
    // PrepareForDelete or the destructor.
    ThreadWaitForExit(m_PingThread, 0);
    m_ProxyAddress = EndpointAddress(kDefaultProxyPort);
    m_UseProxy = false;
    m_ProxyPassword.clear();
}

// A result of 0 means only that the request was sent. The peer type is not set here, so IsClient()
// does not become true through this call alone.
int NetworkManager::Connect(const char* host, std::uint16_t port, const char* password)
{
    DetachNatPunchthrough();
    // A peer that is already active is reused as it is. Otherwise it starts with room for one
    // connection, and port 0 leaves the choice of local port to the system.
    if (!m_Peer->IsActive() && m_Peer->Startup(1, 30, 0) != RakNet::RAKNET_STARTED)
    {
        NetworkReport(kNetworkAlwaysError, 0,
                      "Failed to connect. This is caused by an incorrect parameters, internal "
                      "error or too many existing connections.");
        return -3;
    }
    const std::string pass = password != nullptr ? password : "";
    // Through a proxy the peer connects to the proxy only; the server's address is stored for the
    // steps that follow the proxy's acceptance.
    if (m_UseProxy)
    {
        if (!ConnectToProxy())
            return -2;
        NetworkReport(kNetworkLevel1, 0, "Sent connect request to proxy at %s\n",
                      m_ProxyAddress.ToString().c_str());
        m_ServerAddress.FromStringAndPort(host, port);
        if (!pass.empty())
            m_ConnectPassword = pass;
    }
    else if (!m_Peer->Connect(host, port, pass.c_str(), int(pass.size())))
    {
        NetworkReport(kNetworkAlwaysError, 0,
                      "Failed to connect. This is caused by an incorrect parameters, internal "
                      "error or too many existing connections.");
        return -3;
    }
    NetworkReport(kNetworkLevel1, 0, "Running as client. No player ID set yet.");
    return 0;
}

bool NetworkManager::ConnectToProxy()
{
    // Looked up on first use; once the address is no longer 0, later connects skip the lookup.
    if (m_ProxyAddress.binaryAddress == 0)
        ResolveEndpoint(m_ProxyAddress, m_ProxyHost.c_str(), nullptr,
                        "Cannot resolve proxy address, make sure you are connected to the "
                        "internet before connecting to a server.");
    const std::string proxyHost = m_ProxyAddress.ToString(false);
    if (m_Peer->Connect(proxyHost.c_str(), m_ProxyAddress.port, m_ProxyPassword.c_str(),
                        int(m_ProxyPassword.size())))
        return true;
    NetworkReport(kNetworkAlwaysError, 0, "Failed to connect to proxy server at %s\n",
                  m_ProxyAddress.ToString().c_str());
    return false;
}

bool NetworkManager::InitializeServer(int connections, std::uint16_t port, bool useNat)
{
    // The count is narrowed to 16 bits below: 65536 would turn into 0 without this test. A count
    // of 0 is accepted.
    if (connections < 0 || connections > 0xFFFF)
    {
        NetworkReport(kNetworkAlwaysError, 0, "Failed to initialize server: %d connections",
                      connections);
        return false;
    }
    const RakNet::StartupResult result = m_Peer->Startup(std::uint16_t(connections), 30, port);
    if (result != RakNet::RAKNET_STARTED)
    {
        NetworkReport(kNetworkAlwaysError, 0,
                      "Failed to initialize network interface. Is the listen port already in "
                      "use?");
        return false;
    }
    m_Peer->SetMaximumIncomingConnections(std::uint16_t(connections));
    m_MaxConnections = connections;
    // The role, player ID 0 and the view-ID allocator are all in place before OnServerInitialized
    // is sent, so script handlers already find a working server.
    m_PeerType = 1;
    m_PlayerID = 0;
    m_LastPlayerID = 0;
    // Opens all 32 groups for sending; Disconnect closes them again with 0.
    m_SendGroupsMask = 0xFFFFFFFFu;
    m_ViewIDAllocator.ResetAllocator(NetworkViewIDAllocator::kDefaultBatchSize,
                                     m_MinimumAllocatableViewIDs, 0, 0);
    // The relay request follows the proxy's acceptance.
    if (m_UseProxy)
        ConnectToProxy();
    // The server stays up if the facilitator cannot be reached; that failure is only reported, and
    // the same holds for the proxy above.
    if (useNat)
    {
        AttachNatPunchthrough();
        if (!ConnectToFacilitator())
            NetworkReport(kNetworkAlwaysError, 0, "Failed to connect to NAT facilitator at %s\n",
                          m_FacilitatorAddress.ToString().c_str());
    }
    SendNetworkMessage(kMessageOnServerInitialized, 0);
    return true;
}

void NetworkManager::SetIncomingPassword(const std::string& password)
{
    // An empty password is passed as null with length 0, the same call Disconnect uses to remove
    // the password.
    m_Peer->SetIncomingPassword(password.empty() ? nullptr : password.c_str(),
                                int(password.size()));
}

bool NetworkManager::IsPasswordProtected() const
{
    char buffer[256];
    // Goes in as the buffer's capacity and comes back as the password's length, so 0 means that
    // none is set.
    int length = int(sizeof(buffer));
    m_Peer->GetIncomingPassword(buffer, &length);
    return length > 0;
}

RakNet::SystemAddress NetworkManager::GetOwnAddress() const
{
    return m_Peer->GetInternalID(0);
}

std::uint16_t NetworkManager::GetOwnPort() const
{
    return m_Peer->IsActive() ? m_Peer->GetInternalID(0).port : 0;
}

std::int32_t NetworkManager::GetPlayerIDFromAddress(const RakNet::SystemAddress& address) const
{
    for (const PlayerTable& player : m_Players)
        if (player.address == address)
            return player.playerID;
    return -1;
}

RakNet::SystemAddress NetworkManager::GetPlayerAddress(std::int32_t playerID) const
{
    for (const PlayerTable& player : m_Players)
        if (player.playerID == playerID)
            return player.address;
    return RakNet::UNASSIGNED_SYSTEM_ADDRESS;
}

// The pointer leads into the player vector, so adding or removing a player makes it invalid.
PlayerTable* NetworkManager::FindPlayer(const RakNet::SystemAddress& address)
{
    for (PlayerTable& player : m_Players)
        if (player.address == address)
            return &player;
    return nullptr;
}

// Tests the group's bit in the player's own mask: with sendGroups 5 (bits 0 and 2), group 2 may be
// sent and group 1 may not. An unknown address is refused and logged at level 1.
bool NetworkManager::MaySendToPlayer(const RakNet::SystemAddress& address, int group) const
{
    for (const PlayerTable& player : m_Players)
        if (player.address == address)
            return (player.sendGroups & (1u << (unsigned(group) % 32))) != 0;
    NetworkReport(kNetworkLevel1, 0,
                  "NetworkPlayer instance not found for address %s, probably not connected",
                  address.ToString().c_str());
    return false;
}

// With slots {used, free, used} the result is 1; with {used, used} a new slot 2 is added.
int NetworkManager::AllocatePlayerSlot()
{
    for (std::size_t slot = 0; slot < m_PlayerSlots.size(); ++slot)
    {
        if (!m_PlayerSlots[slot])
        {
            m_PlayerSlots[slot] = true;
            for (NetworkViewBase* view : m_AllViews)
            {
                // The slot's former player may have received this view's initial state; clearing
                // the flag makes the newcomer count as not having it.
                view->MarkInitialStateSent(int(slot), false);
                view->SetPlayerScope(int(slot), true);
            }
            return int(slot);
        }
    }
    // No earlier player of this session had this index, so there are no initial-state flags to
    // clear and only the scope is set.
    m_PlayerSlots.push_back(true);
    const int slot = int(m_PlayerSlots.size() - 1);
    for (NetworkViewBase* view : m_AllViews)
        view->SetPlayerScope(slot, true);
    return slot;
}

namespace
{
// Keeps the order of the remaining views and does nothing when the view is not in the list.
void Unlink(std::vector<NetworkViewBase*>& list, NetworkViewBase& view)
{
    list.erase(std::remove(list.begin(), list.end(), &view), list.end());
}
} // namespace

void NetworkManager::AddView(NetworkViewBase& view, bool synced)
{
    // Removing first lets a view be added again, or moved between synced and other, without ever
    // appearing twice.
    RemoveView(view);
    m_AllViews.push_back(&view);
    (synced ? m_SyncedViews : m_OtherViews).push_back(&view);
}

void NetworkManager::RemoveView(NetworkViewBase& view)
{
    Unlink(m_AllViews, view);
    Unlink(m_SyncedViews, view);
    Unlink(m_OtherViews, view);
}

NetworkViewBase* NetworkManager::FindView(const NetworkViewID& viewID)
{
    for (const std::vector<NetworkViewBase*>* list : {&m_SyncedViews, &m_OtherViews})
        for (NetworkViewBase* view : *list)
            if (view->GetViewID() == viewID)
                return view;
    NetworkReport(kNetworkAlwaysError, 0,
                  "View ID %s not found during lookup. Strange behaviour may occur",
                  viewID.ToString().c_str());
    return nullptr;
}

// Any index may be asked about: negative ones and those past the end count as unused.
bool NetworkManager::IsPlayerSlotUsed(int slot) const
{
    return slot >= 0 && std::size_t(slot) < m_PlayerSlots.size() && m_PlayerSlots[slot];
}

// Only the mark is cleared and the vector keeps its size, because the other players' slots are
// indices into it. The -1 of a player without a slot is ignored.
void NetworkManager::FreePlayerSlot(int slot)
{
    if (slot >= 0 && std::size_t(slot) < m_PlayerSlots.size())
        m_PlayerSlots[slot] = false;
}

bool NetworkManager::IsViewIDMine(const NetworkViewID& viewID) const
{
    return m_ViewIDAllocator.FindViewIDOwner(viewID) == m_PlayerID;
}

std::int32_t NetworkManager::GetViewIDOwner(const NetworkViewID& viewID) const
{
    return m_ViewIDAllocator.FindViewIDOwner(viewID);
}

void NetworkManager::SendNetworkMessage(const EngineMessageInfo& message, int argument)
{
    MessageData data = MessageData::FromInt(argument);
    SendMessageToAllActiveGameObjects(message, data);
}

void NetworkManager::SendNetworkMessage(const EngineMessageInfo& message)
{
    MessageData data;
    SendMessageToAllActiveGameObjects(message, data);
}

std::uint64_t NetworkManager::GetTime()
{
    return RakNet::GetTime();
}

NetworkManager* GetNetworkManager()
{
    NetworkManager* manager = GetNetworkManagerIfExists();
    ORVIX_CHECK(manager != nullptr, nullptr,
                "There is no network manager: global manager slot 13 is empty");
    return manager;
}

NetworkManager* GetNetworkManagerIfExists()
{
    return GetGlobalManagerAs<NetworkManager>(kManagerNetworkManager);
}
