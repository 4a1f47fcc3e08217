// The director's per-frame paths, each beside its plain baseline in the same
// run: port-record take/return from four threads beside malloc/free of the
// same sizes; the structure walk of a 1,000-node tree beside a flat loop over
// the same pointers; advancing 1,000 play states through the frame-begin
// hook (jobs on the workers) beside a plain loop adding the delta.
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/PlayablePortPool.h"
#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace
{
constexpr int kNodeCount = 1000;
constexpr int kStateCount = 1000;
constexpr int kTakesPerIteration = 64;

// The engine start-up that makes the director manager, once per process.
DirectorManager& Manager()
{
    static bool s_Started = []
    {
        RunStartupCallbacks();
        if (!JobSchedulerExists())
            JobSchedulerCreate();
        return true;
    }();
    benchmark::DoNotOptimize(s_Started);
    return *GetDirectorManagerPtr();
}

// ---- port records -------------------------------------------------------------------

void BM_PortPoolTakeReturn(benchmark::State& state)
{
    Manager();
    PlayablePortPool& pool = GetPlayablePortPool();
    PlayableConnections* held[kTakesPerIteration];
    for (auto _ : state)
    {
        for (int i = 0; i < kTakesPerIteration; ++i)
            held[i] = pool.Take(i % PlayablePortPool::kSizeClassCount);
        for (PlayableConnections* record : held)
            pool.Return(record);
    }
    if (state.thread_index() == 0)
        pool.Trim();
    state.SetItemsProcessed(state.iterations() * kTakesPerIteration);
}
BENCHMARK(BM_PortPoolTakeReturn)->Threads(4)->UseRealTime();

// The same three blocks per record (record, inputs, outputs) from malloc.
void BM_MallocFreeSameSizes(benchmark::State& state)
{
    void* held[kTakesPerIteration][3];
    for (auto _ : state)
    {
        for (int i = 0; i < kTakesPerIteration; ++i)
        {
            const std::size_t ports = std::size_t{4} << (i % PlayablePortPool::kSizeClassCount);
            held[i][0] = std::malloc(sizeof(PlayableConnections));
            held[i][1] = std::malloc(ports * sizeof(PlayablePort));
            held[i][2] = std::malloc(ports * sizeof(PlayablePort));
            benchmark::DoNotOptimize(held[i]);
        }
        for (auto& blocks : held)
        {
            for (void* block : blocks)
                std::free(block);
        }
    }
    state.SetItemsProcessed(state.iterations() * kTakesPerIteration);
}
BENCHMARK(BM_MallocFreeSameSizes)->Threads(4)->UseRealTime();

// ---- structure walk -----------------------------------------------------------------

// A 1,000-node tree, each node fed by up to ten children (breadth first).
struct Tree
{
    Tree()
    {
        Manager();
        for (int i = 0; i < kNodeCount; ++i)
            nodes.push_back(CreatePlayable<Playable>());
        for (int i = 1; i < kNodeCount; ++i)
            Playable::Connect(nodes[i], nodes[(i - 1) / 10], -1, -1);
    }
    ~Tree()
    {
        for (Playable* node : nodes)
            DestroyPlayable(node);
    }
    std::vector<Playable*> nodes;
};

void BM_StructureWalk(benchmark::State& state)
{
    Tree tree;
    FrameData frame;
    for (auto _ : state)
    {
        PlayableTraversal traversal;
        PrepareTraversal(frame, tree.nodes[0], nullptr, 0, traversal);
        benchmark::DoNotOptimize(traversal.structureHash);
    }
    state.SetItemsProcessed(state.iterations() * kNodeCount);
}
BENCHMARK(BM_StructureWalk);

// The hash of the same input pointers, node by node, in one flat loop.
void BM_FlatHashLoop(benchmark::State& state)
{
    Tree tree;
    std::vector<const Playable*> inputs;
    std::vector<unsigned> indices;
    for (const Playable* node : tree.nodes)
    {
        for (int i = 0; i < node->GetInputCount(); ++i)
        {
            inputs.push_back(node->GetInput(i));
            indices.push_back(static_cast<unsigned>(i + 1));
        }
    }
    for (auto _ : state)
    {
        std::uint64_t hash = 0;
        for (std::size_t i = 0; i < inputs.size(); ++i)
        {
            const std::uint64_t bits =
                reinterpret_cast<std::uintptr_t>(inputs[i]) * 0x106689D45497FDB5ull;
            hash ^= (bits << indices[i]) | (bits >> (64u - indices[i]));
        }
        benchmark::DoNotOptimize(hash);
    }
    state.SetItemsProcessed(state.iterations() * kNodeCount);
}
BENCHMARK(BM_FlatHashLoop);

// ---- time advance -------------------------------------------------------------------

void BM_FrameBeginAdvance(benchmark::State& state)
{
    DirectorManager& manager = Manager();
    std::vector<DirectorPlayState> states(kStateCount);
    for (int i = 0; i < kStateCount; ++i)
        manager.Register(states[i]);
    for (auto _ : state)
        manager.FrameBegin();
    for (int i = 0; i < kStateCount; ++i)
        manager.QueueRetire(states[i]);
    manager.RunUpdatePoint(kDirectorAfterLateUpdate);
    state.SetItemsProcessed(state.iterations() * kStateCount);
}
BENCHMARK(BM_FrameBeginAdvance);

void BM_PlainAdvanceLoop(benchmark::State& state)
{
    std::vector<FrameData> frames(kStateCount);
    const double delta = 1.0 / 60.0;
    for (auto _ : state)
    {
        for (FrameData& frame : frames)
        {
            frame.flags = 0;
            ++frame.frameId;
            frame.previousTime = frame.time;
            frame.time += delta;
        }
        benchmark::DoNotOptimize(frames.data());
    }
    state.SetItemsProcessed(state.iterations() * kStateCount);
}
BENCHMARK(BM_PlainAdvanceLoop);
} // namespace

BENCHMARK_MAIN();
