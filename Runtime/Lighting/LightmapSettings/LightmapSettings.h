// LightmapSettings (class 157, global manager slot 23): the baked lightmaps of
// every open scene, the real-time GI scene mapping, the scene's light probes,
// the directional lightmap mode and the GI settings, with one slice per scene
// so that an additively loaded scene can be merged in and later removed. It
// keeps the texture-ID tables the render loops bind per renderer. Main thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Core/Objects/Managers/GameManager.h"
#include "Runtime/Core/Objects/ObjectTransfer.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Lighting/LightmapSettings/EnlightenSceneMapping.h"
#include "Runtime/Lighting/LightmapSettings/LightmapTextureIDs.h"

#include <cstdint>

class LightProbes;
class Texture2D;
struct SceneLoadContext;
struct SphericalHarmonicsL2;

// One baked lightmap: the lightmap and its second texture.
struct LightmapData
{
    PPtr<Texture2D> m_Lightmap;
    PPtr<Texture2D> m_IndirectLightmap;

    static const char* GetTypeString() { return "LightmapData"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Lightmap, "m_Lightmap");
        transfer.Transfer(m_IndirectLightmap, "m_IndirectLightmap");
    }
};

struct GISettings
{
    float m_BounceScale = 1.0f;
    float m_IndirectOutputScale = 1.0f;
    float m_AlbedoBoost = 1.0f;
    float m_TemporalCoherenceThreshold = 1.0f;
    std::uint32_t m_EnvironmentLightingMode = 0;
    bool m_EnableBakedLightmaps = true;
    bool m_EnableRealtimeLightmaps = true;

    static const char* GetTypeString() { return "GISettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// The light-probe data reference: no object class holds probe data, so it is
// stored as a reference that loaded data leaves unresolved.
struct LightProbesReference
{
    InstanceID instanceID = kInstanceIDNone;

    static const char* GetTypeString() { return "PPtr<LightProbes>"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferPPtr(instanceID);
    }
};

class LightmapSettings : public LevelGameManager
{
public:
    static constexpr int kClassID = 157;
    // Indices 0 to 65533; 0xFFFE and 0xFFFF mean none.
    static constexpr int kMaxLightmaps = 0xFFFD;

    LightmapSettings(MemoryLabel label, ObjectCreationMode mode);
    int GetClassID() const override { return kClassID; }
    void OnAfterLoad(int awakeMode) override;
    void CheckConsistency() override {}
    void Reset() override;
    ORVIX_DECLARE_OBJECT_TRANSFER

    // Texture-ID tables.
    const dynamic_array<BakedLightmapTextures>& GetLightmapTextureIDs() const { return m_StaticTextureIDs; }
    const dynamic_array<DynamicLightmapTextures>& GetDynamicLightmapTextureIDs() const
    {
        return m_DynamicTextureIDs;
    }
    const BakedLightmapTextures& GetDefaultStaticEntry() const { return m_DefaultStatic; }
    const DynamicLightmapTextures& GetDefaultDynamicEntry() const { return m_DefaultDynamic; }
    const BakedLightmapTextures& GetStaticEntry(int index) const;
    const DynamicLightmapTextures& GetDynamicEntry(int index) const;
    void SetDynamicLightmapTextureIDs(const DynamicLightmapTextures* triples, int count);
    void RebuildLightmapTextureIDs();

    // The lightmap list.
    const dynamic_array<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
    void SetLightmaps(const dynamic_array<LightmapData>& lightmaps);
    const dynamic_array<SceneRange>& GetLightmapSceneRanges() const { return m_LightmapSceneRanges; }
    // False (with the limit error) when the lightmaps would pass the limit.
    bool AddSceneLightmaps(int sceneHandle, const dynamic_array<LightmapData>& lightmaps);
    // The first index after the removed range and the (negative) shift; (-1, 0)
    // when the scene has no range or its range was the last one.
    EnlightenSceneMapping::Removal ReleaseSceneLightmaps(int sceneHandle);

    EnlightenSceneMapping& GetEnlightenSceneMapping() { return m_EnlightenSceneMapping; }
    const EnlightenSceneMapping& GetEnlightenSceneMapping() const { return m_EnlightenSceneMapping; }
    const GISettings& GetGISettings() const { return m_GISettings; }
    GISettings& GetGISettings() { return m_GISettings; }
    int GetLightmapsMode() const { return m_LightmapsMode; }
    void SetLightmapsMode(int mode) { m_LightmapsMode = mode; }
    int GetRuntimeCPUUsage() const { return m_RuntimeCPUUsage; }
    void SetRuntimeCPUUsage(int percent) { m_RuntimeCPUUsage = percent; }

    // Decode values for "orvix_Lightmap_HDR" and "orvix_DynamicLightmap_HDR".
    Vector4f GetBakedLightmapDecodeVector() const;

    // Light probes: the probe data of the reference, or the one a caller set.
    InstanceID GetLightProbesReference() const { return m_LightProbes.instanceID; }
    void SetLightProbesReference(InstanceID probes) { m_LightProbes.instanceID = probes; }
    void SetLightProbes(LightProbes* probes) { m_LightProbeData = probes; }
    LightProbes* GetLightProbes() const { return m_LightProbeData; }
    bool HasLightProbes() const;
    bool HasLightProbeTetrahedra() const;
    void InterpolateLightProbe(const Vector3f& position, int& tetrahedronHint, SphericalHarmonicsL2& output) const;
    void GetLightProbeCoefficients(int probeIndex, SphericalHarmonicsL2& output) const;

    // The scene events (installed at start-up).
    static void OnSceneLoadedLightmaps(int sceneHandle, SceneLoadContext* context, int loadMode);
    static void OnSceneUnloadedLightmaps(int sceneHandle);

private:
    dynamic_array<BakedLightmapTextures> m_StaticTextureIDs;
    dynamic_array<DynamicLightmapTextures> m_DynamicTextureIDs;
    BakedLightmapTextures m_DefaultStatic;
    DynamicLightmapTextures m_DefaultDynamic;
    LightProbesReference m_LightProbes;
    LightProbes* m_LightProbeData = nullptr;
    dynamic_array<LightmapData> m_Lightmaps;
    dynamic_array<SceneRange> m_LightmapSceneRanges;
    std::int32_t m_LightmapsMode = 1;
    GISettings m_GISettings;
    EnlightenSceneMapping m_EnlightenSceneMapping;
    std::int32_t m_RuntimeCPUUsage = 25;
};

// Slot 23 of the global manager table; null when it is empty.
LightmapSettings* GetLightmapSettings();
// The current manager's GI settings; the defaults without a manager.
GISettings GetCurrentGISettings();
// The texture's ID; the built-in black texture's when the reference is none or
// does not resolve.
TextureID GetLightmapTextureID(const PPtr<Texture2D>& texture);
// (5, 1/2.2, 0, 0) in gamma space, (5, 1, 0, 0) in linear space.
Vector4f GetRealtimeLightmapDecodeVector();
