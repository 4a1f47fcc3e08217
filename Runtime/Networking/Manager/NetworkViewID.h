// The session-wide name of a network view: a scene ID qualified by its
// level prefix, or an ID allocated from a view-ID batch. Its compressed wire
// form (16 or 32 bits) and its text form appear in every message and log
// line that names a view. Plain value; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace RakNet
{
class BitStream;
}

struct NetworkViewID
{
    enum Type : std::int32_t
    {
        kAllocated = 0,
        kScene = 1,
    };

    std::uint32_t levelPrefix = 0;
    std::uint32_t id = 0;
    std::int32_t type = kAllocated;

    static NetworkViewID Allocated(std::uint32_t id) { return {0, id, kAllocated}; }
    static NetworkViewID Scene(std::uint32_t levelPrefix, std::uint32_t id)
    {
        return {levelPrefix, id, kScene};
    }

    bool IsEmpty() const { return levelPrefix == 0 && id == 0 && type == 0; }
    bool operator==(const NetworkViewID& other) const
    {
        return id == other.id && levelPrefix == other.levelPrefix && type == other.type;
    }
    bool operator!=(const NetworkViewID& other) const { return !(*this == other); }

    // Stored as "m_LevelPrefix", "m_ID", "m_Type".
    static const char* GetTypeString() { return "NetworkViewID"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(levelPrefix, "m_LevelPrefix");
        transfer.Transfer(id, "m_ID");
        transfer.Transfer(type, "m_Type");
    }

    // "SceneID: %u Level Prefix: %u" or "AllocatedID: %u".
    std::string ToString() const;

    // The compressed form. An ID too large for the 32-bit forms writes
    // nothing, reports an error and returns false.
    bool Write(RakNet::BitStream& stream) const;
    // False for fewer than 16 bits, a long form without its bits, or the
    // 64-bit form (no peer writes it, and its fields cannot be read);
    // `result` is then left as the empty ID.
    static bool Read(RakNet::BitStream& stream, NetworkViewID& result);
};

// The largest IDs the compressed forms can carry.
constexpr std::uint32_t kMaxAllocatedViewID = 536870911u;
constexpr std::uint32_t kMaxSceneViewID = 16383u;
constexpr std::uint32_t kMaxViewIDLevelPrefix = 32767u;
