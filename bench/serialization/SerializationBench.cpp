// Throughput of serialized files of 100,000 small named objects (a name, an
// int, a float and a vector): writing the file and reading every object back,
// with type trees and without, each beside a memcpy of the same bytes in the
// same run. The objects and files are built once per process; the smoke run
// builds 1,000 objects.
#include "Runtime/Core/SerializedFile/AssetFile.h"
#include "Runtime/Core/SerializedFile/SerializedFileWriter.h"
#include "Runtime/Core/Transfer/Cache/MemoryCache.h"
#include "bench/Support/BenchObject.h"
#include "bench/Support/BenchSmoke.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
const int kObjectCount = IsBenchSmokeRun() ? 1000 : 100000;

struct ObjectDeleter
{
    void operator()(BenchObject* object) const { DeleteObjectMemory(object); }
};

// The engine up to its class registry, the objects, and both files.
struct BenchData
{
    BenchData()
    {
        StartEngineWithBenchObject();
        for (int i = 0; i < kObjectCount; ++i)
        {
            BenchObject* object =
                NewObjectOfClass<BenchObject>(kMemBaseObject, kCreateObjectDefault);
            FillBenchObject(*object, i);
            objects.emplace_back(object);
            readBack.emplace_back(
                NewObjectOfClass<BenchObject>(kMemBaseObject, kCreateObjectDefault));
        }
        for (bool trees : {false, true})
            Write(trees, files[trees ? 1 : 0]);
        // One read of each warms the allocators, so neither measurement pays
        // for first-touch page faults alone.
        for (const dynamic_array<std::uint8_t>& file : files)
            Read(file);
    }

    void Read(const dynamic_array<std::uint8_t>& file)
    {
        AssetFileRef opened(AssetFile::Create());
        opened->InitializeRead(std::make_unique<MemoryCacheReader>(file), ResourceImageSet(), 0, 0,
                               0xFFFFFFFFu);
        for (int i = 0; i < kObjectCount; ++i)
            opened->ReadObject(i + 1, 0, true, nullptr, nullptr, *readBack[i]);
    }

    void Write(bool trees, dynamic_array<std::uint8_t>& output)
    {
        SerializedFileWriterSettings settings;
        settings.typeTreesEnabled = trees;
        SerializedFileWriter writer(settings);
        for (int i = 0; i < kObjectCount; ++i)
            writer.AddObject(*objects[i], i + 1);
        writer.WriteToMemory(output);
    }

    std::vector<std::unique_ptr<BenchObject, ObjectDeleter>> objects;
    std::vector<std::unique_ptr<BenchObject, ObjectDeleter>> readBack;
    dynamic_array<std::uint8_t> files[2] = {dynamic_array<std::uint8_t>(kMemTempAlloc),
                                            dynamic_array<std::uint8_t>(kMemTempAlloc)};
};

BenchData& Data()
{
    static BenchData s_Data;
    return s_Data;
}

void BM_WriteFile(benchmark::State& state)
{
    BenchData& data = Data();
    const bool trees = state.range(0) != 0;
    dynamic_array<std::uint8_t> output(kMemTempAlloc);
    for (auto _ : state)
    {
        data.Write(trees, output);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(output.size()));
}
BENCHMARK(BM_WriteFile)->Arg(0)->Arg(1)->ArgName("trees")->Unit(benchmark::kMillisecond);

void BM_ReadFile(benchmark::State& state)
{
    BenchData& data = Data();
    const dynamic_array<std::uint8_t>& file = data.files[state.range(0) != 0 ? 1 : 0];
    for (auto _ : state)
    {
        // Fresh objects hold no name: reading interns every name anew.
        state.PauseTiming();
        for (auto& object : data.readBack)
            object->SetName("");
        state.ResumeTiming();
        data.Read(file);
        benchmark::DoNotOptimize(data.readBack[kObjectCount - 1]->m_Count);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(file.size()));
}
BENCHMARK(BM_ReadFile)->Arg(0)->Arg(1)->ArgName("trees")->Unit(benchmark::kMillisecond);

// The baseline: the same bytes copied.
void BM_MemcpyFile(benchmark::State& state)
{
    const dynamic_array<std::uint8_t>& file = Data().files[state.range(0) != 0 ? 1 : 0];
    std::vector<std::uint8_t> copy(file.size());
    for (auto _ : state)
    {
        std::memcpy(copy.data(), file.data(), file.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(file.size()));
}
BENCHMARK(BM_MemcpyFile)->Arg(0)->Arg(1)->ArgName("trees")->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
