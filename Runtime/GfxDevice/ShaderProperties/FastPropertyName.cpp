/*
 * Maps shader property names to tagged integer ids and back. A new name is first looked up among
 * the built-in vectors, matrices and textures, and gets the next user index only when none of them
 * has it. Until Create runs, Init merely queues the destination address and the name; Create then
 * replays the queue through the same Init. All lookups by name share one registry, which owns the
 * name copies until Destroy.
 */
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"

#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"

#include <zlib.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

using Glintform::FastPropertyName;

namespace
{
struct CStringLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

struct Registry
{
    // Keys are heap copies (label Shader) owned here; userNames points at the
    // same copies by user index.
    std::map<const char*, std::int32_t, CStringLess> ids;
    std::vector<const char*> userNames;
    // Kept equal to userNames.size(), so a user id is directly the position of its name in that
    // vector.
    std::int32_t nextUserIndex = 0;
};
// Lives from Create to Destroy; a process that exits without shutting down
// keeps it reachable instead of freeing the map at exit and dropping its keys.
Registry* s_Registry = nullptr;

struct QueuedName
{
    // Written during the replay, so the target must still exist when Create runs.
    std::int32_t* id;
    const char* name;
};
// Registrations made before the registry exists. Growable, so any number of
// static initialisers may register; the replay keeps their order. Reached
// through a function so it is constructed before its first static user.
std::vector<QueuedName>& PendingNames()
{
    static std::vector<QueuedName> pending;
    return pending;
}

std::int32_t RegisterNew(const char* name)
{
    const std::size_t size = std::strlen(name) + 1;
    char* copy = static_cast<char*>(MemoryAllocate(size, kMemShader, 16, __FILE__, __LINE__));
    std::memcpy(copy, name, size);

    // The first match decides, in the order vector, matrix, texture. Built-in index 5 gives
    // 0x40000005 as a vector and 0x80000005 as a matrix; matrix and texture ids are therefore
    // negative as signed integers.
    int builtin = -1;
    std::int32_t id;
    if (IsBuiltinVector(copy, &builtin))
        id = static_cast<std::int32_t>(Glintform::kPropertyTagBuiltinVector | static_cast<std::uint32_t>(builtin));
    else if (IsBuiltinMatrix(copy, &builtin))
        id = static_cast<std::int32_t>(Glintform::kPropertyTagBuiltinMatrix | static_cast<std::uint32_t>(builtin));
    else if (IsBuiltinTexture(copy, &builtin))
        id = static_cast<std::int32_t>(Glintform::kPropertyTagBuiltinTexture | static_cast<std::uint32_t>(builtin));
    else
    {
        id = s_Registry->nextUserIndex++;
        s_Registry->userNames.push_back(copy);
    }
    // Built-in names are stored too, so the next lookup finds them without asking the built-in
    // tables, and Destroy frees their copies along with the others.
    s_Registry->ids.emplace(copy, id);
    return id;
}

StartupShutdownRegistrar s_PropertyNamesRegistrar([](void*) { PropertyNameRegistry::Create(); },
                                                  [](void*) { PropertyNameRegistry::Destroy(); });
} // namespace

void FastPropertyName::Init(std::int32_t* id, const char* name)
{
    if (s_Registry == nullptr)
    {
        PendingNames().push_back({id, name});
        return;
    }
    const auto found = s_Registry->ids.find(name);
    *id = found != s_Registry->ids.end() ? found->second : RegisterNew(name);
}

const char* FastPropertyName::GetName(std::int32_t id)
{
    // Must come before the tag tests: -1 has both top bits set and would otherwise be taken for a
    // built-in texture with index 0x3FFFFFFF.
    if (id == -1)
        return "<noninit>";
    const std::uint32_t tag = static_cast<std::uint32_t>(id) & kPropertyTagMask;
    const int index = static_cast<int>(static_cast<std::uint32_t>(id) & kPropertyIndexMask);
    if (tag == kPropertyTagBuiltinVector)
        return GetBuiltinVectorName(index);
    if (tag == kPropertyTagBuiltinMatrix)
        return GetBuiltinMatrixName(index);
    if (tag == kPropertyTagBuiltinTexture)
        return GetBuiltinTextureName(index);
    // Only tag 0 gets this far, so the id is not negative and the cast keeps its value.
    if (s_Registry != nullptr && static_cast<std::size_t>(id) < s_Registry->userNames.size())
        return s_Registry->userNames[static_cast<std::size_t>(id)];
    return "<noninit>";
}

std::int32_t GetPropertyNameID(const char* name)
{
    if (s_Registry != nullptr)
    {
        const auto found = s_Registry->ids.find(name);
        if (found != s_Registry->ids.end())
            return found->second;
    }
    // Stays -1 when there is no registry; the name is then not registered, and a caller has to ask
    // again after Create.
    std::int32_t id = -1;
    FastPropertyName::Init(&id, name);
    // Without a registry the local would be queued and then dangle.
    if (s_Registry == nullptr)
        PendingNames().pop_back();
    return id;
}

std::uint32_t PropertyNameHash(const char* name)
{
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(name), static_cast<uInt>(std::strlen(name)));
    // Drops the top four bits: the bytes "123456789" have CRC 0xCBF43926 and give 0x0BF43926.
    // Different names can share a hash.
    return static_cast<std::uint32_t>(crc) & 0x0FFFFFFFu;
}

std::int32_t FindPropertyIDByHash(std::uint32_t hash)
{
    std::int32_t result = -1;
    if (s_Registry == nullptr)
        return result;
    // Rehashes each registered name on every call, so the cost grows with the registry. There is
    // no early exit, which is why the last match in byte order wins a collision.
    for (const auto& entry : s_Registry->ids)
    {
        if (PropertyNameHash(entry.first) == hash)
            result = entry.second;
    }
    return result;
}

void PropertyNameRegistry::Create()
{
    if (s_Registry != nullptr)
        return;
    // Comes before the replay because RegisterNew consults the built-in names to choose a tag.
    InitBuiltinShaderParamNames();
    s_Registry = new Registry();
    std::vector<QueuedName> pending;
    // Empties the shared queue into a local one. The registry already exists here, so Init
    // resolves each entry at once instead of queuing it again; a name queued twice gets the same
    // id both times.
    pending.swap(PendingNames());
    for (const QueuedName& queued : pending)
        FastPropertyName::Init(queued.id, queued.name);
}

void PropertyNameRegistry::Destroy()
{
    if (s_Registry == nullptr)
        return;
    // Freeing through ids alone is enough, since userNames holds the same pointers. Ids already
    // stored by callers are not reset.
    for (const auto& entry : s_Registry->ids)
        MemoryFree(const_cast<char*>(entry.first), kMemShader);
    delete s_Registry;
    s_Registry = nullptr;
    CleanupBuiltinShaderParamNames();
}

bool PropertyNameRegistry::Exists()
{
    return s_Registry != nullptr;
}

int PropertyNameRegistry::GetUserPropertyCount()
{
    return s_Registry != nullptr ? s_Registry->nextUserIndex : 0;
}
