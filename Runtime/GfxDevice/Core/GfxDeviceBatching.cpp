// The base device's dynamic batching: small meshes, sprites and vertex groups
// transformed on the CPU into one chunk of the device's dynamic vertex buffer
// and drawn with one call. Both back ends use these bodies.
#include "Runtime/GfxDevice/Core/GfxDevice.h"

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/Core/DynamicBatching.h"
#include "Runtime/GfxDevice/Core/DynamicVBO.h"
#include "Runtime/GfxDevice/Core/QuadTriangles.h"
#include "Runtime/GfxDevice/simd/VertexKernels.h"

#include <chrono>
#include <cmath>
#include <cstring>

namespace
{
// The batch between BeginDynamicBatching and EndDynamicBatching.
struct DynamicBatchState
{
    std::int64_t startTicks = 0;
    // Kept from BeginDynamicBatching until EndDynamicBatching hands it to DrawChunk together with
    // the declaration.
    ChannelAssigns channels;
    std::uint32_t channelMask = 0;
    // Bytes between output vertices. A mesh whose own channels add up to another size, or a sprite
    // with another layout, is refused.
    std::uint32_t stride = 0;
    VertexDeclaration* declaration = nullptr;
    std::size_t maxVertices = 0;
    // Counted in indices as stored in the chunk, so for quads it is already the triangle count,
    // not the corner count.
    std::size_t maxIndices = 0;
    GfxPrimitiveType topology = kPrimitiveTriangles;
    ChunkHandle chunk;
    // Next free position in the mapped chunk. It moves together with indexWrite, vertices and
    // indices in AdvanceBatch, so an object that is refused halfway leaves no trace and its space
    // is used again.
    std::uint8_t* vertexWrite = nullptr;
    std::uint16_t* indexWrite = nullptr;
    // Vertices written so far. It is also the base added to the next object's indices, and zero
    // marks the first object of a strip batch.
    std::uint32_t vertices = 0;
    std::uint32_t indices = 0;
    // Quad corners as the callers gave them: the statistics count quads.
    std::uint32_t sourceIndices = 0;
    int meshes = 0;
    // Set only once a chunk has been obtained. While it is false, the add and end calls return at
    // once, so callers need not check whether the batch could be opened.
    bool active = false;
};

// One state for the whole process, shared by all device objects, so only one batch can be open at
// a time.
DynamicBatchState s_Batch;
BatchVertexGroupCopier s_VertexGroupCopier = nullptr;

std::int64_t NowTicks()
{
    // A steady clock does not go backwards, so the difference taken in EndDynamicBatching cannot
    // be negative. The unit is nanoseconds.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::uint32_t ChannelBytes(const ChannelInfo& channel)
{
    return static_cast<std::uint32_t>(GetVertexFormatSize(channel.format)) * channel.dimension;
}

// The transform code relies on fixed sizes, 12 bytes for a position or normal and 16 for a
// tangent, so both the format and the dimension have to match exactly.
bool IsFloatChannel(const ChannelInfo& channel, int dimension)
{
    return channel.format == kVertexFormatFloat && channel.dimension == dimension;
}

// Room left in the open batch for the vertices and indices of one more object.
bool BatchHasRoom(std::uint32_t vertexCount, std::uint32_t indexCount)
{
    // Widened before the addition, so that on 64-bit builds a large count cannot wrap round and
    // appear to fit.
    return std::size_t(s_Batch.vertices) + vertexCount <= s_Batch.maxVertices &&
           std::size_t(s_Batch.indices) + indexCount <= s_Batch.maxIndices;
}

// Moves the write positions past one object's vertices and indices.
void AdvanceBatch(std::uint32_t vertexCount, std::uint32_t indicesWritten,
                  std::uint32_t sourceIndices, int objects)
{
    // Must run only after the object's data is written, since the copy functions take the old
    // positions and the old vertex count as their base.
    s_Batch.vertexWrite += std::size_t(vertexCount) * s_Batch.stride;
    s_Batch.indexWrite += indicesWritten;
    s_Batch.vertices += vertexCount;
    s_Batch.indices += indicesWritten;
    s_Batch.sourceIndices += sourceIndices;
    s_Batch.meshes += objects;
}

void ReportBatchOverflow()
{
    ReportLogMessageOnce("Dynamic batch is full: the object was left out of it", kLogModeError, 0);
}

const std::uint8_t* ChannelAt(const BatchVertexSource& source, const ChannelInfo& channel,
                              std::uint32_t vertex)
{
    // The streams lie one after another in a single block. With a stream offset of 4096, a stride
    // of 32 and a channel offset of 12, vertex 3 is read at 4096 + 96 + 12 = 4204.
    const std::uint32_t stream = channel.stream;
    return source.data + source.streamOffsets[stream] +
           std::size_t(vertex) * source.streamStrides[stream] + channel.offset;
}

// Works on finished output vertices, where the normal follows the 12-byte position. It must not be
// called for a layout without normals, as it would rescale whatever lies at byte 12.
void RenormalizeNormals(std::uint8_t* destination, std::uint32_t vertexCount, std::uint32_t stride)
{
    for (std::uint32_t v = 0; v < vertexCount; ++v, destination += stride)
    {
        float n[3];
        std::memcpy(n, destination + 12, sizeof(n));
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A zero normal stays as it is; dividing by its length would fill it with NaNs.
        if (length > 0.0f)
        {
            for (float& component : n)
                component /= length;
            std::memcpy(destination + 12, n, sizeof(n));
        }
    }
}
} // namespace

void SetBatchVertexGroupCopier(BatchVertexGroupCopier copier)
{
    s_VertexGroupCopier = copier;
}

// Rebases one object's indices from its own vertex range to its place in the batch and returns how
// many indices were written. For strips that can be up to three more than count, so the caller
// must advance by the result and not by count.
std::uint32_t CopyIndicesOffset(std::uint16_t* destination, const std::uint16_t* source,
                                std::size_t sourceByteOffset, std::uint32_t count,
                                std::uint32_t firstVertex, std::uint32_t vertexBase, bool strip)
{
    // The offset is in bytes, not indices, hence the detour through a byte pointer.
    const auto* in = reinterpret_cast<const std::uint16_t*>(
        reinterpret_cast<const std::uint8_t*>(source) + sourceByteOffset);
    // May wrap below zero on purpose: only the low 16 bits are used. With firstVertex 100 and
    // vertexBase 40 the delta is -60, or 0xFFC4 in 16 bits, and index 102 becomes 42.
    const std::uint32_t delta = vertexBase - firstVertex;
    std::uint16_t* out = destination;
    // A nonzero base means an earlier strip is in the chunk, so destination[-1] is a real index.
    // Strips 0 1 2 3 and 0 1 2 3 with base 4 become 0 1 2 3 3 4 4 5 6 7: the four triangles across
    // the join have no area, and the second strip starts at an even position, which keeps its
    // winding.
    if (strip && vertexBase != 0 && count != 0)
    {
        // Degenerate triangles from the previous strip's end to this one's start.
        out[0] = destination[-1];
        out[1] = static_cast<std::uint16_t>(in[0] + delta);
        out += 2;
    }
    // Two indices per step through one 32-bit word, then the odd last one.
    const std::uint32_t deltaPair = (delta & 0xFFFFu) | ((delta & 0xFFFFu) << 16);
    std::uint32_t i = 0;
    for (; i + 1 < count; i += 2)
    {
        std::uint32_t pair;
        // Copied through memcpy because a 16-bit index pointer need not be aligned for a 32-bit
        // access.
        std::memcpy(&pair, in + i, 4);
        // Lane-wise add: no carry crosses from the low index into the high one.
        pair = ((pair + deltaPair) & 0xFFFFu) | ((pair & 0xFFFF0000u) + (deltaPair & 0xFFFF0000u));
        std::memcpy(out + i, &pair, 4);
    }
    if (i < count)
        out[i] = static_cast<std::uint16_t>(in[i] + delta);
    out += count;
    if (strip && (count & 1u) != 0)
    {
        // An odd strip flips the winding of what follows; one more index restores it.
        out[0] = out[-1];
        ++out;
    }
    return static_cast<std::uint32_t>(out - destination);
}

// Upper bound on the indices one object takes in the chunk, used to check for room before anything
// is written.
std::uint32_t GetBatchIndexCount(int topology, std::uint32_t count, bool first)
{
    // Each complete quad becomes two triangles and leftover corners are dropped: 10 indices give 2
    // quads and so 12 indices.
    if (topology == kPrimitiveQuads)
        return count / 4 * 6;
    // One index is reserved for the padding of an odd strip, and two more for the join when the
    // strip is not the first. An even strip leaves the padding unused.
    if (topology == kPrimitiveTriangleStrip)
        return count + (first ? 1 : 3);
    return count;
}

// Size of one tightly packed output vertex, whatever gaps or streams the source has. A float3
// position with a float2 texture coordinate gives 12 + 8 = 20.
std::uint32_t GetBatchVertexStride(const BatchVertexSource& source, std::uint32_t channelMask)
{
    std::uint32_t stride = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
        if ((channelMask & (1u << c)) != 0)
            stride += ChannelBytes(source.channels[c]);
    return stride;
}

// Writes vertices as position, [normal], colour and texture coordinates, [tangent]. It uses one
// kernel call for the whole range when the source layout allows it, else one call per vertex. All
// format checks come before the first write, so a false result leaves the destination untouched.
bool TransformBatchVertices(void* destination, const Matrix4x4f& matrix,
                            const BatchVertexSource& source, std::uint32_t firstVertex,
                            std::uint32_t vertexCount, std::uint32_t channelMask,
                            std::uint32_t flags)
{
    const ChannelInfo* channels = source.channels;
    const bool normals = (channelMask & (1u << kShaderChannelNormal)) != 0;
    const bool tangents = (channelMask & (1u << kShaderChannelTangent)) != 0;
    if (!IsFloatChannel(channels[kShaderChannelVertex], 3) ||
        (normals && !IsFloatChannel(channels[kShaderChannelNormal], 3)) ||
        (tangents && !IsFloatChannel(channels[kShaderChannelTangent], 4)))
        return false;
    // The stream number indexes the source's offset and stride arrays in ChannelAt, so it has to
    // be checked before any channel address is formed.
    for (int c = 0; c < kShaderChannelCount; ++c)
        if ((channelMask & (1u << c)) != 0 &&
            (!channels[c].IsValid() || channels[c].stream >= kBatchSourceStreamCount))
            return false;
    if (vertexCount == 0 || source.data == nullptr)
        return true;

    const ChannelInfo& position = channels[kShaderChannelVertex];
    const std::uint32_t stride = source.streamStrides[position.stream];
    const std::uint8_t* positions = ChannelAt(source, position, firstVertex);

    // The kernels copy the extra channels as one block: they must follow each
    // other in the position's stream, with the normal right after the position.
    std::uint32_t extraBytes = 0;
    const std::uint8_t* extra = nullptr;
    bool contiguous = !normals || (channels[kShaderChannelNormal].stream == position.stream &&
                                   channels[kShaderChannelNormal].offset == position.offset + 12);
    // The tangent kernel transforms a normal too: tangents alone go the slow way.
    contiguous =
        contiguous &&
        (!tangents || (normals && channels[kShaderChannelTangent].stream == position.stream));
    for (int c = kShaderChannelColor; c <= kShaderChannelTexCoord3 && contiguous; ++c)
    {
        if ((channelMask & (1u << c)) == 0)
            continue;
        const std::uint8_t* at = ChannelAt(source, channels[c], firstVertex);
        if (extra == nullptr)
            extra = at;
        // Each channel must start exactly where the previous one ended. Comparing addresses of the
        // first vertex is enough, because the shared stream gives every later vertex the same
        // stride.
        contiguous = channels[c].stream == position.stream && at == extra + extraBytes;
        extraBytes += ChannelBytes(channels[c]);
    }
    // Selects a row of the kernel table: position only, with normal, or with normal and tangent.
    const int group = tangents ? 2 : normals ? 1 : 0;
    const std::uint8_t* tangentSource =
        tangents ? ChannelAt(source, channels[kShaderChannelTangent], firstVertex) : nullptr;
    auto* out = static_cast<std::uint8_t*>(destination);
    const std::uint32_t outStride = GetBatchVertexStride(source, channelMask);

    // Each row holds six kernels, for 0, 4, 8, 12, 16 or 20 extra bytes. Position, normal, a
    // 4-byte colour and a float2 texture coordinate have 12 extra bytes, which gives entry 6 * 1 +
    // 3 = 9. Larger or uneven blocks have no entry and take the slow path.
    if (contiguous && extraBytes % 4 == 0 && extraBytes <= 20)
    {
        const TransformVerticesFunc kernel = VertexTransformKernelTable[6 * group + extraBytes / 4];
        kernel(positions, positions + std::size_t(vertexCount) * stride, extra, &matrix, out,
               stride, tangentSource);
    }
    else
    {
        // Scattered channels: the kernel transforms one vertex at a time into a
        // scratch record, and the other channels are copied beside it.
        const TransformVerticesFunc kernel = VertexTransformKernelTable[6 * group];
        // Room for the largest record without extra channels: position 12, normal 12 and tangent
        // 16 bytes.
        std::uint8_t scratch[40];
        for (std::uint32_t v = 0; v < vertexCount; ++v)
        {
            const std::uint32_t vertex = firstVertex + v;
            std::uint8_t* target = out + std::size_t(v) * outStride;
            // Zeroed because the tangent kernel handles a normal even when the batch has none.
            std::uint8_t positionAndNormal[24] = {};
            std::memcpy(positionAndNormal, ChannelAt(source, position, vertex), 12);
            if (normals)
                std::memcpy(positionAndNormal + 12,
                            ChannelAt(source, channels[kShaderChannelNormal], vertex), 12);
            const std::uint8_t* tangent =
                tangents ? ChannelAt(source, channels[kShaderChannelTangent], vertex) : nullptr;
            // The end pointer lies one 24-byte stride past the start, so the kernel handles
            // exactly one vertex.
            kernel(positionAndNormal, positionAndNormal + 24, nullptr, &matrix, scratch, 24,
                   tangent);
            // Without normals only the position is taken. With tangents alone, the normal the
            // kernel put in the scratch record is thereby skipped.
            std::uint32_t at = normals ? 24 : 12;
            std::memcpy(target, scratch, at);
            for (int c = kShaderChannelColor; c <= kShaderChannelTexCoord3; ++c)
            {
                if ((channelMask & (1u << c)) == 0)
                    continue;
                const std::uint32_t bytes = ChannelBytes(channels[c]);
                std::memcpy(target + at, ChannelAt(source, channels[c], vertex), bytes);
                at += bytes;
            }
            // The tangent is always at byte 24 of the scratch record, since its kernel writes a
            // normal before it, but in the output it goes after the last extra channel.
            if (tangents)
                std::memcpy(target + at, scratch + 24, 16);
        }
    }
    if (normals && (flags & kBatchTransformRenormalize) != 0)
        RenormalizeNormals(out, vertexCount, outStride);
    return true;
}

void GfxDevice::BeginDynamicBatching(const ChannelAssigns& channels, std::uint32_t channelMask,
                                     std::uint32_t stride, VertexDeclaration* declaration,
                                     std::size_t maxVertices, std::size_t maxIndices,
                                     GfxPrimitiveType topology)
{
    // The open batch must keep its state, since its chunk handle and write positions are needed to
    // finish it.
    if (s_Batch.active)
    {
        ReportLogMessageOnce("BeginDynamicBatching while a batch is open: the new batch is ignored",
                             kLogModeError, 0);
        return;
    }
    s_Batch.startTicks = NowTicks();
    s_Batch.channels = channels;
    s_Batch.channelMask = channelMask;
    s_Batch.stride = stride;
    s_Batch.declaration = declaration;
    s_Batch.maxVertices = maxVertices;
    // The caller counts quad corners while the chunk stores triangles: a limit of 400 corners
    // becomes 600 indices.
    s_Batch.maxIndices = topology == kPrimitiveQuads ? maxIndices / 4 * 6 : maxIndices;
    s_Batch.topology = topology;
    s_Batch.vertices = 0;
    s_Batch.indices = 0;
    s_Batch.sourceIndices = 0;
    s_Batch.meshes = 0;
    s_Batch.chunk = ChunkHandle();
    s_Batch.vertexWrite = nullptr;
    s_Batch.indexWrite = nullptr;
    s_Batch.active = false;
    DynamicVBO* dynamicVBO = GetDynamicVBO();
    // The chunk takes 32-bit counts, so larger limits are refused before the casts below could cut
    // them short. The batch then stays inactive.
    if (dynamicVBO == nullptr || maxVertices > 0xFFFFFFFFu || s_Batch.maxIndices > 0xFFFFFFFFu)
        return;
    // Only the chunk sees triangles. The state keeps the quad topology, which DynamicBatchMesh
    // needs to convert indices and EndDynamicBatching needs to count primitives.
    const std::int32_t chunkTopology = topology == kPrimitiveQuads ? kPrimitiveTriangles : topology;
    if (!dynamicVBO->BeginChunk(stride, std::uint32_t(maxVertices),
                                std::uint32_t(s_Batch.maxIndices), chunkTopology, s_Batch.chunk))
        return;
    s_Batch.vertexWrite = static_cast<std::uint8_t*>(s_Batch.chunk.vertexData);
    s_Batch.indexWrite = s_Batch.chunk.indexData;
    // Comes last, once both write pointers are valid.
    s_Batch.active = true;
}

void GfxDevice::DynamicBatchMesh(const Matrix4x4f& matrix, const BatchVertexSource& vertices,
                                 std::uint32_t firstVertex, std::uint32_t vertexCount,
                                 const std::uint16_t* indices, std::uint32_t indexCount,
                                 std::uint32_t transformFlags)
{
    // A mesh without indices adds nothing an indexed batch could draw.
    if (!s_Batch.active || indexCount == 0)
        return;
    const bool quads = s_Batch.topology == kPrimitiveQuads;
    const bool strip = s_Batch.topology == kPrimitiveTriangleStrip;
    // The stride has to match as well as the room, because the vertices are written one batch
    // stride apart.
    if (!BatchHasRoom(vertexCount,
                      GetBatchIndexCount(s_Batch.topology, indexCount, s_Batch.vertices == 0)) ||
        GetBatchVertexStride(vertices, s_Batch.channelMask) != s_Batch.stride)
    {
        ReportBatchOverflow();
        return;
    }
    // Vertices go first: if they are rejected, no index has been written and the write positions
    // have not moved.
    if (!TransformBatchVertices(s_Batch.vertexWrite, matrix, vertices, firstVertex, vertexCount,
                                s_Batch.channelMask, transformFlags))
    {
        ReportLogMessageOnce(
            "Dynamic batching needs float positions, normals and tangents: the mesh was "
            "left out of the batch",
            kLogModeError, 0);
        return;
    }
    std::uint32_t written;
    if (quads)
    {
        // Quads are first split in a temporary list with the mesh's own indices, then rebased like
        // any triangle list. The strip flag is false, so no joining indices are added.
        const std::uint32_t quadCount = indexCount / 4;
        dynamic_array<std::uint16_t> triangles(kMemTempAlloc);
        triangles.resize(std::size_t(quadCount) * 6);
        WriteQuadsAsTriangles(indices, quadCount, triangles.data());
        written = CopyIndicesOffset(s_Batch.indexWrite, triangles.data(), 0, quadCount * 6,
                                    firstVertex, s_Batch.vertices, false);
    }
    else
        written = CopyIndicesOffset(s_Batch.indexWrite, indices, 0, indexCount, firstVertex,
                                    s_Batch.vertices, strip);
    // Both index counts are passed on: two quads advance the write position by 12 but add 8 to the
    // source count.
    AdvanceBatch(vertexCount, written, indexCount, 1);
}

void GfxDevice::DynamicBatchVertexGroups(const BatchVertexGroup* groups, int groupCount,
                                         const std::uint32_t* words, std::size_t wordCount,
                                         std::size_t verticesAdded, std::size_t indicesAdded)
{
    if (!s_Batch.active)
        return;
    if (s_VertexGroupCopier == nullptr)
    {
        ReportLogMessageOnce(
            "Dynamic batching of vertex groups is unavailable: no vertex-group copier is "
            "registered",
            kLogModeError, 0);
        return;
    }
    // Checked at full width before the casts to 32 bits. The vertex limit also keeps one call
    // within the range of 16-bit indices.
    if (verticesAdded > 0xFFFFu || indicesAdded > 0xFFFFFFFFu ||
        !BatchHasRoom(std::uint32_t(verticesAdded), std::uint32_t(indicesAdded)))
    {
        ReportBatchOverflow();
        return;
    }
    // The copier reports only the number of objects. The batch advances by the counts the caller
    // gave, so these must match what the copier writes.
    const int objects =
        s_VertexGroupCopier(groups, groupCount, words, wordCount, s_Batch.vertexWrite,
                            s_Batch.indexWrite, s_Batch.vertices, s_Batch.channelMask);
    AdvanceBatch(std::uint32_t(verticesAdded), std::uint32_t(indicesAdded),
                 std::uint32_t(indicesAdded), objects);
}

void GfxDevice::DynamicBatchSprite(const Matrix4x4f* matrix, const SpriteBatchSource* sprite,
                                   std::uint32_t vertexCount, const std::uint16_t* indices,
                                   std::uint32_t indexCount, std::uint32_t flags)
{
    if (!s_Batch.active || matrix == nullptr || sprite == nullptr || sprite->vertices == nullptr)
        return;
    const bool normals = (s_Batch.channelMask & (1u << kShaderChannelNormal)) != 0;
    const bool tangents = (s_Batch.channelMask & (1u << kShaderChannelTangent)) != 0;
    // Sprite vertices come out as position, [normal], colour, uv, [tangent].
    const std::uint32_t spriteStride = 24 + (normals || tangents ? 12 : 0) + (tangents ? 16 : 0);
    if (spriteStride != s_Batch.stride || !BatchHasRoom(vertexCount, indexCount))
    {
        ReportBatchOverflow();
        return;
    }
    const TransformSpriteVerticesFunc transform = tangents  ? &TransformSpriteVerticesPNT
                                                  : normals ? &TransformSpriteVerticesPN
                                                            : &TransformSpriteVerticesP;
    const auto* source = static_cast<const std::uint8_t*>(sprite->vertices);
    // Source vertices are 20 bytes apart, less than the smallest output vertex, because the colour
    // is not stored in them but comes from the sprite.
    transform(source, source + std::size_t(vertexCount) * 20, matrix, s_Batch.vertexWrite,
              sprite->colour);
    // Sprite indices count from the sprite's own first vertex, hence a firstVertex of 0.
    const std::uint32_t written =
        CopyIndicesOffset(s_Batch.indexWrite, indices, 0, indexCount, 0, s_Batch.vertices, false);
    AdvanceBatch(vertexCount, written, indexCount, 1);
}

void GfxDevice::EndDynamicBatching(TransformType transformType)
{
    if (!s_Batch.active)
        return;
    DynamicVBO* dynamicVBO = GetDynamicVBO();
    // The chunk was opened with the maximum sizes; this passes on the counts really used. It has
    // to be closed before it is drawn.
    dynamicVBO->EndChunk(s_Batch.chunk, s_Batch.vertices, s_Batch.indices);
    // Each object's matrix was applied on the CPU, so the draw must use the identity or the
    // vertices would be transformed twice.
    Matrix4x4f identity;
    identity.SetIdentity();
    SetWorldMatrixAndType(identity, transformType);
    dynamicVBO->DrawChunk(s_Batch.chunk, s_Batch.channels, s_Batch.declaration, 0, 0, 0, 0, 0);
    s_Batch.chunk = ChunkHandle();

    const std::int64_t t = s_Batch.indices;
    std::int64_t primitives;
    switch (s_Batch.topology)
    {
    case kPrimitiveTriangles:
        primitives = t / 3;
        break;
    case kPrimitiveTriangleStrip:
        // Joining triangles are counted too: two strips of four indices take 10 with the join and
        // give 8.
        primitives = t - 2;
        break;
    case kPrimitiveQuads:
        // Taken from the corners, at two triangles per quad: 8 corners give 4.
        primitives = std::int64_t(s_Batch.sourceIndices / 4) * 2;
        break;
    case kPrimitiveLines:
        primitives = t / 2;
        break;
    case kPrimitiveLineStrip:
        primitives = t - 1;
        break;
    default:
        primitives = t;
        break;
    }
    m_Stats.AddDynamicBatch(int(primitives), int(s_Batch.vertices), s_Batch.meshes);
    // Covers everything since BeginDynamicBatching, including the caller's work between the calls
    // and the draw itself.
    m_Stats.GetCounters().dynamicBatchingTime += NowTicks() - s_Batch.startTicks;
    s_Batch.active = false;
}
