/*
 * Arming clears the done flag before the task gets its task manager; running sets it again.
 */
#include "Runtime/Physics/PhysXHost/CompletionTask.h"

void CompletionTask::Arm(physx::PxTaskManager& tm)
{
    m_Done.store(false, std::memory_order_relaxed);
    setContinuation(tm, nullptr);
}

void CompletionTask::run()
{
    m_Done.store(true, std::memory_order_release);
}
