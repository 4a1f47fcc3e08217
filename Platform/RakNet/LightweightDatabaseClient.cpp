/*
 * Builds the requests for a table service and hands them to the attached peer, reads those same
 * requests back on the service's side, and turns whole tables into bytes and back. All the forms
 * go through one small writer and one bounds-checked reader, whose methods mirror each other field
 * by field, so a change to one side needs the same change on the other. A request is first built
 * complete in memory and then sent in a single call. Sending needs the plug-in to be attached;
 * building and reading work without a peer.
 */
#include "Platform/RakNet/LightweightDatabaseClient.h"

#include "Platform/RakNet/Internal/PeerState.h"

#include <cstring>

namespace RakNet
{
namespace
{
// Appends big-endian fields to a vector it refers to but does not own, so the vector must outlive
// the writer. Bytes already in the vector stay in front.
class ByteWriter
{
public:
    explicit ByteWriter(std::vector<std::uint8_t>& out) : m_Out(out) {}
    void U8(std::uint8_t value) { m_Out.push_back(value); }
    void U16(std::uint16_t value)
    {
        U8(std::uint8_t(value >> 8));
        U8(std::uint8_t(value));
    }
    void U32(std::uint32_t value)
    {
        U16(std::uint16_t(value >> 16));
        U16(std::uint16_t(value));
    }
    void Bytes(const std::uint8_t* data, std::size_t length)
    {
        m_Out.insert(m_Out.end(), data, data + length);
    }
    // A null text is written as length 0. Longer texts are cut to 65535 bytes so that the 16-bit
    // length agrees with the bytes that follow it.
    void Text(const char* text)
    {
        const std::size_t length = text != nullptr ? std::strlen(text) : 0;
        const std::uint16_t kept = length > 0xFFFF ? 0xFFFF : std::uint16_t(length);
        U16(kept);
        Bytes(reinterpret_cast<const std::uint8_t*>(text), kept);
    }
    // An empty cell is the single marker byte, so its type is not sent and the reader gives it
    // back as Numeric.
    void CellValue(const Cell& cell)
    {
        if (cell.isEmpty)
        {
            U8(kEmptyCellByte);
            return;
        }
        U8(std::uint8_t(cell.type));
        if (cell.type == CellType::Numeric)
        {
            // The double's bits are copied into an integer so that the byte order is the same on
            // each machine: 1.0 is 0x3FF0000000000000 and goes out as 3F F0 and six zero bytes
            // after the type byte.
            std::uint64_t bits = 0;
            std::memcpy(&bits, &cell.number, sizeof(bits));
            U32(std::uint32_t(bits >> 32));
            U32(std::uint32_t(bits));
            return;
        }
        U32(std::uint32_t(cell.bytes.size()));
        Bytes(cell.bytes.data(), cell.bytes.size());
    }

private:
    std::vector<std::uint8_t>& m_Out;
};

// Walks over bytes it does not own, which must stay valid while it is in use. m_Offset does not
// pass m_Length, so Left() cannot wrap below zero. A failed compound read may already have moved
// the offset, so callers stop at the first false.
class ByteReader
{
public:
    ByteReader(const std::uint8_t* data, std::uint32_t length) : m_Data(data), m_Length(length) {}
    std::uint32_t Left() const { return m_Length - m_Offset; }
    bool U8(std::uint8_t& value)
    {
        if (Left() < 1)
            return false;
        value = m_Data[m_Offset++];
        return true;
    }
    bool U16(std::uint16_t& value)
    {
        std::uint8_t high = 0, low = 0;
        // Checking for both bytes first means a short input consumes nothing and leaves the value
        // unchanged.
        if (Left() < 2 || !U8(high) || !U8(low))
            return false;
        value = std::uint16_t((high << 8) | low);
        return true;
    }
    bool U32(std::uint32_t& value)
    {
        std::uint16_t high = 0, low = 0;
        if (Left() < 4 || !U16(high) || !U16(low))
            return false;
        value = (std::uint32_t(high) << 16) | low;
        return true;
    }
    bool Bytes(std::vector<std::uint8_t>& out, std::uint32_t length)
    {
        // Comparing with what is left, rather than adding length to the offset, keeps a length
        // near 2^32 from wrapping past the check. It also comes before the copy, so the allocation
        // is bounded by the input.
        if (Left() < length)
            return false;
        out.assign(m_Data + m_Offset, m_Data + m_Offset + length);
        m_Offset += length;
        return true;
    }
    bool Text(std::string& out)
    {
        std::uint16_t length = 0;
        if (!U16(length) || Left() < length)
            return false;
        out.assign(reinterpret_cast<const char*>(m_Data + m_Offset), length);
        m_Offset += length;
        return true;
    }
    bool CellValue(Cell& cell)
    {
        std::uint8_t type = 0;
        if (!U8(type))
            return false;
        // Resetting first clears what an earlier use left in the cell, and already gives the right
        // result for an empty one.
        cell = Cell();
        if (type == kEmptyCellByte)
            return true;
        // The empty marker, 255, has to be handled before this test, which refuses 3 to 254 and
        // would refuse it too.
        if (type > std::uint8_t(CellType::Binary))
            return false;
        cell.isEmpty = false;
        cell.type = CellType(type);
        if (cell.type == CellType::Numeric)
        {
            std::uint32_t high = 0, low = 0;
            if (!U32(high) || !U32(low))
                return false;
            const std::uint64_t bits = (std::uint64_t(high) << 32) | low;
            std::memcpy(&cell.number, &bits, sizeof(bits));
            return true;
        }
        std::uint32_t length = 0;
        // A text cell is taken as it comes, with or without a NUL at the end; Cell::Text copes
        // with both.
        return U32(length) && Bytes(cell.bytes, length);
    }
    bool Marker(std::uint8_t (&marker)[3])
    {
        return U8(marker[0]) && U8(marker[1]) && U8(marker[2]);
    }

private:
    const std::uint8_t* m_Data;
    std::uint32_t m_Length;
    std::uint32_t m_Offset = 0;
};

// The opening shared by the three requests; ReadHead takes the fields in this same order.
void WriteHead(ByteWriter& writer, std::uint8_t identifier, const std::uint8_t (&marker)[3],
               const char* table, const char* password)
{
    writer.U8(identifier);
    writer.Bytes(marker, 3);
    writer.Text(table);
    writer.Text(password);
}

// Works for any form with marker, table and password members. The identifier is compared before
// anything is stored, so bytes of another kind leave the form untouched, while a later failure can
// leave it partly filled.
template <class Form> bool ReadHead(ByteReader& reader, std::uint8_t identifier, Form& out)
{
    std::uint8_t read = 0;
    return reader.U8(read) && read == identifier && reader.Marker(out.marker) &&
           reader.Text(out.table) && reader.Text(out.password);
}
} // namespace

void Cell::SetNumber(double value)
{
    Clear();
    isEmpty = false;
    type = CellType::Numeric;
    number = value;
}

// The NUL counts in the stored size: "ab" becomes 3 bytes and is sent with length 3.
void Cell::SetText(const std::string& text)
{
    Clear();
    isEmpty = false;
    type = CellType::Text;
    bytes.assign(text.begin(), text.end());
    bytes.push_back(0);
}

// The data must not point into this cell's own bytes, because Clear empties them before the copy.
void Cell::SetBinary(const std::uint8_t* data, std::uint32_t length)
{
    Clear();
    isEmpty = false;
    type = CellType::Binary;
    bytes.assign(data, data + length);
}

// Leaves type as it was; the setters assign it after calling this.
void Cell::Clear()
{
    isEmpty = true;
    number = 0.0;
    bytes.clear();
}

std::string Cell::Text() const
{
    if (isEmpty || type != CellType::Text)
        return {};
    // Bytes from outside may hold a NUL in the middle or none at all: the text ends at the first
    // one, or at the last byte if there is none.
    std::string text(bytes.begin(), bytes.end());
    const std::size_t end = text.find('\0');
    return end == std::string::npos ? text : text.substr(0, end);
}

// Compares the stored fields as they are, so a text cell's NUL takes part, and a cell holding a
// NaN is unequal even to itself.
bool Cell::operator==(const Cell& other) const
{
    return isEmpty == other.isEmpty && type == other.type && number == other.number &&
           bytes == other.bytes;
}

// Appends to out without clearing it. The column count goes out in 16 bits, so a table may have at
// most 65535 columns.
void TableSerializer::Serialize(const Table& table, std::vector<std::uint8_t>& out)
{
    ByteWriter writer(out);
    writer.U16(std::uint16_t(table.columns.size()));
    for (const Table::Column& column : table.columns)
    {
        writer.Text(column.name.c_str());
        writer.U8(std::uint8_t(column.type));
    }
    writer.U32(std::uint32_t(table.rows.size()));
    for (const Table::Row& row : table.rows)
    {
        writer.U32(row.rowId);
        // The reader expects one cell per column, so a short row is filled up with empty cells and
        // cells beyond the last column are left out. A cell is written under its own type, not the
        // column's.
        for (std::size_t i = 0; i < table.columns.size(); ++i)
            writer.CellValue(i < row.cells.size() ? row.cells[i] : Cell());
    }
}

// The data starts at the column count, so a caller holding a reply passes the bytes after its
// identifier. On failure out is an empty table, not a partial one. Bytes after the last row are
// not looked at.
bool TableSerializer::Deserialize(const std::uint8_t* data, std::uint32_t length, Table& out)
{
    out = Table();
    ByteReader reader(data, length);
    std::uint16_t columnCount = 0;
    // A column takes at least 3 bytes, a row at least 4 and a byte per cell.
    if (!reader.U16(columnCount) || std::uint64_t(columnCount) * 3 > reader.Left())
    {
        Internal::ReportPeerError("Table: the column count is cut short or beyond the data");
        return false;
    }
    for (std::uint16_t i = 0; i < columnCount; ++i)
    {
        Table::Column column;
        std::uint8_t type = 0;
        if (!reader.Text(column.name) || !reader.U8(type) || type > std::uint8_t(CellType::Binary))
        {
            Internal::ReportPeerError("Table: column %u is cut short or has an unknown type",
                                      unsigned(i));
            out = Table();
            return false;
        }
        column.type = CellType(type);
        out.columns.push_back(std::move(column));
    }
    std::uint32_t rowCount = 0;
    // With 2 columns a row takes at least 4 + 2 = 6 bytes, so a count of 10 needs 60 bytes left.
    // The product is taken in 64 bits, where the largest counts cannot overflow, and a false count
    // is refused before the row loop starts.
    if (!reader.U32(rowCount) ||
        std::uint64_t(rowCount) * (4 + std::uint64_t(columnCount)) > reader.Left())
    {
        Internal::ReportPeerError("Table: the row count is cut short or beyond the data");
        out = Table();
        return false;
    }
    for (std::uint32_t r = 0; r < rowCount; ++r)
    {
        Table::Row row;
        bool ok = reader.U32(row.rowId);
        row.cells.resize(columnCount);
        // The first bad cell ends the loop, since the offset after it no longer marks the start of
        // a field.
        for (std::uint16_t c = 0; ok && c < columnCount; ++c)
            ok = reader.CellValue(row.cells[c]);
        if (!ok)
        {
            Internal::ReportPeerError("Table: row %u is cut short or holds a bad cell",
                                      unsigned(r));
            out = Table();
            return false;
        }
        out.rows.push_back(std::move(row));
    }
    return true;
}

// Fills out as it goes, so the form is meaningful only when the result is true. The list sizes are
// bounded by the width of their counts: at most 255 columns and 65535 row IDs are set up before
// their contents are read.
bool ReadDatabaseQuery(const std::uint8_t* data, std::uint32_t length, DatabaseQuery& out)
{
    ByteReader reader(data, length);
    std::uint8_t count = 0;
    if (!ReadHead(reader, ID_DATABASE_QUERY_REQUEST, out) || !reader.U8(count))
        return false;
    out.columns.assign(count, std::string());
    for (std::string& column : out.columns)
        if (!reader.Text(column))
            return false;
    std::uint8_t filters = 0;
    if (!reader.U8(filters))
        return false;
    // Filters are read and dropped, but they must be stepped over field by field because the row
    // IDs come after them.
    for (std::uint8_t i = 0; i < filters; ++i)
    {
        std::string column;
        std::uint8_t op = 0;
        Cell cell;
        if (!reader.Text(column) || !reader.U8(op) || !reader.CellValue(cell))
            return false;
    }
    std::uint16_t rowIds = 0;
    if (!reader.U16(rowIds))
        return false;
    out.rowIds.assign(rowIds, 0);
    for (std::uint32_t& rowId : out.rowIds)
        if (!reader.U32(rowId))
            return false;
    return true;
}

bool ReadDatabaseRowUpdate(const std::uint8_t* data, std::uint32_t length, DatabaseRowUpdate& out)
{
    ByteReader reader(data, length);
    std::uint8_t hasRowId = 0, count = 0;
    if (!ReadHead(reader, ID_DATABASE_UPDATE_ROW, out) || !reader.U8(out.mode) ||
        !reader.U8(hasRowId))
        return false;
    out.hasRowId = hasRowId != 0;
    // The ID is on the wire only when the flag is set; without it the cell count follows directly
    // and out.rowId keeps its earlier value.
    if ((out.hasRowId && !reader.U32(out.rowId)) || !reader.U8(count))
        return false;
    out.cells.assign(count, CellUpdate());
    for (CellUpdate& update : out.cells)
    {
        if (!reader.Text(update.columnName) || !reader.CellValue(update.cell))
            return false;
        // The column type is not sent, so it is taken from the cell; an empty cell gives Numeric.
        update.columnType = update.cell.type;
    }
    return true;
}

bool ReadDatabaseRowRemoval(const std::uint8_t* data, std::uint32_t length, DatabaseRowRemoval& out)
{
    ByteReader reader(data, length);
    return ReadHead(reader, ID_DATABASE_REMOVE_ROW, out) && reader.U32(out.rowId);
}

std::vector<std::uint8_t>
LightweightDatabaseClient::WriteQuery(const std::uint8_t (&marker)[3], const char* table,
                                      const char* password, const char* const* columns,
                                      std::uint8_t columnCount, const std::uint32_t* rowIds,
                                      std::uint16_t rowIdCount)
{
    std::vector<std::uint8_t> out;
    ByteWriter writer(out);
    WriteHead(writer, ID_DATABASE_QUERY_REQUEST, marker, table, password);
    // A null list is written as count 0, whatever columnCount says, and the loop's own null test
    // keeps the two in step.
    writer.U8(columns != nullptr ? columnCount : 0);
    for (std::uint8_t i = 0; columns != nullptr && i < columnCount; ++i)
        writer.Text(columns[i]);
    // The filter count must be written even though it is 0, or the reader would take the first
    // byte of the row-ID count for it.
    writer.U8(0);
    writer.U16(rowIds != nullptr ? rowIdCount : 0);
    for (std::uint16_t i = 0; rowIds != nullptr && i < rowIdCount; ++i)
        writer.U32(rowIds[i]);
    return out;
}

std::vector<std::uint8_t> LightweightDatabaseClient::WriteRowUpdate(
    const std::uint8_t (&marker)[3], const char* table, const char* password, std::uint8_t mode,
    const std::uint32_t* rowId, const CellUpdate* cells, std::uint8_t cellCount)
{
    std::vector<std::uint8_t> out;
    ByteWriter writer(out);
    WriteHead(writer, ID_DATABASE_UPDATE_ROW, marker, table, password);
    writer.U8(mode);
    // The flag tells the reader whether 4 ID bytes follow, so a null rowId differs from a row ID
    // of 0.
    writer.U8(rowId != nullptr ? 1 : 0);
    if (rowId != nullptr)
        writer.U32(*rowId);
    writer.U8(cells != nullptr ? cellCount : 0);
    for (std::uint8_t i = 0; cells != nullptr && i < cellCount; ++i)
    {
        // The update's columnType is not written; the cell carries its own type byte.
        writer.Text(cells[i].columnName.c_str());
        writer.CellValue(cells[i].cell);
    }
    return out;
}

std::vector<std::uint8_t>
LightweightDatabaseClient::WriteRowRemoval(const std::uint8_t (&marker)[3], const char* table,
                                           const char* password, std::uint32_t rowId)
{
    std::vector<std::uint8_t> out;
    ByteWriter writer(out);
    WriteHead(writer, ID_DATABASE_REMOVE_ROW, marker, table, password);
    writer.U32(rowId);
    return out;
}

bool LightweightDatabaseClient::QueryTable(const std::uint8_t (&marker)[3], const char* table,
                                           const char* password, const char* const* columns,
                                           std::uint8_t columnCount, const std::uint32_t* rowIds,
                                           std::uint16_t rowIdCount, const SystemAddress& address,
                                           bool broadcast)
{
    return SendBytes(WriteQuery(marker, table, password, columns, columnCount, rowIds, rowIdCount),
                     address, broadcast);
}

bool LightweightDatabaseClient::UpdateRow(const std::uint8_t (&marker)[3], const char* table,
                                          const char* password, std::uint8_t mode,
                                          const std::uint32_t* rowId, const CellUpdate* cells,
                                          std::uint8_t cellCount, const SystemAddress& address,
                                          bool broadcast)
{
    return SendBytes(WriteRowUpdate(marker, table, password, mode, rowId, cells, cellCount),
                     address, broadcast);
}

bool LightweightDatabaseClient::RemoveRow(const std::uint8_t (&marker)[3], const char* table,
                                          const char* password, std::uint32_t rowId,
                                          const SystemAddress& address, bool broadcast)
{
    return SendBytes(WriteRowRemoval(marker, table, password, rowId), address, broadcast);
}

bool LightweightDatabaseClient::SendBytes(const std::vector<std::uint8_t>& bytes,
                                          const SystemAddress& address, bool broadcast)
{
    // m_Peer is set only between OnAttach and OnDetach and is not locked, so a request must not
    // overlap a detach.
    if (m_Peer == nullptr)
        return false;
    // Reliable ordered sending on one ordering channel keeps requests to a service in the order of
    // the calls, so a query sent after an update arrives after it.
    return m_Peer->Send(bytes.data(), std::uint32_t(bytes.size()), HIGH_PRIORITY, RELIABLE_ORDERED,
                        0, address, broadcast);
}
} // namespace RakNet
