// Canvas batch building beside its baseline in the same run:
//   - RebuildBatches of 10,000 flat quads over 50 materials and 50 textures
//     in an overlapping grid, the element, sort and batch jobs and the
//     geometry job on four workers, into memory-backed device buffers;
//   - std::sort of the same 10,000 depth keys plus a memcpy of the same
//     vertex and index bytes (40,000 vertices, 60,000 indices).
#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Materials/Material/Material.h"
#include "tests/Runtime/UI/CanvasTestSupport.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/MemoryBufferGfxDevice.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
constexpr int kQuadCount = 10000;
constexpr int kMaterialCount = 50;
constexpr int kGridSide = 100;
// Quads of 20 units every 15 units: each overlaps its neighbours.
constexpr float kQuadSpacing = 15.0f;
constexpr float kQuadSize = 20.0f;

class CanvasBenchDevice : public MemoryBufferGfxDevice
{
public:
    // This body runs before the base class is torn down, so outstanding skinning jobs finish while
    // the device is still whole.
    ~CanvasBenchDevice() override { CompleteAllSkinningJobs(); }
};

struct CanvasBenchWorld
{
    CanvasBenchWorld()
    {
        // The engine base (and its allocators) before the workers start.
        StartEngineObjectsForTest();
        // Set before JobSchedulerCreate, so that the worker count follows this number and not the
        // machine the bench runs on.
        SetJobSchedulerProcessorCountOverride(5);
        JobSchedulerCreate();
        SetGfxDevice(&device);
        quad = MakeCanvasQuadMesh();
        InstanceID materials[kMaterialCount];
        for (InstanceID& material : materials)
        {
            Orvix::Material* made = NewObjectOfClass<Orvix::Material>(kMemBaseObject, kCreateObjectDefault);
            made->AllocateInstanceID();
            material = made->GetInstanceID();
        }
        requests.reserve(kQuadCount);
        for (int i = 0; i < kQuadCount; ++i)
        {
            // The grid fills row by row: quad 250 is column 50 of row 2, so it lands at x = 750, y
            // = 30.
            const float x = float(i % kGridSide) * kQuadSpacing;
            const float y = float(i / kGridSide) * kQuadSpacing;
            // Material and texture both depend on i modulo 50, and 7 shares no factor with 50, so
            // there are exactly 50 distinct pairs with 200 quads each: quads 1 and 51 both get
            // material 1 and texture 1007.
            requests.push_back(MakeCanvasQuad(quad, materials[i % kMaterialCount], 1000 + (i * 7) % kMaterialCount,
                                              x, y, kQuadSize, kQuadSize));
        }
        SumCanvasTotals(requests, vertexTotal, indexTotal);
    }
    ~CanvasBenchWorld()
    {
        // The list and the mesh give up their data while the device is still registered; only then
        // is the device unset and the engine stopped.
        list.Release();
        requests.clear();
        quad->Release(kMemVertexData);
        SetGfxDevice(nullptr);
        StopEngineObjectsForTest();
        JobSchedulerDestroy();
        SetJobSchedulerProcessorCountOverride(-1);
    }

    CanvasBenchDevice device;
    SharedMeshData* quad = nullptr;
    std::vector<CanvasDrawRequest> requests;
    CanvasBatchList list;
    int vertexTotal = 0;
    int indexTotal = 0;
};

void BM_RebuildBatches(benchmark::State& state)
{
    CanvasBenchWorld world;
    for (auto _ : state)
    {
        UI::RebuildBatches(world.list, int(world.requests.size()), world.requests.data(), world.vertexTotal,
                           world.indexTotal, 1.0f);
        // RebuildBatches leaves jobs running. Waiting inside the loop counts their time and lets
        // the next rebuild start on an idle list.
        world.list.WaitForJobs();
        benchmark::DoNotOptimize(world.list.batchesInUse);
    }
    state.counters["batches"] = double(world.list.batchesInUse);
}
// Wall-clock time, because the CPU time of the calling thread would leave out the work done on the
// workers.
BENCHMARK(BM_RebuildBatches)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SortKeysAndCopyBytesBaseline(benchmark::State& state)
{
    std::vector<UIDepthKey> keys(kQuadCount);
    // Depths run from 0 to 10 in a scattered order. Key 12, for example, gets depth 444 % 11 = 4,
    // material -10024 and texture 1034.
    for (int i = 0; i < kQuadCount; ++i)
        keys[std::size_t(i)] = UIDepthKey{i, (i * 37) % 11, -10000 - 2 * (i % kMaterialCount),
                                          1000 + (i * 7) % kMaterialCount};
    std::vector<UIDepthKey> sorted(keys.size());
    const std::size_t vertexBytes = std::size_t(kQuadCount) * 4 * sizeof(UIVertex);
    const std::size_t indexBytes = std::size_t(kQuadCount) * 6 * 2;
    std::vector<std::uint8_t> source(vertexBytes + indexBytes, 1);
    std::vector<std::uint8_t> target(source.size());
    for (auto _ : state)
    {
        // Restores the unsorted order; without it each iteration after the first would sort keys
        // that are already in order. The sizes match, so nothing is allocated here.
        sorted = keys;
        // Orders by depth, then material, then texture, where the unsigned compare puts negative
        // ids after positive ones. The unique id settles the remaining ties, so the result is
        // fully determined although std::sort is not stable.
        std::sort(sorted.begin(), sorted.end(), [](const UIDepthKey& a, const UIDepthKey& b) {
            if (a.depth != b.depth)
                return a.depth < b.depth;
            if (a.material != b.material)
                return a.material < b.material;
            if (a.texture != b.texture)
                return std::uint32_t(a.texture) < std::uint32_t(b.texture);
            return a.id < b.id;
        });
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(sorted.data());
        benchmark::DoNotOptimize(target.data());
    }
}
BENCHMARK(BM_SortKeysAndCopyBytesBaseline)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
