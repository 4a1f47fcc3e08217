// LoadOperation: loads a list of objects on the loading thread and integrates
// them on the main thread a few at a time (textures, meshes and animation
// clips first, as soon as they are read). The base of scene loads and bundle
// asset loads.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Services/Preload/AsyncOperation.h"
#include "Runtime/Services/Preload/IntegrationRing.h"

struct LoadProgress;

class LoadOperation : public PreloadManagerOperation
{
public:
    LoadOperation() = default;

    dynamic_array<InstanceID>& GetPreloadInstanceIDs() { return m_PreloadInstanceIDs; }
    IntegrationRing& GetIntegrationRing() { return m_IntegrationRing; }
    // Loading thread: publishes the bulk load's progress.
    void PublishLoadingProgress();

    void Perform() override;
    bool IntegrateTimeSliced(int milliseconds) override;
    void IntegrateMainThread() override;

protected:
    // Progress up to 0.9 over `total` positions; objects of the early classes
    // go into the ring as they are read. The loading thread.
    void InitLoadProgress(LoadProgress& progress, float total);
    // Appends the IDs the persistent manager still holds for integration.
    void QueueLoadedObjects();

    dynamic_array<InstanceID> m_PreloadInstanceIDs{kMemDynamicArray};
    IntegrationRing m_IntegrationRing;
    // Written by the bulk load on the loading thread, copied to the
    // published progress after every object.
    float m_LoadingProgress = 0.0f;
};
