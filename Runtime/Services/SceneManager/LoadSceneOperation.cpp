/*
 * Loads a scene in two halves. Perform reads the preload assets, the shared assets file and the
 * chosen objects of the scene file, and leaves the objects to be awoken in m_AwakeQueue.
 * IntegrateMainThread then brings them into the running program: a single load replaces the
 * current scene, an additive one joins it, and a first load only swaps the level managers.
 * m_SceneFileFailed carries a failed read from the first half to the second, where a single load
 * gives up before touching the running scene.
 */
#include "Runtime/Services/SceneManager/LoadSceneOperation.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Core/Callbacks/EngineCallbacks.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/Core/Objects/Classes/ClassIDs.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/PersistentManager/LoadProgress.h"
#include "Runtime/Core/PersistentManager/PersistentManager.h"
#include "Runtime/Core/PersistentManager/SceneLoadContext.h"
#include "Runtime/Core/Scene/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Core/Scene/GameObject/MessageData.h"
#include "Runtime/Services/SceneManager/DestroyPreviousSceneObjects.h"
#include "Runtime/Services/SceneManager/LoadedLevelState.h"
#include "Runtime/Services/SceneManager/PreloadData.h"
#include "Runtime/Services/Settings/QualitySettings.h"
#include "Runtime/Services/Time/DelayedCallManager.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <set>

namespace
{
constexpr int kLevelGameManagerClassID = 3;
constexpr int kGlobalGameManagerClassID = 6;
constexpr int kLightmapSettingsClassID = 157;
constexpr int kSpriteClassID = 213;
constexpr std::int64_t kPreloadDataPathID = 1;

SceneManagerHooks s_Hooks;

// Both IDs must be registered before the hierarchy is asked; an unregistered class counts as
// derived from nothing.
bool DerivesFrom(int classID, int baseClassID)
{
    return FindClassInfo(classID) != nullptr && FindClassInfo(baseClassID) != nullptr &&
           IsDerivedFromClassID(classID, baseClassID);
}

// Assets integrated early through the ring rather than awoken with the scene.
bool IsIntegratedEarly(int classID)
{
    return DerivesFrom(classID, kMaterialClassID) || DerivesFrom(classID, kSpriteClassID) ||
           DerivesFrom(classID, kTextureClassID) || DerivesFrom(classID, kMeshClassID) ||
           DerivesFrom(classID, kAnimationClipClassID);
}

void CallHook(void (*hook)())
{
    if (hook != nullptr)
        hook();
}
} // namespace

SceneManagerHooks& GetSceneManagerHooks()
{
    return s_Hooks;
}

// Follows the awakening in single and first loads. An additive load skips it, since the scenes
// already running keep their state.
void ResetEngineStateOnSceneLoad()
{
    GetEngineCallbackLists().resetEngineStateOnSceneLoad.Invoke();
    CallHook(s_Hooks.releaseTemporaryRenderTextures);
    CallHook(s_Hooks.forgetDeviceRenderState);
    ClearLogMessagesOnce();
    CallHook(s_Hooks.collectScriptGarbage);
    CallPlayerLoopHook(GetPlayerLoopHooks().refreshDirtyRenderers);
    // The physics manager applies its settings to the (possibly new) scene.
    if (GameManager* physics = GetGlobalManagerByIndex(kManagerPhysicsManager))
        physics->OnAfterLoad(kAfterLoadDefault);
    if (DelayedCallManager* delayedCalls = GetDelayedCallManager())
        delayedCalls->Update(kRunOnSceneLoad);
    // Texture and LOD values are in force again after every scene load.
    if (QualitySettings* quality = GetQualitySettingsIfExists())
        quality->ApplyCurrentLevel(-1, false);
}

LoadSceneOperation::LoadSceneOperation(SceneRecord& record, const std::string& scenePath,
                                       SceneLoadMode mode, bool mustCompleteNextFrame)
    : m_SceneRecord(&record), m_ScenePath(scenePath), m_Mode(mode),
      m_MustCompleteNextFrame(mustCompleteNextFrame)
{
}

// Global managers are refused in every mode. An additive load also refuses level managers other
// than class 157, while a single load takes them all. An unregistered class derives from nothing
// here and is let through.
bool LoadSceneOperation::IsClassLoaded(int classID, SceneLoadMode mode)
{
    if (DerivesFrom(classID, kGlobalGameManagerClassID))
        return false;
    // Class 196 is not registered in this player; only the lightmap settings
    // come along with an additive scene.
    if (mode == kSceneLoadAdditive && DerivesFrom(classID, kLevelGameManagerClassID) &&
        classID != kLightmapSettingsClassID)
        return false;
    return true;
}

void LoadSceneOperation::Perform()
{
    PersistentManager& manager = GetPersistentManager();
    const std::string& sharedAssetsPath = m_SceneRecord->sharedAssetsPath;

    if (!sharedAssetsPath.empty())
    {
        const InstanceID preloadID =
            manager.PathAndPathIDToInstanceID(sharedAssetsPath.c_str(), kPreloadDataPathID);
        // An object already in memory is used as it is; the file is read only when the lookup
        // finds nothing.
        Object* object = LookupObjectThreadSafe(preloadID, kLookupLocked);
        if (object == nullptr)
            object = manager.LoadFromFile(preloadID);
        // Path ID 1 is only expected to hold the preload list, so the class is tested before the
        // cast. With another object there, the scene loads without a list.
        if (object != nullptr && object->IsDerivedFrom(PreloadData::kClassID))
        {
            PreloadData& preload = *static_cast<PreloadData*>(object);
            // Only the IDs are gathered here. The assets are loaded further down, once the total
            // for the progress is known.
            for (const PPtr<Object>& asset : preload.m_Assets)
                m_ScenePreloadInstanceIDs.push_back(asset.GetInstanceID());
            if (s_Hooks.completePreloadList != nullptr)
                s_Hooks.completePreloadList(preload.m_Dependencies, m_ScenePreloadInstanceIDs);
        }
    }

    std::string error = manager.GetLoadErrorMessage(m_ScenePath.c_str());
    // A missing file opens nothing and has no error text of its own.
    if (error.empty() && !manager.IsStreamOpen(m_ScenePath.c_str()))
        error = FormatString("Unknown error occurred while loading '%s'.", m_ScenePath.c_str());
    if (!error.empty())
    {
        ReportLogMessage(error.c_str(), 0, __FILE__, __LINE__, kLogModeError, 0);
        // With the flag set, the selection stays empty and no scene object is read, though the
        // preload list and the shared assets are still loaded.
        m_SceneFileFailed = true;
    }

    // The selection S of the scene file's path IDs, and the positions in S of
    // the objects that are awoken with the scene.
    dynamic_array<std::int64_t> selected(kMemTempAlloc);
    dynamic_array<std::size_t> awakePositions(kMemTempAlloc);
    manager.Lock();
    if (!m_SceneFileFailed)
    {
        dynamic_array<std::int64_t> pathIDs(kMemTempAlloc);
        dynamic_array<int> classIDs(kMemTempAlloc);
        manager.GetPathIDsAndClassIDsOfFile(m_ScenePath.c_str(), pathIDs, classIDs);
        for (std::size_t i = 0; i < pathIDs.size(); ++i)
        {
            if (!IsClassLoaded(classIDs[i], m_Mode))
                continue;
            // The size before the push is the index the path ID is about to get. For a file
            // holding a GameObject, a global manager, a texture and a GameObject, selected gets
            // three path IDs and awakePositions gets 0 and 2.
            if (!IsIntegratedEarly(classIDs[i]))
                awakePositions.push_back(selected.size());
            selected.push_back(pathIDs[i]);
        }
    }
    manager.Unlock();

    LoadProgress progress;
    InitLoadProgress(progress,
                     static_cast<float>(m_ScenePreloadInstanceIDs.size() + selected.size()));
    // The preload assets and the shared file come before the scene's own objects, so that what
    // those refer to is already loaded.
    manager.LoadObjects(m_ScenePreloadInstanceIDs.data(),
                        static_cast<int>(m_ScenePreloadInstanceIDs.size()), progress);
    if (!sharedAssetsPath.empty())
    {
        dynamic_array<InstanceID> sharedIDs(kMemTempAlloc);
        manager.LoadFileCompletely(sharedAssetsPath.c_str(), nullptr, -1, sharedIDs, false,
                                   progress);
    }
    QueueLoadedObjects();

    // The lock spans reading the scene's objects, taking them for awakening and closing the
    // streams, so that no other holder of the lock comes in between.
    manager.Lock();
    if (!selected.empty())
    {
        dynamic_array<InstanceID> sceneIDs(kMemTempAlloc);
        manager.LoadFileCompletely(m_ScenePath.c_str(), selected.data(),
                                   static_cast<int>(selected.size()), sceneIDs, true, progress);
        dynamic_array<InstanceID> awakeIDs(kMemTempAlloc);
        for (std::size_t position : awakePositions)
        {
            // The resulting IDs are taken to run parallel to the selection, so a position in one
            // is valid in the other; the test covers a shorter result.
            if (position < sceneIDs.size())
                awakeIDs.push_back(sceneIDs[position]);
        }
        // Taken before the next QueueLoadedObjects, so that the call finds only the remaining
        // objects, the early kinds such as textures and meshes.
        manager.TakeObjectsForAwake(awakeIDs.data(), awakeIDs.size(), m_AwakeQueue);
    }
    QueueLoadedObjects();
    // The cast gives both pointers one type, without which the braced list would not compile. A
    // stream the manager does not report as loaded is closed here.
    for (const std::string* path : {static_cast<const std::string*>(&m_ScenePath), &sharedAssetsPath})
    {
        if (!path->empty() && !manager.IsStreamLoaded(path->c_str()))
            manager.UnloadStream(path->c_str(), true);
    }
    manager.Unlock();
    // The last tenth is left for IntegrateMainThread, which sets 1.0 when it is done.
    SetProgress(0.9f);
}

bool LoadSceneOperation::IntegrateTimeSliced(int milliseconds)
{
    if (!LoadOperation::IntegrateTimeSliced(milliseconds))
        return false;
    // Once the base class is finished, a performed operation still answers false one time, and
    // true on the next call. In other states there is no extra wait.
    if (m_WaitedOneFrame || GetState() != kPreloadOperationPerformed)
        return true;
    m_WaitedOneFrame = true;
    return false;
}

void LoadSceneOperation::AwakeScene()
{
    // Both callbacks get this same context, and through it the queue before and after the
    // awakening. It lives on the stack, so a listener must not keep the pointer.
    SceneLoadContext context;
    context.awakeQueue = &m_AwakeQueue;
    const int handle = m_SceneRecord->handle;
    GetEngineCallbackLists().beforeSceneObjectsIntegrated.Invoke(handle, &context,
                                                                 static_cast<int>(m_Mode));
    m_AwakeQueue.AwakeInGroupOrder(3, true);
    GetEngineCallbackLists().afterSceneObjectsIntegrated.Invoke(handle, &context,
                                                                static_cast<int>(m_Mode));
}

// The order matters: the old scene goes first, because its teardown empties the manager slots that
// are filled again afterwards. Awakening needs those slots filled, and the level message comes
// last so that the new objects can receive it.
void LoadSceneOperation::IntegrateSingleScene()
{
    LoadedLevelState& state = GetLoadedLevelState();
    if (s_Hooks.hideKeyboard != nullptr)
        s_Hooks.hideKeyboard();

    // The kept objects carry hide flag 4 while the previous scene goes.
    std::set<InstanceID> kept;
    state.CollectKeptObjects(kept);
    dynamic_array<InstanceID> flagged(kMemTempAlloc);
    for (InstanceID instanceID : kept)
    {
        Object* object = FindObjectInInstanceIDMap(instanceID);
        // Objects that already carry the flag are left out of the list, otherwise the clearing
        // below would take away a flag this load did not set.
        if (object == nullptr || (object->GetHideFlags() & kDontUnloadHideFlag) != 0)
            continue;
        object->SetHideFlags(object->GetHideFlags() | kDontUnloadHideFlag);
        flagged.push_back(instanceID);
    }
    // Told while the previous scene still exists.
    if (s_Hooks.notifyLevelChange != nullptr)
        s_Hooks.notifyLevelChange();
    DestroyPreviousSceneObjects();
    for (InstanceID instanceID : flagged)
    {
        // A kept object may be gone by now, so it is looked up again by ID.
        if (Object* object = FindObjectInInstanceIDMap(instanceID))
            object->SetHideFlags(object->GetHideFlags() & ~kDontUnloadHideFlag);
    }

    state.loadedLevel = m_SceneRecord->buildIndex;
    // A negative build index marks a scene from a bundle, whose name was left in
    // pendingBundleSceneName. Clearing it keeps the name from being used for a later load. Build
    // index 3 just sets loadedLevel to 3 and loadedFromBundle to false.
    if (state.loadedLevel < 0)
    {
        state.loadedFromBundle = true;
        state.loadedLevelName = state.pendingBundleSceneName;
        state.pendingBundleSceneName.clear();
    }
    else
        state.loadedFromBundle = false;

    SceneLoadContext context;
    context.awakeQueue = &m_AwakeQueue;
    // Filled before AwakeScene, so that awakening objects find the new scene's managers in their
    // slots.
    FillGlobalManagerTableFromLoadedObjects(&context);
    AwakeScene();
    ResetEngineStateOnSceneLoad();

    // Receivers get the build index as the argument, a negative number for a bundle scene.
    MessageData data = MessageData::FromInt(m_SceneRecord->buildIndex);
    SendMessageToAllActiveGameObjects(kMessageOnLevelWasLoaded, data);
    GetEngineCallbackLists().didLoadScene.Invoke();
    if (TimeManager* time = GetTimeManager())
        time->DidLoadScene();
}

void LoadSceneOperation::IntegrateMainThread()
{
    LoadedLevelState& state = GetLoadedLevelState();
    // Tested before the scene is pushed or anything is destroyed, since neither could simply be
    // taken back.
    if (m_SceneFileFailed && m_Mode == kSceneLoadSingle)
    {
        // The running scene stays as it was: no destruction, no level
        // change, no "OnLevelWasLoaded"; the request's record is dropped.
        LoadOperation::IntegrateMainThread();
        state.DiscardRecord(*m_SceneRecord);
        // The record has been given up, so nothing may reach it through this operation any more.
        m_SceneRecord = nullptr;
        m_ScenePreloadInstanceIDs.clear_dealloc();
        m_AwakeQueue.Clear();
        SetProgress(1.0f);
        return;
    }

    // Paired with PopLoadingScene below: the scene counts as the loading one while its objects
    // awake. A new case must leave the switch by break, not by return, or the scene would stay
    // pushed.
    state.PushLoadingScene(*m_SceneRecord);
    LoadOperation::IntegrateMainThread();
    switch (m_Mode)
    {
    case kSceneLoadSingle:
        IntegrateSingleScene();
        break;
    case kSceneLoadAdditive:
        // An additive scene does not refill the manager table, so the running scene's managers
        // stay in their slots. Its objects are registered here instead, before they awake.
        m_AwakeQueue.RegisterObjects();
        AwakeScene();
        break;
    case kSceneLoadFirst:
    {
        // No GameObjects are destroyed in this mode, only the level managers, which the new
        // scene's own then replace. Unlike a single load, it sends neither the level message nor
        // didLoadScene.
        DestroyLevelManagers();
        SceneLoadContext context;
        context.awakeQueue = &m_AwakeQueue;
        FillGlobalManagerTableFromLoadedObjects(&context);
        AwakeScene();
        ResetEngineStateOnSceneLoad();
        break;
    }
    }
    state.PopLoadingScene();
    m_ScenePreloadInstanceIDs.clear_dealloc();
    m_AwakeQueue.Clear();
    SetProgress(1.0f);
}
