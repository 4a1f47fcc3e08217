// A task queue drained by the thread that owns it: the main thread's, once
// per frame by the threading host, or a pool worker's own. A registering
// dispatcher becomes its creating thread's current dispatcher (and the main
// one when none is set). A thread may not post to its own dispatcher: a
// drain holds the queue lock for its whole run, so other threads' posts wait
// for the drain to end.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/ThreadStatic.h"
#include "Scripts/Game/Foundation/Threading/TaskQueue.h"

namespace Kelvandor
{
struct TaskDispatcher : TaskQueue
{
    static inline TaskDispatcher* s_Main;
    static inline ScriptThreadStatic<TaskDispatcher*, TaskDispatcher> s_Current;
    static inline ScriptThreadStatic<WorkTask*, TaskDispatcher> s_RunningTask;

    void Ctor() { Ctor(true); }
    // Registering on a thread that has a current dispatcher raises
    // InvalidOperationException.
    void Ctor(bool registerForThread);

    // InvalidOperationException when the calling thread has none.
    static TaskDispatcher* get_Current();
    // Disposes the calling thread's previous dispatcher first.
    static void set_Current(TaskDispatcher* dispatcher);
    static TaskDispatcher* get_Main();
    static WorkTask* get_RunningTask();

    void CheckPostAllowed_Impl();
    void Dispose_Impl();

    // Runs every queued task when the signal is set (a zero-time test first).
    void RunPending();
    // Waits for the exit handle or the signal: false for the exit handle (it
    // wins when both are set), else runs every queued task and returns true.
    bool RunPending(System::Threading::ManualResetEvent* exitHandle);
    // Runs the front task: false for an empty queue.
    bool RunOne();
    // Waits as RunPending does; false for the exit handle, else runs the
    // front task if there is one and returns true.
    bool RunOne(System::Threading::ManualResetEvent* exitHandle);
    // Runs the task with the calling thread's running task set to it.
    static void RunTask(WorkTask* task);

    // A function that calls the given one; an error it raises is swallowed,
    // cancels the calling thread's running task and yields the default value.
    template <class T> static WorkFunc<T>* Guarded(WorkFunc<T>* function)
    {
        return ScriptLambda<WorkFunc<T>>(
            [function]() -> T
            {
                try
                {
                    return ScriptNullCheck(function)->Invoke();
                }
                catch (const ZolvacExceptionWrapper&)
                {
                    CancelRunningTask();
                    return T{};
                }
            });
    }
    static WorkAction* Guarded(WorkAction* callback);

private:
    static void CancelRunningTask();
    // Waits for either handle: true when the exit handle is set.
    bool WaitForExitOrTasks(System::Threading::ManualResetEvent* exitHandle);
    // Runs and removes the front task. Under the lock, the queue not empty.
    void RunFront();
    // Under the lock: every task, then the signal reset.
    void RunAll();
    // Under the lock: the front task if any (false for none), the signal
    // reset when that emptied the queue.
    bool RunFirst();
};
} // namespace Kelvandor
