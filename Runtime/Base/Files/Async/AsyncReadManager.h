// Reads file ranges on the "AsyncReadManager" thread, so that the serialized
// file readers can ask for the next blocks ahead of time and wait only when
// they need them. Commands are served one at a time in submission order; the
// last five files read stay open (FileCache).
//
// Threads: any thread may request; only the manager's thread reads files. The
// request list and every command's status and waiting flag change under the
// manager's mutex.
#pragma once

#include "Runtime/Base/Sync/Semaphore.h"

#include <atomic>
#include <cstdint>
#include <string>

enum AsyncReadStatus : std::int32_t
{
    kAsyncReadDone = 0,
    kAsyncReadInProgress = 1,
    kAsyncReadFailed = 2,
    kAsyncReadNeverQueued = 3,
};

enum AsyncReadCommandKind : std::int32_t
{
    kAsyncReadRange = 0,
    kAsyncCloseFile = 1,     // close this path's cached file
    kAsyncCloseAllFiles = 2, // close every cached file
};

// Owned by the caller; it must stay alive until it completed.
struct AsyncReadCommand
{
    std::string path;
    void* buffer = nullptr;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
    std::atomic<std::int32_t> status{kAsyncReadNeverQueued};
    std::int32_t command = kAsyncReadRange;
    bool waiting = false; // a thread waits for this command
    Semaphore doneSignal; // signalled at completion when someone waits
};

// Creates the manager and starts its thread. A second call reports.
void AsyncReadManagerCreate();
// Stops the thread (it finishes the batch it holds, and at most one more),
// fails the commands still queued so that no waiter hangs, closes the cached
// files and frees the manager.
void AsyncReadManagerDestroy();
bool AsyncReadManagerExists();
// Queues the command (status 1). Without a manager: reported, status 2.
void AsyncReadManagerRequest(AsyncReadCommand& command);
// Waits until the command is no longer in progress.
void AsyncReadManagerSyncRequest(AsyncReadCommand& command);
// Closes the path's cached file and waits for it.
void AsyncReadManagerCloseFile(const char* path);
