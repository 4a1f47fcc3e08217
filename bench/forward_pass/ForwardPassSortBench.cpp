// Sorting forward-pass records: the parallel sort on the job system (three
// workers) beside std::sort with the same opaque comparator, for 512, 5,000
// and 50,000 records. Each iteration sorts a fresh copy of the same shuffled
// list; the copy is part of both measurements.
#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Base/Sync/ThreadId.h"
#include "Runtime/Lighting/RenderLoop/QueuedRenderObject.h"
#include "Runtime/Lighting/Rendering/ForwardPassSort.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace
{
// Each record's second member is the position of an element in objects. The comparator is handed
// objects as a plain pointer, so the two lists belong together and must not change once built.
struct SortData
{
    std::vector<QueuedRenderObject> objects;
    dynamic_array<ForwardPassRecord> records{kMemTempAlloc};
};

// Builds the data for a count on the first request and returns the same object afterwards, so both
// benchmarks sort identical input. The generator is seeded with the count, which repeats the list
// on each run. Returned references survive growth of the cache because its entries hold pointers.
const SortData& Data(int count)
{
    // Owned, so the data is freed at exit (the leak check saw it dropped).
    static std::vector<std::pair<int, std::unique_ptr<SortData>>> cache;
    for (const auto& entry : cache)
        if (entry.first == count)
            return *entry.second;
    auto owned = std::make_unique<SortData>();
    SortData* data = owned.get();
    std::mt19937 random(static_cast<unsigned>(count));
    data->objects.resize(static_cast<std::size_t>(count));
    for (QueuedRenderObject& object : data->objects)
    {
        object = QueuedRenderObject{};
        // Few distinct values produce many ties: 4 queues, 3 lightmap indices and 5 batch IDs give
        // 60 combinations, so 512 objects average more than eight for each.
        object.queue = static_cast<std::int16_t>(2000 + random() % 4);
        object.sortingValue = 0x80008000u;
        object.lightmapIndex = random() % 3;
        object.staticBatchID = static_cast<std::int32_t>(random() % 5);
        // Distances run from 0 down to -99.99 in steps of 0.01; a draw of 2500 gives -25.
        object.sortDistance = -static_cast<float>(random() % 10000) * 0.01f;
    }
    for (int i = 0; i < count; ++i)
        data->records.push_back({nullptr, static_cast<std::uint32_t>(i),
                                 MakeForwardPassKey(static_cast<int>(random() % 2), 4, true, false)});
    cache.emplace_back(count, std::move(owned));
    return *data;
}

// Benchmark functions are entered repeatedly, so an existing scheduler is kept. The override of 4
// has to be in place before creation, because it leads to the three workers; afterwards it goes
// back to -1.
void EnsureScheduler()
{
    if (JobSchedulerExists())
        return;
    SetMainThreadID();
    SetJobSchedulerProcessorCountOverride(4);
    JobSchedulerCreate();
    SetJobSchedulerProcessorCountOverride(-1);
}

void BM_ParallelSort(benchmark::State& state)
{
    EnsureScheduler();
    const SortData& data = Data(static_cast<int>(state.range(0)));
    dynamic_array<ForwardPassRecord> work(kMemTempAlloc);
    ForwardPassSort sort;
    for (auto _ : state)
    {
        // The sort reorders work in place; without a fresh copy, later iterations would measure
        // input that is already sorted.
        work = data.records;
        sort.StartOpaque(work, data.objects.data(), false);
        // The jobs must be finished before work is read here or overwritten by the next iteration.
        sort.Wait();
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StdSort(benchmark::State& state)
{
    const SortData& data = Data(static_cast<int>(state.range(0)));
    dynamic_array<ForwardPassRecord> work(kMemTempAlloc);
    for (auto _ : state)
    {
        work = data.records;
        // Same object pointer and same flag as StartOpaque gets, so both sorts follow one order.
        std::sort(work.begin(), work.end(), ForwardOpaqueLess{data.objects.data(), false});
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
} // namespace

BENCHMARK(BM_ParallelSort)->Arg(512)->Arg(5000)->Arg(50000);
BENCHMARK(BM_StdSort)->Arg(512)->Arg(5000)->Arg(50000);

BENCHMARK_MAIN();
