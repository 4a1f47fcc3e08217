// Mixed-size allocate/free through the memory router, per label kind, each
// beside the same work on plain malloc/free (and global new/delete beside
// both), on 1 and 4 threads.
#include "Runtime/Base/Memory/Internal/DynamicHeapAllocator.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Memory/MemoryRouter.h"
#include "Runtime/Base/Sync/ThreadId.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <new>

namespace
{
constexpr int kBlocksPerRound = 64;
typedef std::array<std::size_t, kBlocksPerRound> RoundSizes;

// Sizes from 16 bytes to 8 KiB (log2 of the base below 16 << maxShift), fixed
// so every variant does the same work.
RoundSizes MakeSizes(unsigned maxShift)
{
    RoundSizes result{};
    unsigned state = 12345;
    for (std::size_t& size : result)
    {
        state = state * 1103515245u + 12345u;
        size = 16u << ((state >> 16) % (maxShift + 1));
        size += (state >> 8) % size;
    }
    return result;
}

// About 87 KiB a round: more than a worker's 64 KiB temporary stack.
const RoundSizes& MixedSizes()
{
    static const RoundSizes sizes = MakeSizes(8);
    return sizes;
}

// At most 1 KiB each, about 15 KiB a round: fits any temporary stack.
const RoundSizes& SmallSizes()
{
    static const RoundSizes sizes = MakeSizes(5);
    return sizes;
}

MemoryLabel g_PoolLabel = kMemDefault;

// Gives a benchmark thread a temporary stack of a worker's size (64 KiB) for
// the run, so that the same round fits or overflows on every thread.
class BenchThread
{
public:
    BenchThread() : m_Attached(GetMemoryRouter().GetThreadStack() == nullptr)
    {
        if (m_Attached)
            GetMemoryRouter().ThreadInitialize(MemoryRouter::kDefaultThreadStackSize);
        else
            GetMemoryRouter().SetThreadTempStackSize(MemoryRouter::kDefaultThreadStackSize);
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

// Allocates a round, then frees it last-in first-out.
template <class Allocate, class Free>
void RunRounds(benchmark::State& state, const RoundSizes& sizes, Allocate allocate, Free free)
{
    BenchThread thread;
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

void RunLabel(benchmark::State& state, const RoundSizes& sizes, MemoryLabel label)
{
    RunRounds(
        state, sizes,
        [label](std::size_t size) { return MemoryAllocate(size, label, 16, "", __LINE__); },
        [label](void* block) { MemoryFree(block, label); });
}

void RunMalloc(benchmark::State& state, const RoundSizes& sizes)
{
    RunRounds(
        state, sizes, [](std::size_t size) { return std::malloc(size); },
        [](void* block) { std::free(block); });
}

void BM_Malloc(benchmark::State& state)
{
    RunMalloc(state, MixedSizes());
}

void BM_NewDelete(benchmark::State& state)
{
    RunRounds(
        state, MixedSizes(), [](std::size_t size) { return ::operator new(size); },
        [](void* block) { ::operator delete(block); });
}

void BM_RouterDefault(benchmark::State& state)
{
    RunLabel(state, MixedSizes(), kMemDefault);
}

void BM_RouterGameObject(benchmark::State& state)
{
    RunLabel(state, MixedSizes(), kMemBaseObject);
}

void BM_RouterTlsfPool(benchmark::State& state)
{
    RunLabel(state, MixedSizes(), g_PoolLabel);
}

// Overflows: most of the round goes to the job allocator.
void BM_RouterTempStackOverflowing(benchmark::State& state)
{
    RunLabel(state, MixedSizes(), kMemTempAlloc);
}

void BM_MallocSmall(benchmark::State& state)
{
    RunMalloc(state, SmallSizes());
}

void BM_RouterTempStackFitting(benchmark::State& state)
{
    RunLabel(state, SmallSizes(), kMemTempAlloc);
}
} // namespace

BENCHMARK(BM_Malloc)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_NewDelete)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_RouterDefault)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_RouterGameObject)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_RouterTlsfPool)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_RouterTempStackOverflowing)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_MallocSmall)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_RouterTempStackFitting)->Threads(1)->Threads(4)->UseRealTime();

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
