// The kit's systems and probe sets kept equal to a wanted set of hashes, and
// the loading of the data the wanted sets call for.
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringUtilities.h"
#include "Runtime/Lighting/RealtimeGI/Manager/EnlightenRuntimeManager.h"

#include <string>

namespace
{
void ReportGIError(const char* message)
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0);
}

bool Holds(HashSet<Hash128>& loaded, HashSet<Hash128>& pending, const Hash128& hash)
{
    return loaded.Contains(hash) || pending.Contains(hash);
}

// Hands a newly allocated system or probe set to the kit. False, with the
// error naming the kind, when there is none or the kit refused it (then it
// stays the caller's and is freed here).
template <class T>
bool AddToKit(Enlighten::MultithreadCpuUpdateManager& kit, T* object,
              bool (Enlighten::MultithreadCpuUpdateManager::*add)(T*), void (*release)(T*),
              const std::string& kind)
{
    if (object == nullptr)
    {
        ReportGIError(("Error adding " + kind + ": Failed to allocate " + kind + ".").c_str());
        return false;
    }
    if ((kit.*add)(object))
        return true;
    release(object);
    ReportGIError(("Error adding " + kind + ": Failed to add " + kind + " to manager.").c_str());
    return false;
}

// The data of what was removed goes only after the kit ran the removal.
void FlushAndUnload(Enlighten::MultithreadCpuUpdateManager& kit,
                    const dynamic_array<GIHashAndId>& removed, GIDataStore& store,
                    void (GIDataStore::*unload)(const Hash128&))
{
    for (const GIHashAndId& entry : removed)
    {
        kit.Flush();
        (store.*unload)(entry.hash);
    }
}
} // namespace

void EnlightenRuntimeManager::LoadSystemData(const std::string& dataPath, HashSet<Hash128>& wanted)
{
    wanted.Normalize();
    for (const Hash128& hash : wanted)
    {
        if (Holds(m_DataStore.GetLoadedSystems(), m_DataStore.GetPendingSystems(), hash))
            continue;
        // All four are asked for, whichever fails.
        const bool input = m_DataStore.LoadInputWorkspace(dataPath, hash);
        const bool visibility = m_DataStore.LoadVisibilityData(dataPath, hash);
        const bool core = m_DataStore.LoadSystemCore(dataPath, hash);
        const bool albedo = m_DataStore.LoadAlbedoWorkspace(dataPath, hash);
        if (input && visibility && core && albedo)
            continue;
        // A system without all of its data cannot be added: what did load goes.
        m_DataStore.UnloadSystem(hash);
        const std::string message = "Failed loading system data for hash: 0x" +
                                    BytesToHexString(hash.bytes, sizeof(hash.bytes));
        ReportGIError(message.c_str());
    }
}

void EnlightenRuntimeManager::LoadProbeSetData(const std::string& dataPath,
                                               HashSet<Hash128>& wanted)
{
    wanted.Normalize();
    for (const Hash128& hash : wanted)
        if (!Holds(m_DataStore.GetLoadedProbeSets(), m_DataStore.GetPendingProbeSets(), hash))
            m_DataStore.LoadProbeSetCore(dataPath, hash);
}

void EnlightenRuntimeManager::UpdateSystems(HashSet<Hash128>& wanted, bool unload)
{
    dynamic_array<Hash128> added(kMemTempAlloc);
    dynamic_array<GIHashAndId> removed(kMemTempAlloc);
    if (CompareHashSets(m_CurrentSystems, wanted, added, removed) == 0)
        return;
    if (m_UpdateManager == nullptr)
        return; // nothing is in the kit without one, and nothing can be added

    bool changed = false;
    for (const GIHashAndId& entry : removed)
    {
        m_UpdateManager->EnqueueRemoveSystem(entry.id);
        changed = true;
        m_RadiosityHashes.erase(entry.id);
        m_Systems.erase(entry.id);
        m_AtlasContext.currentSystems.erase(entry.hash);
        m_CurrentSystems.Remove(entry.hash);
    }
    // The kit refuses an identifier it still holds: a system removed and
    // wanted again is added only after its removal ran.
    if (changed)
        m_UpdateManager->Flush();
    for (const Hash128& hash : added)
    {
        RadiosityData* data = m_DataStore.FindSystemData(hash);
        if (data == nullptr || data->systemCore == nullptr)
            continue;
        const Geo::GeoGuid id = data->systemCore->systemId;
        Enlighten::CpuSystem* system = m_UpdateManager->AllocateSystem(
            data->systemCore, data->inputWorkspace, data->visibility);
        if (!AddToKit(*m_UpdateManager, system, &Enlighten::MultithreadCpuUpdateManager::AddSystem,
                      &Enlighten::MultithreadCpuUpdateManager::FreeSystem, "system"))
            continue;
        m_UpdateManager->EnqueueSetSystemParameter(id, m_EnvironmentId,
                                                   Enlighten::SystemAlbedoData());
        m_CurrentSystems.Add(GIHashAndId{hash, id});
        m_Systems[id] = system;
        m_RadiosityHashes[id] = hash;
        // The update manager makes only atlased systems.
        m_AtlasContext.currentSystems[hash] = static_cast<AtlasedSystem*>(system);
        AddPendingMaterial(id);
        changed = true;
    }
    if (changed)
        SetAllUpdateCounters();

    if (unload)
        FlushAndUnload(*m_UpdateManager, removed, m_DataStore, &GIDataStore::UnloadSystem);
}

void EnlightenRuntimeManager::UpdateProbeSets(HashSet<Hash128>& wanted, bool unload,
                                              LightProbes* probes)
{
    dynamic_array<Hash128> added(kMemTempAlloc);
    dynamic_array<GIHashAndId> removed(kMemTempAlloc);
    if (CompareHashSets(m_CurrentProbeSets, wanted, added, removed) == 0)
        return;
    if (m_UpdateManager == nullptr)
        return;

    bool changed = false;
    for (const GIHashAndId& entry : removed)
    {
        m_UpdateManager->EnqueueRemoveProbeSet(entry.id);
        changed = true;
        m_RadiosityHashes.erase(entry.id);
        m_ProbeSets.erase(entry.id);
        m_CurrentProbeSets.Remove(entry.hash);
    }
    if (changed)
        m_UpdateManager->Flush();
    for (const Hash128& hash : added)
    {
        const Enlighten::ProbeSetCore* core = m_DataStore.FindProbeSetData(hash);
        const int first = probes != nullptr ? probes->FindProbeSetIndex(hash) : -1;
        if (core == nullptr || first < 0)
            continue; // a set the light probes do not list is not theirs
        // The set's probes must lie inside the buffer the kit writes into.
        const bool fits = std::size_t(first) + core->probeCount <= GetProbeOutputLength();
        Enlighten::ProbeSet* probeSet =
            fits ? m_UpdateManager->AllocateProbeSet(core, m_ProbeOutput.Record(std::size_t(first)))
                 : nullptr;
        if (!AddToKit(*m_UpdateManager, probeSet,
                      &Enlighten::MultithreadCpuUpdateManager::AddProbeSet,
                      &Enlighten::MultithreadCpuUpdateManager::FreeProbeSet, "probe set"))
            continue;
        const Geo::GeoGuid id = core->probeSetId;
        m_UpdateManager->EnqueueSetProbeSetParameter(id, m_EnvironmentId);
        m_ProbeSets[id] = probeSet;
        m_RadiosityHashes[id] = hash;
        m_CurrentProbeSets.Add(GIHashAndId{hash, id});
        changed = true;
    }
    if (changed)
        SetAllUpdateCounters();

    if (unload)
        FlushAndUnload(*m_UpdateManager, removed, m_DataStore, &GIDataStore::UnloadProbeSet);
}

void EnlightenRuntimeManager::RemoveAllSystemsAndProbeSets(bool unload)
{
    HashSet<Hash128> none(kMemTempAlloc);
    UpdateSystems(none, unload);
    UpdateProbeSets(none, unload, nullptr);
}
