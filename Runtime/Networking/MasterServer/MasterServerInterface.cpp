/*
 * Looks up and announces games through two connections to the master server: the query peer
 * fetches host lists, while the host's row travels over the network manager's own peer. A request
 * made without a connection starts one and raises a pending flag; the acceptance packet then
 * lowers the flag and repeats the request from the stored texts. NetworkUpdate sends the periodic
 * host updates, closes an idle query peer and passes its packets to HandleMasterServerPacket. The
 * game type is shared by queries and registration, so the later of the two sets it for both.
 */
#include "Runtime/Networking/MasterServer/MasterServerInterface.h"

#include "Platform/RakNet/BitStream.h"
#include "Runtime/Base/Sync/Clock.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Networking/Manager/NetworkManager.h"
#include "Runtime/Networking/Ping/Ping.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace
{
// Both tables and the host record share one index. RefreshHostRecord relies on it when it fills
// cell 1 with the title, 5 with the addresses and 7 with the comment.
constexpr const char* kColumnNames[MasterServerInterface::kHostRecordCells] = {
    "NAT",  "Game name", "Connected players", "Player limit", "Password protected", "IP address",
    "Port", "Comment"};
constexpr RakNet::CellType kColumnTypes[MasterServerInterface::kHostRecordCells] = {
    RakNet::CellType::Numeric, RakNet::CellType::Text,    RakNet::CellType::Numeric,
    RakNet::CellType::Numeric, RakNet::CellType::Numeric, RakNet::CellType::Binary,
    RakNet::CellType::Numeric, RakNet::CellType::Text};
// Reply columns: four of the master server's own, the host record, the tag.
constexpr int kReplyFirstHostColumn = 4;
// The eight host cells sit behind the four leading columns, so host cell 0 is reply column 4, cell
// 7 is column 11, and the tag follows.
constexpr int kReplyTagColumn = 12;
// The layer's "default" thread priority.
constexpr int kDefaultThreadPriority = -99999;

RakNet::SystemAddress UnsetMasterServerAddress()
{
    RakNet::SystemAddress address;
    address.binaryAddress = 0;
    address.port = MasterServerInterface::kDefaultMasterServerPort;
    return address;
}

bool IsText(const RakNet::Cell& cell)
{
    return !cell.isEmpty && cell.type == RakNet::CellType::Text;
}

bool IsNumeric(const RakNet::Cell& cell)
{
    return !cell.isEmpty && cell.type == RakNet::CellType::Numeric;
}

std::uint32_t ReadBigEndian32(const std::uint8_t* data)
{
    // Each byte is widened before the shift, since a byte of 128 or more shifted by 24 would
    // overflow a signed int. The bytes 0, 0, 1, 2 give 258.
    return (std::uint32_t(data[0]) << 24) | (std::uint32_t(data[1]) << 16) |
           (std::uint32_t(data[2]) << 8) | std::uint32_t(data[3]);
}

// A number from the wire as a 32-bit integer: NaN gives 0, the rest is
// clamped.
std::int32_t ToInt32(double value)
{
    // Only NaN differs from itself. It and out-of-range values must be caught before the cast,
    // whose result would be undefined for them; a fraction is cut off, so 3.9 gives 3.
    if (!(value == value))
        return 0;
    if (value <= -2147483648.0)
        return INT32_MIN;
    if (value >= 2147483647.0)
        return INT32_MAX;
    return std::int32_t(value);
}

void SendMasterServerEvent(int value)
{
    NetworkManager::SendNetworkMessage(kMessageOnMasterServerEvent, value);
}

void SendFailedToConnect(int value)
{
    NetworkManager::SendNetworkMessage(kMessageOnFailedToConnectToMasterServer, value);
}
} // namespace

double MasterServerTime()
{
    return double(GetRealTimeNanoseconds()) / 1e9;
}

MasterServerInterface* GetMasterServerInterfaceIfExists()
{
    return GetGlobalManagerAs<MasterServerInterface>(kManagerMasterServerInterface);
}

MasterServerInterface::MasterServerInterface(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_QueryPeer(RakNet::PeerFactory::CreatePeer()),
      m_HostClient(std::make_unique<RakNet::LightweightDatabaseClient>()),
      m_MasterServerAddress(UnsetMasterServerAddress()), m_LastQueryTime(MasterServerTime())
{
    ResetHostRecord();
}

MasterServerInterface::~MasterServerInterface()
{
    if (m_QueryPeer != nullptr)
        RakNet::PeerFactory::DestroyPeer(m_QueryPeer);
}

void MasterServerInterface::PrepareForDelete()
{
    if (m_QueryPeer != nullptr)
    {
        RakNet::PeerFactory::DestroyPeer(m_QueryPeer);
        // The null pointer keeps the destructor from destroying the peer again and makes the other
        // methods that use the peer skip it.
        m_QueryPeer = nullptr;
    }
    GlobalGameManager::PrepareForDelete();
}

void MasterServerInterface::ResetHostRecord()
{
    for (int i = 0; i < kHostRecordCells; ++i)
    {
        m_HostRecordCells[i].columnName = kColumnNames[i];
        m_HostRecordCells[i].columnType = kColumnTypes[i];
        m_HostRecordCells[i].cell.Clear();
        // Set after Clear, so the empty cell has its column's type whatever Clear leaves behind.
        m_HostRecordCells[i].cell.type = kColumnTypes[i];
    }
}

bool MasterServerInterface::ResolveMasterServerAddress()
{
    const NetworkManager* manager = GetNetworkManagerIfExists();
    const std::string host = manager != nullptr ? manager->GetMasterServerHost() : std::string();
    return ResolveEndpoint(m_MasterServerAddress, host.c_str(), nullptr,
                           "Cannot resolve master server address, you must be connected to the "
                           "internet before using it or set the address to something accessible "
                           "to you.");
}

void MasterServerInterface::QueryHostList(const std::string& gameType)
{
    // Noted before any check, so even a call that is dropped or refused puts off the idle shutdown
    // of the query peer.
    m_LastQueryTime = MasterServerTime();
    // While a connection is being made, a further call is dropped together with its game type; the
    // first one's type is what gets queried.
    if (m_QueryPending)
        return;
    if (gameType.empty())
    {
        NetworkReport(kNetworkAlwaysError, 0,
                      "Empty game type given in QueryHostList(), aborting query.");
        return;
    }
    m_GameType = gameType;
    ResolveMasterServerAddress();
    if (m_QueryPeer != nullptr && m_QueryPeer->IsActive() &&
        m_QueryPeer->IsConnected(m_MasterServerAddress))
    {
        // With a connection in place the query goes out at once, and the reply arrives later as a
        // packet for ReceiveHostList.
        m_QueryClient.QueryTable(m_ProtocolMarker, m_GameType.c_str(), nullptr, nullptr, 0, nullptr,
                                 0, m_MasterServerAddress, false);
        return;
    }
    ConnectQueryPeer();
    // The acceptance packet clears this flag and calls the method again with the stored game type,
    // which then takes the connected path above.
    m_QueryPending = true;
}

void MasterServerInterface::ConnectQueryPeer()
{
    if (m_QueryPeer == nullptr)
        return;
    ResolveMasterServerAddress();
    // Room for one connection is enough, as this peer talks to the master server alone. It is
    // started again here after NetworkUpdate has shut it down for idleness.
    if (!m_QueryPeer->IsActive() &&
        m_QueryPeer->Startup(1, 30, 0, kDefaultThreadPriority) != RakNet::RAKNET_STARTED)
        SendFailedToConnect(-2);
    m_QueryPeer->AttachPlugin(&m_QueryClient);
    // The text leaves out the port, which Connect takes as an argument of its own.
    const std::string host = m_MasterServerAddress.ToString(false);
    if (m_QueryPeer->Connect(host.c_str(), m_MasterServerAddress.port, "", 0))
        return;
    // A free slot means that the connect itself failed, which is also announced by message. When
    // the peer is full, the failure is only logged.
    if (m_QueryPeer->NumberOfConnections() < m_QueryPeer->MaximumNumberOfPeers())
    {
        NetworkReport(kNetworkAlwaysError, 0,
                      "Internal error while attempting to connect to master server.");
        SendFailedToConnect(-3);
    }
    else
        NetworkReport(kNetworkAlwaysError, 0,
                      "Internal error while connecting to master server. Too many connected "
                      "peers.");
}

void MasterServerInterface::SendHostRegistration(const std::string& gameType,
                                                 const std::string& gameName,
                                                 const std::string& comment)
{
    const double now = MasterServerTime();
    // Calls less than two seconds after the last host update are dropped silently. With an update
    // at 100.0, a call at 101.5 returns here and one at 102.0 goes on. Periodic updates move that
    // time too.
    if (m_RegistrationPending || m_LastHostUpdateTime > now - 2.0)
        return;
    NetworkManager* manager = GetNetworkManagerIfExists();
    if (gameType.empty())
    {
        NetworkReport(kNetworkAlwaysError, 0,
                      "Empty game type given during host registration, aborting");
        SendMasterServerEvent(kRegistrationFailedGameType);
        return;
    }
    if (gameName.empty())
    {
        NetworkReport(kNetworkAlwaysError, 0,
                      "Empty game name given during host registration, aborting");
        SendMasterServerEvent(kRegistrationFailedGameName);
        return;
    }
    // The row advertises the port and player counts of the running game, so the manager's peer has
    // to be active and its port known.
    if (manager == nullptr || manager->GetPeer() == nullptr || !manager->GetPeer()->IsActive() ||
        manager->GetOwnPort() == 0)
    {
        NetworkReport(kNetworkAlwaysError, 0,
                      "It's not possible to register a host until it is running.");
        SendMasterServerEvent(kRegistrationFailedNoServer);
        return;
    }
    // Copies first: the arguments may be the stored texts themselves.
    const std::string type = gameType, name = gameName, text = comment;
    // Stored before the connection is checked, because the acceptance packet repeats the
    // registration from these three members.
    m_GameType = type;
    m_GameTitle = name;
    m_HostComment = text;
    // The row is sent over the game's own peer, so the database client for it is a plugin there
    // and not on the query peer.
    manager->GetPeer()->AttachPlugin(m_HostClient.get());
    if (!EnsureHostConnection())
        return;
    bool failed = false;
    // The return value is ignored on purpose of the call: a registration sends the row even if
    // nothing in it changed, unlike SendHostUpdate. Only a failure to get the local addresses
    // stops it.
    RefreshHostRecord(m_GameTitle, m_HostComment, failed);
    if (failed)
        return;
    m_LastHostUpdateTime = MasterServerTime();
    // Passes no row ID, whatever m_HostRowId holds from an earlier registration.
    SendRowUpdate(false);
    NetworkReport(kNetworkLevel2, 0,
                  "Sent host registration to master server, registering a %sNAT assisted game "
                  "as\n \"%s\", %d, %d, %s, \"%s\"",
                  manager->GetUseNat() ? "" : "non-", m_GameTitle.c_str(),
                  int(m_HostRecordCells[2].cell.number), int(m_HostRecordCells[3].cell.number),
                  manager->IsPasswordProtected() ? "password protected" : "not password protected",
                  m_HostComment.c_str());
    // From here on NetworkUpdate may send periodic updates, and the query peer is no longer closed
    // for idleness.
    m_HostRegistered = true;
}

bool MasterServerInterface::EnsureHostConnection()
{
    // True means that the caller can send right away. Otherwise a connection is started where
    // there is a peer, and the caller has to give up; the row then follows from the acceptance
    // packet.
    ResolveMasterServerAddress();
    NetworkManager* manager = GetNetworkManagerIfExists();
    if (manager == nullptr || manager->GetPeer() == nullptr)
        return false;
    RakNet::Peer& peer = *manager->GetPeer();
    if (peer.IsConnected(m_MasterServerAddress) && peer.IsActive())
        return true;
    const std::string host = m_MasterServerAddress.ToString(false);
    if (!peer.Connect(host.c_str(), m_MasterServerAddress.port, "", 0))
    {
        NetworkReport(kNetworkAlwaysError, 0,
                      "Internal error while attempting to connect to master server\n");
        SendFailedToConnect(-5);
    }
    NetworkReport(kNetworkLevel1, 0, "Attempting to connect to master server at %s:%d",
                  host.c_str(), int(m_MasterServerAddress.port));
    // Holds back new registrations and periodic updates in the meantime. The acceptance packet
    // always continues with SendHostRegistration, even if SendHostUpdate started the connection.
    m_RegistrationPending = true;
    return false;
}

void MasterServerInterface::SendRowUpdate(bool withRowId)
{
    // UpdateRow wants a pointer to an unsigned ID, while the member is signed so that -1 can stand
    // for no row.
    const std::uint32_t rowId = std::uint32_t(m_HostRowId);
    m_HostClient->UpdateRow(m_ProtocolMarker, m_GameType.c_str(), nullptr, 1,
                            withRowId ? &rowId : nullptr, m_HostRecordCells, kHostRecordCells,
                            m_MasterServerAddress, false);
}

void MasterServerInterface::SendHostUpdate()
{
    if (!EnsureHostConnection())
        return;
    bool failed = false;
    // An unchanged record ends the update without moving the last update time. Once the interval
    // is over, each NetworkUpdate therefore compares again, and the next change goes out without a
    // further wait.
    if (!RefreshHostRecord(m_GameTitle, m_HostComment, failed))
        return;
    m_LastHostUpdateTime = MasterServerTime();
    const bool withRowId = m_HostRowId != -1;
    SendRowUpdate(withRowId);
    if (withRowId)
        NetworkReport(kNetworkLevel1, 0, "Sent host update to master server with identifier %d",
                      m_HostRowId);
    else
        NetworkReport(kNetworkLevel1, 0, "Sent new host update to master server");
    m_HostRegistered = true;
}

bool MasterServerInterface::RefreshHostRecord(const std::string& gameName,
                                              const std::string& comment, bool& failed)
{
    // False alone cannot tell an unchanged record from missing addresses, so `failed` marks the
    // second case.
    failed = false;
    char addresses[kLocalAddressBufferBytes] = {};
    const int count = GetLocalAddresses(addresses);
    if (count <= 0)
    {
        NetworkReport(kNetworkAlwaysError, 0,
                      "Could not retrieve internal IP address. Host registration failed.");
        failed = true;
        return false;
    }
    const NetworkManager* manager = GetNetworkManagerIfExists();
    // A host that is not dedicated counts as a player itself. Three connections of at most eight
    // are shown as 4 of 9, on a dedicated server as 3 of 8.
    const int own = m_DedicatedServer ? 0 : 1;
    // The zeros at 1, 5 and 7 only keep the index in step; the loop below skips these columns
    // because they are not numeric.
    const double values[kHostRecordCells] = {
        manager != nullptr && manager->GetUseNat() ? 1.0 : 0.0,
        0.0,
        double((manager != nullptr ? manager->GetConnectionCount() : 0) + own),
        double((manager != nullptr ? manager->GetMaxConnections() : 0) + own),
        manager != nullptr && manager->IsPasswordProtected() ? 1.0 : 0.0,
        0.0,
        double(manager != nullptr ? manager->GetOwnPort() : 0),
        0.0};
    RakNet::Cell wanted[kHostRecordCells];
    for (int i = 0; i < kHostRecordCells; ++i)
        if (kColumnTypes[i] == RakNet::CellType::Numeric)
            wanted[i].SetNumber(values[i]);
    wanted[1].SetText(gameName);
    // Only the slots that were filled go out. ReceiveHostList cuts the block at the same slot
    // size, so both ends must agree on it.
    wanted[5].SetBinary(reinterpret_cast<const std::uint8_t*>(addresses),
                        std::uint32_t(count) * std::uint32_t(kLocalAddressSlotBytes));
    wanted[7].SetText(comment);
    bool unchanged = true;
    for (int i = 0; i < kHostRecordCells && unchanged; ++i)
        unchanged = m_HostRecordCells[i].cell == wanted[i];
    if (unchanged)
        return false;
    // The record is replaced before anything is sent, so it serves as the base of comparison for
    // the next update.
    for (int i = 0; i < kHostRecordCells; ++i)
        m_HostRecordCells[i].cell = wanted[i];
    return true;
}

void MasterServerInterface::NetworkUpdate()
{
    if (m_QueryPeer == nullptr)
        return;
    const double now = MasterServerTime();
    // The rate is in seconds, and a value below 1 turns periodic updates off. At rate 10 an update
    // made at 50 is followed by a check once the clock has passed 60.
    if (m_UpdateRate >= 1 && m_HostRegistered &&
        now - m_LastHostUpdateTime > double(m_UpdateRate) && m_GameTitle.size() > 1 &&
        !m_RegistrationPending)
        SendHostUpdate();
    if (!m_QueryPeer->IsActive())
        return;
    // Without a host to keep up, the peer is closed 20 seconds after the last query. The next
    // QueryHostList finds it inactive and starts it again.
    if (!m_HostRegistered && !m_RegistrationPending && now - m_LastQueryTime > 20.0)
    {
        m_QueryPeer->Shutdown(50, 0, RakNet::LOW_PRIORITY);
        return;
    }
    while (RakNet::Packet* packet = m_QueryPeer->Receive())
    {
        HandleMasterServerPacket(*packet);
        // A received packet belongs to the peer that returned it and must go back to that peer
        // once it has been handled.
        m_QueryPeer->DeallocatePacket(packet);
    }
}

void MasterServerInterface::NetworkQuit()
{
    // The peer is shut down but not destroyed, so a later query can start it again.
    if (m_QueryPeer != nullptr)
        m_QueryPeer->Shutdown(100, 0, RakNet::LOW_PRIORITY);
    m_HostList.clear();
    // This and the lines below drop what WithdrawHostRegistration needs to find the row: address,
    // game type and row ID. A row that should disappear has to be withdrawn before this method
    // runs.
    m_MasterServerAddress = UnsetMasterServerAddress();
    m_GameType.clear();
    m_GameTitle.clear();
    m_HostComment.clear();
    m_RegistrationPending = false;
    m_QueryPending = false;
    m_HostRegistered = false;
    m_HostRowId = -1;
    m_UpdateRate = 10;
    m_DedicatedServer = false;
}

void MasterServerInterface::WithdrawHostRegistration()
{
    NetworkManager* manager = GetNetworkManagerIfExists();
    if (manager != nullptr && manager->GetPeer() != nullptr &&
        manager->GetPeer()->IsConnected(m_MasterServerAddress))
    {
        // Sent while the game type and row ID are still set, since both are cleared below. Without
        // a connection only the local state is reset.
        m_HostClient->RemoveRow(m_ProtocolMarker, m_GameType.c_str(), nullptr,
                                std::uint32_t(m_HostRowId), m_MasterServerAddress, false);
        if (manager->IsServer())
            manager->GetPeer()->DetachPlugin(m_HostClient.get());
    }
    m_HostRowId = -1;
    m_GameType.clear();
    m_GameTitle.clear();
    m_HostComment.clear();
    m_HostRegistered = false;
}

void MasterServerInterface::ShutdownQueryPeer()
{
    if (m_QueryPeer == nullptr)
        return;
    m_QueryPeer->Shutdown(200, 0, RakNet::LOW_PRIORITY);
    // ConnectQueryPeer attaches the plugin again when the peer is next used.
    m_QueryPeer->DetachPlugin(&m_QueryClient);
}

void MasterServerInterface::HandleMasterServerPacket(RakNet::Packet& packet)
{
    // The first byte names the message, so an empty packet has nothing to dispatch on.
    if (packet.length == 0)
        return;
    const std::string sender = packet.systemAddress.ToString();
    const NetworkManager* manager = GetNetworkManagerIfExists();
    const bool onServer = manager != nullptr && manager->IsServer();
    const std::uint8_t identifier = packet.data[0];
    switch (identifier)
    {
    case RakNet::ID_CONNECTION_REQUEST_ACCEPTED:
        NetworkReport(kNetworkLevel1, 0, "Connected to master server at %s", sender.c_str());
        if (m_RegistrationPending)
        {
            // Cleared first, because SendHostRegistration returns at once while the flag is set.
            // The query flag below follows the same rule.
            m_RegistrationPending = false;
            SendHostRegistration(m_GameType, m_GameTitle, m_HostComment);
        }
        if (m_QueryPending)
        {
            m_QueryPending = false;
            QueryHostList(m_GameType);
        }
        return;
    case RakNet::ID_CONNECTION_ATTEMPT_FAILED:
        NetworkReport(kNetworkAlwaysError, 0, "Failed to connect to master server at %s",
                      sender.c_str());
        SendFailedToConnect(15);
        m_RegistrationPending = false;
        // Stops the periodic updates until a registration goes through again.
        m_HostRegistered = false;
        return;
    case RakNet::ID_ALREADY_CONNECTED:
        NetworkReport(kNetworkError, 0,
                      "Already connected to the master server, the server probably hasn't "
                      "cleaned up because of an abrupt disconnection.");
        SendFailedToConnect(16);
        m_QueryPending = false;
        return;
    case RakNet::ID_DISCONNECTION_NOTIFICATION:
        NetworkReport(kNetworkLevel1, 0, "Disconnected from master server");
        NetworkManager::SendNetworkMessage(kMessageOnDisconnectedFromMasterServer, 19);
        m_QueryPending = false;
        return;
    case RakNet::ID_CONNECTION_LOST:
        // A server mends the loss itself and sends no disconnect message. SendHostUpdate finds no
        // connection and starts one; on acceptance the registration sends the row even though its
        // content is unchanged.
        if (onServer)
        {
            NetworkReport(kNetworkLevel1, 0,
                          "Lost connection to master server, reconnecting and resending host "
                          "info");
            m_RegistrationPending = false;
            m_HostRegistered = false;
            SendHostUpdate();
            return;
        }
        NetworkReport(kNetworkAlwaysError, 0, "Connection with master server lost");
        NetworkManager::SendNetworkMessage(kMessageOnDisconnectedFromMasterServer, 20);
        m_QueryPending = false;
        return;
    case RakNet::ID_CONNECTION_BANNED:
        NetworkReport(kNetworkAlwaysError, 0, "Temporarily banned from the master server");
        SendFailedToConnect(22);
        return;
    case RakNet::ID_DATABASE_QUERY_REPLY:
        ReceiveHostList(packet);
        return;
    case RakNet::ID_DATABASE_UNKNOWN_TABLE:
        NetworkReport(kNetworkAlwaysError, 0, "Unkown game type");
        return;
    case RakNet::ID_DATABASE_INCORRECT_PASSWORD:
        NetworkReport(kNetworkAlwaysError, 0, "Incorrect master server password");
        return;
    case kMasterServerRowId:
    {
        // One identifier byte and four bytes of row ID are needed.
        if (packet.length < 5)
        {
            NetworkReport(kNetworkAlwaysError, 0,
                          "Malformed row identifier from master server: %u bytes",
                          unsigned(packet.length));
            return;
        }
        const std::uint32_t rowId = ReadBigEndian32(packet.data + 1);
        NetworkReport(kNetworkLevel1, 0, "Received identifier %u from master server", rowId);
        SendMasterServerEvent(kRegistrationSucceeded);
        // The signed form keeps all bits, and SendRowUpdate turns it back; only 4294967295 would
        // coincide with -1, the mark for no row. Later updates carry this ID.
        m_HostRowId = std::int32_t(rowId);
        return;
    }
    case kMasterServerRedirect:
        ReceiveRedirect(packet);
        return;
    case kMasterServerText:
        ReceiveText(packet);
        return;
    default:
        NetworkReport(kNetworkError, 0, "Unknown message from master server (%s) %d",
                      sender.c_str(), int(identifier));
        return;
    }
}

void MasterServerInterface::ReceiveText(RakNet::Packet& packet)
{
    // The fixed part is the identifier byte and a length of four bytes; it also keeps the
    // subtraction below from wrapping.
    if (packet.length < 5)
    {
        NetworkReport(kNetworkAlwaysError, 0, "Malformed text message from master server: %u bytes",
                      unsigned(packet.length));
        return;
    }
    // A length of 2147483648 or more turns negative here and is dropped by the next test, like an
    // empty text.
    const std::int32_t length = std::int32_t(ReadBigEndian32(packet.data + 1));
    if (length < 1)
        return;
    // A packet of 15 bytes has room for 10 bytes of text, so an announced length of 12 is refused.
    if (std::uint32_t(length) > packet.length - 5)
    {
        NetworkReport(kNetworkAlwaysError, 0,
                      "Malformed text message from master server: %d bytes announced, %u sent",
                      length, unsigned(packet.length - 5));
        return;
    }
    // Built with an explicit length, since nothing guarantees a terminating zero in the packet.
    const std::string text(reinterpret_cast<const char*>(packet.data + 5), std::size_t(length));
    NetworkReport(kNetworkAlwaysLog, 0, "Message from master server: %s", text.c_str());
}

void MasterServerInterface::ReceiveRedirect(RakNet::Packet& packet)
{
    // Covers the identifier and both addresses, which is why the two reads below go without
    // checks.
    if (packet.length < 1 + 2 * RakNet::kSystemAddressWireBytes)
    {
        NetworkReport(kNetworkAlwaysError, 0, "Malformed redirection from master server: %u bytes",
                      unsigned(packet.length));
        return;
    }
    RakNet::BitStream stream(packet.data + 1, packet.length - 1);
    RakNet::SystemAddress master, facilitator;
    stream.Read(master);
    stream.Read(facilitator);
    NetworkManager* manager = GetNetworkManagerIfExists();
    // Copied before the member is overwritten, because the old connection is closed by this
    // address further down.
    const RakNet::SystemAddress previous = m_MasterServerAddress;
    if (manager != nullptr)
    {
        manager->SetFacilitatorAddress(facilitator);
        manager->SetPreviousMasterServerAddress(previous);
    }
    // Has to be set before the host update or query below, as both connect to whatever this member
    // names.
    m_MasterServerAddress = master;
    m_RegistrationPending = false;
    m_HostRegistered = false;
    const std::string masterText = master.ToString();
    const std::string facilitatorText = facilitator.ToString();
    if (manager != nullptr && manager->IsServer())
    {
        // The old connection is closed first. SendHostUpdate then finds none to the new address,
        // starts one, and the row follows on acceptance.
        manager->GetPeer()->CloseConnection(previous, true, 0, RakNet::LOW_PRIORITY);
        NetworkReport(kNetworkLevel1, 0, "Redirecting master server host updates to %s",
                      masterText.c_str());
        NetworkReport(kNetworkLevel1, 0, "Changing facilitator location to %s",
                      facilitatorText.c_str());
        SendHostUpdate();
        return;
    }
    NetworkReport(kNetworkLevel1, 0, "Redirecting master server host list queries to %s",
                  masterText.c_str());
    NetworkReport(kNetworkLevel1, 0, "Changing facilitator location to %s",
                  facilitatorText.c_str());
    if (m_QueryPeer != nullptr)
    {
        // The query peer has room for a single connection, so the old one must go before
        // QueryHostList can connect to the new address.
        m_QueryPeer->Shutdown(200, 0, RakNet::LOW_PRIORITY);
        m_QueryPeer->DetachPlugin(&m_QueryClient);
    }
    // A copy, because QueryHostList takes its argument by reference and assigns m_GameType from
    // it.
    const std::string gameType = m_GameType;
    QueryHostList(gameType);
}

void MasterServerInterface::ReceiveHostList(RakNet::Packet& packet)
{
    NetworkReport(kNetworkLevel1, 0, "Incoming host list query response from master server.");
    RakNet::Table table;
    const bool read =
        RakNet::TableSerializer::Deserialize(packet.data + 1, packet.length - 1, table);
    // The old list goes even when the reply cannot be read. The loop is then skipped and the event
    // below still announces a list, an empty one.
    m_HostList.clear();
    for (std::size_t r = 0; read && r < table.rows.size(); ++r)
    {
        const std::vector<RakNet::Cell>& cells = table.rows[r].cells;
        const auto cell = [&](int column) -> const RakNet::Cell&
        { return cells[std::size_t(column)]; };
        // The size test comes first, so the column accesses after it stay in range: a row needs at
        // least 13 cells. The port must not be 0 and the address block must have bytes; only the
        // comment may be empty.
        const bool wellFormed =
            cells.size() > std::size_t(kReplyTagColumn) && IsNumeric(cell(4)) && IsText(cell(5)) &&
            IsNumeric(cell(6)) && IsNumeric(cell(7)) && IsNumeric(cell(8)) && !cell(9).isEmpty &&
            cell(9).type == RakNet::CellType::Binary && !cell(9).bytes.empty() &&
            IsNumeric(cell(10)) && cell(10).number != 0.0 &&
            (cell(11).isEmpty || cell(11).type == RakNet::CellType::Text) && IsText(cell(12));
        if (!wellFormed)
        {
            NetworkReport(kNetworkAlwaysError, 0,
                          "Received malformed data in the host list from the master server\n");
            // Only the malformed row is left out; the others still enter the list.
            continue;
        }
        HostListEntry entry;
        entry.natAssisted = ToInt32(cell(kReplyFirstHostColumn).number);
        // Taken from the stored type and not from the row, so it is the type as it stands when the
        // reply arrives.
        entry.gameType = m_GameType;
        entry.gameTitle = cell(5).Text();
        entry.connectedPlayers = ToInt32(cell(6).number);
        entry.playerLimit = ToInt32(cell(7).number);
        entry.passwordProtected = cell(8).number != 0.0;
        const std::vector<std::uint8_t>& slots = cell(9).bytes;
        // A block that does not divide into whole slots costs the entry its addresses, but the
        // entry itself stays in the list.
        if (slots.size() % kLocalAddressSlotBytes != 0)
            NetworkReport(kNetworkAlwaysError, 0,
                          "Malformed data inside IP information packet. Size was %f",
                          double(slots.size()));
        else
            for (std::size_t offset = 0; offset < slots.size(); offset += kLocalAddressSlotBytes)
            {
                const char* slot = reinterpret_cast<const char*>(slots.data() + offset);
                // The length is bounded because an address that fills its slot has no terminating
                // zero, and an unbounded search would run into the next slot.
                const std::string address(slot, strnlen(slot, kLocalAddressSlotBytes));
                // The first empty slot ends the addresses; later slots are not looked at.
                if (address.empty())
                    break;
                entry.localAddresses.push_back(address);
            }
        entry.hostPort = ToInt32(cell(10).number);
        entry.hostComment = cell(11).Text();
        entry.hostTag = cell(kReplyTagColumn).Text();
        m_HostList.push_back(std::move(entry));
    }
    SendMasterServerEvent(kHostListReceived);
}
