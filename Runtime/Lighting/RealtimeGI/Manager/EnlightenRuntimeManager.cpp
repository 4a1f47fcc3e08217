/*
 * Owns the real-time GI at run time: the kit's update manager and worker threads, the loaded
 * systems and probe sets, and the probe output buffer. Loading a scene's GI data drives most of
 * it: the wanted hashes are collected, data is loaded and committed, unwanted objects leave the
 * kit, and the rest is registered with it. The kit's objects point into memory held here, so each
 * step that frees or moves memory first queues removals and flushes them. One manager exists
 * between module start-up and clean-up, reached through a file-level pointer that the player loop
 * hook also uses.
 */
#include "Runtime/Lighting/RealtimeGI/Manager/EnlightenRuntimeManager.h"

#include "Platform/UIKit/DeviceInfo.h"
#include "Runtime/Base/Files/Paths/PathUtilities.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/SphericalHarmonics/SphericalHarmonicsL2.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/Lighting/LightmapSettings/LightmapSettings.h"
#include "Runtime/Lighting/RealtimeGI/Workers/GIWorkers.h"
#include "Runtime/Services/SceneManager/LoadedLevelState.h"
#include "Runtime/Textures/LightAttenuation/LightAttenuation.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
Geo::AnsiAllocator* s_KitAllocator = nullptr;
EnlightenRuntimeManager* s_Manager = nullptr;

// Pairs with DeleteGI: both use the same memory label, so an object made here must be freed there
// and not with plain delete.
template <class T> T* NewGI()
{
    return new (MemoryAllocate(sizeof(T), kMemGI, alignof(T), __FILE__, __LINE__)) T();
}
template <class T> void DeleteGI(T* object)
{
    if (object == nullptr)
        return;
    object->~T();
    MemoryFree(object, kMemGI);
}

void ReportGIError(const std::string& message)
{
    ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, 0);
}

Geo::GeoGuid ToGuid(const Hash128& hash)
{
    return Geo::GeoGuid::FromBytes(hash.bytes);
}

// The pending lists are sorted sets.
void InsertSortedId(dynamic_array<Geo::GeoGuid>& ids, const Geo::GeoGuid& id)
{
    auto* at = std::lower_bound(ids.begin(), ids.end(), id);
    if (at != ids.end() && *at == id)
        return;
    // The index is taken before push_back, which may move the array and leave the iterator
    // dangling. Adding 4 to {2, 5, 9} finds index 1, appends to get {2, 5, 9, 4}, and the rotation
    // gives {2, 4, 5, 9}.
    const std::size_t index = std::size_t(at - ids.begin());
    ids.push_back(id);
    std::rotate(ids.begin() + index, ids.end() - 1, ids.end());
}

// Adapts the initialiser to the registrar's callback signature; the argument is unused.
void RunModuleInitializer(void*)
{
    InitializeEnlightenModule();
}
} // namespace

// ---------------------------------------------------------------------------
// The probe output as the light probes read it.

void GIProbeOutput::AddRecord(int index, float weight, SphericalHarmonicsL2& output) const
{
    // An index outside the buffer adds nothing and leaves the output as it was.
    if (index < 0 || index >= GetRecordCount())
        return;
    // Records lie back to back, and the first twelve floats of each are three groups of four, one
    // per vector handed on.
    const float* r = m_Values.data() + std::size_t(index) * Enlighten::kProbeOutputFloats;
    output.AddWeightedL1(Vector4f(r[0], r[1], r[2], r[3]), Vector4f(r[4], r[5], r[6], r[7]),
                         Vector4f(r[8], r[9], r[10], r[11]), weight);
}

// The old values are dropped, not carried over, and the new ones start at zero. The storage may
// move, so nothing may still be writing to it when this is called.
void GIProbeOutput::Resize(std::size_t probes)
{
    m_Values.clear_dealloc();
    m_Values.resize(probes * Enlighten::kProbeOutputFloats, 0.0f);
}

// ---------------------------------------------------------------------------
// Life cycle.

EnlightenRuntimeManager::EnlightenRuntimeManager()
    : m_PendingMaterials(kMemGI), m_PendingAlbedo(kMemGI), m_ProcessorCount(QueryProcessorCount())
{
    // The atlas context only borrows these members, and its address is published globally, so the
    // destructor has to withdraw it.
    m_AtlasContext.dataStore = &m_DataStore;
    m_AtlasContext.records = &m_AtlasRecords;
    SetGIAtlasContext(&m_AtlasContext);
}

EnlightenRuntimeManager::~EnlightenRuntimeManager()
{
    // The light probes must not read the buffer once it is freed, whatever
    // their probe count.
    if (LightmapSettings* settings = GetLightmapSettings())
        if (LightProbes* probes = settings->GetLightProbes())
            probes->DetachRealtimeData(&m_ProbeOutput);
    RemoveAllSystemsAndProbeSets(true);
    if (m_UpdateManager != nullptr)
        m_UpdateManager->Update();
    m_PendingMaterials.clear_dealloc();
    m_PendingAlbedo.clear_dealloc();
    // The removals ran once the update manager is released: no output points
    // into an atlas any more.
    ReleaseUpdateManager();
    m_AtlasRecords.ReleaseUnusedRecords();
    m_LastEnvironmentHash = Hash128();
    FreeEnvironmentBuffer();
    DeleteGI(m_AttenuationTable);
    m_AttenuationTable = nullptr;
    // Cleared only while it still points to this manager, so that a context set by someone else
    // survives.
    if (GetGIAtlasContext() == &m_AtlasContext)
        SetGIAtlasContext(nullptr);
}

void EnlightenRuntimeManager::Update()
{
    // The hook is a plain static function, so it finds the manager through the file's pointer and
    // does nothing when there is none.
    if (s_Manager != nullptr)
        s_Manager->UpdateFrame();
}

void EnlightenRuntimeManager::RefreshSceneMapping()
{
    // The settings manager is replaced by a single-scene load.
    LightmapSettings* settings = GetLightmapSettings();
    m_AtlasContext.sceneMapping =
        settings != nullptr ? &settings->GetEnlightenSceneMapping() : nullptr;
}

void EnlightenRuntimeManager::ReleaseUpdateManager()
{
    if (m_UpdateManager != nullptr)
    {
        // The queue is flushed before the manager stops, so that removals still waiting in it run.
        m_UpdateManager->Flush();
        m_UpdateManager->Stop();
        m_UpdateManager->Release();
        m_UpdateManager = nullptr;
    }
    // The thread group goes last because the update manager was created with it. It is tested
    // separately since it can exist alone, when creating the update manager failed.
    if (m_ThreadGroup != nullptr)
    {
        m_ThreadGroup->DestroyGroup();
        m_ThreadGroup = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Workers, the update manager and the GI parameters.

std::uint32_t EnlightenRuntimeManager::ComputeWorkerCount(int processors, int usagePercent)
{
    // The share is clamped to 0 to 1, the product is cut to a whole number, and at least one
    // worker remains. At 25 percent, 16 processors give 4 workers, 8 give 2, and 4 give 1.
    const float usage = std::clamp(float(usagePercent) / 100.0f, 0.0f, 1.0f);
    const int count = std::min(int(float(processors) * usage), processors);
    return count < 2 ? 1u : std::uint32_t(count);
}

std::uint32_t EnlightenRuntimeManager::GetWantedWorkerCount() const
{
    const LightmapSettings* settings = GetLightmapSettings();
    return ComputeWorkerCount(m_ProcessorCount,
                              settings != nullptr ? settings->GetRuntimeCPUUsage() : 25);
}

// Also serves as a rebuild: whatever the old manager held is taken out and released first, and at
// the end everything in the data store is registered with the new one.
void EnlightenRuntimeManager::CreateUpdateManager()
{
    RefreshSceneMapping();
    RemoveAllSystemsAndProbeSets(false);
    ReleaseUpdateManager();
    m_LastEnvironmentHash = Hash128();
    // A new update manager holds no lights: all are sent again.
    m_CurrentLights.Clear();

    m_WorkerCount = GetWantedWorkerCount();
    m_ThreadGroup = CreateHLRTThreadGroup(m_WorkerCount);
    Enlighten::UpdateManagerProperties properties;
    properties.textureAllocator = &m_TextureAllocator;
    properties.threadGroup = m_ThreadGroup;
    properties.maxSolvesQueued = m_Parameters.maxQueuedUpdates;
    m_UpdateManager = CreateHLRTManager(properties);
    if (m_UpdateManager == nullptr)
    {
        ReportGIError("Failed to create the real-time GI update manager.");
        // Frees the thread group that was made just above; the update manager itself is null here.
        ReleaseUpdateManager();
        return;
    }
    // Forced, because a new manager must get the parameters even when they equal the remembered
    // ones.
    PushGIParameters(true);

    LightmapSettings* settings = GetLightmapSettings();
    UpdateSystems(m_DataStore.GetLoadedSystems(), false);
    UpdateProbeSets(m_DataStore.GetLoadedProbeSets(), false,
                    settings != nullptr ? settings->GetLightProbes() : nullptr);
}

// Compares the settings with the values last stored and sends them on only when something differs
// or the caller insists. Without lightmap settings all three scales count as 1.
void EnlightenRuntimeManager::PushGIParameters(bool forced)
{
    const LightmapSettings* settings = GetLightmapSettings();
    const GISettings gi = settings != nullptr ? settings->GetGISettings() : GISettings();
    const float bounce = settings != nullptr ? gi.m_BounceScale : 1.0f;
    const float indirect = settings != nullptr ? gi.m_IndirectOutputScale : 1.0f;
    const float coherence = settings != nullptr ? gi.m_TemporalCoherenceThreshold : 1.0f;
    if (!forced && bounce == m_Parameters.bounceScale &&
        indirect == m_Parameters.indirectOutputScale &&
        coherence == m_Parameters.temporalCoherenceThreshold && m_Parameters.maxQueuedUpdates == 2)
        return;
    m_Parameters.bounceScale = bounce;
    m_Parameters.indirectOutputScale = indirect;
    m_Parameters.temporalCoherenceThreshold = coherence;
    m_Parameters.reserved00625 = 0.2f;
    m_Parameters.maxQueuedUpdates = 2;
    // The values are stored before this exit on purpose: CreateUpdateManager reads the solve limit
    // from them and then pushes again.
    if (m_UpdateManager == nullptr)
        return;
    // The kit's record takes the solve limit; its solver has no scales yet.
    Enlighten::UpdateManagerProperties properties;
    properties.textureAllocator = &m_TextureAllocator;
    properties.threadGroup = m_ThreadGroup;
    properties.maxSolvesQueued = m_Parameters.maxQueuedUpdates;
    m_UpdateManager->EnqueueSetProperties(properties);
    SetAllUpdateCounters();
}

void EnlightenRuntimeManager::SetAllUpdateCounters()
{
    if (m_UpdateManager != nullptr)
        m_UpdateManager->EnqueueSetUpdateCounter(0xFFFFFFFFu);
}

// Built on first request and kept until the manager is destroyed, so a reference to it stays valid
// as long as the manager does.
const LightAttenuationTable& EnlightenRuntimeManager::GetLightAttenuationTable()
{
    if (m_AttenuationTable == nullptr)
    {
        // The kit reads entry i as the intensity at i / 15 of the range: the
        // engine's curve at that squared distance, full at the centre and 0 at
        // the range.
        m_AttenuationTable = NewGI<LightAttenuationTable>();
        for (std::uint32_t i = 0; i < Enlighten::kFalloffTableSize; ++i)
        {
            // The curve takes the squared distance. Entry 5 of 16 lies at 5 / 15 = 0.333 of the
            // range, so it stores the curve at 0.111.
            const float distance = float(i) / float(Enlighten::kFalloffTableSize - 1);
            m_AttenuationTable->values[i] = LightAttenuationCurve(distance * distance);
        }
    }
    return *m_AttenuationTable;
}

// ---------------------------------------------------------------------------
// The interface.

bool EnlightenRuntimeManager::QueueRendererSystemForAlbedo(std::int32_t rendererInstanceID)
{
    const LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return false;
    const Hash128 system =
        settings->GetEnlightenSceneMapping().GetSystemHashForRenderer(rendererInstanceID);
    // The default hash means that the renderer belongs to no system, and false tells the caller
    // that nothing was queued.
    if (system == Hash128())
        return false;
    AddPendingMaterial(ToGuid(system));
    return true;
}

void EnlightenRuntimeManager::QueueAllSystemsForAlbedo()
{
    for (const auto& entry : m_Systems)
        AddPendingMaterial(entry.first);
}

// Queueing the same system twice is harmless, since the insertion skips an ID already in the list.
void EnlightenRuntimeManager::AddPendingMaterial(const Geo::GeoGuid& id)
{
    InsertSortedId(m_PendingMaterials, id);
}

void EnlightenRuntimeManager::AddPendingAlbedo(const Geo::GeoGuid& id)
{
    InsertSortedId(m_PendingAlbedo, id);
}

void EnlightenRuntimeManager::LoadSceneGIData(int sceneHandle)
{
    // A handle that names no open scene has no data to load.
    const SceneRecord* scene = GetLoadedLevelState().FindSceneByHandle(sceneHandle);
    if (scene == nullptr)
        return;
    UpdateGIData(GetSceneGIDataPath(scene->scenePath));
}

// The data sits in a GI folder beside the scene, under the scene's name without its extension:
// Levels/Cave.scene gives Levels/GI/Cave.
std::string GetSceneGIDataPath(const std::string& scenePath)
{
    return JoinPath(JoinPath(DeleteLastPathNameComponent(scenePath), "GI"),
                    DeletePathNameExtension(GetLastPathNameComponent(scenePath)));
}

// Brings the loaded data and the kit's objects in line with what the current scene mapping and
// light probes ask for. The order matters throughout: load, detach what writes into the probe
// buffer, commit, remove the unwanted, flush, free, and only then register what is loaded.
void EnlightenRuntimeManager::UpdateGIData(const std::string& dataPath)
{
    LightmapSettings* settings = GetLightmapSettings();
    // Comes first because the atlas context may still point at the mapping of the previous
    // lightmap settings.
    RefreshSceneMapping();
    LightProbes* probes = settings != nullptr ? settings->GetLightProbes() : nullptr;

    HashSet<Hash128> wantedSystems(kMemTempAlloc);
    if (settings != nullptr)
    {
        dynamic_array<Hash128> hashes(kMemTempAlloc);
        settings->GetEnlightenSceneMapping().CollectRadiositySystemHashes(hashes);
        for (const Hash128& hash : hashes)
            wantedSystems.Add(hash);
    }
    HashSet<Hash128> wantedProbeSets(kMemTempAlloc);
    if (probes != nullptr)
        for (int i = 0; i < probes->GetProbeSetCount(); ++i)
            wantedProbeSets.Add(probes->GetProbeSetHash(i));

    LoadSystemData(dataPath, wantedSystems);
    LoadProbeSetData(dataPath, wantedProbeSets);

    const std::size_t probeCount = probes != nullptr ? std::size_t(probes->GetProbeCount()) : 0;
    // The second test catches a change of probe sets that happens to leave the number of probes
    // the same.
    if (probeCount != GetProbeOutputLength() ||
        wantedProbeSets.GetContentHash() != m_DataStore.GetLoadedProbeSets().GetContentHash())
    {
        // The kit's probe sets write into the buffer: they leave before it
        // moves and are added again below.
        HashSet<Hash128> none(kMemTempAlloc);
        UpdateProbeSets(none, false, probes);
        // Removals are only queued until this flush runs them; resizing before it would free
        // memory the probe sets still write to.
        if (m_UpdateManager != nullptr)
            m_UpdateManager->Flush();
        m_ProbeOutput.Resize(probeCount);
    }

    m_DataStore.CommitPending();
    // What is no longer wanted leaves the kit, and only after a flush is its
    // data freed: the kit's objects point into it until their removal ran.
    if (m_UpdateManager != nullptr)
    {
        // Kept is what is both loaded and wanted. With A and B loaded and B and C wanted, only B
        // is kept and A leaves the kit.
        HashSet<Hash128> keptSystems(kMemTempAlloc), keptProbeSets(kMemTempAlloc);
        for (const Hash128& hash : m_DataStore.GetLoadedSystems())
            if (wantedSystems.Contains(hash))
                keptSystems.Add(hash);
        for (const Hash128& hash : m_DataStore.GetLoadedProbeSets())
            if (wantedProbeSets.Contains(hash))
                keptProbeSets.Add(hash);
        UpdateSystems(keptSystems, false);
        UpdateProbeSets(keptProbeSets, false, probes);
        m_UpdateManager->Flush();
    }
    // Runs without an update manager too, as then no kit object can point into the data.
    m_DataStore.UnloadUnwantedSystems(wantedSystems);
    m_DataStore.UnloadUnwantedProbeSets(wantedProbeSets);

    // A new manager registers the loaded data itself, so only an existing one needs the two
    // updates below.
    if (m_UpdateManager == nullptr)
        CreateUpdateManager();
    else
    {
        UpdateSystems(m_DataStore.GetLoadedSystems(), true);
        UpdateProbeSets(m_DataStore.GetLoadedProbeSets(), true, probes);
    }

    // Attached last, when the buffer has its final size and address.
    if (probes != nullptr)
        probes->AttachRealtimeData(&m_ProbeOutput);
    // Zero is a real result of ComputeEnvironmentHash, for an unlit environment, so all ones stand
    // for an unknown one. This has to follow CreateUpdateManager, which resets the hash to zero.
    std::memset(m_LastEnvironmentHash.bytes, 0xFF, sizeof(m_LastEnvironmentHash.bytes));
    BuildRealtimeLightmapTable();
}

// ---------------------------------------------------------------------------
// The module.

void InitializeEnlightenModule()
{
    // A second call changes nothing, so the module can be initialised from more than one place.
    if (s_Manager != nullptr)
        return;
    s_KitAllocator = NewGI<Geo::AnsiAllocator>();
    // The kit's allocator is installed before the manager exists and outlives it, so whatever the
    // kit allocates for the manager is also freed through it.
    Geo::SetMemoryAllocator(s_KitAllocator);
    s_Manager = NewGI<EnlightenRuntimeManager>();
    SetIEnlighten(s_Manager);
    ModuleCallbackLists& lists = GetModuleCallbackLists();
    // The list outlives a clean-up, so a later initialisation must not register the callback
    // twice.
    if (!lists.cleanup.Contains(&CleanupEnlightenModule))
        RegisterGlobalCallback(lists.cleanup, &CleanupEnlightenModule);
    GetPlayerLoopHooks().slots[kGlobalIlluminationHook] = &EnlightenRuntimeManager::Update;
}

void CleanupEnlightenModule()
{
    if (s_Manager == nullptr)
        return;
    PlayerLoopHookFunction& hook = GetPlayerLoopHooks().slots[kGlobalIlluminationHook];
    // Hook and interface are cleared only if they are still this module's own; a replacement set
    // by other code stays.
    if (hook == &EnlightenRuntimeManager::Update)
        hook = nullptr;
    if (GetIEnlighten() == s_Manager)
        SetIEnlighten(nullptr);
    // The pointer is reset only after the destructor, which still releases kit objects and so
    // needs the allocator in place.
    DeleteGI(s_Manager);
    s_Manager = nullptr;
    Geo::SetMemoryAllocator(nullptr);
    DeleteGI(s_KitAllocator);
    s_KitAllocator = nullptr;
}

void RegisterEnlightenModule()
{
    // The first-use step of the modules runs the registrar's pending
    // start-up entries right after the modules registered.
    RegisterStartupShutdownCallbacks(&RunModuleInitializer, nullptr);
}

// Null before the module is initialised and again after its clean-up, so callers have to test it.
EnlightenRuntimeManager* GetEnlightenRuntimeManager()
{
    return s_Manager;
}

bool IsRealtimeGIPresent()
{
    return s_Manager != nullptr;
}
