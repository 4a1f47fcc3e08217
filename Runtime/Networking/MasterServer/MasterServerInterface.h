// MasterServerInterface (global manager slot 14): the engine's side of the
// lobby service that keeps, per game type, a table of running hosts. A
// server registers its host record on the network manager's peer and
// refreshes it; a client asks for a game type's host list on a peer of the
// interface's own. Scripts hear of it through "OnMasterServerEvent",
// "OnFailedToConnectToMasterServer" and "OnDisconnectedFromMasterServer".
// Main thread only; the peers run their own threads inside the layer.
#pragma once

#include "Platform/RakNet/LightweightDatabaseClient.h"
#include "Platform/RakNet/Peer.h"
#include "Platform/RakNet/Types.h"
#include "Runtime/Core/Objects/Managers/GameManager.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One host of the last host list.
struct HostListEntry
{
    std::int32_t natAssisted = 0;
    std::string gameType;
    std::string gameTitle;
    std::int32_t connectedPlayers = 0;
    std::int32_t playerLimit = 0;
    std::vector<std::string> localAddresses;
    std::int32_t hostPort = 0;
    bool passwordProtected = false;
    std::string hostComment;
    std::string hostTag;
};

enum MasterServerEvent : std::int32_t
{
    kRegistrationFailedGameType = 0,
    kRegistrationFailedGameName = 1,
    kRegistrationFailedNoServer = 2,
    kRegistrationSucceeded = 3,
    kHostListReceived = 4,
};

// The master server's own message identifiers.
enum MasterServerMessage : std::uint8_t
{
    kMasterServerRowId = 200,
    kMasterServerRedirect = 201,
    kMasterServerText = 202,
};

class MasterServerInterface : public GlobalGameManager
{
public:
    static constexpr int kClassID = 155;
    static constexpr std::uint16_t kDefaultMasterServerPort = 23466;
    static constexpr int kHostRecordCells = 8;

    MasterServerInterface(MemoryLabel label, ObjectCreationMode mode);
    ~MasterServerInterface() override;
    int GetClassID() const override { return kClassID; }
    // The query peer destroyed, then the base's.
    void PrepareForDelete() override;
    bool IsReachabilityLeaf() const override { return true; }

    void NetworkUpdate() override;
    // The network reset hook.
    void NetworkQuit() override;

    void QueryHostList(const std::string& gameType);
    void SendHostRegistration(const std::string& gameType, const std::string& gameName,
                              const std::string& comment);
    void SendHostUpdate();
    // Rebuilds the host record; false when nothing changed or when no local
    // address could be listed (then `failed` is set).
    bool RefreshHostRecord(const std::string& gameName, const std::string& comment, bool& failed);
    void WithdrawHostRegistration();
    void ShutdownQueryPeer();
    void HandleMasterServerPacket(RakNet::Packet& packet);

    const RakNet::SystemAddress& GetMasterServerAddress() const { return m_MasterServerAddress; }
    void SetMasterServerAddress(const RakNet::SystemAddress& address)
    {
        m_MasterServerAddress = address;
    }
    int GetUpdateRate() const { return m_UpdateRate; }
    void SetUpdateRate(int seconds) { m_UpdateRate = seconds; }
    bool GetDedicatedServer() const { return m_DedicatedServer; }
    void SetDedicatedServer(bool dedicated) { m_DedicatedServer = dedicated; }
    const std::vector<HostListEntry>& GetHostList() const { return m_HostList; }

    std::int32_t GetHostRowId() const { return m_HostRowId; }
    bool IsHostRegistered() const { return m_HostRegistered; }
    bool IsRegistrationPending() const { return m_RegistrationPending; }
    bool IsQueryPending() const { return m_QueryPending; }
    const std::string& GetGameType() const { return m_GameType; }
    const std::string& GetGameTitle() const { return m_GameTitle; }
    const std::string& GetHostComment() const { return m_HostComment; }
    const RakNet::CellUpdate* GetHostRecordCells() const { return m_HostRecordCells; }
    RakNet::Peer* GetQueryPeer() { return m_QueryPeer; }

private:
    bool ResolveMasterServerAddress();
    void ConnectQueryPeer();
    // True when the network manager's peer is connected and active.
    bool EnsureHostConnection();
    void SendRowUpdate(bool withRowId);
    void ReceiveHostList(RakNet::Packet& packet);
    void ReceiveRedirect(RakNet::Packet& packet);
    void ReceiveText(RakNet::Packet& packet);
    void ResetHostRecord();

    RakNet::Peer* m_QueryPeer = nullptr;
    RakNet::LightweightDatabaseClient m_QueryClient;
    std::unique_ptr<RakNet::LightweightDatabaseClient> m_HostClient;
    bool m_RegistrationPending = false;
    bool m_QueryPending = false;
    std::string m_GameType;
    std::string m_GameTitle;
    std::string m_HostComment;
    std::vector<HostListEntry> m_HostList;
    std::int32_t m_HostRowId = -1;
    bool m_HostRegistered = false;
    double m_LastHostUpdateTime = 0.0;
    RakNet::SystemAddress m_MasterServerAddress;
    std::uint8_t m_ProtocolMarker[3] = {2, 0, 0};
    int m_UpdateRate = 10;
    RakNet::CellUpdate m_HostRecordCells[kHostRecordCells];
    bool m_DedicatedServer = false;
    double m_LastQueryTime = 0.0;
};

// Slot 14, possibly empty.
MasterServerInterface* GetMasterServerInterfaceIfExists();
// The interface's clock: wall-clock seconds.
double MasterServerTime();
