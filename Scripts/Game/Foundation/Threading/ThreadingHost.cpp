// The threading host's instance, services, thread making, per-frame step
// and teardown.
#include "Scripts/Game/Foundation/Threading/ThreadingHost.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/Foundation/Threading/ActionWorkThread.h"
#include "Scripts/Game/Foundation/Threading/SequenceWorkThread.h"
#include "Scripts/Game/Foundation/Threading/TaskDispatcher.h"
#include "Scripts/Game/Foundation/Threading/WorkerPool.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"

#include <atomic>

namespace Kelvandor
{
namespace
{
// Set and cleared on the main thread, read by threads the host started.
ThreadingHost* LoadInstance()
{
    // Acquire pairs with the release in StoreInstance: a thread that sees the host also sees what
    // was written before it was stored.
    return std::atomic_ref<ThreadingHost*>(ThreadingHost::s_Instance)
        .load(std::memory_order_acquire);
}

void StoreInstance(ThreadingHost* host)
{
    std::atomic_ref<ThreadingHost*>(ThreadingHost::s_Instance)
        .store(host, std::memory_order_release);
}

// hide in hierarchy (1) | hide in inspector (2) | not editable (8)
constexpr auto kHostHideFlags = static_cast<OrvixEngine::HideFlags>(11);
} // namespace

void ThreadingHost::Ctor()
{
    threads = ScriptNew<ThreadList>();
}

// Tries the stored instance, then a host in the scene, then makes one. The scene search runs only
// while nothing is stored, so later calls cost one atomic load.
void ThreadingHost::EnsureInstance()
{
    if (LoadInstance() != nullptr)
        return;
    ThreadingHost* found = OrvixEngine::Object::FindObjectOfType<ThreadingHost>();
    StoreInstance(found);
    if (found != nullptr)
        return;
    auto* holder = ScriptNew<OrvixEngine::GameObject>(ORVIX_STR("ThreadingHost"));
    holder->set_hideFlags(kHostHideFlags);
    // Checked before it is stored, so a failed AddComponent cannot leave a null host that the next
    // line would call.
    ThreadingHost* host = ScriptNullCheck(holder->AddComponent<ThreadingHost>());
    StoreInstance(host);
    host->EnsureServices();
}

ThreadingHost* ThreadingHost::get_Instance()
{
    EnsureInstance();
    return LoadInstance();
}

TaskDispatcher* ThreadingHost::get_MainDispatcher()
{
    // May be null even though the instance is not: a host found in the scene has no dispatcher
    // until EnsureServices runs on it.
    return ScriptNullCheck(get_Instance())->mainDispatcher;
}

WorkerPool* ThreadingHost::get_MainPool()
{
    return ScriptNullCheck(get_Instance())->pool;
}

void ThreadingHost::EnsureServices()
{
    // The two services are tested apart, so a host that has only one of them gets just the other,
    // and repeated calls change nothing.
    if (mainDispatcher == nullptr)
        mainDispatcher = ScriptNew<TaskDispatcher>();
    if (pool == nullptr)
        pool = ScriptNew<WorkerPool>();
}

WorkThread* ThreadingHost::NewThread(WorkThreadAction* callback, bool autoStart)
{
    auto* logged = ScriptLambda<WorkThreadAction>(
        [callback](WorkThread* thread)
        {
            try
            {
                // The null check runs on the new thread inside the try, not in the caller of
                // NewThread.
                ScriptNullCheck(callback)->Invoke(thread);
            }
            catch (const ZolvacExceptionWrapper& wrapper)
            {
                OrvixEngine::Debug::LogError(wrapper.GetException());
            }
        });
    // Services first: the thread targets the main dispatcher they make.
    ThreadingHost* host = ServedInstance();
    // With autoStart the thread may already be running before it is tracked. That does not disturb
    // the list, which has no lock and is used on the main thread only.
    return host->Tracked(ScriptNew<ActionWorkThread>(logged, autoStart));
}

WorkThread* ThreadingHost::NewThread(WorkAction* callback, bool autoStart)
{
    // Adapts the callback by dropping the thread argument, so it passes through the overload above
    // and gets the same error logging.
    return NewThread(ScriptLambda<WorkThreadAction>([callback](WorkThread*)
                                                    { ScriptNullCheck(callback)->Invoke(); }),
                     autoStart);
}

WorkThread* ThreadingHost::NewThread(WorkThreadSequence* function, bool autoStart)
{
    ThreadingHost* host = ServedInstance();
    return host->Tracked(ScriptNew<SequenceWorkThread>(function, autoStart));
}

WorkThread* ThreadingHost::NewThread(WorkSequence* function, bool autoStart)
{
    // Only the call that makes the sequence is adapted here; the sequence itself is walked later
    // by the thread's run.
    return NewThread(ScriptLambda<WorkThreadSequence>(
                         [function](WorkThread*) { return ScriptNullCheck(function)->Invoke(); }),
                     autoStart);
}

ThreadingHost* ThreadingHost::ServedInstance()
{
    // The services are ensured even when the instance already existed, since EnsureInstance makes
    // them only for a host it creates itself.
    ThreadingHost* host = ScriptNullCheck(get_Instance());
    host->EnsureServices();
    return host;
}

WorkThread* ThreadingHost::Tracked(WorkThread* thread)
{
    Track(thread);
    return thread;
}

void ThreadingHost::Track(WorkThread* thread)
{
    // Keeping out duplicates means that Update and OnDestroy dispose a thread once, however often
    // it is tracked.
    if (!threads->Contains(thread))
        threads->Add(thread);
}

void ThreadingHost::Update()
{
    // Null on a host found in the scene until its first NewThread, so a frame may pass with no
    // dispatcher to run.
    if (mainDispatcher != nullptr)
        mainDispatcher->RunPending();
    // Ended threads are collected first because removing from a list while it is being enumerated
    // invalidates the enumeration.
    auto* ended = ScriptNew<ThreadList>();
    for (WorkThread* thread : *threads)
    {
        // IsAlive is also false before Start, so a thread made with autoStart false has to be
        // started before the next Update to stay tracked.
        if (!thread->IsAlive())
            ended->Add(thread);
    }
    for (WorkThread* thread : *ended)
    {
        thread->Dispose();
        threads->Remove(thread);
    }
}

namespace
{
// Runs a disposal whose thread may outlast its join: the refused abort is
// reported by `stuck` (the thread is left running) and the teardown goes on.
template <class Dispose> void DisposeReportingStuck(Dispose&& dispose, System::String* stuck)
{
    try
    {
        dispose();
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        // Only NotSupportedException counts as a refused abort; a different exception is passed on
        // unchanged by the bare throw.
        if (ScriptCatch<System::NotSupportedException>(wrapper) == nullptr)
            throw;
        OrvixEngine::Debug::LogError(System::String::Concat(
            stuck, " did not stop within its time and is left running: it cannot be aborted."));
    }
}
} // namespace

void ThreadingHost::OnDestroy()
{
    // Threads are disposed before the dispatcher and the pool, so their work can still look both
    // up while it is being stopped. The index goes into the report: the third thread is named as
    // thread 2.
    for (std::int32_t i = 0; i < threads->get_Count(); ++i)
    {
        WorkThread* thread = threads->get_Item(i);
        DisposeReportingStuck(
            [thread] { thread->Dispose(); },
            System::String::Concat("The threading host's thread ", i, " (", thread, ")"));
    }
    if (mainDispatcher != nullptr)
        mainDispatcher->Dispose();
    mainDispatcher = nullptr;
    if (pool != nullptr)
    {
        // The lambda works on a local copy, so it does not depend on the field, which is cleared
        // below even if a worker was left running.
        WorkerPool* disposed = pool;
        DisposeReportingStuck([disposed] { disposed->Dispose(); },
                              ORVIX_STR("A worker of the threading host's pool"));
    }
    pool = nullptr;
    // Only the host that is the current instance clears it; destroying a second host leaves the
    // active one reachable.
    if (OrvixEngine::Object::op_Equality(LoadInstance(), this))
        StoreInstance(nullptr);
}

namespace
{
ORVIX_SCRIPT_CLASS(ThreadingHost, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_PRIVATE_FIELDS(mainDispatcher, pool, threads);
    ORVIX_CONSTRUCTOR();
    // The NewThread overloads are not in this list, nor are the helpers ServedInstance and
    // Tracked.
    ORVIX_METHODS(EnsureInstance, get_Instance, get_MainDispatcher, get_MainPool, EnsureServices,
                  Track, Update, OnDestroy);
}
} // namespace
} // namespace Kelvandor
