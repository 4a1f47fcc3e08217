// Mixed-size allocate/free through the memory router, per label kind, each
// beside the same work on plain malloc/free, on 1 and 4 threads.
#include "Runtime/Base/Memory/Internal/DynamicHeapAllocator.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Memory/MemoryRouter.h"
#include "Runtime/Base/Sync/ThreadId.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>

namespace
{
constexpr int kBlocksPerRound = 64;

// Sizes from 16 bytes to 4 KiB, fixed so every variant does the same work.
const std::array<std::size_t, kBlocksPerRound>& MixedSizes()
{
    static const std::array<std::size_t, kBlocksPerRound> sizes = []
    {
        std::array<std::size_t, kBlocksPerRound> result{};
        unsigned state = 12345;
        for (std::size_t& size : result)
        {
            state = state * 1103515245u + 12345u;
            size = 16u << ((state >> 16) % 9);
            size += (state >> 8) % size;
        }
        return result;
    }();
    return sizes;
}

MemoryLabel g_PoolLabel = kMemDefault;

// Gives a benchmark thread its temporary stack for the run, as engine threads have.
class BenchThread
{
public:
    BenchThread() : m_Attached(GetMemoryRouter().GetThreadStack() == nullptr)
    {
        if (m_Attached)
            GetMemoryRouter().ThreadInitialize(0);
    }
    ~BenchThread()
    {
        if (m_Attached)
            GetMemoryRouter().ThreadCleanup();
    }
    BenchThread(const BenchThread&) = delete;
    BenchThread& operator=(const BenchThread&) = delete;

private:
    bool m_Attached;
};

// Allocates a round of mixed sizes, then frees it last-in first-out.
template <class Allocate, class Free>
void RunRounds(benchmark::State& state, Allocate allocate, Free free)
{
    BenchThread thread;
    const auto& sizes = MixedSizes();
    std::array<void*, kBlocksPerRound> blocks{};
    for (auto _ : state)
    {
        for (int i = 0; i < kBlocksPerRound; ++i)
            blocks[i] = allocate(sizes[i]);
        // Keeps the malloc/free pairs from being elided; per-element
        // DoNotOptimize makes gcc 12 drop the frees under AddressSanitizer.
        benchmark::DoNotOptimize(blocks.data());
        benchmark::ClobberMemory();
        for (int i = kBlocksPerRound - 1; i >= 0; --i)
            free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBlocksPerRound);
}

void RunLabel(benchmark::State& state, MemoryLabel label)
{
    RunRounds(
        state, [label](std::size_t size) { return MemoryAllocate(size, label, 16, "", __LINE__); },
        [label](void* block) { MemoryFree(block, label); });
}

void BM_Malloc(benchmark::State& state)
{
    RunRounds(
        state, [](std::size_t size) { return std::malloc(size); },
        [](void* block) { std::free(block); });
}

void BM_RouterDefault(benchmark::State& state)
{
    RunLabel(state, kMemDefault);
}

void BM_RouterGameObject(benchmark::State& state)
{
    RunLabel(state, kMemBaseObject);
}

void BM_RouterTlsfPool(benchmark::State& state)
{
    RunLabel(state, g_PoolLabel);
}

void BM_RouterTempStack(benchmark::State& state)
{
    RunLabel(state, kMemTempAlloc);
}
} // namespace

BENCHMARK(BM_Malloc)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_RouterDefault)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_RouterGameObject)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_RouterTlsfPool)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_RouterTempStack)->Threads(1)->Threads(4)->UseRealTime();

int main(int argc, char** argv)
{
    SetMainThreadID();
    MemoryRouter& router = GetMemoryRouter();
    router.ThreadInitialize(0);
    // A TLSF pool heap behind its own label, as the fallback heap is built.
    static DynamicHeapAllocator<LowLevelAllocator> pool(1048576, 0, true, 0, "BENCH_POOL");
    g_PoolLabel = router.CreateCustomLabel(pool);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    router.ReleaseCustomLabel(g_PoolLabel);
    return 0;
}
