// Stress tests of the scheduler with 0, 1, 2 and 8 forced workers. Each
// names the race it would expose. They are bounded by job counts, not time,
// and stay small enough for a two-core machine under ThreadSanitizer.
#include "Runtime/Base/Jobs/JobScheduler.h"

#include "JobTestSupport.h"
#include "Runtime/Base/Jobs/JobBatchDispatcher.h"
#include "Runtime/Base/Jobs/JobFenceCombiner.h"

#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int kMaxJobsPerGroup = 16;

// One scheduled group of the stress: per-index run counts, and whether its
// completion ran. A job may only start once its dependency is done.
//
// The plain (non-atomic) fields carry the ordering the scheduler promises:
// each job writes its value, the completion sums them, dependent jobs and
// waiters read the sum. A missing happens-before edge (jobs -> completion,
// finished group -> dependent job or waiter) is a data race ThreadSanitizer
// reports, even when the values happen to come out right.
struct StressGroup
{
    int plainValues[kMaxJobsPerGroup] = {};
    int plainSum = 0;
    std::array<std::atomic<int>, kMaxJobsPerGroup> runs{};
    std::atomic<int> completions{0};
    std::atomic<bool> done{false};
    // `dependencyCount` groups from `dependency` on must be done first.
    const StressGroup* dependency = nullptr;
    int dependencyCount = 0;
    int count = 0;
    std::atomic<int>* errors = nullptr;

    void Reset(int jobCount, const StressGroup* dependsOn, std::atomic<int>* errorCount,
               int dependsOnCount = 1)
    {
        for (std::atomic<int>& run : runs)
            run = 0;
        for (int& value : plainValues)
            value = 0;
        plainSum = 0;
        completions = 0;
        done = false;
        dependency = dependsOn;
        dependencyCount = dependsOn != nullptr ? dependsOnCount : 0;
        count = jobCount;
        errors = errorCount;
    }
};

int ExpectedSum(int count)
{
    return count * (count + 1) / 2;
}

void StressJob(void* userData, unsigned index)
{
    StressGroup* group = static_cast<StressGroup*>(userData);
    for (int i = 0; i < group->dependencyCount; ++i)
    {
        const StressGroup& dependency = group->dependency[i];
        // The plain read comes first: reading the atomic flag first would
        // itself order it.
        if (dependency.plainSum != ExpectedSum(dependency.count) || !dependency.done.load())
            group->errors->fetch_add(1); // ran before its dependency finished
    }
    if (index >= static_cast<unsigned>(group->count) || group->runs[index].fetch_add(1) != 0)
    {
        group->errors->fetch_add(1); // ran twice (or a foreign index)
        return;
    }
    group->plainValues[index] = static_cast<int>(index) + 1;
}

void StressCompletion(void* userData)
{
    StressGroup* group = static_cast<StressGroup*>(userData);
    // Plain reads before the atomic ones, which would order them otherwise.
    int sum = 0;
    for (int i = 0; i < group->count; ++i)
        sum += group->plainValues[i];
    for (int i = 0; i < group->count; ++i)
        if (group->runs[i].load() != 1)
            group->errors->fetch_add(1); // completed before all its jobs ran
    group->plainSum = sum;
    group->completions.fetch_add(1);
    group->done = true;
}

void StressSingle(void* userData)
{
    StressJob(userData, 0);
    StressCompletion(userData);
}

// Chains of dependent groups, scheduled into handles that are reused from
// round to round (so every schedule first waits for a finished or stale
// group), waited for only at the chain's end.
void RunDependencyChains(int seed, std::atomic<int>& errors)
{
    constexpr int kRounds = 30;
    constexpr int kChains = 3;
    constexpr int kLength = 6;
    std::vector<StressGroup> groups(kChains * kLength);
    std::vector<JobWaitHandle> handles(kChains * kLength);
    unsigned random = static_cast<unsigned>(seed) * 2654435761u + 1;
    auto next = [&random]
    {
        random = random * 1664525u + 1013904223u;
        return random >> 8;
    };

    for (int round = 0; round < kRounds; ++round)
    {
        for (int chain = 0; chain < kChains; ++chain)
        {
            for (int link = 0; link < kLength; ++link)
            {
                int slot = chain * kLength + link;
                StressGroup* dependency = link > 0 ? &groups[slot - 1] : nullptr;
                JobWaitHandle dependsOn = link > 0 ? handles[slot - 1] : JobWaitHandle();
                // Reusing the handle waits for the previous round's group;
                // the tail wait below made it done, so this wait is stale.
                SyncFence(handles[slot]);
                int mode = (next() % 2 == 0) ? kJobScheduleQueued : kJobScheduleReady;
                if (next() % 4 == 0)
                {
                    groups[slot].Reset(1, dependency, &errors);
                    ScheduleJobDepends(handles[slot], StressSingle, &groups[slot], dependsOn, mode);
                }
                else
                {
                    int count = 1 + static_cast<int>(next() % kMaxJobsPerGroup);
                    groups[slot].Reset(count, dependency, &errors);
                    ScheduleJobForEachDepends(handles[slot], StressJob, &groups[slot], count,
                                              dependsOn, StressCompletion, mode);
                }
            }
        }
        // Wait for the tails only: every earlier link must be finished too.
        for (int chain = 0; chain < kChains; ++chain)
        {
            JobWaitHandle tail = handles[chain * kLength + kLength - 1];
            SyncFence(tail);
            for (int link = 0; link < kLength; ++link)
            {
                const StressGroup& group = groups[chain * kLength + link];
                if (group.plainSum != ExpectedSum(group.count) || group.completions.load() != 1)
                    errors.fetch_add(1);
            }
        }
    }
    for (JobWaitHandle& handle : handles)
        SyncFence(handle);
}

class JobStress : public JobSchedulerWithWorkers
{
};

// Needs workers: without them only waiting threads run jobs.
class JobWakeStress : public JobSchedulerWithWorkers
{
};
} // namespace

// Races exposed: two threads taking one group's job list (a job runs twice),
// a group recycled while a queue node or a waiter still refers to it (jobs
// lost or run in the wrong life), a job started before its dependency's last
// job and completion finished, and a completion run before the group's last
// job. Three threads schedule and wait at once, so waiters, the no-worker
// retiring of queued groups and the workers all compete.
TEST_P(JobStress, DependentGroupsRunEveryJobOnceAfterTheirDependencies)
{
    std::atomic<int> errors{0};
    std::vector<std::thread> producers;
    for (int seed = 1; seed <= 2; ++seed)
        producers.emplace_back([seed, &errors] { RunDependencyChains(seed, errors); });
    RunDependencyChains(0, errors);
    for (std::thread& producer : producers)
        producer.join();
    EXPECT_EQ(errors.load(), 0);
}

// Races exposed: a batch's chain of group nodes appended to the worker queue
// in one step while workers dequeue (a node lost between the tail swap and
// the link store), and a combined handle done before one of its groups.
TEST_P(JobStress, BatchesAndCombinedFencesFinishEverythingTheyHold)
{
    constexpr int kRounds = 20;
    constexpr int kBatchJobs = 40;
    constexpr int kCombined = 4;
    std::atomic<int> errors{0};
    std::vector<StressGroup> batchGroups(kBatchJobs);
    std::vector<JobWaitHandle> batchHandles(kBatchJobs);
    std::vector<StressGroup> combinedGroups(kCombined);
    StressGroup after;
    JobWaitHandle combined;
    JobWaitHandle afterHandle;

    for (int round = 0; round < kRounds; ++round)
    {
        {
            JobBatchDispatcher batch(7);
            for (int i = 0; i < kBatchJobs; ++i)
            {
                SyncFence(batchHandles[i]);
                // Every other job depends on the one before it.
                bool depends = i > 0 && i % 2 == 1;
                batchGroups[i].Reset(1, depends ? &batchGroups[i - 1] : nullptr, &errors);
                batch.ScheduleJob(batchHandles[i], StressSingle, &batchGroups[i],
                                  depends ? batchHandles[i - 1] : JobWaitHandle());
            }
        }

        SyncFence(afterHandle);
        JobFenceCombiner::Begin(combined, kCombined);
        for (int g = 0; g < kCombined; ++g)
        {
            combinedGroups[g].Reset(3 + g, nullptr, &errors);
            JobFenceCombiner::ScheduleJobForEach(
                combined, StressJob, &combinedGroups[g], 3 + g, JobWaitHandle(), StressCompletion,
                g % 2 == 0 ? kJobScheduleQueued : kJobScheduleReady);
        }
        JobFenceCombiner::End(combined, kJobScheduleQueued);
        // Depends on the combined handle: must see all four groups done.
        after.Reset(1, combinedGroups.data(), &errors, kCombined);
        ScheduleJobDepends(afterHandle, StressSingle, &after, combined, kJobScheduleQueued);

        for (JobWaitHandle& handle : batchHandles)
            SyncFence(handle);
        for (const StressGroup& group : batchGroups)
            if (group.plainSum != 1 || group.completions.load() != 1)
                errors.fetch_add(1);
        SyncFence(afterHandle);
        for (const StressGroup& group : combinedGroups)
            if (group.plainSum != ExpectedSum(group.count) || group.completions.load() != 1)
                errors.fetch_add(1);
        if (after.completions.load() != 1)
            errors.fetch_add(1);
        SyncFence(combined);
    }
    EXPECT_EQ(errors.load(), 0);
}

// Race exposed: a lost wake-up. The main thread never helps here (no
// SyncFence until the job is known done), so a job is run only if a worker
// that went to sleep is woken for it; a lost wake-up hangs until the CTest
// time-out.
TEST_P(JobWakeStress, SleepingWorkersAreWokenForEveryNewJob)
{
    constexpr int kJobs = 1500;
    std::atomic<int> runs{0};
    JobWaitHandle handle;
    for (int i = 0; i < kJobs; ++i)
    {
        ScheduleJob(
            handle, [](void* userData) { static_cast<std::atomic<int>*>(userData)->fetch_add(1); },
            &runs, i % 2 == 0 ? kJobScheduleQueued : kJobScheduleReady);
        while (runs.load() != i + 1)
            std::this_thread::yield();
    }
    SyncFence(handle);
    EXPECT_EQ(runs.load(), kJobs);
}

namespace
{
} // namespace

INSTANTIATE_TEST_SUITE_P(Workers, JobStress, ::testing::Values(0u, 1u, 2u, 8u),
                         JobTest::WorkerCountName);
INSTANTIATE_TEST_SUITE_P(Workers, JobWakeStress, ::testing::Values(1u, 2u, 8u),
                         JobTest::WorkerCountName);
