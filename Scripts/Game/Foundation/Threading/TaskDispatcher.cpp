// The dispatcher's registration, thread-local current and running task,
// drains and disposal.
#include "Scripts/Game/Foundation/Threading/TaskDispatcher.h"

#include "Platform/ScriptRuntime/BaseLibrary/Threading.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"

#include <atomic>

namespace Kelvandor
{
namespace
{
// Main is written on the thread that makes or disposes it and may be read
// on any.
TaskDispatcher* LoadMain()
{
    // s_Main is a plain pointer, so access goes through atomic_ref. The acquire pairs with the
    // release in StoreMain: a thread that reads the pointer also sees the dispatcher's finished
    // construction.
    return std::atomic_ref<TaskDispatcher*>(TaskDispatcher::s_Main).load(std::memory_order_acquire);
}

void StoreMain(TaskDispatcher* dispatcher)
{
    std::atomic_ref<TaskDispatcher*>(TaskDispatcher::s_Main)
        .store(dispatcher, std::memory_order_release);
}
} // namespace

void TaskDispatcher::Ctor(bool registerForThread)
{
    // Checked before TaskQueue::Ctor, so a refused call leaves the thread's current dispatcher in
    // place.
    if (registerForThread && s_Current.Get() != nullptr)
        ScriptRaise<System::InvalidOperationException>(
            "A task dispatcher is already set for this thread.");
    TaskQueue::Ctor();
    if (!registerForThread)
        return;
    s_Current = this;
    // A later dispatcher does not replace a main one that is still set; it becomes main only if
    // the slot is empty.
    if (LoadMain() == nullptr)
        StoreMain(this);
}

TaskDispatcher* TaskDispatcher::get_Current()
{
    TaskDispatcher* current = s_Current;
    if (current == nullptr)
        ScriptRaise<System::InvalidOperationException>(
            "No task dispatcher is set for this thread.");
    return current;
}

void TaskDispatcher::set_Current(TaskDispatcher* dispatcher)
{
    if (TaskDispatcher* previous = s_Current)
        previous->Dispose();
    s_Current = dispatcher;
}

TaskDispatcher* TaskDispatcher::get_Main()
{
    TaskDispatcher* main = LoadMain();
    if (main == nullptr)
        ScriptRaise<System::InvalidOperationException>("No main task dispatcher is set.");
    return main;
}

WorkTask* TaskDispatcher::get_RunningTask()
{
    WorkTask* running = s_RunningTask;
    if (running == nullptr)
        ScriptRaise<System::InvalidOperationException>("This thread runs no task.");
    return running;
}

void TaskDispatcher::CheckPostAllowed_Impl()
{
    if (s_Current.Get() == this)
        ScriptRaise<System::InvalidOperationException>(
            "A thread may not post to its own task dispatcher: it would wait for itself.");
}

void TaskDispatcher::Dispose_Impl()
{
    DrainAndClose();
    // s_Current is per thread, so only the calling thread's slot can be cleared here.
    if (s_Current.Get() == this)
        s_Current = nullptr;
    if (LoadMain() == this)
        StoreMain(nullptr);
}

void TaskDispatcher::RunFront()
{
    WorkTask* task = tasks->get_Item(0);
    // Removed before it runs, so a task whose run raises is not left at the front to run again.
    // The caller's lock stays held during the run.
    tasks->RemoveAt(0);
    RunTask(task);
    SortAfterTake();
}

void TaskDispatcher::RunPending()
{
    // The zero timeout makes this a test, not a wait, so a frame without tasks does not take the
    // queue lock.
    if (tasksWaiting->WaitOne(0))
        RunAll();
}

void TaskDispatcher::RunAll()
{
    ScriptLock lock(tasks);
    while (tasks->get_Count() > 0)
        RunFront();
    // Only this thread adds under the lock it holds, so the list is empty.
    tasksWaiting->Reset();
}

bool TaskDispatcher::WaitForExitOrTasks(System::Threading::ManualResetEvent* exitHandle)
{
    auto* handles = ScriptArrayNew<System::Threading::WaitHandle*>(2);
    // The exit handle goes first because WaitAny returns the lowest index that is set: with both
    // set it gives 0, and the caller stops without running the queued tasks.
    handles->At(0) = exitHandle;
    handles->At(1) = tasksWaiting;
    return System::Threading::WaitHandle::WaitAny(handles) == 0;
}

bool TaskDispatcher::RunPending(System::Threading::ManualResetEvent* exitHandle)
{
    if (WaitForExitOrTasks(exitHandle))
        return false;
    RunAll();
    return true;
}

bool TaskDispatcher::RunOne()
{
    return RunFirst();
}

bool TaskDispatcher::RunOne(System::Threading::ManualResetEvent* exitHandle)
{
    if (WaitForExitOrTasks(exitHandle))
        return false;
    RunFirst();
    // True means carry on, not that a task ran: RunFirst's result is dropped.
    return true;
}

bool TaskDispatcher::RunFirst()
{
    ScriptLock lock(tasks);
    if (tasks->get_Count() == 0)
        return false;
    RunFront();
    // The signal stays set while tasks remain. With two tasks queued, the first call leaves it set
    // and the second resets it.
    if (tasks->get_Count() == 0)
        tasksWaiting->Reset();
    return true;
}

void TaskDispatcher::RunTask(WorkTask* task)
{
    // Put back also when the run raises (a disposed task's signals).
    struct RunningTaskScope
    {
        // Read before s_RunningTask is overwritten, which makes nested runs work: if task A runs
        // task B through RunTask, the slot holds B meanwhile and A again afterwards.
        WorkTask* previous = s_RunningTask;
        ~RunningTaskScope() { s_RunningTask = previous; }
    } scope;
    s_RunningTask = task;
    ScriptNullCheck(task)->Run();
}

void TaskDispatcher::CancelRunningTask()
{
    if (WorkTask* running = s_RunningTask)
        running->Cancel();
}

// An error of the callback ends here and becomes a cancel of the task running on the thread that
// invokes the wrapper, which need not be the thread that made it. With no running task the error
// is just dropped.
WorkAction* TaskDispatcher::Guarded(WorkAction* callback)
{
    return ScriptLambda<WorkAction>(
        [callback]
        {
            try
            {
                ScriptNullCheck(callback)->Invoke();
            }
            catch (const ZolvacExceptionWrapper&)
            {
                CancelRunningTask();
            }
        });
}

namespace
{
ORVIX_SCRIPT_CLASS(TaskDispatcher, kGameImage, kGameNamespace)
{
    builder.Parent<TaskQueue>();
    ORVIX_CONSTRUCTOR();
    ORVIX_CONSTRUCTOR(bool);
    ORVIX_METHODS(get_Current, set_Current, get_Main, get_RunningTask, RunTask);
    ORVIX_OVERRIDES(CheckPostAllowed, Dispose);
    // The casts pick one overload each; both are registered under the same name and differ by
    // parameter.
    builder.Method<static_cast<void (TaskDispatcher::*)()>(&TaskDispatcher::RunPending)>(
        "RunPending");
    builder.Method<static_cast<bool (TaskDispatcher::*)(System::Threading::ManualResetEvent*)>(
        &TaskDispatcher::RunPending)>("RunPending");
    builder.Method<static_cast<bool (TaskDispatcher::*)()>(&TaskDispatcher::RunOne)>("RunOne");
    builder.Method<static_cast<bool (TaskDispatcher::*)(System::Threading::ManualResetEvent*)>(
        &TaskDispatcher::RunOne)>("RunOne");
}
} // namespace
} // namespace Kelvandor
