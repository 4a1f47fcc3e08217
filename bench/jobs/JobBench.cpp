// Job scheduler throughput: dispatch and completion of 100,000 empty jobs
// (as single-job groups and as one for-each group) and of 1,000 jobs of real
// work, with 1, 2 and all workers, beside the same work run serially on the
// calling thread and on one std::thread per batch. The smoke run dispatches
// 1,000 empty jobs.
//
// Counters: jobs_per_s (rate), workers, and speedup = serial time of the
// same work (measured in this run) / time per iteration.
#include "Runtime/Base/Jobs/JobScheduler.h"
#include "bench/Support/BenchSmoke.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace
{
const int kEmptyJobs = IsBenchSmokeRun() ? 1000 : 100000;
constexpr int kWorkJobs = 1000;
// Work per real job: a few microseconds of integer mixing.
constexpr int kWorkRounds = 4000;

// 0 stands for "all": one worker per processor but the calling thread.
unsigned ResolveWorkers(std::int64_t arg)
{
    if (arg > 0)
        return static_cast<unsigned>(arg);
    long processors = sysconf(_SC_NPROCESSORS_ONLN);
    return processors > 1 ? static_cast<unsigned>(processors - 1) : 0;
}

// The process-wide scheduler for one benchmark run.
class SchedulerForBench
{
public:
    explicit SchedulerForBench(unsigned workers)
    {
        SetJobSchedulerProcessorCountOverride(static_cast<int>(workers) + 1);
        JobSchedulerCreate();
        SetJobSchedulerProcessorCountOverride(-1);
    }
    ~SchedulerForBench() { JobSchedulerDestroy(); }
};

void EmptyJob(void* userData)
{
    benchmark::DoNotOptimize(userData);
}

void EmptyForEach(void* userData, unsigned index)
{
    benchmark::DoNotOptimize(index);
}

void WorkForEach(void*, unsigned index)
{
    std::uint64_t value = index * 0x9E3779B97F4A7C15ull + 1;
    for (int i = 0; i < kWorkRounds; ++i)
    {
        value ^= value >> 33;
        value *= 0xFF51AFD7ED558CCDull;
    }
    benchmark::DoNotOptimize(value);
}

double SecondsOf(void (*run)())
{
    // Best of three, so a stray interruption does not inflate the baseline.
    double best = 1e30;
    for (int i = 0; i < 3; ++i)
    {
        auto start = std::chrono::steady_clock::now();
        run();
        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

void RunEmptySerial()
{
    for (int i = 0; i < kEmptyJobs; ++i)
        EmptyForEach(nullptr, static_cast<unsigned>(i));
}

void RunWorkSerial()
{
    for (int i = 0; i < kWorkJobs; ++i)
        WorkForEach(nullptr, static_cast<unsigned>(i));
}

// Times the loop itself (besides the library's timer) to report speedup.
template <class Body>
void TimedLoop(benchmark::State& state, int jobs, double serialSeconds, unsigned workers, Body body)
{
    double total = 0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        body();
        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        total += elapsed.count();
    }
    state.counters["jobs_per_s"] =
        benchmark::Counter(double(jobs), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["workers"] = workers;
    double perIteration = total / double(state.iterations());
    state.counters["speedup"] = perIteration > 0 ? serialSeconds / perIteration : 0;
}

// --- Baselines ---------------------------------------------------------------

void BM_EmptyJobs_Serial(benchmark::State& state)
{
    double serial = SecondsOf(RunEmptySerial);
    TimedLoop(state, kEmptyJobs, serial, 0, RunEmptySerial);
}

void BM_WorkJobs_Serial(benchmark::State& state)
{
    double serial = SecondsOf(RunWorkSerial);
    TimedLoop(state, kWorkJobs, serial, 0, RunWorkSerial);
}

// One std::thread per batch: the jobs split into `threads` equal batches.
template <void (*kJob)(void*, unsigned)> void RunOnThreads(int jobs, unsigned threadCount)
{
    std::vector<std::thread> threads;
    threads.reserve(threadCount);
    for (unsigned t = 0; t < threadCount; ++t)
    {
        threads.emplace_back(
            [t, threadCount, jobs]
            {
                int begin = static_cast<int>(std::int64_t(jobs) * t / threadCount);
                int end = static_cast<int>(std::int64_t(jobs) * (t + 1) / threadCount);
                for (int i = begin; i < end; ++i)
                    kJob(nullptr, static_cast<unsigned>(i));
            });
    }
    for (std::thread& thread : threads)
        thread.join();
}

void BM_EmptyJobs_StdThreadPerBatch(benchmark::State& state)
{
    unsigned threads = std::max(1u, ResolveWorkers(state.range(0)));
    double serial = SecondsOf(RunEmptySerial);
    TimedLoop(state, kEmptyJobs, serial, threads,
              [threads] { RunOnThreads<EmptyForEach>(kEmptyJobs, threads); });
}

void BM_WorkJobs_StdThreadPerBatch(benchmark::State& state)
{
    unsigned threads = std::max(1u, ResolveWorkers(state.range(0)));
    double serial = SecondsOf(RunWorkSerial);
    TimedLoop(state, kWorkJobs, serial, threads,
              [threads] { RunOnThreads<WorkForEach>(kWorkJobs, threads); });
}

// --- Scheduler ----------------------------------------------------------------

// 100,000 single-job groups, each into its own handle, then every handle
// waited for: the per-group dispatch and completion cost.
void BM_EmptyJobs_SingleJobGroups(benchmark::State& state)
{
    unsigned workers = ResolveWorkers(state.range(0));
    double serial = SecondsOf(RunEmptySerial);
    SchedulerForBench scheduler(workers);
    std::vector<JobWaitHandle> handles(kEmptyJobs);
    TimedLoop(state, kEmptyJobs, serial, workers,
              [&handles]
              {
                  for (JobWaitHandle& handle : handles)
                      ScheduleJob(handle, EmptyJob, nullptr, kJobScheduleQueued);
                  for (JobWaitHandle& handle : handles)
                      SyncFence(handle);
              });
}

// One for-each group of 100,000 jobs: the per-job cost inside a group.
void BM_EmptyJobs_ForEachGroup(benchmark::State& state)
{
    unsigned workers = ResolveWorkers(state.range(0));
    double serial = SecondsOf(RunEmptySerial);
    SchedulerForBench scheduler(workers);
    JobWaitHandle handle;
    TimedLoop(state, kEmptyJobs, serial, workers,
              [&handle]
              {
                  ScheduleJobForEach(handle, EmptyForEach, nullptr, kEmptyJobs, nullptr,
                                     kJobScheduleQueued);
                  SyncFence(handle);
              });
}

// 1,000 jobs of real work in one for-each group.
void BM_WorkJobs_ForEachGroup(benchmark::State& state)
{
    unsigned workers = ResolveWorkers(state.range(0));
    double serial = SecondsOf(RunWorkSerial);
    SchedulerForBench scheduler(workers);
    JobWaitHandle handle;
    TimedLoop(state, kWorkJobs, serial, workers,
              [&handle]
              {
                  ScheduleJobForEach(handle, WorkForEach, nullptr, kWorkJobs, nullptr,
                                     kJobScheduleQueued);
                  SyncFence(handle);
              });
}

// Worker counts: 1, 2 and 0 = all processors but the caller.
void WorkerArgs(benchmark::internal::Benchmark* bench)
{
    bench->ArgName("workers")->Arg(1)->Arg(2)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
}
} // namespace

BENCHMARK(BM_EmptyJobs_Serial)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyJobs_StdThreadPerBatch)->Apply(WorkerArgs);
BENCHMARK(BM_EmptyJobs_SingleJobGroups)->Apply(WorkerArgs);
BENCHMARK(BM_EmptyJobs_ForEachGroup)->Apply(WorkerArgs);
BENCHMARK(BM_WorkJobs_Serial)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkJobs_StdThreadPerBatch)->Apply(WorkerArgs);
BENCHMARK(BM_WorkJobs_ForEachGroup)->Apply(WorkerArgs);

BENCHMARK_MAIN();
