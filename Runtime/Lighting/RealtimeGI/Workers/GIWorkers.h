// The engine's thread group for the kit: a fixed number of "EnlightenWorker"
// threads, each running one kit task per request.
//
// Threads: the kit calls the group's start, stop and run one at a time from
// its own thread; each worker touches only its own record, handed over
// through the record's two semaphores.
#pragma once

#include "Platform/Enlighten/UpdateManager.h"
#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Sync/Semaphore.h"
#include "Runtime/Base/Threads/Thread.h"

#include <cstdint>

struct GIWorkerRecord
{
    Thread* thread = nullptr;
    const Enlighten::TaskDescriptor* task = nullptr; // set before start is signalled
    Semaphore startSemaphore;
    Semaphore doneSemaphore;
    // False when the platform gave no thread: the caller runs the task itself.
    bool running = false;
};

// Thread entry: priority 1, one line with the thread's id, then one task per
// start signal until the quit flag is seen.
void* GIWorkerMain(void* record);

class HLRTThreadGroup : public Enlighten::IThreadGroup
{
public:
    // Destroys the group and frees it; the only way a group goes away.
    void DestroyGroup();
    void StartGIWorkers();
    // Nothing to do for a group never started; the arrays keep their length.
    void StopGIWorkers();
    std::uint32_t GetWorkerCount() override { return m_WorkerCount; }
    // One descriptor per worker; returns when every worker ran its task.
    void RunGITasks(const Enlighten::TaskDescriptor* tasks);

    // The kit's names for the operations above.
    void Release() override { DestroyGroup(); }
    void StartWorkers() override { StartGIWorkers(); }
    void StopWorkers() override { StopGIWorkers(); }
    void RunTasks(const Enlighten::TaskDescriptor* tasks) override { RunGITasks(tasks); }

private:
    friend HLRTThreadGroup* CreateHLRTThreadGroup(std::uint32_t workerCount);
    explicit HLRTThreadGroup(std::uint32_t workerCount);
    ~HLRTThreadGroup() override;

    std::uint32_t m_WorkerCount;
    dynamic_array<Thread*> m_Threads;
    dynamic_array<GIWorkerRecord*> m_Records;
};

// No threads until the kit starts the group.
HLRTThreadGroup* CreateHLRTThreadGroup(std::uint32_t workerCount);
