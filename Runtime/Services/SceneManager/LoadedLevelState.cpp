/*
 * Keeps the process-wide table of scene records and the list of objects that outlive a
 * single-scene load. A record gets its handle when a load is requested, goes on the loading stack
 * and is marked loaded when popped from it. Removal of the old scenes frees loaded records and
 * leaves the rest in the table, so requests still in flight are not disturbed. The state lives
 * behind one static pointer that the start-up and shutdown callbacks fill and clear.
 */
#include "Runtime/Services/SceneManager/LoadedLevelState.h"

#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Callbacks/EngineCallbacks.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/SerializedFile/ObjectSerialization.h"

#include <algorithm>
#include <memory>

namespace
{
std::unique_ptr<LoadedLevelState> s_LoadedLevelState;

void CreateLoadedLevelStateCallback(void*)
{
    s_LoadedLevelState = std::make_unique<LoadedLevelState>();
}
void DestroyLoadedLevelStateCallback(void*)
{
    DestroyLoadedLevelState();
}
const StartupShutdownRegistrar s_Registrar(&CreateLoadedLevelStateCallback,
                                           &DestroyLoadedLevelStateCallback, 0);
} // namespace

void DestroyLoadedLevelState()
{
    s_LoadedLevelState.reset();
}

// A reference obtained here must not be held across DestroyLoadedLevelState; a state made
// afterwards has no scenes and counts handles from kFirstSceneHandle.
LoadedLevelState& GetLoadedLevelState()
{
    // Made again after DestroyLoadedLevelState (a new run in the same process).
    if (!s_LoadedLevelState)
        s_LoadedLevelState = std::make_unique<LoadedLevelState>();
    return *s_LoadedLevelState;
}

LoadedLevelState::~LoadedLevelState()
{
    for (SceneRecord* record : m_Scenes)
        delete record;
}

// Scene records, the loading stack and the handle counter are left alone, so existing records stay
// valid.
void LoadedLevelState::Reset(int level)
{
    m_KeepInstanceIDs.clear();
    loadedLevel = level;
    loadedFromBundle = false;
    loadedLevelName.clear();
    pendingBundleSceneName.clear();
}

SceneRecord& LoadedLevelState::CreateRecord(const std::string& scenePath,
                                            const std::string& sharedAssetsPath, int buildIndex)
{
    SceneRecord* record = new SceneRecord();
    record->handle = m_NextSceneHandle++;
    record->scenePath = scenePath;
    record->sharedAssetsPath = sharedAssetsPath;
    record->buildIndex = buildIndex;
    m_Scenes.push_back(record);
    return *record;
}

// The record is found by address, and one that is not in the table is neither removed nor freed.
// The loading stack is not searched, so the record must not be on it.
void LoadedLevelState::DiscardRecord(SceneRecord& record)
{
    auto found = std::find(m_Scenes.begin(), m_Scenes.end(), &record);
    if (found == m_Scenes.end())
        return;
    m_Scenes.erase(found);
    delete &record;
}

SceneRecord* LoadedLevelState::FindSceneByHandle(int handle) const
{
    for (SceneRecord* record : m_Scenes)
    {
        if (record->handle == handle)
            return record;
    }
    return nullptr;
}

void LoadedLevelState::PushLoadingScene(SceneRecord& record)
{
    m_LoadingScenes.push_back(&record);
}

void LoadedLevelState::PopLoadingScene()
{
    if (m_LoadingScenes.empty())
        return;
    m_LoadingScenes.back()->loaded = true;
    m_LoadingScenes.pop_back();
}

void LoadedLevelState::DontDestroyOnLoad(Object& object)
{
    m_KeepInstanceIDs.push_back(object.GetInstanceID());
}

void LoadedLevelState::CollectKeptObjects(std::set<InstanceID>& collected)
{
    collected.clear();
    for (std::size_t i = 0; i < m_KeepInstanceIDs.size();)
    {
        Object* object = DereferencePPtr(m_KeepInstanceIDs[i]);
        if (object == nullptr)
        {
            // The last ID fills the hole and i stays put, so the moved ID is tested next: with 7
            // gone, 5, 7, 9 becomes 5, 9 and slot 1 is read again. Order is not kept.
            m_KeepInstanceIDs[i] = m_KeepInstanceIDs.back();
            m_KeepInstanceIDs.pop_back();
            continue;
        }
        CollectReferencedObjects(*object, collected);
        ++i;
    }
}

void LoadedLevelState::RemoveLoadedScenes()
{
    dynamic_array<SceneRecord*> remaining(kMemDynamicArray);
    for (SceneRecord* record : m_Scenes)
    {
        // A LoadSceneOperation holds a pointer to its record, so a record still loading has to
        // outlive this sweep.
        if (!record->loaded)
        {
            remaining.push_back(record);
            continue;
        }
        UnloadScene(*record);
        delete record;
    }
    m_Scenes.swap(remaining);
}

void LoadedLevelState::UnloadScene(const SceneRecord& record)
{
    if (record.loaded)
        GetEngineCallbackLists().didUnloadScene.Invoke(record.handle);
}
