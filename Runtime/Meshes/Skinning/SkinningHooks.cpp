/*
 * Keeps the pointers that other modules register for skinning and hands them out through the
 * getters, null until set, and frees the pose records given to the animation hook.
 */
#include "Runtime/Meshes/Skinning/SkinningHooks.h"

#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Meshes/Mesh/SharedMeshData.h"

#include <atomic>

namespace
{
// Read by job workers while the main thread may register or clear it.
std::atomic<JobFunction> s_SkeletonPoseHook{nullptr};
// Plain pointers, unlike the atomic above: they must not be set while another thread reads them.
const SkinningAnimationInterface* s_SkinningAnimation = nullptr;
const SkinningClothInterface* s_SkinningCloth = nullptr;
SkinnedRendererLookup s_SkinnedRendererLookup = nullptr;
} // namespace

JobFunction GetSkeletonPoseHook()
{
    return s_SkeletonPoseHook.load(std::memory_order_acquire);
}

void SetSkeletonPoseHook(JobFunction hook)
{
    // Pairs with the acquire load in the getter: a worker that sees the hook also sees what was
    // written before it was stored.
    s_SkeletonPoseHook.store(hook, std::memory_order_release);
}

void FreeSkeletonPoseJob(SkeletonPoseJob* job)
{
    if (job == nullptr)
        return;
    // Released first, since the pointer lives in the record freed next.
    if (job->meshData != nullptr)
        job->meshData->Release(kMemVertexData);
    MemoryFree(job, kMemTempJobAlloc);
}

const SkinningAnimationInterface* GetSkinningAnimationInterface()
{
    return s_SkinningAnimation;
}

void SetSkinningAnimationInterface(const SkinningAnimationInterface* animation)
{
    s_SkinningAnimation = animation;
}

const SkinningClothInterface* GetSkinningClothInterface()
{
    return s_SkinningCloth;
}

void SetSkinningClothInterface(const SkinningClothInterface* cloth)
{
    s_SkinningCloth = cloth;
}

SkinnedRendererLookup GetSkinnedRendererLookup()
{
    return s_SkinnedRendererLookup;
}

void SetSkinnedRendererLookup(SkinnedRendererLookup lookup)
{
    s_SkinnedRendererLookup = lookup;
}
