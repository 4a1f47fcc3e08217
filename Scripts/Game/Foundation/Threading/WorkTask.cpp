// The task's signals, tests and run, and the registrations of the plain
// task kinds (image "Kelvandor.dll").
#include "Scripts/Game/Foundation/Threading/WorkTask.h"

#include "Platform/ScriptRuntime/BaseLibrary/Threading.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/Foundation/Threading/ActionTask.h"
#include "Scripts/Game/Foundation/Threading/WorkThread.h"
#include "Scripts/OrvixEngine/Debug.h"

#include <atomic>

namespace Kelvandor
{
namespace
{
using System::Threading::ManualResetEvent;

std::int32_t WaitMilliseconds(float seconds)
{
    // Truncates: 1.5 gives 1500, while 0.0005 gives 0 and only tests the signal. Without the
    // guard, -0.0015 would become -1, which WaitOne takes as no limit.
    return seconds <= 0.0f ? 0 : static_cast<std::int32_t>(seconds * 1000.0f);
}

// The flags one thread writes while another may read them.
bool LoadFlag(bool& flag)
{
    return std::atomic_ref<bool>(flag).load(std::memory_order_acquire);
}

void StoreFlag(bool& flag)
{
    // Can only set true: started and disposed never go back to false.
    std::atomic_ref<bool>(flag).store(true, std::memory_order_release);
}
} // namespace

void WorkTask::Ctor()
{
    // Manual-reset events stay set, so any number of threads can wait for or test the same task,
    // before or after it ends.
    cancelSignal = ScriptNew<ManualResetEvent>(false);
    endedSignal = ScriptNew<ManualResetEvent>(false);
}

void WorkTask::RaiseNoResult()
{
    ScriptRaise<System::InvalidOperationException>("This task has no result.");
}

System::Object* WorkTask::WaitResult_Impl()
{
    // RaiseNoResult does not return, so no value is needed after it.
    RaiseNoResult();
}

System::Object* WorkTask::WaitForResult_Impl(float, System::Object*)
{
    RaiseNoResult();
}

void WorkTask::Cancel()
{
    cancelSignal->Set();
}

void WorkTask::Wait()
{
    endedSignal->WaitOne();
}

void WorkTask::WaitFor(float seconds)
{
    endedSignal->WaitOne(WaitMilliseconds(seconds));
}

void WorkTask::CancelAndWait()
{
    // Cancelling does not set the ended signal. A queued task must still be reached by a runner,
    // which skips its work and ends it; until then the wait goes on.
    Cancel();
    Wait();
}

void WorkTask::CancelAndWaitFor(float seconds)
{
    Cancel();
    WaitFor(seconds);
}

bool WorkTask::IsEnded()
{
    return endedSignal->WaitOne(0);
}

bool WorkTask::CancelRequested()
{
    return cancelSignal->WaitOne(0);
}

bool WorkTask::IsCompleted()
{
    // The cancel signal is read at the time of the call, so a Cancel made after the work finished
    // turns a completed task into a cancelled one.
    return IsEnded() && !CancelRequested() && !IsFaulted();
}

bool WorkTask::IsCancelled()
{
    // Does not exclude IsFaulted: a task cancelled while running whose work then raises is both.
    return IsEnded() && CancelRequested();
}

bool WorkTask::IsFaulted()
{
    // Written before the ended signal is set, read after it is seen set.
    return IsEnded() && error != nullptr;
}

void WorkTask::Dispose()
{
    if (LoadFlag(disposed))
        return;
    // Waiting first keeps the ended signal open until the run has set it. A task must not dispose
    // itself from its own work, as it would wait for an end that only that same run can signal.
    if (LoadFlag(started))
        Wait();
    StoreFlag(disposed);
    endedSignal->Close();
    cancelSignal->Close();
}

void WorkTask::Run()
{
    if (LoadFlag(disposed))
        return;
    // Set before the cancel test, so a Dispose that sees it waits even for a run that will skip
    // the work.
    StoreFlag(started);
    try
    {
        if (!CancelRequested())
        {
            // Nested tasks run inside the try too, so an error from posting one or from advancing
            // the sequence faults this task.
            if (System::Collections::IEnumerator* sequence = Execute())
                RunTaskSequence(sequence, WorkThread::get_RunningThread());
        }
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        error = wrapper.GetException();
        OrvixEngine::Debug::LogError(System::String::Concat("A task failed: ", error));
    }
    // Reached after finished, cancelled and failed runs alike, and after error is written; setting
    // it earlier would let a waiter miss the error.
    endedSignal->Set();
}

void RaiseFaultedResult(System::Exception* error)
{
    auto* raised = ScriptNew<System::InvalidOperationException>();
    // The caller gets a new exception, with the task's own error kept as its inner one.
    raised->Ctor(ORVIX_STR("The task failed; its error is the inner exception."), error);
    ScriptRaise(raised);
}

System::Collections::IEnumerator* ActionTask::Execute_Impl()
{
    ScriptNullCheck(action)->Invoke();
    // Null tells Run that there is no sequence to walk.
    return nullptr;
}

namespace
{
// The delegate types add no members of their own, so their registration bodies are empty.
ORVIX_SCRIPT_CLASS(WorkAction, kGameImage, kGameNamespace) {}
ORVIX_SCRIPT_CLASS(WorkThreadAction, kGameImage, kGameNamespace) {}
ORVIX_SCRIPT_CLASS(WorkSequence, kGameImage, kGameNamespace) {}
ORVIX_SCRIPT_CLASS(WorkThreadSequence, kGameImage, kGameNamespace) {}
ORVIX_SCRIPT_CLASS(WorkTask, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract);
    builder.Interface<System::IDisposable>();
    ORVIX_FIELDS(Priority);
    ORVIX_PRIVATE_FIELDS(cancelSignal, endedSignal, started, error, disposed);
    ORVIX_CONSTRUCTOR();
    ORVIX_ABSTRACTS(Execute);
    ORVIX_VIRTUALS(WaitResult, WaitForResult);
    ORVIX_METHODS(Cancel, CancelAndWait, CancelAndWaitFor, IsEnded, CancelRequested, IsCompleted,
                  IsCancelled, IsFaulted, get_Error, Dispose);
    // Wait and WaitFor also name templates that convert the result; the casts pick the plain
    // forms.
    builder.Method<static_cast<void (WorkTask::*)()>(&WorkTask::Wait)>("Wait");
    builder.Method<static_cast<void (WorkTask::*)(float)>(&WorkTask::WaitFor)>("WaitFor");
}
ORVIX_SCRIPT_CLASS(ActionTask, kGameImage, kGameNamespace)
{
    builder.Parent<WorkTask>();
    ORVIX_PRIVATE_FIELDS(action);
    ORVIX_CONSTRUCTOR(WorkAction*);
    ORVIX_OVERRIDES(Execute);
}
} // namespace
} // namespace Kelvandor
