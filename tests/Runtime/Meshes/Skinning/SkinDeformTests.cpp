// The work record and the deformation job on their own: hand-made records
// over packed vertices, compared with the skinning kernels.
#include "Runtime/Meshes/Skinning/CpuSkinningJob.h"

#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Meshes/Mesh/MeshBlendShapes.h"
#include "Runtime/Meshes/Mesh/SharedMeshData.h"
#include "tests/Runtime/Meshes/Skinning/SkinningTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Four bones of different kinds, two moves, a rotation with a move and a uniform scale, so that
// picking the wrong bone or weight changes the result.
std::vector<Matrix4x4f> HandMadeBones()
{
    Matrix4x4f rotated;
    rotated.SetIdentity();
    // 90 degrees about z, then moved.
    rotated[0] = 0.0f;
    // Elements are stored column by column: 1 is the y part of the x axis and 4 the x part of the
    // y axis, so x turns into +y and y into -x. Element 12 is the x translation.
    rotated[1] = 1.0f;
    rotated[4] = -1.0f;
    rotated[5] = 0.0f;
    rotated[12] = 3.0f;
    Matrix4x4f scaled;
    scaled.SetIdentity();
    scaled[0] = scaled[5] = scaled[10] = 2.0f;
    return {Translation(Vector3f(1.0f, 2.0f, 3.0f)), rotated, scaled, Translation(Vector3f(0.0f, -4.0f, 0.5f))};
}

// Packed vertices: position, then normal and tangent when the stride has room.
std::vector<std::uint8_t> PackedVertices(int count, std::size_t stride)
{
    std::vector<std::uint8_t> bytes(std::size_t(count) * stride);
    for (int v = 0; v < count; ++v)
    {
        // Vertex 2, for example, is at (2, 2, -2). The normal is (0, 1, 0) and the tangent (1, 0,
        // 0) with w = -1.
        float values[10] = {float(v), 0.5f * float(v) + 1.0f, -float(v), 0.0f, 1.0f, 0.0f,
                            1.0f, 0.0f, 0.0f, -1.0f};
        // Copying just stride bytes cuts the ten floats to the layout: 12 keeps the position, 24
        // adds the normal and 40 adds the tangent. A stride above 40 would read past the array.
        std::memcpy(bytes.data() + std::size_t(v) * stride, values, stride);
    }
    return bytes;
}

// The same vertices' influences in the three layouts a job can take. For returns an untyped
// pointer into one of the vectors, so the set has to outlive the job that uses it, and the
// caller's bone count must match the layout.
struct InfluenceSet
{
    std::vector<std::int32_t> one;
    std::vector<BoneInfluence2> two;
    std::vector<BoneInfluence> four;
    const void* For(int bonesPerVertex) const
    {
        return bonesPerVertex == 1 ? static_cast<const void*>(one.data())
               : bonesPerVertex == 2 ? static_cast<const void*>(two.data())
                                     : static_cast<const void*>(four.data());
    }
};

InfluenceSet Influences(int count)
{
    InfluenceSet set;
    for (int v = 0; v < count; ++v)
    {
        // The bone choice wraps at four: vertex 3 uses bone 3 alone in the first layout, and bones
        // 3 and 0 in the second. The four-bone layout gives every vertex the same bones and
        // weights. The weights of a vertex add up to 1 in both weighted layouts.
        set.one.push_back(v % 4);
        set.two.push_back({{0.25f, 0.75f}, {v % 4, (v + 1) % 4}});
        set.four.push_back({{0.1f, 0.2f, 0.3f, 0.4f}, {0, 1, 2, 3}});
    }
    return set;
}

// Builds a record for vertices whose attributes follow each other without gaps. Source and output
// are kept as raw pointers, so both vectors must stay alive and unresized until the job has run.
// Matrices are copied in. The caller still has to set bonesPerVertex and boneInfluences when there
// are bones, and the weights and shape data when there are shapes.
CpuSkinningJob* Record(const std::vector<Matrix4x4f>& bones, int shapes, const std::vector<std::uint8_t>& source,
                       std::vector<std::uint8_t>& output, std::size_t stride, int count)
{
    CpuSkinningJob* info = AllocateSkinDeformInfo(int(bones.size()), shapes);
    // The allocator reserves room but leaves the counts in the record at 0, so they have to be
    // filled in separately.
    info->boneCount = int(bones.size());
    for (std::size_t i = 0; i < bones.size(); ++i)
        info->skinMatrices[i] = bones[i];
    info->blendShapeCount = shapes;
    info->source = source.data();
    info->output = output.data();
    info->inputStride = info->outputStride = int(stride);
    // Attributes are guessed from the stride alone: 24 bytes or more means normals and 40 or more
    // means tangents. Layouts that break this pattern, such as 28 or 32 bytes, must correct the
    // flags and offsets afterwards.
    info->hasNormals = stride >= 24;
    info->normalOffset = 12;
    info->hasTangents = stride >= 40;
    info->tangentOffset = 24;
    info->vertexCount = count;
    return info;
}

TEST(CpuSkinningJob, OneAlignedZeroedBlockHoldsMatricesThenWeights)
{
    // The pairs cover both arrays in use, neither in use, and weights without matrices.
    for (const auto& [bones, shapes] : std::vector<std::pair<int, int>>{{3, 2}, {0, 0}, {0, 5}})
    {
        CpuSkinningJob* info = AllocateSkinDeformInfo(bones, shapes);
        ASSERT_NE(nullptr, info);
        EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(info) % 64);
        EXPECT_EQ(nullptr, info->output);
        // The arguments are capacities. The record's own bone count stays 0 until someone fills it
        // in.
        EXPECT_EQ(0, info->boneCount);
        EXPECT_TRUE(info->skeletonFence.IsEmpty());
        const auto* matrices = reinterpret_cast<const std::uint8_t*>(info->skinMatrices);
        EXPECT_GT(matrices, reinterpret_cast<const std::uint8_t*>(info));
        // Room for one matrix even when both counts are 0.
        const int room = bones == 0 && shapes == 0 ? 1 : bones;
        // The weights start right after the matrices: three matrices put them 192 bytes further
        // on, while {0, 5} reserves no matrix and both pointers are equal.
        EXPECT_EQ(matrices + room * sizeof(Matrix4x4f), reinterpret_cast<const std::uint8_t*>(info->blendWeights));
        for (int i = 0; i < shapes; ++i)
            EXPECT_EQ(0.0f, info->blendWeights[i]);
        FreeSkinDeformInfo(info);
    }
    // Freeing a null record is allowed and does nothing.
    FreeSkinDeformInfo(nullptr);
}

// Runs three strides with three influence layouts, nine combinations, and compares each output
// byte for byte with the kernel called directly on the same input.
TEST(DeformSkinnedMesh, BonesGoThroughTheKernelForEachLayoutAndBoneCount)
{
    const std::vector<Matrix4x4f> bones = HandMadeBones();
    const int count = 7;
    const InfluenceSet influences = Influences(count);
    for (std::size_t stride : {std::size_t(12), std::size_t(24), std::size_t(40)})
    {
        for (int bonesPerVertex : {1, 2, 4})
        {
            SCOPED_TRACE("stride " + std::to_string(stride) + ", bones " + std::to_string(bonesPerVertex));
            const std::vector<std::uint8_t> source = PackedVertices(count, stride);
            // The 0xCD fill makes bytes the job fails to write show up in the comparison.
            std::vector<std::uint8_t> output(source.size(), 0xCD);
            CpuSkinningJob* info = Record(bones, 0, source, output, stride, count);
            info->bonesPerVertex = bonesPerVertex;
            info->boneInfluences = influences.For(bonesPerVertex);
            // The tests do not read or free a record after passing it to DeformSkinnedMesh.
            // ShapedVertex, which calls ApplyBlendShapes instead, destroys its own.
            DeformSkinnedMesh(info);
            EXPECT_EQ(KernelSkin(bones, source, stride, bonesPerVertex, influences.For(bonesPerVertex)), output);
        }
    }
}

TEST(DeformSkinnedMesh, TangentsWithoutNormalsSkinThePositionAndKeepTheTangent)
{
    // Position then tangent (28 bytes): no packed kernel takes it, and
    // without normals only the position is skinned.
    const std::vector<Matrix4x4f> bones = HandMadeBones();
    const int count = 3;
    const InfluenceSet influences = Influences(count);
    std::vector<std::uint8_t> source(std::size_t(count) * 28);
    for (int v = 0; v < count; ++v)
    {
        const float values[7] = {float(v), 1.0f, 2.0f, 0.0f, 1.0f, 0.0f, -1.0f};
        std::memcpy(source.data() + v * 28, values, 28);
    }
    std::vector<std::uint8_t> output(source.size());
    CpuSkinningJob* info = Record(bones, 0, source, output, 28, count);
    // Record took the 28-byte stride to mean normals at offset 12. Those bytes hold the tangent,
    // so the flags and the offset are replaced.
    info->hasNormals = false;
    info->hasTangents = true;
    info->tangentOffset = 12;
    info->bonesPerVertex = 2;
    info->boneInfluences = influences.For(2);
    DeformSkinnedMesh(info);
    for (int v = 0; v < count; ++v)
    {
        const BoneInfluence2& in = influences.two[std::size_t(v)];
        Matrix4x4f m;
        // The expected position is built independently of the kernels: the two bone matrices are
        // blended by weight first, and the blended matrix then moves the point.
        for (int e = 0; e < 16; ++e)
            m[e] = bones[std::size_t(in.boneIndex[0])][e] * in.weight[0] + bones[std::size_t(in.boneIndex[1])][e] * in.weight[1];
        float in7[7], out7[7];
        std::memcpy(in7, source.data() + v * 28, 28);
        std::memcpy(out7, output.data() + v * 28, 28);
        const Vector3f p = m.MultiplyPoint3(Vector3f(in7[0], in7[1], in7[2]));
        EXPECT_NEAR(p.x, out7[0], 1e-5f);
        EXPECT_NEAR(p.y, out7[1], 1e-5f);
        EXPECT_NEAR(p.z, out7[2], 1e-5f);
        // Bytes 12 to 27, the four tangent floats, must be bit for bit those of the source.
        EXPECT_EQ(0, std::memcmp(in7 + 3, out7 + 3, 16)) << "tangent of vertex " << v;
    }
}

// Builds one channel with a frame for each full weight. Frame n, counted from 0, holds the given
// deltas times n + 1, so a z delta of 1 with weights {50, 100} gives frames that move z by 1 and
// by 2.
BlendShapeData OneShapeData(const std::vector<Vector3f>& deltas, const std::vector<float>& fullWeights)
{
    BlendShapeData data;
    MeshBlendShapeChannel channel;
    channel.frameIndex = 0;
    channel.frameCount = std::int32_t(fullWeights.size());
    data.channels.push_back(channel);
    for (std::size_t frame = 0; frame < fullWeights.size(); ++frame)
    {
        MeshBlendShape shape;
        // Taken before this frame's vertices are appended, so it is the index of the frame's first
        // entry in the shared vertex list.
        shape.firstVertex = std::uint32_t(data.vertices.size());
        shape.vertexCount = std::uint32_t(deltas.size());
        for (std::size_t v = 0; v < deltas.size(); ++v)
        {
            BlendShapeVertex vertex;
            vertex.vertex = deltas[v] * float(frame + 1);
            vertex.index = std::uint32_t(v);
            data.vertices.push_back(vertex);
        }
        data.shapes.push_back(shape);
        data.fullWeights.push_back(fullWeights[frame]);
    }
    return data;
}

// Shapes must be applied before bones. The expected value is the kernel run on a vertex shifted by
// hand, with a run without the shape as the control.
TEST(DeformSkinnedMesh, ATwoBoneVertexAfterABlendShapeIsTheKernelsAnswerOnTheShapedVertex)
{
    const std::vector<Matrix4x4f> bones = {Translation(Vector3f(1.0f, 0.0f, 0.0f)),
                                           Translation(Vector3f(0.0f, 2.0f, 0.0f))};
    const std::vector<std::uint8_t> source = PackedVertices(1, 12);
    const BoneInfluence2 influence = {{0.25f, 0.75f}, {0, 1}};
    const BlendShapeData shapes = OneShapeData({Vector3f(0.0f, 0.0f, 4.0f)}, {100.0f});
    for (const bool withShape : {false, true})
    {
        std::vector<std::uint8_t> output(12);
        CpuSkinningJob* info = Record(bones, withShape ? 1 : 0, source, output, 12, 1);
        info->bonesPerVertex = 2;
        info->boneInfluences = &influence;
        if (withShape)
        {
            // Weight 50 against a full weight of 100 applies half of the delta of 4, the 2 that is
            // added to z by hand below.
            info->blendWeights[0] = 50.0f;
            info->blendShapeData = &shapes;
        }
        DeformSkinnedMesh(info);
        std::vector<std::uint8_t> shaped = source;
        if (withShape)
        {
            float z;
            std::memcpy(&z, shaped.data() + 8, 4);
            z += 2.0f;
            std::memcpy(shaped.data() + 8, &z, 4);
        }
        EXPECT_EQ(KernelSkin(bones, shaped, 12, 2, &influence), output) << withShape;
        float out[3];
        std::memcpy(out, output.data(), 12);
        // (0, 1, 0 or 2) moved by 0.25 * (1, 0, 0) + 0.75 * (0, 2, 0).
        EXPECT_FLOAT_EQ(0.25f, out[0]);
        EXPECT_FLOAT_EQ(2.5f, out[1]);
        EXPECT_FLOAT_EQ(withShape ? 2.0f : 0.0f, out[2]);
    }
}

TEST(DeformSkinnedMesh, BlendShapesWithoutBonesBlendBetweenFramesIntoTheOutput)
{
    // Frame 1 (full weight 50) moves z by 1, frame 2 (full weight 100) by 2.
    const BlendShapeData shapes = OneShapeData({Vector3f(0.0f, 0.0f, 1.0f)}, {50.0f, 100.0f});
    // Below the first full weight the first frame fades in from nothing: 25 / 50 * 1 = 0.5.
    // Between the frames the two are mixed: 75 lies halfway between 50 and 100, giving 1.5. Past
    // the last full weight the result stays at the last frame, so 150 gives 2, not 3.
    struct Case
    {
        float weight;
        float z;
    } cases[] = {{25.0f, 0.5f}, {50.0f, 1.0f}, {75.0f, 1.5f}, {100.0f, 2.0f}, {150.0f, 2.0f}};
    for (const Case& c : cases)
    {
        const std::vector<std::uint8_t> source = PackedVertices(1, 24);
        std::vector<std::uint8_t> output(24);
        CpuSkinningJob* info = Record({}, 1, source, output, 24, 1);
        info->blendWeights[0] = c.weight;
        info->blendShapeData = &shapes;
        DeformSkinnedMesh(info);
        float out[6];
        std::memcpy(out, output.data(), 24);
        EXPECT_FLOAT_EQ(c.z, out[2]) << c.weight;
        EXPECT_FLOAT_EQ(1.0f, out[4]) << "the normal stays: the shape has no normals";
    }
}

TEST(DeformSkinnedMesh, WithoutBonesOrShapesTheVerticesAreCopiedOrScaledForCloth)
{
    const std::vector<std::uint8_t> source = PackedVertices(3, 24);
    std::vector<std::uint8_t> output(source.size());
    // The record's first matrix is left as the allocator made it, and in that state the vertices
    // are copied through unchanged.
    DeformSkinnedMesh(Record({}, 0, source, output, 24, 3));
    EXPECT_EQ(source, output);

    CpuSkinningJob* info = Record({}, 0, source, output, 24, 3);
    // With no bones and no shapes the block still has room for one matrix, so writing element 0 is
    // valid although boneCount stays 0. This matrix is then applied to the vertices.
    info->skinMatrices[0].SetIdentity();
    info->skinMatrices[0][0] = 2.0f;
    DeformSkinnedMesh(info);
    float out[6];
    // Byte 24 is the start of vertex 1, at (1, 1.5, -1). Doubling x gives 2 and leaves y alone.
    std::memcpy(out, output.data() + 24, 24);
    EXPECT_FLOAT_EQ(2.0f, out[0]);
    EXPECT_FLOAT_EQ(1.5f, out[1]);
}

TEST(DeformSkinnedMesh, MappedOutputWinsAndTooSmallOrMissingOutputsWriteNothing)
{
    const std::vector<std::uint8_t> source = PackedVertices(2, 12);
    std::vector<std::uint8_t> unmapped(source.size(), 0);
    std::vector<std::uint8_t> mapped(source.size(), 0);
    CpuSkinningJob* info = Record({}, 0, source, unmapped, 12, 2);
    // Once a mapped buffer is set it replaces the record's output pointer, so the unmapped vector
    // must stay zero.
    info->mapped.vertexData = mapped.data();
    info->mapped.vertexBytes = std::uint32_t(mapped.size());
    DeformSkinnedMesh(info);
    EXPECT_EQ(source, mapped);
    EXPECT_EQ(std::vector<std::uint8_t>(source.size(), 0), unmapped);

    std::vector<std::uint8_t> small(12, 0);
    info = Record({}, 0, source, small, 12, 2);
    info->mapped.vertexData = small.data();
    // Two vertices of 12 bytes need 24. With 12 available nothing is written, not even the first
    // vertex, which would fit. Its y is 1, so a partial write would show.
    info->mapped.vertexBytes = 12;
    DeformSkinnedMesh(info);
    EXPECT_EQ(std::vector<std::uint8_t>(12, 0), small);

    info = Record({}, 0, source, small, 12, 2);
    // With neither a mapped buffer nor an output there is nothing to compare; the call just has to
    // return.
    info->output = nullptr;
    DeformSkinnedMesh(info);
}
} // namespace

namespace
{
// Frames at full weights 50 and 100: the first moves x by 1, the second y by
// 1; both carry normal (0, 0, 1) and tangent (0, 0, 2) deltas when asked.
BlendShapeData TwoFrameChannel(bool frameNormals, bool frameTangents, std::uint32_t target = 0)
{
    // The target is the mesh vertex that both frames move. A value past the mesh's vertices is
    // used to test the bounds check.
    BlendShapeData data;
    MeshBlendShapeChannel channel;
    channel.frameIndex = 0;
    channel.frameCount = 2;
    data.channels.push_back(channel);
    const Vector3f moves[2] = {Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f)};
    for (int frame = 0; frame < 2; ++frame)
    {
        MeshBlendShape shape;
        shape.firstVertex = std::uint32_t(frame);
        shape.vertexCount = 1;
        // The normal and tangent deltas are stored in any case, so these flags alone decide
        // whether a frame offers them.
        shape.hasNormals = frameNormals;
        shape.hasTangents = frameTangents;
        data.shapes.push_back(shape);
        BlendShapeVertex vertex;
        vertex.vertex = moves[frame];
        vertex.normal = Vector3f(0.0f, 0.0f, 1.0f);
        vertex.tangent = Vector3f(0.0f, 0.0f, 2.0f);
        vertex.index = target;
        data.vertices.push_back(vertex);
    }
    data.fullWeights.push_back(50.0f);
    data.fullWeights.push_back(100.0f);
    return data;
}

// One PNT vertex at the origin, normal and tangent zero, tangent w = -1.
std::vector<float> ShapedVertex(const BlendShapeData& data, float weight, bool normals, bool tangents)
{
    const std::vector<float> source = {0, 0, 0, 0, 0, 0, 0, 0, 0, -1};
    // The 99 fill shows that the whole vertex is written, including the attributes that no delta
    // touches.
    std::vector<float> out(10, 99.0f);
    CpuSkinningJob* job = CpuSkinningJob::Create(0, 1);
    job->source = source.data();
    job->vertexCount = 1;
    job->inputStride = job->outputStride = 40;
    job->normalOffset = 12;
    job->tangentOffset = 24;
    job->hasNormals = normals;
    job->hasTangents = tangents;
    job->blendShapeCount = 1;
    job->blendWeights[0] = weight;
    job->blendShapeData = &data;
    // The destination is passed as an argument, so the record's output stays unset. The record
    // still belongs to this function, which destroys it after the call.
    ApplyBlendShapes(*job, out.data());
    CpuSkinningJob::Destroy(job);
    return out;
}
} // namespace

TEST(ApplyBlendShapes, TheWeightPicksAndBlendsFramesByTheirFullWeights)
{
    const BlendShapeData data = TwoFrameChannel(false, false);
    struct Case
    {
        float weight, x, y;
    };
    // At 75 the two frames get half each, since (75 - 50) / (100 - 50) = 0.5, so x fades out while
    // y fades in. At 150 the last frame holds. A weight of 0.0001 counts as no weight, and a
    // negative weight does not move the vertex backwards.
    const Case cases[] = {
        {25.0f, 0.5f, 0.0f},  {50.0f, 1.0f, 0.0f},  {75.0f, 0.5f, 0.5f},   {100.0f, 0.0f, 1.0f},
        {150.0f, 0.0f, 1.0f}, {0.0001f, 0.0f, 0.0f}, {-30.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        const std::vector<float> out = ShapedVertex(data, c.weight, true, true);
        EXPECT_FLOAT_EQ(c.x, out[0]) << c.weight;
        EXPECT_FLOAT_EQ(c.y, out[1]) << c.weight;
        // The frames offer no normals or tangents, so everything after x and y must equal the
        // source although the record has both attributes.
        EXPECT_EQ((std::vector<float>{0, 0, 0, 0, 0, 0, 0, -1}), std::vector<float>(out.begin() + 2, out.end()))
            << c.weight;
    }
}

TEST(ApplyBlendShapes, NormalAndTangentDeltasNeedThemInTheRecordAndTheFrame)
{
    struct Case
    {
        bool recordNormals, recordTangents, frameNormals, frameTangents;
        float normalZ, tangentZ;
    };
    // Tangent deltas depend on normals as well. A record without normals gets no tangent change
    // even with hasTangents set, and a frame without normals gives none even with its own tangent
    // flag. Weight 50 hits the first frame exactly, so the full deltas of 1 and 2 are expected.
    const Case cases[] = {
        {true, true, true, true, 1.0f, 2.0f},   {true, false, true, true, 1.0f, 0.0f},
        {false, true, true, true, 0.0f, 0.0f},  {true, true, true, false, 1.0f, 0.0f},
        {true, true, false, true, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        const BlendShapeData data = TwoFrameChannel(c.frameNormals, c.frameTangents);
        const std::vector<float> out = ShapedVertex(data, 50.0f, c.recordNormals, c.recordTangents);
        SCOPED_TRACE(::testing::Message() << c.recordNormals << c.recordTangents << c.frameNormals << c.frameTangents);
        EXPECT_FLOAT_EQ(1.0f, out[0]);
        EXPECT_FLOAT_EQ(c.normalZ, out[5]);
        EXPECT_FLOAT_EQ(c.tangentZ, out[8]);
        EXPECT_FLOAT_EQ(-1.0f, out[9]) << "tangent w stays";
    }
}

TEST(ApplyBlendShapes, ATargetPastTheVerticesIsSkipped)
{
    // Target 1 is one past the record's single vertex. Both frames are skipped, and the source
    // vertex still has to reach the output.
    const BlendShapeData data = TwoFrameChannel(true, true, 1);
    EXPECT_EQ((std::vector<float>{0, 0, 0, 0, 0, 0, 0, 0, 0, -1}), ShapedVertex(data, 75.0f, true, true));
}

// The strided kernels on a layout with a colour between position and normal
// (32 bytes): exact-size buffers, so AddressSanitizer sees any access past
// the last vertex, which ends at both buffers' ends.
TEST(CpuSkinningJob, AWideLayoutEndsExactlyAtItsBuffersEnd)
{
    const std::vector<Matrix4x4f> bones = HandMadeBones();
    const int count = 5;
    const InfluenceSet influences = Influences(count);
    const std::vector<std::uint8_t> packed = PackedVertices(count, 24);
    std::vector<std::uint8_t> source(std::size_t(count) * 32);
    // Spreads the packed vertex over 32 bytes: position at 0, a colour at 12, the normal at 16 and
    // the colour again at 28. Writing the vertex number into the colour's last byte makes a
    // swapped vertex visible.
    for (int v = 0; v < count; ++v)
    {
        std::memcpy(source.data() + v * 32, packed.data() + v * 24, 12);
        const std::uint8_t colour[4] = {1, 2, 3, std::uint8_t(v)};
        std::memcpy(source.data() + v * 32 + 12, colour, 4);
        std::memcpy(source.data() + v * 32 + 16, packed.data() + v * 24 + 12, 12);
        std::memcpy(source.data() + v * 32 + 28, colour, 4);
    }
    for (int bonesPerVertex : {1, 2, 4})
    {
        auto output = std::make_unique<std::uint8_t[]>(source.size());
        // Record needs an output vector, but its pointer is replaced right below by the exact-size
        // array.
        std::vector<std::uint8_t> unused;
        CpuSkinningJob* job = Record(bones, 0, source, unused, 32, count);
        job->output = output.get();
        // Record put the normal at 12, where this layout has a colour.
        job->normalOffset = 16;
        job->hasNormals = true;
        job->hasTangents = false;
        job->bonesPerVertex = bonesPerVertex;
        job->boneInfluences = influences.For(bonesPerVertex);
        DeformSkinnedMesh(job);
        // The packed 24-byte run gives the reference, so position and normal must not depend on
        // where the layout puts them.
        const std::vector<std::uint8_t> expected = KernelSkin(bones, packed, 24, bonesPerVertex, influences.For(bonesPerVertex));
        for (int v = 0; v < count; ++v)
        {
            EXPECT_EQ(0, std::memcmp(output.get() + v * 32, expected.data() + v * 24, 12)) << v;
            EXPECT_EQ(0, std::memcmp(output.get() + v * 32 + 16, expected.data() + v * 24 + 12, 12)) << v;
            // The output array starts as zeros, so both colours have to be copied from the source,
            // not just left alone.
            EXPECT_EQ(0, std::memcmp(output.get() + v * 32 + 12, source.data() + v * 32 + 12, 4)) << v;
            EXPECT_EQ(0, std::memcmp(output.get() + v * 32 + 28, source.data() + v * 32 + 28, 4)) << v;
        }
    }
}

// A bone index past the record's bones (mesh data from a file) adds nothing;
// the other vertices get the kernels' answer.
TEST(CpuSkinningJob, ABoneIndexOutOfRangeIsSkipped)
{
    const std::vector<Matrix4x4f> bones = {Translation(Vector3f(1.0f, 0.0f, 0.0f)),
                                           Translation(Vector3f(0.0f, 2.0f, 0.0f))};
    const std::vector<std::uint8_t> source = PackedVertices(3, 12);
    const std::vector<BoneInfluence2> good = {{{0.25f, 0.75f}, {0, 1}}, {{0.25f, 0.75f}, {0, 1}}, {{0.5f, 0.5f}, {1, 0}}};
    std::vector<BoneInfluence2> bad = good;
    // With two bones, index 400000 would read far past the matrices if it were used. Only the
    // second influence of the middle vertex is changed.
    bad[1].boneIndex[1] = 400000;
    std::vector<std::uint8_t> output(source.size());
    CpuSkinningJob* job = Record(bones, 0, source, output, 12, 3);
    job->bonesPerVertex = 2;
    job->boneInfluences = bad.data();
    DeformSkinnedMesh(job);
    // Computed from the valid influences, so vertices 0 and 2 can be compared with it. Vertex 1 is
    // checked by hand instead. Its remaining weight of 0.25 is not scaled up to 1, which pulls the
    // result towards the origin.
    const std::vector<std::uint8_t> expected = KernelSkin(bones, source, 12, 2, good.data());
    EXPECT_EQ(0, std::memcmp(output.data(), expected.data(), 12));
    EXPECT_EQ(0, std::memcmp(output.data() + 24, expected.data() + 24, 12));
    float middle[3];
    std::memcpy(middle, output.data() + 12, 12);
    // Vertex 1 is (1, 1.5, -1): only bone 0 at 0.25 counts.
    EXPECT_FLOAT_EQ(0.25f * 2.0f, middle[0]);
    EXPECT_FLOAT_EQ(0.25f * 1.5f, middle[1]);
    EXPECT_FLOAT_EQ(0.25f * -1.0f, middle[2]);
}
