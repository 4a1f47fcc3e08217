// Runs the 3D physics library's tasks as jobs of the engine's job scheduler.
// submitTask is called on the thread that calls simulate and on job threads
// (a finishing task submits the tasks it made ready).
#pragma once

#include "Platform/PhysX/task/PxCpuDispatcher.h"

class PhysxJobDispatcher final : public physx::PxCpuDispatcher
{
public:
    // One job per task, scheduled ready to run; nothing waits on it: the
    // task's release tells the library it is done. Without a job scheduler
    // the task runs at once on the calling thread, since no thread could
    // ever take the job.
    void submitTask(physx::PxBaseTask& task) override;
    // The job scheduler's worker threads (0 without a scheduler).
    physx::PxU32 getWorkerCount() const override;
};
