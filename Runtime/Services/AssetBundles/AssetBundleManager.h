// AssetBundleManager: the process-wide registry of open asset bundles, by
// m_AssetBundleName (for dependency look-ups) and by scene name (for scene
// loading), and the step that makes a registered bundle's files reachable
// under "archive:/" paths. Created by a start-up callback, dropped by its
// shut-down one; the start-up also fills the scene loader's bundle hook.
//
// Threads: the main thread opens, looks up and unloads; the loading thread
// registers cached bundles and completes scene preload lists. One recursive
// mutex guards every operation; callers that keep a bundle pointer across
// calls hold it (GetMutex) for as long as they use the pointer.
#pragma once

#include "Runtime/Base/Sync/Mutex.h"
#include "Runtime/Core/Transfer/ConstantString.h"

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class AssetBundle;

class AssetBundleManager
{
public:
    AssetBundleManager() = default;
    AssetBundleManager(const AssetBundleManager&) = delete;
    AssetBundleManager& operator=(const AssetBundleManager&) = delete;

    // Files the bundle by name (replacing a bundle of the same name without a
    // message), maps its files under their archive paths and files its scenes;
    // a scene already filed under another bundle is reported once and kept.
    void RegisterAssetBundle(AssetBundle& bundle);
    // Removes the bundle's name whichever bundle it points to, and each of its
    // scenes that points to it. Archive mappings stay (unloading drops them).
    void UnregisterAssetBundle(AssetBundle& bundle);
    // Drops every entry that points to the bundle (and only those); a
    // bundle destroyed without unloading (engine clean-up) leaves no pointer.
    void ForgetBundle(const AssetBundle& bundle);
    // Exact, case-sensitive; null when none.
    AssetBundle* FindAssetBundleByName(std::string_view name);
    // The archive path of the scene's file in its bundle, empty when no bundle
    // registered the scene.
    std::string GetScenePathInBundle(const std::string& sceneName);

    Mutex& GetMutex() { return m_Mutex; }
    std::size_t GetNameCount();
    std::size_t GetSceneCount();

private:
    Mutex m_Mutex;
    // Sorted by strcmp order of the name; pointers do not own.
    std::vector<std::pair<ConstantString, AssetBundle*>> m_BundlesByName;
    std::map<std::string, AssetBundle*> m_BundlesByScene;
};

// Null before start-up and after shut-down.
AssetBundleManager* GetAssetBundleManagerPtr();
// Creates the manager when start-up has not (tests and tools without the
// engine's start-up).
AssetBundleManager& GetAssetBundleManager();
