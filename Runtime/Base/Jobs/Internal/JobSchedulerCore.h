// The scheduler object behind the free functions of JobScheduler.h, for the
// library's own files and its tests. One exists per process (GetJobScheduler).
// Every method may be called from any thread unless it says otherwise.
#pragma once

#include "Runtime/Base/Jobs/AtomicQueue.h"
#include "Runtime/Base/Jobs/AtomicStack.h"
#include "Runtime/Base/Jobs/Internal/JobGroup.h"
#include "Runtime/Base/Jobs/Internal/WorkerWakeCounter.h"
#include "Runtime/Base/Jobs/JobScheduler.h"

#include <atomic>
#include <cstdint>
#include <memory>

struct Thread;

// What the jobs of a new group call.
struct JobGroupDesc
{
    // Per-job (function, data) pairs; when null every job calls `function`.
    const JobFunctionAndData* jobs = nullptr;
    JobFunction function = nullptr;
    void* userData = nullptr;
    // Job i calls the function as a JobForEachFunction with index i.
    bool forEach = false;
    JobCompletionFunction completion = nullptr;
    void* completionData = nullptr;
};

class JobScheduler
{
public:
    // Starts `workerCount` "threadName" threads (fewer if the platform
    // refuses one: the count is then the number started). A negative processor-mask
    // base lets every worker run anywhere; otherwise worker i is pinned to
    // processor (base + i) mod 32. The free stacks must exist (JobSchedulerCreate).
    JobScheduler(unsigned workerCount, int processorMaskBase, const char* threadName);
    // Shuts down if that has not happened yet.
    ~JobScheduler();
    JobScheduler(const JobScheduler&) = delete;
    JobScheduler& operator=(const JobScheduler&) = delete;

    // Owner's thread, once: stops and joins the workers, drains the
    // main-thread queue and frees every recycled record.
    void Shutdown();

    unsigned GetWorkerCount() const { return m_WorkerCount.load(std::memory_order_relaxed); }
    JobWaitHandle GetNoDependencyHandle() const;

    // A group of `jobCount` jobs depending on (dependency, dependencyTag)
    // (null: none). Its jobs are published but nobody holds a handle yet.
    JobGroup* CreateGroup(unsigned jobCount, const JobWaitHandle& dependency,
                          const JobGroupDesc& desc);
    // As CreateGroup with one job whose queued mark is already set, for a
    // batch that will enqueue its node later (KickGroupNodes).
    JobGroup* CreateBatchGroup(JobFunction function, void* userData,
                               const JobWaitHandle& dependency);
    // Schedules a group made by CreateGroup; returns its handle.
    JobWaitHandle ScheduleGroup(JobGroup* group, int mode);
    // Appends a chain of batch group nodes (linked first..last) to the worker
    // queue in one step and wakes workers for `jobCount` jobs.
    void KickGroupNodes(AtomicQueueNode* first, AtomicQueueNode* last, unsigned jobCount);

    // Returns once the group is done for `tag`, helping with its jobs.
    void WaitForGroup(JobGroup* group, std::uint32_t tag);
    // Runs one job (after its group's dependency) and accounts for it.
    // Returns whether it completed its group.
    bool ExecuteJob(JobInfo* job, std::uint64_t finalTag, std::uint32_t decrement);
    // Takes the group's whole job list if it is still (expectedFirst,
    // expectedTag), pushes all but the first job onto the ready stack and
    // runs the first. Returns 1 (the only job ran), -1 (the first of several
    // ran) or 0 (another thread had the list).
    int TryExecuteGroup(JobGroup* group, JobInfo* expectedFirst, std::uint64_t expectedTag,
                        std::uint32_t decrement);
    // Pops the first ready job of `group` in the life `handleTag` belongs to;
    // other jobs popped on the way go back in their order.
    JobInfo* PopJobOfGroup(JobGroup* group, std::uint32_t handleTag);

    bool ExecuteMainThreadJobs();
    bool ExecuteOneQueuedJob();
    void WakeWorkers(unsigned jobCount);

    // The body of every worker thread; returns once shut-down began.
    void WorkerLoop();

private:
    JobInfo* TakeJobList(JobGroup* group, PointerCounter expected, std::uint32_t decrement,
                         bool pushRest, bool* hadMore);
    void ReleaseQueuedMark(JobGroup* group);
    void RecycleGroup(JobGroup* group);
    bool RunReadyJob(JobInfo* job);
    bool TakeQueuedGroup();
    void HelpUntilDone(JobGroup* group, std::uint32_t tag);
    void RetireOneQueuedGroup();

    AtomicStack* m_ReadyStack;
    AtomicQueue* m_WorkerQueue;
    AtomicQueue* m_MainThreadQueue;
    JobGroup* m_NoDependencyGroup;
    std::uint32_t m_NoDependencyTag;
    // Atomic only because a worker that failed to start lowers it while the
    // workers started before it already read it.
    std::atomic<unsigned> m_WorkerCount;
    std::unique_ptr<Thread[]> m_Workers;
    WorkerWakeCounter m_WakeCounter;
    std::atomic<std::int32_t> m_Quit;
    // Threads between dequeuing a group and pushing its jobs: workers must
    // not sleep while one is there, or the jobs it pushes have no runner.
    std::atomic<std::int32_t> m_Taking;
};
