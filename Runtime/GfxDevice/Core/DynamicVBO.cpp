/*
 * Hands out temporary vertex and index space in chunks and draws them. A caller goes through
 * BeginChunk, writes into the handle's pointers, reports the real counts to EndChunk and then
 * calls DrawChunk; the chunk record carries the state between these calls. Where the device lacks
 * native quads, quad corners are collected in m_QuadIndices and EndChunk turns them into triangle
 * indices. That array is shared by the whole object, so two such chunks must not be open at once.
 */
#include "Runtime/GfxDevice/Core/DynamicVBO.h"

#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDeviceTypes.h"

namespace
{
// Asked in both BeginChunk and EndChunk, so the capability must not change while a chunk is open.
bool IsExpandedQuads(const ChunkRecord& record)
{
    return record.topology == kPrimitiveQuads && !GetDeviceCaps().hasNativeQuads;
}
} // namespace

DynamicVBO::DynamicVBO() : m_QuadIndices(kMemTempAlloc) {}

DynamicVBO::~DynamicVBO() = default;

bool DynamicVBO::BeginChunk(std::uint32_t stride, std::uint32_t maxVertices, std::uint32_t maxIndices,
                            std::int32_t topology, ChunkHandle& handle)
{
    if (handle.record == nullptr)
        handle.record = CreateChunkRecord();
    if (handle.record == nullptr)
    {
        handle.vertexData = nullptr;
        handle.indexData = nullptr;
        return false;
    }
    ChunkRecord& record = *handle.record;
    record.stride = stride;
    record.topology = topology;
    // Fixed by the room asked for, not by what is written later: maxIndices 0 means a chunk drawn
    // straight from its vertices.
    record.indexed = maxIndices != 0;
    record.vertexCount = maxVertices;
    record.indexCount = maxIndices;
    // A reused record must not end the writes of its previous chunk's buffers.
    record.vertexBuffer = nullptr;
    record.indexBuffer = nullptr;

    // Sizes are computed in 64 bits because a 32-bit product could wrap: 65536 vertices of 65536
    // bytes would come out as 0 and pass the limit check.
    const std::uint64_t vertexBytes = std::uint64_t(maxVertices) * stride;
    std::uint64_t indexBytes = std::uint64_t(maxIndices) * 2;
    bool failed = vertexBytes > 0xFFFFFFFFu || indexBytes > 0xFFFFFFFFu;
    if (!failed && IsExpandedQuads(record))
    {
        // Device index space is taken by the expansion when the chunk ends.
        m_QuadIndices.resize(maxIndices);
        handle.indexData = m_QuadIndices.data();
        // Zero skips the MapIndexSpace call below.
        indexBytes = 0;
        // Quads without indices ask for no room here, so a null pointer is a failure only when
        // maxIndices is not 0.
        failed = maxIndices != 0 && handle.indexData == nullptr;
    }
    if (!failed && vertexBytes != 0)
    {
        handle.vertexData = MapVertexSpace(std::uint32_t(vertexBytes), handle);
        failed = handle.vertexData == nullptr;
    }
    if (!failed && indexBytes != 0)
    {
        handle.indexData = static_cast<std::uint16_t*>(MapIndexSpace(std::uint32_t(indexBytes), handle));
        failed = handle.indexData == nullptr;
    }
    if (failed)
    {
        // Index space can fail after vertex space was mapped, so the chunk is closed with nothing
        // written. The size check can also lead here before anything is mapped, which UnmapChunk
        // has to accept. The record stays in the handle for reuse.
        UnmapChunk(handle, 0, 0);
        handle.vertexData = nullptr;
        handle.indexData = nullptr;
        return false;
    }
    return true;
}

void DynamicVBO::EndChunk(ChunkHandle& handle, std::uint32_t verticesWritten, std::uint32_t indicesWritten)
{
    if (handle.record == nullptr)
        return;
    ChunkRecord& record = *handle.record;
    // The counts written replace the maximums stored by BeginChunk.
    record.vertexCount = verticesWritten;
    record.indexCount = indicesWritten;
    if (IsExpandedQuads(record))
    {
        // Must come before UnmapChunk: the expansion maps index space itself and changes the index
        // count passed on below, for example 8 corners into 12 indices.
        ExpandQuads(handle);
        m_QuadIndices.clear_dealloc();
    }
    UnmapChunk(handle, record.vertexCount, record.indexCount);
}

void DynamicVBO::ExpandQuads(ChunkHandle& handle)
{
    ChunkRecord& record = *handle.record;
    const bool fromCorners = record.indexed;
    // Corners past what BeginChunk made room for were never written.
    std::uint32_t corners = fromCorners ? record.indexCount : record.vertexCount;
    if (fromCorners && corners > m_QuadIndices.size())
        corners = std::uint32_t(m_QuadIndices.size());
    // An empty chunk keeps its quad topology.
    if (corners == 0)
        return;
    // Leftover corners are dropped: 10 corners make 2 quads.
    const std::uint32_t quads = corners / 4;
    // Whatever happens below, the chunk is triangles drawn through indices:
    // fewer than 4 corners leave it with none, so it draws nothing.
    record.topology = kPrimitiveTriangles;
    record.indexed = true;
    record.indexCount = 0;
    if (quads == 0)
        return;
    // Six 16-bit indices are 12 bytes a quad. If mapping fails, the index count is still 0 and
    // DrawChunk skips the chunk.
    auto* out = static_cast<std::uint16_t*>(MapIndexSpace(quads * 12, handle));
    handle.indexData = out;
    if (out == nullptr)
        return;
    const std::uint16_t* in = m_QuadIndices.data();
    for (std::uint32_t k = 0; k < quads; ++k)
    {
        std::uint16_t c[4];
        // Without indices, quad k takes vertices 4k to 4k+3. Indices are 16-bit, so such a chunk
        // has to stay within 65536 vertices.
        for (int i = 0; i < 4; ++i)
            c[i] = fromCorners ? in[4 * k + i] : std::uint16_t(4 * k + i);
        // Splits along the diagonal from corner 0 to corner 2 and keeps the winding: 4, 5, 6, 7
        // becomes 4, 5, 6 and 4, 6, 7.
        const std::uint16_t triangles[6] = {c[0], c[1], c[2], c[0], c[2], c[3]};
        for (int i = 0; i < 6; ++i)
            out[6 * k + i] = triangles[i];
    }
    record.indexCount = quads * 6;
}

void DynamicVBO::DrawChunk(const ChunkHandle& handle, const ChannelAssigns& channels,
                           VertexDeclaration* declaration, std::uint32_t stride, std::int32_t firstVertex,
                           std::uint32_t vertexCount, std::int32_t firstIndexByte, std::uint32_t indexCount)
{
    const ChunkRecord* record = handle.record;
    if (record == nullptr || (record->indexed && record->indexCount == 0) || record->vertexCount == 0)
        return;
    // Zero for the stride or either count means the chunk's own value, so a caller cannot ask for
    // an empty range this way.
    if (stride == 0)
        stride = record->stride;
    if (vertexCount == 0)
        vertexCount = record->vertexCount;
    if (indexCount == 0)
        indexCount = record->indexCount;
    DrawBuffersRange range;
    range.topology = record->topology;
    range.vertexCount = vertexCount;
    range.instanceCount = 0;
    if (record->indexed)
    {
        // The offset is in bytes and, for expanded quads, counts triangle indices: the second quad
        // starts at byte 12. Here firstVertex is the base vertex for the indices; without indices
        // it is where the range starts.
        range.firstIndexByte = std::uint32_t(firstIndexByte);
        range.indexCount = indexCount;
        range.baseVertex = firstVertex;
    }
    else
    {
        range.firstVertex = std::uint32_t(firstVertex);
    }
    DrawChunkRecord(handle, channels, declaration, range, stride);
}
