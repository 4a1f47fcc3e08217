// One unit of work for a task queue: its priority, a cancel signal, an ended
// signal and the run that a dispatcher's thread makes of it. Any thread may
// cancel, wait for or test a task; one runner runs it.
//
// A run whose work raises ends the task too (its waiters wake): the task
// keeps the error (`get_Error`, `IsFaulted`; never `IsCompleted`), the run
// reports it once and the runner goes on with its next task.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Scripts/Game/GameImage.h"

#include <cstdint>

namespace System::Threading
{
struct ManualResetEvent;
}

namespace Kelvandor
{
struct WorkTask : System::Object
{
    // Higher runs first, when a queue reorders.
    std::int32_t Priority;
    System::Threading::ManualResetEvent* cancelSignal;
    System::Threading::ManualResetEvent* endedSignal;
    // Set when a runner begins the task, also when it then skips it.
    bool started;
    // What the work raised, or null.
    System::Exception* error;
    // Disposed: never runs, its signals are closed.
    bool disposed;

    void Ctor();

    // The work; a sequence whose items are nested tasks, or null.
    ORVIX_ABSTRACT(Execute, System::Collections::IEnumerator*())
    // The result boxed (waiting without limit); InvalidOperationException on
    // a task without one.
    ORVIX_VIRTUAL(WaitResult) System::Object* WaitResult_Impl();
    // Waits at most `seconds` unless ended; `defaultValue` unless completed,
    // else the result boxed. InvalidOperationException on a task without one.
    ORVIX_VIRTUAL(WaitForResult)
    System::Object* WaitForResult_Impl(float seconds, System::Object* defaultValue);

    // Sets the cancel signal; a running Execute is not interrupted.
    void Cancel();
    void Wait();
    // Waits at most `seconds` for the end; the outcome is not returned.
    void WaitFor(float seconds);
    void CancelAndWait();
    void CancelAndWaitFor(float seconds);
    bool IsEnded();
    bool CancelRequested();
    bool IsCompleted();
    bool IsCancelled();
    bool IsFaulted();
    System::Exception* get_Error() { return error; }
    // A started task is waited for (without limit) first; then both signals
    // are closed.
    void Dispose();

    // The result converted to R: InvalidCastException when it is not one.
    template <class R> R Wait() { return ResultAs<R>(WaitResult()); }
    template <class R> R WaitFor(float seconds) { return WaitFor<R>(seconds, R{}); }
    template <class R> R WaitFor(float seconds, R defaultValue)
    {
        return ResultAs<R>(WaitForResult(seconds, ScriptBoxValue(defaultValue)));
    }

    // The run on the calling thread (the dispatcher sets the running task):
    // skipped when cancelled, else Execute and its sequence, each yielded
    // task posted to the running WorkThread's target and waited for (skipped
    // on a thread no WorkThread started); then the ended signal.
    void Run();

protected:
    // Raised by the result accessors of a task that has none.
    [[noreturn]] static void RaiseNoResult();

private:
    template <class R> static R ResultAs(System::Object* boxed)
    {
        if constexpr (kScriptIsReference<R>)
            return ScriptCast<std::remove_pointer_t<R>>(boxed);
        else
            return ScriptUnbox<R>(boxed);
    }
};
} // namespace Kelvandor
