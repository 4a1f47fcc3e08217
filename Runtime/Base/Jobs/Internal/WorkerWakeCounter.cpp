#include "Runtime/Base/Jobs/Internal/WorkerWakeCounter.h"

#include <limits>

// Every operation on the count is sequentially consistent, which is the full
// barrier both sides need: the work a signaller published before Signal is
// visible to the worker whose Wait consumes (or is woken by) that signal.

void WorkerWakeCounter::Signal()
{
    std::int32_t count = m_Count.load();
    for (;;)
    {
        if (count == m_Maximum)
            return;
        if (m_Count.compare_exchange_weak(count, count + 1))
            break;
    }
    // A negative count means a worker sleeps (or is about to) on the
    // semaphore and needs this post.
    if (count < 0)
        m_Semaphore.Signal();
}

void WorkerWakeCounter::Wait()
{
    std::int32_t count = m_Count.load();
    for (;;)
    {
        if (count - 1 == std::numeric_limits<std::int32_t>::min())
            return;
        if (m_Count.compare_exchange_weak(count, count - 1))
            break;
    }
    if (count <= 0)
        m_Semaphore.WaitForSignal();
}
