// The work record of one skinned renderer for one frame and the job body
// that deforms its vertices. A record, its skin matrices and its blend-shape
// weights share one 64-byte aligned block; the job frees it when it is done.
#pragma once

#include "Runtime/Base/Jobs/JobWaitHandle.h"
#include "Runtime/GfxDevice/Core/SkinningJobs.h"

#include <cstdint>

class Matrix4x4f;
class SharedMeshData;
class VertexBuffer;
struct BlendShapeData;

struct CpuSkinningJob
{
    // Filled by the device when it maps the output buffer for the job.
    SkinningJobOutput mapped;
    std::int32_t bonesPerVertex = 0;
    // Mesh::GetBoneInfluences (bonesPerVertex); null without bone skinning.
    const void* boneInfluences = nullptr;
    // Skin matrices; 0 = no bone skinning.
    std::int32_t boneCount = 0;
    const void* source = nullptr;
    // Where the vertices go when nothing was mapped.
    void* output = nullptr;
    std::int32_t inputStride = 0;
    std::int32_t outputStride = 0;
    std::int32_t normalOffset = 0;
    std::int32_t tangentOffset = 0;
    bool hasNormals = false;
    bool hasTangents = false;
    std::int32_t vertexCount = 0;
    Matrix4x4f* skinMatrices = nullptr;
    float* blendWeights = nullptr;
    std::int32_t blendShapeCount = 0;
    // Set only when weights were copied.
    const BlendShapeData* blendShapeData = nullptr;
    // The pose job that fills the skin matrices; the deformation waits for it.
    JobWaitHandle skeletonFence;
    bool onGPU = false;
    VertexBuffer* gpuInfluences = nullptr;
    // Held while a job reads the vertices; released with the record.
    SharedMeshData* meshData = nullptr;

    // Zeroed record with room for boneCount matrices (one when both counts
    // are 0) and blendShapeCount weights, under the job memory label; null
    // for a negative count.
    static CpuSkinningJob* Create(int boneCount, int blendShapeCount);
    // The job entry (argument: CpuSkinningJob*): the mapped output replaces
    // the output when set, then Execute, then Destroy.
    static void Run(void* job);
    // Blend shapes into a temporary copy, then bones: the packed vector
    // kernels when they take the layout and every bone index is in range,
    // else the strided kernels. A record whose layout does not fit its
    // strides, or whose mapped output is too small, writes nothing.
    static void Execute(CpuSkinningJob& job);
    // Null does nothing. Waits for the skeleton fence, releases the mesh
    // data, frees the block.
    static void Destroy(CpuSkinningJob* job);
};

// The record under the name the skinning update gives it.
using SkinDeformInfo = CpuSkinningJob;

// The skinning update's entry points: Create, Destroy and Run.
CpuSkinningJob* AllocateSkinDeformInfo(int boneCount, int blendShapeCount);
void FreeSkinDeformInfo(CpuSkinningJob* info);
void DeformSkinnedMesh(void* info);

// Copies the job's source vertices to destination (vertex count x input
// stride bytes) and adds each active channel's frame deltas, weighted.
// Shape vertices aimed past the vertex count are skipped.
void ApplyBlendShapes(const CpuSkinningJob& job, void* destination);
