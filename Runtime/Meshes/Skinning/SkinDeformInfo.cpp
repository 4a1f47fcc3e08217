/*
 * Deforms one renderer's vertices on the CPU: DeformSkinnedMesh adds the blend-shape deltas first,
 * then applies the weighted bone matrices, and writes to the mapped memory or the record's own
 * output. AllocateSkinDeformInfo lays out the block, which has to be filled in before the job
 * runs. With bones present, the shapes go into a temporary copy that becomes the source for a
 * packed kernel or for SkinVerticesGeneric. Each way out of the job ends in FreeSkinDeformInfo, so
 * the record is gone once DeformSkinnedMesh returns.
 */
#include "Runtime/Meshes/Skinning/SkinDeformInfo.h"

#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/GfxDevice/simd/VertexKernels.h"
#include "Runtime/Meshes/Mesh/MeshBlendShapes.h"
#include "Runtime/Meshes/Mesh/SharedMeshData.h"

#include <cstddef>
#include <cstring>
#include <new>

namespace
{
constexpr std::size_t kSkinInfoAlign = 64;
// Rounded up to a multiple of 16 so that the matrices behind the record start on a 16-byte
// boundary; a record of 200 bytes would give 215 / 16 * 16 = 208.
constexpr std::size_t kSkinInfoHeader = (sizeof(SkinDeformInfo) + 15) / 16 * 16;
// Weights at or below this are treated as off.
constexpr float kSkinBlendWeightEpsilon = 0.0001f;

// Copies bytes instead of casting the pointer, because an attribute can sit at any byte offset and
// a cast would break the alignment and aliasing rules.
Vector3f LoadSkinVector(const std::uint8_t* bytes)
{
    Vector3f v;
    std::memcpy(&v, bytes, sizeof(v));
    return v;
}

void StoreSkinVector(std::uint8_t* bytes, const Vector3f& v)
{
    std::memcpy(bytes, &v, sizeof(v));
}

void AddSkinVector(std::uint8_t* bytes, const Vector3f& delta, float scale)
{
    StoreSkinVector(bytes, LoadSkinVector(bytes) + delta * scale);
}

// Adds one shape's deltas, scaled, to the vertices.
void ApplyBlendShapeFrame(const SkinDeformInfo& info, const BlendShapeData& data, std::size_t shapeIndex,
                          float scale, std::uint8_t* vertices)
{
    if (shapeIndex >= data.shapes.size() || scale == 0.0f)
        return;
    const MeshBlendShape& shape = data.shapes[shapeIndex];
    // The range is checked as a whole before a vertex is changed, so a shape that runs past the
    // delta array adds nothing instead of a part of its deltas.
    const std::size_t end = std::size_t(shape.firstVertex) + shape.vertexCount;
    if (end > data.vertices.size())
        return;
    // An attribute's deltas apply only if both the vertex layout and the shape have it; otherwise
    // the offset or the delta would be meaningless.
    const bool normals = info.hasNormals && shape.hasNormals;
    const bool tangents = info.hasTangents && shape.hasTangents;
    for (std::size_t i = shape.firstVertex; i < end; ++i)
    {
        const BlendShapeVertex& delta = data.vertices[i];
        if (delta.index >= std::uint32_t(info.vertexCount))
            continue;
        // Deltas are sparse and each names its target vertex: index 5 with a 40-byte stride lands
        // at byte 200.
        std::uint8_t* vertex = vertices + std::size_t(delta.index) * std::size_t(info.inputStride);
        AddSkinVector(vertex, delta.vertex, scale);
        if (normals)
            AddSkinVector(vertex + info.normalOffset, delta.normal, scale);
        if (tangents)
            AddSkinVector(vertex + info.tangentOffset, delta.tangent, scale);
    }
}

// Each channel's weight picks its frames by their full weights: below the
// first frame that frame is scaled, between two frames they are blended,
// past the last the last is scaled on.
void ApplySkinBlendShapes(const SkinDeformInfo& info, std::uint8_t* vertices)
{
    const BlendShapeData& data = *info.blendShapeData;
    // The weight array holds just blendShapeCount floats and may be shorter than the mesh's
    // channel list; channels past it count as off.
    const int channels = std::min<int>(info.blendShapeCount, int(data.channels.size()));
    for (int c = 0; c < channels; ++c)
    {
        const float weight = info.blendWeights[c];
        if (weight <= kSkinBlendWeightEpsilon && weight >= -kSkinBlendWeightEpsilon)
            continue;
        const MeshBlendShapeChannel& channel = data.channels[std::size_t(c)];
        if (channel.frameIndex < 0 || channel.frameCount <= 0 ||
            std::size_t(channel.frameIndex) + std::size_t(channel.frameCount) > data.fullWeights.size())
            continue;
        const std::size_t first = std::size_t(channel.frameIndex);
        const std::size_t last = first + std::size_t(channel.frameCount) - 1;
        const float* full = data.fullWeights.data();
        // A channel with a single frame is settled here for every weight. With a full weight of
        // 100, a weight of 25 scales the frame by 0.25, 150 by 1.5, and a negative weight
        // subtracts it. A full weight of 0 cannot be divided by, so that frame is left out.
        if (weight <= full[first] || first == last)
        {
            if (full[first] != 0.0f)
                ApplyBlendShapeFrame(info, data, first, weight / full[first], vertices);
            continue;
        }
        if (weight >= full[last])
        {
            if (full[last] != 0.0f)
                ApplyBlendShapeFrame(info, data, last, weight / full[last], vertices);
            continue;
        }
        // Relies on ascending full weights; the bound k + 1 < last keeps k + 1 inside the channel.
        // For frames at 30, 60 and 100 and a weight of 80, k stops at 1, t is 20 / 40 = 0.5, and
        // frames 1 and 2 each add half.
        std::size_t k = first;
        while (k + 1 < last && weight > full[k + 1])
            ++k;
        const float span = full[k + 1] - full[k];
        const float t = span > 0.0f ? (weight - full[k]) / span : 1.0f;
        ApplyBlendShapeFrame(info, data, k, 1.0f - t, vertices);
        ApplyBlendShapeFrame(info, data, k + 1, t, vertices);
    }
}

// Position as a point, normal and tangent (xyz) as vectors; every other byte
// of the vertex stays as it is.
void TransformSkinVertex(const Matrix4x4f& m, const SkinDeformInfo& info, std::uint8_t* vertex)
{
    StoreSkinVector(vertex, m.MultiplyPoint3(LoadSkinVector(vertex)));
    if (info.hasNormals)
        StoreSkinVector(vertex + info.normalOffset, m.MultiplyVector3(LoadSkinVector(vertex + info.normalOffset)));
    if (info.hasTangents)
        StoreSkinVector(vertex + info.tangentOffset, m.MultiplyVector3(LoadSkinVector(vertex + info.tangentOffset)));
}

// Any layout with the position first: the vertex is copied, then its
// position, normal and tangent are replaced by the blend of its bones.
void SkinVerticesGeneric(const SkinDeformInfo& info, const std::uint8_t* source, std::uint8_t* output)
{
    const std::size_t inStride = std::size_t(info.inputStride);
    const std::size_t outStride = std::size_t(info.outputStride);
    const std::size_t copyBytes = std::min(inStride, outStride);
    for (int v = 0; v < info.vertexCount; ++v)
    {
        // Holds the widest stride that DeformSkinnedMesh lets through, 256 bytes. The local copy
        // carries the other attributes along and leaves the source unchanged.
        std::uint8_t vertex[256];
        std::memcpy(vertex, source + std::size_t(v) * inStride, copyBytes);
        Matrix4x4f blended;
        std::memset(blended.m_Data, 0, sizeof(blended.m_Data));
        int bones[4] = {0, 0, 0, 0};
        float weights[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        int count = 1;
        // boneInfluences is untyped, and bonesPerVertex alone decides how it is read: four or two
        // index and weight pairs per vertex, or a bare 32-bit bone index with an implied weight of
        // 1.
        if (info.bonesPerVertex == 4)
        {
            const BoneInfluence& in = static_cast<const BoneInfluence*>(info.boneInfluences)[v];
            count = 4;
            for (int j = 0; j < 4; ++j)
            {
                bones[j] = in.boneIndex[j];
                weights[j] = in.weight[j];
            }
        }
        else if (info.bonesPerVertex == 2)
        {
            const BoneInfluence2& in = static_cast<const BoneInfluence2*>(info.boneInfluences)[v];
            count = 2;
            for (int j = 0; j < 2; ++j)
            {
                bones[j] = in.boneIndex[j];
                weights[j] = in.weight[j];
            }
        }
        else
        {
            bones[0] = static_cast<const std::int32_t*>(info.boneInfluences)[v];
            weights[0] = 1.0f;
        }
        // Blending the matrices first means one transform per vertex: weights 0.75 and 0.25 give
        // 0.75 * A + 0.25 * B. The weights are used as they are, so they must add up to 1 for a
        // true average.
        for (int j = 0; j < count; ++j)
        {
            const Matrix4x4f& bone = info.skinMatrices[bones[j]];
            for (int e = 0; e < 16; ++e)
                blended.m_Data[e] += bone.m_Data[e] * weights[j];
        }
        TransformSkinVertex(blended, info, vertex);
        std::memcpy(output + std::size_t(v) * outStride, vertex, copyBytes);
    }
}

// Null sends the caller to SkinVerticesGeneric. The kernels are chosen only for tightly packed
// vertices: 12 bytes with the position alone, 24 with a normal, 40 with a tangent as well, which
// takes the 16 bytes from offset 24.
SkinVerticesFunc PickSkinKernel(const SkinDeformInfo& info)
{
    if (info.inputStride != info.outputStride)
        return nullptr;
    int group = -1;
    if (!info.hasNormals && !info.hasTangents && info.inputStride == 12)
        group = 0;
    else if (info.hasNormals && !info.hasTangents && info.inputStride == 24 && info.normalOffset == 12)
        group = 1;
    else if (info.hasNormals && info.hasTangents && info.inputStride == 40 && info.normalOffset == 12 &&
             info.tangentOffset == 24)
        group = 2;
    if (group < 0)
        return nullptr;
    static const SkinVerticesFunc kKernels[3][3] = {
        {SkinVertices1P, SkinVertices1PN, SkinVertices1PNT},
        {SkinVertices2P, SkinVertices2PN, SkinVertices2PNT},
        {SkinVertices4P, SkinVertices4PN, SkinVertices4PNT},
    };
    // Rows follow the bone count and columns the attribute group, so four bones with position and
    // normal give kKernels[2][1], SkinVertices4PN.
    const int row = info.bonesPerVertex == 4 ? 2 : info.bonesPerVertex == 2 ? 1 : 0;
    return kKernels[row][group];
}
} // namespace

SkinDeformInfo* AllocateSkinDeformInfo(int boneCount, int blendShapeCount)
{
    if (boneCount < 0 || blendShapeCount < 0)
        return nullptr;
    const std::size_t matrices = (boneCount == 0 && blendShapeCount == 0) ? 1 : std::size_t(boneCount);
    const std::size_t size =
        kSkinInfoHeader + matrices * sizeof(Matrix4x4f) + std::size_t(blendShapeCount) * sizeof(float);
    void* block = MemoryAllocate(size, kMemTempJobAlloc, kSkinInfoAlign, "", __LINE__);
    // The constructor below sets only the record's own members; this zeroing is what gives the
    // matrices and weights behind it a defined start value.
    std::memset(block, 0, size);
    SkinDeformInfo* info = new (block) SkinDeformInfo();
    std::uint8_t* bytes = static_cast<std::uint8_t*>(block);
    info->skinMatrices = reinterpret_cast<Matrix4x4f*>(bytes + kSkinInfoHeader);
    info->blendWeights = reinterpret_cast<float*>(bytes + kSkinInfoHeader + matrices * sizeof(Matrix4x4f));
    return info;
}

void FreeSkinDeformInfo(SkinDeformInfo* info)
{
    if (info == nullptr)
        return;
    // The pose job may still be writing matrices into this block, so the wait has to come before
    // the release and the free.
    SyncFence(info->skeletonFence);
    if (info->meshData != nullptr)
        info->meshData->Release(kMemVertexData);
    info->~SkinDeformInfo();
    MemoryFree(info, kMemTempJobAlloc);
}

void DeformSkinnedMesh(void* data)
{
    SkinDeformInfo& info = *static_cast<SkinDeformInfo*>(data);
    if (info.mapped.vertexData != nullptr)
        info.output = info.mapped.vertexData;
    SyncFence(info.skeletonFence);
    // Every path needs the 12 position bytes, and 256 is the size of the local vertex in
    // SkinVerticesGeneric. A mapped buffer must hold all the output: 1000 vertices at stride 40
    // need 40000 bytes.
    const bool fits = info.output != nullptr && info.source != nullptr && info.vertexCount > 0 &&
                      info.inputStride >= 12 && info.outputStride >= 12 && info.inputStride <= 256 &&
                      info.outputStride <= 256 &&
                      (info.mapped.vertexData == nullptr ||
                       std::size_t(info.mapped.vertexBytes) >=
                           std::size_t(info.outputStride) * std::size_t(info.vertexCount));
    if (!fits)
    {
        FreeSkinDeformInfo(&info);
        return;
    }
    const std::size_t inputBytes = std::size_t(info.vertexCount) * std::size_t(info.inputStride);
    std::uint8_t* output = static_cast<std::uint8_t*>(info.output);
    const bool hasBones = info.boneCount > 0 && info.boneInfluences != nullptr;
    const bool hasShapes = info.blendShapeCount > 0 && info.blendShapeData != nullptr;
    const std::uint8_t* source = static_cast<const std::uint8_t*>(info.source);

    if (!hasBones && !hasShapes)
    {
        const std::size_t outputBytes = std::size_t(info.vertexCount) * std::size_t(info.outputStride);
        std::memcpy(output, source, std::min(inputBytes, outputBytes));
        // Cloth without bones: the record's one matrix is the root's scale.
        if (info.boneCount == 0 && info.blendShapeCount == 0 && info.skinMatrices != nullptr &&
            info.skinMatrices[0].m_Data[15] != 0.0f)
        {
            // Element 15 stays 0 in a zeroed record, which then keeps the plain copy; a matrix
            // built from the identity has 1 there and is applied in place.
            for (int v = 0; v < info.vertexCount; ++v)
                TransformSkinVertex(info.skinMatrices[0], info, output + std::size_t(v) * info.outputStride);
        }
        FreeSkinDeformInfo(&info);
        return;
    }

    std::uint8_t* blended = nullptr;
    if (hasShapes)
    {
        if (hasBones)
        {
            // The source is shared mesh data, so the deltas go into a private copy. It must
            // outlive the skinning call, which reads from it through source.
            blended = static_cast<std::uint8_t*>(MemoryAllocate(inputBytes, kMemTempAlloc, 16, "", __LINE__));
            std::memcpy(blended, source, inputBytes);
            ApplySkinBlendShapes(info, blended);
            source = blended;
        }
        else
        {
            // Without bones the output itself is the blended copy.
            std::memcpy(output, source, std::min(inputBytes, std::size_t(info.vertexCount) * info.outputStride));
            // The deltas are placed by inputStride, so they fit the output only when both strides
            // agree.
            if (info.inputStride == info.outputStride)
                ApplySkinBlendShapes(info, output);
        }
    }
    if (hasBones)
    {
        if (SkinVerticesFunc kernel = PickSkinKernel(info))
            kernel(info.skinMatrices, source, source + inputBytes, info.boneInfluences, output);
        else
            SkinVerticesGeneric(info, source, output);
    }
    if (blended != nullptr)
        MemoryFree(blended, kMemTempAlloc);
    FreeSkinDeformInfo(&info);
}
