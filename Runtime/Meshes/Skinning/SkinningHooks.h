// What skinning needs of the animation and physics modules, which sit above
// the meshes and register these when they start (and clear them when they
// are cleaned up). Unset hooks mean the module is absent.
#pragma once

#include "Runtime/Base/Jobs/JobScheduler.h"

#include <cstdint>

struct AABB;
class Object;
class SharedMeshData;
class SkinnedMeshRenderer;
namespace Orvix
{
class GameObject;
}
class Matrix4x4f;

// One pose read for one renderer; allocated 16-byte aligned under the job
// label by the renderer, freed by the pose hook.
struct SkeletonPoseJob
{
    Object* animator;
    const std::uint16_t* skeletonIndices;
    std::uint32_t rootSkeletonIndex;
    std::int32_t boneCount;
    // Held reference, or null: then the bind poses are not applied.
    SharedMeshData* meshData;
    Matrix4x4f* output;
};

// The animation module's pose job: writes boneCount matrices, releases the
// mesh data and frees the job (FreeSkeletonPoseJob).
JobFunction GetSkeletonPoseHook();
void SetSkeletonPoseHook(JobFunction hook);
void FreeSkeletonPoseJob(SkeletonPoseJob* job);

// The animation module's bone binding and the animator's job fence.
struct SkinningAnimationInterface
{
    // Maps each name hash to a skeleton node of the animator's avatar.
    bool (*bindBones)(Object* animator, const std::uint32_t* hashes, int count, std::uint16_t* out);
    // The fence pose readers depend on; they replace it with their own.
    JobWaitHandle* (*animatorFence)(Object* animator);
};
const SkinningAnimationInterface* GetSkinningAnimationInterface();
void SetSkinningAnimationInterface(const SkinningAnimationInterface* animation);

// The cloth library's side: the bounds of a cloth (the skinned vertices
// reach the cloth through the physics module, IPhysics::UpdateClothFromSkin).
struct SkinningClothInterface
{
    // World-space bounds of the cloth's particles.
    void (*getClothWorldBounds)(void* cloth, AABB& out);
};
const SkinningClothInterface* GetSkinningClothInterface();
void SetSkinningClothInterface(const SkinningClothInterface* cloth);

// The skinned mesh renderer on a GameObject, for cloth: the renderer
// component that owns the skinning state (not an engine class here)
// registers the answer; null while none is registered.
typedef SkinnedMeshRenderer* (*SkinnedRendererLookup)(Orvix::GameObject& gameObject);
SkinnedRendererLookup GetSkinnedRendererLookup();
void SetSkinnedRendererLookup(SkinnedRendererLookup lookup);
