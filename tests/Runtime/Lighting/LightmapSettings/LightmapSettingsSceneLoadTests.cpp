// Real scene loads drive the lightmap settings: the first scene installs its
// manager, an additive scene with lightmaps is merged into it, and unloading
// the first scene moves the additive scene's renderers back.
#include "LightmapSettingsTestSupport.h"

#include "Runtime/Core/Callbacks/IEnlighten.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Lighting/RenderLoop/PerObjectSetup.h"
#include "Runtime/Services/Preload/PreloadManager.h"
#include "Runtime/Services/SceneManager/LoadedLevelState.h"
#include "Runtime/Services/SceneManager/SceneLoading.h"

#include <string>

namespace
{
class SceneLoadEnlighten : public IEnlighten
{
public:
    void LoadSceneGIData(int sceneHandle) override { loads.push_back(sceneHandle); }
    void UpdateGIData(const std::string& path) override { updates.push_back(path); }
    void UpdateRendererEmission(Object&, const ColorRGBAf&) override {}
    std::vector<int> loads;
    std::vector<std::string> updates;
};

class LightmapSceneLoadTest : public LightmapSettingsTest
{
protected:
    // A scene file: a lightmap settings manager with `lightmaps` lightmaps and
    // one GameObject whose renderer uses baked lightmap `index`.
    void WriteScene(const std::string& file, const char* name, int lightmaps, int index)
    {
        LightmapSettings& settings = MakeSettings();
        settings.SetLightmaps(Lightmaps(lightmaps));
        GameObject& gameObject = MakeGameObject(name);
        AddComponent<LightmappedTestRenderer>(gameObject).SetLightmapIndex(index, 0);
        std::vector<Object*> objects = {&settings};
        CollectHierarchy(gameObject, objects);
        ASSERT_TRUE(WriteObjectsToFile(PathOf(file), objects));
        DestroyObjectChecked(&gameObject);
        DestroyObjectChecked(&settings);
    }
    void WriteEmpty(const std::string& file) { ASSERT_TRUE(WriteObjectsToFile(PathOf(file), {})); }

    static LightmappedTestRenderer* RendererOf(const char* name)
    {
        dynamic_array<Object*> renderers(kMemTempAlloc);
        ListObjectsOfClass(LightmappedTestRenderer::kClassID, renderers, false);
        for (Object* object : renderers)
        {
            auto* renderer = static_cast<LightmappedTestRenderer*>(object);
            if (std::string(renderer->GetGameObjectPtr()->GetName()) == name)
                return renderer;
        }
        return nullptr;
    }
};

TEST_F(LightmapSceneLoadTest, AdditiveLoadMergesAndUnloadRenumbers)
{
    SceneLoadEnlighten enlighten;
    SetIEnlighten(&enlighten);
    WriteScene("mainData", "first", 2, 1);
    WriteEmpty("sharedassets0.assets");
    WriteScene("level1", "second", 3, 0);
    WriteEmpty("sharedassets1.assets");

    SceneRecord* first = LoadFirstScene();
    ASSERT_NE(nullptr, first);
    LightmapSettings* settings = GetLightmapSettings();
    ASSERT_NE(nullptr, settings);
    EXPECT_EQ(2u, settings->GetLightmaps().size());
    ASSERT_EQ(1u, settings->GetLightmapSceneRanges().size());
    EXPECT_EQ(first->handle, settings->GetLightmapSceneRanges()[0].sceneHandle);

    SceneRecord* second = LoadSceneSynchronously("level1", "sharedassets1.assets", 1,
                                                 kSceneLoadAdditive);
    ASSERT_NE(nullptr, second);
    GetPreloadManager().WaitForAllOperations();
    EXPECT_EQ(settings, GetLightmapSettings()) << "an additive load never installs its manager";
    EXPECT_EQ(5u, settings->GetLightmaps().size());
    dynamic_array<Object*> managers(kMemTempAlloc);
    ListObjectsOfClass(LightmapSettings::kClassID, managers, false);
    EXPECT_EQ(1u, managers.size()) << "the loaded manager is destroyed after the merge";
    LightmappedTestRenderer* firstRenderer = RendererOf("first");
    LightmappedTestRenderer* secondRenderer = RendererOf("second");
    ASSERT_NE(nullptr, firstRenderer);
    ASSERT_NE(nullptr, secondRenderer);
    EXPECT_EQ(1, firstRenderer->Baked());
    EXPECT_EQ(2, secondRenderer->Baked());
    EXPECT_EQ((std::vector<int>{first->handle, second->handle}), enlighten.loads);

    // What the render loops bind: the merged table, one pair per lightmap.
    const LightmapTables tables = GetCurrentLightmapData();
    EXPECT_EQ(5, tables.bakedCount);

    FlushRendererUpdateList(false);
    ASSERT_TRUE(secondRenderer->IsInScene());
    GetLoadedLevelState().UnloadScene(*first);
    EXPECT_EQ(0, secondRenderer->Baked());
    EXPECT_EQ(3u, settings->GetLightmaps().size());
    EXPECT_TRUE(enlighten.updates.empty()) << "no mapped systems were removed";
    SetIEnlighten(nullptr);
}
} // namespace
