/*
 * Runs the kit's tasks on a fixed set of threads, one record per thread. A round stores a task in
 * each record and signals its start semaphore; the worker drains the task's source, clears the
 * record and signals done, which the caller waits for. Stopping uses the same start semaphore to
 * wake sleeping workers, with the quit flag set beforehand. A worker whose thread did not start
 * has its task run by the caller.
 */
#include "Runtime/Lighting/RealtimeGI/Workers/GIWorkers.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Memory/Memory.h"

#include <atomic>
#include <new>

namespace
{
// Pairs with DeleteGI, which must get the same memory label; a plain delete does not fit this
// memory.
template <class T> T* NewGI()
{
    void* memory = MemoryAllocate(sizeof(T), kMemGI, 16, "", __LINE__);
    return new (memory) T();
}

template <class T> void DeleteGI(T* object)
{
    object->~T();
    MemoryFree(object, kMemGI);
}

// Runs tasks until the source has none left or the optional stop query says so. The query is asked
// only after a task, so a stop request does not prevent the first one.
void RunWorkerTask(const Enlighten::TaskDescriptor& task)
{
    while (task.source->ExecuteNextTask(task.workerIndex))
    {
        if (task.stopQuery != nullptr && task.stopQuery->ShouldStop())
            break;
    }
}
} // namespace

void* GIWorkerMain(void* argument)
{
    GIWorkerRecord& record = *static_cast<GIWorkerRecord*>(argument);
    Thread& thread = *record.thread;
    ThreadSetPriority(thread, kThreadPriorityBelowNormal);
    ConsolePrint("  Thread -> id: %lx -> priority: %d \n",
                 static_cast<unsigned long>(pthread_self()), kThreadPriorityBelowNormal);
    while (!thread.IsQuitSignaled())
    {
        record.startSemaphore.WaitForSignal();
        // Stopping wakes the worker through the same semaphore, so the flag is checked again
        // before the record is read.
        if (thread.IsQuitSignaled())
            break;
        if (record.task != nullptr)
            RunWorkerTask(*record.task);
        record.task = nullptr;
        // A surplus signal of this round must not start the next one.
        record.startSemaphore.Reset();
        // Comes last: once done is signalled the caller may fill the record for the next round,
        // and clearing the task or resetting start after that could lose it.
        record.doneSemaphore.Signal();
    }
    return nullptr;
}

HLRTThreadGroup::HLRTThreadGroup(std::uint32_t workerCount)
    : m_WorkerCount(workerCount), m_Threads(kMemDynamicArray), m_Records(kMemDynamicArray)
{
}

HLRTThreadGroup::~HLRTThreadGroup()
{
    StopGIWorkers();
}

HLRTThreadGroup* CreateHLRTThreadGroup(std::uint32_t workerCount)
{
    void* memory = MemoryAllocate(sizeof(HLRTThreadGroup), kMemGI, 16, "", __LINE__);
    return new (memory) HLRTThreadGroup(workerCount);
}

// No member may be touched after this call, as the object frees its own memory.
void HLRTThreadGroup::DestroyGroup()
{
    this->~HLRTThreadGroup();
    MemoryFree(this, kMemGI);
}

void HLRTThreadGroup::StartGIWorkers()
{
    // Ends the threads of an earlier start, whose pointers would otherwise be overwritten.
    StopGIWorkers();
    m_Threads.resize(m_WorkerCount, nullptr);
    m_Records.resize(m_WorkerCount, nullptr);
    for (std::uint32_t i = 0; i < m_WorkerCount; ++i)
    {
        m_Threads[i] = NewGI<Thread>();
        ThreadInit(*m_Threads[i]);
        m_Records[i] = NewGI<GIWorkerRecord>();
    }
    ConsolePrint("Setting up %d worker threads for Enlighten.\n", int(m_WorkerCount));
    // The record is filled before its thread runs, because the worker reads its thread pointer at
    // once.
    for (std::uint32_t i = 0; i < m_WorkerCount; ++i)
    {
        GIWorkerRecord& record = *m_Records[i];
        record.task = nullptr;
        record.thread = m_Threads[i];
        record.startSemaphore.Reset();
        m_Threads[i]->m_Name = "EnlightenWorker";
        record.running = ThreadRun(*m_Threads[i], &GIWorkerMain, &record, 0, kThreadAnyProcessor);
        if (!record.running)
            ReportLogMessage("Could not start a GI worker thread; its tasks run on the caller.", 0,
                             __FILE__, __LINE__, kLogModeError, 0);
    }
}

// All threads are waited for before any thread or record is deleted, since a worker uses both
// until it returns. Entries become null, so a second stop finds nothing to do.
void HLRTThreadGroup::StopGIWorkers()
{
    for (std::size_t i = 0; i < m_Threads.size(); ++i)
    {
        Thread* thread = m_Threads[i];
        if (thread == nullptr)
            continue;
        // A sequentially consistent store: seen by the worker once it wakes.
        thread->m_QuitRequested.store(true, std::memory_order_seq_cst);
        if (i < m_Records.size() && m_Records[i] != nullptr)
            m_Records[i]->startSemaphore.Signal();
        ThreadWaitForExit(*thread, 1);
    }
    for (Thread*& thread : m_Threads)
    {
        if (thread == nullptr)
            continue;
        ThreadDestroy(*thread);
        DeleteGI(thread);
        thread = nullptr;
    }
    for (GIWorkerRecord*& record : m_Records)
    {
        if (record == nullptr)
            continue;
        DeleteGI(record);
        record = nullptr;
    }
}

// The records point into the caller's array, which must hold one descriptor per worker and stay
// alive until the return. Before the first start there are no records and no task runs.
void HLRTThreadGroup::RunGITasks(const Enlighten::TaskDescriptor* tasks)
{
    const std::uint32_t count = std::uint32_t(m_Records.size()) < m_WorkerCount
                                    ? std::uint32_t(m_Records.size())
                                    : m_WorkerCount;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        GIWorkerRecord& record = *m_Records[i];
        if (!record.running)
        {
            // Runs to its end right here, so workers with a higher index start only afterwards.
            RunWorkerTask(tasks[i]);
            continue;
        }
        record.task = &tasks[i];
        // Reset before the start signal; done the other way round, it could erase a fast worker's
        // done signal and the wait below would not end.
        record.doneSemaphore.Reset();
        record.startSemaphore.Signal();
    }
    for (std::uint32_t i = 0; i < count; ++i)
    {
        if (m_Records[i]->running)
            m_Records[i]->doneSemaphore.WaitForSignal();
    }
}
