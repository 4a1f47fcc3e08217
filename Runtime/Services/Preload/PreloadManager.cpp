#include "Runtime/Services/Preload/PreloadManager.h"

#include "Runtime/Base/Memory/MemoryRouter.h"
#include "Runtime/Base/Sync/Clock.h"
#include "Runtime/Core/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Preload/AsyncOperation.h"

#include <climits>
#include <new>

namespace
{
constexpr std::size_t kLoadingThreadStackBytes = 0x20000;
constexpr std::size_t kLoadingThreadTempBytes = 0x40000;
// Handed to ThreadRun as the processor mask.
constexpr std::int32_t kLoadingThreadProcessorArgument = 1;
constexpr int kUnlimitedMs = INT_MAX;
// The longest waits between two steps of WaitForAllOperations and of Stop.
constexpr double kWaitForOperationsStepSeconds = 0.011;
constexpr double kStopStepSeconds = 0.010;

// The manager lives in static storage that no exit-time destructor touches:
// its queues hold memory of the engine's allocators and references to
// operations, both gone once the engine has shut down. A manager still alive
// at process exit (a player that never ran its clean-up, or one asked for
// after DestroyPreloadManager) is left as it is instead of being destroyed
// after what it points to. DestroyPreloadManager is the one place it ends.
alignas(PreloadManager) unsigned char s_PreloadManagerStorage[sizeof(PreloadManager)];
PreloadManager* s_PreloadManager = nullptr;
PreloadManagerHooks s_Hooks;

int ElapsedWholeMs(std::uint64_t startNs)
{
    return static_cast<int>((GetMonotonicNanoseconds() - startNs) / 1000000u);
}
} // namespace

int PreloadIntegrationBudgetMs(int threadPriority)
{
    switch (threadPriority)
    {
    case 0:
        return 2;
    case 2:
        return 10;
    case 4:
        return 50;
    default:
        return 4;
    }
}

PreloadManagerHooks& GetPreloadManagerHooks()
{
    return s_Hooks;
}

PreloadManager::PreloadManager()
{
    ThreadInit(m_Thread);
    m_Thread.m_Name = "OrvixPreload";
    ThreadSetPriority(m_Thread, kThreadPriorityBelowNormal);
}

PreloadManager::~PreloadManager()
{
    Stop();
}

void PreloadManager::AddOperation(PreloadManagerOperation& operation)
{
    {
        AutoLock lock(m_Mutex);
        operation.Retain();
        m_Queue.push_back(&operation);
    }
    m_QueueSemaphore.Signal();
}

void PreloadManager::StartThreadIfNeeded()
{
    if (m_Thread.IsRunning())
        return;
    {
        AutoLock lock(m_Mutex);
        if (m_Queue.empty())
            return;
    }
    // A thread that ended (after a stop) is joined before it is started again.
    if (m_Thread.m_Thread.load() != 0)
        ThreadJoin(m_Thread);
    m_ScriptDomain = s_Hooks.captureScriptDomain != nullptr ? s_Hooks.captureScriptDomain() : nullptr;
    m_Thread.m_QuitRequested.store(false);
    m_ThreadLeftLoop.store(false);
    ThreadRun(m_Thread, &PreloadManager::ThreadEntry, this, kLoadingThreadStackBytes,
              kLoadingThreadProcessorArgument);
}

void* PreloadManager::ThreadEntry(void* self)
{
    static_cast<PreloadManager*>(self)->ThreadMain();
    return nullptr;
}

void PreloadManager::ThreadMain()
{
    GetMemoryRouter().SetThreadTempStackSize(kLoadingThreadTempBytes);
    void* domain = m_ScriptDomain;
    if (domain != nullptr && s_Hooks.attachScriptDomain != nullptr)
        s_Hooks.attachScriptDomain(domain);

    for (;;)
    {
        m_QueueSemaphore.WaitForSignal();
        GetEngineCallbackLists().preloadThreadTurn.Invoke();
        if (m_Thread.IsQuitSignaled())
        {
            if (domain != nullptr && s_Hooks.detachScriptDomain != nullptr)
                s_Hooks.detachScriptDomain();
            m_ThreadLeftLoop.store(true);
            m_ProgressSemaphore.Signal();
            return;
        }
        ProcessSingleOperation();
        GetMemoryRouter().ThreadFrameMaintenance();
    }
}

void PreloadManager::ProcessSingleOperation()
{
    PreloadManagerOperation* operation = nullptr;
    {
        AutoLock lock(m_Mutex);
        if (m_Queue.empty())
            return;
        std::size_t best = 0;
        for (std::size_t i = 1; i < m_Queue.size(); ++i)
        {
            // Strictly greater: the first queued wins among equals.
            if (m_Queue[i]->GetPriority() > m_Queue[best]->GetPriority())
                best = i;
        }
        operation = m_Queue[best];
        m_Queue.erase(m_Queue.begin() + best);
        m_Processing.push_back(operation);
    }

    operation->Perform();
    const bool canContinue = operation->CanContinueBeforeIntegration();
    operation->SetState(kPreloadOperationPerformed);
    m_ProgressSemaphore.Signal();
    // Nothing else runs on this thread until the main thread integrated it.
    if (!canContinue)
        m_IntegrationSemaphore.WaitForSignal();
}

bool PreloadManager::UpdateSingleStep(std::uint32_t flags, int milliseconds)
{
    if ((flags & kPreloadStepStopping) == 0)
        StartThreadIfNeeded();
    if (s_Hooks.uploadQueuedTextures != nullptr)
        s_Hooks.uploadQueuedTextures();
    if (s_Hooks.proceduralMaterialsBusy != nullptr && s_Hooks.proceduralMaterialsBusy())
        s_Hooks.pumpProceduralMaterials(flags & 1u);

    PreloadManagerOperation* operation = nullptr;
    {
        AutoLock lock(m_Mutex);
        if (m_Processing.empty())
            return false;
        operation = m_Processing.front();
    }

    // Read before the time-sliced step: an operation the thread finishes
    // meanwhile is integrated by a later step, after its own slices.
    const PreloadOperationState state = operation->GetState();
    if (!operation->IntegrateTimeSliced(milliseconds))
        return false;
    const bool allow = operation->GetAllowSceneActivation();
    const bool force = (flags & (kPreloadStepStopping | kPreloadStepIgnoreActivation)) != 0;
    if (state != kPreloadOperationPerformed || !(allow || force))
        return false;

    {
        AutoLock lock(m_Mutex);
        m_Processing.erase(m_Processing.begin());
    }
    operation->IntegrateMainThread();
    if (!operation->CanContinueBeforeIntegration())
        m_IntegrationSemaphore.Signal();
    operation->SetState(kPreloadOperationDone);
    operation->InvokeCompletionHook();
    operation->Release();
    return true;
}

void PreloadManager::Update()
{
    if (GetPreloadManagerHooks().rebuildLoadedScripts != nullptr)
        GetPreloadManagerHooks().rebuildLoadedScripts();
    bool mustComplete = false;
    {
        AutoLock lock(m_Mutex);
        for (PreloadManagerOperation* operation : m_Queue)
            mustComplete = mustComplete || operation->MustCompleteNextFrame();
        for (PreloadManagerOperation* operation : m_Processing)
            mustComplete = mustComplete || operation->MustCompleteNextFrame();
    }
    if (mustComplete)
    {
        WaitForAllOperations();
        return;
    }

    const int budget = PreloadIntegrationBudgetMs(m_Thread.m_Priority.load());
    const std::uint64_t start = GetMonotonicNanoseconds();
    int remaining = budget;
    while (UpdateSingleStep(0, remaining))
    {
        remaining = budget - ElapsedWholeMs(start);
        if (remaining < 1)
            break;
    }
}

bool PreloadManager::IsLoading()
{
    AutoLock lock(m_Mutex);
    return !m_Queue.empty() || !m_Processing.empty();
}

void PreloadManager::WaitForAllOperations()
{
    const std::int32_t priority = m_Thread.m_Priority.load();
    ThreadSetPriority(m_Thread, kThreadPriorityHigh);
    // Between steps the main thread waits at most 11 ms, as long as the
    // thread takes to perform the next operation; none after the last step.
    // Work that does not signal (procedural materials, texture uploads) is
    // looked at again when the 11 ms are up. Signals left from operations
    // integrated by earlier frames would only cut waits short: dropped first.
    while (m_ProgressSemaphore.WaitForSignal(0.0))
    {
    }
    while (IsLoading())
    {
        UpdateSingleStep(kPreloadStepIgnoreActivation, kUnlimitedMs);
        if (!IsLoading())
            break;
        m_ProgressSemaphore.WaitForSignal(kWaitForOperationsStepSeconds);
    }
    ThreadSetPriority(m_Thread, priority);
}

void PreloadManager::Stop()
{
    m_Thread.m_QuitRequested.store(true);
    m_QueueSemaphore.Signal();
    // Waits at most 10 ms between steps, woken early when the thread has
    // performed an operation or left its loop.
    for (;;)
    {
        bool processing;
        {
            AutoLock lock(m_Mutex);
            processing = !m_Processing.empty();
        }
        if ((!m_Thread.IsRunning() || m_ThreadLeftLoop.load()) && !processing)
            break;
        UpdateSingleStep(kPreloadStepStopping, kUnlimitedMs);
        m_ProgressSemaphore.WaitForSignal(kStopStepSeconds);
    }
    if (m_Thread.m_Thread.load() != 0)
        ThreadJoin(m_Thread);
    m_QueueSemaphore.Reset();

    dynamic_array<PreloadManagerOperation*> cancelled(kMemDynamicArray);
    {
        AutoLock lock(m_Mutex);
        cancelled.swap(m_Queue);
        m_ScriptDomain = nullptr;
    }
    for (PreloadManagerOperation* operation : cancelled)
    {
        operation->CancelCompletionHook();
        operation->Release();
    }
}

PreloadManager& GetPreloadManager()
{
    if (s_PreloadManager == nullptr)
        s_PreloadManager = new (s_PreloadManagerStorage) PreloadManager();
    return *s_PreloadManager;
}

PreloadManager* GetPreloadManagerIfExists()
{
    return s_PreloadManager;
}

void DestroyPreloadManager()
{
    if (s_PreloadManager == nullptr)
        return;
    // Stopped while still reachable, since completion hooks may ask for it;
    // the destructor's own stop then finds nothing left to do.
    s_PreloadManager->Stop();
    PreloadManager* manager = s_PreloadManager;
    s_PreloadManager = nullptr;
    manager->~PreloadManager();
}

void PreloadManagerAddOperation(PreloadManagerOperation& operation)
{
    GetPreloadManager().AddOperation(operation);
}

void PreloadManagerUpdate()
{
    GetPreloadManager().Update();
}
