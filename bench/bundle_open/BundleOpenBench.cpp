// Opening and unloading a downloaded bundle of 1,000 objects (files in
// "mem:/" through a stored web stream), beside the persistent manager's
// LoadStream and UnloadStream of the same serialized file; and the bundle's
// path look-up by full path and by short name, beside a hash map of the same
// keys. Everything is built once per process.
#include "Runtime/Base/Files/Async/AsyncReadManager.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Core/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/Core/PersistentManager/PersistentManager.h"
#include "Runtime/Services/AssetBundles/AssetBundle.h"
#include "Runtime/Services/AssetBundles/AssetBundleLoading.h"
#include "Runtime/Services/DownloadCache/FileStream.h"
#include "Runtime/Services/DownloadCache/WebStream.h"
#include "bench/Support/BenchObject.h"
#include "tests/Runtime/Services/AssetBundles/BundleTestSupport.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
constexpr int kObjectCount = 1000;

std::string BenchAssetPath(int index)
{
    return "assets/group" + std::to_string(index % 10) + "/asset" + std::to_string(index) +
           ".asset";
}

struct BundleBenchData
{
    BundleBenchData()
    {
        StartEngineWithBenchObject();
        CreateFileSystem();
        AsyncReadManagerCreate();
        if (CreatePersistentManager() == nullptr)
            std::abort();

        // The table of contents at path ID 1, the objects at 2...
        AssetBundle* contents = static_cast<AssetBundle*>(Object::CreateByClassID(
            AssetBundle::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        std::vector<Object*> objects{contents};
        std::vector<AssetBundleEntry> entries;
        for (int i = 0; i < kObjectCount; ++i)
        {
            BenchObject* object = static_cast<BenchObject*>(Object::CreateByClassID(
                BenchObject::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
            FillBenchObject(*object, i);
            objects.push_back(object);
            entries.push_back({BenchAssetPath(i), {0, 0, PPtr<Object>(object)}});
        }
        contents->SetContainer(entries);
        const std::vector<std::uint8_t> serialized = SerializedFileBytes(objects);
        stream = std::make_unique<FedWebStream>(
            StoredBundleStream({{"CAB-bench", serialized}, {"CAB-bench.resS", {1, 2, 3}}}));
        if (!stream->Error().empty())
            std::abort();
        memoryPath = stream->Get()->GetFileStream()->GetFiles().front().path;

        // A bundle object holding the same container, for the look-ups.
        lookup = contents;
        for (std::size_t i = 1; i < objects.size(); ++i)
            UnloadObjectByInstanceID(objects[i]->GetInstanceID());
        for (const AssetBundleEntry& entry : entries)
            baseline.emplace(entry.first, entry.second);
    }

    std::unique_ptr<FedWebStream> stream;
    std::string memoryPath;
    AssetBundle* lookup = nullptr;
    std::unordered_map<std::string, AssetInfo> baseline;
};

BundleBenchData& Data()
{
    static BundleBenchData s_Data;
    return s_Data;
}

void BM_OpenAndUnloadBundle(benchmark::State& state)
{
    BundleBenchData& data = Data();
    for (auto _ : state)
    {
        AssetBundle* bundle = LoadAssetBundleFromWebStream(data.stream->Get(), "bench", true);
        if (bundle == nullptr)
        {
            state.SkipWithError("the bundle did not open");
            break;
        }
        AssetBundle::Unload(*bundle, true);
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(BM_OpenAndUnloadBundle)->Unit(benchmark::kMicrosecond);

// The baseline: the persistent manager opening and closing the same file.
void BM_LoadAndUnloadStream(benchmark::State& state)
{
    BundleBenchData& data = Data();
    PersistentManager& manager = GetPersistentManager();
    for (auto _ : state)
    {
        if (!manager.LoadStream("bench-plain", data.memoryPath.c_str(), 256, 0, 0xFFFFFFFFu))
        {
            state.SkipWithError("the stream did not load");
            break;
        }
        manager.UnloadStream("bench-plain", true);
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(BM_LoadAndUnloadStream)->Unit(benchmark::kMicrosecond);

void BM_PathRangeByFullPath(benchmark::State& state)
{
    BundleBenchData& data = Data();
    std::vector<std::string> names;
    for (int i = 0; i < kObjectCount; ++i)
        names.push_back(BenchAssetPath(i));
    for (auto _ : state)
    {
        for (const std::string& name : names)
            benchmark::DoNotOptimize(data.lookup->GetPathRange(name).first);
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(BM_PathRangeByFullPath);

// A short name walks the container once (first match in key order).
void BM_PathRangeByShortName(benchmark::State& state)
{
    BundleBenchData& data = Data();
    std::vector<std::string> names;
    for (int i = 0; i < kObjectCount; i += 10)
        names.push_back("asset" + std::to_string(i));
    for (auto _ : state)
    {
        for (const std::string& name : names)
            benchmark::DoNotOptimize(data.lookup->GetPathRange(name).first);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
}
BENCHMARK(BM_PathRangeByShortName);

// The baseline: a hash map of the same keys.
void BM_HashMapByFullPath(benchmark::State& state)
{
    BundleBenchData& data = Data();
    std::vector<std::string> names;
    for (int i = 0; i < kObjectCount; ++i)
        names.push_back(BenchAssetPath(i));
    for (auto _ : state)
    {
        for (const std::string& name : names)
            benchmark::DoNotOptimize(data.baseline.find(name));
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(BM_HashMapByFullPath);
} // namespace

BENCHMARK_MAIN();
