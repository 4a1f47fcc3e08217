// The thread object's start, stop, joins and posts, and the run of a
// sequence of nested tasks.
#include "Scripts/Game/Foundation/Threading/WorkThread.h"

#include "Platform/ScriptRuntime/BaseLibrary/Threading.h"
#include "Scripts/Game/Foundation/Threading/TaskDispatcher.h"

namespace Kelvandor
{
void RunTaskSequence(System::Collections::IEnumerator* sequence, WorkThread* runner)
{
    // Current is read before the first MoveNext. For a C# iterator it is null then, so a sequence
    // yielding A and B makes three passes: nothing, A, B. Since the wait comes before MoveNext,
    // code after a yield runs only once the nested task has ended.
    do
    {
        // An item that is not a WorkTask raises InvalidCastException; a null item is passed over.
        WorkTask* item = ScriptCast<WorkTask>(sequence->get_Current());
        if (runner != nullptr && item != nullptr)
            runner->PostAndWait(item);
    } while (sequence->MoveNext());
}

void WorkThread::Ctor()
{
    // The current dispatcher is looked up here, on the constructing thread, and not on the thread
    // that is about to start.
    Ctor(TaskDispatcher::get_Current(), true);
}

void WorkThread::Ctor(bool autoStart)
{
    Ctor(TaskDispatcher::get_Current(), autoStart);
}

void WorkThread::Ctor(TaskDispatcher* target)
{
    Ctor(target, true);
}

void WorkThread::Ctor(TaskDispatcher* target, bool autoStart)
{
    // Signal and target are set before Start because the new thread may use both at once. Start
    // runs inside the constructor, so a derived type must set whatever its Execute reads before
    // calling this with autoStart.
    stopSignal = ScriptNew<System::Threading::ManualResetEvent>(false);
    targetDispatcher = target;
    if (autoStart)
        Start();
}

void WorkThread::Start()
{
    // A restart waits without limit for the earlier thread, so two never run the same object
    // together. It must not be called from that thread, which would join itself.
    if (thread != nullptr)
        StopAndJoin();
    // Only after the join: an earlier reset could hide the stop request from the old thread.
    stopSignal->Reset();
    WorkThread* self = this;
    thread = ScriptNew<System::Threading::Thread>(
        ScriptLambda<System::Threading::ThreadStart>([self] { self->Entry(); }));
    thread->Start();
}

void WorkThread::Entry()
{
    // Set before Execute, so the work can find its own thread object from the start.
    s_RunningThread = this;
    if (System::Collections::IEnumerator* sequence = Execute())
        RunTaskSequence(sequence, this);
}

void WorkThread::RequestStop()
{
    // A request before the first Start is ignored. After it, the signal only asks: Execute has to
    // test StopRequested to end early.
    if (thread != nullptr)
        stopSignal->Set();
}

void WorkThread::StopAndJoin()
{
    RequestStop();
    if (thread != nullptr)
        thread->Join();
}

void WorkThread::StopAndJoinFor(float seconds)
{
    RequestStop();
    if (thread == nullptr)
        return;
    // Whole milliseconds, truncated toward zero; a negative time tests once.
    const auto milliseconds = static_cast<std::int32_t>(seconds * 1000.0f);
    // 0.5 seconds gives 500. Negative values become 0 because Join takes -1 as no limit.
    thread->Join(milliseconds < 0 ? 0 : milliseconds);
    // Abort is the last resort after the timed join. If the runtime refuses it, the exception
    // leaves this method; the host's teardown catches it as NotSupportedException.
    if (thread->get_IsAlive())
        thread->Abort();
}

bool WorkThread::StopRequested()
{
    return stopSignal->WaitOne(0);
}

bool WorkThread::IsAlive()
{
    return thread != nullptr && thread->get_IsAlive();
}

WorkTask* WorkThread::Post(WorkAction* callback)
{
    // Raises when the thread was made without a target dispatcher.
    return ScriptNullCheck(targetDispatcher)->Post(callback);
}

WorkTask* WorkThread::Post(WorkTask* task)
{
    // Check and enqueue are the same two steps as in the queue's own Post, in that order, so a
    // refused task is never queued.
    ScriptNullCheck(targetDispatcher)->CheckPostAllowed();
    targetDispatcher->Enqueue(task);
    return task;
}

void WorkThread::PostAndWait(WorkAction* callback)
{
    Post(callback)->Wait();
}

void WorkThread::PostAndWait(WorkTask* task)
{
    // Blocks the calling thread until a runner ends the task.
    Post(task)->Wait();
}

void WorkThread::PostAndWait(WorkAction* callback, float seconds)
{
    Post(callback)->WaitFor(seconds);
}

void WorkThread::PostAndWait(WorkTask* task, float seconds)
{
    // When the time runs out the task stays queued or running and may still finish later; the
    // caller has to test the task to learn which.
    Post(task)->WaitFor(seconds);
}

namespace
{
ORVIX_SCRIPT_CLASS(WorkThread, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract);
    builder.Interface<System::IDisposable>();
    ORVIX_PRIVATE_FIELDS(targetDispatcher, thread, stopSignal);
    ORVIX_CONSTRUCTOR();
    ORVIX_CONSTRUCTOR(bool);
    ORVIX_CONSTRUCTOR(TaskDispatcher*);
    ORVIX_CONSTRUCTOR(TaskDispatcher*, bool);
    ORVIX_ABSTRACTS(Execute);
    ORVIX_VIRTUALS(Dispose);
    ORVIX_METHODS(Start, RequestStop, StopAndJoin, StopAndJoinFor, StopRequested, IsAlive,
                  get_RunningThread, Entry);
    builder.Method<static_cast<WorkTask* (WorkThread::*)(WorkAction*)>(&WorkThread::Post)>("Post");
    builder.Method<static_cast<WorkTask* (WorkThread::*)(WorkTask*)>(&WorkThread::Post)>("Post");
    // PostAndWait has four overloads under one script name, told apart by the casts.
    builder.Method<static_cast<void (WorkThread::*)(WorkAction*)>(&WorkThread::PostAndWait)>(
        "PostAndWait");
    builder.Method<static_cast<void (WorkThread::*)(WorkTask*)>(&WorkThread::PostAndWait)>(
        "PostAndWait");
    builder.Method<static_cast<void (WorkThread::*)(WorkAction*, float)>(&WorkThread::PostAndWait)>(
        "PostAndWait");
    builder.Method<static_cast<void (WorkThread::*)(WorkTask*, float)>(&WorkThread::PostAndWait)>(
        "PostAndWait");
}
} // namespace
} // namespace Kelvandor
