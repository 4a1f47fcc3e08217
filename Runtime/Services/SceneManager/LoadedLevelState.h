// LoadedLevelState: the process-wide record of scenes. Each load request gets
// a SceneRecord (handles from 100, never reused); the state also keeps the
// build index and name of the last single scene and the objects that survive
// single-scene loads (DontDestroyOnLoad). Main thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Core/Objects/InstanceID.h"

#include <set>
#include <string>

class Object;

// Hide flag of objects that a single-scene load keeps alive.
constexpr int kDontUnloadHideFlag = 4;

struct SceneRecord
{
    int handle = 0;
    std::string scenePath;
    std::string sharedAssetsPath;
    // -1 for a scene from an asset bundle.
    int buildIndex = -1;
    // Set when its integration ends.
    bool loaded = false;
};

class LoadedLevelState
{
public:
    static constexpr int kFirstSceneHandle = 100;

    LoadedLevelState() = default;
    ~LoadedLevelState();
    LoadedLevelState(const LoadedLevelState&) = delete;
    LoadedLevelState& operator=(const LoadedLevelState&) = delete;

    // Forgets the kept objects; the level becomes `level`, not from a bundle.
    void Reset(int level);
    // A new record with the next handle, appended to the scenes.
    SceneRecord& CreateRecord(const std::string& scenePath, const std::string& sharedAssetsPath,
                              int buildIndex);
    // Removes and frees a record that never became a scene (a failed load).
    void DiscardRecord(SceneRecord& record);
    SceneRecord* FindSceneByHandle(int handle) const;

    void PushLoadingScene(SceneRecord& record);
    // Marks the top record loaded and pops it.
    void PopLoadingScene();

    // Duplicates are not checked.
    void DontDestroyOnLoad(Object& object);
    // The kept objects and everything they reference; IDs of objects gone
    // are dropped from the list.
    void CollectKeptObjects(std::set<InstanceID>& collected);
    // Frees every loaded record after the scene-unloaded callbacks ran for it.
    void RemoveLoadedScenes();
    // The scene-unloaded callbacks for a loaded record.
    void UnloadScene(const SceneRecord& record);

    const dynamic_array<SceneRecord*>& GetScenes() const { return m_Scenes; }
    const dynamic_array<InstanceID>& GetKeepInstanceIDs() const { return m_KeepInstanceIDs; }
    int GetNextSceneHandle() const { return m_NextSceneHandle; }

    int loadedLevel = 0;
    bool loadedFromBundle = false;
    std::string loadedLevelName;
    std::string pendingBundleSceneName;

private:
    dynamic_array<SceneRecord*> m_Scenes{kMemDynamicArray};
    int m_NextSceneHandle = kFirstSceneHandle;
    dynamic_array<SceneRecord*> m_LoadingScenes{kMemDynamicArray};
    dynamic_array<InstanceID> m_KeepInstanceIDs{kMemDynamicArray};
};

// Created at start-up (or on first use), destroyed at shutdown.
LoadedLevelState& GetLoadedLevelState();
void DestroyLoadedLevelState();
