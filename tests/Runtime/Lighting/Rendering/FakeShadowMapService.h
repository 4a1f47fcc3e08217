// A map maker for the render-loop tests: it records the jobs asked for and
// starts none; a test hands it a job of its own (MakeJob) and the texture
// the next render gives (nextMap). Shared by the forward and deferred tests.
#pragma once

#include "Runtime/Base/Containers/ThreadSharedObject.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Camera/ShadowMapCache/ShadowMapCache.h"
#include "Runtime/Lighting/LightCulling/LightCulling.h"
#include "Runtime/Lighting/Shadows/ShadowMapService.h"

#include <new>
#include <vector>

class Light;

class FakeShadowMapService : public ShadowMapService
{
public:
    bool AreShadowsEnabled() const override { return true; }
    bool UseSoftShadows() const override { return false; }
    bool SupportsScreenSpaceCollection() const override { return false; }
    ThreadSharedObject* StartShadowMapJob(Camera&, CullingOutput*, const VisibleLight& light, const Vector3f&,
                                          const Vector3f&) override
    {
        jobs.push_back(light.light);
        return nullptr;
    }
    bool RenderShadowMap(ThreadSharedObject*, const VisibleLight&, CachedShadowMap& out) override
    {
        ++renders;
        out.shadowMap = nextMap;
        nextMap = nullptr;
        return out.shadowMap != nullptr;
    }
    void SetCascadeParams(const CachedShadowMap&) override {}
    RenderTexture* CollectShadows(Camera&, const VisibleLight&, const CachedShadowMap&) override { return nullptr; }

    // A job the device's ReleaseAsyncCommandArg frees.
    ThreadSharedObject* MakeJob()
    {
        void* memory = MemoryAllocate(sizeof(TestJob), kMemTempJobAlloc, alignof(TestJob), __FILE__, __LINE__);
        return new (memory) TestJob();
    }

    std::vector<const Light*> jobs;
    RenderTexture* nextMap = nullptr;
    int renders = 0;

private:
    class TestJob : public ThreadSharedObject
    {
    };
};
