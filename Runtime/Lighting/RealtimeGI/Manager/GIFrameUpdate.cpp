// The per-frame hand-over to the kit: albedo and emission of systems,
// emission colours, lights, then the kit's update and the atlas uploads.
#include "Runtime/Lighting/RealtimeGI/Manager/EnlightenRuntimeManager.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/Color/ColorSpace.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Strings/StringUtilities.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Lighting/LightmapSettings/LightmapSettings.h"
#include "Runtime/Lighting/RealtimeGI/GIHashes.h"
#include "Runtime/Lighting/RealtimeGI/LightConversion/GILightConversion.h"
#include "Runtime/Lighting/RealtimeGI/MetaPass/GIAlbedoRendering.h"

#include <cstring>

namespace
{
// The meta pass's RGBA8 texels as the kit's RGBA floats.
void CopyTexelsToFloats(const std::uint8_t* texels, std::size_t count, float* output)
{
    // The count is in texels, and the four channels are scaled alike, without a gamma conversion:
    // 255 becomes 1 and 51 becomes 0.2.
    for (std::size_t i = 0; i < count * 4; ++i)
        output[i] = float(texels[i]) / 255.0f;
}

// The "ecm" grid as the dilation's ID map: one value per texel of the 2w x 2h
// image, or none (the dilation then ignores IDs).
const std::uint32_t* GetIDMap(const RadiosityData& data, const Hash128& hash, int width, int height)
{
    // A missing grid is an ordinary case and stays silent. One of another size is logged and
    // refused, because indexing it with this image's dimensions would pick the wrong IDs or run
    // past its end.
    const GIDataGrid* grid = data.ecmGrid;
    if (grid == nullptr || grid->values == nullptr)
        return nullptr;
    if (grid->width != width || grid->height != height)
    {
        const std::string message =
            "The ID map of system 0x" + BytesToHexString(hash.bytes, sizeof(hash.bytes)) + " is " +
            std::to_string(grid->width) + " x " + std::to_string(grid->height) + ", not " +
            std::to_string(width) + " x " + std::to_string(height) + ": it is not used.";
        ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, 0);
        return nullptr;
    }
    return grid->values;
}
} // namespace

void EnlightenRuntimeManager::UpdateFrame()
{
    if (m_UpdateManager == nullptr)
        return;
    // Done before anything is handed over, since the new update manager starts from what the data
    // store holds. The pointer has been replaced by then, so it is tested again.
    if (GetWantedWorkerCount() != m_WorkerCount)
        CreateUpdateManager();
    // At the solve limit the pending lists stay as they are, and a later frame takes them up.
    if (m_UpdateManager == nullptr || m_UpdateManager->IsSolveLimitReached())
        return;

    // Must come before the loop over m_PendingAlbedo: the systems rendered here are added to that
    // list and so reach the kit in the same frame.
    RenderPendingSystemAlbedo();
    RefreshEnvironmentLighting();
    UpdateLights();
    PushGIParameters(false);

    for (const Geo::GeoGuid& id : m_PendingAlbedo)
        if (!IssueAlbedoUpdate(id))
            ReportLogMessage("Failed to issue albedo update.", 0, __FILE__, __LINE__, kLogModeError,
                             0);
    // The counter goes up by one per frame that had pending albedo, not per system: three systems
    // in one frame add 1. The list is emptied after failures too, so a failure is logged once and
    // not every frame.
    if (!m_PendingAlbedo.empty())
    {
        ++m_AlbedoCounter;
        m_PendingAlbedo.clear();
    }

    // The workers write the atlases' pixels: they are read for the upload
    // only while no solve runs, else the marks wait for a later frame.
    if (m_UpdateManager->GetOutstandingSolveCount() == 0)
        m_AtlasRecords.UploadChangedTextures();
    // Follows the test for the upload, because solves started here would keep the count from being
    // zero, and follows the enqueues above, so that their commands are already waiting.
    m_UpdateManager->Update();
    m_AtlasRecords.ReleaseUnusedRecords();
}

void EnlightenRuntimeManager::WaitForSolves()
{
    // The kit reads the albedo and emissive buffers while it solves.
    if (m_UpdateManager != nullptr && m_UpdateManager->GetOutstandingSolveCount() != 0)
        m_UpdateManager->Flush();
}

void EnlightenRuntimeManager::RenderPendingSystemAlbedo()
{
    // The loop rewrites buffers a running solve may read, so one wait covers all its systems. With
    // nothing pending, the frame is not held up.
    if (!m_PendingMaterials.empty())
        WaitForSolves();
    const GISettings gi = GetCurrentGISettings();
    const bool emissionOn = gi.m_EnableRealtimeLightmaps;
    const bool bakedOff = !gi.m_EnableBakedLightmaps;
    for (const Geo::GeoGuid& id : m_PendingMaterials)
        if (RenderSystemAlbedoAndEmission(id, emissionOn, bakedOff))
            AddPendingAlbedo(id);
    // Systems whose rendering failed are dropped as well; they are rendered again only once
    // something queues them anew.
    m_PendingMaterials.clear();
}

// Draws a system's renderers with the meta pass and stores the result in the buffers of its
// radiosity data. It does not wait for the solves itself, so the caller must have done so. True
// means both buffers are up to date and the system may go on to IssueAlbedoUpdate.
bool EnlightenRuntimeManager::RenderSystemAlbedoAndEmission(const Geo::GeoGuid& id, bool emissionOn,
                                                            bool bakedOff)
{
    if (m_UpdateManager == nullptr)
        return false;
    // The kit knows a system by its identifier, while the data store is keyed by the radiosity
    // hash; this map leads from one to the other.
    const auto found = m_RadiosityHashes.find(id);
    if (found == m_RadiosityHashes.end())
        return false;
    const Hash128& hash = found->second;
    RadiosityData* data = m_DataStore.FindSystemData(hash);
    LightmapSettings* settings = GetLightmapSettings();
    if (data == nullptr || settings == nullptr)
        return false;
    float* albedo = data->GetAlbedoBuffer();
    float* emissive = data->GetEmissiveBuffer();
    std::uint32_t w = 0, h = 0;
    if (albedo == nullptr || emissive == nullptr || !data->GetAlbedoSize(w, h) || w == 0 || h == 0)
        return false;

    // Sized for the w x h buffers at four bytes per texel, so 16 x 8 takes 512 bytes. The one
    // block serves the albedo first and the emission after it.
    const std::size_t texels = std::size_t(w) * h;
    auto* work = static_cast<std::uint8_t*>(
        MemoryAllocate(texels * 4, kMemTempAlloc, 16, __FILE__, __LINE__));
    if (work == nullptr)
        return false;

    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const int systemIndex = mapping.FindSystemIndexByHash(hash);
    const EnlightenRendererInformation* first = mapping.GetFirstRendererOfSystem(systemIndex);
    // Without a first renderer the count is 0, so the loop below does not read through the null
    // pointer.
    const int rendererCount = first != nullptr ? mapping.GetRendererCountOfSystem(systemIndex) : 0;
    dynamic_array<GIRendererDrawRecord> records(kMemTempAlloc);
    for (int i = 0; i < rendererCount; ++i)
    {
        const EnlightenRendererInformation& renderer = first[i];
        GIRendererDrawRecord record;
        record.rendererInstanceID = renderer.renderer.instanceID;
        // Renderers carry no scale-offset of their own real-time UVs.
        record.scaleOffset =
            EnlightenSceneMapping::ComputeRendererDynamicLightmapST(nullptr, renderer);
        record.chunkScale[0] = record.chunkScale[1] = 1.0f;
        record.chunkOffset[0] = record.chunkOffset[1] = 0.0f;
        records.push_back(record);
    }

    // The passes get twice the buffers' size in each direction, 32 x 16 for buffers of 16 x 8. The
    // ID map must match this doubled size, whereas the copies out of the work block read w x h
    // texels.
    const int width = int(w) * 2, height = int(h) * 2;
    const std::uint32_t* idMap = GetIDMap(*data, hash, width, height);
    bool ok = RenderAlbedoForGI(width, height, records.data(), records.size(), work, 1, 1,
                                kGIMetaAlbedo, true, idMap);
    // Copied at once, because the emission pass reuses the block. If that pass then fails, the new
    // albedo stays in its buffer, but the false result keeps the system off the pending list.
    if (ok)
        CopyTexelsToFloats(work, texels, albedo);
    // The kit is given the emissive buffer even with emission off, so it is zeroed; otherwise
    // earlier emission would go on lighting the scene.
    if (ok && !emissionOn)
        std::memset(emissive, 0, texels * 4 * sizeof(float));
    else if (ok)
    {
        // With baked lightmaps disabled, emission flagged as baked is drawn too, next to the
        // real-time one.
        const std::uint32_t flags =
            bakedOff ? kGIMetaEmissionRealtime | kGIMetaEmissionBaked : kGIMetaEmissionRealtime;
        ok = RenderEmissionForGI(width, height, records.data(), records.size(), work, 1, 1, flags,
                                 true, idMap);
        if (ok)
            CopyTexelsToFloats(work, texels, emissive);
    }
    MemoryFree(work, kMemTempAlloc);
    return ok;
}

bool EnlightenRuntimeManager::IssueAlbedoUpdate(const Geo::GeoGuid& id)
{
    const auto found = m_RadiosityHashes.find(id);
    RadiosityData* data =
        m_DataStore.FindSystemData(found != m_RadiosityHashes.end() ? found->second : Hash128());
    if (data == nullptr || m_UpdateManager == nullptr)
        return false;
    Enlighten::SystemAlbedoData albedo;
    // These are pointers into the data store's buffers, not copies made here. The buffers must
    // therefore outlive the solves that read them and be rewritten only after WaitForSolves.
    albedo.albedo = data->GetAlbedoBuffer();
    albedo.emission = data->GetEmissiveBuffer();
    m_UpdateManager->EnqueueSetSystemParameter(id, m_EnvironmentId, albedo);
    return true;
}

// Changes one renderer's emission directly in its system's emissive buffer, without a meta pass,
// and queues the system for the next hand-over in UpdateFrame. The next successful
// RenderSystemAlbedoAndEmission of that system overwrites or zeroes the buffer, so the colour
// lasts only until then.
bool EnlightenRuntimeManager::WriteRendererEmissionColor(Object& renderer,
                                                         const ColorRGBAf& emission)
{
    LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return false;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const EnlightenRendererInformation* record = mapping.FindRenderer(renderer.GetInstanceID());
    // The systemId indexes the systems array just below, so a negative or too large one must be
    // turned away first.
    if (record == nullptr || record->systemId < 0 || record->systemId >= mapping.GetSystemCount())
        return false;
    const EnlightenSystemInformation& system = mapping.GetSystems()[std::size_t(record->systemId)];
    // The data are found by the radiosity hash, but the identifier queued at the end comes from
    // the input hash, which is how the kit names the system.
    RadiosityData* data = m_DataStore.FindSystemData(system.radiositySystemHash);
    if (data == nullptr || data->albedoWorkspace == nullptr)
        return false;
    std::uint32_t w = 0, h = 0;
    float* emissive = data->GetEmissiveBuffer();
    if (emissive == nullptr || !data->GetAlbedoSize(w, h))
        return false;
    const Enlighten::TextureAlbedoWorkspace& workspace = *data->albedoWorkspace;
    // The kit's workspace must cover the emissive buffer it writes.
    if (std::size_t(workspace.width) * workspace.height != std::size_t(w) * h)
        return false;

    // Colour channels are linearised whatever the colour space; alpha passes through unchanged.
    const float linear[4] = {GammaToLinearSpace(emission.r), GammaToLinearSpace(emission.g),
                             GammaToLinearSpace(emission.b), emission.a};
    // The kit's albedo workspace names a renderer by its index in the
    // scene's renderer records, as the GI data were written.
    const std::uint32_t instance = std::uint32_t(record - mapping.GetRenderers().data());

    WaitForSolves();
    const std::size_t size = Enlighten::CalcMaterialGuidsLookupWorkspaceSize(workspace);
    void* lookup = MemoryAllocate(size, kMemTempAlloc, 8, __FILE__, __LINE__);
    if (lookup == nullptr)
        return false;
    // The lookup is built anew for each call and freed right after. If either step fails, the
    // system is not queued.
    const bool ok =
        Enlighten::BuildMaterialGuidsLookup(workspace, lookup, size) &&
        Enlighten::UpdateMaterialInAlbedoTextures(workspace, lookup, instance, linear, emissive);
    MemoryFree(lookup, kMemTempAlloc);
    if (ok)
        AddPendingAlbedo(Geo::GeoGuid::FromBytes(system.inputSystemHash.bytes));
    return ok;
}

// Keeps the kit's lights equal to the gathered ones by sending only the differences. The light's
// hash is the key, so a light whose hash changed appears as one removed and one added entry.
void EnlightenRuntimeManager::UpdateLights()
{
    if (m_UpdateManager == nullptr)
        return;
    const GISettings gi = GetCurrentGISettings();
    // Baked lightmaps off gives 7 whatever the real-time setting; with them on, real-time
    // lightmaps decide between 4 and 0.
    const int mask = !gi.m_EnableBakedLightmaps ? 7 : (gi.m_EnableRealtimeLightmaps ? 4 : 0);
    dynamic_array<Light*> lights(kMemTempAlloc);
    GatherLightsByLightmappingMask(lights, mask);
    HashSet<GILightHashAndId> wanted(kMemTempAlloc);
    for (Light* light : lights)
        wanted.Add(GILightHashAndId{ComputeLightHash(*light), light->GetInstanceID()});

    dynamic_array<Hash128> added(kMemTempAlloc);
    dynamic_array<GILightHashAndId> removed(kMemTempAlloc);
    if (CompareHashSets(m_CurrentLights, wanted, added, removed) == 0)
        return;
    // The removed entries are held in an array of their own, so taking them out of m_CurrentLights
    // does not disturb the loop. The identifier is made from the hash just as it was for the
    // addition, so both name the same light.
    for (const GILightHashAndId& entry : removed)
    {
        m_UpdateManager->EnqueueRemoveLight(Geo::GeoGuid::FromBytes(entry.hash.bytes));
        m_CurrentLights.Remove(entry.hash);
    }
    const LightAttenuationTable& table = GetLightAttenuationTable();
    for (const Hash128& hash : added)
    {
        const GILightHashAndId* entry = wanted.Find(hash);
        if (entry == nullptr)
            continue;
        // Recorded before the conversion: a light that is gone or cannot be converted counts as
        // handled and is not tried again each frame while its hash stays the same.
        m_CurrentLights.Add(*entry);
        Light* light = FindLightByInstanceID(entry->instanceID);
        if (light == nullptr)
            continue;
        Enlighten::InputLight record;
        record.type = Enlighten::kInputLightNone;
        std::memset(record.colour, 0, sizeof(record.colour));
        if (!ConvertLightForGI(*light, record))
            continue;
        // The records share one table by pointer, so it has to stay in place for as long as the
        // kit holds lights.
        record.falloffTable = table.values;
        record.id = Geo::GeoGuid::FromBytes(hash.bytes);
        m_UpdateManager->EnqueueUpdateLight(record);
    }
}
