// PreloadManager: the loading thread "OrvixPreload" and its queue. Queued
// operations are performed one at a time on that thread, the highest priority
// first; the main thread integrates the performed ones, oldest first, within
// a per-frame budget set by the thread's priority, or all at once when one of
// them must complete in the next frame. Created on first use, stopped and
// freed at shutdown.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Sync/Mutex.h"
#include "Runtime/Base/Sync/Semaphore.h"
#include "Runtime/Base/Threads/Thread.h"

#include <atomic>
#include <cstdint>

class PreloadManagerOperation;

enum : std::uint32_t
{
    // The manager is stopping: never start the thread; integrate whatever the
    // scene activation says.
    kPreloadStepStopping = 1u << 0,
    // Integrate whatever the scene activation says.
    kPreloadStepIgnoreActivation = 1u << 1,
};

// Milliseconds of integration per frame for a thread priority.
int PreloadIntegrationBudgetMs(int threadPriority);

// Seams to the layers above, installed by them (all optional): the script
// domain the loading thread joins, and the main-thread upload of textures
// that loading queued.
struct PreloadManagerHooks
{
    // Main thread, when the thread starts: the current script domain.
    void* (*captureScriptDomain)() = nullptr;
    // Loading thread: attach to the captured domain / detach at exit.
    void (*attachScriptDomain)(void* domain) = nullptr;
    void (*detachScriptDomain)() = nullptr;
    void (*uploadQueuedTextures)() = nullptr;
    // Main thread: the main-thread part of loading that loading threads
    // queued for script assets (their classes' caches). Run by each frame's
    // update and by an operation's integration before its objects awake.
    void (*rebuildLoadedScripts)() = nullptr;
    // The procedural material system, set while it exists: whether it still
    // has work (an asynchronous operation is not done before it is idle),
    // and one main-thread pump (bit 0: skip animated materials).
    bool (*proceduralMaterialsBusy)() = nullptr;
    void (*pumpProceduralMaterials)(std::uint32_t flags) = nullptr;
};
PreloadManagerHooks& GetPreloadManagerHooks();

class PreloadManager
{
public:
    PreloadManager();
    ~PreloadManager();
    PreloadManager(const PreloadManager&) = delete;
    PreloadManager& operator=(const PreloadManager&) = delete;

    // Any thread: takes a reference and queues the operation. The thread is
    // started by the next main-thread update, not here.
    void AddOperation(PreloadManagerOperation& operation);
    // Main thread, once per frame.
    void Update();
    // Main thread: one integration step; true when an operation was finished.
    bool UpdateSingleStep(std::uint32_t flags, int milliseconds);
    // Main thread: integrates until nothing is queued or being processed.
    void WaitForAllOperations();
    bool IsLoading();
    // Shutdown: finishes what was taken, cancels what was never performed.
    void Stop();

    Thread& GetThread() { return m_Thread; }
    bool IsThreadRunning() const { return m_Thread.IsRunning(); }

private:
    static void* ThreadEntry(void* self);
    void ThreadMain();
    void StartThreadIfNeeded();
    void ProcessSingleOperation();

    Thread m_Thread;
    Semaphore m_QueueSemaphore;
    Semaphore m_IntegrationSemaphore;
    // Signalled by the thread each time it has performed an operation and
    // when it leaves its loop, so a main thread waiting for the operations or
    // for the thread to stop wakes as soon as there is something to do.
    Semaphore m_ProgressSemaphore;
    // Set by the thread as it leaves its loop for good (it touches nothing of
    // the manager after that); cleared when a thread is started.
    std::atomic<bool> m_ThreadLeftLoop{false};
    Mutex m_Mutex;
    // Each holds the manager's reference. Mutex.
    dynamic_array<PreloadManagerOperation*> m_Queue{kMemDynamicArray};
    dynamic_array<PreloadManagerOperation*> m_Processing{kMemDynamicArray};
    void* m_ScriptDomain = nullptr;
};

// Created on first call.
PreloadManager& GetPreloadManager();
PreloadManager* GetPreloadManagerIfExists();
// Stops and frees the manager (shutdown).
void DestroyPreloadManager();
void PreloadManagerAddOperation(PreloadManagerOperation& operation);
// Main thread, from the player loop.
void PreloadManagerUpdate();
