// The process-wide job scheduler: short functions (jobs) run in groups on the
// "OrvixWorker" threads. Schedule a group into a JobWaitHandle, then wait for
// it with SyncFence; a waiting thread runs the awaited group's pending jobs
// itself instead of sleeping, so with no workers every job runs on the thread
// that waits for it.
//
// Any thread may schedule and wait. The scheduler is created by the graphics
// start-up stage and destroyed at shut-down; main-thread groups (mode 4) run
// only from ExecuteMainThreadJobs on the main thread.
#pragma once

#include "Runtime/Base/Jobs/JobWaitHandle.h"

#include <cstdint>

class JobScheduler;

typedef void (*JobFunction)(void* userData);
typedef void (*JobForEachFunction)(void* userData, unsigned index);
typedef void (*JobCompletionFunction)(void* userData);

enum JobScheduleMode : int
{
    // The group goes into the worker queue; a worker takes its job list.
    kJobScheduleQueued = 0,
    // The jobs go straight onto the ready stack.
    kJobScheduleReady = 1,
    // The group waits in the main-thread queue for ExecuteMainThreadJobs.
    // Any other value behaves as kJobScheduleQueued.
    kJobScheduleMainThread = 4,
};

// One entry of ScheduleDifferentJobs.
struct JobFunctionAndData
{
    JobFunction function;
    void* userData;
};

// Most worker threads any scheduler starts.
constexpr unsigned kMaxJobWorkerCount = 128;

// Life cycle (main thread). Create starts min(processors - 1, 128) workers.
void JobSchedulerCreate();
// Stops the workers (jobs still queued are not run), runs what is left in
// the main-thread queue and frees the scheduler's memory.
void JobSchedulerDestroy();
bool JobSchedulerExists();
// Null when no scheduler exists.
JobScheduler* GetJobScheduler();
// The number of worker threads; the scheduler must exist.
unsigned GetJobWorkerCount();

// Tests and benchmarks: while `count` is 0 or more, JobSchedulerCreate acts as
// if the platform reported that many processors, so N + 1 gives N workers and
// 0 or 1 gives none (every job then runs on a waiting thread). -1 goes back
// to the platform's count. Takes effect at the next JobSchedulerCreate.
void SetJobSchedulerProcessorCountOverride(int count);

// Scheduling. Each call first waits for the group `handle` still refers to
// (as SyncFence does), then stores the new group in it. A depends-on handle
// names a group that must finish before any job of the new group runs; an
// empty one means no dependency.
void ScheduleJob(JobWaitHandle& handle, JobFunction function, void* userData, int mode);
void ScheduleJobDepends(JobWaitHandle& handle, JobFunction function, void* userData,
                        const JobWaitHandle& dependsOn, int mode);
// `count` jobs calling function(userData, index) for index 0 to count - 1;
// `completion` (may be null) runs once with userData after the last of them.
// A count of 0 schedules nothing and leaves the handle empty.
void ScheduleJobForEach(JobWaitHandle& handle, JobForEachFunction function, void* userData,
                        int count, JobCompletionFunction completion, int mode);
void ScheduleJobForEachDepends(JobWaitHandle& handle, JobForEachFunction function, void* userData,
                               int count, const JobWaitHandle& dependsOn,
                               JobCompletionFunction completion, int mode);
// One group of `count` jobs, job i calling jobs[i].function(jobs[i].userData).
// A count of 0 does nothing at all: the handle is neither waited for nor
// changed.
void ScheduleDifferentJobs(JobWaitHandle& handle, const JobFunctionAndData* jobs, int count,
                           int mode);
void ScheduleDifferentJobsDepends(JobWaitHandle& handle, const JobFunctionAndData* jobs, int count,
                                  const JobWaitHandle& dependsOn, int mode);

// Waits until the handle's group has finished, running its pending jobs on
// this thread meanwhile, then empties the handle. An empty handle returns at
// once, so a second call waits for nothing.
void SyncFence(JobWaitHandle& handle);

// Main thread, once per frame: runs one group of the main-thread queue.
// Returns whether there was one.
bool ExecuteMainThreadJobs();
// Any thread: runs one job of the ready stack, or else takes one queued
// group. Returns whether it did anything (false also without a scheduler).
bool ExecuteOneQueuedJob();
