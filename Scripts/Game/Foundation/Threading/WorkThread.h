// A runtime thread of its own that runs a callback or a sequence, with a
// target dispatcher (by default the creating thread's current one) that its
// posts go to. Items a thread's sequence yields are tasks posted to the
// target and waited for. One runtime thread at a time; Start again stops and
// joins the old one first.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/ThreadStatic.h"
#include "Scripts/Game/Foundation/Threading/FuncTask.h"

namespace System::Threading
{
struct Thread;
}

namespace Kelvandor
{
struct TaskDispatcher;

struct WorkThread : System::Object
{
    TaskDispatcher* targetDispatcher;
    System::Threading::Thread* thread;
    System::Threading::ManualResetEvent* stopSignal;

    // The WorkThread whose entry runs on the calling thread (never cleared).
    static inline ScriptThreadStatic<WorkThread*, WorkThread> s_RunningThread;

    // The creating thread's current dispatcher as target (its
    // InvalidOperationException when it has none), started.
    void Ctor();
    void Ctor(bool autoStart);
    void Ctor(TaskDispatcher* target);
    void Ctor(TaskDispatcher* target, bool autoStart);

    // The thread's work: a sequence of tasks for the target, or null.
    ORVIX_ABSTRACT(Execute, System::Collections::IEnumerator*())
    // StopAndJoinFor(1.0).
    ORVIX_VIRTUAL(Dispose) void Dispose_Impl() { StopAndJoinFor(1.0f); }

    void Start();
    void RequestStop();
    void StopAndJoin();
    // Joins for seconds x 1000 whole milliseconds; a thread still running
    // then gets the forced-abort request, which this runtime refuses with
    // NotSupportedException (the thread runs on).
    void StopAndJoinFor(float seconds);
    bool StopRequested();
    bool IsAlive();
    static WorkThread* get_RunningThread() { return s_RunningThread; }

    WorkTask* Post(WorkAction* callback);
    WorkTask* Post(WorkTask* task);
    void PostAndWait(WorkAction* callback);
    void PostAndWait(WorkTask* task);
    void PostAndWait(WorkAction* callback, float seconds);
    void PostAndWait(WorkTask* task, float seconds);
    // The result; after WaitFor the read still waits for the end.
    template <class T> T PostAndWait(WorkFunc<T>* function)
    {
        auto* task = ScriptNew<FuncTask<T>>(function);
        PostAndWait(static_cast<WorkTask*>(task));
        return task->get_Result();
    }
    template <class T> T PostAndWait(WorkFunc<T>* function, float seconds)
    {
        auto* task = ScriptNew<FuncTask<T>>(function);
        PostAndWait(static_cast<WorkTask*>(task), seconds);
        return task->get_Result();
    }

    // The runtime thread's entry.
    void Entry();
};

// Runs a sequence of nested tasks: each item read before each advance (a
// fresh sequence's first item is null), converted to a task
// (InvalidCastException for anything else) and, when `runner` is present,
// posted to its target and waited for.
void RunTaskSequence(System::Collections::IEnumerator* sequence, WorkThread* runner);
} // namespace Kelvandor
