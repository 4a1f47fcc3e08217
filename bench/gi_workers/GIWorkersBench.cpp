// One round of empty GI tasks through the engine's thread group (1, 2 and 4
// EnlightenWorker threads, already started) beside the baseline of creating
// and joining one std::thread per task for the same round.
#include "Platform/Enlighten/UpdateManager.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Lighting/RealtimeGI/Workers/GIWorkers.h"

#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdint>
#include <thread>
#include <vector>

namespace
{
// A task with no work: one execute call that says nothing is left.
struct EmptySource : Enlighten::ITaskSource
{
    bool ExecuteNextTask(std::uint32_t) override { return false; }
};

bool Quiet(int, const char*, va_list)
{
    return false;
}

std::vector<Enlighten::TaskDescriptor> Tasks(EmptySource& source, std::uint32_t count)
{
    std::vector<Enlighten::TaskDescriptor> tasks;
    for (std::uint32_t i = 0; i < count; ++i)
        tasks.push_back(Enlighten::TaskDescriptor{&source, nullptr, i});
    return tasks;
}

void BM_RunGITasks(benchmark::State& state)
{
    const auto workers = std::uint32_t(state.range(0));
    SetConsolePrintHook(&Quiet); // the start-up lines
    HLRTThreadGroup* group = CreateHLRTThreadGroup(workers);
    group->StartGIWorkers();
    EmptySource source;
    const std::vector<Enlighten::TaskDescriptor> tasks = Tasks(source, workers);
    for (auto _ : state)
        group->RunGITasks(tasks.data());
    group->DestroyGroup();
    SetConsolePrintHook(nullptr);
}
BENCHMARK(BM_RunGITasks)->Arg(1)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_ThreadPerTaskBaseline(benchmark::State& state)
{
    const auto workers = std::uint32_t(state.range(0));
    EmptySource source;
    const std::vector<Enlighten::TaskDescriptor> tasks = Tasks(source, workers);
    std::vector<std::thread> threads;
    for (auto _ : state)
    {
        for (const Enlighten::TaskDescriptor& task : tasks)
            threads.emplace_back([&task] { Enlighten::RunTask(task); });
        for (std::thread& thread : threads)
            thread.join();
        threads.clear();
    }
}
BENCHMARK(BM_ThreadPerTaskBaseline)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
