/*
 * Keeps the main thread's identity in one atomic, which SetMainThreadID publishes and
 * CurrentThreadIsMainThread compares with the caller's own.
 */
#include "Runtime/Base/Sync/ThreadId.h"

#include <atomic>
#include <pthread.h>

namespace
{
// 0 is never a pthread_t of a live thread on Linux.
std::atomic<ThreadId> s_MainThreadID{0};
} // namespace

ThreadId GetCurrentThreadID()
{
    return static_cast<ThreadId>(pthread_self());
}

void SetMainThreadID()
{
    s_MainThreadID.store(GetCurrentThreadID(), std::memory_order_release);
}

ThreadId GetMainThreadID()
{
    return s_MainThreadID.load(std::memory_order_acquire);
}

bool CurrentThreadIsMainThread()
{
    ThreadId mainThread = GetMainThreadID();
    // Zero means no main thread is recorded yet.
    return mainThread != 0 && mainThread == GetCurrentThreadID();
}
