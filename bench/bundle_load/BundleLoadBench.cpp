// Loading the 1,000 assets of an open bundle: LoadAsset by full path and by
// short name, and one LoadAssetAsync of the whole container through the
// loading thread, beside the persistent manager loading the same objects on
// demand from the same file. Opening and closing are outside the timing.
#include "Runtime/Base/Files/Async/AsyncReadManager.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/Core/PersistentManager/PersistentManager.h"
#include "Runtime/Services/AssetBundles/AssetBundle.h"
#include "Runtime/Services/AssetBundles/AssetBundleAssetLoading.h"
#include "Runtime/Services/AssetBundles/AssetBundleLoading.h"
#include "Runtime/Services/DownloadCache/FileStream.h"
#include "Runtime/Services/DownloadCache/WebStream.h"
#include "Runtime/Services/Preload/PreloadManager.h"
#include "bench/Support/BenchObject.h"
#include "tests/Runtime/Services/AssetBundles/BundleTestSupport.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Times four ways of loading the same serialized objects, so that the cost of the bundle layer
// shows against the persistent manager alone. Data() builds the objects once, serializes them into
// a bundle stream held in memory and unloads the originals. Each benchmark iteration then opens
// that stream or its inner file, loads the assets and unloads them again, with the timer paused
// around the opening and unloading. The iterations therefore start from the same unloaded state.
constexpr int kAssetCount = 1000;

// Index 123 gives "assets/group3/asset123.asset", so the assets spread evenly over ten folders
// while their file names stay unique.
std::string LoadBenchPath(int index)
{
    return "assets/group" + std::to_string(index % 10) + "/asset" + std::to_string(index) + ".asset";
}

struct LoadBenchData
{
    LoadBenchData()
    {
        StartEngineWithBenchObject();
        CreateFileSystem();
        AsyncReadManagerCreate();
        if (CreatePersistentManager() == nullptr)
            std::abort();
        // The table of contents at path ID 1, asset i at 2 + i with a preload
        // set of itself.
        AssetBundle* contents = static_cast<AssetBundle*>(Object::CreateByClassID(
            AssetBundle::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        // The order of this list sets the path IDs in the file, so the table of contents must stay
        // first.
        std::vector<Object*> objects{contents};
        std::vector<AssetBundleEntry> entries;
        for (int i = 0; i < kAssetCount; ++i)
        {
            BenchObject* object = static_cast<BenchObject*>(Object::CreateByClassID(
                BenchObject::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
            FillBenchObject(*object, i);
            objects.push_back(object);
            contents->m_PreloadTable.push_back(PPtr<Object>(object));
            // The pair {i, 1} selects one preload entry starting at i: asset 5 uses entry 5, which
            // was pushed just above. The preload table and the entries must therefore grow in
            // step.
            entries.push_back({LoadBenchPath(i), {i, 1, PPtr<Object>(object)}});
        }
        contents->SetContainer(entries);
        stream = std::make_unique<FedWebStream>(StoredBundleStream({{"CAB-load", SerializedFileBytes(objects)}}));
        if (!stream->Error().empty())
            std::abort();
        memoryPath = stream->Get()->GetFileStream()->GetFiles().front().path;
        // The originals go only after their bytes are in the stream. If they stayed alive, later
        // loads could meet existing objects instead of reading the file. The contents pointer is
        // dead after this loop too.
        for (Object* object : objects)
            UnloadObjectByInstanceID(object->GetInstanceID());
        for (int i = 0; i < kAssetCount; ++i)
        {
            fullNames.push_back(LoadBenchPath(i));
            shortNames.push_back("asset" + std::to_string(i));
        }
    }

    std::unique_ptr<FedWebStream> stream;
    std::string memoryPath;
    std::vector<std::string> fullNames;
    std::vector<std::string> shortNames;
};

LoadBenchData& Data()
{
    static LoadBenchData s_Data;
    return s_Data;
}

// Lets LoadAsset take whatever object the name leads to, so no type check adds to the measured
// time.
bool AcceptAnyAsset(Object&, void*)
{
    return true;
}

// Shared by the two name benchmarks, which differ only in the names passed in. The bundle is
// opened anew in each iteration, so no iteration reuses the bundle of the one before.
void LoadEachAsset(benchmark::State& state, const std::vector<std::string>& names)
{
    LoadBenchData& data = Data();
    for (auto _ : state)
    {
        state.PauseTiming();
        AssetBundle* bundle = LoadAssetBundleFromWebStream(data.stream->Get(), "bench", true);
        state.ResumeTiming();
        if (bundle == nullptr)
        {
            // SkipWithError only marks the run as failed; the loop has to be left explicitly.
            state.SkipWithError("the bundle did not open");
            break;
        }
        for (const std::string& name : names)
            benchmark::DoNotOptimize(bundle->LoadAsset(name, &AcceptAnyAsset, nullptr));
        state.PauseTiming();
        AssetBundle::Unload(*bundle, true);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kAssetCount);
}

void BM_LoadAssetByFullPath(benchmark::State& state)
{
    LoadEachAsset(state, Data().fullNames);
}
BENCHMARK(BM_LoadAssetByFullPath)->Unit(benchmark::kMillisecond);

void BM_LoadAssetByShortName(benchmark::State& state)
{
    LoadEachAsset(state, Data().shortNames);
}
BENCHMARK(BM_LoadAssetByShortName)->Unit(benchmark::kMillisecond);

void BM_LoadAssetAsyncWholeContainer(benchmark::State& state)
{
    LoadBenchData& data = Data();
    for (auto _ : state)
    {
        state.PauseTiming();
        AssetBundle* bundle = LoadAssetBundleFromWebStream(data.stream->Get(), "bench", true);
        state.ResumeTiming();
        if (bundle == nullptr)
        {
            state.SkipWithError("the bundle did not open");
            break;
        }
        LoadAssetBundleOperation* operation = bundle->LoadAssetAsync("", true);
        // Integrates as soon as the loading thread is through, the way a
        // player's frames would without their frame time.
        PreloadManager& preload = GetPreloadManager();
        // No player loop runs here, so this thread must drive the integration itself until the
        // operation reports that it is done.
        while (!operation->IsDone())
            preload.UpdateSingleStep(kPreloadStepIgnoreActivation, 1000);
        // The operation is released once it is done and before its bundle is unloaded; it must not
        // be used afterwards.
        operation->Release();
        state.PauseTiming();
        AssetBundle::Unload(*bundle, true);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kAssetCount);
}
// Part of the work happens on the loading thread, which the CPU time of the benchmark's own thread
// would miss, so wall time is used.
BENCHMARK(BM_LoadAssetAsyncWholeContainer)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the same file as a plain stream, each object loaded on
// demand by its instance ID.
void BM_PersistentManagerOnDemandLoad(benchmark::State& state)
{
    LoadBenchData& data = Data();
    PersistentManager& manager = GetPersistentManager();
    for (auto _ : state)
    {
        state.PauseTiming();
        if (!manager.LoadStream("bench-plain", data.memoryPath.c_str(), 256, 0, 0xFFFFFFFFu))
        {
            state.SkipWithError("the stream did not load");
            break;
        }
        // Uses the name the stream was just loaded under, so the index refers to that file.
        const int fileIndex = manager.InsertPathName("bench-plain", true);
        std::vector<InstanceID> ids;
        // Path ID 1 is the table of contents, so asset 0 is at 2 and asset 999 at 1001. The IDs
        // are gathered while the timer is paused, leaving only the loads to be measured.
        for (int i = 0; i < kAssetCount; ++i)
            ids.push_back(manager.FileAndPathIDToInstanceID(fileIndex, 2 + i));
        state.ResumeTiming();
        int loaded = 0;
        // Dereferencing the ID is what triggers the load. The count also proves that each object
        // really arrived, so a failed load cannot pass as a fast one.
        for (const InstanceID id : ids)
            loaded += DereferencePPtr(id) != nullptr ? 1 : 0;
        if (loaded != kAssetCount)
        {
            state.SkipWithError("objects did not load");
            break;
        }
        state.PauseTiming();
        // Without this the next iteration could find the objects already in memory and measure
        // look-ups instead of loads. They are unloaded before the stream they came from is closed.
        for (const InstanceID id : ids)
            UnloadObjectByInstanceID(id);
        manager.UnloadStream("bench-plain", true);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kAssetCount);
}
BENCHMARK(BM_PersistentManagerOnDemandLoad)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
