/*
 * Keeps one lightmap list for all open scenes, cut into ranges by scene handle, and keeps the
 * renderers' 16-bit lightmap indices in step with it. On an additive load the new scene's
 * renderers are shifted first, then its lightmaps and GI mapping are appended to the current
 * manager and its own manager object is destroyed. On unload the scene's slice is cut out and the
 * renderers that pointed past it are shifted down. The texture-ID table mirrors the lightmap list
 * entry for entry, so it is rebuilt after each change to that list. The rest is bounds-checked
 * lookup, light-probe access, decode vectors and serialization.
 */
#include "Runtime/Lighting/LightmapSettings/LightmapSettings.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Camera/RendererScene/RendererScene.h"
#include "Runtime/Core/Callbacks/IEnlighten.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/SerializedFile/AwakeQueue.h"
#include "Runtime/Core/PersistentManager/SceneLoadContext.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderTextureServices.h"
#include "Runtime/Lighting/LightProbes/LightProbes.h"
#include "Runtime/Textures/Builtin/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"

#include <cstdio>

namespace
{
// The load mode that merges a scene into the open ones; with other values the current manager's
// lists are taken as belonging to the loaded scene.
constexpr int kAdditiveLoadMode = 1;
// Awake queue groups: the first is searched for the loaded manager, the second for the loaded
// renderers.
constexpr int kManagerGroup = 0;
constexpr int kComponentGroup = 6;
// Values up to kLastIndex are treated as real indices; the two above it, 0xFFFE and 0xFFFF, are
// none marks that must not be shifted.
constexpr std::uint16_t kNoneIndex = 0xFFFE;
constexpr std::uint16_t kLastIndex = LightmapSettings::kMaxLightmaps;

// An index past the last one a table can hold means none; never a wrap onto
// another scene's entries.
std::uint16_t ShiftedIndex(std::uint16_t index, int shift)
{
    // The sum is taken as int so that it can pass 16 bits and be tested: 3 shifted by 10 gives 13,
    // while 65530 shifted by 10 gives 65540 and becomes none. In 16 bits it would have wrapped to
    // 4, a valid entry of some other scene.
    const int moved = index + shift;
    return moved < 0 || moved > kLastIndex ? kNoneIndex : static_cast<std::uint16_t>(moved);
}

void ReportWarning(const char* message)
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeWarning, 0);
}

// Finds the manager object that came with the scene, as opposed to the global one. The first queue
// entry of a matching class decides: if its object is no longer found, the result is null and no
// later entry is tried.
LightmapSettings* FindLoadedLightmapSettings(const SceneLoadContext* context)
{
    if (context == nullptr || context->awakeQueue == nullptr)
        return nullptr;
    for (const AwakeQueue::Entry& entry : context->awakeQueue->GetGroup(kManagerGroup))
    {
        if (IsDerivedFromClassID(entry.classID, LightmapSettings::kClassID))
            return dynamic_cast<LightmapSettings*>(FindObjectInInstanceIDMap(entry.instanceID));
    }
    return nullptr;
}

// The loaded scene's renderers move past the lightmaps and atlases already
// open; a refused scene's renderers lose their baked lightmap.
void RenumberLoadedRenderers(const SceneLoadContext& context, int atlasShift, int lightmapShift,
                             bool lightmapsRefused)
{
    for (const AwakeQueue::Entry& entry : context.awakeQueue->GetGroup(kComponentGroup))
    {
        if (!IsDerivedFromClassID(entry.classID, Renderer::kClassID))
            continue;
        // Only objects still alive; the class test makes the cast sound.
        Object* object = FindObjectInInstanceIDMap(entry.instanceID);
        if (object == nullptr)
            continue;
        BaseRenderer& renderer = *static_cast<Renderer*>(object);
        // Slot 0 holds the baked lightmap index and slot 1 the real-time atlas index. They count
        // into separate tables, so each has its own shift.
        const std::uint16_t baked = renderer.GetRawLightmapIndex(0);
        if (baked <= kLastIndex)
            renderer.SetRawLightmapIndex(lightmapsRefused ? kNoneIndex : ShiftedIndex(baked, lightmapShift), 0);
        // The atlas index is shifted even when the lightmaps are refused, because the scene's GI
        // mapping is still appended in that case.
        const std::uint16_t dynamic = renderer.GetRawLightmapIndex(1);
        if (dynamic <= kLastIndex)
            renderer.SetRawLightmapIndex(ShiftedIndex(dynamic, atlasShift), 1);
    }
}

// Folds the loaded scene's manager into the current one and destroys it. With 4 lightmaps open and
// 3 loaded, the loaded renderers' indices 0 to 2 become 4 to 6, and the scene gets a range
// starting at 4 with count 3.
void MergeAdditiveScene(LightmapSettings& current, int sceneHandle, const SceneLoadContext& context)
{
    LightmapSettings* loaded = FindLoadedLightmapSettings(&context);
    // The loaded object can be the current manager itself; merging it would append its lists to
    // themselves and then destroy it.
    if (loaded == nullptr || loaded == &current)
        return;
    const int lightmapCount = static_cast<int>(loaded->GetLightmaps().size());
    const EnlightenSceneMapping& loadedMapping = loaded->GetEnlightenSceneMapping();
    // A scene with neither lightmaps nor GI systems has nothing to renumber or append, so a
    // differing mode is not worth a warning either.
    if (lightmapCount > 0 || loadedMapping.GetSystemCount() > 0)
    {
        if (loaded->GetLightmapsMode() != current.GetLightmapsMode())
        {
            char message[160];
            std::snprintf(message, sizeof(message),
                          "The loaded level has a different lightmaps mode than the current one. Current: %d. "
                          "Loaded: %d. Will use: %d.",
                          current.GetLightmapsMode(), loaded->GetLightmapsMode(), current.GetLightmapsMode());
            ReportWarning(message);
        }
        // Both shifts are the table sizes before the merge, so they must be read before
        // AddSceneLightmaps and AppendScene make the tables grow.
        const int atlasShift = current.GetEnlightenSceneMapping().GetAtlasCount();
        const int lightmapShift = static_cast<int>(current.GetLightmaps().size());
        // The limit is tested before any renderer moves, so a refused scene
        // never points into the open scenes' lightmaps.
        const bool refused = lightmapShift + lightmapCount > LightmapSettings::kMaxLightmaps;
        // When the open scenes have no lightmaps and no atlases, the loaded indices are already
        // right and the walk is skipped.
        if (atlasShift != 0 || lightmapShift != 0 || refused)
            RenumberLoadedRenderers(context, atlasShift, lightmapShift, refused);
        // Called for a refused scene too: it applies the same limit, logs the error and adds
        // nothing, so the result needs no check here.
        current.AddSceneLightmaps(sceneHandle, loaded->GetLightmaps());
        if (loadedMapping.GetSystemCount() > 0)
            current.GetEnlightenSceneMapping().AppendScene(sceneHandle, loadedMapping);
    }
    // The newest scene's probes win, but only when it brings some; otherwise the current probes
    // stay in use.
    if (loaded->GetLightProbesReference() != kInstanceIDNone &&
        FindObjectInInstanceIDMap(loaded->GetLightProbesReference()) != nullptr)
        current.SetLightProbesReference(loaded->GetLightProbesReference());
    if (loaded->GetLightProbes() != nullptr)
        current.SetLightProbes(loaded->GetLightProbes());
    // Must come last: loadedMapping and the lightmap list used above are references into this
    // object.
    DestroyObjectChecked(loaded);
}
} // namespace

LightmapSettings::LightmapSettings(MemoryLabel label, ObjectCreationMode mode)
    : LevelGameManager(label, mode), m_StaticTextureIDs(kMemDynamicArray), m_DynamicTextureIDs(kMemDynamicArray),
      m_Lightmaps(kMemDynamicArray), m_LightmapSceneRanges(kMemDynamicArray)
{
}

// Restores the mode, CPU usage and GI settings to the same values as the member initializers.
// Lightmaps, scene ranges and probes are left alone.
void LightmapSettings::Reset()
{
    LevelGameManager::Reset();
    m_LightmapsMode = 1;
    m_RuntimeCPUUsage = 25;
    m_GISettings = GISettings();
}

// The texture-ID table is not serialized, so it has to be derived again from the lightmap list
// that was just read.
void LightmapSettings::OnAfterLoad(int)
{
    RebuildLightmapTextureIDs();
}

// An index outside the table yields the default entry, so callers can pass a renderer's none mark
// without testing it first. The reference points into the table and does not outlive a rebuild.
const BakedLightmapTextures& LightmapSettings::GetStaticEntry(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_StaticTextureIDs.size())
        return m_DefaultStatic;
    return m_StaticTextureIDs[static_cast<std::size_t>(index)];
}

const DynamicLightmapTextures& LightmapSettings::GetDynamicEntry(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_DynamicTextureIDs.size())
        return m_DefaultDynamic;
    return m_DynamicTextureIDs[static_cast<std::size_t>(index)];
}

// Replaces the whole table. The old storage goes before the copy, so the source must not lie
// inside it. A count of zero or less leaves the table empty, and GetDynamicEntry then returns the
// default for every index.
void LightmapSettings::SetDynamicLightmapTextureIDs(const DynamicLightmapTextures* triples, int count)
{
    m_DynamicTextureIDs.clear_dealloc();
    if (count > 0)
        m_DynamicTextureIDs.assign(triples, triples + count);
}

void LightmapSettings::RebuildLightmapTextureIDs()
{
    m_StaticTextureIDs.clear_dealloc();
    m_StaticTextureIDs.reserve(m_Lightmaps.size());
    // Each lightmap gives exactly one entry, with black standing in for a missing texture.
    // Skipping such a lightmap would shift later entries away from the indices the renderers hold.
    for (const LightmapData& lightmap : m_Lightmaps)
        m_StaticTextureIDs.push_back(BakedLightmapTextures{GetLightmapTextureID(lightmap.m_Lightmap),
                                                           GetLightmapTextureID(lightmap.m_IndirectLightmap)});
}

void LightmapSettings::SetLightmaps(const dynamic_array<LightmapData>& lightmaps)
{
    m_Lightmaps.assign(lightmaps.begin(), lightmaps.end());
    RebuildLightmapTextureIDs();
}

bool LightmapSettings::AddSceneLightmaps(int sceneHandle, const dynamic_array<LightmapData>& lightmaps)
{
    const int count = static_cast<int>(lightmaps.size());
    // An empty scene succeeds without getting a range, so releasing it later finds nothing to
    // remove.
    if (count == 0)
        return true;
    const int before = static_cast<int>(m_Lightmaps.size());
    // The scene is taken whole or not at all. With 65530 lightmaps open, 3 more reach the limit of
    // 65533 and fit, while 4 are refused and the list stays as it was.
    if (before + count > kMaxLightmaps)
    {
        char message[128];
        std::snprintf(message, sizeof(message),
                      "Can't append %i lightmaps, since that would exceed the %i lightmaps limit. ", count,
                      kMaxLightmaps);
        ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0);
        return false;
    }
    m_Lightmaps.reserve(m_Lightmaps.size() + lightmaps.size());
    for (const LightmapData& lightmap : lightmaps)
        m_Lightmaps.push_back(lightmap);
    AddSceneRange(sceneHandle, before, count, m_LightmapSceneRanges);
    RebuildLightmapTextureIDs();
    return true;
}

// Cuts one scene's slice out of the list and tells the caller how to fix renderer indices. With
// ranges A 0 to 3, B 4 to 6 and C 7 to 8, releasing B moves C's start to 4 and returns (7, -3), so
// a renderer on index 8 must go to 5. The renderers themselves are not touched here.
EnlightenSceneMapping::Removal LightmapSettings::ReleaseSceneLightmaps(int sceneHandle)
{
    const int rangeIndex = FindSceneRangeIndex(m_LightmapSceneRanges, sceneHandle);
    if (rangeIndex < 0)
        return {};
    // A copy, since its entry is erased below while the values are still needed. The last-range
    // test must also precede that erase, which changes the size.
    const SceneRange range = m_LightmapSceneRanges[static_cast<std::size_t>(rangeIndex)];
    const bool wasLast = static_cast<std::size_t>(rangeIndex) + 1 == m_LightmapSceneRanges.size();
    // Both ends are clamped to the list, so a range reaching past a shortened list erases only
    // what is there.
    const std::size_t first = std::min(static_cast<std::size_t>(range.firstIndex), m_Lightmaps.size());
    const std::size_t end = std::min(first + static_cast<std::size_t>(range.count), m_Lightmaps.size());
    m_Lightmaps.erase(m_Lightmaps.begin() + first, m_Lightmaps.begin() + end);
    m_LightmapSceneRanges.erase(m_LightmapSceneRanges.begin() + rangeIndex);
    for (SceneRange& later : m_LightmapSceneRanges)
        if (later.firstIndex > range.firstIndex)
            later.firstIndex -= range.count;
    RebuildLightmapTextureIDs();
    // Nothing follows the last range, so no renderer index needs to move.
    if (wasLast)
        return {};
    return EnlightenSceneMapping::Removal{range.firstIndex + range.count, -range.count};
}

Vector4f LightmapSettings::GetBakedLightmapDecodeVector() const
{
    const bool linear = ShaderServices::GetActiveColorSpace() == 1;
    // The first lightmap stands for the whole list, as one decode vector serves all of them.
    // Without it the decode values for usage 0 and colour space 0 are returned.
    const Texture2D* lightmap = m_Lightmaps.empty() ? nullptr : m_Lightmaps[0].m_Lightmap.Get();
    if (lightmap == nullptr)
        return ShaderServices::GetTextureDecodeValues(0, 0);
    // The texture's stored colour space only counts in linear rendering; otherwise 0 is passed.
    return ShaderServices::GetTextureDecodeValues(ShaderServices::GetUsageMode(*lightmap),
                                                  linear ? ShaderServices::GetStoredColorSpace(*lightmap) : 0);
}

bool LightmapSettings::HasLightProbes() const
{
    return m_LightProbeData != nullptr && m_LightProbeData->GetProbeCount() > 0;
}

bool LightmapSettings::HasLightProbeTetrahedra() const
{
    return m_LightProbeData != nullptr && m_LightProbeData->GetTetrahedronCount() > 0;
}

// Without probe data the output and the hint are left unchanged, so the caller must have set the
// output beforehand. The blend weights are computed but not passed on.
void LightmapSettings::InterpolateLightProbe(const Vector3f& position, int& tetrahedronHint,
                                             SphericalHarmonicsL2& output) const
{
    if (m_LightProbeData == nullptr)
        return;
    Vector4f weights;
    InterpolateLightProbes(*m_LightProbeData, position, tetrahedronHint, output, weights,
                           m_GISettings.m_IndirectOutputScale);
}

void LightmapSettings::GetLightProbeCoefficients(int probeIndex, SphericalHarmonicsL2& output) const
{
    if (m_LightProbeData != nullptr)
        GetProbeCoefficients(*m_LightProbeData, probeIndex, output, m_GISettings.m_IndirectOutputScale);
}

// Runs after a scene's objects are integrated. An additive scene is merged; in any other mode the
// current manager's lightmaps and GI mapping are all assigned to this scene handle, so that a
// later unload can find them.
void LightmapSettings::OnSceneLoadedLightmaps(int sceneHandle, SceneLoadContext* context, int loadMode)
{
    LightmapSettings* current = GetLightmapSettings();
    if (current != nullptr)
    {
        if (loadMode == kAdditiveLoadMode)
        {
            if (context != nullptr && context->awakeQueue != nullptr)
                MergeAdditiveScene(*current, sceneHandle, *context);
        }
        else
        {
            current->m_EnlightenSceneMapping.ResetSceneRanges(sceneHandle);
            SetSingleSceneRange(sceneHandle, static_cast<int>(current->m_Lightmaps.size()),
                                current->m_LightmapSceneRanges);
        }
    }
    // Comes after the merge, so the mapping already includes this scene, and runs even when there
    // is no current manager.
    if (IEnlighten* enlighten = GetIEnlighten())
        enlighten->LoadSceneGIData(sceneHandle);
}

// Undoes the merge for one scene: its atlases and lightmaps are removed first, then the remaining
// renderers are moved down by the returned shifts. A scene may have either range without the
// other, so the two are handled separately.
void LightmapSettings::OnSceneUnloadedLightmaps(int sceneHandle)
{
    LightmapSettings* current = GetLightmapSettings();
    if (current == nullptr)
        return;
    EnlightenSceneMapping::Removal atlases;
    const int range = current->m_EnlightenSceneMapping.FindSceneRange(sceneHandle);
    if (range >= 0)
    {
        atlases = current->m_EnlightenSceneMapping.RemoveScene(range);
        if (IEnlighten* enlighten = GetIEnlighten())
            enlighten->UpdateGIData(std::string());
    }
    const EnlightenSceneMapping::Removal lightmaps = current->ReleaseSceneLightmaps(sceneHandle);
    // A zero shift on both sides means no remaining index moved, which spares the walk over all
    // renderers.
    if ((atlases.shift == 0 && lightmaps.shift == 0) || !RendererSceneExists())
        return;
    RendererScene& scene = GetSceneRendererRegistry();
    for (int i = 0; i < scene.GetNodeCount(); ++i)
    {
        BaseRenderer* renderer = scene.GetNode(i).renderer;
        if (renderer == nullptr)
            continue;
        const std::uint16_t baked = renderer->GetRawLightmapIndex(0);
        // The upper bound keeps none marks out: with a shift of -3, 0xFFFE would turn into 65531
        // and look like a real index. Indices below firstIndexAfter belong to earlier scenes and
        // stay.
        if (lightmaps.shift != 0 && baked <= kLastIndex && baked >= lightmaps.firstIndexAfter)
            renderer->SetRawLightmapIndex(static_cast<std::uint16_t>(baked + lightmaps.shift), 0);
        const std::uint16_t dynamic = renderer->GetRawLightmapIndex(1);
        if (atlases.shift != 0 && dynamic <= kLastIndex && dynamic >= atlases.firstIndexAfter)
            renderer->SetRawLightmapIndex(static_cast<std::uint16_t>(dynamic + atlases.shift), 1);
    }
}

template <class TransferFunction> void GISettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_BounceScale, "m_BounceScale");
    transfer.Transfer(m_IndirectOutputScale, "m_IndirectOutputScale");
    transfer.Transfer(m_AlbedoBoost, "m_AlbedoBoost");
    transfer.Transfer(m_TemporalCoherenceThreshold, "m_TemporalCoherenceThreshold");
    transfer.Transfer(m_EnvironmentLightingMode, "m_EnvironmentLightingMode");
    transfer.Transfer(m_EnableBakedLightmaps, "m_EnableBakedLightmaps");
    transfer.Transfer(m_EnableRealtimeLightmaps, "m_EnableRealtimeLightmaps");
    transfer.Align();
    // Compiled for reading transfers only. The old field is read after the current ones, so its
    // result replaces whatever mode was set above.
    if constexpr (TransferFunction::IsReading())
    {
        if (transfer.IsOldVersion(1))
        {
            // Version 1 stored a dynamic-environment switch: off means mode 1.
            bool dynamicEnvironment = true;
            transfer.Transfer(dynamicEnvironment, "m_DynamicEnv");
            m_EnvironmentLightingMode = dynamicEnvironment ? 0 : 1;
        }
    }
}

// Texture-ID tables, scene ranges and the probe data pointer are not stored; they are set up at
// run time by the load events and by callers.
template <class TransferFunction> void LightmapSettings::TransferFields(TransferFunction& transfer)
{
    transfer.SetVersion(5);
    transfer.Transfer(m_EnlightenSceneMapping, "m_EnlightenSceneMapping");
    transfer.Transfer(m_LightProbes, "m_LightProbes");
    transfer.Transfer(m_Lightmaps, "m_Lightmaps");
    transfer.Transfer(m_LightmapsMode, "m_LightmapsMode");
    transfer.Align();
    transfer.Transfer(m_GISettings, "m_GISettings");
    transfer.Transfer(m_RuntimeCPUUsage, "m_RuntimeCPUUsage");
    if constexpr (TransferFunction::IsReading())
    {
        // Data of version 3 has its stored mode overridden, so this must follow the transfer of
        // m_LightmapsMode.
        if (transfer.IsOldVersion(3))
            m_LightmapsMode = 1;
    }
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(LightmapSettings, LevelGameManager)

LightmapSettings* GetLightmapSettings()
{
    return GetGlobalManagerAs<LightmapSettings>(kManagerLightmapSettings);
}

// Returns a copy, since the fallback is a temporary that a reference could not outlive.
GISettings GetCurrentGISettings()
{
    const LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? settings->GetGISettings() : GISettings();
}

TextureID GetLightmapTextureID(const PPtr<Texture2D>& texture)
{
    const Texture2D* resolved = texture.IsNull() ? nullptr : texture.Get();
    return resolved != nullptr ? ShaderServices::GetTextureID(*resolved) : GetBlackTextureID();
}

Vector4f GetRealtimeLightmapDecodeVector()
{
    const bool linear = ShaderServices::GetActiveColorSpace() == 1;
    return Vector4f(5.0f, linear ? 1.0f : 0.45454547f, 0.0f, 0.0f);
}
