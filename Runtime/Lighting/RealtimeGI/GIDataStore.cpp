/*
 * Reads precomputed GI blocks from their files, keeps them in entries by hash and frees them. The
 * pointer type selects a ReadGIDataFile overload, which hands its file extension and reader to
 * ReadGIKindFile; for the system kinds LoadKind then puts the block into the entry. Finished
 * hashes wait in the pending sets until CommitPending adds them to the loaded sets. The
 * UnloadUnwanted calls look at the loaded sets only, so a new hash has to be committed before they
 * can drop it.
 */
#include "Runtime/Lighting/RealtimeGI/GIDataStore.h"

#include "Platform/Enlighten/CpuSystem.h"
#include "Platform/Enlighten/GeoCore.h"
#include "Runtime/Base/Files/Accessor/FileAccessor.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Lighting/RealtimeGI/OrvixGeoStream.h"

#include <cstring>
#include <limits>
#include <new>

namespace
{
// Opens the kind's file (the platform suffix added to the kinds whose
// content depends on it) and runs the reader over it.
template <class T, class Read>
bool ReadGIKindFile(T*& out, const std::string& dataPath, const Hash128& hash, const char* kind,
                    bool platformSpecific, Read read)
{
    // With the platform suffix, "iws" becomes "iws.neo"; the kinds without it use the bare
    // extension.
    std::string extension = kind;
    if (platformSpecific)
        extension = extension + "." + GetGIPlatformName(-1);
    const std::string name = MakeGIDataFileName(hash, extension.c_str());
    FileAccessor file;
    if (!OpenGIDataFile(file, dataPath, name))
        return false;
    // Read into a local first, so the caller's pointer keeps its value on every failure.
    T* object = nullptr;
    {
        // The inner scope ends the stream's life before the file it reads from is closed.
        OrvixGeoStream stream(file);
        object = read(stream);
    }
    file.Close();
    if (object == nullptr)
    {
        const std::string message = FormatString("Failed reading from: '%s'.\n", name.c_str());
        ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, 0);
        return false;
    }
    out = object;
    return true;
}

// These overloads let ReleaseAndClear and LoadKind free a block by its pointer type. The blocks
// come from different allocators, so a new kind needs its own overload with the matching release
// call. Probe set cores have none, because they are kept in a map of their own and released
// directly.
void ReleaseGIData(Enlighten::InputWorkspace* block)
{
    Enlighten::ReleaseInputWorkspace(block);
}
void ReleaseGIData(Enlighten::ClusteredVisibility* block)
{
    Enlighten::ReleaseClusteredVisibility(block);
}
void ReleaseGIData(Enlighten::RadiosityCore* block)
{
    Enlighten::ReleaseRadiosityCore(block);
}
void ReleaseGIData(Enlighten::TextureAlbedoWorkspace* block)
{
    Enlighten::ReleaseTextureAlbedoWorkspace(block);
}
void ReleaseGIData(RadiosityNormalTexture* block)
{
    ReleaseRadiosityNormalTexture(block);
}
void ReleaseGIData(GIDataGrid* block)
{
    DestroyGIDataGrid(block);
}
void ReleaseGIData(float* buffer)
{
    Geo::GeoFree(buffer);
}

template <class T> void ReleaseAndClear(T*& pointer)
{
    // Clearing the pointer keeps a freed block from being handed out or freed again when the entry
    // is used or released later.
    ReleaseGIData(pointer);
    pointer = nullptr;
}
} // namespace

RadiosityNormalTexture* ReadRadiosityNormalTexture(OrvixGeoStream& stream)
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (stream.ReadElements(&width, 4, 1) < 1 || stream.ReadElements(&height, 4, 1) < 1)
        return nullptr;
    // Outside data: sizes the file cannot back are refused before allocating.
    const std::int64_t count = std::int64_t(width) * height;
    // The bytes needed are checked against what is left in the file: 64 x 32 texels need 8192
    // bytes. Both sides are tested for a negative value, and a zero side passes, giving a block
    // with no texels.
    if (width < 0 || height < 0 || count > std::numeric_limits<std::int32_t>::max() ||
        std::uint64_t(count) * 4 > stream.GetRemainingBytes())
        return nullptr;
    // Header and texels share one allocation, so 64 x 32 asks for the header size plus 8192 bytes.
    void* block = Geo::GeoAlloc(sizeof(RadiosityNormalTexture) + std::size_t(count) * 4);
    if (block == nullptr)
        return nullptr;
    auto* texture = new (block) RadiosityNormalTexture;
    texture->width = width;
    texture->height = height;
    // The texels start right behind the header inside the same block; they must never be freed on
    // their own.
    texture->texels = reinterpret_cast<std::uint32_t*>(texture + 1);
    if (stream.ReadElements(texture->texels, 4, std::size_t(count)) != std::size_t(count))
    {
        ReleaseRadiosityNormalTexture(texture);
        return nullptr;
    }
    return texture;
}

void ReleaseRadiosityNormalTexture(RadiosityNormalTexture* texture)
{
    if (texture == nullptr)
        return;
    // The header was built in place, so its destructor is called by hand before the whole block
    // goes back to the kit's allocator.
    texture->~RadiosityNormalTexture();
    Geo::GeoFree(texture);
}

bool ReadGIDataFile(Enlighten::InputWorkspace*& out, const std::string& dataPath,
                    const Hash128& hash)
{
    // The true asks for the platform suffix, as it does for "rsc" and "rpc"; "vis", "taw", "rnt"
    // and "ecm" files go without it.
    return ReadGIKindFile(out, dataPath, hash, "iws", true,
                          [](OrvixGeoStream& s) { return Enlighten::ReadInputWorkspace(s); });
}

bool ReadGIDataFile(Enlighten::ClusteredVisibility*& out, const std::string& dataPath,
                    const Hash128& hash)
{
    return ReadGIKindFile(out, dataPath, hash, "vis", false,
                          [](OrvixGeoStream& s) { return Enlighten::ReadClusteredVisibility(s); });
}

bool ReadGIDataFile(Enlighten::RadiosityCore*& out, const std::string& dataPath,
                    const Hash128& hash)
{
    return ReadGIKindFile(out, dataPath, hash, "rsc", true,
                          [](OrvixGeoStream& s) { return Enlighten::ReadRadiosityCore(s); });
}

bool ReadGIDataFile(Enlighten::TextureAlbedoWorkspace*& out, const std::string& dataPath,
                    const Hash128& hash)
{
    return ReadGIKindFile(out, dataPath, hash, "taw", false,
                          [](OrvixGeoStream& s)
                          { return Enlighten::ReadTextureAlbedoWorkspace(s); });
}

bool ReadGIDataFile(Enlighten::ProbeSetCore*& out, const std::string& dataPath, const Hash128& hash)
{
    return ReadGIKindFile(out, dataPath, hash, "rpc", true,
                          [](OrvixGeoStream& s) { return Enlighten::ReadProbeSetCore(s); });
}

bool ReadGIDataFile(RadiosityNormalTexture*& out, const std::string& dataPath, const Hash128& hash)
{
    return ReadGIKindFile(out, dataPath, hash, "rnt", false,
                          [](OrvixGeoStream& s) { return ReadRadiosityNormalTexture(s); });
}

bool ReadGIDataFile(GIDataGrid*& out, const std::string& dataPath, const Hash128& hash)
{
    return ReadGIKindFile(out, dataPath, hash, "ecm", false,
                          [](OrvixGeoStream& s) -> GIDataGrid*
                          {
                              // Starts as an empty 0 x 0 grid, because the sides are known only
                              // once the file is read; ReadGIDataGrid then allocates the values. A
                              // file whose sides multiply to 0 or less counts as read and yields
                              // this empty grid, while a failed read destroys it here.
                              GIDataGrid* grid = CreateGIDataGrid(0, 0);
                              if (grid != nullptr && !ReadGIDataGrid(*grid, s))
                              {
                                  DestroyGIDataGrid(grid);
                                  grid = nullptr;
                              }
                              return grid;
                          });
}

bool RadiosityData::AllocateBuffers()
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!GetAlbedoSize(width, height))
        return false;
    // Both buffers are replaced even if only one was missing, so they always match in size.
    // Pointers taken earlier from either getter are no longer valid after this.
    ReleaseAndClear(albedoBuffer);
    ReleaseAndClear(emissiveBuffer);
    // Sixteen bytes a texel: an albedo size of 64 x 64 gives 65536 bytes for each buffer.
    const std::size_t bytes = std::size_t(width) * height * 4 * sizeof(float);
    albedoBuffer = static_cast<float*>(Geo::GeoAlloc(bytes));
    emissiveBuffer = static_cast<float*>(Geo::GeoAlloc(bytes));
    // If one allocation is refused the other is given back too, so the entry never keeps just one
    // of the pair and a later call can try again.
    if (albedoBuffer == nullptr || emissiveBuffer == nullptr)
    {
        ReleaseAndClear(albedoBuffer);
        ReleaseAndClear(emissiveBuffer);
        return false;
    }
    std::memset(albedoBuffer, 0, bytes);
    std::memset(emissiveBuffer, 0, bytes);
    return true;
}

float* RadiosityData::GetAlbedoBuffer()
{
    if (albedoBuffer == nullptr && !AllocateBuffers())
        return nullptr;
    return albedoBuffer;
}

float* RadiosityData::GetEmissiveBuffer()
{
    if (emissiveBuffer == nullptr && !AllocateBuffers())
        return nullptr;
    return emissiveBuffer;
}

bool RadiosityData::GetAlbedoSize(std::uint32_t& outWidth, std::uint32_t& outHeight) const
{
    // The size comes from the core, so no buffer can be made before the system core is loaded.
    if (systemCore == nullptr)
        return false;
    Enlighten::GetTextureAlbedoSize(*systemCore, outWidth, outHeight);
    return true;
}

void RadiosityData::Release()
{
    ReleaseAndClear(inputWorkspace);
    ReleaseAndClear(visibility);
    ReleaseAndClear(systemCore);
    ReleaseAndClear(albedoWorkspace);
    ReleaseAndClear(normalTexture);
    ReleaseAndClear(ecmGrid);
    ReleaseAndClear(albedoBuffer);
    ReleaseAndClear(emissiveBuffer);
}

GIDataStore::~GIDataStore()
{
    // RadiosityData has no destructor that frees its blocks, and the probe set map holds plain
    // pointers, so both maps have to be walked before they are destroyed.
    for (auto& [hash, data] : m_Systems)
        data.Release();
    for (auto& [hash, core] : m_ProbeSets)
        Enlighten::ReleaseProbeSetCore(core);
}

template <class T>
bool GIDataStore::LoadKind(T* RadiosityData::*member, const std::string& dataPath,
                           const Hash128& hash)
{
    // The file is read before the entry is touched: a failed read neither adds an empty entry nor
    // loses the block already held.
    T* object = nullptr;
    if (!ReadGIDataFile(object, dataPath, hash))
        return false;
    // A kind read again (a retried system) replaces the one held, never leaks it.
    T*& slot = m_Systems[hash].*member;
    // The old block is freed at once, so reloading a hash needs the update manager flushed
    // beforehand, just as unloading does.
    ReleaseGIData(slot);
    slot = object;
    return true;
}

bool GIDataStore::LoadInputWorkspace(const std::string& dataPath, const Hash128& hash)
{
    return LoadKind(&RadiosityData::inputWorkspace, dataPath, hash);
}

bool GIDataStore::LoadVisibilityData(const std::string& dataPath, const Hash128& hash)
{
    return LoadKind(&RadiosityData::visibility, dataPath, hash);
}

bool GIDataStore::LoadAlbedoWorkspace(const std::string& dataPath, const Hash128& hash)
{
    return LoadKind(&RadiosityData::albedoWorkspace, dataPath, hash);
}

bool GIDataStore::LoadSystemCore(const std::string& dataPath, const Hash128& hash)
{
    if (!LoadKind(&RadiosityData::systemCore, dataPath, hash))
        return false;
    // The second read is skipped when the first fails. Either failure unloads the whole entry,
    // including an input workspace, visibility or albedo workspace loaded earlier under this hash,
    // so these must be loaded again on a retry.
    if (LoadKind(&RadiosityData::normalTexture, dataPath, hash) &&
        LoadKind(&RadiosityData::ecmGrid, dataPath, hash))
    {
        m_PendingSystems.Add(hash);
        return true;
    }
    // No half-loaded system stays behind.
    UnloadSystem(hash);
    return false;
}

bool GIDataStore::LoadProbeSetCore(const std::string& dataPath, const Hash128& hash)
{
    Enlighten::ProbeSetCore* core = nullptr;
    if (!ReadGIDataFile(core, dataPath, hash))
        return false;
    // A new hash gets a null slot here. Since the read has already succeeded, a failed reload
    // leaves the earlier core in place.
    Enlighten::ProbeSetCore*& slot = m_ProbeSets[hash];
    Enlighten::ReleaseProbeSetCore(slot);
    slot = core;
    m_PendingProbeSets.Add(hash);
    return true;
}

void GIDataStore::CommitPending()
{
    // Until this runs, the pending sets show exactly which hashes were completed, and not
    // unloaded, since the last commit.
    m_LoadedSystems.AppendAll(m_PendingSystems);
    m_PendingSystems.Clear();
    m_LoadedProbeSets.AppendAll(m_PendingProbeSets);
    m_PendingProbeSets.Clear();
}

void GIDataStore::UnloadSystem(const Hash128& hash)
{
    // A hash without an entry is not an error; it is still removed from both sets, so neither can
    // name a system whose data is gone.
    auto found = m_Systems.find(hash);
    if (found != m_Systems.end())
    {
        found->second.Release();
        m_Systems.erase(found);
    }
    m_LoadedSystems.Remove(hash);
    m_PendingSystems.Remove(hash);
}

void GIDataStore::UnloadProbeSet(const Hash128& hash)
{
    auto found = m_ProbeSets.find(hash);
    if (found != m_ProbeSets.end())
    {
        // The map holds only the pointer, so the core must be released before its entry is erased.
        Enlighten::ReleaseProbeSetCore(found->second);
        m_ProbeSets.erase(found);
    }
    m_LoadedProbeSets.Remove(hash);
    m_PendingProbeSets.Remove(hash);
}

void GIDataStore::UnloadUnwanted(HashSet<Hash128>& loaded, HashSet<Hash128>& wanted,
                                 void (GIDataStore::*unload)(const Hash128&))
{
    // The hashes to drop are gathered in a separate array because each unload removes its hash
    // from `loaded`, which must not change while it is being walked. With hashes 1 and 2 loaded
    // and 2 and 3 wanted, 1 is unloaded; 3 lands in `added`, which is ignored here, as loading is
    // left to the Load methods.
    dynamic_array<Hash128> added(kMemTempAlloc);
    dynamic_array<Hash128> removed(kMemTempAlloc);
    if (CompareHashSets(loaded, wanted, added, removed) == 0)
        return;
    for (const Hash128& hash : removed)
        (this->*unload)(hash);
}

void GIDataStore::UnloadUnwantedSystems(HashSet<Hash128>& wanted)
{
    // Systems that are still pending are not compared, so they survive this call even when
    // unwanted.
    UnloadUnwanted(m_LoadedSystems, wanted, &GIDataStore::UnloadSystem);
}

void GIDataStore::UnloadUnwantedProbeSets(HashSet<Hash128>& wanted)
{
    UnloadUnwanted(m_LoadedProbeSets, wanted, &GIDataStore::UnloadProbeSet);
}

RadiosityData* GIDataStore::FindSystemData(const Hash128& hash)
{
    // The returned address stays good while other systems are loaded or unloaded, since std::map
    // does not move its elements; it ends when this hash is unloaded.
    auto found = m_Systems.find(hash);
    return found != m_Systems.end() ? &found->second : nullptr;
}

Enlighten::ProbeSetCore* GIDataStore::FindProbeSetData(const Hash128& hash)
{
    // Returns the stored core itself, not the slot's address, so a caller holding it across a
    // reload of the same hash would keep a released core.
    auto found = m_ProbeSets.find(hash);
    return found != m_ProbeSets.end() ? found->second : nullptr;
}
