/*
 * Turns a request for a scene into a queued LoadSceneOperation. The name or build index is
 * resolved to a scene file and a shared-assets file, a SceneRecord is created for them, and the
 * operation built on that record goes to the preload manager. The background path hands the
 * operation to its caller, while the synchronous path waits for the queue, releases the operation
 * and looks the record up again by handle.
 */
#include "Runtime/Services/SceneManager/SceneLoading.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Core/PersistentManager/PersistentManager.h"
#include "Runtime/Services/Preload/PreloadManager.h"
#include "Runtime/Services/SceneManager/LoadedLevelState.h"
#include "Runtime/Services/Settings/BuildSettings.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Runtime/Services/Unload/UnloadUnusedAssets.h"

namespace
{
constexpr int kUnloadModeWithScripts = 1;

std::string BuildScenePath(int index)
{
    BuildSettings* settings = GetBuildSettingsIfExists();
    return settings != nullptr ? settings->GetSceneDataFile(index) : std::string();
}
} // namespace

// The name counts only when buildIndex is -1; with another index it appears just in the error
// text. Outputs are cleared first, so a failed call leaves empty paths and index -1.
bool ResolveSceneToLoad(const std::string& name, int buildIndex, std::string& scenePath,
                        std::string& sharedAssetsPath, int& outBuildIndex)
{
    scenePath.clear();
    sharedAssetsPath.clear();
    outBuildIndex = -1;

    int index = buildIndex;
    if (buildIndex == -1)
    {
        std::string bundlePath;
        const SceneManagerHooks& hooks = GetSceneManagerHooks();
        // A loaded bundle wins over a build-settings scene of the same name. The path must also
        // belong to a stream that is already loaded, otherwise the search goes on in the build
        // settings. outBuildIndex stays -1 on this branch, and the name is stored in the state
        // because no index can lead back to it.
        if (hooks.getScenePathInBundle != nullptr && hooks.getScenePathInBundle(name, bundlePath) &&
            GetPersistentManager().IsStreamLoaded(bundlePath.c_str()))
        {
            scenePath = bundlePath;
            sharedAssetsPath = bundlePath + ".sharedAssets";
            GetLoadedLevelState().pendingBundleSceneName = name;
            return true;
        }
        BuildSettings* settings = GetBuildSettingsIfExists();
        index = settings != nullptr ? settings->FindSceneIndex(name) : -1;
    }
    // An unknown name arrives here as -1 and, like an index out of range, yields an empty path and
    // so the error below. The two file names count differently: index 3 gives "level2" but
    // "sharedassets3.assets".
    scenePath = BuildScenePath(index);
    if (!scenePath.empty())
    {
        outBuildIndex = index;
        sharedAssetsPath = FormatString("sharedassets%d.assets", index);
        return true;
    }
    const std::string message = FormatString(
        "Scene '%s' (%d) couldn't be loaded because it has not been added to the build settings "
        "or the asset bundle has not been loaded.\nTo add a scene to the build settings use the "
        "menu File->Build Settings...",
        name.c_str(), buildIndex);
    ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, 0);
    return false;
}

LoadSceneOperation* CreateSceneAndLoad(const std::string& scenePath,
                                       const std::string& sharedAssetsPath, int buildIndex,
                                       SceneLoadMode mode, bool mustCompleteNextFrame,
                                       SceneRecord** outRecord)
{
    // The record enters the table before its load has run and has loaded == false until then.
    SceneRecord& record =
        GetLoadedLevelState().CreateRecord(scenePath, sharedAssetsPath, buildIndex);
    if (outRecord != nullptr)
        *outRecord = &record;
    LoadSceneOperation* operation =
        new LoadSceneOperation(record, scenePath, mode, mustCompleteNextFrame);
    PreloadManagerAddOperation(*operation);
    // Queued after the load so that the sweep comes behind it. Its creation reference is dropped
    // at once because nothing here follows its progress.
    if (mode == kSceneLoadSingle)
        UnloadUnusedAssetsAsync(kUnloadModeWithScripts)->Release();
    return operation;
}

SceneRecord* LoadSceneSynchronously(const std::string& scenePath,
                                    const std::string& sharedAssetsPath, int buildIndex,
                                    SceneLoadMode mode)
{
    SceneRecord* record = nullptr;
    LoadSceneOperation* operation =
        CreateSceneAndLoad(scenePath, sharedAssetsPath, buildIndex, mode, true, &record);
    // The handle is copied before the wait because the load may free the record; afterwards the
    // old pointer must not be used, and the lookup by handle gives null if the record is gone.
    const int handle = record->handle;
    // Waits for the whole queue, including operations added earlier by others.
    GetPreloadManager().WaitForAllOperations();
    operation->Release();
    return GetLoadedLevelState().FindSceneByHandle(handle);
}

// The state is reset before the load, which also forgets objects kept by an earlier run.
SceneRecord* LoadFirstScene()
{
    GetLoadedLevelState().Reset(0);
    if (TimeManager* time = GetTimeManager())
        time->ResetTime(true);
    return LoadSceneSynchronously("mainData", "sharedassets0.assets", 0, kSceneLoadFirst);
}

LoadSceneOperation* LoadLevelAsync(const std::string& name, int buildIndex, bool additive,
                                   bool mustCompleteNextFrame)
{
    std::string scenePath;
    std::string sharedAssetsPath;
    int resolvedIndex = -1;
    if (!ResolveSceneToLoad(name, buildIndex, scenePath, sharedAssetsPath, resolvedIndex))
        return nullptr;
    return CreateSceneAndLoad(scenePath, sharedAssetsPath, resolvedIndex,
                              additive ? kSceneLoadAdditive : kSceneLoadSingle,
                              mustCompleteNextFrame);
}

// A level of 0 or more is named from the build settings; a negative one uses the stored name if
// the scene came from a bundle, and is "" otherwise.
std::string GetLoadedLevelName()
{
    const LoadedLevelState& state = GetLoadedLevelState();
    if (state.loadedLevel >= 0)
    {
        BuildSettings* settings = GetBuildSettingsIfExists();
        return settings != nullptr ? settings->SceneNameAt(state.loadedLevel) : std::string();
    }
    return state.loadedFromBundle ? state.loadedLevelName : std::string();
}
