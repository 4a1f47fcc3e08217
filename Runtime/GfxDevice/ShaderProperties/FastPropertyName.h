// Shader property names as small integer ids. The top two bits of an id are
// its tag (0 user, 1 built-in vector, 2 built-in matrix, 3 built-in
// texture); the low 30 bits are the index. -1 means "no name yet".
//
// Registration runs on the main thread (start-up, loading); no lock.
// Registrations made before the registry exists (static initialisers) are
// queued and replayed in order when it is created.
#pragma once

#include <cstdint>

namespace Glintform
{
enum : std::uint32_t
{
    kPropertyTagMask = 0xC0000000u,
    kPropertyIndexMask = 0x3FFFFFFFu,
    kPropertyTagBuiltinVector = 0x40000000u,
    kPropertyTagBuiltinMatrix = 0x80000000u,
    kPropertyTagBuiltinTexture = 0xC0000000u,
};

struct FastPropertyName
{
    std::int32_t index = -1;

    bool IsValid() const { return index != -1; }
    bool IsBuiltin() const { return index != -1 && (static_cast<std::uint32_t>(index) & kPropertyTagMask) != 0; }
    bool IsBuiltinVector() const { return Tag() == kPropertyTagBuiltinVector; }
    bool IsBuiltinMatrix() const { return Tag() == kPropertyTagBuiltinMatrix; }
    bool IsBuiltinTexture() const { return index != -1 && Tag() == kPropertyTagBuiltinTexture; }
    int BuiltinIndex() const { return static_cast<int>(static_cast<std::uint32_t>(index) & kPropertyIndexMask); }

    // Registers the name and writes its id into *id; before the registry
    // exists the pair is queued and *id keeps its value until the replay.
    // name must stay valid until then (static initialisers pass literals).
    static void Init(std::int32_t* id, const char* name);
    void Init(const char* name) { Init(&index, name); }
    // The name text; "<noninit>" for -1 and for ids no name has.
    static const char* GetName(std::int32_t id);
    const char* GetName() const { return GetName(index); }

    bool operator==(const FastPropertyName& other) const { return index == other.index; }

private:
    std::uint32_t Tag() const { return static_cast<std::uint32_t>(index) & kPropertyTagMask; }
};
} // namespace Glintform

// The id of the name, registering it when new.
std::int32_t GetPropertyNameID(const char* name);
// CRC-32 (IEEE 802.3) of the name's bytes, masked to 28 bits.
std::uint32_t PropertyNameHash(const char* name);
// The id of the last registered name (in byte order) with that hash, or -1.
std::int32_t FindPropertyIDByHash(std::uint32_t hash);

class PropertyNameRegistry
{
public:
    // Builds the built-in name tables, creates the registry and replays the
    // queued registrations in order. Run by the engine's start-up.
    static void Create();
    // Frees every name copy, then the built-in name tables.
    static void Destroy();
    static bool Exists();
    // Names with a user index so far.
    static int GetUserPropertyCount();
};
