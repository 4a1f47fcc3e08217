/*
 * Runs queued jobs either through the main thread's message loop or on a worker thread owned by
 * the queue. The main queue keeps nothing itself and forwards to PostMessageLoopJob. A serial
 * queue shares a Pending record between callers and its worker: adding stores the job under the
 * mutex and then signals, the worker takes at most one job per signal and runs it unlocked, and
 * the destructor sets the stop flag, signals once more and joins.
 */
#include "Runtime/Base/Threads/OperationQueue.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Sync/Mutex.h"
#include "Runtime/Base/Sync/Semaphore.h"

#include <deque>

namespace
{
class MainOperationQueue : public OperationQueue
{
public:
    void AddOperation(std::unique_ptr<MessageLoopJobTypes::MessageLoopJob> operation) override
    {
        PostMessageLoopJob(std::move(operation));
    }
};
} // namespace

OperationQueue& GetMainOperationQueue()
{
    static MainOperationQueue s_MainQueue;
    return s_MainQueue;
}

struct SerialOperationQueue::Pending
{
    Mutex mutex;
    // One signal per added operation, and one to stop.
    Semaphore signal;
    std::deque<std::unique_ptr<MessageLoopJobTypes::MessageLoopJob>> operations;
    bool stopping = false;
};

SerialOperationQueue::SerialOperationQueue(const char* threadName)
    : m_Pending(std::make_unique<Pending>())
{
    ThreadInit(m_Thread);
    m_Thread.m_Name = threadName;
    // Comes last: the worker reads m_Pending at once, so it must exist by then.
    ThreadRun(m_Thread, &RunOperations, this);
}

SerialOperationQueue::~SerialOperationQueue()
{
    {
        AutoLock lock(m_Pending->mutex);
        m_Pending->stopping = true;
    }
    m_Pending->signal.Signal();
    // The worker ends by itself once everything added has run.
    ThreadWaitForExit(m_Thread, 0);
    // Without a worker (it could not start), what is left is dropped.
}

void SerialOperationQueue::AddOperation(std::unique_ptr<MessageLoopJobTypes::MessageLoopJob> operation)
{
    ORVIX_CHECK_VOID(operation != nullptr, "SerialOperationQueue::AddOperation: no operation");
    {
        AutoLock lock(m_Pending->mutex);
        m_Pending->operations.push_back(std::move(operation));
    }
    m_Pending->signal.Signal();
}

void* SerialOperationQueue::RunOperations(void* queue)
{
    Pending& pending = *static_cast<SerialOperationQueue*>(queue)->m_Pending;
    for (;;)
    {
        pending.signal.WaitForSignal();
        std::unique_ptr<MessageLoopJobTypes::MessageLoopJob> operation;
        {
            AutoLock lock(pending.mutex);
            // Jobs come before the stop flag: with two left at destruction, three signals run both
            // and then end the worker.
            if (!pending.operations.empty())
            {
                operation = std::move(pending.operations.front());
                pending.operations.pop_front();
            }
            else if (pending.stopping)
                return nullptr;
        }
        if (operation != nullptr)
            operation->Execute();
    }
}
