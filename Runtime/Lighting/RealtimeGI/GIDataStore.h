// The GI data store: the precomputed data of every radiosity system and
// light-probe set the real-time GI has loaded, read by hash from the scene's
// GI folder, kept in one entry per hash, with the sets of hashes that are
// loaded and those completed since the last commit. Also the readers of each
// file kind and the engine's own radiosity normal texture format.
//
// Main thread. Entries the kit's workers may read are released only after
// the caller flushed the update manager.
#pragma once

#include "Platform/Enlighten/GeoData.h"
#include "Runtime/Base/Strings/Hash128.h"
#include "Runtime/Lighting/RealtimeGI/GIDataFiles.h"
#include "Runtime/Lighting/RealtimeGI/HashSet.h"

#include <cstdint>
#include <map>
#include <string>

class OrvixGeoStream;

// One block from the kit's allocator: this header, then the texels.
struct RadiosityNormalTexture
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t* texels = nullptr; // width x height, rows one after another
};
// Width, height (int32 each), then the texels. Null on a short read, and
// before anything is allocated for a negative side, a texel count past
// 2^31 - 1 or more texels than the stream's file holds.
RadiosityNormalTexture* ReadRadiosityNormalTexture(OrvixGeoStream& stream);
// Null does nothing.
void ReleaseRadiosityNormalTexture(RadiosityNormalTexture* texture);

// Reads the kind's file of the hash below the data path. False, when the file
// opens but its reader gives null, with "Failed reading from: '%s'."; the
// out pointer is set only on success. The file is closed in every case.
bool ReadGIDataFile(Enlighten::InputWorkspace*& out, const std::string& dataPath,
                    const Hash128& hash);
bool ReadGIDataFile(Enlighten::ClusteredVisibility*& out, const std::string& dataPath,
                    const Hash128& hash);
bool ReadGIDataFile(Enlighten::RadiosityCore*& out, const std::string& dataPath,
                    const Hash128& hash);
bool ReadGIDataFile(Enlighten::TextureAlbedoWorkspace*& out, const std::string& dataPath,
                    const Hash128& hash);
bool ReadGIDataFile(Enlighten::ProbeSetCore*& out, const std::string& dataPath,
                    const Hash128& hash);
bool ReadGIDataFile(RadiosityNormalTexture*& out, const std::string& dataPath, const Hash128& hash);
bool ReadGIDataFile(GIDataGrid*& out, const std::string& dataPath, const Hash128& hash);

// What the store holds of one radiosity system; every pointer null until
// loaded. Owns what it points at; Release frees it.
struct RadiosityData
{
    Enlighten::InputWorkspace* inputWorkspace = nullptr;
    Enlighten::ClusteredVisibility* visibility = nullptr;
    Enlighten::RadiosityCore* systemCore = nullptr;
    Enlighten::TextureAlbedoWorkspace* albedoWorkspace = nullptr;
    RadiosityNormalTexture* normalTexture = nullptr;
    GIDataGrid* ecmGrid = nullptr;
    // Images of the core's albedo size, four floats (RGBA) a texel as the
    // kit's solver and material update read them, from the kit's allocator.
    float* albedoBuffer = nullptr;
    float* emissiveBuffer = nullptr;

    // The buffer, allocating (zeroed) both when the asked one is missing;
    // null without a system core or when memory is refused.
    float* GetAlbedoBuffer();
    float* GetEmissiveBuffer();
    // False without a system core.
    bool GetAlbedoSize(std::uint32_t& outWidth, std::uint32_t& outHeight) const;
    // Frees everything, in the order the kit's data refer to each other.
    void Release();

private:
    bool AllocateBuffers();
};

class GIDataStore
{
public:
    GIDataStore() = default;
    ~GIDataStore();
    GIDataStore(const GIDataStore&) = delete;
    GIDataStore& operator=(const GIDataStore&) = delete;

    // One kind each, kept in the hash's entry (made when missing). A kind
    // loaded again replaces, and frees, the one the entry held.
    bool LoadInputWorkspace(const std::string& dataPath, const Hash128& hash);
    bool LoadVisibilityData(const std::string& dataPath, const Hash128& hash);
    bool LoadAlbedoWorkspace(const std::string& dataPath, const Hash128& hash);
    // The core, then the radiosity normal texture and the "ecm" grid; all
    // three make the hash pending. A failed core changes nothing; a failed
    // texture or grid unloads the whole system.
    bool LoadSystemCore(const std::string& dataPath, const Hash128& hash);
    bool LoadProbeSetCore(const std::string& dataPath, const Hash128& hash);

    // The pending hashes of systems and probe sets become loaded.
    void CommitPending();
    // Releases the entry and forgets the hash (loaded and pending).
    void UnloadSystem(const Hash128& hash);
    void UnloadProbeSet(const Hash128& hash);
    // Unloads every loaded hash the wanted set lacks.
    void UnloadUnwantedSystems(HashSet<Hash128>& wanted);
    void UnloadUnwantedProbeSets(HashSet<Hash128>& wanted);

    RadiosityData* FindSystemData(const Hash128& hash);
    Enlighten::ProbeSetCore* FindProbeSetData(const Hash128& hash);
    HashSet<Hash128>& GetLoadedSystems() { return m_LoadedSystems; }
    HashSet<Hash128>& GetPendingSystems() { return m_PendingSystems; }
    HashSet<Hash128>& GetLoadedProbeSets() { return m_LoadedProbeSets; }
    HashSet<Hash128>& GetPendingProbeSets() { return m_PendingProbeSets; }
    std::size_t GetSystemEntryCount() const { return m_Systems.size(); }

private:
    template <class T>
    bool LoadKind(T* RadiosityData::*member, const std::string& dataPath, const Hash128& hash);
    // Unloads, one by one, the hashes of `loaded` that `wanted` lacks.
    void UnloadUnwanted(HashSet<Hash128>& loaded, HashSet<Hash128>& wanted,
                        void (GIDataStore::*unload)(const Hash128&));

    HashSet<Hash128> m_LoadedSystems;
    HashSet<Hash128> m_PendingSystems;
    std::map<Hash128, RadiosityData> m_Systems;
    HashSet<Hash128> m_LoadedProbeSets;
    HashSet<Hash128> m_PendingProbeSets;
    std::map<Hash128, Enlighten::ProbeSetCore*> m_ProbeSets;
};
