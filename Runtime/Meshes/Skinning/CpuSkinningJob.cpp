/*
 * Deforms a mesh's vertices on the CPU with blend shapes, bone matrices or both, and writes them
 * to an output buffer. Create lays out the job, its matrices and its blend weights in one block;
 * the caller fills them in, and Run executes the job and then frees it. Execute waits for the
 * skeleton's fence, checks the layout, blends into a temporary copy if there are shapes, then
 * skins or copies the result to the output. Shape and bone indices are checked before use, with a
 * slower strided path for vertices the packed kernels can't take.
 */
#include "Runtime/Meshes/Skinning/CpuSkinningJob.h"

#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/GfxDevice/simd/VertexKernels.h"
#include "Runtime/Meshes/Mesh/MeshBlendShapes.h"
#include "Runtime/Meshes/Mesh/SharedMeshData.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

namespace
{
constexpr std::size_t kSkinJobAlign = 64;
// Rounds the job's size up to a multiple of 16, so 100 would become 112. With the block aligned to
// 64, the matrices behind it start on a 16-byte boundary.
constexpr std::size_t kSkinJobHeader = (sizeof(CpuSkinningJob) + 15) / 16 * 16;
// Channel weights and frame shares at or below this are treated as off.
constexpr float kSkinBlendWeightEpsilon = 0.0001f;

// Goes through memcpy because strides and offsets come from the mesh and need not suit float
// alignment.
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

// Adds one frame's deltas times share (limited to 1) to the vertices.
void ApplyBlendShapeFrame(const CpuSkinningJob& job, const BlendShapeData& data, std::size_t frame, float share,
                          std::uint8_t* vertices)
{
    // Written as a negated comparison so that NaN is rejected along with small and negative
    // shares. The frame is tested against shapes because the caller checked it against
    // fullWeights, a separate array.
    if (!(share > kSkinBlendWeightEpsilon) || frame >= data.shapes.size())
        return;
    share = std::min(share, 1.0f);
    const MeshBlendShape& shape = data.shapes[frame];
    const std::size_t end = std::size_t(shape.firstVertex) + shape.vertexCount;
    // A frame whose range runs past the delta array is dropped whole, not applied in part.
    if (end > data.vertices.size())
        return;
    const bool normals = job.hasNormals && shape.hasNormals;
    // Tangents need normals here too, in line with SkinLayoutGroup.
    const bool tangents = normals && job.hasTangents && shape.hasTangents;
    for (std::size_t i = shape.firstVertex; i < end; ++i)
    {
        const BlendShapeVertex& delta = data.vertices[i];
        // Shape data comes from files: a target past the vertices is skipped.
        if (delta.index >= std::uint32_t(job.vertexCount))
            continue;
        std::uint8_t* vertex = vertices + std::size_t(delta.index) * std::size_t(job.inputStride);
        // The position sits at the start of the vertex. Deltas add to what is there, so several
        // frames and channels accumulate.
        AddSkinVector(vertex, delta.vertex, share);
        if (normals)
            AddSkinVector(vertex + job.normalOffset, delta.normal, share);
        if (tangents)
            AddSkinVector(vertex + job.tangentOffset, delta.tangent, share);
    }
}

// Position as a point, normal and tangent (xyz) as vectors; every other byte
// of the vertex stays as it is.
void TransformSkinVertex(const Matrix4x4f& m, const CpuSkinningJob& job, std::uint8_t* vertex)
{
    StoreSkinVector(vertex, m.MultiplyPoint3(LoadSkinVector(vertex)));
    if (job.hasNormals)
        StoreSkinVector(vertex + job.normalOffset, m.MultiplyVector3(LoadSkinVector(vertex + job.normalOffset)));
    if (job.hasTangents)
        StoreSkinVector(vertex + job.tangentOffset, m.MultiplyVector3(LoadSkinVector(vertex + job.tangentOffset)));
}

// 0 P, 1 PN, 2 PNT: normals decide; tangents count only beside normals.
int SkinLayoutGroup(const CpuSkinningJob& job)
{
    if (!job.hasNormals)
        return 0;
    return job.hasTangents ? 2 : 1;
}

// Picks the kernel row: 2 for four bones, 1 for two, and 0 for any other count, which is treated
// as one bone. SkinBoneIndicesInRange branches the same way, and the two must agree on the
// influence type.
int SkinBoneRow(const CpuSkinningJob& job)
{
    return job.bonesPerVertex == 4 ? 2 : job.bonesPerVertex == 2 ? 1 : 0;
}

// The packed kernels take P (12), PN (24) and PNT (40) vertices with the
// same stride in and out, and no tangents without normals.
bool PackedSkinKernelsTake(const CpuSkinningJob& job)
{
    if (job.inputStride != job.outputStride || (job.hasTangents && !job.hasNormals))
        return false;
    switch (SkinLayoutGroup(job))
    {
    // The strides are sums of the parts: 12 for the position, 12 more for the normal, and 16 for a
    // four-float tangent, giving 40.
    case 0: return job.inputStride == 12;
    case 1: return job.inputStride == 24 && job.normalOffset == 12;
    default: return job.inputStride == 40 && job.normalOffset == 12 && job.tangentOffset == 24;
    }
}

// Influences come from mesh data: the packed kernels read matrices unchecked.
bool SkinBoneIndicesInRange(const CpuSkinningJob& job)
{
    const auto inRange = [&](std::int32_t index) { return index >= 0 && index < job.boneCount; };
    const std::size_t count = std::size_t(job.vertexCount);
    if (job.bonesPerVertex == 4)
    {
        const auto* in = static_cast<const BoneInfluence*>(job.boneInfluences);
        for (std::size_t v = 0; v < count; ++v)
            if (!inRange(in[v].boneIndex[0]) || !inRange(in[v].boneIndex[1]) || !inRange(in[v].boneIndex[2]) ||
                !inRange(in[v].boneIndex[3]))
                return false;
    }
    else if (job.bonesPerVertex == 2)
    {
        const auto* in = static_cast<const BoneInfluence2*>(job.boneInfluences);
        for (std::size_t v = 0; v < count; ++v)
            if (!inRange(in[v].boneIndex[0]) || !inRange(in[v].boneIndex[1]))
                return false;
    }
    else
    {
        const auto* in = static_cast<const std::int32_t*>(job.boneInfluences);
        for (std::size_t v = 0; v < count; ++v)
            if (!inRange(in[v]))
                return false;
    }
    return true;
}

void SkinJobVertices(const CpuSkinningJob& job, const std::uint8_t* source, std::uint8_t* output)
{
    // Three layouts per bone row: four bones with normals but no tangents give 3 * 2 + 1 = 7,
    // which is SkinVertices4PN. Both tables are indexed by this number, so their order must match.
    const int kernel = 3 * SkinBoneRow(job) + SkinLayoutGroup(job);
    // The cheap layout test runs first, the scan over every influence second. One bad index sends
    // the whole mesh down the strided path, which is told the bone count.
    if (PackedSkinKernelsTake(job) && SkinBoneIndicesInRange(job))
    {
        static const SkinVerticesFunc kPackedKernels[9] = {
            SkinVertices1P, SkinVertices1PN, SkinVertices1PNT, SkinVertices2P, SkinVertices2PN,
            SkinVertices2PNT, SkinVertices4P, SkinVertices4PN, SkinVertices4PNT,
        };
        const std::size_t bytes = std::size_t(job.vertexCount) * std::size_t(job.inputStride);
        kPackedKernels[kernel](job.skinMatrices, source, source + bytes, job.boneInfluences, output);
        return;
    }
    SkinVertexLayout layout;
    layout.sourceStride = std::size_t(job.inputStride);
    layout.destinationStride = std::size_t(job.outputStride);
    layout.normalOffset = std::size_t(job.normalOffset);
    layout.tangentOffset = std::size_t(job.tangentOffset);
    layout.boneCount = job.boneCount;
    StridedSkinKernelTable[kernel](job.skinMatrices, source, job.boneInfluences, output,
                                   std::size_t(job.vertexCount), layout);
}

// Strides within the kernels' limit, and the normal and tangent inside both.
bool SkinJobLayoutFits(const CpuSkinningJob& job)
{
    // Offsets are tested against the smaller stride because they apply to both the input and the
    // output vertex. The sums are 64-bit, so a huge offset can't wrap.
    const std::int64_t smaller = std::min(job.inputStride, job.outputStride);
    const std::int64_t larger = std::max(job.inputStride, job.outputStride);
    if (smaller < 12 || larger > std::int64_t(kSkinVertexMaxStride))
        return false;
    if (job.hasNormals && (job.normalOffset < 0 || std::int64_t(job.normalOffset) + 12 > smaller))
        return false;
    // A tangent takes 16 bytes, not 12: its fourth float isn't transformed but has to lie inside
    // the vertex.
    if (job.hasTangents && (job.tangentOffset < 0 || std::int64_t(job.tangentOffset) + 16 > smaller))
        return false;
    return true;
}
} // namespace

// The destination needs vertexCount * inputStride bytes and must not overlap the source. Offsets
// and strides are not tested here; Execute does that before calling.
void ApplyBlendShapes(const CpuSkinningJob& job, void* destination)
{
    std::uint8_t* vertices = static_cast<std::uint8_t*>(destination);
    std::memcpy(vertices, job.source, std::size_t(job.vertexCount) * std::size_t(job.inputStride));
    if (job.blendShapeData == nullptr || job.blendWeights == nullptr)
        return;
    const BlendShapeData& data = *job.blendShapeData;
    // Uses the smaller of the job's weight count and the mesh's channel count, so neither array is
    // read past its end.
    const std::size_t channels = std::min(std::size_t(std::max(job.blendShapeCount, 0)), data.channels.size());
    const float* full = data.fullWeights.data();
    for (std::size_t c = 0; c < channels; ++c)
    {
        const float weight = job.blendWeights[c];
        if (!(weight > kSkinBlendWeightEpsilon))
            continue;
        const MeshBlendShapeChannel& channel = data.channels[c];
        if (channel.frameIndex < 0 || channel.frameCount <= 0 ||
            std::size_t(channel.frameIndex) + std::size_t(channel.frameCount) > data.fullWeights.size())
            continue;
        const std::size_t first = std::size_t(channel.frameIndex);
        const std::size_t frames = std::size_t(channel.frameCount);
        // Below the first frame, or with a single frame, that frame is scaled alone: at full
        // weight 50, a weight of 25 applies half of it. With one frame, 75 gives 1.5, which
        // ApplyBlendShapeFrame limits to 1.
        if (weight < full[first] || frames == 1)
        {
            ApplyBlendShapeFrame(job, data, first, weight / full[first], vertices);
            continue;
        }
        // The segment: the last k whose frames first + 1 .. first + k all
        // lie below the weight; past the last frame t exceeds 1, which
        // applies the last frame fully and the one before not at all.
        std::size_t k = 0;
        // For full weights 30, 60 and 100 and a weight of 80, k stops at 1. The span is then 40
        // and t is 0.5, so the last two frames are applied half each. At 120, t is 1.5 and the
        // other share is -0.5, which is skipped.
        while (k + 2 < frames && full[first + k + 1] < weight)
            ++k;
        const float span = full[first + k + 1] - full[first + k];
        // Two frames with the same full weight would divide by zero; t = 1 picks the later one.
        const float t = span > 0.0f ? (weight - full[first + k]) / span : 1.0f;
        ApplyBlendShapeFrame(job, data, first + k, 1.0f - t, vertices);
        ApplyBlendShapeFrame(job, data, first + k + 1, t, vertices);
    }
}

// Returns null for negative counts. The matrices and weights live inside the job's own block, so
// they must not be freed separately and are gone once Destroy has run.
CpuSkinningJob* CpuSkinningJob::Create(int boneCount, int blendShapeCount)
{
    if (boneCount < 0 || blendShapeCount < 0)
        return nullptr;
    // With neither bones nor shapes, room is kept for one matrix, which Execute reads as the
    // cloth's root scale.
    const std::size_t matrices = (boneCount == 0 && blendShapeCount == 0) ? 1 : std::size_t(boneCount);
    const std::size_t size =
        kSkinJobHeader + matrices * sizeof(Matrix4x4f) + std::size_t(blendShapeCount) * sizeof(float);
    void* block = MemoryAllocate(size, kMemTempJobAlloc, kSkinJobAlign, "", __LINE__);
    // Zeroing gives the arrays useful defaults: weights of 0 are off, and a matrix whose last
    // element is 0 counts as not set in Execute.
    std::memset(block, 0, size);
    CpuSkinningJob* job = new (block) CpuSkinningJob();
    std::uint8_t* bytes = static_cast<std::uint8_t*>(block);
    job->skinMatrices = reinterpret_cast<Matrix4x4f*>(bytes + kSkinJobHeader);
    job->blendWeights = reinterpret_cast<float*>(bytes + kSkinJobHeader + matrices * sizeof(Matrix4x4f));
    return job;
}

void CpuSkinningJob::Destroy(CpuSkinningJob* job)
{
    if (job == nullptr)
        return;
    // Waits before freeing, because the matrices in this block may still be in use until the fence
    // is done. This also covers a job that is destroyed without being run.
    SyncFence(job->skeletonFence);
    if (job->meshData != nullptr)
        job->meshData->Release(kMemVertexData);
    // The job was built with placement new, so its destructor is called by hand before the raw
    // block goes back under the label it was allocated with.
    job->~CpuSkinningJob();
    MemoryFree(job, kMemTempJobAlloc);
}

// Entry point for a scheduled job. It takes ownership of data, so the pointer is invalid on
// return.
void CpuSkinningJob::Run(void* data)
{
    CpuSkinningJob* job = static_cast<CpuSkinningJob*>(data);
    // Mapped vertex memory, when present, replaces any output pointer set earlier.
    if (job->mapped.vertexData != nullptr)
        job->output = job->mapped.vertexData;
    Execute(*job);
    Destroy(job);
}

// Does the work without freeing the job. If the checks fail, it returns silently and the output
// keeps its old contents.
void CpuSkinningJob::Execute(CpuSkinningJob& job)
{
    SyncFence(job.skeletonFence);
    // The size test applies to mapped memory, whose length is known; for a plain output pointer
    // the caller must provide outputStride * vertexCount bytes.
    const bool fits = job.output != nullptr && job.source != nullptr && job.vertexCount > 0 &&
                      SkinJobLayoutFits(job) &&
                      (job.mapped.vertexData == nullptr ||
                       std::size_t(job.mapped.vertexBytes) >=
                           std::size_t(job.outputStride) * std::size_t(job.vertexCount));
    if (!fits)
        return;
    const std::size_t count = std::size_t(job.vertexCount);
    const std::size_t inputBytes = count * std::size_t(job.inputStride);
    const std::size_t outputBytes = count * std::size_t(job.outputStride);
    std::uint8_t* output = static_cast<std::uint8_t*>(job.output);
    const bool hasBones = job.boneCount > 0 && job.boneInfluences != nullptr;
    const bool hasShapes = job.blendShapeCount > 0 && job.blendShapeData != nullptr;
    const std::uint8_t* source = static_cast<const std::uint8_t*>(job.source);

    // Copies vertex by vertex when the strides differ.
    const auto copyVertices = [&](const std::uint8_t* from) {
        if (job.inputStride == job.outputStride)
        {
            std::memcpy(output, from, std::min(inputBytes, outputBytes));
            return;
        }
        // Copies the part both vertices share: going from stride 40 to 48 moves 40 bytes and
        // leaves the last 8 of each output vertex as they were.
        const std::size_t bytes = std::size_t(std::min(job.inputStride, job.outputStride));
        for (std::size_t v = 0; v < count; ++v)
            std::memcpy(output + v * std::size_t(job.outputStride), from + v * std::size_t(job.inputStride), bytes);
    };

    if (!hasBones && !hasShapes)
    {
        copyVertices(source);
        // Cloth without bones: the record's one matrix is the root's scale.
        if (job.boneCount == 0 && job.blendShapeCount == 0 && job.skinMatrices != nullptr &&
            job.skinMatrices[0].m_Data[15] != 0.0f)
        {
            // Transforms the copy in place, so the source mesh stays unscaled.
            for (std::size_t v = 0; v < count; ++v)
                TransformSkinVertex(job.skinMatrices[0], job, output + v * std::size_t(job.outputStride));
        }
        return;
    }

    std::uint8_t* blended = nullptr;
    if (hasShapes)
    {
        // The source is read-only, so shapes are blended into a scratch copy. It keeps the input
        // stride, which lets skinning treat it just like the original.
        blended = static_cast<std::uint8_t*>(MemoryAllocate(inputBytes, kMemTempAlloc, 16, "", __LINE__));
        ApplyBlendShapes(job, blended);
        source = blended;
    }
    if (hasBones)
        SkinJobVertices(job, source, output);
    else
        copyVertices(blended);
    if (blended != nullptr)
        MemoryFree(blended, kMemTempAlloc);
}

// Free-function forms of Create, Destroy and Run. An info that went to DeformSkinnedMesh is
// already freed and must not be passed to FreeSkinDeformInfo as well.
CpuSkinningJob* AllocateSkinDeformInfo(int boneCount, int blendShapeCount)
{
    return CpuSkinningJob::Create(boneCount, blendShapeCount);
}

void FreeSkinDeformInfo(CpuSkinningJob* info)
{
    CpuSkinningJob::Destroy(info);
}

void DeformSkinnedMesh(void* info)
{
    CpuSkinningJob::Run(info);
}
