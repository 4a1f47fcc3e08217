// Ad callbacks crossing threads: a worker posts 10,000 callbacks shaped as the
// ad bridge posts them (a function with a reward item text and a skipped
// flag, copied at posting) and the main thread runs them in its next job
// pass. Beside it, in the same run, the plain baseline: a mutex-guarded
// vector of std::function doing the same.
//
// Counters: callbacks_per_s (rate, posting plus delivery).
#include "Runtime/Base/Threads/MessageLoop.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int kCallbacks = 10000;

std::size_t s_Delivered = 0;

void DeliverVideoCompleted(const std::string& rewardItemKey, bool skipped)
{
    s_Delivered += rewardItemKey.size() + (skipped ? 1 : 0);
}

void BM_MessageLoopJobs(benchmark::State& state)
{
    typedef void (*Function)(const std::string&, bool);
    typedef MessageLoopJobTypes::MessageLoopJob2<Function, std::string, bool> VideoCompletedJob;
    for (auto _ : state)
    {
        s_Delivered = 0;
        std::thread worker(
            []
            {
                for (int i = 0; i < kCallbacks; ++i)
                    PostMessageLoopJob(std::make_unique<VideoCompletedJob>(&DeliverVideoCompleted,
                                                                          std::string("coins"), (i & 1) != 0));
            });
        worker.join();
        ExecuteMessageLoopJobs();
        benchmark::DoNotOptimize(s_Delivered);
    }
    state.counters["callbacks_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kCallbacks, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MessageLoopJobs)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The baseline: what a hand-rolled queue of the same callbacks costs.
class FunctionQueue
{
public:
    void Post(std::function<void()> function)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Queue.push_back(std::move(function));
    }
    void RunAll()
    {
        std::vector<std::function<void()>> taken;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            taken.swap(m_Queue);
        }
        for (std::function<void()>& function : taken)
            function();
    }

private:
    std::mutex m_Mutex;
    std::vector<std::function<void()>> m_Queue;
};

void BM_MutexFunctionQueue(benchmark::State& state)
{
    FunctionQueue queue;
    for (auto _ : state)
    {
        s_Delivered = 0;
        std::thread worker(
            [&queue]
            {
                for (int i = 0; i < kCallbacks; ++i)
                {
                    std::string rewardItemKey("coins");
                    const bool skipped = (i & 1) != 0;
                    queue.Post([rewardItemKey, skipped] { DeliverVideoCompleted(rewardItemKey, skipped); });
                }
            });
        worker.join();
        queue.RunAll();
        benchmark::DoNotOptimize(s_Delivered);
    }
    state.counters["callbacks_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kCallbacks, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MutexFunctionQueue)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
