// 10,000 small tasks (a few hundred arithmetic steps each) posted to a
// two-worker WorkerPool and waited for, beside the same work as 10,000 jobs
// of the engine's job scheduler on two workers and beside a plain loop on
// one thread. Then the main dispatcher draining 10,000 queued tasks in one
// RunPending, beside invoking 10,000 delegates from a list.
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Scripts/Game/Foundation/Threading/ActionTask.h"
#include "Scripts/Game/Foundation/Threading/TaskDispatcher.h"
#include "Scripts/Game/Foundation/Threading/WorkerPool.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>

namespace
{
using namespace Kelvandor;

// Measures what it costs to get small pieces of work run, by dividing the same kTasks calls of
// SmallWork between pool, job scheduler and plain loop. A second pair compares queued tasks with
// bare delegate calls, where the work is a single atomic add. All of them write to s_Sink, whose
// value is never read. Timing is by wall clock, because work done on other threads would not show
// in the calling thread's CPU time.
constexpr std::int32_t kTasks = 10000;
constexpr std::uint32_t kSteps = 300;

// Atomic because several workers add to it at once; relaxed order is enough, as no other data
// depends on it.
std::atomic<std::uint32_t> s_Sink{0};

// The work of one task.
void SmallWork(std::uint32_t seed)
{
    std::uint32_t x = seed;
    // Unsigned arithmetic wraps by definition. Multiplier and increment are both odd, so each step
    // flips the lowest bit; after 300 steps it is back where it began, and seed 7 adds 1.
    for (std::uint32_t i = 0; i < kSteps; ++i)
        x = x * 1664525u + 1013904223u;
    s_Sink.fetch_add(x & 1u, std::memory_order_relaxed);
}

void BM_WorkerPoolTasks(benchmark::State& state)
{
    auto* main = ScriptNew<TaskDispatcher>();
    auto* pool = ScriptNew<WorkerPool>(2);
    auto* work = ScriptLambda<WorkAction>([] { SmallWork(7); });
    auto* posted = ScriptNew<TaskQueue::TaskList>();
    for (auto _ : state)
    {
        // Drops the previous iteration's tasks, so the wait below covers only those just posted.
        posted->Clear();
        for (std::int32_t i = 0; i < kTasks; ++i)
            posted->Add(pool->Post(work));
        // Waits in posting order. The tasks may finish in another order, but the loop ends only
        // when every one is done.
        for (WorkTask* task : *posted)
            task->Wait();
    }
    pool->Dispose();
    main->Dispose();
    state.SetItemsProcessed(state.iterations() * kTasks);
}
BENCHMARK(BM_WorkerPoolTasks)->Unit(benchmark::kMillisecond)->UseRealTime();

void SmallWorkJob(void*, unsigned index)
{
    // The masked index is always 0, so every job gets seed 7, like the tasks of the other two
    // benchmarks.
    SmallWork(7 + (index & 0u));
}

void BM_JobSchedulerJobs(benchmark::State& state)
{
    // The override has to be in place when the scheduler is created, and goes back to -1 straight
    // after so that it does not affect a later creation.
    SetJobSchedulerProcessorCountOverride(3); // two workers
    JobSchedulerCreate();
    SetJobSchedulerProcessorCountOverride(-1);
    for (auto _ : state)
    {
        JobWaitHandle handle;
        ScheduleJobForEach(handle, SmallWorkJob, nullptr, kTasks, nullptr, kJobScheduleQueued);
        // Holds the iteration open until all kTasks jobs have run.
        SyncFence(handle);
    }
    JobSchedulerDestroy();
    state.SetItemsProcessed(state.iterations() * kTasks);
}
BENCHMARK(BM_JobSchedulerJobs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainLoop(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (std::int32_t i = 0; i < kTasks; ++i)
            SmallWork(7);
    }
    state.SetItemsProcessed(state.iterations() * kTasks);
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DispatcherRunPending(benchmark::State& state)
{
    auto* queue = ScriptNew<TaskDispatcher>(false);
    auto* work = ScriptLambda<WorkAction>([] { s_Sink.fetch_add(1, std::memory_order_relaxed); });
    for (auto _ : state)
    {
        // Each iteration needs fresh tasks, as RunPending uses up the queue. Creating and queueing
        // them is kept off the clock, so only the draining is timed.
        state.PauseTiming();
        auto* tasks = ScriptNew<TaskQueue::TaskList>();
        for (std::int32_t i = 0; i < kTasks; ++i)
            tasks->Add(ScriptNew<ActionTask>(work));
        queue->EnqueueAll(tasks);
        state.ResumeTiming();
        queue->RunPending();
    }
    queue->Dispose();
    state.SetItemsProcessed(state.iterations() * kTasks);
}
BENCHMARK(BM_DispatcherRunPending)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DelegateList(benchmark::State& state)
{
    auto* work = ScriptLambda<WorkAction>([] { s_Sink.fetch_add(1, std::memory_order_relaxed); });
    auto* calls = ScriptNew<System::Collections::Generic::List<WorkAction*>>();
    // The list is filled once, ahead of timing: invoking a delegate does not consume it, so every
    // iteration can walk the same entries.
    for (std::int32_t i = 0; i < kTasks; ++i)
        calls->Add(work);
    for (auto _ : state)
    {
        for (WorkAction* call : *calls)
            call->Invoke();
    }
    state.SetItemsProcessed(state.iterations() * kTasks);
}
BENCHMARK(BM_DelegateList)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
