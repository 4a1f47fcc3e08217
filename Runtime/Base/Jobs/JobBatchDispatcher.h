// Collects one-job groups and hands them to the workers together: one queue
// append and one round of wake-ups per batch instead of per job. A caller's
// local object, used from one thread.
#pragma once

#include "Runtime/Base/Jobs/JobScheduler.h"

enum : int
{
    // Maximum jobs per batch: never kick before KickJobs or the destructor.
    kJobBatchUnlimited = -1,
    // Maximum jobs per batch: the worker count (1 without workers).
    kJobBatchWorkerCount = -2,
};

class JobBatchDispatcher
{
public:
    explicit JobBatchDispatcher(int maxJobsPerBatch);
    // Kicks whatever is still in the batch.
    ~JobBatchDispatcher();
    JobBatchDispatcher(const JobBatchDispatcher&) = delete;
    JobBatchDispatcher& operator=(const JobBatchDispatcher&) = delete;

    // Waits for the handle's old group, adds a one-job group (after
    // `dependsOn`, or the batch's default dependency when it is empty) and
    // stores its handle. The batch is kicked when it reaches its maximum.
    void ScheduleJob(JobWaitHandle& handle, JobFunction function, void* userData,
                     const JobWaitHandle& dependsOn);
    // Appends the whole batch to the worker queue and wakes workers for it.
    void KickJobs();

private:
    JobGroup* m_FirstGroup;
    JobGroup* m_LastGroup;
    JobWaitHandle m_DefaultDependency;
    int m_MaxJobsPerBatch;
    int m_PendingJobCount;
};
