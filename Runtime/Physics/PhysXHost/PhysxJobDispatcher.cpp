/*
 * Turns each ready physics task into a scheduler job, or runs it on the spot when there is no
 * scheduler.
 */
#include "Runtime/Physics/PhysXHost/PhysxJobDispatcher.h"

#include "Platform/PhysX/task/PxTask.h"
#include "Runtime/Base/Jobs/JobScheduler.h"

namespace
{
void RunPhysXTaskJob(void* userData)
{
    physx::PxBaseTask& task = *static_cast<physx::PxBaseTask*>(userData);
    task.run();
    // Comes after run, as it lets dependent tasks proceed; the task must not be touched
    // afterwards.
    task.release();
}
} // namespace

void PhysxJobDispatcher::submitTask(physx::PxBaseTask& task)
{
    if (!JobSchedulerExists())
    {
        RunPhysXTaskJob(&task);
        return;
    }
    JobWaitHandle fence;
    ScheduleJob(fence, RunPhysXTaskJob, &task, kJobScheduleReady);
    // Dropped unwaited: completion is the task's own business.
    fence = JobWaitHandle();
}

physx::PxU32 PhysxJobDispatcher::getWorkerCount() const
{
    return JobSchedulerExists() ? GetJobWorkerCount() : 0;
}
