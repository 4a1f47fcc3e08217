// Loading assets out of bundles: the dependency closure of preload lists over
// registered bundles (IDs without files), and requests against a bundle
// opened from a stream, whose objects load at once or on the loading thread
// in path-ID order.
#include "Runtime/Core/Lifecycle/BatchDelete.h"
#include "Runtime/Services/AssetBundles/AssetBundleAssetLoading.h"

#include "BundleTestSupport.h"
#include "tests/Runtime/Services/SceneManager/SceneLoadTestSupport.h"

#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/NamedObject.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/PersistentManager/PersistentManager.h"
#include "Runtime/Services/AssetBundles/AssetBundle.h"
#include "Runtime/Services/AssetBundles/AssetBundleLoading.h"
#include "Runtime/Services/AssetBundles/AssetBundleManager.h"
#include "Runtime/Services/DownloadCache/WebStream.h"
#include "Runtime/Base/Threads/Thread.h"
#include "Runtime/Core/SerializedFile/SerializedFileWriter.h"
#include "Runtime/Services/Preload/PreloadManager.h"
#include "Runtime/Services/SceneManager/LoadSceneOperation.h"
#include "Runtime/Services/SceneManager/PreloadData.h"
#include "Runtime/Services/SceneManager/SceneLoading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// A stored script (class 115): the sort puts these first.
class TestStoredScript : public NamedObject
{
public:
    static constexpr int kClassID = 115;
    TestStoredScript(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int GetClassID() const override { return kClassID; }
};

namespace
{
Object* MakeTestStoredScript(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<TestStoredScript>(label, mode);
}

void RegisterTestStoredScript()
{
    EnsureClassRegistered(NamedObject::kClassID);
    RegisterClassInfo(TestStoredScript::kClassID, NamedObject::kClassID, "MonoScript", sizeof(TestStoredScript),
                      &MakeTestStoredScript, false);
}
const EngineClassRegistration s_TestStoredScript(TestStoredScript::kClassID, &RegisterTestStoredScript, nullptr,
                                                 nullptr, nullptr);

std::vector<InstanceID> Sorted(const dynamic_array<InstanceID>& list)
{
    std::vector<InstanceID> ids(list.begin(), list.end());
    std::sort(ids.begin(), ids.end());
    return ids;
}

class PreloadClosureTest : public SceneLoadTest
{
protected:
    void TearDown() override
    {
        for (AssetBundle* bundle : m_Bundles)
        {
            GetAssetBundleManager().UnregisterAssetBundle(*bundle);
            DestroyObjectNow(bundle);
        }
        SceneLoadTest::TearDown();
    }

    // A registered bundle holding, per asset ID, the preload slice listed for it.
    AssetBundle& NewBundle(const char* name, const std::vector<std::string>& dependencies,
                           const std::vector<std::pair<InstanceID, std::vector<InstanceID>>>& assets)
    {
        AssetBundle* bundle = static_cast<AssetBundle*>(Object::CreateByClassID(
            AssetBundle::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        bundle->m_AssetBundleName.Create(name, kMemString);
        for (const std::string& dependency : dependencies)
        {
            bundle->m_Dependencies.emplace_back();
            bundle->m_Dependencies.back().Create(dependency.c_str(), kMemString);
        }
        std::vector<AssetBundleEntry> entries;
        for (const auto& [asset, slice] : assets)
        {
            AssetInfo info;
            info.preloadIndex = static_cast<std::int32_t>(bundle->m_PreloadTable.size());
            info.preloadSize = static_cast<std::int32_t>(slice.size());
            info.asset = PPtr<Object>(asset);
            for (const InstanceID id : slice)
                bundle->m_PreloadTable.push_back(PPtr<Object>(id));
            entries.push_back({"assets/" + std::to_string(asset), info});
        }
        bundle->SetContainer(entries);
        GetAssetBundleManager().RegisterAssetBundle(*bundle);
        m_Bundles.push_back(bundle);
        return *bundle;
    }

    std::vector<AssetBundle*> m_Bundles;
};

// The IDs stand for objects of no file, so only the set is compared.
TEST_F(PreloadClosureTest, DependencyBundlesAddTheirSetsOnceEachAndCyclesEnd)
{
    // a lists b then c; b and c both hold 900 (b's set wins); b lists a, and
    // 901's set in b names a's 800 (a cycle a-b-a).
    NewBundle("a", {"b", "c"}, {{800, {800, 900}}});
    NewBundle("b", {"missing", "a"}, {{900, {900, 901}}, {901, {901, 800}}});
    NewBundle("c", {}, {{900, {900, 950}}});

    struct Case
    {
        const char* what;
        std::vector<std::string> dependencies;
        std::vector<InstanceID> list;
        std::vector<InstanceID> expected;
    };
    const Case cases[] = {
        {"no dependencies keep duplicates", {}, {5, 5, 7}, {5, 5, 7}},
        {"unregistered names add nothing", {"missing"}, {900}, {900}},
        // 900 is looked up in a's dependencies, 901 in b's (which hold no 901).
        {"first bundle holding the ID wins, then its own dependencies", {"a"}, {800}, {800, 900, 901}},
        {"the later holder is not asked", {"c", "b"}, {900}, {900, 950}},
        {"the cycle b-a-b ends", {"b"}, {901}, {800, 900, 901}},
        {"duplicates collapse once a dependency is given", {"c"}, {7, 7}, {7}},
    };
    for (const Case& test : cases)
    {
        dynamic_array<InstanceID> list(kMemDynamicArray);
        list.assign(test.list.data(), test.list.data() + test.list.size());
        GetAssetBundleManager().CompletePreloadList(test.dependencies, list, false);
        EXPECT_EQ(test.expected, Sorted(list)) << test.what;
    }

    // Scripts only: none of these IDs is a stored script.
    dynamic_array<InstanceID> list(kMemDynamicArray);
    list.push_back(800);
    GetAssetBundleManager().CompletePreloadList({"b"}, list, true);
    EXPECT_TRUE(list.empty());
    dynamic_array<InstanceID> empty(kMemDynamicArray);
    GetAssetBundleManager().CompletePreloadList({"a"}, empty, false);
    EXPECT_TRUE(empty.empty());
    EXPECT_TRUE(SceneLogCapture::Messages().empty());
}

TEST_F(PreloadClosureTest, ALongChainOfDependencyBundlesEndsWithoutDeepRecursion)
{
    // Bundle i holds asset 10000 + i whose set names the next bundle's asset.
    constexpr int kBundles = 3000;
    for (int i = 0; i < kBundles; ++i)
    {
        const std::string name = "chain" + std::to_string(i);
        const std::string next = "chain" + std::to_string(i + 1);
        NewBundle(name.c_str(), {next}, {{10000 + i, {10000 + i, 10001 + i}}});
    }
    dynamic_array<InstanceID> list(kMemDynamicArray);
    list.push_back(10000);
    GetAssetBundleManager().CompletePreloadList({"chain0"}, list, false);
    EXPECT_EQ(std::size_t(kBundles + 1), list.size());
}

class BundleAssetLoadTest : public SceneLoadTest
{
protected:
    // A bundle file: the AssetBundle at path ID 1, meshes at 2, 3, 4 under
    // "assets/<name>.asset" and a script at 5; each mesh's preload set is the
    // meshes from it to the last, listed last first; rock's also names the
    // script, last. "rock" has a second entry (its sub-asset "pebble"), and
    // "tree" is the main asset.
    std::vector<std::uint8_t> MakeBundleFile()
    {
        AssetBundle* bundle = static_cast<AssetBundle*>(Object::CreateByClassID(
            AssetBundle::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        bundle->m_AssetBundleName.Create("props", kMemString);
        TestMesh* meshes[] = {&MakeMesh("rock"), &MakeMesh("pebble"), &MakeMesh("tree")};
        auto* script = static_cast<TestStoredScript*>(Object::CreateByClassID(
            TestStoredScript::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        for (int i = 2; i >= 0; --i)
            bundle->m_PreloadTable.push_back(PPtr<Object>(meshes[i]));
        bundle->m_PreloadTable.push_back(PPtr<Object>(script));
        // Table: tree, pebble, rock, script. rock's set is all four, pebble's
        // two meshes, tree's one.
        const std::vector<AssetBundleEntry> entries = {
            {"assets/rock.asset", {0, 4, PPtr<Object>(meshes[0])}},
            {"assets/rock.asset", {0, 2, PPtr<Object>(meshes[1])}},
            {"assets/tree.asset", {0, 1, PPtr<Object>(meshes[2])}},
        };
        bundle->SetContainer(entries);
        bundle->m_MainAsset = entries[2].second;
        std::vector<Object*> objects = {bundle, meshes[0], meshes[1], meshes[2], script};
        std::vector<std::uint8_t> bytes = SerializedFileBytes(objects, 1);
        for (Object* object : objects)
            DestroyObjectNow(object);
        return bytes;
    }

    AssetBundle* Open(FedWebStream& stream)
    {
        return LoadAssetBundleFromWebStream(stream.Get(), "http://127.0.0.1/props", true);
    }

    static std::vector<std::string> NamesOf(const dynamic_array<InstanceID>& list)
    {
        std::vector<std::string> names;
        PersistentManager& persistent = GetPersistentManager();
        for (const InstanceID id : list)
        {
            FileAndPathID location;
            persistent.InstanceIDToFileAndPathID(id, location);
            names.push_back(std::to_string(location.pathID));
        }
        return names;
    }
};

bool AcceptAll(Object&, void*)
{
    return true;
}

bool AcceptNone(Object&, void*)
{
    return false;
}

TEST_F(BundleAssetLoadTest, PreloadListsFollowThePathIDsAndLeaveLoadedAssetsOut)
{
    FedWebStream stream(StoredBundleStream({{"CAB-props", MakeBundleFile()}}));
    AssetBundle* bundle = Open(stream);
    ASSERT_NE(nullptr, bundle);

    dynamic_array<InstanceID> list(kMemDynamicArray);
    // The first entry of "rock" only: its set of four, the script first,
    // then the file in path-ID order.
    EXPECT_EQ(0, bundle->CollectPreloadList("rock", false, list));
    EXPECT_EQ((std::vector<std::string>{"5", "2", "3", "4"}), NamesOf(list));
    // With sub-assets both slices: the shared objects stay twice, side by side.
    bundle->CollectPreloadList("Assets/Rock.asset", true, list);
    EXPECT_EQ((std::vector<std::string>{"5", "2", "3", "3", "4", "4"}), NamesOf(list));
    // Scripts only.
    GetAssetBundleManager().CompletePreloadList({}, list, true);
    EXPECT_EQ((std::vector<std::string>{"5"}), NamesOf(list));
    // The main asset: its ID comes back.
    const InstanceID tree = bundle->m_MainAsset.asset.GetInstanceID();
    EXPECT_EQ(tree, bundle->CollectPreloadList("", false, list));
    EXPECT_EQ((std::vector<std::string>{"4"}), NamesOf(list));
    // An empty name with sub-assets is the whole container.
    bundle->CollectPreloadList("", true, list);
    EXPECT_EQ(7u, list.size());
    bundle->CollectPreloadList("nothing", true, list);
    EXPECT_TRUE(list.empty());

    // Once the first entry's asset is loaded, "rock" has nothing left even
    // though the second entry's asset is not loaded.
    ASSERT_NE(nullptr, DereferencePPtr(bundle->GetPathRange("rock").first->second.asset.GetInstanceID()));
    bundle->CollectPreloadList("rock", false, list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(tree, bundle->CollectPreloadList("", false, list));
    ASSERT_NE(nullptr, DereferencePPtr(tree));
    EXPECT_EQ(tree, bundle->CollectPreloadList("", false, list));
    EXPECT_TRUE(list.empty());

    AssetBundle::Unload(*bundle, true);
}

TEST_F(BundleAssetLoadTest, LoadsAtOnceOrOnTheLoadingThreadAndALoadedAssetIsDoneAtOnce)
{
    FedWebStream stream(StoredBundleStream({{"CAB-props", MakeBundleFile()}}));
    AssetBundle* bundle = Open(stream);
    ASSERT_NE(nullptr, bundle);
    const InstanceID rock = bundle->GetPathRange("rock").first->second.asset.GetInstanceID();
    ASSERT_EQ(nullptr, FindObjectInInstanceIDMap(rock));

    LoadAssetBundleOperation* operation = bundle->LoadAssetAsync("rock", false);
    ASSERT_NE(nullptr, operation);
    EXPECT_EQ(4u, operation->GetPreloadInstanceIDs().size());
    GetPreloadManager().WaitForAllOperations();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_NE(nullptr, FindObjectInInstanceIDMap(rock));
    operation->Release();

    // Already loaded: done before it returns, never queued (only the
    // caller's reference).
    LoadAssetBundleOperation* again = bundle->LoadAssetAsync("rock", false);
    EXPECT_TRUE(again->IsDone());
    EXPECT_EQ(1.0f, again->GetProgress());
    EXPECT_EQ(1, again->GetRefCount());
    again->Release();

    // A type no entry matches: null, yet the walked entries are loaded.
    const InstanceID tree = bundle->m_MainAsset.asset.GetInstanceID();
    EXPECT_EQ(nullptr, bundle->LoadAsset("tree", &AcceptNone, nullptr));
    EXPECT_NE(nullptr, FindObjectInInstanceIDMap(tree));
    Object* found = bundle->LoadAsset("tree", &AcceptAll, nullptr);
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(tree, found->GetInstanceID());
    const std::vector<Object*> subAssets = bundle->LoadAssetWithSubAssets("rock", &AcceptAll, nullptr);
    ASSERT_EQ(2u, subAssets.size());
    EXPECT_STREQ("rock", subAssets[0]->GetName());
    EXPECT_STREQ("pebble", subAssets[1]->GetName());
    EXPECT_EQ(3u, bundle->LoadAssetWithSubAssets("", &AcceptAll, nullptr).size());

    AssetBundle::Unload(*bundle, true);
}
// The unused-asset sweep deletes an asset nothing uses and lets go of the
// streams no loaded object needs; the bundle is still open, so a later load
// reads the asset again from it.
TEST_F(BundleAssetLoadTest, AnAssetTheSweepDeletedLoadsAgainFromItsOpenBundle)
{
    FedWebStream stream(StoredBundleStream({{"CAB-props", MakeBundleFile()}}));
    AssetBundle* bundle = Open(stream);
    ASSERT_NE(nullptr, bundle);
    Object* tree = bundle->LoadAsset("tree", &AcceptAll, nullptr);
    ASSERT_NE(nullptr, tree);
    const InstanceID id = tree->GetInstanceID();
    DeleteObjectsByInstanceID(&id, 1);
    GetPersistentManager().UnloadUnusedStreams();
    ASSERT_EQ(nullptr, FindObjectInInstanceIDMap(id));

    Object* again = bundle->LoadAsset("tree", &AcceptAll, nullptr);
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(id, again->GetInstanceID());
    EXPECT_STREQ("tree", again->GetName());
    AssetBundle::Unload(*bundle, true);
}

// A streamed scene whose preload data lists an asset of the open "props"
// bundle and names "props" as its dependency: loading the scene brings in
// that asset's whole preload set from the other bundle.
TEST_F(BundleAssetLoadTest, ASceneLoadPreloadsWhatItsDependencyBundleHoldsForItsAssets)
{
    FedWebStream props(StoredBundleStream({{"CAB-props", MakeBundleFile()}}));
    AssetBundle* propsBundle = Open(props);
    ASSERT_NE(nullptr, propsBundle);
    const AssetBundleEntry& rockEntry = *propsBundle->GetPathRange("rock").first;
    std::vector<InstanceID> rockSet;
    for (int i = 0; i < rockEntry.second.preloadSize; ++i)
        rockSet.push_back(propsBundle->m_PreloadTable[static_cast<std::size_t>(i)].GetInstanceID());
    for (const InstanceID id : rockSet)
        ASSERT_EQ(nullptr, FindObjectInInstanceIDMap(id));

    // Shared assets: the preload data at path ID 1 (rock by external
    // reference), the table of contents at 2.
    SetBuildScenes({"Assets/Menu.unity"});
    auto* preload = static_cast<PreloadData*>(
        Object::CreateByClassID(PreloadData::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    preload->m_Assets.push_back(PPtr<Object>(rockEntry.second.asset.GetInstanceID()));
    preload->m_Dependencies.push_back("props");
    auto* contents = static_cast<AssetBundle*>(
        Object::CreateByClassID(AssetBundle::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    contents->m_IsStreamedSceneAssetBundle = true;
    contents->SetContainer({{"Assets/Scenes/Level1.unity", {}}});
    SerializedFileWriter writer{SerializedFileWriterSettings()};
    FileIdentifier propsFile;
    propsFile.path = "archive:/CAB-props/CAB-props";
    writer.MapExternalObject(rockEntry.second.asset.GetInstanceID(), writer.AddExternal(propsFile), 2);
    writer.MapObject(preload->GetInstanceID(), 1);
    writer.MapObject(contents->GetInstanceID(), 2);
    ASSERT_TRUE(writer.AddObject(*preload, 1));
    ASSERT_TRUE(writer.AddObject(*contents, 2));
    dynamic_array<std::uint8_t> sharedAssets(kMemTempAlloc);
    ASSERT_TRUE(writer.WriteToMemory(sharedAssets));
    DestroyObjectNow(preload);
    DestroyObjectNow(contents);
    std::vector<Object*> sceneObjects;
    GameObject& bundled = MakeGameObject("bundled");
    CollectHierarchy(bundled, sceneObjects);
    const std::vector<std::uint8_t> scene = SerializedFileBytes(sceneObjects);
    DestroyObjectChecked(&bundled);

    FedWebStream scenes(StoredBundleStream(
        {{"BuildPlayer-Level1.sharedAssets", std::vector<std::uint8_t>(sharedAssets.begin(), sharedAssets.end())},
         {"BuildPlayer-Level1", scene}}));
    AssetBundle* sceneBundle = LoadAssetBundleFromWebStream(scenes.Get(), "scenes", true);
    ASSERT_NE(nullptr, sceneBundle);
    LoadSceneOperation* operation = LoadLevelAsync("Level1", -1, true, false);
    ASSERT_NE(nullptr, operation);
    for (int frame = 0; frame < 5000 && !operation->IsDone(); ++frame)
    {
        PreloadManagerUpdate();
        ThreadSleep(0.001);
    }
    EXPECT_TRUE(operation->IsDone());
    operation->Release();
    GetPreloadManager().WaitForAllOperations();
    EXPECT_EQ(std::vector<std::string>{"bundled"}, LiveGameObjectNames());
    for (const InstanceID id : rockSet)
        EXPECT_NE(nullptr, FindObjectInInstanceIDMap(id)) << id;

    AssetBundle::Unload(*sceneBundle, false);
    AssetBundle::Unload(*propsBundle, true);
}
} // namespace
