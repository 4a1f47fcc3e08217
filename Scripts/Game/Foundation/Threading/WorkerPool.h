// A task queue served by a set of worker threads. Idle workers sleep on the
// pool's tasks-waiting signal and fetch one task at a time, so a long task
// holds no other back. The worker array is the lock for making, starting
// and disposing the workers; it is taken before the task list, never after.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/Game/Foundation/Threading/TaskQueue.h"

#include <cstdint>

namespace Kelvandor
{
struct PoolWorker;
struct TaskDispatcher;

struct WorkerPool : TaskQueue
{
    ScriptArray<PoolWorker*>* workers;

    static inline WorkerPool* s_Main;

    void Ctor() { Ctor(0, true); }
    void Ctor(std::int32_t workerCount) { Ctor(workerCount, true); }
    // A count of 0 or less means twice the processor count. Each worker
    // targets the creating thread's current dispatcher, so that thread must
    // have one (InvalidOperationException otherwise).
    void Ctor(std::int32_t workerCount, bool autoStart);

    // Starts every worker without a live thread, each with its share of the
    // queued tasks (a share of 0 takes all that are left).
    void StartWorkers();
    System::Threading::ManualResetEvent* get_TasksWaiting() { return tasksWaiting; }
    // Moves one task from the pool into the dispatcher.
    void FeedWorker(TaskDispatcher* dispatcher);
    static WorkerPool* get_Main();

    void CheckPostAllowed_Impl();
    // Drains the queue, then joins each worker (up to 1 s) and disposes it.
    // A worker still busy then is left running; the rest is disposed all the
    // same, then the refused abort (NotSupportedException) is raised.
    void Dispose_Impl();
};
} // namespace Kelvandor
