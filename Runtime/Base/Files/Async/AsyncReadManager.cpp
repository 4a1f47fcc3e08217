#include "Runtime/Base/Files/Async/AsyncReadManager.h"

#include "Runtime/Base/Memory/MemoryLabel.h"
#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Files/Async/FileCache.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Sync/Mutex.h"
#include "Runtime/Base/Threads/Thread.h"

#include <memory>

namespace
{
constexpr std::size_t kReservedRequests = 16;

struct AsyncReadManager
{
    dynamic_array<AsyncReadCommand*> requests{kMemDynamicArray};
    Mutex lock; // guards requests and every command's status and waiting flag
    Thread thread;
    Semaphore pending; // counts submitted requests
    FileCache cache;
    // The worker's copy of a batch; its memory is reused between batches.
    dynamic_array<AsyncReadCommand*> batch{kMemDynamicArray};
};

// Created and destroyed on one thread at start-up and shutdown; read by
// requesting threads in between.
std::atomic<AsyncReadManager*> s_Manager{nullptr};

// Once the status is published the requester may return and free the
// command: whatever is still needed of it is read first. A waiting requester
// cannot return before the signal, so the signal is the last touch.
void Complete(AsyncReadCommand& command, std::int32_t status)
{
    const bool waiting = command.waiting;
    Semaphore& doneSignal = command.doneSignal;
    command.status.store(status);
    if (waiting)
        doneSignal.Signal();
}

void Complete(AsyncReadManager& manager, AsyncReadCommand& command, std::int32_t status)
{
    AutoLock lock(manager.lock);
    Complete(command, status);
}

std::int32_t Serve(AsyncReadManager& manager, AsyncReadCommand& command)
{
    switch (command.command)
    {
    case kAsyncCloseAllFiles:
        manager.cache.CloseAll();
        return kAsyncReadDone;
    case kAsyncCloseFile:
        manager.cache.Close(command.path);
        return kAsyncReadDone;
    case kAsyncReadRange:
    {
        File* file = manager.cache.Open(command.path);
        if (file == nullptr)
            return kAsyncReadFailed;
        const std::uint64_t read = file->ReadAt(command.offset, command.buffer, command.size);
        return read == command.size ? kAsyncReadDone : kAsyncReadFailed;
    }
    default:
        return kAsyncReadFailed;
    }
}

void* WorkerLoop(void* userData)
{
    AsyncReadManager& manager = *static_cast<AsyncReadManager*>(userData);
    while (!manager.thread.IsQuitSignaled())
    {
        manager.pending.WaitForSignal();
        {
            AutoLock lock(manager.lock);
            manager.batch.assign(manager.requests.begin(), manager.requests.end());
            manager.requests.clear();
        }
        for (AsyncReadCommand* command : manager.batch)
            Complete(manager, *command, Serve(manager, *command));
    }
    return nullptr;
}
} // namespace

void AsyncReadManagerCreate()
{
    if (s_Manager.load() != nullptr)
    {
        ReportLogMessage("The asynchronous read manager exists already", 0, "", __LINE__,
                         kLogModeError, 0);
        return;
    }
    std::unique_ptr<AsyncReadManager> manager = std::make_unique<AsyncReadManager>();
    manager->requests.reserve(kReservedRequests);
    manager->batch.reserve(kReservedRequests);
    ThreadInit(manager->thread);
    manager->thread.m_Name = "AsyncReadManager";
    if (!ThreadRun(manager->thread, WorkerLoop, manager.get(), 0, kThreadAnyProcessor))
        return; // reported by the thread layer; requests then fail with a report
    s_Manager.store(manager.release());
}

void AsyncReadManagerDestroy()
{
    std::unique_ptr<AsyncReadManager> manager(s_Manager.exchange(nullptr));
    if (!manager)
        return;
    ThreadSignalQuit(manager->thread);
    manager->pending.Signal();
    ThreadWaitForExit(manager->thread, 1);
    // Commands the worker will never serve: fail them, so no waiter hangs.
    {
        AutoLock lock(manager->lock);
        for (AsyncReadCommand* command : manager->requests)
            Complete(*command, kAsyncReadFailed);
        manager->requests.clear_dealloc();
    }
    manager->cache.CloseAll();
}

bool AsyncReadManagerExists()
{
    return s_Manager.load() != nullptr;
}

void AsyncReadManagerRequest(AsyncReadCommand& command)
{
    AsyncReadManager* manager = s_Manager.load();
    if (manager == nullptr)
    {
        ReportLogMessage("Asynchronous read requested without a read manager", 0, "", __LINE__,
                         kLogModeError, 0);
        command.status.store(kAsyncReadFailed);
        return;
    }
    {
        AutoLock lock(manager->lock);
        command.status.store(kAsyncReadInProgress);
        manager->requests.push_back(&command);
    }
    manager->pending.Signal();
}

void AsyncReadManagerSyncRequest(AsyncReadCommand& command)
{
    if (command.status.load() != kAsyncReadInProgress)
        return;
    AsyncReadManager* manager = s_Manager.load();
    if (manager == nullptr)
        return;
    {
        AutoLock lock(manager->lock);
        if (command.status.load() != kAsyncReadInProgress)
            return;
        command.waiting = true;
    }
    // The signal is counted: a completion between the check and the wait is
    // not lost.
    // Once completed, no other thread reads the flag, and the manager may be
    // gone already (destroyed while we waited): clear it without its lock.
    command.doneSignal.WaitForSignal();
    command.waiting = false;
}

void AsyncReadManagerCloseFile(const char* path)
{
    AsyncReadCommand command;
    command.command = kAsyncCloseFile;
    command.path = path != nullptr ? path : "";
    AsyncReadManagerRequest(command);
    AsyncReadManagerSyncRequest(command);
}
