// The single owner of real-time GI: the IEnlighten module, the kit's update
// manager and its worker threads, the GI data of the open scenes, and the
// kit's systems and probe sets kept equal to what that data and the scene's
// light probes call for (only the differences of sorted hash sets are added
// and removed).
//
// Main thread. The kit runs its commands and solves on its own threads; the
// manager flushes the update manager before it frees or resizes anything
// they may read (the probe output buffer, unloaded data, removed systems).
#pragma once

#include "Platform/Enlighten/GeoCore.h"
#include "Platform/Enlighten/UpdateManager.h"
#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Strings/Hash128.h"
#include "Runtime/Core/Callbacks/IEnlighten.h"
#include "Runtime/Lighting/LightProbes/LightProbes.h"
#include "Runtime/Lighting/RealtimeGI/Atlas/AtlasedSystem.h"
#include "Runtime/Lighting/RealtimeGI/CubemapTextures/GICubemapTextures.h"
#include "Runtime/Lighting/RealtimeGI/GIDataStore.h"
#include "Runtime/Lighting/RealtimeGI/HashSet.h"

#include <cstdint>
#include <map>
#include <string>

class HLRTThreadGroup;
class ImageReference;

// The falloff table every GI light handed to the kit points at.
struct LightAttenuationTable
{
    float values[Enlighten::kFalloffTableSize];
};

// The GI parameters in the order the kit's record holds them.
struct GIParameters
{
    std::uint32_t maxQueuedUpdates = 1;
    float indirectOutputScale = 1.0f;
    float bounceScale = 0.9f;
    float reserved075 = 0.75f;
    float temporalCoherenceThreshold = 1.0f;
    float reserved00625 = 0.0625f;
    float reserved1 = 1.0f;
    bool flags[6] = {false, false, true, true, true, false};
};

// An entry of the current system or probe-set set: the data's hash (the key),
// then the kit object's identifier.
struct GIHashAndId
{
    Hash128 hash;
    Geo::GeoGuid id;
};

// An entry of the current light set: the light's hash (the key), then its
// instance ID.
struct GILightHashAndId
{
    Hash128 hash;
    std::int32_t instanceID;
};

// The probe output buffer as the light probes read it: 12 floats per probe,
// the L1 harmonics of red, green and blue (constant, x, y, z).
class GIProbeOutput : public LightProbesRealtimeData
{
public:
    GIProbeOutput() : m_Values(kMemDynamicArray) {}
    int GetRecordCount() const override
    {
        return int(m_Values.size() / Enlighten::kProbeOutputFloats);
    }
    void AddRecord(int index, float weight, SphericalHarmonicsL2& output) const override;
    // Zeroed records.
    void Resize(std::size_t probes);
    float* Record(std::size_t probe)
    {
        return m_Values.data() + probe * Enlighten::kProbeOutputFloats;
    }

private:
    dynamic_array<float> m_Values;
};

class EnlightenRuntimeManager : public IEnlighten
{
public:
    EnlightenRuntimeManager();
    ~EnlightenRuntimeManager() override;
    EnlightenRuntimeManager(const EnlightenRuntimeManager&) = delete;
    EnlightenRuntimeManager& operator=(const EnlightenRuntimeManager&) = delete;

    // The per-frame GI step of the player loop: the registered manager's
    // UpdateFrame.
    static void Update();
    // Hands the kit what changed, starts its update, uploads the atlases the
    // workers wrote and frees unused atlas records. Skipped whole while the
    // kit has as many solves outstanding as it may.
    void UpdateFrame();
    void RenderPendingSystemAlbedo();
    bool RenderSystemAlbedoAndEmission(const Geo::GeoGuid& id, bool emissionOn, bool bakedOff);
    bool IssueAlbedoUpdate(const Geo::GeoGuid& id);
    void UpdateLights();

    // The environment: captured and handed over when its hash changed.
    void RefreshEnvironmentLighting();
    // Fills the resolution^2 x 6 texels of four floats, face after face
    // (+X, -X, +Y, -Y, +Z, -Z).
    bool CaptureEnvironment(int resolution, float* buffer);
    // One face from an 8-bit (ARGB32) or float (ARGBFloat) image of
    // resolution x resolution, linearised and times the linearised
    // intensity; other formats leave the face as it was.
    static void ConvertEnvironmentFace(float* buffer, int resolution, float intensity,
                                       const ImageReference& image, int face);

    // The interface, in its slot order.
    bool WriteRendererEmissionColor(Object& renderer, const ColorRGBAf& emission) override;
    bool QueueRendererSystemForAlbedo(std::int32_t rendererInstanceID) override;
    void LoadSceneGIData(int sceneHandle) override;
    void UpdateGIData(const std::string& dataPath) override;
    void QueueAllSystemsForAlbedo() override;

    // Processors times the usage percent (clamped to 0..100), truncated,
    // at most the processors, and 1 below 2.
    static std::uint32_t ComputeWorkerCount(int processors, int usagePercent);
    // From the processor count read at construction and the lightmap
    // settings' usage (25 without them).
    std::uint32_t GetWantedWorkerCount() const;
    // Removes every system and probe set keeping their data, replaces the
    // update manager and its thread group, pushes the parameters and adds
    // everything the data store holds again.
    void CreateUpdateManager();
    // Hands the parameters to the kit when forced or when the lightmap
    // settings' scales changed.
    void PushGIParameters(bool forced);
    // Built on first use, kept until the manager goes.
    const LightAttenuationTable& GetLightAttenuationTable();

    // Loading the wanted data the store lacks.
    void LoadSystemData(const std::string& dataPath, HashSet<Hash128>& wanted);
    void LoadProbeSetData(const std::string& dataPath, HashSet<Hash128>& wanted);
    // Brings the kit in line with the wanted set; with unload, the data of
    // what was removed goes too (after a flush).
    void UpdateSystems(HashSet<Hash128>& wanted, bool unload);
    void UpdateProbeSets(HashSet<Hash128>& wanted, bool unload, LightProbes* probes);
    void RemoveAllSystemsAndProbeSets(bool unload);

    std::uint32_t GetWorkerCount() const { return m_WorkerCount; }
    HLRTManager* GetUpdateManager() const { return m_UpdateManager; }
    GIDataStore& GetDataStore() { return m_DataStore; }
    const GIParameters& GetGIParameters() const { return m_Parameters; }
    HashSet<GIHashAndId>& GetCurrentSystems() { return m_CurrentSystems; }
    HashSet<GIHashAndId>& GetCurrentProbeSets() { return m_CurrentProbeSets; }
    const dynamic_array<Geo::GeoGuid>& GetPendingMaterials() const { return m_PendingMaterials; }
    std::size_t GetProbeOutputLength() const { return std::size_t(m_ProbeOutput.GetRecordCount()); }
    const LightProbesRealtimeData* GetProbeOutput() const { return &m_ProbeOutput; }
    const Hash128& GetLastEnvironmentHash() const { return m_LastEnvironmentHash; }
    const dynamic_array<Geo::GeoGuid>& GetPendingAlbedo() const { return m_PendingAlbedo; }
    HashSet<GILightHashAndId>& GetCurrentLights() { return m_CurrentLights; }
    std::uint32_t GetAlbedoCounter() const { return m_AlbedoCounter; }
    std::uint32_t GetTextureCounter() const { return m_AtlasRecords.GetTextureCounter(); }
    AtlasTextureRecords& GetAtlasRecords() { return m_AtlasRecords; }
    const float* GetEnvironmentBuffer() const { return m_EnvironmentBuffer; }
    static constexpr int kEnvironmentResolution = 8;

private:
    void AddPendingMaterial(const Geo::GeoGuid& id);
    void AddPendingAlbedo(const Geo::GeoGuid& id);
    void FreeEnvironmentBuffer();
    // Returns once no solve is queued or running.
    void WaitForSolves();
    void SetAllUpdateCounters();
    void ReleaseUpdateManager();
    // Where the atlased systems find their place: the current settings'.
    void RefreshSceneMapping();

    dynamic_array<Geo::GeoGuid> m_PendingMaterials;
    dynamic_array<Geo::GeoGuid> m_PendingAlbedo;
    GIDataStore m_DataStore;
    std::uint32_t m_WorkerCount = 0;
    HLRTManager* m_UpdateManager = nullptr;
    HLRTThreadGroup* m_ThreadGroup = nullptr;
    GIParameters m_Parameters;
    OrvixGPUTextureAllocator m_TextureAllocator;
    std::map<Geo::GeoGuid, Hash128> m_RadiosityHashes;
    std::map<Geo::GeoGuid, Enlighten::CpuSystem*> m_Systems;
    AtlasTextureRecords m_AtlasRecords;
    std::map<Geo::GeoGuid, Enlighten::ProbeSet*> m_ProbeSets;
    HashSet<GIHashAndId> m_CurrentSystems;
    HashSet<GIHashAndId> m_CurrentProbeSets;
    GIProbeOutput m_ProbeOutput;
    LightProbes* m_AttachedProbes = nullptr;
    Hash128 m_LastEnvironmentHash;
    float* m_EnvironmentBuffer = nullptr;
    std::size_t m_EnvironmentBufferSize = 0;
    HashSet<GILightHashAndId> m_CurrentLights;
    std::uint32_t m_AlbedoCounter = 0;
    Geo::GeoGuid m_EnvironmentId{0, 8};
    int m_ProcessorCount;
    LightAttenuationTable* m_AttenuationTable = nullptr;
    // What the atlased systems read of this manager, installed for its life.
    GIAtlasContext m_AtlasContext;
};

// The view matrix of an environment cube face (+X, -X, +Y, -Y, +Z, -Z): the
// face's three axes as its rows, no translation; identity outside 0..5.
Matrix4x4f GetEnvironmentFaceView(int face);

// The scene's folder, "GI", then its name without extension: Levels/Race
// gives Levels/GI/Race.
std::string GetSceneGIDataPath(const std::string& scenePath);

// The module: the kit allocator, the manager as the IEnlighten module, its
// clean-up and the per-frame hook. Set up at start-up by the registrar entry
// RegisterEnlightenModule makes.
void RegisterEnlightenModule();
void InitializeEnlightenModule();
void CleanupEnlightenModule();
EnlightenRuntimeManager* GetEnlightenRuntimeManager();
bool IsRealtimeGIPresent();
