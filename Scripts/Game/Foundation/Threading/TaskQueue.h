// A queue of work tasks shared between threads. The task list is also the
// queue's lock: every read or change of it happens under its monitor. The
// tasks-waiting signal is set by every enqueue and reset (under the same
// lock) when a take or a run leaves the list empty, so it never reads unset
// while tasks wait.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Scripts/Game/Foundation/Threading/FuncTask.h"

#include <cstdint>

namespace System
{
template <class T> struct Comparison;
}

namespace Kelvandor
{
struct TaskQueue : System::Object
{
    using TaskList = System::Collections::Generic::List<WorkTask*>;

    // Front = next to run.
    TaskList* tasks;
    System::Threading::ManualResetEvent* tasksWaiting;
    // 0 insertion order; 1 sorted by priority after every enqueue; 2 also
    // after every take and every single run.
    std::int32_t ReorderMode;

    // The priority order, made once.
    static inline System::Comparison<WorkTask*>* s_PriorityOrder;

    void Ctor();

    // Refuses a post that would deadlock the poster (InvalidOperationException).
    ORVIX_ABSTRACT(CheckPostAllowed, void())
    // Queued tasks are disposed, never run; then the signal is closed.
    ORVIX_VIRTUAL(Dispose) void Dispose_Impl() { DrainAndClose(); }

    std::int32_t get_Count();
    // CheckPostAllowed, then Enqueue; the task (made for a callback).
    WorkTask* Post(WorkAction* callback);
    WorkTask* Post(WorkTask* task);
    template <class T> FuncTask<T>* Post(WorkFunc<T>* function)
    {
        CheckPostAllowed();
        auto* task = ScriptNew<FuncTask<T>>(function);
        Enqueue(task);
        return task;
    }
    void Enqueue(WorkTask* task);
    // Under one hold of the lock; the signal is set even for no task.
    void EnqueueAll(TaskList* sequence);
    // Take(Count / divisor), a divisor of 0 meaning 2.
    TaskList* TakeShare(std::int32_t divisor);
    // Up to n tasks from the front, in queue order (0: all).
    TaskList* Take(std::int32_t n);
    // Higher priority first.
    void SortByPriority();

protected:
    // Reorders after a take or a run when the mode asks for it. Under the lock.
    void SortAfterTake()
    {
        if (ReorderMode == 2)
            SortByPriority();
    }
    // Disposes each queued task outside the lock, then closes the signal.
    void DrainAndClose()
    {
        DisposeQueuedTasks();
        CloseSignal();
    }
    // The two halves: a pool stops its workers between them.
    void DisposeQueuedTasks();
    void CloseSignal();
};
} // namespace Kelvandor
