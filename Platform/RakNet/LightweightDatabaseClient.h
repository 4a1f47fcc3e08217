// The lightweight database client: a plug-in that asks a table service for
// the rows of a table, inserts or updates a row and removes one; and the
// table form the service answers with. Only our local stand-in speaks the
// request and table forms below; the reply identifiers are the service's.
//
// Every request starts with its identifier and the three protocol-marker
// bytes handed to the call. Numbers are big-endian; a text is its length
// (16 bits) and its bytes; a cell is its type byte (0 numeric, 1 text,
// 2 binary, 255 empty), then for a numeric cell the 64 bits of a double,
// for text and binary a 32-bit length and the bytes.
//   75 query:   marker(3) table password, column count (8) and column
//               names, filter count (8, each: column, operator (8), cell),
//               row-ID count (16) and the IDs (32 each)
//   76 update:  marker(3) table password, mode (8), has row ID (8) [row ID
//               (32)], cell count (8), each: column name, cell
//   77 removal: marker(3) table password, row ID (32)
// Replies:
//   78 + table  the query's result
//   79          the table is unknown
//   80          the password is wrong
// Table: column count (16), each: name, type (8); row count (32), each:
// row ID (32) and one cell per column.
// Threads: the client sends from the thread that calls it; the peer's Send
// may come from any thread.
#pragma once

#include "Platform/RakNet/Peer.h"
#include "Platform/RakNet/Types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace RakNet
{
enum LightweightDatabaseMessage : std::uint8_t
{
    ID_DATABASE_QUERY_REQUEST = 75,
    ID_DATABASE_UPDATE_ROW = 76,
    ID_DATABASE_REMOVE_ROW = 77,
    ID_DATABASE_QUERY_REPLY = 78,
    ID_DATABASE_UNKNOWN_TABLE = 79,
    ID_DATABASE_INCORRECT_PASSWORD = 80,
};

enum class CellType : std::uint8_t
{
    Numeric = 0,
    Text = 1,
    Binary = 2,
};
constexpr std::uint8_t kEmptyCellByte = 255;

struct Cell
{
    bool isEmpty = true;
    CellType type = CellType::Numeric;
    double number = 0.0;
    // Text keeps its terminating NUL in the bytes.
    std::vector<std::uint8_t> bytes;

    void SetNumber(double value);
    // The text and its NUL.
    void SetText(const std::string& text);
    void SetBinary(const std::uint8_t* data, std::uint32_t length);
    void Clear();
    // Text up to its first NUL; empty unless a text cell.
    std::string Text() const;
    bool operator==(const Cell& other) const;
};

// One cell of a row update: the column it goes to and its value.
struct CellUpdate
{
    std::string columnName;
    CellType columnType = CellType::Numeric;
    Cell cell;
};

struct Table
{
    struct Column
    {
        std::string name;
        CellType type = CellType::Numeric;
    };
    struct Row
    {
        std::uint32_t rowId = 0;
        std::vector<Cell> cells;
    };
    std::vector<Column> columns;
    std::vector<Row> rows;
};

class TableSerializer
{
public:
    static void Serialize(const Table& table, std::vector<std::uint8_t>& out);
    // False, reported, when the bytes are not a whole table (counts beyond
    // the data, an unknown type, a row cell that does not fit).
    static bool Deserialize(const std::uint8_t* data, std::uint32_t length, Table& out);
};

// The three forms as the service reads them.
struct DatabaseQuery
{
    std::uint8_t marker[3] = {0, 0, 0};
    std::string table;
    std::string password;
    std::vector<std::string> columns;
    std::vector<std::uint32_t> rowIds;
};
struct DatabaseRowUpdate
{
    std::uint8_t marker[3] = {0, 0, 0};
    std::string table;
    std::string password;
    std::uint8_t mode = 0;
    bool hasRowId = false;
    std::uint32_t rowId = 0;
    std::vector<CellUpdate> cells;
};
struct DatabaseRowRemoval
{
    std::uint8_t marker[3] = {0, 0, 0};
    std::string table;
    std::string password;
    std::uint32_t rowId = 0;
};
// Each false when the bytes (identifier first) are not that form.
bool ReadDatabaseQuery(const std::uint8_t* data, std::uint32_t length, DatabaseQuery& out);
bool ReadDatabaseRowUpdate(const std::uint8_t* data, std::uint32_t length, DatabaseRowUpdate& out);
bool ReadDatabaseRowRemoval(const std::uint8_t* data, std::uint32_t length,
                            DatabaseRowRemoval& out);

// Filters are not sent by this client (a query asks for whole tables).
class LightweightDatabaseClient : public PluginInterface
{
public:
    void OnAttach(Peer& peer) override { m_Peer = &peer; }
    void OnDetach(Peer&) override { m_Peer = nullptr; }
    Peer* GetPeer() const { return m_Peer; }

    // Each false when not attached or when the peer refuses the message.
    // `password` and `columns` may be null.
    bool QueryTable(const std::uint8_t (&marker)[3], const char* table, const char* password,
                    const char* const* columns, std::uint8_t columnCount,
                    const std::uint32_t* rowIds, std::uint16_t rowIdCount,
                    const SystemAddress& address, bool broadcast);
    // `rowId` null: none (the service assigns one).
    bool UpdateRow(const std::uint8_t (&marker)[3], const char* table, const char* password,
                   std::uint8_t mode, const std::uint32_t* rowId, const CellUpdate* cells,
                   std::uint8_t cellCount, const SystemAddress& address, bool broadcast);
    bool RemoveRow(const std::uint8_t (&marker)[3], const char* table, const char* password,
                   std::uint32_t rowId, const SystemAddress& address, bool broadcast);

    // The request forms, as the calls above send them.
    static std::vector<std::uint8_t> WriteQuery(const std::uint8_t (&marker)[3], const char* table,
                                                const char* password, const char* const* columns,
                                                std::uint8_t columnCount,
                                                const std::uint32_t* rowIds,
                                                std::uint16_t rowIdCount);
    static std::vector<std::uint8_t> WriteRowUpdate(const std::uint8_t (&marker)[3],
                                                    const char* table, const char* password,
                                                    std::uint8_t mode, const std::uint32_t* rowId,
                                                    const CellUpdate* cells,
                                                    std::uint8_t cellCount);
    static std::vector<std::uint8_t> WriteRowRemoval(const std::uint8_t (&marker)[3],
                                                     const char* table, const char* password,
                                                     std::uint32_t rowId);

private:
    bool SendBytes(const std::vector<std::uint8_t>& bytes, const SystemAddress& address,
                   bool broadcast);
    Peer* m_Peer = nullptr;
};
} // namespace RakNet
