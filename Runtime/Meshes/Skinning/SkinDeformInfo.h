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

struct SkinDeformInfo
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
};

// Zeroed record with room for boneCount matrices (one when both counts are
// 0) and blendShapeCount weights, under the job memory label.
SkinDeformInfo* AllocateSkinDeformInfo(int boneCount, int blendShapeCount);
// Waits for the skeleton fence, releases the mesh data, frees the block.
void FreeSkinDeformInfo(SkinDeformInfo* info);
// The job body (argument: SkinDeformInfo*): blend shapes, then bones; frees
// the record at the end.
void DeformSkinnedMesh(void* info);
