// A scripted occlusion runtime for culling tests: the visible objects it
// answers, which query job fails, and what the engine asked of it; and an
// occlusion source that makes object i of the data node i of the scene.
#pragma once

#include "Runtime/Camera/RendererScene/RendererScene.h"
#include "Runtime/Core/Callbacks/IUmbra.h"

#include <atomic>
#include <cstdint>
#include <vector>

struct FakeVisibility
{
    std::int32_t* objects = nullptr;
    int count = 0;
    std::vector<std::int32_t> own;
};

class ScriptedUmbra final : public IUmbra
{
public:
    std::vector<std::int32_t> visibleObjects;
    int failingJob = -1;
    int objectCount = 0;
    // Counted from the query jobs.
    std::atomic<int> jobsRun{0};
    int extraVisibilities = 0;
    int destroyedVisibilities = 0;
    // Shadow cullers: made, given back, prepared (with how many boxes) and
    // asked for casters; the last two from job workers.
    int createdCullers = 0;
    int destroyedCullers = 0;
    std::atomic<int> preparedCullers{0};
    std::atomic<int> preparedBoxes{0};
    std::atomic<int> casterRanges{0};

    static FakeVisibility* Of(UmbraVisibility* v) { return reinterpret_cast<FakeVisibility*>(v); }

    UmbraTome* LoadTome(const void*, std::size_t) override { return nullptr; }
    void UnloadTome(UmbraTome*) override {}
    std::size_t GetTomeSize(const UmbraTome*) override { return 0; }
    int GetObjectCount(const UmbraTome*) override { return objectCount; }
    std::int32_t GetObjectUserID(const UmbraTome*, int object) override { return object; }
    UmbraShadowCuller* CreateShadowCuller() override
    {
        ++createdCullers;
        return reinterpret_cast<UmbraShadowCuller*>(new int(0));
    }
    void DestroyShadowCuller(UmbraShadowCuller* culler) override
    {
        ++destroyedCullers;
        delete reinterpret_cast<int*>(culler);
    }
    const UmbraOcclusionBuffer* GetOcclusionBuffer(const UmbraVisibility*) override { return nullptr; }
    UmbraVisibility* CreateVisibility(const UmbraTome*, std::int32_t* indices, MemoryLabel) override
    {
        auto* visibility = new FakeVisibility();
        if (indices == nullptr)
        {
            ++extraVisibilities;
            visibility->own.resize(static_cast<std::size_t>(objectCount));
            indices = visibility->own.data();
        }
        visibility->objects = indices;
        return reinterpret_cast<UmbraVisibility*>(visibility);
    }
    void DestroyVisibility(UmbraVisibility* visibility, int, MemoryLabel) override
    {
        ++destroyedVisibilities;
        delete Of(visibility);
    }
    void SetPortalState(const UmbraTome*, std::uint32_t*, int, bool) override {}
    std::uint32_t* CreatePortalStates() override { return nullptr; }
    void CullLightsWithOcclusion(UmbraLightCullRange&) override {}
    // Keeps every caster of the range.
    int CullShadowCastersWithOcclusion(UmbraShadowCasterRange& range, int) override
    {
        ++casterRanges;
        return range.count;
    }
    // Job i answers every i-th visible object of the script.
    bool QueryPortalVisibility(UmbraVisibility* visibility, const CullingParameters&, const UmbraTome*,
                               const std::uint32_t*, std::int64_t, int job, int jobs) override
    {
        ++jobsRun;
        FakeVisibility& v = *Of(visibility);
        v.count = 0;
        for (std::size_t i = static_cast<std::size_t>(job); i < visibleObjects.size();
             i += static_cast<std::size_t>(jobs))
            v.objects[v.count++] = visibleObjects[i];
        return job == failingJob;
    }
    void CombineVisibilities(UmbraCameraResults& camera, const UmbraTome*, UmbraVisibility* const* all,
                             int count) override
    {
        FakeVisibility& first = *Of(all[0]);
        for (int v = 1; v < count; ++v)
            for (int i = 0; i < Of(all[v])->count; ++i)
                first.objects[first.count++] = Of(all[v])->objects[i];
        *camera.visibleCount = first.count;
    }
    void PrepareShadowCuller(UmbraShadowCuller*, const UmbraVisibility*, const CullingParameters&,
                             const float*, const float*, int boxCount) override
    {
        ++preparedCullers;
        preparedBoxes += boxCount;
    }
    void CullIndexList(const float*, const UmbraOcclusionBuffer*, UmbraIndexList&) override {}
    // Sphere i is visible when i is among the visible objects.
    void MarkVisible(const float*, const UmbraOcclusionBuffer*, int first, int end, std::uint8_t* flags,
                     std::uint8_t bit, bool clearInvisible) override
    {
        for (int i = first; i < end; ++i)
        {
            bool visible = false;
            for (std::int32_t object : visibleObjects)
                visible = visible || object == i;
            if (visible)
                flags[i] = static_cast<std::uint8_t>(flags[i] | bit);
            else if (clearInvisible)
                flags[i] = static_cast<std::uint8_t>(flags[i] & ~bit);
        }
    }
};

// Object i of the data is node i of the scene.
class IdentityOcclusionSource : public RendererSceneOcclusionSource
{
public:
    explicit IdentityOcclusionSource(int count) : m_Count(count) {}
    const void* GetOcclusionData() override { return data != nullptr ? data : this; }
    // The occlusion data handed out; the source itself when null.
    const void* data = nullptr;
    int GetStaticObjectCount(const void*) override { return m_Count; }
    SceneHandle GetObjectRendererHandle(const void*, int objectIndex) override { return objectIndex; }
    void* CreateGateStateBuffer(const void*) override { return nullptr; }
    void DestroyGateStateBuffer(void*) override {}

private:
    int m_Count;
};

