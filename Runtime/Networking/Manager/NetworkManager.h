// NetworkManager (global manager slot 13): the engine's multiplayer session.
// It owns one networking peer, the connected players, the view-ID batches and
// the ping queue; the player loop calls NetworkUpdate once a frame, which
// drains the peer's packets into the message pump (ProcessPacket), and the
// quit sequence calls NetworkQuit. Scripts learn of connections through
// engine messages sent to every active game object. Main thread, except the
// ping thread and the peer's own network thread.
#pragma once

#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/Peer.h"
#include "Platform/RakNet/Types.h"
#include "Runtime/Base/Threads/Thread.h"
#include "Runtime/Core/Objects/Managers/GameManager.h"
#include "Runtime/Core/Objects/ObjectTransfer.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Networking/Manager/NetworkViewBase.h"
#include "Runtime/Networking/Manager/NetworkViewID.h"
#include "Runtime/Networking/Manager/NetworkViewIDAllocator.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Orvix
{
class GameObject;
}
namespace RakNet
{
class NatPunchthroughClient;
}
struct ConnectionTester;
struct EngineMessageInfo;
struct PingTime;

// A prefab's asset GUID: four words, ordered word by word as unsigned numbers.
struct NetworkPrefabGUID
{
    std::uint32_t data[4] = {0, 0, 0, 0};

    bool operator<(const NetworkPrefabGUID& other) const;
    bool operator==(const NetworkPrefabGUID& other) const;
    static const char* GetTypeString() { return "GUID"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data[0], "data[0]");
        transfer.Transfer(data[1], "data[1]");
        transfer.Transfer(data[2], "data[2]");
        transfer.Transfer(data[3], "data[3]");
    }
};

// One connected player (on a client: the server).
struct PlayerTable
{
    std::int32_t playerID = -1;
    std::int32_t playerSlot = -1;
    RakNet::SystemAddress address;
    std::uint32_t receiveGroups = 0xFFFFFFFFu;
    std::uint32_t sendGroups = 0xFFFFFFFFu;
    bool disconnected = false;
    bool relayed = false;
    std::string guid;
};

typedef std::int32_t NetworkPlayer;

// A call's mode: the two low bits pick the receivers (0 the server alone, 1
// and 2 every player but the sender); the bit of value 4 buffers it for
// players who join later.
enum NetworkRPCMode : int
{
    kRPCModeServer = 0,
    kRPCModeOthers = 1,
    kRPCModeAll = 2,
    kRPCModeBuffered = 4,
};

// One call a server keeps for the players who join later.
struct BufferedRPC
{
    std::string name;
    NetworkViewID viewID;
    std::int32_t playerID = -1;
    std::int32_t group = 0;
    // A copy of the call's parameter bits.
    RakNet::BitStream parameters;
};

enum NetworkConnectionError : std::int32_t
{
    kConnectionAttemptFailed = 15,
    kAlreadyConnectedToServer = 16,
    kTooManyConnectedPlayers = 18,
    kRSAPublicKeyMismatch = 21,
    kConnectionBanned = 22,
    kInvalidPassword = 23,
    kInternalDirectConnectFailed = -5,
    kNATTargetNotConnected = 69,
    kNATTargetConnectionLost = 71,
    kNATPunchthroughFailed = 73,
};

enum NetworkDisconnection : std::int32_t
{
    kDisconnectionNotice = 19,
    kDisconnectionLost = 20,
};

// The engine's own message identifiers.
enum NetworkEngineMessage : std::uint8_t
{
    kNetworkStateUpdate = 127,
    kNetworkInitialState = 128,
    kNetworkServerInit = 129,
    kNetworkRemoveRPCs = 130,
    kNetworkClientInit = 131,
    kNetworkProxyClientInit = 132,
    kNetworkProxyState = 133,
    kNetworkRelayRequest = 134,
    kNetworkProxyMessage = 135,
    kNetworkProxyInit = 136,
};

// The reporting marks every networking file uses, by the manager's
// m_DebugLevel: level 1 and 2 log lines, errors unless the level is
// negative, and lines written always.
enum NetworkReportMark
{
    kNetworkLevel1,
    kNetworkLevel2,
    kNetworkError,
    kNetworkAlwaysError,
    kNetworkAlwaysLog,
    // An error line about one object, written unless the level is negative.
    kNetworkErrorForObject,
    // A line about one object, written always.
    kNetworkAlwaysLogForObject,
};
// `instanceID` goes with level-1 lines about one view (0: none).
void NetworkReport(NetworkReportMark mark, std::int32_t instanceID, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The master-server interface's part of the manager, installed by its
// library (which builds on this one): whether a sender is its master server,
// its packet handler, and its part of Disconnect. Each finds the interface in
// its slot and does nothing without one.
struct MasterServerHooks
{
    bool (*isMasterServer)(const RakNet::SystemAddress& sender) = nullptr;
    void (*handlePacket)(RakNet::Packet& packet) = nullptr;
    void (*disconnect)() = nullptr;
};
// Null removes them.
void SetMasterServerHooks(const MasterServerHooks* hooks);

class NetworkManager : public GlobalGameManager
{
public:
    static constexpr int kClassID = 149;
    static constexpr std::int32_t kClientInitProtocolVersion = 1;
    static constexpr std::uint16_t kDefaultFacilitatorPort = 50005;
    static constexpr std::uint16_t kDefaultConnectionTesterPort = 10737;
    static constexpr std::uint16_t kDefaultProxyPort = 10746;

    typedef std::map<NetworkPrefabGUID, PPtr<Orvix::GameObject>> AssetToPrefab;

    NetworkManager(MemoryLabel label, ObjectCreationMode mode);
    ~NetworkManager() override;
    int GetClassID() const override { return kClassID; }

    // The peer destroyed, queued pings released, then the base's.
    void PrepareForDelete() override;
    // Rebuilds prefab → GUID; a repeated prefab keeps its first GUID.
    void OnAfterLoad(int mode) override;
    // m_DebugLevel 0, m_Sendrate 15, no prefabs.
    void Reset() override;
    bool IsReachabilityLeaf() const override { return true; }
    // Serialized: "m_DebugLevel", "m_Sendrate", "m_AssetToPrefab".
    ORVIX_DECLARE_OBJECT_TRANSFER

    void NetworkUpdate() override;
    // The views' state sends of NetworkUpdate: when `now` (real seconds) is
    // past the last send by more than 1 / m_Sendrate and a player is
    // connected, every synced view whose group may send: a client sends its
    // own views to the server, a server every view to all but its owner.
    void SendViewStates(double now);
    // When the quit request still stands: disconnects and restores the
    // endpoint defaults; waits for the ping thread.
    void NetworkQuit() override;

    void Disconnect(std::uint32_t timeoutMs, bool notify);
    // 0, -2 (the proxy could not be contacted) or -3 (the peer refused).
    int Connect(const char* host, std::uint16_t port, const char* password);
    // Opens the peer for `connections` clients on `port`. False, with a
    // report and nothing changed, when the peer cannot start.
    bool InitializeServer(int connections, std::uint16_t port, bool useNat);

    // The first byte, or the byte after the 8-byte time of a time-stamped
    // packet of at least 10 bytes.
    static std::uint8_t PacketIdentifier(const RakNet::Packet& packet);
    // The pump: handles `packet` (the current packet) with its identifier.
    void ProcessPacket(RakNet::Packet& packet, std::uint8_t identifier);

    bool IsServer() const { return m_PeerType == 1; }
    bool IsClient() const { return m_PeerType == 2; }
    int GetPeerType() const { return m_PeerType; }
    void SetIncomingPassword(const std::string& password);
    bool IsPasswordProtected() const;
    RakNet::SystemAddress GetOwnAddress() const;
    std::uint16_t GetOwnPort() const;
    int GetConnectionCount() const { return int(m_Players.size()); }
    int GetMaxConnections() const { return m_MaxConnections; }
    bool GetUseNat() const { return m_UseNat; }
    RakNet::Peer* GetPeer() { return m_Peer; }
    std::int32_t GetPlayerIDFromAddress(const RakNet::SystemAddress& address) const;
    RakNet::SystemAddress GetPlayerAddress(std::int32_t playerID) const;
    PlayerTable* FindPlayer(const RakNet::SystemAddress& address);
    bool MaySendToPlayer(const RakNet::SystemAddress& address, int group) const;
    std::vector<PlayerTable> CopyPlayerList() const { return m_Players; }
    const std::string& GetMasterServerHost() const { return m_MasterServerHost; }
    void SetPreviousMasterServerAddress(const RakNet::SystemAddress& address)
    {
        m_PreviousMasterServerAddress = address;
    }
    // The lowest free player slot, taken; a new one when all are taken.
    int AllocatePlayerSlot();
    int GetPlayerSlotCount() const { return int(m_PlayerSlots.size()); }
    bool IsPlayerSlotUsed(int slot) const;

    // Every enabled view is in allViews; one with an observed component also
    // in syncedViews, one without in otherViews.
    void AddView(NetworkViewBase& view, bool synced);
    void RemoveView(NetworkViewBase& view);
    // The view with the ID (synced views first), or null with a report.
    NetworkViewBase* FindView(const NetworkViewID& viewID);
    const std::vector<NetworkViewBase*>& GetAllViews() const { return m_AllViews; }
    const std::vector<NetworkViewBase*>& GetSyncedViews() const { return m_SyncedViews; }
    const std::vector<NetworkViewBase*>& GetOtherViews() const { return m_OtherViews; }

    std::int32_t GetPlayerID() const { return m_PlayerID; }
    std::int32_t GetLastPlayerID() const { return m_LastPlayerID; }
    std::uint32_t GetSendGroupsMask() const { return m_SendGroupsMask; }
    const RakNet::SystemAddress& GetServerAddress() const { return m_ServerAddress; }
    NetworkViewIDAllocator& GetViewIDAllocator() { return m_ViewIDAllocator; }
    bool IsViewIDMine(const NetworkViewID& viewID) const;
    std::int32_t GetViewIDOwner(const NetworkViewID& viewID) const;
    void SetMinimumAllocatableViewIDs(int count) { m_MinimumAllocatableViewIDs = count; }
    int GetMinimumAllocatableViewIDs() const { return m_MinimumAllocatableViewIDs; }
    void SetMessageQueueRunning(bool running) { m_MessageQueueRunning = running; }
    void SetUseProxy(bool useProxy) { m_UseProxy = useProxy; }
    bool GetUseProxy() const { return m_UseProxy; }
    const RakNet::SystemAddress& GetProxyAddress() const { return m_ProxyAddress; }
    void SetProxyAddress(const RakNet::SystemAddress& address) { m_ProxyAddress = address; }
    // Closes the connection to the facilitator of record and takes the new
    // one; a peer that was connected to the old one connects to the new.
    void SetFacilitatorAddress(const RakNet::SystemAddress& address);
    const RakNet::SystemAddress& GetFacilitatorAddress() const { return m_FacilitatorAddress; }
    void SetConnectionTesterAddress(const RakNet::SystemAddress& address)
    {
        m_ConnectionTesterAddress = address;
    }
    const RakNet::SystemAddress& GetConnectionTesterAddress() const
    {
        return m_ConnectionTesterAddress;
    }
    void SetProxyPassword(const std::string& password) { m_ProxyPassword = password; }
    std::uint16_t GetRelayPort() const { return m_RelayPort; }
    int GetConnectionTestResult() const { return m_ConnectionTestResult; }
    ConnectionTester* GetConnectionTester() { return m_ConnectionTester.get(); }
    bool GetNatConnectPending() const { return m_NatConnectPending; }
    RakNet::NatPunchthroughClient* GetNatPunchthroughClient()
    {
        return m_NatPunchthroughClient.get();
    }

    // Starts a connection test in `state` (1: NAT type detection; any other
    // positive value: the tester connects back) with a tester of its own
    // that connects to the connection tester's address. False, reported,
    // when it cannot start.
    bool StartConnectionTest(int state);
    // Pings each internal address of a server on `port`; the first pong
    // from one of them connects the peer to it with `password`.
    bool StartInternalConnect(const std::vector<std::string>& addresses, std::uint16_t port,
                              const char* password);
    // Attaches the punch-through client and connects to the facilitator;
    // once there, the path to `target` is opened and the peer connects to
    // it with `password`.
    bool ConnectThroughNat(RakNet::Guid target, const char* password);

    int GetDebugLevel() const { return m_DebugLevel; }
    void SetDebugLevel(int level) { m_DebugLevel = level; }
    float GetSendrate() const { return m_Sendrate; }
    void SetSendrate(float rate) { m_Sendrate = rate; }
    AssetToPrefab& GetAssetToPrefab() { return m_AssetToPrefab; }
    const std::map<std::int32_t, NetworkPrefabGUID>& GetPrefabToAsset() const
    {
        return m_PrefabToAsset;
    }

    // Delivers the message (with one integer, or none) to every active game
    // object.
    static void SendNetworkMessage(const EngineMessageInfo& message, int argument);
    static void SendNetworkMessage(const EngineMessageInfo& message);
    // The networking layer's clock in milliseconds.
    static std::uint64_t GetTime();

    // The built-in procedures, called by the peer with the call's parameters.
    static void RPCRequestViewIDBatch(RakNet::RpcParameters* parameters);
    static void RPCReceiveViewIDBatch(RakNet::RpcParameters* parameters);
    static void RPCNetworkInstantiate(RakNet::RpcParameters* parameters);
    static void RPCNetworkDestroy(RakNet::RpcParameters* parameters);
    // Clones the prefab the parameters name (group, prefab GUID, component
    // index or 255 for the game object, position, rotation, view-ID count
    // and IDs) and gives its views the IDs; their awake comes after. On a
    // server every ID must lie in a batch of the sender, on a client the
    // call must come from the server. Then "OnNetworkInstantiate" of its
    // scripts, with the sender and `timeStamp` (seconds, -1 for none). The
    // clone, or null with a report.
    Object* InstantiatePrefab(RakNet::BitStream& parameters, const RakNet::SystemAddress& sender,
                              double timeStamp);

    // A server's reaction to a call it received: modes 1 and 2 go on to the
    // other players, the buffered bit keeps it. `timeStamp` null: none.
    void RelayRPC(const char* name, int mode, const NetworkViewID& viewID, int group,
                  const std::uint64_t* timeStamp, const RakNet::SystemAddress& sender,
                  const RakNet::BitStream& parameters);
    // Sends the call (all of the stream's bits) to every connected player
    // but `excluded` whose send groups hold `group`; relayed players through
    // the proxy. A refusal is reported and the others still get it.
    void SendRPCToPlayers(const char* name, const RakNet::BitStream& parameters,
                          RakNet::PacketPriority priority, const RakNet::SystemAddress& excluded,
                          const std::uint64_t* timeStamp, int group);
    void BufferRPC(const char* name, std::int32_t playerID, const NetworkViewID& viewID, int group,
                   const RakNet::BitStream& parameters);
    // On a client: asks the server (message 130). Otherwise removes the
    // buffered calls that match all three filters (player -1 and the empty
    // view ID match any).
    void RemoveRPCs(std::int32_t playerID, const NetworkViewID& viewID, std::uint32_t groupMask);
    const std::vector<BufferedRPC>& GetRPCBuffer() const { return m_RPCBuffer; }
    // A message to the player on channel 0: directly, or for a player behind
    // the proxy to the proxy after 134 and the player's address. False when
    // the peer refuses it.
    bool SendToPlayer(const RakNet::BitStream& message, RakNet::PacketPriority priority,
                      RakNet::PacketReliability reliability, const PlayerTable& player);

private:
    // Attaches the punch-through client and sets useNat; Detach undoes it.
    void AttachNatPunchthrough();
    void DetachNatPunchthrough();
    // Connects the peer to the facilitator of record (resolved from its
    // host name when its address is 0).
    bool ConnectToFacilitator();
    // Connects the peer to the proxy with proxyPassword (resolved from its
    // host name when its address is 0); false, reported, when it cannot
    // start.
    bool ConnectToProxy();
    // The notices of the punch-through client: 69, 71, 73, 74.
    void ReceiveNatNotice(RakNet::Packet& packet, std::uint8_t identifier);
    void ReceivePong(RakNet::Packet& packet);
    // A server's connection to the proxy accepted: the relay request.
    void SendRelayRequest(RakNet::Packet& packet);
    // On a client through the proxy: the proxied client init (132).
    void SendProxiedClientInit();
    void ReceiveRelayAnswer(RakNet::Packet& packet);
    void ReceiveRelayedMessage(RakNet::Packet& packet);
    // The tester's connection to the game peer (17): the test is over.
    void TesterConnectedBack();
    // NetworkUpdate's poll of the tester.
    void UpdateConnectionTest();
    void DestroyConnectionTester();
    void AcceptClientInit(RakNet::Packet& packet, const RakNet::SystemAddress& relayedAddress);
    void ReceiveServerInit(RakNet::Packet& packet);
    void RemovePlayer(const RakNet::SystemAddress& address);
    // Message 130 on a server: a player may remove only its own calls.
    void ReceiveRemoveRPCs(RakNet::Packet& packet);
    // Every buffered call in arrival order, stamped with one reading of the
    // clock.
    void SendBufferedRPCs(const PlayerTable& player);
    void ServerLost(std::uint8_t identifier);
    void ConnectionAccepted(RakNet::Packet& packet);
    void ConnectionClosed(RakNet::Packet& packet, std::uint8_t identifier);
    void FailedToConnect(RakNet::Packet& packet, std::uint8_t identifier);
    // Messages 127 and 128: the header checks; false when the message is
    // dropped.
    bool DispatchStateMessage(RakNet::Packet& packet);
    void FreePlayerSlot(int slot);
    bool IsFromServer(const RakNet::SystemAddress& sender) const;
    void ResetEndpointDefaults();
    // The stored settings' defaults: level 0, send rate 15, no prefabs.
    void ResetSettings();
    // The message body of the current packet, its identifier skipped.
    void LoadBody(RakNet::Packet& packet);

    bool m_MessageQueueRunning = true;
    float m_Sendrate = 15.0f;
    double m_LastSendTime = -1.0;
    int m_PeerType = 0;
    std::int32_t m_PlayerID = -1;
    std::int32_t m_LastPlayerID = 0;
    int m_MinimumAllocatableViewIDs = 100;
    RakNet::Peer* m_Peer = nullptr;
    RakNet::Packet* m_CurrentPacket = nullptr;
    RakNet::BitStream m_ScratchStream;
    RakNet::SystemAddress m_ServerAddress;
    std::string m_ConnectPassword;
    RakNet::Guid m_NatTargetGuid;
    std::vector<NetworkViewBase*> m_SyncedViews;
    std::vector<NetworkViewBase*> m_OtherViews;
    std::vector<NetworkViewBase*> m_AllViews;
    std::vector<PlayerTable> m_Players;
    std::vector<BufferedRPC> m_RPCBuffer;
    int m_DebugLevel = 0;
    NetworkViewIDAllocator m_ViewIDAllocator;
    std::uint32_t m_SendGroupsMask = 0;
    bool m_UseNat = false;
    RakNet::SystemAddress m_FacilitatorAddress;
    bool m_NatConnectPending = false;
    double m_NatConnectStartTime = 0.0;
    RakNet::SystemAddress m_PreviousMasterServerAddress;
    RakNet::SystemAddress m_PreviousFacilitatorAddress;
    std::vector<bool> m_PlayerSlots;
    int m_ConnectionTestResult = -1;
    RakNet::SystemAddress m_ConnectionTesterAddress;
    int m_MaxConnections = 0;
    Thread m_PingThread;
    std::deque<PingTime*> m_PingQueue;
    RakNet::SystemAddress m_ProxyAddress;
    bool m_UseProxy = false;
    std::string m_ProxyPassword;
    std::uint16_t m_RelayPort = 0;
    AssetToPrefab m_AssetToPrefab;
    std::map<std::int32_t, NetworkPrefabGUID> m_PrefabToAsset;
    // Whether our client init went out, and to whom (the only system whose
    // server init this peer takes).
    bool m_ClientInitSent = false;
    RakNet::SystemAddress m_ClientInitTarget;
    std::unique_ptr<RakNet::NatPunchthroughClient> m_NatPunchthroughClient;
    std::unique_ptr<ConnectionTester> m_ConnectionTester;
    // The internal addresses an internal connect pinged: only their pongs
    // count.
    std::vector<RakNet::SystemAddress> m_InternalConnectTargets;
    // Our relay request went out, and the proxy that answered it with a
    // port: the only system whose relayed messages (135) this server takes.
    bool m_RelayRequestSent = false;
    RakNet::SystemAddress m_RelayProxy;
    // Endpoint host names from the information property list.
    std::string m_MasterServerHost;
    std::string m_FacilitatorHost;
    std::string m_ConnectionTesterHost;
    std::string m_ProxyHost;
};

// Slot 13 of the global manager table; null, with an error report, when the
// slot is empty.
NetworkManager* GetNetworkManager();
// The same slot, possibly empty.
NetworkManager* GetNetworkManagerIfExists();
