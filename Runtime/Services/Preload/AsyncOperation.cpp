/*
 * Implements the shared lifetime and completion hook of background operations, and the final state
 * of preload operations. A hook is set once work has a waiter, then either invoked or cancelled,
 * and both paths clear it.
 */
#include "Runtime/Services/Preload/AsyncOperation.h"

#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Services/Preload/PreloadManager.h"

AsyncOperation::~AsyncOperation() = default;

void AsyncOperation::Retain()
{
    m_RefCount.fetch_add(1);
}

void AsyncOperation::Release()
{
    // fetch_sub returns the count before the decrement, so 1 marks the last reference. The count
    // starts at 1, which the creator must release.
    if (m_RefCount.fetch_sub(1) == 1)
        delete this;
}

void AsyncOperation::SetCompletionHook(CompletionCallback callback, InstanceID targetInstanceID,
                                       void* userData, CompletionCleanup cleanup)
{
    m_Callback = callback;
    m_TargetInstanceID = targetInstanceID;
    m_UserData = userData;
    m_Cleanup = cleanup;
}

void AsyncOperation::InvokeCompletionHook()
{
    if (m_Callback == nullptr)
        return;
    // The waiting behaviour may be gone (destroyed while the work ran): then
    // only the cleanup runs.
    if (Object* target = DereferencePPtr(m_TargetInstanceID))
        m_Callback(target, m_UserData);
    if (m_Cleanup != nullptr)
        m_Cleanup(m_UserData);
    // Clearing the hook makes a second invoke or a later cancel do nothing, so the cleanup cannot
    // run twice.
    m_Callback = nullptr;
    m_Cleanup = nullptr;
}

void AsyncOperation::CancelCompletionHook()
{
    if (m_Callback != nullptr && m_Cleanup != nullptr)
        m_Cleanup(m_UserData);
    m_Callback = nullptr;
    m_Cleanup = nullptr;
}

void PreloadManagerOperation::CompleteWithoutPerforming()
{
    // Progress is stored before the state, so a thread that sees the operation done also reads
    // progress 1.
    m_Progress.store(1.0f);
    m_State.store(kPreloadOperationPerformed);
    m_State.store(kPreloadOperationDone);
}

bool PreloadManagerOperation::IsDone() const
{
    if (m_State.load() != kPreloadOperationDone)
        return false;
    const PreloadManagerHooks& hooks = GetPreloadManagerHooks();
    return hooks.proceduralMaterialsBusy == nullptr || !hooks.proceduralMaterialsBusy();
}
