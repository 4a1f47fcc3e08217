/*
 * Fills the integration ring on the loading thread and drains it on the main thread. Perform reads
 * the listed objects under the persistent manager's lock; callbacks installed by InitLoadProgress
 * push early classes and publish progress, and QueueLoadedObjects appends the rest.
 * IntegrateTimeSliced takes IDs off the ring within a time budget, and IntegrateMainThread does
 * the closing work and releases the ring.
 */
#include "Runtime/Services/Preload/LoadOperation.h"

#include "Runtime/Base/Sync/Clock.h"
#include "Runtime/Core/Objects/Classes/ClassIDs.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/PersistentManager/LoadProgress.h"
#include "Runtime/Core/PersistentManager/PersistentManager.h"
#include "Runtime/Services/Preload/PreloadManager.h"

namespace
{

void QueueEarlyIntegration(Object& object, void* userData)
{
    LoadOperation& operation = *static_cast<LoadOperation*>(userData);
    if (object.IsDerivedFrom(kTextureClassID) || object.IsDerivedFrom(kMeshClassID) ||
        object.IsDerivedFrom(kAnimationClipClassID))
        operation.GetIntegrationRing().Push(object.GetInstanceID());
}

void PublishProgress(Object&, void* userData)
{
    LoadOperation& operation = *static_cast<LoadOperation*>(userData);
    operation.PublishLoadingProgress();
}
} // namespace

void LoadOperation::PublishLoadingProgress()
{
    SetProgress(m_LoadingProgress);
}

void LoadOperation::InitLoadProgress(LoadProgress& progress, float total)
{
    // Loading continues from the progress already published. The cap of 0.9 keeps the last tenth
    // back until Perform sets 1.0.
    m_LoadingProgress = GetProgress();
    progress.progress = &m_LoadingProgress;
    progress.maxProgress = 0.9f;
    progress.total = total;
    progress.done = 0.0f;
    progress.callbacks.push_back({&QueueEarlyIntegration, this});
    progress.callbacks.push_back({&PublishProgress, this});
}

void LoadOperation::QueueLoadedObjects()
{
    dynamic_array<InstanceID> loaded(kMemTempAlloc);
    GetPersistentManager().QueueLoadedObjectsForIntegration(loaded);
    for (InstanceID instanceID : loaded)
        m_IntegrationRing.Push(instanceID);
}

void LoadOperation::Perform()
{
    LoadProgress progress;
    InitLoadProgress(progress, static_cast<float>(m_PreloadInstanceIDs.size()));
    PersistentManager& manager = GetPersistentManager();
    manager.Lock();
    manager.LoadObjects(m_PreloadInstanceIDs.data(), static_cast<int>(m_PreloadInstanceIDs.size()),
                        progress);
    QueueLoadedObjects();
    manager.Unlock();
    m_PreloadInstanceIDs.clear_dealloc();
    SetProgress(1.0f);
}

bool LoadOperation::IntegrateTimeSliced(int milliseconds)
{
    if (m_IntegrationRing.IsEmpty())
        return true;
    PersistentManager& manager = GetPersistentManager();
    const std::uint64_t start = GetMonotonicNanoseconds();
    // The budget is checked before each object, in whole milliseconds: with 2, an object may still
    // start at 1.9 ms and run past the limit. A budget of 0 integrates nothing.
    while (static_cast<std::int64_t>((GetMonotonicNanoseconds() - start) / 1000000u) < milliseconds)
    {
        InstanceID instanceID;
        // Peek leaves the ID in the ring and Pop follows integration, so giving up below keeps it
        // first in line for the next call.
        if (!m_IntegrationRing.Peek(instanceID))
            break;
        // Never wait for the loading thread: give up for this frame instead.
        if (!manager.GetIntegrationMutex().TryLock())
            return false;
        manager.IntegrateLoadedObject(instanceID);
        m_IntegrationRing.Pop();
    }
    return m_IntegrationRing.IsEmpty();
}

void LoadOperation::IntegrateMainThread()
{
    if (GetPreloadManagerHooks().uploadQueuedTextures != nullptr)
        GetPreloadManagerHooks().uploadQueuedTextures();
    if (GetPreloadManagerHooks().rebuildLoadedScripts != nullptr)
        GetPreloadManagerHooks().rebuildLoadedScripts();
    // PreloadManager calls this after the operation was performed, so Perform no longer pushes, as
    // Free requires.
    m_IntegrationRing.Free();
}
