/*
 * Passes jobs between threads through one mutex-guarded vector: posting appends under the lock,
 * and the per-frame call swaps the vector out and runs its contents unlocked.
 */
#include "Runtime/Base/Threads/MessageLoop.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Sync/Mutex.h"

#include <vector>

namespace
{
typedef std::vector<std::unique_ptr<MessageLoopJobTypes::MessageLoopJob>> JobQueue;

struct MessageLoopQueue
{
    Mutex mutex;
    JobQueue jobs;
};

// Built on first use; destroyed at process exit, dropping what is left.
MessageLoopQueue& GetMessageLoopQueue()
{
    static MessageLoopQueue queue;
    return queue;
}
} // namespace

void PostMessageLoopJob(std::unique_ptr<MessageLoopJobTypes::MessageLoopJob> job)
{
    ORVIX_CHECK_VOID(job != nullptr, "PostMessageLoopJob: no job");
    MessageLoopQueue& queue = GetMessageLoopQueue();
    AutoLock lock(queue.mutex);
    queue.jobs.push_back(std::move(job));
}

void ExecuteMessageLoopJobs()
{
    MessageLoopQueue& queue = GetMessageLoopQueue();
    JobQueue pending;
    {
        AutoLock lock(queue.mutex);
        // Leaves the shared queue empty, so a running job can post another without changing the
        // vector being walked.
        pending.swap(queue.jobs);
    }
    for (std::unique_ptr<MessageLoopJobTypes::MessageLoopJob>& job : pending)
    {
        job->Execute();
        // Frees the job before the next one runs.
        job.reset();
    }
}
