// Skin matrices from an Animator's global skeleton pose, for skinned meshes
// whose bones are no transforms: the skinning code's pose hook, installed by
// the animation module while it is registered. Runs on a skinning worker or
// the main thread; reads the Animator through the module's Animator queries.
#pragma once

// userData is a SkeletonPoseJob (SkinningHooks.h) that this call owns: it
// writes boneCount matrices relative to the root node (times the bind poses
// when mesh data is held), then releases the mesh data and frees the job.
// Without a pose: one error and identity matrices.
void ComputeAnimatorSkinMatrices(void* userData);
