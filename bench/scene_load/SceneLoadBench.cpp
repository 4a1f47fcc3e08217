// Loading a scene file of 10,000 GameObjects, each with its Transform:
// synchronously (the blocking load, which waits in 10 ms steps for the
// loading thread) and in the background (frames of integration until the
// operation is done), beside the persistent manager reading and integrating
// the same file's objects directly, in the same run. Loads are additive, so
// nothing else in the process is touched; the loaded objects are destroyed
// outside the timed part.
#include "Runtime/Base/Files/Async/AsyncReadManager.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Base/Threads/Thread.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Lifecycle/BatchDelete.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/PersistentManager/LoadProgress.h"
#include "Runtime/Core/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Core/SerializedFile/SerializedFileWriter.h"
#include "Runtime/Services/Preload/PreloadManager.h"
#include "Runtime/Services/SceneManager/SceneLoading.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr int kGameObjectCount = 10000;
// A bare name, resolved against the current folder that BenchScene sets. Loading and UnloadStream
// have to use the same name.
constexpr const char kSceneFile[] = "level0";

struct BenchScene
{
    BenchScene()
    {
        StartEngineBaseForTests();
        RunStartupCallbacks();
        // Has to precede WriteScene, which creates GameObjects and Transforms.
        InitializeEngineClassesForTests();
        StartBatchDeleteThread();
        CreateFileSystem();
        AsyncReadManagerCreate();
        // A writable array and not a string literal, because mkdtemp replaces the X characters in
        // place with the name it chose.
        char pattern[] = "/tmp/orvix-scene-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            std::abort();
        folder = pattern;
        SetCurrentFolder(folder.c_str());
        // The file is written before the persistent manager is created, so the manager meets these
        // objects only by loading them.
        WriteScene();
        CreatePersistentManager();
    }
    ~BenchScene()
    {
        // The preload manager goes first, while the persistent manager that its loads depend on
        // still exists.
        DestroyPreloadManager();
        DestroyPersistentManager();
        // The file is removed before its folder, since std::remove cannot delete a folder that
        // still holds something.
        std::remove((folder + "/" + kSceneFile).c_str());
        std::remove(folder.c_str());
    }

    // 10,000 root GameObjects, each GameObject followed by its Transform.
    void WriteScene()
    {
        std::vector<Orvix::GameObject*> gameObjects;
        SerializedFileWriter writer{SerializedFileWriterSettings()};
        std::int64_t pathID = 1;
        for (int i = 0; i < kGameObjectCount; ++i)
        {
            Orvix::GameObject* gameObject = CreateGameObjectWithComponents("node", {"Transform"});
            // Every object gets its file ID before any is written, because a GameObject and its
            // Transform refer to each other and one of them is always written ahead of the other.
            // GameObject i gets 2i + 1 and its Transform 2i + 2, so the last pair is 19,999 and
            // 20,000.
            writer.MapObject(gameObject->GetInstanceID(), pathID++);
            writer.MapObject(gameObject->GetTransform()->GetInstanceID(), pathID++);
            gameObjects.push_back(gameObject);
        }
        // The second pass counts from 1 again in the same order, so that each object is stored
        // under the ID it was mapped to. A different order here would make the references point at
        // the wrong objects.
        pathID = 1;
        for (Orvix::GameObject* gameObject : gameObjects)
        {
            writer.AddObject(*gameObject, pathID++);
            writer.AddObject(*gameObject->GetTransform(), pathID++);
        }
        if (!writer.WriteToFile((folder + "/" + kSceneFile).c_str()))
            std::abort();
        // The originals must be gone before the first load, as CheckLoaded counts every GameObject
        // in the process.
        for (Orvix::GameObject* gameObject : gameObjects)
            DestroyObjectChecked(gameObject);
    }

    // Destroys every GameObject (the loaded scene) and closes the file.
    static void DestroyLoaded()
    {
        dynamic_array<InstanceID> ids(kMemTempAlloc);
        // The IDs are gathered first and the objects destroyed afterwards, so the registry is not
        // walked while it changes. The scene holds only root objects, so destroying one does not
        // take another on the list with it.
        ListInstanceIDsOfClass(Orvix::GameObject::kClassID, ids, false);
        for (InstanceID id : ids)
            DestroyObjectChecked(FindObjectInInstanceIDMap(id));
        // Closing the stream makes the next iteration open and read the file again.
        GetPersistentManager().UnloadStream(kSceneFile, true);
    }

    std::string folder;
};

// Built on the first call and shared by the three benchmarks, so the file is written once per
// process. Each benchmark calls it before its loop to keep the set-up untimed.
BenchScene& Scene()
{
    static BenchScene s_Scene;
    return s_Scene;
}

// Works by the total number of GameObjects, so it holds only if an iteration starts with none. It
// runs while the timer is paused.
void CheckLoaded(benchmark::State& state)
{
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    ListInstanceIDsOfClass(Orvix::GameObject::kClassID, ids, false);
    if (ids.size() != static_cast<std::size_t>(kGameObjectCount))
        state.SkipWithError("the scene did not load whole");
}

void BM_SceneLoadSynchronous(benchmark::State& state)
{
    Scene();
    for (auto _ : state)
    {
        LoadSceneSynchronously(kSceneFile, "", 1, kSceneLoadAdditive);
        state.PauseTiming();
        CheckLoaded(state);
        // Needed in every iteration: the loads are additive, so without it the second check would
        // find 20,000 GameObjects in place of 10,000.
        BenchScene::DestroyLoaded();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kGameObjectCount);
}
BENCHMARK(BM_SceneLoadSynchronous)->Unit(benchmark::kMillisecond);

void BM_SceneLoadAsynchronous(benchmark::State& state)
{
    Scene();
    for (auto _ : state)
    {
        LoadSceneOperation* operation =
            CreateSceneAndLoad(kSceneFile, "", 1, kSceneLoadAdditive, false);
        // Each pass stands for one frame of integration. The loop adds no wait of its own between
        // frames, so the time is that of frames run back to back.
        while (!operation->IsDone())
            PreloadManagerUpdate();
        // Gives up the caller's reference, so it has to follow the last IsDone call and the
        // pointer is not used again.
        operation->Release();
        state.PauseTiming();
        CheckLoaded(state);
        BenchScene::DestroyLoaded();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kGameObjectCount);
}
BENCHMARK(BM_SceneLoadAsynchronous)->Unit(benchmark::kMillisecond);

// Baseline: the persistent manager's own read and integration of the file.
void BM_PersistentManagerRawLoad(benchmark::State& state)
{
    Scene();
    for (auto _ : state)
    {
        PersistentManager& manager = GetPersistentManager();
        // The progress and the ID list are made anew in each iteration, so nothing carries over
        // from the load before.
        LoadProgress progress;
        dynamic_array<InstanceID> ids(kMemTempAlloc);
        manager.LoadFileCompletely(kSceneFile, nullptr, -1, ids, true, progress);
        // Integration follows the read and is timed with it, since both scene loads also end with
        // integrated objects.
        manager.IntegrateAllLoadedObjects();
        state.PauseTiming();
        CheckLoaded(state);
        BenchScene::DestroyLoaded();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kGameObjectCount);
}
BENCHMARK(BM_PersistentManagerRawLoad)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
