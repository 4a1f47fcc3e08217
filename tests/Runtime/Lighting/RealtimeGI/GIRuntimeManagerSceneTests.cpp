// Scene loads reach the registered GI manager through the lightmap settings:
// each scene's GI folder lies beside it, an additive scene adds its systems
// and unloading it removes them.
#include "Runtime/Base/Files/FileSystem/FileSystemEntry.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderTextureServices.h"
#include "Runtime/Lighting/RealtimeGI/Manager/EnlightenRuntimeManager.h"
#include "Runtime/Services/Preload/PreloadManager.h"
#include "Runtime/Services/SceneManager/LoadedLevelState.h"
#include "Runtime/Services/SceneManager/SceneLoading.h"
#include "Runtime/Textures/Builtin/BuiltinTextures.h"
#include "Runtime/Textures/Texture/Texture.h"
#include "Tools/GISceneWriter/GISceneWriter.h"
#include "tests/Runtime/Lighting/LightmapSettings/LightmapSettingsTestSupport.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Writes two small scenes with their GI data to disk, loads the first, adds the second and unloads
// it again, counting the systems at each stage. The fixture puts a recording device, built-in
// textures and the GI module under the lightmap settings fixture, and takes them down with the
// module first. Each scene file carries only a lightmap settings manager, whose mapping names the
// systems, so the data must be found from the scene's own path. Counts are taken after a flush,
// because the update manager applies its commands from a queue.
class GIRuntimeManagerSceneTest : public LightmapSettingsTest
{
protected:
    void SetUp() override
    {
        SetGfxDevice(&m_Device);
        SetRealGfxDevice(&m_Device);
        LightmapSettingsTest::SetUp();
        ShaderTextureServices services;
        services.getActiveColorSpace = [] { return 0; };
        services.getTextureID = [](const Texture& texture) { return texture.GetTextureID(); };
        SetShaderTextureServices(services);
        InitializeBuiltinTextures();
        InitializeEnlightenModule();
    }
    void TearDown() override
    {
        // The module goes first, while the textures, services and device that its manager used
        // still exist.
        CleanupEnlightenModule();
        // Initialising the module put this function on the clean-up list; it is taken off so that
        // the entry does not outlast the test.
        UnregisterGlobalCallback(GetModuleCallbackLists().cleanup, &CleanupEnlightenModule);
        CleanupBuiltinTextures();
        SetShaderTextureServices(ShaderTextureServices());
        LightmapSettingsTest::TearDown();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
    }

    // A scene file holding only a lightmap settings manager whose mapping
    // places two systems of the given identifiers in one atlas.
    void WriteScene(const std::string& file, const Geo::GeoGuid (&systems)[2],
                    std::uint8_t atlasByte)
    {
        LightmapSettings& settings = MakeSettings();
        // No renderer is named, since the test looks systems up by hash alone.
        MakeGIPlaneSceneMapping(settings.GetEnlightenSceneMapping(),
                                {kInstanceIDNone, kInstanceIDNone}, systems, atlasByte);
        ASSERT_TRUE(WriteObjectsToFile(PathOf(file), {&settings}));
        // The settings were made just to be written. Once they are gone, the mapping can reach the
        // manager only by loading the file.
        DestroyObjectChecked(&settings);
    }
    void WriteEmpty(const std::string& file) { ASSERT_TRUE(WriteObjectsToFile(PathOf(file), {})); }

    static std::size_t KitSystems(EnlightenRuntimeManager& manager)
    {
        manager.GetUpdateManager()->Flush();
        return manager.GetUpdateManager()->GetSystemCount();
    }

    RecordingGfxDevice m_Device;
};

TEST_F(GIRuntimeManagerSceneTest,
       LoadsReachTheRegisteredManagerAndAnAdditiveUnloadRemovesItsSystems)
{
    EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(GetIEnlighten(), manager);

    const GIPlaneScene plane = GetGIPlaneScene();
    // Identifiers unlike the plane scene's, so the second scene's systems add to the first's
    // instead of matching them.
    const Geo::GeoGuid others[2] = {Geo::GeoGuid{0x7171, 0x1}, Geo::GeoGuid{0x7272, 0x2}};
    ASSERT_TRUE(FileSystemEntry(PathOf("GI").c_str()).MakeDirectory());
    ASSERT_TRUE(WriteGIPlaneScene(PathOf("GI/mainData")));
    // `i` selects which of the plane's two systems is written under the new identifier.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(WriteGIPlaneSystem(PathOf("GI/level1"), others[i], i));
    WriteScene("mainData", plane.systems, kGIPlaneAtlasHashByte);
    WriteEmpty("sharedassets0.assets");
    WriteScene("level1", others, 0xB1);
    WriteEmpty("sharedassets1.assets");

    ASSERT_NE(LoadFirstScene(), nullptr);
    ASSERT_NE(manager->GetUpdateManager(), nullptr) << "the first scene's data created it";
    EXPECT_EQ(KitSystems(*manager), 2u);
    EXPECT_TRUE(manager->GetCurrentSystems().Contains(GetGISceneHash(plane.systems[0])));

    SceneRecord* second =
        LoadSceneSynchronously("level1", "sharedassets1.assets", 1, kSceneLoadAdditive);
    ASSERT_NE(second, nullptr);
    GetPreloadManager().WaitForAllOperations();
    // Two systems from each scene; an additive load must leave the first scene's in place.
    EXPECT_EQ(KitSystems(*manager), 4u);
    EXPECT_TRUE(manager->GetCurrentSystems().Contains(GetGISceneHash(others[1])));
    EXPECT_EQ(GetLightmapSettings()->GetDynamicLightmapTextureIDs().size(), 2u)
        << "one entry per atlas";

    GetLoadedLevelState().UnloadScene(*second);
    // The flush inside matters here: the removals are queued commands, and the count would
    // otherwise be able to lag behind.
    EXPECT_EQ(KitSystems(*manager), 2u);
    EXPECT_FALSE(manager->GetCurrentSystems().Contains(GetGISceneHash(others[0])));
    EXPECT_EQ(manager->GetDataStore().GetSystemEntryCount(), 2u)
        << "the unloaded scene's data went";
}
} // namespace
