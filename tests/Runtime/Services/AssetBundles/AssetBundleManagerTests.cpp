// The registry of open bundles: names, scenes, the scene path the scene
// loader asks for (and a scene loaded through it), and use from a second
// thread while the main thread registers and unregisters.
#include "Runtime/Services/AssetBundles/AssetBundleManager.h"

#include "BundleTestSupport.h"
#include "tests/Runtime/Services/SceneManager/SceneLoadTestSupport.h"

#include "Runtime/Base/Threads/Thread.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/PersistentManager/PersistentManager.h"
#include "Runtime/Services/AssetBundles/AssetBundle.h"
#include "Runtime/Services/AssetBundles/AssetBundleLoading.h"
#include "Runtime/Services/Preload/PreloadManager.h"
#include "Runtime/Services/SceneManager/LoadSceneOperation.h"
#include "Runtime/Services/SceneManager/SceneLoading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Exercises the registry of open bundles through its public calls: bundles are registered, looked
// up by name or scene, then unregistered or simply destroyed, and one is opened from a stream so a
// scene can load through it. The fixture owns the bundles made by its helper: each goes on a
// shared list, and teardown unregisters and destroys whatever is still there, then expects both
// registry counts to be zero. A test that destroys such a bundle itself must take it off the list
// first.
class AssetBundleManagerTest : public SceneLoadTest
{
protected:
    void TearDown() override
    {
        for (AssetBundle* bundle : m_Bundles)
        {
            // Must come before the destroy, as the registry is handed the live object. It also
            // runs for bundles a test has already unregistered, so unregistering twice has to be
            // harmless.
            GetAssetBundleManager().UnregisterAssetBundle(*bundle);
            DestroyObjectNow(bundle);
        }
        // An entry that outlived its bundle shows up here, whichever test left it.
        EXPECT_EQ(0u, GetAssetBundleManager().GetNameCount());
        EXPECT_EQ(0u, GetAssetBundleManager().GetSceneCount());
        SceneLoadTest::TearDown();
    }

    // A bundle made at run time (no source), unregistered and destroyed at
    // the end of the test. With scene keys it is a streamed-scene bundle.
    AssetBundle& NewBundle(const char* name, const std::vector<std::string>& sceneKeys = {})
    {
        AssetBundle* bundle = static_cast<AssetBundle*>(Object::CreateByClassID(
            AssetBundle::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        bundle->m_AssetBundleName.Create(name, kMemString);
        std::vector<AssetBundleEntry> entries;
        for (const std::string& key : sceneKeys)
            entries.push_back({key, {}});
        bundle->SetContainer(entries);
        // Has to be set before the bundle is registered: scenes are filed only for bundles with
        // this flag, whatever their container holds.
        bundle->m_IsStreamedSceneAssetBundle = !sceneKeys.empty();
        m_Bundles.push_back(bundle);
        return *bundle;
    }

    std::vector<AssetBundle*> m_Bundles;
};
} // namespace

TEST_F(AssetBundleManagerTest, NamesAreExactAndAReusedNameIsRemovedWhicheverBundleItPointsTo)
{
    AssetBundleManager& manager = GetAssetBundleManager();
    AssetBundle& zeta = NewBundle("zeta");
    AssetBundle& alpha = NewBundle("alpha");
    AssetBundle& first = NewBundle("core");
    AssetBundle& second = NewBundle("core");
    AssetBundle& unnamed = NewBundle("");
    // The second "core" goes in last, so the name ends up pointing to it and no longer to the
    // first.
    for (AssetBundle* bundle : {&zeta, &alpha, &first, &unnamed, &second})
        manager.RegisterAssetBundle(*bundle);
    EXPECT_EQ(0, m_Log.CountContaining("core")) << "a replaced name is not reported";

    // The misses cover another case, the empty name, a prefix and a trailing space.
    const std::pair<const char*, AssetBundle*> lookups[] = {
        {"zeta", &zeta}, {"alpha", &alpha}, {"core", &second},
        {"Core", nullptr}, {"", nullptr}, {"cor", nullptr}, {"core ", nullptr},
    };
    for (const auto& [name, expected] : lookups)
        EXPECT_EQ(expected, manager.FindAssetBundleByName(name)) << "'" << name << "'";

    // Removal goes by name: the entry points to the second bundle by now, yet unregistering the
    // first drops it, and the second can no longer be found though it was not unregistered.
    manager.UnregisterAssetBundle(first);
    EXPECT_EQ(nullptr, manager.FindAssetBundleByName("core"));
    EXPECT_EQ(&zeta, manager.FindAssetBundleByName("zeta"));
    // Five bundles went in, but the two "core" share one entry and the empty name is not filed,
    // which makes three; without "core", zeta and alpha remain.
    EXPECT_EQ(2u, manager.GetNameCount());
}

TEST_F(AssetBundleManagerTest, TheFirstBundleToFileASceneKeepsIt)
{
    AssetBundleManager& manager = GetAssetBundleManager();
    AssetBundle& first = NewBundle("", {"assets/scenes/level1.unity", "assets/scenes/menu.unity"});
    // Scenes are filed by file name without folder or extension, so this key clashes with the
    // first bundle's "level1" despite its other folder.
    AssetBundle& second = NewBundle("late", {"assets/other/level1.unity"});
    AssetBundle& assets = NewBundle("assets");
    // Filled in after creation, so the streamed-scene flag stays false although the key looks like
    // a scene.
    assets.SetContainer({{"assets/scenes/shop.unity", {}}});
    manager.RegisterAssetBundle(first);
    manager.RegisterAssetBundle(assets);
    // Cleared so that the single message counted below can only come from registering the second
    // bundle.
    m_Log.Clear();
    manager.RegisterAssetBundle(second);
    EXPECT_EQ(1, m_Log.CountContaining("Level 'level1' is already registered with another AssetBundle"));
    EXPECT_EQ(1, static_cast<int>(SceneLogCapture::Messages().size()));

    // Without a source the folder comes from an empty name.
    EXPECT_EQ("archive:/BuildPlayer-level1", manager.GetScenePathInBundle("level1"));
    EXPECT_EQ("archive:/BuildPlayer-menu", manager.GetScenePathInBundle("menu"));
    EXPECT_EQ("", manager.GetScenePathInBundle("shop")) << "not a streamed-scene bundle";
    // Scene names are case-sensitive too: the key was written in lower case.
    EXPECT_EQ("", manager.GetScenePathInBundle("Level1"));
    EXPECT_EQ("", manager.GetScenePathInBundle("nowhere"));

    // The second bundle does not take the scene over.
    manager.UnregisterAssetBundle(first);
    EXPECT_EQ("", manager.GetScenePathInBundle("level1"));
    // The name is free again, so the first bundle can file it once more, even with the second
    // still registered.
    manager.RegisterAssetBundle(first);
    EXPECT_EQ("archive:/BuildPlayer-level1", manager.GetScenePathInBundle("level1"));
}

TEST_F(AssetBundleManagerTest, ABundleDestroyedWithoutUnloadingLeavesNoPointerBehind)
{
    AssetBundleManager& manager = GetAssetBundleManager();
    AssetBundle& kept = NewBundle("core");
    // Registered last, it takes "core" over from the kept bundle and also files "level1", so its
    // destruction has to clear both a name and a scene.
    AssetBundle& doomed = NewBundle("core", {"assets/level1.unity"});
    AssetBundle& other = NewBundle("other");
    manager.RegisterAssetBundle(kept);
    manager.RegisterAssetBundle(other);
    manager.RegisterAssetBundle(doomed);
    // Engine clean-up destroys it without unloading.
    m_Bundles.erase(std::find(m_Bundles.begin(), m_Bundles.end(), &doomed));
    DestroyObjectNow(&doomed);
    // The name is not handed back to the kept bundle, which has to register again to be found.
    EXPECT_EQ(nullptr, manager.FindAssetBundleByName("core"));
    EXPECT_EQ(&other, manager.FindAssetBundleByName("other"));
    EXPECT_EQ("", manager.GetScenePathInBundle("level1"));

    // A bundle that was never registered takes no one else's name with it.
    manager.RegisterAssetBundle(kept);
    AssetBundle& stray = NewBundle("core");
    // The helper has just appended the stray, so it is the last element; left there, teardown
    // would use a destroyed object.
    m_Bundles.pop_back();
    DestroyObjectNow(&stray);
    EXPECT_EQ(&kept, manager.FindAssetBundleByName("core"));
}

TEST_F(AssetBundleManagerTest, ASceneOfAnOpenedSceneBundleLoadsByName)
{
    SetBuildScenes({"Assets/Menu.unity"});
    // The table of contents in the shared assets, the scene in its own file.
    AssetBundle* contents = static_cast<AssetBundle*>(Object::CreateByClassID(
        AssetBundle::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    contents->m_IsStreamedSceneAssetBundle = true;
    contents->SetContainer({{"Assets/Scenes/Level1.unity", {}}});
    const std::vector<std::uint8_t> sharedAssets = SerializedFileBytes({contents});
    // The bytes are all the bundle needs. With the originals gone, anything found alive later came
    // from the load.
    DestroyObjectNow(contents);
    std::vector<Object*> sceneObjects;
    GameObject& bundled = MakeGameObject("bundled");
    AddComponent<TestComponent>(bundled);
    CollectHierarchy(bundled, sceneObjects);
    const std::vector<std::uint8_t> scene = SerializedFileBytes(sceneObjects);
    DestroyObjectChecked(&bundled);
    GetPreloadManager().WaitForAllOperations();

    FedWebStream stream(StoredBundleStream(
        {{"BuildPlayer-Level1.sharedAssets", sharedAssets}, {"BuildPlayer-Level1", scene}}));
    AssetBundle* bundle = LoadAssetBundleFromWebStream(stream.Get(), "scenes", true);
    ASSERT_NE(nullptr, bundle);
    // An opened bundle has a source, so the path gains a folder between the archive prefix and the
    // scene's file.
    EXPECT_EQ("archive:/BuildPlayer-Level1/BuildPlayer-Level1",
              GetAssetBundleManager().GetScenePathInBundle("Level1"));

    LoadSceneOperation* operation = LoadLevelAsync("Level1", -1, false, false);
    ASSERT_NE(nullptr, operation);
    // The load advances only as the main thread pumps it. The cap turns a stuck load into a failed
    // expectation instead of a hang.
    for (int frame = 0; frame < 5000 && !operation->IsDone(); ++frame)
    {
        PreloadManagerUpdate();
        ThreadSleep(0.001);
    }
    EXPECT_TRUE(operation->IsDone());
    // The test holds its own reference, so the operation may be read up to here and not after.
    operation->Release();
    GetPreloadManager().WaitForAllOperations();
    EXPECT_EQ(std::vector<std::string>{"bundled"}, LiveGameObjectNames());

    // This bundle is not on the fixture's list, so the test has to close it; that also takes its
    // scene out of the registry.
    AssetBundle::Unload(*bundle, false);
    EXPECT_EQ("", GetAssetBundleManager().GetScenePathInBundle("Level1"));
}

// The race this exposes: the loading thread looking bundles up by name and
// scene while the main thread files and removes them (a vector insertion
// moving entries under a reader, a map node freed under it).
TEST_F(AssetBundleManagerTest, LookUpsFromAnotherThreadWhileBundlesComeAndGo)
{
    AssetBundleManager& manager = GetAssetBundleManager();
    // Filled before the thread starts and not changed afterwards, so both threads can read it
    // without a lock.
    std::vector<AssetBundle*> bundles;
    for (int i = 0; i < 8; ++i)
    {
        const std::string name = "bundle" + std::to_string(i);
        bundles.push_back(&NewBundle(name.c_str(), {"assets/level" + std::to_string(i) + ".unity"}));
    }
    std::atomic<bool> stop{false};
    std::atomic<int> lookups{0};
    std::thread reader(
        [&]
        {
            while (!stop.load())
            {
                for (int i = 0; i < 8; ++i)
                {
                    // Compared only, never followed: the bundles outlive the thread.
                    AssetBundle* found = manager.FindAssetBundleByName("bundle" + std::to_string(i));
                    // Null is a valid answer, since the bundle may be unregistered at that moment;
                    // a pointer to a different bundle is not.
                    if (found != nullptr)
                    {
                        EXPECT_EQ(bundles[static_cast<std::size_t>(i)], found);
                    }
                    // The result is dropped: the call is there to read the scene entries while
                    // they change.
                    manager.GetScenePathInBundle("level" + std::to_string(i));
                    lookups.fetch_add(1);
                }
            }
        });
    for (int round = 0; round < 300; ++round)
    {
        for (AssetBundle* bundle : bundles)
            manager.RegisterAssetBundle(*bundle);
        for (AssetBundle* bundle : bundles)
            manager.UnregisterAssetBundle(*bundle);
    }
    // The rounds may be over before the reader has had a turn. Waiting for 100 look-ups, reached
    // in its thirteenth pass of eight, makes sure it really ran.
    while (lookups.load() < 100)
        std::this_thread::yield();
    stop.store(true);
    // Joined before the locals it captured by reference go out of scope and before teardown
    // destroys the bundles.
    reader.join();
    EXPECT_EQ(0u, manager.GetNameCount());
}
