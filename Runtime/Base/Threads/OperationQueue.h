// Queues that run operations (message-loop jobs) on a chosen thread: the
// main queue, whose operations run in the main thread's message loop, and
// serial queues with a worker thread of their own that run operations one
// after the other. Blocking work (a synchronous network request) goes on a
// serial queue; on the main queue it blocks the frame it runs in.
#pragma once

#include "Runtime/Base/Threads/MessageLoop.h"
#include "Runtime/Base/Threads/Thread.h"

#include <memory>

class OperationQueue
{
public:
    virtual ~OperationQueue() = default;
    // Any thread: the queue owns the operation and runs it later, in the
    // order operations were added, on its own thread.
    virtual void AddOperation(std::unique_ptr<MessageLoopJobTypes::MessageLoopJob> operation) = 0;
};

// Operations run on the main thread in ExecuteMessageLoopJobs (once per
// frame), among the other message-loop jobs.
OperationQueue& GetMainOperationQueue();

class SerialOperationQueue : public OperationQueue
{
public:
    // Starts the worker thread under the name given (kept, not copied).
    explicit SerialOperationQueue(const char* threadName);
    // Runs what was added before, then joins the worker.
    ~SerialOperationQueue() override;
    SerialOperationQueue(const SerialOperationQueue&) = delete;
    SerialOperationQueue& operator=(const SerialOperationQueue&) = delete;

    void AddOperation(std::unique_ptr<MessageLoopJobTypes::MessageLoopJob> operation) override;

private:
    struct Pending;
    static void* RunOperations(void* queue);

    std::unique_ptr<Pending> m_Pending;
    Thread m_Thread;
};
