/*
 * Chains one-job groups through their queue nodes and passes the whole chain to the scheduler in
 * one call. ScheduleJob gives out a usable handle at once, though workers get the job only at the
 * next kick. A kick comes from reaching the maximum, an explicit call or the destructor.
 */
#include "Runtime/Base/Jobs/JobBatchDispatcher.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Jobs/Internal/JobSchedulerCore.h"

JobBatchDispatcher::JobBatchDispatcher(int maxJobsPerBatch)
    : m_FirstGroup(nullptr), m_LastGroup(nullptr), m_MaxJobsPerBatch(maxJobsPerBatch),
      m_PendingJobCount(0)
{
    if (m_MaxJobsPerBatch == kJobBatchWorkerCount)
    {
        JobScheduler* scheduler = GetJobScheduler();
        unsigned workers = scheduler != nullptr ? scheduler->GetWorkerCount() : 0;
        // Without workers the maximum becomes 1, so each job is kicked as soon as it is added.
        m_MaxJobsPerBatch = workers > 0 ? static_cast<int>(workers) : 1;
    }
}

JobBatchDispatcher::~JobBatchDispatcher()
{
    KickJobs();
}

void JobBatchDispatcher::ScheduleJob(JobWaitHandle& handle, JobFunction function, void* userData,
                                     const JobWaitHandle& dependsOn)
{
    JobScheduler* scheduler = GetJobScheduler();
    ORVIX_PRECONDITION(scheduler != nullptr, , "JobBatchDispatcher: no job scheduler");
    ORVIX_PRECONDITION(dependsOn.m_Group == nullptr || (dependsOn.m_Tag & 1) == 0, ,
                       "JobBatchDispatcher: the depends-on handle holds an open "
                       "JobFenceCombiner");
    // Copied before SyncFence clears `handle`, since a caller may pass the same object as both
    // arguments.
    JobWaitHandle dependency = dependsOn.m_Group != nullptr ? dependsOn : m_DefaultDependency;
    SyncFence(handle);
    if (handle.m_Group != nullptr)
        return; // SyncFence refused the handle and reported why.

    JobGroup* group = scheduler->CreateBatchGroup(function, userData, dependency);
    if (m_LastGroup != nullptr)
        m_LastGroup->m_Node->SetNext(group->m_Node);
    else
        m_FirstGroup = group;
    m_LastGroup = group;

    handle.m_Group = group;
    // A handle holds the tag its group will have when finished. With tag 4 now, the handle gets 6,
    // and the group counts as pending at 4 and 5.
    handle.m_Tag = static_cast<std::uint32_t>(group->LoadTag() + 2);
    ++m_PendingJobCount;
    if (m_MaxJobsPerBatch != kJobBatchUnlimited && m_PendingJobCount >= m_MaxJobsPerBatch)
        KickJobs();
}

void JobBatchDispatcher::KickJobs()
{
    if (m_FirstGroup == nullptr || m_PendingJobCount <= 0)
        return;
    JobScheduler* scheduler = GetJobScheduler();
    ORVIX_PRECONDITION(scheduler != nullptr, , "JobBatchDispatcher: no job scheduler");
    // The queued marks keep every group of the chain (and so its node) alive
    // until a worker has dequeued it, even if a waiter already ran its job.
    scheduler->KickGroupNodes(m_FirstGroup->m_Node, m_LastGroup->m_Node,
                              static_cast<unsigned>(m_PendingJobCount));
    // The queue has the nodes now; linking another job behind the old last group would alter a
    // chain already handed over.
    m_FirstGroup = nullptr;
    m_LastGroup = nullptr;
    m_PendingJobCount = 0;
}
