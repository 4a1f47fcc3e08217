#include "Runtime/Base/Jobs/JobScheduler.h"

#include "JobTestSupport.h"
#include "Runtime/Base/Jobs/Internal/JobSchedulerCore.h"
#include "Runtime/Base/Jobs/JobBatchDispatcher.h"
#include "Runtime/Base/Jobs/JobFenceCombiner.h"
#include "Runtime/Base/Memory/BaseAllocator.h"
#include "Runtime/Base/Memory/MemoryRouter.h"

#include <pthread.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
struct Counter
{
    std::atomic<int> runs{0};
    std::atomic<ThreadId> thread{0};
};

void CountRun(void* userData)
{
    Counter* counter = static_cast<Counter*>(userData);
    counter->thread = GetCurrentThreadID();
    counter->runs.fetch_add(1);
}

std::uint64_t TagOf(const JobWaitHandle& handle)
{
    return handle.m_Group->LoadTag();
}

using JobSchedulerNoWorkers = JobSchedulerFixture<0>;
using JobSchedulerTwoWorkers = JobSchedulerFixture<2>;
} // namespace

TEST(JobSchedulerLifeCycle, WorkerCountIsProcessorsMinusOneCappedAt128)
{
    struct Row
    {
        int processors;
        unsigned workers;
    };
    // 0 stands for a failed query and is treated as one processor.
    const Row rows[] = {{0, 0}, {1, 0}, {2, 1}, {9, 8}, {200, 128}};
    for (const Row& row : rows)
    {
        SetJobSchedulerProcessorCountOverride(row.processors);
        JobSchedulerCreate();
        EXPECT_TRUE(JobSchedulerExists());
        EXPECT_EQ(GetJobWorkerCount(), row.workers) << row.processors << " processors";
        JobSchedulerDestroy();
        EXPECT_FALSE(JobSchedulerExists());
    }
    SetJobSchedulerProcessorCountOverride(-1);
    EXPECT_EQ(GetJobScheduler(), nullptr);
    EXPECT_FALSE(ExecuteOneQueuedJob());
}

TEST_F(JobSchedulerTwoWorkers, WorkersAreNamedOrvixWorker)
{
    struct Probe
    {
        char name[32] = {};
        std::atomic<bool> done{false};
    } probe;
    JobWaitHandle handle;
    ScheduleJob(
        handle,
        [](void* userData)
        {
            Probe* p = static_cast<Probe*>(userData);
            pthread_getname_np(pthread_self(), p->name, sizeof(p->name));
            p->done = true;
        },
        &probe, kJobScheduleQueued);
    // Not SyncFence: that could run the job here. A worker must take it.
    while (!probe.done.load())
        std::this_thread::yield();
    EXPECT_STREQ(probe.name, "OrvixWorker");
    SyncFence(handle);
}

TEST_F(JobSchedulerNoWorkers, JobRunsOnTheWaitingThreadAndItsGroupIsThenRecycled)
{
    Counter counter;
    JobWaitHandle handle;
    ScheduleJob(handle, CountRun, &counter, kJobScheduleQueued);
    ASSERT_FALSE(handle.IsEmpty());
    JobGroup* group = handle.m_Group;
    std::uint32_t tag = handle.m_Tag;
    EXPECT_EQ(counter.runs.load(), 0); // nobody runs it before the wait

    SyncFence(handle);
    EXPECT_TRUE(handle.IsEmpty());
    EXPECT_EQ(counter.runs.load(), 1);
    EXPECT_EQ(counter.thread.load(), GetCurrentThreadID());

    // The wait also retired the group from the worker queue, so the next
    // schedule gets the same group back, two tags further on.
    ScheduleJob(handle, CountRun, &counter, kJobScheduleQueued);
    EXPECT_EQ(handle.m_Group, group);
    EXPECT_EQ(handle.m_Tag, tag + 2);
    SyncFence(handle);
    EXPECT_EQ(counter.runs.load(), 2);
}

TEST_F(JobSchedulerNoWorkers, HandleOfARecycledAndRescheduledGroupIsAlreadyDone)
{
    Counter first;
    Counter second;
    JobWaitHandle handle;
    ScheduleJob(handle, CountRun, &first, kJobScheduleQueued);
    JobWaitHandle stale = handle;
    SyncFence(handle);

    ScheduleJob(handle, CountRun, &second, kJobScheduleQueued);
    ASSERT_EQ(handle.m_Group, stale.m_Group); // recycled
    SyncFence(stale);
    EXPECT_TRUE(stale.IsEmpty());
    EXPECT_EQ(second.runs.load(), 0); // the stale wait did not run the new life

    SyncFence(handle);
    EXPECT_EQ(second.runs.load(), 1);
    EXPECT_EQ(first.runs.load(), 1);
}

TEST_F(JobSchedulerNoWorkers, SyncFenceOnEmptyHandleDoesNothingAndTwiceWaitsOnce)
{
    JobWaitHandle empty;
    SyncFence(empty);
    EXPECT_TRUE(empty.IsEmpty());

    Counter counter;
    JobWaitHandle handle;
    ScheduleJob(handle, CountRun, &counter, kJobScheduleQueued);
    SyncFence(handle);
    SyncFence(handle);
    EXPECT_EQ(counter.runs.load(), 1);
}

TEST_F(JobSchedulerNoWorkers, SchedulingIntoAHandleFirstFinishesItsOldGroup)
{
    Counter old;
    Counter next;
    JobWaitHandle handle;
    ScheduleJob(handle, CountRun, &old, kJobScheduleQueued);
    ScheduleJob(handle, CountRun, &next, kJobScheduleQueued);
    EXPECT_EQ(old.runs.load(), 1);
    EXPECT_EQ(next.runs.load(), 0);
    SyncFence(handle);
    EXPECT_EQ(next.runs.load(), 1);
}

TEST_F(JobSchedulerNoWorkers, ScheduleDifferentJobsWithNoJobsLeavesTheHandleUntouched)
{
    Counter pending;
    JobWaitHandle handle;
    ScheduleJob(handle, CountRun, &pending, kJobScheduleQueued);
    JobWaitHandle before = handle;
    ScheduleDifferentJobs(handle, nullptr, 0, kJobScheduleQueued);
    EXPECT_EQ(handle.m_Group, before.m_Group);
    EXPECT_EQ(handle.m_Tag, before.m_Tag);
    EXPECT_EQ(pending.runs.load(), 0); // not even waited for

    // A for-each of no items waits for the old group and leaves the handle empty.
    ScheduleJobForEach(
        handle, [](void*, unsigned) { ADD_FAILURE(); }, nullptr, 0, nullptr, kJobScheduleQueued);
    EXPECT_TRUE(handle.IsEmpty());
    EXPECT_EQ(pending.runs.load(), 1);
}

TEST_F(JobSchedulerNoWorkers, ScheduleDifferentJobsRunsEachEntryWithItsOwnData)
{
    Counter counters[3];
    JobFunctionAndData jobs[3] = {
        {CountRun, &counters[0]}, {CountRun, &counters[1]}, {CountRun, &counters[2]}};
    JobWaitHandle handle;
    ScheduleDifferentJobs(handle, jobs, 3, kJobScheduleReady);
    SyncFence(handle);
    for (Counter& counter : counters)
        EXPECT_EQ(counter.runs.load(), 1);
}

TEST_F(JobSchedulerNoWorkers, ExecuteOneQueuedJobTakesReadyJobsThenQueuedGroups)
{
    Counter ready;
    Counter queued;
    JobWaitHandle readyHandle;
    JobWaitHandle queuedHandle;
    ScheduleJob(queuedHandle, CountRun, &queued, kJobScheduleQueued);
    ScheduleJob(readyHandle, CountRun, &ready, kJobScheduleReady);

    EXPECT_TRUE(ExecuteOneQueuedJob());
    EXPECT_EQ(ready.runs.load(), 1);
    EXPECT_EQ(queued.runs.load(), 0);
    EXPECT_TRUE(ExecuteOneQueuedJob());
    EXPECT_EQ(queued.runs.load(), 1);
    EXPECT_FALSE(ExecuteOneQueuedJob());

    // Both are done: the waits return at once.
    SyncFence(readyHandle);
    SyncFence(queuedHandle);
}

// Table of schedule modes: with no workers each still runs exactly once,
// on the waiting thread, and the handle is done afterwards.
TEST_F(JobSchedulerNoWorkers, EveryModeRunsOnceOnTheWaitingThread)
{
    const int modes[] = {kJobScheduleQueued, kJobScheduleReady, kJobScheduleMainThread, 2};
    for (int mode : modes)
    {
        Counter counter;
        JobWaitHandle handle;
        ScheduleJob(handle, CountRun, &counter, mode);
        JobWaitHandle copy = handle;
        SyncFence(handle);
        EXPECT_EQ(counter.runs.load(), 1) << "mode " << mode;
        EXPECT_EQ(counter.thread.load(), GetCurrentThreadID()) << "mode " << mode;
        EXPECT_FALSE(IsJobGroupPending(TagOf(copy), copy.m_Tag)) << "mode " << mode;
    }
}

TEST_P(JobSchedulerWithWorkers, ForEachRunsEveryIndexOnceThenCompletionOnce)
{
    struct State
    {
        std::atomic<int> indexRuns[3] = {};
        std::atomic<int> completions{0};
        std::atomic<int> runsSeenByCompletion{-1};
    } state;
    JobWaitHandle handle;
    ScheduleJobForEach(
        handle,
        [](void* userData, unsigned index)
        { static_cast<State*>(userData)->indexRuns[index].fetch_add(1); },
        &state, 3,
        [](void* userData)
        {
            State* s = static_cast<State*>(userData);
            s->runsSeenByCompletion =
                s->indexRuns[0].load() + s->indexRuns[1].load() + s->indexRuns[2].load();
            s->completions.fetch_add(1);
        },
        kJobScheduleQueued);
    SyncFence(handle);
    for (std::atomic<int>& runs : state.indexRuns)
        EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(state.completions.load(), 1);
    EXPECT_EQ(state.runsSeenByCompletion.load(), 3);
}

TEST_P(JobSchedulerWithWorkers, MainThreadGroupRunsOnlyOnTheMainThread)
{
    Counter counter;
    JobWaitHandle handle;
    ScheduleJob(handle, CountRun, &counter, kJobScheduleMainThread);
    // Workers never take it, however long they spin.
    for (int i = 0; i < 1000; ++i)
        std::this_thread::yield();
    EXPECT_EQ(counter.runs.load(), 0);

    EXPECT_TRUE(ExecuteMainThreadJobs());
    EXPECT_EQ(counter.runs.load(), 1);
    EXPECT_EQ(counter.thread.load(), GetCurrentThreadID());
    EXPECT_FALSE(ExecuteMainThreadJobs());
    SyncFence(handle);

    // Waiting on the main thread serves the main-thread queue itself.
    ScheduleJob(handle, CountRun, &counter, kJobScheduleMainThread);
    SyncFence(handle);
    EXPECT_EQ(counter.runs.load(), 2);
    EXPECT_EQ(counter.thread.load(), GetCurrentThreadID());
}

// A main-thread group of several jobs runs all of them on the main thread
// (none may leak onto the ready stack, where a worker would take them).
TEST_P(JobSchedulerWithWorkers, MainThreadGroupOfSeveralJobsRunsWhollyOnTheMainThread)
{
    struct State
    {
        std::atomic<int> runs{0};
        std::atomic<int> offMainThread{0};
    } state;
    JobWaitHandle handle;
    ScheduleJobForEach(
        handle,
        [](void* userData, unsigned)
        {
            State* s = static_cast<State*>(userData);
            if (!CurrentThreadIsMainThread())
                s->offMainThread.fetch_add(1);
            s->runs.fetch_add(1);
        },
        &state, 3, nullptr, kJobScheduleMainThread);
    EXPECT_TRUE(ExecuteMainThreadJobs());
    EXPECT_EQ(state.runs.load(), 3);
    EXPECT_EQ(state.offMainThread.load(), 0);
    SyncFence(handle);
}

INSTANTIATE_TEST_SUITE_P(Workers, JobSchedulerWithWorkers, ::testing::Values(0u, 2u));

// Race exposed: a worker that takes the dependent group's job list must still
// wait for the dependency inside the job, not run it at once. The first job
// is held at a gate until the second group's list is visibly taken.
TEST_F(JobSchedulerTwoWorkers, DependentGroupWaitsForItsDependencyEvenAfterAWorkerTookIt)
{
    struct State
    {
        std::atomic<bool> gateOpen{false};
        std::atomic<bool> firstDone{false};
        std::atomic<int> secondSawFirstDone{-1};
    } state;
    JobWaitHandle first;
    JobWaitHandle second;
    ScheduleJob(
        first,
        [](void* userData)
        {
            State* s = static_cast<State*>(userData);
            while (!s->gateOpen.load())
                std::this_thread::yield();
            s->firstDone = true;
        },
        &state, kJobScheduleQueued);
    ScheduleJobDepends(
        second,
        [](void* userData)
        {
            State* s = static_cast<State*>(userData);
            s->secondSawFirstDone = s->firstDone.load() ? 1 : 0;
        },
        &state, first, kJobScheduleQueued);

    // The first list is taken (tag T + 1, its worker held at the gate) and
    // the second is no longer untaken: its worker is inside the dependency
    // wait (or, were the dependency ignored, already done).
    while (static_cast<std::uint32_t>(TagOf(first)) != first.m_Tag - 1 ||
           static_cast<std::uint32_t>(TagOf(second)) == second.m_Tag - 2)
        std::this_thread::yield();
    EXPECT_EQ(state.secondSawFirstDone.load(), -1);
    state.gateOpen = true;
    SyncFence(second);
    EXPECT_EQ(state.secondSawFirstDone.load(), 1);
    SyncFence(first);
}

TEST_F(JobSchedulerNoWorkers, BatchOf64IsKickedAtItsLastJobAndTheDestructorKicksTheRest)
{
    Counter counter;
    constexpr int kJobs = 64 + 10;
    std::vector<JobWaitHandle> handles(kJobs);
    {
        JobBatchDispatcher batch(64);
        for (int i = 0; i < 63; ++i)
            batch.ScheduleJob(handles[i], CountRun, &counter, JobWaitHandle());
        // Nothing reached the worker queue yet.
        EXPECT_FALSE(ExecuteOneQueuedJob());
        batch.ScheduleJob(handles[63], CountRun, &counter, JobWaitHandle());
        EXPECT_TRUE(ExecuteOneQueuedJob()); // kicked by the 64th job
        EXPECT_EQ(counter.runs.load(), 1);
        for (int i = 64; i < kJobs; ++i)
            batch.ScheduleJob(handles[i], CountRun, &counter, handles[i - 1]);
    }
    // The destructor kicked the last ten: a worker would find all of them.
    int taken = 0;
    while (ExecuteOneQueuedJob())
        ++taken;
    EXPECT_EQ(taken, kJobs - 1);
    EXPECT_EQ(counter.runs.load(), kJobs);
    for (JobWaitHandle& handle : handles)
        SyncFence(handle);
    EXPECT_EQ(counter.runs.load(), kJobs);
}

TEST_F(JobSchedulerNoWorkers, BatchSizedByWorkerCountKicksEveryJobWithoutWorkers)
{
    Counter counter;
    JobWaitHandle handle;
    JobBatchDispatcher batch(kJobBatchWorkerCount);
    batch.ScheduleJob(handle, CountRun, &counter, JobWaitHandle());
    EXPECT_TRUE(ExecuteOneQueuedJob());
    EXPECT_EQ(counter.runs.load(), 1);
}

TEST_F(JobSchedulerNoWorkers, BatchJobWaitedForBeforeTheKickRunsOnceAndIsRecycledAfterIt)
{
    Counter counter;
    JobWaitHandle handle;
    JobBatchDispatcher batch(kJobBatchUnlimited);
    batch.ScheduleJob(handle, CountRun, &counter, JobWaitHandle());
    JobGroup* group = handle.m_Group;
    SyncFence(handle);
    EXPECT_EQ(counter.runs.load(), 1);
    batch.KickJobs();
    // The worker-queue node still held the group: taking it finds the list
    // empty, drops the mark and recycles the group without running anything.
    EXPECT_TRUE(ExecuteOneQueuedJob());
    EXPECT_EQ(counter.runs.load(), 1);
    ScheduleJob(handle, CountRun, &counter, kJobScheduleQueued);
    EXPECT_EQ(handle.m_Group, group);
    SyncFence(handle);
}

TEST_P(JobSchedulerWithWorkers, FenceCombinerHandleWaitsForEveryCombinedGroup)
{
    struct State
    {
        std::atomic<int> runs[3] = {};
    } state;
    JobWaitHandle combined;
    JobFenceCombiner::Begin(combined, 3);
    for (int g = 0; g < 3; ++g)
    {
        JobFenceCombiner::ScheduleJobForEach(
            combined,
            [](void* userData, unsigned)
            { static_cast<std::atomic<int>*>(userData)->fetch_add(1); },
            &state.runs[g], 4 + g, JobWaitHandle(), nullptr, kJobScheduleQueued);
    }
    JobFenceCombiner::End(combined, kJobScheduleQueued);
    SyncFence(combined);
    EXPECT_EQ(state.runs[0].load(), 4);
    EXPECT_EQ(state.runs[1].load(), 5);
    EXPECT_EQ(state.runs[2].load(), 6);
}

TEST_F(JobSchedulerNoWorkers, FenceCombinerMisuseIsReportedAndNothingIsLost)
{
#ifndef NDEBUG
    GTEST_SKIP() << "misuse asserts in debug builds";
#endif
    CaptureReports();
    Counter counter;
    JobWaitHandle combined;
    JobFenceCombiner::Begin(combined, 1);
    JobWaitHandle open = combined;

    SyncFence(combined); // refused: the handle holds a record, not a group
    EXPECT_TRUE(JobTest::CapturedContains("open JobFenceCombiner"));
    EXPECT_EQ(combined.m_Group, open.m_Group);

    auto countIndex = [](void* userData, unsigned) { CountRun(userData); };
    JobFenceCombiner::ScheduleJobForEach(combined, countIndex, &counter, 2, JobWaitHandle(),
                                         nullptr, kJobScheduleQueued);
    // Over capacity: reported, and the group is finished at once.
    JobFenceCombiner::ScheduleJobForEach(combined, countIndex, &counter, 3, JobWaitHandle(),
                                         nullptr, kJobScheduleQueued);
    EXPECT_TRUE(JobTest::CapturedContains("record full"));
    EXPECT_EQ(counter.runs.load(), 3);

    JobFenceCombiner::End(combined, kJobScheduleQueued);
    SyncFence(combined);
    EXPECT_EQ(counter.runs.load(), 5);

    JobTest::CapturedLines().clear();
    JobFenceCombiner::End(combined, kJobScheduleQueued); // no record any more
    EXPECT_TRUE(JobTest::CapturedContains("holds no open record"));
    EXPECT_TRUE(combined.IsEmpty());
}

TEST(JobSchedulerLifeCycle, ShutDownRunsTheMainThreadQueueButNotQueuedWork)
{
    SetMainThreadID();
    JobTest::CreateScheduler(0);
    Counter mainThread;
    Counter queued;
    JobWaitHandle mainHandle;
    JobWaitHandle queuedHandle;
    ScheduleJob(mainHandle, CountRun, &mainThread, kJobScheduleMainThread);
    {
        // The queued group never runs, so its records stay with the handle
        // after shut-down: a leak this test makes on purpose.
#if defined(__SANITIZE_ADDRESS__)
        __lsan::ScopedDisabler intendedLeak;
#endif
        ScheduleJob(queuedHandle, CountRun, &queued, kJobScheduleQueued);
    }
    JobSchedulerDestroy();
    EXPECT_EQ(mainThread.runs.load(), 1);
    EXPECT_EQ(queued.runs.load(), 0);
}

// A finished group whose node is still in the worker queue (a helper ran its
// job) used to be lost with the queue at shut-down, records and all.
TEST(JobSchedulerLifeCycle, ShutDownFreesFinishedGroupsStillInTheWorkerQueue)
{
    SetMainThreadID();
    BaseAllocator* records = GetMemoryRouter().GetAllocator(kMemThread);
    const std::int32_t before = records->GetAllocationCount();
    JobTest::CreateScheduler(0);
    Counter counter;
    JobWaitHandle handle;
    ScheduleJob(handle, CountRun, &counter, kJobScheduleQueued);
    // Run the job without dequeuing the group.
    const PointerCounter list = handle.m_Group->m_ListAndTag.Load();
    EXPECT_EQ(1, GetJobScheduler()->TryExecuteGroup(
                     handle.m_Group, static_cast<JobInfo*>(list.pointer), list.counter, 1));
    EXPECT_EQ(counter.runs.load(), 1);
    JobSchedulerDestroy();
    EXPECT_EQ(records->GetAllocationCount(), before);
}
