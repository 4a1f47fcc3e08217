// The task a simulation step runs last: the host arms it before simulate,
// passes it as the step's completion task, and polls its done flag while it
// runs queued jobs. The flag is written by the job thread that runs the task
// and read by the polling thread.
#pragma once

#include "Platform/PhysX/task/PxTask.h"

#include <atomic>

class CompletionTask final : public physx::PxLightCpuTask
{
public:
    // Task manager tm, no continuation, reference count 1, not done.
    void Arm(physx::PxTaskManager& tm);
    bool IsDone() const { return m_Done.load(std::memory_order_acquire); }

    // Sets the done flag; the release makes everything the step wrote
    // visible to the thread that sees it.
    void run() override;
    const char* getName() const override { return "Completion Task"; }

private:
    std::atomic<bool> m_Done{false};
};
