/*
 * Checks scene loading from request to finished scene, against files that each test writes from
 * its own objects. A typical test installs build settings, writes the scene and shared asset
 * files, destroys the originals, requests a load and runs frames until the operation is done. It
 * then compares the surviving GameObject names, the loaded-level state and the shared event list,
 * which test components, hooks and callbacks append to. The event list is cleared just before the
 * request so that setup leaves no trace in it.
 */
#include "SceneLoadTestSupport.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Threads/Thread.h"
#include "Runtime/Core/Callbacks/EngineCallbacks.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/PersistentManager/PersistentManager.h"
#include "Runtime/Services/Preload/PreloadManager.h"
#include "Runtime/Services/SceneManager/DestroyPreviousSceneObjects.h"
#include "Runtime/Services/SceneManager/LoadedLevelState.h"
#include "Runtime/Services/SceneManager/PreloadData.h"
#include "Runtime/Services/SceneManager/SceneLoading.h"
#include "Runtime/Services/Settings/QualitySettings.h"
#include "Runtime/Services/Settings/TextureSettingsInterface.h"
#include "Runtime/Services/Time/DelayedCallManager.h"

namespace
{
class SceneLoadingTest : public SceneLoadTest
{
protected:
    // Writes a scene file holding one GameObject (with a message-recording
    // component) per name.
    void WriteScene(const std::string& file, const std::vector<const char*>& names)
    {
        // One list is shared by all names, because CollectHierarchy appends to it. The first
        // GameObject therefore gets path ID 1, its components follow, and the next name's
        // GameObject comes after those.
        std::vector<Object*> objects;
        std::vector<GameObject*> roots;
        for (const char* name : names)
        {
            GameObject& gameObject = MakeGameObject(name);
            AddComponent<TestComponent>(gameObject);
            CollectHierarchy(gameObject, objects);
            roots.push_back(&gameObject);
        }
        ASSERT_TRUE(WriteObjectsToFile(PathOf(file), objects));
        // The originals have to live until the file is written and be gone before the load.
        // Otherwise a name found later could belong to the original and not to the loaded copy.
        for (GameObject* root : roots)
            DestroyObjectChecked(root);
    }
    void WriteEmpty(const std::string& file) { ASSERT_TRUE(WriteObjectsToFile(PathOf(file), {})); }

    // Runs frames until the operation is done (bounded in real time).
    static bool RunFramesUntilDone(AsyncOperation& operation)
    {
        // The update runs on the calling thread, and the sleep leaves time for background reading
        // between frames. 5000 frames of at least a millisecond give a load about five seconds
        // before the test fails instead of hanging. The state is read again on return because
        // either condition can end the loop.
        for (int frame = 0; frame < 5000 && !operation.IsDone(); ++frame)
        {
            PreloadManagerUpdate();
            ThreadSleep(0.001);
        }
        return operation.IsDone();
    }
    static void FinishQueuedWork() { GetPreloadManager().WaitForAllOperations(); }
};

TEST_F(SceneLoadingTest, FirstSceneLoadsSynchronouslyFromMainDataAndItsSharedAssets)
{
    {
        TestMesh& mesh = MakeMesh("preloaded mesh");
        TestMesh& other = MakeMesh("other shared mesh");
        PreloadData& preload = *static_cast<PreloadData*>(Object::CreateByClassID(
            PreloadData::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        preload.m_Assets.emplace_back();
        preload.m_Assets.back() = &mesh;
        // List order fixes the path IDs: the preload data gets 1, the preloaded mesh 2 and the
        // other mesh 3. The lookup of path ID 2 after the load depends on this order.
        ASSERT_TRUE(WriteObjectsToFile(PathOf("sharedassets0.assets"), {&preload, &mesh, &other}));
        // With the originals destroyed, a mesh found in memory after the load can only have been
        // read from the file.
        DestroyObjectNow(&preload);
        DestroyObjectNow(&mesh);
        DestroyObjectNow(&other);
    }
    {
        GameObject& root = MakeGameObject("root");
        MakeGameObject("child", &TransformOf(root));
        AddComponent<TestComponent>(root);
        std::vector<Object*> objects;
        CollectHierarchy(root, objects);
        ASSERT_TRUE(WriteObjectsToFile(PathOf("mainData"), objects));
        DestroyObjectChecked(&root);
    }
    Events().clear();

    // No frame is run between this call and the checks, so the record must already be complete
    // when the call returns.
    SceneRecord* record = LoadFirstScene();
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(LoadedLevelState::kFirstSceneHandle, record->handle);
    EXPECT_TRUE(record->loaded);
    EXPECT_EQ("sharedassets0.assets", record->sharedAssetsPath);
    EXPECT_EQ(0, record->buildIndex);
    EXPECT_EQ((std::vector<std::string>{"child", "root"}), LiveGameObjectNames());
    // This looks only among the objects in memory, so it finds the mesh because the load brought
    // it in through the preload list, not because the lookup asked for it.
    Object* mesh = FindObjectInInstanceIDMap(
        GetPersistentManager().PathAndPathIDToInstanceID("sharedassets0.assets", 2));
    ASSERT_NE(nullptr, mesh);
    EXPECT_STREQ("preloaded mesh", mesh->GetName());
    EXPECT_EQ(0, GetLoadedLevelState().loadedLevel);
    EXPECT_TRUE(EventsStartingWith("OnLevelWasLoaded").empty());
    EXPECT_FALSE(GetPreloadManager().IsLoading());
    // The managers this test build cannot make from code are reported by the
    // global manager table; nothing else may be.
    for (const SceneLogCapture::Message& message : SceneLogCapture::Messages())
    {
        if (message.text.find("cannot be created from code") == std::string::npos &&
            message.text.find("Player preferences are unavailable") == std::string::npos)
            ADD_FAILURE() << message.text;
    }
}

TEST_F(SceneLoadingTest, SingleSceneLoadKeepsDontDestroyOnLoadObjectsAndSendsOnLevelWasLoaded)
{
    SetBuildScenes({"Assets/Menu.unity", "Assets/Race.unity"});
    // Race has build index 1, and its file is level0 because scene 0 lives in mainData. The shared
    // assets file keeps the build index itself, hence sharedassets1.
    WriteScene("level0", {"race"});
    WriteEmpty("sharedassets1.assets");

    AddComponent<TestComponent>(MakeGameObject("menu"));
    GameObject& keeper = MakeGameObject("keeper");
    AddComponent<TestComponent>(keeper);
    MakeGameObject("kept child", &TransformOf(keeper));
    GameObject& flagged = MakeGameObject("already flagged");
    // This object carries the flag before it is registered as kept, while keeper does not. After
    // the load keeper must be back at 0 and this one still at 4, so the load has to leave each
    // object's flags as it found them and cannot simply clear the bit.
    flagged.SetHideFlags(4);
    GetLoadedLevelState().DontDestroyOnLoad(keeper);
    GetLoadedLevelState().DontDestroyOnLoad(flagged);
    Events().clear();

    LoadSceneOperation* operation = LoadLevelAsync("Race", -1, false, false);
    ASSERT_NE(nullptr, operation);
    EXPECT_TRUE(RunFramesUntilDone(*operation));
    EXPECT_EQ(1.0f, operation->GetProgress());
    operation->Release();
    FinishQueuedWork();

    EXPECT_EQ((std::vector<std::string>{"already flagged", "keeper", "kept child", "race"}),
              LiveGameObjectNames());
    EXPECT_EQ(0, keeper.GetHideFlags());
    EXPECT_EQ(4, flagged.GetHideFlags());
    EXPECT_EQ(1, GetLoadedLevelState().loadedLevel);
    EXPECT_EQ("Race", GetLoadedLevelName());
    // Sorting takes the order in which objects receive the message out of the check. Only objects
    // with a recording component can appear: "already flagged" and "kept child" have none, and
    // menu had one but is gone. That leaves keeper and race, each told level 1.
    std::vector<std::string> messages = EventsStartingWith("OnLevelWasLoaded");
    std::sort(messages.begin(), messages.end());
    EXPECT_EQ((std::vector<std::string>{"OnLevelWasLoaded:keeper:1", "OnLevelWasLoaded:race:1"}),
              messages);
}

TEST_F(SceneLoadingTest, AdditiveLoadWaitsForSceneActivationAndLeavesTheLevelAlone)
{
    SetBuildScenes({"Assets/Menu.unity", "Assets/Extra.unity"});
    WriteScene("level0", {"extra"});
    WriteEmpty("sharedassets1.assets");
    AddComponent<TestComponent>(MakeGameObject("menu"));
    // 5 is not an index in the two-scene build list, so an additive load that wrote its own index
    // 1 here would be noticed.
    GetLoadedLevelState().Reset(5);
    Events().clear();

    LoadSceneOperation* operation = LoadLevelAsync("Extra", -1, true, false);
    ASSERT_NE(nullptr, operation);
    // Activation is held back before the first update, so the load can't slip through to
    // completion in an early frame.
    operation->SetAllowSceneActivation(false);
    // Waits for the state in which the background part is finished, not for IsDone, which can't
    // become true while activation is withheld.
    for (int frame = 0; frame < 5000 && operation->GetState() != kPreloadOperationPerformed; ++frame)
    {
        PreloadManagerUpdate();
        ThreadSleep(0.001);
    }
    // Further updates show that the operation really stays parked. It reports 0.9 and the new
    // scene's objects are not yet registered, so menu is the only live name.
    for (int frame = 0; frame < 5; ++frame)
        PreloadManagerUpdate();
    EXPECT_FALSE(operation->IsDone());
    EXPECT_FLOAT_EQ(0.9f, operation->GetProgress());
    EXPECT_EQ((std::vector<std::string>{"menu"}), LiveGameObjectNames());

    operation->SetAllowSceneActivation(true);
    EXPECT_TRUE(RunFramesUntilDone(*operation));
    operation->Release();
    EXPECT_EQ((std::vector<std::string>{"extra", "menu"}), LiveGameObjectNames());
    EXPECT_EQ(5, GetLoadedLevelState().loadedLevel);
    EXPECT_TRUE(EventsStartingWith("OnLevelWasLoaded").empty());
    ASSERT_EQ(1u, GetLoadedLevelState().GetScenes().size());
    EXPECT_TRUE(GetLoadedLevelState().GetScenes()[0]->loaded);
}

TEST_F(SceneLoadingTest, SingleSceneLoadOfAnUnreadableFileLeavesTheRunningSceneAndStillCompletes)
{
    SetBuildScenes({"Assets/Menu.unity", "Assets/Missing.unity"});
    // Only the shared assets file is written. The scene file level0 is left out, so the failure
    // comes from the scene itself and not from its assets.
    WriteEmpty("sharedassets1.assets");
    AddComponent<TestComponent>(MakeGameObject("menu"));
    GetLoadedLevelState().Reset(0);
    Events().clear();

    LoadSceneOperation* operation = LoadLevelAsync("", 1, false, false);
    ASSERT_NE(nullptr, operation);
    // A failed load must still reach done and progress 1, or a caller polling the operation would
    // wait forever. The failure shows in the log and in the state: menu survives, the level stays
    // 0 and no scene record is left behind.
    EXPECT_TRUE(RunFramesUntilDone(*operation));
    EXPECT_EQ(1.0f, operation->GetProgress());
    operation->Release();
    FinishQueuedWork();

    EXPECT_GE(m_Log.CountContaining("level0"), 1);
    EXPECT_EQ((std::vector<std::string>{"menu"}), LiveGameObjectNames());
    EXPECT_EQ(0, GetLoadedLevelState().loadedLevel);
    EXPECT_TRUE(GetLoadedLevelState().GetScenes().empty());
    EXPECT_TRUE(EventsStartingWith("OnLevelWasLoaded").empty());
}

TEST_F(SceneLoadingTest, RequestsResolveNamesAndIndicesAndRefuseUnknownScenes)
{
    SetBuildScenes({"Assets/A.unity", "Assets/B.unity", "Assets/C.unity", "Assets/D.unity"});
    std::string scenePath;
    std::string sharedPath;
    int index = 0;
    // An empty name selects by index. Index 3 gives level2, one lower because scene 0 has no
    // numbered level file, while the shared assets keep the 3.
    ASSERT_TRUE(ResolveSceneToLoad("", 3, scenePath, sharedPath, index));
    EXPECT_EQ("level2", scenePath);
    EXPECT_EQ("sharedassets3.assets", sharedPath);
    EXPECT_EQ(3, index);
    // The lower-case name finds Assets/B.unity, so the match ignores case, folder and extension.
    // It leaves 1 in index, which matters for the check after the refusals.
    ASSERT_TRUE(ResolveSceneToLoad("b", -1, scenePath, sharedPath, index));
    EXPECT_EQ(1, index);

    const char* kRefusal = "couldn't be loaded because it has not been added to the build settings";
    EXPECT_FALSE(ResolveSceneToLoad("", 7, scenePath, sharedPath, index));
    EXPECT_EQ(1, m_Log.CountContaining("Scene '' (7) couldn't be loaded"));
    EXPECT_EQ(nullptr, LoadLevelAsync("Nowhere", -1, false, false));
    EXPECT_EQ(1, m_Log.CountContaining("Scene 'Nowhere' (-1) " + std::string(kRefusal)));
    EXPECT_TRUE(GetLoadedLevelState().GetScenes().empty());
    // The refused request for index 7 must have overwritten the 1 left by the lookup of "b".
    // LoadLevelAsync is not given this variable.
    EXPECT_EQ(-1, index);

    // Handles count from 100; the requests stay queued (the thread never
    // starts) and are cancelled at teardown.
    SceneRecord* first = nullptr;
    // Each request is released at once, as the test doesn't follow its progress. The scene records
    // can still be read and found by handle afterwards.
    SceneRecord* second = nullptr;
    CreateSceneAndLoad("level0", "sharedassets1.assets", 1, kSceneLoadAdditive, false, &first)
        ->Release();
    CreateSceneAndLoad("level1", "sharedassets2.assets", 2, kSceneLoadSingle, false, &second)
        ->Release();
    EXPECT_EQ(100, first->handle);
    EXPECT_EQ(101, second->handle);
    EXPECT_EQ(second, GetLoadedLevelState().FindSceneByHandle(101));
    EXPECT_EQ(nullptr, GetLoadedLevelState().FindSceneByHandle(102));
}

TEST_F(SceneLoadingTest, ClassSelectionSkipsGlobalManagersAndAdditiveLevelManagers)
{
    // Global managers are refused in both modes tried, because they outlive scenes. Level managers
    // are taken by a single load but refused by an additive one, which joins a running level that
    // has its own. Classes 1 and 4 belong to neither group and are loaded.
    struct Case
    {
        int classID;
        SceneLoadMode mode;
        bool loaded;
    };
    // 141 derives from GlobalGameManager, 3 is LevelGameManager itself.
    for (const Case& c : {Case{141, kSceneLoadSingle, false}, Case{141, kSceneLoadAdditive, false},
                          Case{3, kSceneLoadSingle, true}, Case{3, kSceneLoadAdditive, false},
                          Case{1, kSceneLoadAdditive, true}, Case{4, kSceneLoadFirst, true}})
        EXPECT_EQ(c.loaded, LoadSceneOperation::IsClassLoaded(c.classID, c.mode))
            << c.classID << " mode " << c.mode;
}

TEST_F(SceneLoadingTest, DontDestroyOnLoadOfAnObjectDestroyedLaterIsDroppedAtTheNextCollection)
{
    GameObject& gone = MakeGameObject("gone");
    GameObject& stays = MakeGameObject("stays");
    LoadedLevelState& state = GetLoadedLevelState();
    state.DontDestroyOnLoad(gone);
    state.DontDestroyOnLoad(stays);
    DestroyObjectChecked(&gone);
    // The keep list holds instance IDs, not pointers, so destroying an object leaves its entry in
    // place and the count is still 2. CollectKeptObjects drops the ID that no longer resolves,
    // which brings it to 1.
    EXPECT_EQ(2u, state.GetKeepInstanceIDs().size());
    std::set<InstanceID> kept;
    state.CollectKeptObjects(kept);
    EXPECT_EQ(1u, state.GetKeepInstanceIDs().size());
    EXPECT_EQ(1u, kept.count(stays.GetInstanceID()));
    // The kept set also names the components of a kept object. Without the Transform's ID in it,
    // the GameObject would survive and its Transform would not.
    EXPECT_EQ(1u, kept.count(TransformOf(stays).GetInstanceID()));
}
} // namespace

namespace
{
// The callback is registered as a plain function without user data, so it shares the IDs and its
// results with the test through these variables.
InstanceID s_DoomedID = kInstanceIDNone;
InstanceID s_KeptID = kInstanceIDNone;
std::vector<std::string> s_AfterDestruction;

void RecordAfterDestruction()
{
    // The text shows both lookups at once: "-+kept" when only the doomed object is gone,
    // "doomed+kept" when the callback runs too early, and "--" when both are gone.
    s_AfterDestruction.push_back(std::string(FindObjectInInstanceIDMap(s_DoomedID) ? "doomed" : "-") +
                                 (FindObjectInInstanceIDMap(s_KeptID) ? "+kept" : "-"));
}

// The after-destruction callbacks run once the previous scene is gone and
// see the kept objects still there.
TEST_F(SceneLoadingTest, AfterSceneDestructionCallbacksRunOnceThePreviousSceneIsGone)
{
    GameObject& doomed = MakeGameObject("doomed");
    GameObject& kept = MakeGameObject("kept");
    // This object is kept by its hide flag alone, since it is never passed to DontDestroyOnLoad.
    kept.SetHideFlags(4);
    s_DoomedID = doomed.GetInstanceID();
    s_KeptID = kept.GetInstanceID();
    s_AfterDestruction.clear();
    ASSERT_TRUE(RegisterGlobalCallback(GetAfterSceneDestructionCallbacks(), &RecordAfterDestruction));

    DestroyPreviousSceneObjects();
    UnregisterGlobalCallback(GetAfterSceneDestructionCallbacks(), &RecordAfterDestruction);

    // Comparing the whole vector also proves that the callback ran exactly once.
    EXPECT_EQ(std::vector<std::string>{"-+kept"}, s_AfterDestruction);
    EXPECT_EQ(std::vector<std::string>{"kept"}, LiveGameObjectNames());
}

// The quality level's texture values reach the texture subsystem through
// this interface: a recorded call means the level was applied.
class RecordingTextureSettings : public TextureSettingsInterface
{
public:
    void SetGlobalAnisotropicMode(int) override {}
    // This is the only method here that records, so applying the level adds a single "quality"
    // however many other values are passed on with it.
    void SetTextureMipSkipLimit(int, bool) override { Events().push_back("quality"); }
    void GetGlobalAnisotropyRange(int& minimum, int& maximum) const override { minimum = maximum = 1; }
    void SetGlobalAnisotropyRange(int, int) override {}
};

void RecordDelayedCall(Object*, void*)
{
    Events().push_back("delayed");
}

// PhysicsManager (55) made from code in the manager table: records the
// after-load calls it gets.
class RecordingPhysicsManager : public GlobalGameManager
{
public:
    static constexpr int kClassID = 55;
    RecordingPhysicsManager(MemoryLabel label, ObjectCreationMode mode)
        : GlobalGameManager(label, mode)
    {
    }
    int GetClassID() const override { return kClassID; }
    void OnAfterLoad(int mode) override
    {
        GlobalGameManager::OnAfterLoad(mode);
        // The load mode becomes part of the text, so the expected "physics 0" checks the argument
        // as well as the call.
        Events().push_back("physics " + std::to_string(mode));
    }
};

Object* MakeRecordingPhysicsManager(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<RecordingPhysicsManager>(label, mode);
}

void RegisterRecordingPhysicsManager()
{
    // The base class is named by its ID in the registration below, so it has to be registered
    // first.
    EnsureClassRegistered(GlobalGameManager::kClassID);
    RegisterClassInfo(RecordingPhysicsManager::kClassID, GlobalGameManager::kClassID,
                      "PhysicsManager", sizeof(RecordingPhysicsManager),
                      &MakeRecordingPhysicsManager, false);
}

// As a namespace-scope object it is constructed during static initialization, which puts the
// registration in place before the tests run.
const EngineClassRegistration s_RecordingPhysicsManager(RecordingPhysicsManager::kClassID,
                                                        &RegisterRecordingPhysicsManager, nullptr,
                                                        nullptr, nullptr);

// A single-scene load runs the engine's after-load step once the scene is
// awake, each part in order, before "OnLevelWasLoaded" and callback list 0.
TEST_F(SceneLoadingTest, SingleSceneLoadResetsTheEngineStateInOrderBeforeOnLevelWasLoaded)
{
    SetBuildScenes({"Assets/Menu.unity", "Assets/Race.unity"});
    WriteScene("level0", {"race"});
    WriteEmpty("sharedassets1.assets");
    // There are no loaded objects to take managers from, so the table is filled with managers made
    // from code. The assertions below make sure that the ones behind "delayed", "quality" and
    // "physics 0" exist; without them a step would be absent for the wrong reason.
    FillGlobalManagerTableFromLoadedObjects(nullptr);
    DelayedCallManager* delayedCalls = GetDelayedCallManager();
    ASSERT_NE(nullptr, delayedCalls);
    ASSERT_NE(nullptr, GetQualitySettingsIfExists());
    ASSERT_NE(nullptr, GetGlobalManagerAs<RecordingPhysicsManager>(kManagerPhysicsManager));
    GameObject& keeper = MakeGameObject("keeper");
    GetLoadedLevelState().DontDestroyOnLoad(keeper);
    // The call is tied to keeper, which survives the load, so its object still exists when the
    // step runs. It is marked to run on scene load and has no delay.
    delayedCalls->CallDelayed(&RecordDelayedCall, keeper.GetInstanceID(), nullptr, nullptr, kRunOnSceneLoad,
                              0.0f, 0.0f);

    RecordingTextureSettings textures;
    SetTextureSettingsInterface(&textures);
    SceneManagerHooks& hooks = GetSceneManagerHooks();
    // Taken as a copy before the hooks are replaced, so that one assignment restores them all at
    // the end.
    const SceneManagerHooks savedHooks = hooks;
    hooks.releaseTemporaryRenderTextures = [] { Events().push_back("temporary textures"); };
    hooks.forgetDeviceRenderState = [] { Events().push_back("device state"); };
    hooks.collectScriptGarbage = [] { Events().push_back("collect"); };
    GetPlayerLoopHooks().refreshDirtyRenderers = [] { Events().push_back("refresh"); };
    EngineCallbackLists& lists = GetEngineCallbackLists();
    // The lambdas have names because the same function pointer is needed again to unregister them.
    // The unary plus converts each captureless lambda to that pointer.
    const auto list7 = [] { Events().push_back("list 7"); };
    const auto list0 = [] { Events().push_back("list 0"); };
    ASSERT_TRUE(RegisterGlobalCallback(lists.resetEngineStateOnSceneLoad, +list7));
    ASSERT_TRUE(RegisterGlobalCallback(lists.didLoadScene, +list0));
    // The first report marks this message as already shown. The same call after the load logs
    // again only if the load has cleared that memory.
    ReportLogMessageOnce("once", kLogModeLog, 0);
    Events().clear();

    LoadSceneOperation* operation = LoadLevelAsync("Race", -1, false, false);
    ASSERT_NE(nullptr, operation);
    EXPECT_TRUE(RunFramesUntilDone(*operation));
    operation->Release();
    FinishQueuedWork();
    const std::vector<std::string> events = Events();
    // The captured log is emptied first, so a message found afterwards can only come from the
    // repeated report.
    SceneLogCapture::Messages().clear();
    ReportLogMessageOnce("once", kLogModeLog, 0);
    const bool reportedAgain = !SceneLogCapture::Messages().empty();

    // The lists, hooks and texture interface are reached through global accessors and outlast this
    // test, while textures is a local object. All are put back so that later tests neither record
    // through these lambdas nor call a destroyed object.
    UnregisterGlobalCallback(lists.resetEngineStateOnSceneLoad, +list7);
    UnregisterGlobalCallback(lists.didLoadScene, +list0);
    GetPlayerLoopHooks().refreshDirtyRenderers = nullptr;
    hooks = savedHooks;
    SetTextureSettingsInterface(nullptr);

    // The engine's steps and the scene's "OnLevelWasLoaded"; the components'
    // own load and destruction records are other tests' business.
    std::vector<std::string> steps;
    for (const std::string& event : events)
    {
        // Step names such as "physics 0" contain no colon, while component records do. The rfind
        // from position 0 is a prefix test that lets "OnLevelWasLoaded:race:1" through as the one
        // component record of interest.
        if (event.find(':') == std::string::npos || event.rfind("OnLevelWasLoaded:race", 0) == 0)
            steps.push_back(event);
    }
    EXPECT_EQ((std::vector<std::string>{"list 7", "temporary textures", "device state", "collect",
                                        "refresh", "physics 0", "delayed", "quality",
                                        "OnLevelWasLoaded:race:1", "list 0"}),
              steps);
    EXPECT_TRUE(reportedAgain) << "the once-reported messages were forgotten";
}
} // namespace
