// The pool's workers, shares, feeding and disposal, and the worker loop.
#include "Scripts/Game/Foundation/Threading/WorkerPool.h"

#include "Platform/ScriptRuntime/BaseLibrary/Threading.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Scripts/Game/Foundation/Threading/PoolWorker.h"
#include "Scripts/Game/Foundation/Threading/TaskDispatcher.h"
#include "Scripts/OrvixEngine/SystemInfo.h"

#include <atomic>

namespace Kelvandor
{
namespace
{
// The slot is read and written through atomic_ref because pools may be made, looked up and
// disposed on different threads. This acquire load pairs with the release store, so a thread that
// sees the pointer also sees the writes made before it was stored.
WorkerPool* LoadMainPool()
{
    return std::atomic_ref<WorkerPool*>(WorkerPool::s_Main).load(std::memory_order_acquire);
}

void StoreMainPool(WorkerPool* pool)
{
    std::atomic_ref<WorkerPool*>(WorkerPool::s_Main).store(pool, std::memory_order_release);
}
} // namespace

void WorkerPool::Ctor(std::int32_t workerCount, bool autoStart)
{
    TaskQueue::Ctor();
    if (workerCount <= 0)
        workerCount = 2 * OrvixEngine::SystemInfo::get_processorCount();
    workers = ScriptArrayNew<PoolWorker*>(workerCount);
    {
        ScriptLock lock(workers);
        for (std::int32_t i = 0; i < workers->Length(); ++i)
            workers->At(i) = ScriptNew<PoolWorker>(this);
    }
    // Only a pool that finds the slot empty becomes the main one. The worker array is already
    // filled here, so a pool got through get_Main has its workers.
    if (LoadMainPool() == nullptr)
        StoreMainPool(this);
    if (autoStart)
        StartWorkers();
}

void WorkerPool::StartWorkers()
{
    ScriptLock lock(workers);
    for (std::int32_t i = 0; i < workers->Length(); ++i)
    {
        PoolWorker* worker = workers->At(i);
        // A running worker is skipped, so a repeated call neither restarts it nor gives it a
        // second share.
        if (worker->IsAlive())
            continue;
        // The share is queued before the thread starts, so the worker's first pass finds it
        // without a wait.
        worker->ownDispatcher->EnqueueAll(TakeShare(workers->Length()));
        worker->Start();
    }
}

void WorkerPool::FeedWorker(TaskDispatcher* dispatcher)
{
    ScriptNullCheck(dispatcher)->EnqueueAll(Take(1));
}

WorkerPool* WorkerPool::get_Main()
{
    WorkerPool* main = LoadMainPool();
    if (main == nullptr)
        ScriptRaise<System::InvalidOperationException>("No main worker pool is set.");
    return main;
}

void WorkerPool::CheckPostAllowed_Impl()
{
    // The cast gives null on a thread that is no pool worker, and a worker of another pool passes
    // the test as well.
    auto* worker = ScriptAs<PoolWorker>(WorkThread::get_RunningThread());
    if (worker != nullptr && worker->pool == this)
        ScriptRaise<System::InvalidOperationException>(
            "A pool worker may not post to its own pool: it would wait for itself.");
}

void WorkerPool::Dispose_Impl()
{
    // Queued tasks go first, so the backlog is not fed to the workers while they are being joined.
    DisposeQueuedTasks();
    // The lock is on the array itself and the field is replaced under it, so the old array stays
    // in a local.
    ScriptArray<PoolWorker*>* disposed = workers;
    // A worker whose task outlasts its second cannot be aborted: it is left
    // to end with that task (its stop is requested), the other workers are
    // still stopped and the pool closed, and the refusal is raised after.
    System::Exception* refused = nullptr;
    {
        ScriptLock lock(disposed);
        for (std::int32_t i = 0; i < disposed->Length(); ++i)
        {
            try
            {
                disposed->At(i)->Dispose();
            }
            catch (const ZolvacExceptionWrapper& wrapper)
            {
                if (ScriptCatch<System::NotSupportedException>(wrapper) == nullptr)
                    throw;
                if (refused == nullptr)
                    refused = wrapper.GetException();
            }
        }
        workers = ScriptArrayNew<PoolWorker*>(0);
    }
    // Closed after the joins, since idle workers wait on this signal.
    CloseSignal();
    if (LoadMainPool() == this)
        StoreMainPool(nullptr);
    if (refused != nullptr)
        ScriptRaise(refused);
}

void PoolWorker::Ctor(WorkerPool* servedPool)
{
    // Without the false the thread could enter Execute before the pool and dispatcher below are
    // set.
    WorkThread::Ctor(TaskDispatcher::get_Current(), false);
    pool = servedPool;
    ownDispatcher = ScriptNew<TaskDispatcher>(false);
}

System::Collections::IEnumerator* PoolWorker::Execute_Impl()
{
    auto* handles = ScriptArrayNew<System::Threading::WaitHandle*>(2);
    // WaitAny reports the lowest signalled index, so the stop signal has to keep slot 0.
    handles->At(0) = stopSignal;
    handles->At(1) = pool->get_TasksWaiting();
    for (;;)
    {
        // Asked between tasks: a running task is finished, but tasks still in the worker's own
        // dispatcher are not begun.
        if (StopRequested())
            return nullptr;
        if (ownDispatcher->RunOne())
            continue;
        pool->FeedWorker(ownDispatcher);
        if (ownDispatcher->get_Count() > 0)
            continue;
        // Stop wins when both are set.
        if (System::Threading::WaitHandle::WaitAny(handles) == 0)
            return nullptr;
        // One signal can wake several workers for a single task; those that get none go round and
        // sleep again.
        pool->FeedWorker(ownDispatcher);
    }
}

void PoolWorker::Dispose_Impl()
{
    // The join comes first because the loop uses ownDispatcher. If it raises, the lines below are
    // skipped and the worker still running keeps its dispatcher.
    StopAndJoinFor(1.0f);
    if (ownDispatcher != nullptr)
        ownDispatcher->Dispose();
    ownDispatcher = nullptr;
}

namespace
{
ORVIX_SCRIPT_CLASS(WorkerPool, kGameImage, kGameNamespace)
{
    builder.Parent<TaskQueue>();
    ORVIX_PRIVATE_FIELDS(workers);
    ORVIX_CONSTRUCTOR();
    ORVIX_CONSTRUCTOR(std::int32_t);
    ORVIX_CONSTRUCTOR(std::int32_t, bool);
    ORVIX_METHODS(StartWorkers, get_TasksWaiting, FeedWorker, get_Main);
    ORVIX_OVERRIDES(CheckPostAllowed, Dispose);
}
ORVIX_SCRIPT_CLASS(PoolWorker, kGameImage, kGameNamespace)
{
    builder.Parent<WorkThread>();
    ORVIX_PRIVATE_FIELDS(ownDispatcher, pool);
    ORVIX_CONSTRUCTOR(WorkerPool*);
    ORVIX_OVERRIDES(Execute, Dispose);
}
} // namespace
} // namespace Kelvandor
