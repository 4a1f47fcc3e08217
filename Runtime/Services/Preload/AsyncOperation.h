// AsyncOperation: the reference-counted handle of background work that
// scripts poll or yield on, and PreloadManagerOperation, the work the preload
// manager performs on its loading thread and integrates on the main thread.
// The count changes atomically on any thread; the last Release deletes. The
// completion hook runs on the main thread when the operation becomes done.
#pragma once

#include "Runtime/Core/Objects/InstanceID.h"

#include <atomic>
#include <cstdint>

class Object;

class AsyncOperation
{
public:
    // The coroutine that waits: callback(target, userData) when done, and
    // cleanup(userData) afterwards or when the hook is cancelled.
    typedef void (*CompletionCallback)(Object* target, void* userData);
    typedef void (*CompletionCleanup)(void* userData);

    AsyncOperation() = default;
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    void Retain();
    // Deletes the operation when the last reference goes.
    void Release();
    int GetRefCount() const { return m_RefCount.load(); }

    virtual bool IsDone() const = 0;
    virtual float GetProgress() const = 0;
    virtual int GetPriority() const { return 0; }
    virtual void SetPriority(int priority) {}
    virtual bool GetAllowSceneActivation() const { return true; }
    virtual void SetAllowSceneActivation(bool allow) {}

    // targetInstanceID: the waiting behaviour (0: none).
    void SetCompletionHook(CompletionCallback callback, InstanceID targetInstanceID, void* userData,
                           CompletionCleanup cleanup);
    bool HasCompletionHook() const { return m_Callback != nullptr; }
    // Main thread. Calls the callback only when the target still resolves,
    // then the cleanup; the hook is cleared.
    void InvokeCompletionHook();
    // Runs only the cleanup, then clears the hook.
    void CancelCompletionHook();

protected:
    // Deleted through Release only.
    virtual ~AsyncOperation();

private:
    std::atomic<std::int32_t> m_RefCount{1};
    CompletionCallback m_Callback = nullptr;
    CompletionCleanup m_Cleanup = nullptr;
    void* m_UserData = nullptr;
    InstanceID m_TargetInstanceID = kInstanceIDNone;
};

enum PreloadOperationState : std::int32_t
{
    kPreloadOperationQueued = 0,
    kPreloadOperationPerformed = 1,
    kPreloadOperationDone = 2,
};

// The state is published with sequentially consistent stores, so a thread
// that sees the operation done also sees everything it produced.
class PreloadManagerOperation : public AsyncOperation
{
public:
    // Done once integrated and no procedural material work is pending.
    bool IsDone() const override;
    float GetProgress() const override { return m_Progress.load(); }
    int GetPriority() const override { return m_Priority.load(); }
    void SetPriority(int priority) override { m_Priority.store(priority); }

    // Loading thread.
    virtual void Perform() = 0;
    // Main thread; true when no time-sliced work remains.
    virtual bool IntegrateTimeSliced(int milliseconds) { return true; }
    // Main thread, once, after the time-sliced work.
    virtual void IntegrateMainThread() {}
    // True drains the whole preload queue in the next frame.
    virtual bool MustCompleteNextFrame() const { return false; }
    // False holds the loading thread until this operation was integrated.
    virtual bool CanContinueBeforeIntegration() const { return true; }

    // For an operation that is never queued: progress 1, then performed, then done.
    void CompleteWithoutPerforming();

    PreloadOperationState GetState() const
    {
        return static_cast<PreloadOperationState>(m_State.load());
    }
    void SetState(PreloadOperationState state) { m_State.store(state); }
    void SetProgress(float progress) { m_Progress.store(progress); }

private:
    std::atomic<std::int32_t> m_State{kPreloadOperationQueued};
    std::atomic<std::int32_t> m_Priority{0};
    std::atomic<float> m_Progress{0.0f};
};
