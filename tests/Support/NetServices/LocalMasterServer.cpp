/*
 * Keeps tables of host rows in memory and serves them over the database messages. Handle tracks
 * connections and passes row updates, removals and queries to Update, Remove and Query, which run
 * on the service thread with m_Lock held. Public calls from other threads take the same lock to
 * read copies of the state or to send control messages. Row identifiers come from one counter
 * shared by the tables.
 */
#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/LightweightDatabaseClient.h"
#include "tests/Support/NetServices/LocalServices.h"

#include <algorithm>

// The order is fixed: Query pairs these names with its types by index, and AddMalformedRow sets
// cells 1, 5 and 7 by position.
const char* const LocalMasterServer::kHostColumns[8] = {
    "NAT",  "Game name", "Connected players", "Player limit", "Password protected", "IP address",
    "Port", "Comment"};

// The first cell with a matching name wins if a row carries the name twice.
RakNet::Cell LocalMasterServer::Row::Cell(const std::string& column) const
{
    for (const RakNet::CellUpdate& update : cells)
        if (update.columnName == column)
            return update.cell;
    return RakNet::Cell();
}

LocalMasterServer::LocalMasterServer()
{
    Start();
}

LocalMasterServer::~LocalMasterServer()
{
    Stop();
}

void LocalMasterServer::SetPassword(const std::string& password)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Password = password;
}

std::vector<LocalMasterServer::Row> LocalMasterServer::Rows(const std::string& table) const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    const auto found = m_Tables.find(table);
    // Returns a copy, so the caller can go on reading it while the service thread changes the
    // table; an unknown table looks the same as an empty one.
    return found != m_Tables.end() ? found->second : std::vector<Row>();
}

std::vector<RakNet::DatabaseRowUpdate> LocalMasterServer::Updates() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Updates;
}

int LocalMasterServer::Connections() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return int(m_Connected.size());
}

std::vector<RakNet::SystemAddress> LocalMasterServer::Connected() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Connected;
}

bool LocalMasterServer::Redirect(const RakNet::SystemAddress& to,
                                 const RakNet::SystemAddress& master,
                                 const RakNet::SystemAddress& facilitator)
{
    // The message is built before the lock is taken, since it touches no shared state; the
    // master's address must come before the facilitator's.
    RakNet::BitStream stream;
    stream.Write(std::uint8_t(201));
    stream.Write(master);
    stream.Write(facilitator);
    std::lock_guard<std::mutex> guard(m_Lock);
    return SendTo(to, stream.CopyData());
}

bool LocalMasterServer::SendText(const RakNet::SystemAddress& to, const std::string& text,
                                 int announced)
{
    RakNet::BitStream stream;
    stream.Write(std::uint8_t(202));
    // A given length of 0 or more replaces the real one: with the text "hello" and 100 announced,
    // the header says 100 while five bytes follow.
    stream.Write(std::int32_t(announced >= 0 ? announced : int(text.size())));
    stream.WriteAlignedBytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                             std::uint32_t(text.size()));
    std::lock_guard<std::mutex> guard(m_Lock);
    return SendTo(to, stream.CopyData());
}

void LocalMasterServer::Ban(const char* dottedAddress)
{
    m_Peer->AddToBanList(dottedAddress);
}

void LocalMasterServer::Close(const RakNet::SystemAddress& peer, bool notify)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Peer->CloseConnection(peer, notify);
    // Removed at once, so Connections is right as soon as this returns; erasing an address that is
    // already gone does nothing.
    m_Connected.erase(std::remove(m_Connected.begin(), m_Connected.end(), peer), m_Connected.end());
}

void LocalMasterServer::AddMalformedRow(const std::string& table)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    Row row;
    row.sender.FromStringAndPort("127.0.0.9", 9);
    row.guid = "9";
    row.rowId = m_NextRowId++;
    for (int i = 0; i < 8; ++i)
    {
        RakNet::CellUpdate update;
        update.columnName = kHostColumns[i];
        // Every cell starts as the number 0 and three are overwritten below, which leaves the
        // port, cell 6, at 0.
        update.cell.SetNumber(0.0);
        row.cells.push_back(update);
    }
    row.cells[1].cell.SetText("Broken");
    // Eight characters of text; the other eight bytes are zero-filled, giving the cell its full 16
    // bytes.
    const std::uint8_t address[16] = {'1', '0', '.', '0', '.', '0', '.', '9'};
    row.cells[5].cell.SetBinary(address, 16);
    row.cells[7].cell.SetText("");
    m_Tables[table].push_back(row);
}

void LocalMasterServer::Handle(RakNet::Packet& packet)
{
    switch (packet.data[0])
    {
    case RakNet::ID_NEW_INCOMING_CONNECTION:
        m_Connected.push_back(packet.systemAddress);
        break;
    case RakNet::ID_DISCONNECTION_NOTIFICATION:
    case RakNet::ID_CONNECTION_LOST:
        m_Connected.erase(std::remove(m_Connected.begin(), m_Connected.end(), packet.systemAddress),
                          m_Connected.end());
        break;
    case RakNet::ID_DATABASE_QUERY_REQUEST:
        Query(packet);
        break;
    case RakNet::ID_DATABASE_UPDATE_ROW:
        Update(packet);
        break;
    case RakNet::ID_DATABASE_REMOVE_ROW:
        Remove(packet);
        break;
    default:
        break;
    }
}

void LocalMasterServer::Query(RakNet::Packet& packet)
{
    RakNet::DatabaseQuery query;
    // A query that can't be parsed gets no reply at all.
    if (!RakNet::ReadDatabaseQuery(packet.data, packet.length, query))
        return;
    // Checked before the table lookup, so a wrong password for an unknown table gives the password
    // error.
    if (!m_Password.empty() && query.password != m_Password)
    {
        SendTo(packet.systemAddress, {RakNet::ID_DATABASE_INCORRECT_PASSWORD});
        return;
    }
    const auto found = m_Tables.find(query.table);
    if (found == m_Tables.end())
    {
        SendTo(packet.systemAddress, {RakNet::ID_DATABASE_UNKNOWN_TABLE});
        return;
    }
    RakNet::Table table;
    table.columns = {{"System address", RakNet::CellType::Text},
                     {"Port", RakNet::CellType::Numeric},
                     {"Row ID", RakNet::CellType::Numeric},
                     {"Last update", RakNet::CellType::Numeric}};
    // Entry i belongs to kHostColumns[i]; the two lists must change together.
    const RakNet::CellType types[8] = {RakNet::CellType::Numeric, RakNet::CellType::Text,
                                       RakNet::CellType::Numeric, RakNet::CellType::Numeric,
                                       RakNet::CellType::Numeric, RakNet::CellType::Binary,
                                       RakNet::CellType::Numeric, RakNet::CellType::Text};
    for (int i = 0; i < 8; ++i)
        table.columns.push_back({kHostColumns[i], types[i]});
    table.columns.push_back({"GUID", RakNet::CellType::Text});
    for (const Row& row : found->second)
    {
        RakNet::Table::Row out;
        out.rowId = row.rowId;
        out.cells.resize(table.columns.size());
        out.cells[0].SetText(row.sender.ToString(false));
        out.cells[1].SetNumber(row.sender.port);
        out.cells[2].SetNumber(row.rowId);
        out.cells[3].SetNumber(row.lastUpdate);
        // Host column i lands in table column 4 + i, so 0 goes to 4 and 7 to 11, leaving 12 for
        // the GUID. A column the row lacks becomes an empty cell, which keeps the later positions
        // fixed.
        for (int i = 0; i < 8; ++i)
            out.cells[std::size_t(4 + i)] = row.Cell(kHostColumns[i]);
        out.cells[12].SetText(row.guid);
        table.rows.push_back(std::move(out));
    }
    std::vector<std::uint8_t> reply = {RakNet::ID_DATABASE_QUERY_REPLY};
    RakNet::TableSerializer::Serialize(table, reply);
    SendTo(packet.systemAddress, reply);
}

void LocalMasterServer::Update(RakNet::Packet& packet)
{
    RakNet::DatabaseRowUpdate update;
    if (!RakNet::ReadDatabaseRowUpdate(packet.data, packet.length, update))
        return;
    // Recorded before any matching, so inserts and replacements are both listed.
    m_Updates.push_back(update);
    // Creates the table on its first update. It stays after its last row is removed, so a query
    // then gets an empty table instead of the unknown-table reply.
    std::vector<Row>& rows = m_Tables[update.table];
    auto row = std::find_if(rows.begin(), rows.end(),
                            [&](const Row& candidate)
                            {
                                // Without an identifier the sender's address and port decide, so a
                                // repeated update from one connection replaces its row instead of
                                // adding another.
                                return update.hasRowId ? candidate.rowId == update.rowId
                                                       : candidate.sender == packet.systemAddress;
                            });
    if (row == rows.end())
    {
        Row added;
        // Also reached when an update names an identifier that isn't in the table; the row then
        // gets a fresh one, not the one asked for.
        added.sender = packet.systemAddress;
        added.guid = packet.guid.ToString();
        added.rowId = m_NextRowId++;
        added.cells = update.cells;
        // GetTime counts milliseconds and the column holds seconds: 2500 becomes 2.5.
        added.lastUpdate = double(RakNet::GetTime()) / 1000.0;
        rows.push_back(added);
        // Only an insert is answered, because the sender needs the new identifier for later
        // updates and removals by row.
        RakNet::BitStream answer;
        answer.Write(std::uint8_t(200));
        answer.Write(added.rowId);
        SendTo(packet.systemAddress, answer.CopyData());
        return;
    }
    // The cells are replaced as a whole, not merged, so a column missing from this update is gone
    // afterwards; sender, GUID and identifier stay.
    row->cells = update.cells;
    row->lastUpdate = double(RakNet::GetTime()) / 1000.0;
}

void LocalMasterServer::Remove(RakNet::Packet& packet)
{
    RakNet::DatabaseRowRemoval removal;
    if (!RakNet::ReadDatabaseRowRemoval(packet.data, packet.length, removal))
        return;
    const auto found = m_Tables.find(removal.table);
    if (found == m_Tables.end())
        return;
    std::vector<Row>& rows = found->second;
    // Searches the named table only; an identifier it doesn't hold changes nothing, and no reply
    // is sent either way.
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](const Row& row) { return row.rowId == removal.rowId; }),
               rows.end());
}
