/*
 * Creates, resets and frees one camera's cull result. Init frees what an earlier cull left and
 * puts the fences back to empty, while the destructor first waits for the jobs and then releases.
 * Release itself doesn't wait, so jobs that still use the arrays must have ended before Init or
 * Release is called.
 */
#include "Runtime/Camera/Camera/CullingOutput.h"

#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Camera/Camera/CameraCulling.h"
#include "Runtime/Core/Callbacks/IUmbra.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"

namespace
{
template <class T> void FreeArray(dynamic_array<T>& array)
{
    array.clear_dealloc();
}
} // namespace

CullingOutput::CullingOutput()
    : candidateLights(kMemCulling), shadowedLights(kMemCulling), lodData(kMemCulling)
{
    visibleRenderers.entries = dynamic_array<VisibleRendererEntry>(kMemCulling);
    willRenderRenderers = dynamic_array<BaseRenderer*>(kMemCulling);
    for (auto& list : renderersByType)
        list = dynamic_array<BaseRenderer*>(kMemCulling);
    for (auto& storage : visibleStorage)
        storage = dynamic_array<std::int32_t>(kMemCulling);
}

CullingOutput::~CullingOutput()
{
    WaitForJobs();
    Release();
}

void CullingOutput::Init()
{
    Release();
    occlusionQueryFence = JobWaitHandle();
    sceneCullingFence = JobWaitHandle();
    visibleListFence = JobWaitHandle();
    rendererLightListFence = JobWaitHandle();
    shadowCasterFence = JobWaitHandle();
    furtherFence = JobWaitHandle();
    useOcclusion = false;
    sceneCullingInput = SceneCullingInput();
    userData = 0;
    replacementShader = nullptr;
    replacementTag = -1;
    isCulled = false;
}

void CullingOutput::WaitForJobs()
{
    // The destructor comes through here too, so an output can be destroyed when no scheduler
    // exists.
    if (!JobSchedulerExists())
        return;
    SyncFence(occlusionQueryFence);
    SyncFence(rendererLightListFence);
    SyncFence(shadowCasterFence);
    SyncFence(furtherFence);
    for (ShadowedLight* light : shadowedLights)
    {
        SyncFence(light->fence);
        SyncFence(light->shadowCullerFence);
    }
}

void CullingOutput::Release()
{
    // Runs first, while the light pointers and arrays are still set; visibleLights and
    // rendererLightLists are only nulled further down, not freed there.
    ReleaseCullingLightData(*this);
    // Only a registered module makes visibilities and shadow cullers.
    IUmbra* umbra = GetIUmbra();
    for (ShadowedLight* light : shadowedLights)
    {
        // The shadow culler has to go before its light, since the light's record holds the pointer
        // to it.
        if (light->shadowCuller != nullptr && umbra != nullptr)
            umbra->DestroyShadowCuller(static_cast<UmbraShadowCuller*>(light->shadowCuller));
        delete light;
    }
    FreeArray(shadowedLights);
    // The visibility's object buffer is the static visible list (flag 0).
    if (occlusionVisibility != nullptr && umbra != nullptr)
        umbra->DestroyVisibility(static_cast<UmbraVisibility*>(occlusionVisibility), 0, kMemCulling);
    occlusionVisibility = nullptr;
    for (int i = 0; i < kCullNodeListCount; ++i)
    {
        FreeArray(visibleStorage[i]);
        // Reset together with the storage behind it, so the index list doesn't go on pointing at
        // freed memory.
        visible[i] = IndexList();
    }
    FreeArray(visibleRenderers.entries);
    FreeArray(willRenderRenderers);
    for (auto& list : renderersByType)
        FreeArray(list);
    FreeArray(candidateLights);
    FreeArray(lodData);
    delete shadowCullData;
    // Nulled so that a second Release, as when the destructor follows an explicit call, doesn't
    // delete the record twice.
    shadowCullData = nullptr;
    shadowCasterData = nullptr;
    visibleLights = nullptr;
    rendererLightLists = nullptr;
    sceneCullingInput.staticVisible = nullptr;
    sceneCullingInput.lodData = nullptr;
    sceneCullingInput.lodDataCount = 0;
}
