// One worker thread of a pool: it runs the tasks of its own (unregistered)
// dispatcher one at a time and fetches the next from the pool when that is
// empty, sleeping on the pool's signal while there is none.
#pragma once

#include "Scripts/Game/Foundation/Threading/WorkThread.h"

namespace Kelvandor
{
struct WorkerPool;

struct PoolWorker : WorkThread
{
    TaskDispatcher* ownDispatcher;
    WorkerPool* pool;

    // Target: the creating thread's current dispatcher; not started.
    void Ctor(WorkerPool* servedPool);
    // The worker loop; ends when a stop is requested.
    System::Collections::IEnumerator* Execute_Impl();
    // Joins (up to 1 s), then disposes the own dispatcher, discarding the
    // tasks it had fetched.
    void Dispose_Impl();
};
} // namespace Kelvandor
