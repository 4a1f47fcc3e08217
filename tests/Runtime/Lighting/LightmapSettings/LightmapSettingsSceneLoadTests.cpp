// Real scene loads drive the lightmap settings: the first scene installs its
// manager, an additive scene with lightmaps is merged into it, and unloading
// the first scene moves the additive scene's renderers back; each renderer
// keeps binding its own scene's lightmap as "orvix_Lightmap".
#include "LightmapSettingsTestSupport.h"

#include "Runtime/Core/Callbacks/IEnlighten.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Lighting/RenderLoop/PerObjectSetup.h"
#include "Runtime/Services/Preload/PreloadManager.h"
#include "Runtime/Services/SceneManager/LoadedLevelState.h"
#include "Runtime/Services/SceneManager/SceneLoading.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <string>

namespace
{
// Plays two scene files through the real load and unload path and checks which lightmap each
// renderer ends up binding. WriteScene builds a manager, a renderer and named textures, writes
// them to a file and destroys the originals, so what the test finds later came from loading. The
// test loads one scene, adds the second and unloads the first, while SceneLoadEnlighten notes the
// GI calls and RecordingGfxDevice holds the texture bindings. Both recorders are reached through
// global pointers, which have to be cleared before the recorders go away.
class SceneLoadEnlighten : public IEnlighten
{
public:
    void LoadSceneGIData(int sceneHandle) override { loads.push_back(sceneHandle); }
    void UpdateGIData(const std::string& path) override { updates.push_back(path); }
    bool WriteRendererEmissionColor(Object&, const ColorRGBAf&) override { return false; }
    bool QueueRendererSystemForAlbedo(InstanceID) override { return false; }
    void QueueAllSystemsForAlbedo() override {}
    std::vector<int> loads;
    std::vector<std::string> updates;
};

class LightmapSceneLoadTest : public LightmapSettingsTest
{
protected:
    // Textures take their IDs from the device; the bindings land in it.
    void SetUp() override
    {
        SetGfxDevice(&m_Device);
        SetRealGfxDevice(&m_Device);
        LightmapSettingsTest::SetUp();
    }
    void TearDown() override
    {
        // The base tear-down runs while the device is still installed. The globals are cleared
        // afterwards because m_Device is a member and dies with the fixture.
        LightmapSettingsTest::TearDown();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
    }

    // A scene file: a lightmap settings manager with `lightmaps` lightmaps
    // (textures named "<name> <i>") and one GameObject whose renderer uses
    // baked lightmap `index`.
    void WriteScene(const std::string& file, const char* name, int lightmaps, int index)
    {
        // Made without installing it, so the manager being written does not become the current
        // one.
        LightmapSettings& settings = MakeSettings();
        dynamic_array<LightmapData> data = Lightmaps(lightmaps);
        std::vector<Object*> textures;
        for (int i = 0; i < lightmaps; ++i)
        {
            auto* texture = NewObjectOfClass<Texture2D>(kMemTexture, kCreateObjectDefault);
            texture->AllocateInstanceID();
            texture->SetName((std::string(name) + " " + std::to_string(i)).c_str());
            // The reference is set before SetLightmaps receives the list, so the manager is
            // written with its textures already assigned.
            data[static_cast<std::size_t>(i)].m_Lightmap = texture;
            textures.push_back(texture);
        }
        settings.SetLightmaps(data);
        GameObject& gameObject = MakeGameObject(name);
        AddComponent<LightmappedTestRenderer>(gameObject).SetLightmapIndex(index, 0);
        std::vector<Object*> objects = {&settings};
        CollectHierarchy(gameObject, objects);
        // The manager refers to these textures, so they go into the same file for the references
        // to resolve on load.
        objects.insert(objects.end(), textures.begin(), textures.end());
        // A failed ASSERT leaves only this helper, which is why it returns void; the caller
        // carries on with its next statement.
        ASSERT_TRUE(WriteObjectsToFile(PathOf(file), objects));
        // RendererOf and the manager count search every live object of a class, so originals left
        // alive would be found beside the loaded copies.
        DestroyObjectChecked(&gameObject);
        DestroyObjectChecked(&settings);
        for (Object* texture : textures)
            DestroyObjectChecked(texture);
    }

    // What the render loops bind as "orvix_Lightmap" for the renderer: the
    // name of the texture behind the ID ("" when none is).
    std::string BoundLightmapName(const LightmappedTestRenderer& renderer)
    {
        GlobalShaderState global;
        // Baked() answers the raw 16-bit value, so the cast loses nothing. The 0xFFFF stands for a
        // renderer without a dynamic lightmap.
        SetupObjectLightmaps(GetCurrentLightmapData(), static_cast<std::uint16_t>(renderer.Baked()),
                             0xFFFF, global);
        int slot = -1;
        EXPECT_TRUE(IsBuiltinTexture("orvix_Lightmap", &slot));
        // The binding is read back from the device rather than from the settings, so the check
        // covers the whole way from index through lightmap table to bound texture.
        const TextureID bound =
            m_Device.GetBuiltinParamValues().GetWritableTexEnvParam(slot).assignedTextureID;
        dynamic_array<Object*> textures(kMemTempAlloc);
        ListObjectsOfClass(Texture2D::kClassID, textures, false);
        for (Object* texture : textures)
            if (static_cast<Texture2D*>(texture)->GetTextureID() == bound)
                return texture->GetName();
        return "";
    }

    RecordingGfxDevice m_Device;
    void WriteEmpty(const std::string& file) { ASSERT_TRUE(WriteObjectsToFile(PathOf(file), {})); }

    // Finds a renderer by the name of its GameObject, which is the name WriteScene was given; null
    // when none matches.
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
    // The first scene's renderer uses the second of 2 lightmaps and the second scene's the first
    // of 3. The differing indices and names make a mix-up of the two scenes visible.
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
    // The second scene's lightmaps follow the first scene's 2, so its index 0 becomes 0 + 2 = 2,
    // while the first scene's index stays 1.
    EXPECT_EQ(2, secondRenderer->Baked());
    EXPECT_EQ((std::vector<int>{first->handle, second->handle}), enlighten.loads);

    // What the render loops bind: each renderer its own scene's lightmap
    // through the merged table.
    EXPECT_EQ("first 1", BoundLightmapName(*firstRenderer));
    EXPECT_EQ("second 0", BoundLightmapName(*secondRenderer));

    // Puts the loaded renderers into the renderer scene, so that the unload below meets them as it
    // would in a running player.
    FlushRendererUpdateList(false);
    ASSERT_TRUE(secondRenderer->IsInScene());
    GetLoadedLevelState().UnloadScene(*first);
    // Slots 0 and 1 go with the first scene, so index 2 becomes 0 and 5 lightmaps become 3. The
    // manager itself came from the first scene's file, yet it outlives that scene.
    EXPECT_EQ(0, secondRenderer->Baked());
    EXPECT_EQ(3u, settings->GetLightmaps().size());
    EXPECT_EQ("second 0", BoundLightmapName(*secondRenderer)) << "renumbered with its lightmap";
    EXPECT_TRUE(enlighten.updates.empty()) << "no mapped systems were removed";
    // The recorder is a local variable, so the global pointer must not outlast this function.
    SetIEnlighten(nullptr);
}
} // namespace
