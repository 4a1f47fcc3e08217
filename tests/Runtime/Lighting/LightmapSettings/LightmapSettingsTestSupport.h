// The lightmap settings tests' world: the scene-loading fixture (classes,
// scene graph, persistent manager over a temporary folder), a renderer class
// that is always in the renderer scene once flushed, and makers for managers,
// lightmap lists and mappings.
#pragma once

#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Camera/RendererScene/RendererScene.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Lighting/LightmapSettings/LightmapSettings.h"
#include "tests/Runtime/Services/SceneManager/SceneLoadTestSupport.h"

#include <vector>

// Class TrailRenderer (96) in these tests: a unit box, nothing drawn.
class LightmappedTestRenderer : public Renderer
{
public:
    static constexpr int kClassID = 96;
    LightmappedTestRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(kRendererTrail, label, mode) {}
    int GetClassID() const override { return kClassID; }
    void Render(int, const ChannelAssigns&) override {}
    void UpdateLocalAABB() override { m_TransformInfo.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)); }

    // Raw 16-bit indices: 0xFFFF stays 0xFFFF.
    int Baked() const { return Raw(0); }
    int Dynamic() const { return Raw(1); }

private:
    int Raw(int which) const
    {
        const int index = GetLightmapIndex(which);
        return index < 0 ? 0xFFFF : index;
    }
};

class LightmapSettingsTest : public SceneLoadTest
{
protected:
    void TearDown() override
    {
        SetGlobalManager(kManagerLightmapSettings, nullptr);
        SceneLoadTest::TearDown();
    }

    // Made through the class factory; installed in slot 23 when asked.
    LightmapSettings& MakeSettings(bool install = false)
    {
        auto* settings = static_cast<LightmapSettings*>(Object::CreateByClassID(
            LightmapSettings::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
        settings->Reset();
        if (install)
            SetGlobalManager(kManagerLightmapSettings, settings);
        return *settings;
    }
    static dynamic_array<LightmapData> Lightmaps(int count)
    {
        dynamic_array<LightmapData> lightmaps(kMemTempAlloc);
        lightmaps.resize(static_cast<std::size_t>(count));
        return lightmaps;
    }
    // A renderer on an active GameObject with the two indices, in the scene.
    LightmappedTestRenderer& MakeRenderer(const char* name, int baked, int dynamic)
    {
        GameObject& gameObject = MakeGameObject(name);
        auto& renderer = AddComponent<LightmappedTestRenderer>(gameObject);
        renderer.SetLightmapIndex(baked == 0xFFFF ? -1 : baked, 0);
        renderer.SetLightmapIndex(dynamic == 0xFFFF ? -1 : dynamic, 1);
        return renderer;
    }
    static void FlushRenderers() { FlushRendererUpdateList(false); }
};

// A mapping of `systems` systems (one renderer each, renderer IDs from
// firstRenderer), one atlas per system and one terrain grid over all of them.
inline EnlightenSceneMapping MakeMapping(int systems, InstanceID firstRenderer, std::uint8_t hashSeed = 1)
{
    dynamic_array<EnlightenRendererInformation> renderers(kMemTempAlloc);
    dynamic_array<EnlightenSystemInformation> records(kMemTempAlloc);
    dynamic_array<EnlightenSystemAtlasInformation> atlases(kMemTempAlloc);
    dynamic_array<EnlightenTerrainChunksInformation> chunks(kMemTempAlloc);
    for (int i = 0; i < systems; ++i)
    {
        EnlightenRendererInformation renderer;
        renderer.renderer.instanceID = firstRenderer + i;
        renderer.systemId = i;
        renderers.push_back(renderer);
        EnlightenSystemInformation system;
        system.rendererIndex = static_cast<std::uint32_t>(i);
        system.rendererSize = 1;
        system.atlasIndex = i;
        system.inputSystemHash.bytes[0] = static_cast<std::uint8_t>(hashSeed + i);
        system.radiositySystemHash.bytes[1] = static_cast<std::uint8_t>(hashSeed + i);
        records.push_back(system);
        EnlightenSystemAtlasInformation atlas;
        atlas.atlasSize = 64;
        atlas.firstSystemId = i;
        atlases.push_back(atlas);
    }
    if (systems > 0)
        chunks.push_back(EnlightenTerrainChunksInformation{0, systems, 1});
    EnlightenSceneMapping mapping;
    mapping.SetData(renderers, records, atlases, chunks);
    return mapping;
}
