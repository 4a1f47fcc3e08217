// The persistent manager over a file of 100,000 small named objects (a name,
// an int, a float and a vector): loading every object of the file and
// integrating it, and on-demand loads by instance ID in random order, each
// beside reading the same file's bytes whole in the same run. The file is
// written once per process; loaded objects are freed (their IDs stay mapped)
// outside the timed part.
#include "Runtime/Base/Files/Accessor/FileAccessor.h"
#include "Runtime/Base/Files/Async/AsyncReadManager.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Files/FileSystem/FileSystemTypes.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/PersistentManager/LoadProgress.h"
#include "Runtime/Core/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/Core/SerializedFile/SerializedFileWriter.h"
#include "bench/Support/BenchObject.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr int kObjectCount = 100000;
constexpr int kOnDemandLoadsPerIteration = 1000;
constexpr const char kFileName[] = "bench.assets";

// The engine up to its class registry, the file in a temporary folder and
// the manager with every object's instance ID mapped.
struct BenchData
{
    BenchData()
    {
        StartEngineWithBenchObject();
        CreateFileSystem();
        AsyncReadManagerCreate();
        char pattern[] = "/tmp/orvix-persistent-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            std::abort();
        folder = pattern;
        SetCurrentFolder(folder.c_str());
        path = folder + "/" + kFileName;

        SerializedFileWriter writer{SerializedFileWriterSettings()};
        for (int i = 0; i < kObjectCount; ++i)
        {
            BenchObject* object =
                NewObjectOfClass<BenchObject>(kMemBaseObject, kCreateObjectDefault);
            FillBenchObject(*object, i);
            writer.AddObject(*object, i + 1);
            DeleteObjectMemory(object);
        }
        if (!writer.WriteToFile(path.c_str()))
            std::abort();
        fileSize = GetFileLength(path.c_str());

        CreatePersistentManager();
        for (int i = 0; i < kObjectCount; ++i)
            instanceIDs.push_back(
                GetPersistentManager().PathAndPathIDToInstanceID(kFileName, i + 1));
    }
    ~BenchData()
    {
        DestroyPersistentManager();
        std::remove(path.c_str());
        std::remove(folder.c_str());
    }

    // Frees every loaded object without detaching it: its ID stays mapped,
    // so the next iteration loads it again from the file, which is closed
    // so that every iteration opens it again.
    void FreeLoadedObjects()
    {
        for (InstanceID instanceID : instanceIDs)
            DeleteObjectLocked(FindObjectInInstanceIDMap(instanceID));
        GetPersistentManager().UnloadStream(kFileName, true);
    }

    std::string folder;
    std::string path;
    std::uint64_t fileSize = 0;
    std::vector<InstanceID> instanceIDs;
};

BenchData& Data()
{
    static BenchData s_Data;
    return s_Data;
}

void BM_LoadAllObjectsOfFile(benchmark::State& state)
{
    BenchData& data = Data();
    PersistentManager& manager = GetPersistentManager();
    dynamic_array<InstanceID> loaded(kMemTempAlloc);
    for (auto _ : state)
    {
        LoadProgress progress;
        manager.LoadFileCompletely(kFileName, nullptr, -1, loaded, false, progress);
        manager.IntegrateAllLoadedObjects();
        benchmark::DoNotOptimize(FindObjectInInstanceIDMap(data.instanceIDs.back()));
        state.PauseTiming();
        data.FreeLoadedObjects();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.fileSize));
}
BENCHMARK(BM_LoadAllObjectsOfFile)->Unit(benchmark::kMillisecond);

void BM_RandomOnDemandLoads(benchmark::State& state)
{
    BenchData& data = Data();
    std::mt19937 random(12345);
    std::vector<InstanceID> picked(kOnDemandLoadsPerIteration);
    for (auto _ : state)
    {
        state.PauseTiming();
        for (InstanceID& instanceID : picked)
            instanceID = data.instanceIDs[random() % data.instanceIDs.size()];
        state.ResumeTiming();
        for (InstanceID instanceID : picked)
            benchmark::DoNotOptimize(DereferencePPtr(instanceID));
        state.PauseTiming();
        for (InstanceID instanceID : picked)
            DeleteObjectLocked(FindObjectInInstanceIDMap(instanceID));
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kOnDemandLoadsPerIteration);
}
BENCHMARK(BM_RandomOnDemandLoads)->Unit(benchmark::kMillisecond);

// The baseline: the same file's bytes read whole.
void BM_ReadFileBytes(benchmark::State& state)
{
    BenchData& data = Data();
    std::vector<std::uint8_t> bytes(data.fileSize);
    for (auto _ : state)
    {
        FileAccessor file;
        std::uint64_t read = 0;
        if (!file.Open(data.path.c_str(), kFileModeRead) ||
            !file.ReadAt(0, bytes.size(), bytes.data(), &read) || read != bytes.size())
            state.SkipWithError("the file could not be read");
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.fileSize));
}
BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
