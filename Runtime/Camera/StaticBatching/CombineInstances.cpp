/*
 * Builds a static batch's mesh, vertices and indices separately. CombineInstanceVertices first
 * plans the layout (vertex total, channel union, texture-coordinate widths, skinning), sizes the
 * target once, then has the WriteBatch helpers fill each instance's block from a running start
 * vertex. CombineInstanceIndices shifts each sub-mesh's indices to its instance's block and stores
 * them as 16-bit lists. In each pass IsCombinableInstance filters both the sizing loop and the
 * writing loop, so the space reserved matches what is written. The target must not be among the
 * source meshes, since it is cleared before they are read.
 */
#include "Runtime/Camera/StaticBatching/CombineInstances.h"

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Matrix3x3f.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Meshes/Mesh/Mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Keeps rounding noise in a plain rotation from being classified as scale.
constexpr float kBatchScaleTolerance = 1e-5f;
// Sets are addressed as kShaderChannelTexCoord0 + k, so these channel numbers must be consecutive.
constexpr int kBatchTexCoordCount = 4;

bool IsIdentityScaleOffset(const Vector4f& so)
{
    // x and y are the scale, z and w the offset. The comparison can be exact: a value a hair off
    // identity is simply applied, at the cost of some extra work.
    return so.x == 1.0f && so.y == 1.0f && so.z == 0.0f && so.w == 0.0f;
}

// The mesh a channel's data comes from: the additional-streams mesh when it
// has the channel, else the instance's own.
const Mesh& BatchChannelSource(const CombineInstance& instance, int channel)
{
    // The choice is made per channel: an additional mesh holding only colours supplies the colours
    // while positions still come from the instance's mesh. Both have the same vertex count once
    // IsCombinableInstance has passed, which is why the writers can loop over instance.mesh's
    // count whichever source they read.
    const Mesh* extra = instance.additionalVertexStreams;
    if (extra != nullptr && extra->GetVertexData().HasChannel(channel))
        return *extra;
    return *instance.mesh;
}

int BatchChannelDimension(const Mesh& mesh, int channel)
{
    // The callers take a dimension of 0 to mean that the mesh lacks the channel.
    return mesh.GetVertexData().GetChannel(channel).dimension;
}

std::uint8_t* BatchChannelOut(Mesh& target, int channel, int format, int dimension, std::uint32_t& stride)
{
    // The pointer is to the target's vertex 0; callers test it for null, then advance it by first
    // * stride to reach their own block.
    const VertexChannelPointer out = target.GetChannelPointer(channel, format, dimension);
    stride = out.stride;
    return static_cast<std::uint8_t*>(out.pointer);
}

// How directions move with the instance: the classified 3 x 3 part.
struct BatchDirectionTransform
{
    Matrix3x3f matrix;
    // Set only for non-uniform scale, where the change in length depends on the direction and no
    // single divisor can undo it.
    bool normalize = false;
};

// Normals and tangents take the same rules (tangent w aside).
BatchDirectionTransform MakeBatchDirectionTransform(const Matrix4x4f& m)
{
    BatchDirectionTransform out;
    out.matrix = Matrix3x3f(m);
    switch (ClassifyMatrixScale(m, kBatchScaleTolerance))
    {
    case kMatrixScaleNonUniform:
        // The inverse transpose keeps normals perpendicular to a stretched surface. With scale (2,
        // 1, 1) the normal direction (1, 1, 0) becomes (0.5, 1, 0), and normalizing brings it back
        // to length one.
        out.matrix.InvertTranspose();
        out.normalize = true;
        break;
    case kMatrixScaleUniform:
    {
        // Under uniform scale the three axes are equally long, so the length of one serves for
        // all. Dividing a rotation scaled by 3 by that 3 leaves a pure rotation, and no vertex
        // needs normalizing.
        const float scale = std::sqrt(m.Get(0, 0) * m.Get(0, 0) + m.Get(1, 0) * m.Get(1, 0) + m.Get(2, 0) * m.Get(2, 0));
        for (int i = 0; i < 9; ++i)
            out.matrix[i] /= scale;
        break;
    }
    default: break;
    }
    return out;
}

Vector3f MoveBatchDirection(const BatchDirectionTransform& t, const Vector3f& v)
{
    Vector3f out = t.matrix.MultiplyVector3(v);
    if (t.normalize)
    {
        const float length = std::sqrt(out.x * out.x + out.y * out.y + out.z * out.z);
        // A zero vector stays zero instead of being divided by its length.
        if (length > 0.0f)
            out = out * (1.0f / length);
    }
    return out;
}

// Only the sign matters to the caller: it is negative when the transform mirrors, as with scale
// (-1, 1, 1), whose determinant is -1.
float BatchDeterminant3x3(const Matrix4x4f& m)
{
    return m.Get(0, 0) * (m.Get(1, 1) * m.Get(2, 2) - m.Get(1, 2) * m.Get(2, 1)) -
           m.Get(0, 1) * (m.Get(1, 0) * m.Get(2, 2) - m.Get(1, 2) * m.Get(2, 0)) +
           m.Get(0, 2) * (m.Get(1, 0) * m.Get(2, 1) - m.Get(1, 1) * m.Get(2, 0));
}

// Totals gathered before any vertex is written, so that the target is allocated once at its final
// size.
struct BatchLayout
{
    std::uint32_t vertexCount = 0;
    // Positions are in the layout from the start, whatever the instances hold.
    std::uint32_t channels = 1u << kShaderChannelVertex;
    int texCoordDimension[kBatchTexCoordCount] = {0, 0, 0, 0};
    bool skinned = false;
    std::size_t bindPoseCount = 0;
};

BatchLayout PlanBatchLayout(const CombineInstance* instances, std::size_t count)
{
    BatchLayout layout;
    for (std::size_t i = 0; i < count; ++i)
    {
        const CombineInstance& instance = instances[i];
        // Must stay the same test as in CombineInstanceVertices' write loop: an instance counted
        // here but skipped there, or the reverse, would make the blocks disagree with vertexCount.
        if (!IsCombinableInstance(instance, true))
            continue;
        const Mesh& mesh = *instance.mesh;
        layout.vertexCount += mesh.GetVertexCount();
        layout.channels |= mesh.GetAvailableChannels();
        if (instance.additionalVertexStreams != nullptr)
            layout.channels |= instance.additionalVertexStreams->GetAvailableChannels();
        int dims[kBatchTexCoordCount];
        // Widths are measured on the mesh each set will be read from, which may be the
        // additional-streams mesh.
        for (int k = 0; k < kBatchTexCoordCount; ++k)
            dims[k] = BatchChannelDimension(BatchChannelSource(instance, kShaderChannelTexCoord0 + k),
                                            kShaderChannelTexCoord0 + k);
        // A lightmap placement needs a set of its own to be baked into. If the mesh has only set
        // 0, set 1 is created at the same width, and WriteBatchTexCoords fills it from set 0
        // before placing it. Set 2 is treated alike for the realtime lightmap.
        if (dims[0] != 0 && dims[1] == 0 && !IsIdentityScaleOffset(instance.lightmapScaleOffset))
            dims[1] = dims[0];
        if (dims[0] != 0 && dims[2] == 0 && !IsIdentityScaleOffset(instance.realtimeLightmapScaleOffset))
            dims[2] = dims[0];
        for (int k = 0; k < kBatchTexCoordCount; ++k)
            if (dims[k] != 0)
            {
                layout.channels |= 1u << (kShaderChannelTexCoord0 + k);
                layout.texCoordDimension[k] = std::max(layout.texCoordDimension[k], dims[k]);
            }
        const SharedMeshData& data = mesh.GetMeshData();
        // Influences are of use only with bind poses to index, so both are required; one such
        // instance makes the whole batch skinned.
        if (!data.skin.empty() && !data.bindPose.empty())
            layout.skinned = true;
        layout.bindPoseCount += data.bindPose.size();
    }
    for (int k = 0; k < kBatchTexCoordCount; ++k)
    {
        if ((layout.channels & (1u << (kShaderChannelTexCoord0 + k))) == 0)
            continue;
        layout.texCoordDimension[k] = std::max(layout.texCoordDimension[k], 2);
        // A set missing from an instance is filled from a lower one, so it must be at least as
        // wide. If one mesh has a four-component set 0 and no set 1, and another has a
        // two-component set 1, set 1 becomes max(2, 4) = 4 and the copied set 0 keeps all its
        // components.
        if (k > 0)
            layout.texCoordDimension[k] = std::max(layout.texCoordDimension[k], layout.texCoordDimension[k - 1]);
    }
    return layout;
}

void WriteBatchPositions(const CombineInstance& instance, bool transform, Mesh& target, std::uint32_t first)
{
    const Mesh& source = BatchChannelSource(instance, kShaderChannelVertex);
    const VertexChannelPointer in = source.GetChannelPointer(kShaderChannelVertex, kVertexFormatFloat, 3);
    std::uint32_t stride = 0;
    std::uint8_t* out = BatchChannelOut(target, kShaderChannelVertex, kVertexFormatFloat, 3, stride);
    // The block is left unwritten in this case, but it still takes up its vertices, so later
    // instances keep their places.
    if (in.pointer == nullptr || out == nullptr)
        return;
    out += std::size_t(first) * stride;
    const auto* from = static_cast<const std::uint8_t*>(in.pointer);
    const std::uint32_t count = instance.mesh->GetVertexCount();
    for (std::uint32_t v = 0; v < count; ++v, from += in.stride, out += stride)
    {
        Vector3f p;
        // Copying bytes makes no assumption about the alignment of interleaved vertex data.
        std::memcpy(&p, from, sizeof(p));
        if (transform)
            p = instance.transform.MultiplyPoint3(p);
        std::memcpy(out, &p, sizeof(p));
    }
}

// Normals (3 floats) or tangents (4, w kept); missing ones take fallback.
void WriteBatchDirections(const CombineInstance& instance, bool transform, Mesh& target, std::uint32_t first,
                          int channel, const float* fallback)
{
    const int dimension = channel == kShaderChannelTangent ? 4 : 3;
    const Mesh& source = BatchChannelSource(instance, channel);
    const VertexChannelPointer in = source.GetChannelPointer(channel, kVertexFormatFloat, dimension);
    std::uint32_t stride = 0;
    std::uint8_t* out = BatchChannelOut(target, channel, kVertexFormatFloat, dimension, stride);
    if (out == nullptr)
        return;
    out += std::size_t(first) * stride;
    const std::uint32_t count = instance.mesh->GetVertexCount();
    // The fallback is written as it stands; the instance's transform is not applied to it.
    if (in.pointer == nullptr)
    {
        for (std::uint32_t v = 0; v < count; ++v, out += stride)
            std::memcpy(out, fallback, std::size_t(dimension) * 4);
        return;
    }
    const BatchDirectionTransform move = MakeBatchDirectionTransform(instance.transform);
    const auto* from = static_cast<const std::uint8_t*>(in.pointer);
    for (std::uint32_t v = 0; v < count; ++v, from += in.stride, out += stride)
    {
        // All components are copied first. This carries over a tangent's w, since only x, y and z
        // are rewritten below, and it is the complete result when transform is false.
        if (dimension == 4)
            std::memcpy(out, from, 16);
        else
            std::memcpy(out, from, 12);
        if (!transform)
            continue;
        Vector3f d;
        std::memcpy(&d, from, sizeof(d));
        d = MoveBatchDirection(move, d);
        std::memcpy(out, &d, sizeof(d));
    }
}

void WriteBatchTexCoords(const CombineInstance& instance, Mesh& target, std::uint32_t first, int set,
                         int dimension)
{
    const int channel = kShaderChannelTexCoord0 + set;
    std::uint32_t stride = 0;
    std::uint8_t* out = BatchChannelOut(target, channel, kVertexFormatFloat, dimension, stride);
    if (out == nullptr)
        return;
    out += std::size_t(first) * stride;
    const std::uint32_t count = instance.mesh->GetVertexCount();
    const Mesh& source = BatchChannelSource(instance, channel);
    // Looks for the nearest lower set that has data: asked for set 2 of a mesh with only set 0, it
    // steps from 2 through 1 to 0. It ends at -1 when there is none, and the block is then zeroed.
    int from = set;
    while (from >= 0 && BatchChannelDimension(source, kShaderChannelTexCoord0 + from) == 0)
        --from;
    if (from < 0)
    {
        for (std::uint32_t v = 0; v < count; ++v)
            std::memset(out + std::size_t(v) * stride, 0, std::size_t(dimension) * 4);
    }
    else
    {
        const int sourceChannel = kShaderChannelTexCoord0 + from;
        const int sourceDimension = BatchChannelDimension(source, sourceChannel);
        const VertexChannelPointer in = source.GetChannelPointer(sourceChannel, kVertexFormatFloat, 1);
        // Half-float or byte coordinates contribute nothing.
        if (in.pointer == nullptr)
            return;
        // Components the source lacks stay zero: a two-component source in a four-component set
        // gives (u, v, 0, 0).
        const int copied = std::min(sourceDimension, dimension);
        const auto* bytes = static_cast<const std::uint8_t*>(in.pointer);
        for (std::uint32_t v = 0; v < count; ++v)
        {
            float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            const std::uint8_t* vertex = bytes + std::size_t(v) * in.stride;
            for (int c = 0; c < copied; ++c)
                std::memcpy(&values[c], vertex + 4 * c, 4);
            std::uint8_t* written = out + std::size_t(v) * stride;
            for (int c = 0; c < dimension; ++c)
                std::memcpy(written + 4 * c, &values[c], 4);
        }
    }
    if (dimension != 2 || (set != 1 && set != 2))
        return;
    const Vector4f& so = set == 1 ? instance.lightmapScaleOffset : instance.realtimeLightmapScaleOffset;
    if (IsIdentityScaleOffset(so))
        return;
    // Works on what was just written to the target, so a set filled from a lower one is placed
    // too.
    for (std::uint32_t v = 0; v < count; ++v)
    {
        float uv[2];
        std::memcpy(uv, out + std::size_t(v) * stride, 8);
        // Scale first, then offset: with (0.5, 0.5, 0.25, 0) the corner (1, 1) lands on (0.75,
        // 0.5).
        uv[0] = so.z + so.x * uv[0];
        uv[1] = so.w + so.y * uv[1];
        std::memcpy(out + std::size_t(v) * stride, uv, 8);
    }
}

void WriteBatchColors(const CombineInstance& instance, Mesh& target, std::uint32_t first)
{
    std::uint32_t stride = 0;
    std::uint8_t* out = BatchChannelOut(target, kShaderChannelColor, kVertexFormatColor, 4, stride);
    if (out == nullptr)
        return;
    out += std::size_t(first) * stride;
    const std::uint32_t count = instance.mesh->GetVertexCount();
    const Mesh& source = BatchChannelSource(instance, kShaderChannelColor);
    // GetColors32 fills this buffer with four-byte colours, which can then be copied one by one at
    // the target's stride.
    dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
    colors.resize(count);
    if (source.GetVertexData().HasChannel(kShaderChannelColor))
        source.GetColors32(colors.data());
    else
        std::fill(colors.begin(), colors.end(), ColorRGBA32{255, 255, 255, 255});
    for (std::uint32_t v = 0; v < count; ++v)
        std::memcpy(out + std::size_t(v) * stride, &colors[v], 4);
}

void WriteBatchSkin(const CombineInstance& instance, Mesh& target, std::uint32_t first, std::int32_t boneBase)
{
    const SharedMeshData& from = instance.mesh->GetMeshData();
    SharedMeshData& to = target.GetWritableMeshData();
    const std::uint32_t count = instance.mesh->GetVertexCount();
    // Influences are copied only when there is one per vertex. Otherwise the block keeps the
    // default influences set when the array was sized.
    if (from.skin.size() == count)
    {
        for (std::uint32_t v = 0; v < count; ++v)
        {
            BoneInfluence influence = from.skin[v];
            // Bone indices are relative to their own mesh's bind poses. After earlier instances
            // with 20 bind poses in all, bone 3 becomes bone 23.
            for (std::int32_t& index : influence.boneIndex)
                index += boneBase;
            to.skin[first + v] = influence;
        }
    }
    // Appended even when no influences were copied, so that the bind poses stay parallel to the
    // name hashes the caller gathers.
    for (const Matrix4x4f& pose : from.bindPose)
        to.bindPose.push_back(pose);
}
} // namespace

bool IsCombinableInstance(const CombineInstance& instance, bool forVertices)
{
    const Mesh* mesh = instance.mesh;
    // The null test has to come first, since everything after it reads the mesh.
    if (mesh == nullptr || mesh->GetVertexCount() == 0 || mesh->GetVertexData().GetDataPtr() == nullptr)
        return false;
    // The wider signed type makes a negative index fail the range test instead of turning into a
    // huge unsigned number. Testing 0 for vertices rejects a mesh without sub-meshes.
    const std::int64_t subMesh = forVertices ? 0 : instance.subMeshIndex;
    if (subMesh < 0 || subMesh >= std::int64_t(mesh->GetSubMeshCount()))
        return false;
    const Mesh* extra = instance.additionalVertexStreams;
    // Channels of the two meshes are combined vertex by vertex, so a differing count would read
    // past the end of the shorter one.
    return extra == nullptr || extra->GetVertexCount() == mesh->GetVertexCount();
}

void CombineInstanceVertices(const CombineInstance* instances, std::size_t count, const char* name, Mesh& target,
                             bool transform)
{
    // Planning has to precede the clearing and resizing of the target, which need its totals.
    const BatchLayout layout = PlanBatchLayout(instances, count);
    // The WriteBatch helpers ask for exactly these formats and write raw floats or four-byte
    // colours, so a change here needs the same change there.
    VertexChannelFormats formats = GetDefaultVertexChannelFormats();
    formats.format[kShaderChannelVertex] = kVertexFormatFloat;
    formats.dimension[kShaderChannelVertex] = 3;
    formats.format[kShaderChannelNormal] = kVertexFormatFloat;
    formats.dimension[kShaderChannelNormal] = 3;
    formats.format[kShaderChannelColor] = kVertexFormatColor;
    formats.dimension[kShaderChannelColor] = 4;
    formats.format[kShaderChannelTangent] = kVertexFormatFloat;
    formats.dimension[kShaderChannelTangent] = 4;
    for (int k = 0; k < kBatchTexCoordCount; ++k)
    {
        formats.format[kShaderChannelTexCoord0 + k] = kVertexFormatFloat;
        // A set no instance uses has width 0 in the layout; it gets 2 here, which has no effect
        // because its channel is not in the mask.
        formats.dimension[kShaderChannelTexCoord0 + k] = std::uint8_t(std::max(layout.texCoordDimension[k], 2));
    }

    target.Clear(false);
    target.ResizeVertices(layout.vertexCount, layout.channels, layout.channels, formats, kDefaultStreamMasks);
    target.SetName(name);
    SharedMeshData& data = target.GetWritableMeshData();
    // Has to start empty: its size is taken as the bone base of the next instance.
    data.bindPose.clear();
    if (layout.skinned)
    {
        // Sized in full at once because WriteBatchSkin assigns by vertex position, while bind
        // poses are only reserved and then appended.
        data.skin.resize(layout.vertexCount, BoneInfluence{});
        data.bindPose.reserve(layout.bindPoseCount);
    }
    dynamic_array<std::uint32_t> nameHashes(kMemTempAlloc);
    std::uint32_t rootHash = 0;
    bool haveRoot = false;

    const float defaultNormal[3] = {0.0f, 1.0f, 0.0f};
    const float defaultTangent[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    std::uint32_t first = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        const CombineInstance& instance = instances[i];
        if (!IsCombinableInstance(instance, true))
            continue;
        WriteBatchPositions(instance, transform, target, first);
        if ((layout.channels & (1u << kShaderChannelNormal)) != 0)
            WriteBatchDirections(instance, transform, target, first, kShaderChannelNormal, defaultNormal);
        if ((layout.channels & (1u << kShaderChannelTangent)) != 0)
            WriteBatchDirections(instance, transform, target, first, kShaderChannelTangent, defaultTangent);
        for (int k = 0; k < kBatchTexCoordCount; ++k)
            if ((layout.channels & (1u << (kShaderChannelTexCoord0 + k))) != 0)
                WriteBatchTexCoords(instance, target, first, k, layout.texCoordDimension[k]);
        if ((layout.channels & (1u << kShaderChannelColor)) != 0)
            WriteBatchColors(instance, target, first);
        if (layout.skinned)
        {
            const Mesh& mesh = *instance.mesh;
            const std::size_t bindPoses = mesh.GetMeshData().bindPose.size();
            // The bind poses gathered so far give this instance's bone base; the call then appends
            // the instance's own, so the size must be read beforehand.
            WriteBatchSkin(instance, target, first, std::int32_t(data.bindPose.size()));
            const dynamic_array<std::uint32_t>& hashes = mesh.GetBoneNameHashes();
            // One hash is pushed per bind pose to keep the two lists parallel, with 0 standing in
            // when the mesh's hash count does not match its bind poses.
            for (std::size_t b = 0; b < bindPoses; ++b)
                nameHashes.push_back(hashes.size() == bindPoses ? hashes[b] : 0u);
            // A batch has one root bone hash, and the first combinable instance supplies it.
            if (!haveRoot)
            {
                rootHash = mesh.GetRootBoneNameHash();
                haveRoot = true;
            }
        }
        // Advances by the same count that was added to the plan, so the blocks neither overlap nor
        // run past the end.
        first += instance.mesh->GetVertexCount();
    }
    if (layout.skinned)
    {
        target.SetBoneNameHashes(nameHashes.data(), nameHashes.size());
        target.SetRootBoneNameHash(rootHash);
    }
    // Comes after the loop so that it covers the colours of every instance.
    target.ConvertColorsToDeviceOrder(true);
    target.SetChannelsDirty(layout.channels, false);
    // Bounds depend on the positions, so they are computed once all of them are written.
    target.RecalculateBounds();
}

std::uint32_t AppendInstanceIndices(dynamic_array<std::int32_t>& scratch, const CombineInstance& instance,
                                    bool useVertexOffsets, std::uint32_t& runningVertexBase, std::uint16_t* out)
{
    // The mesh is dereferenced without a test: callers check IsCombinableInstance first.
    const Mesh& mesh = *instance.mesh;
    if (instance.subMeshIndex < 0 || std::uint32_t(instance.subMeshIndex) >= mesh.GetSubMeshCount())
        return 0;
    // Indices count from the start of their own mesh: index 5 of an instance whose vertices start
    // at 100 becomes 105.
    const std::uint32_t base = useVertexOffsets ? std::uint32_t(instance.vertexOffset) : runningVertexBase;
    runningVertexBase += mesh.GetVertexCount();
    // Replaces what the previous instance left in scratch; the caller passes the same array each
    // time so that its memory can be reused.
    mesh.GetIndices(scratch, std::uint32_t(instance.subMeshIndex));
    const std::uint32_t count = std::uint32_t(scratch.size());
    // A mirroring transform turns every triangle around; reversing the
    // order turns it back.
    const bool reverse = BatchDeterminant3x3(instance.transform) < 0.0f;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        // Reversed, the triangles (0, 1, 2) and (3, 4, 5) come out as (5, 4, 3) and (2, 1, 0):
        // each is wound the other way, and their order is reversed as well.
        const std::int32_t index = scratch[reverse ? count - 1 - i : i];
        out[i] = static_cast<std::uint16_t>(std::uint32_t(index) + base);
    }
    return count;
}

void CombineInstanceIndices(const CombineInstance* instances, std::size_t count, Mesh& target, bool singleSubMesh,
                            bool useVertexOffsets)
{
    // One merged list needs room for the total, while separate sub-meshes reuse one buffer that
    // only has to fit the largest.
    std::size_t largest = 0;
    std::size_t total = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        if (!IsCombinableInstance(instances[i], false))
            continue;
        const std::size_t indices = instances[i].mesh->GetSubMesh(std::uint32_t(instances[i].subMeshIndex)).indexCount;
        largest = std::max(largest, indices);
        total += indices;
    }
    dynamic_array<std::uint16_t> indices(kMemTempAlloc);
    // The extra element keeps the buffer from being empty when no instance has indices.
    indices.resize((singleSubMesh ? total : largest) + 1);
    dynamic_array<std::int32_t> scratch(kMemTempAlloc);
    std::uint32_t runningBase = 0;
    if (singleSubMesh)
    {
        target.SetSubMeshCount(1, false);
        std::size_t written = 0;
        for (std::size_t i = 0; i < count; ++i)
            if (IsCombinableInstance(instances[i], false))
                written += AppendInstanceIndices(scratch, instances[i], useVertexOffsets, runningBase,
                                                 indices.data() + written);
        // The merged list has a single topology, triangles, so it is meant for triangle-list
        // sub-meshes.
        target.SetIndices(indices.data(), std::uint32_t(written), 0, kPrimitiveTriangles, Mesh::kIndicesUInt16);
        return;
    }
    // Counts every record, including those skipped below, so that sub-mesh i always belongs to
    // record i.
    target.SetSubMeshCount(std::uint32_t(count), false);
    for (std::size_t i = 0; i < count; ++i)
    {
        const CombineInstance& instance = instances[i];
        if (!IsCombinableInstance(instance, false))
            continue;
        const std::uint32_t written = AppendInstanceIndices(scratch, instance, useVertexOffsets, runningBase, indices.data());
        // Each sub-mesh keeps the topology of its source.
        const int topology = instance.mesh->GetSubMesh(std::uint32_t(instance.subMeshIndex)).topology;
        target.SetIndices(indices.data(), written, std::uint32_t(i), topology, Mesh::kIndicesUInt16);
    }
}
