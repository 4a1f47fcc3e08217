// GLES buffers and drawing: the device's index and vertex buffer slots over
// pool buffers, vertex declarations, and DrawBuffers with its base-vertex
// rule and statistics.
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DynamicVBO/GenericDynamicVBO.h"

#include <algorithm>
#include <climits>

namespace
{
// Pool buffers count bytes in 32 bits.
constexpr std::size_t kMaxBufferBytes = INT_MAX;
} // namespace

// Creates, fills and destroys the device's index and vertex buffers and issues draws from them.
// Size-carrying calls check their size_t values and then narrow them to int for the GLES buffer
// objects, which do the storage work. Creation links a buffer into the device's lists,
// ForgetLiveBufferNames walks those lists, and deletion unlinks it again. DrawBuffers ties the
// parts together: it takes a declaration's layout, points the attributes at the streams, runs
// BeforeDrawCall, then issues and counts one GL draw per accepted range.
IndexBuffer* GfxDeviceGLES::CreateIndexBuffer()
{
    auto* buffer = new IndexBufferGLES();
    LinkIndexBuffer(*buffer);
    return buffer;
}

// The buffer must be one made by CreateIndexBuffer, because the static_cast is not checked at run
// time. The last parameter is unnamed and has no effect here.
void GfxDeviceGLES::UpdateIndexBuffer(IndexBuffer* buffer, int usage, int countWord, std::size_t sizeBytes,
                                      const void* data, std::uint32_t)
{
    ORVIX_CHECK_VOID(buffer != nullptr, "UpdateIndexBuffer without a buffer");
    // Must precede the narrowing cast: 3,000,000,000 bytes would otherwise reach UpdateBuffer as
    // the int -1,294,967,296.
    ORVIX_CHECK_VOID(sizeBytes <= kMaxBufferBytes, "UpdateIndexBuffer: %zu bytes", sizeBytes);
    static_cast<IndexBufferGLES*>(buffer)->UpdateBuffer(usage, countWord, static_cast<int>(sizeBytes), data);
}

// Returns null when a check fails, so callers must test the result before writing through it.
// EndIndexBufferWrite completes the write with the number of bytes really written.
void* GfxDeviceGLES::BeginIndexBufferWrite(IndexBuffer* buffer, std::size_t offset, std::size_t size)
{
    ORVIX_CHECK(buffer != nullptr, nullptr, "BeginIndexBufferWrite without a buffer");
    ORVIX_CHECK(offset <= kMaxBufferBytes && size <= kMaxBufferBytes, nullptr, "BeginIndexBufferWrite: range too large");
    return static_cast<IndexBufferGLES*>(buffer)->BeginWrite(static_cast<int>(offset), static_cast<int>(size));
}

void GfxDeviceGLES::EndIndexBufferWrite(IndexBuffer* buffer, std::size_t bytesWritten)
{
    ORVIX_CHECK_VOID(buffer != nullptr, "EndIndexBufferWrite without a buffer");
    ORVIX_CHECK_VOID(bytesWritten <= kMaxBufferBytes, "EndIndexBufferWrite: %zu bytes", bytesWritten);
    static_cast<IndexBufferGLES*>(buffer)->EndWrite(static_cast<int>(bytesWritten));
}

void GfxDeviceGLES::DeleteIndexBuffer(IndexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // Unlinking needs a live object, so it comes before the delete; otherwise the device's list
    // would keep a dangling pointer for ForgetLiveBufferNames to follow.
    UnlinkIndexBuffer(*buffer);
    delete static_cast<IndexBufferGLES*>(buffer);
}

VertexBuffer* GfxDeviceGLES::CreateVertexBuffer()
{
    auto* buffer = new VertexBufferGLES();
    LinkVertexBuffer(*buffer);
    return buffer;
}

void GfxDeviceGLES::UpdateVertexBuffer(VertexBuffer* buffer, int usage, int streamCount, std::size_t sizeBytes,
                                       const void* data, std::uint32_t)
{
    ORVIX_CHECK_VOID(buffer != nullptr, "UpdateVertexBuffer without a buffer");
    ORVIX_CHECK_VOID(sizeBytes <= kMaxBufferBytes, "UpdateVertexBuffer: %zu bytes", sizeBytes);
    static_cast<VertexBufferGLES*>(buffer)->UpdateBuffer(usage, streamCount, static_cast<int>(sizeBytes), data);
}

// Follows the same contract as BeginIndexBufferWrite: null on a failed check, otherwise the
// pointer that the vertex buffer's BeginWrite hands back.
void* GfxDeviceGLES::BeginVertexBufferWrite(VertexBuffer* buffer, std::size_t offset, std::size_t size)
{
    ORVIX_CHECK(buffer != nullptr, nullptr, "BeginVertexBufferWrite without a buffer");
    ORVIX_CHECK(offset <= kMaxBufferBytes && size <= kMaxBufferBytes, nullptr, "BeginVertexBufferWrite: range too large");
    return static_cast<VertexBufferGLES*>(buffer)->BeginWrite(static_cast<int>(offset), static_cast<int>(size));
}

void GfxDeviceGLES::EndVertexBufferWrite(VertexBuffer* buffer, std::size_t bytesWritten)
{
    ORVIX_CHECK_VOID(buffer != nullptr, "EndVertexBufferWrite without a buffer");
    ORVIX_CHECK_VOID(bytesWritten <= kMaxBufferBytes, "EndVertexBufferWrite: %zu bytes", bytesWritten);
    static_cast<VertexBufferGLES*>(buffer)->EndWrite(static_cast<int>(bytesWritten));
}

void GfxDeviceGLES::DeleteVertexBuffer(VertexBuffer* buffer)
{
    // Deleting null is a quiet no-op, unlike the update and write calls, which treat a null buffer
    // as a failed check.
    if (buffer == nullptr)
        return;
    UnlinkVertexBuffer(*buffer);
    delete static_cast<VertexBufferGLES*>(buffer);
}

// Visits both buffer lists, since index and vertex buffers are linked separately; the flag given
// to GetNextBuffer selects the list and must match the loop's starting call. Buffers that have no
// data buffer yet are skipped.
void GfxDeviceGLES::ForgetLiveBufferNames()
{
    for (GfxBuffer* buffer = GetFirstIndexBuffer(); buffer != nullptr; buffer = GetNextBuffer(*buffer, true))
    {
        if (DataBufferGLES* data = static_cast<IndexBufferGLES*>(buffer)->GetDataBuffer())
            data->ForgetGLName();
    }
    for (GfxBuffer* buffer = GetFirstVertexBuffer(); buffer != nullptr; buffer = GetNextBuffer(*buffer, false))
    {
        if (DataBufferGLES* data = static_cast<VertexBufferGLES*>(buffer)->GetDataBuffer())
            data->ForgetGLName();
    }
}

VertexDeclaration* GfxDeviceGLES::GetVertexDeclaration(const VertexChannelLayout& layout)
{
    return m_VertexDeclCache.GetVertexDeclaration(layout);
}

// A null declaration ends the call quietly before anything is set up, drawn or counted. A null
// index buffer selects non-indexed drawing, where firstVertex and vertexCount define the range
// instead of firstIndexByte and indexCount.
void GfxDeviceGLES::DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                const ChannelAssigns& channels)
{
    if (declaration == nullptr)
        return;
    ORVIX_CHECK_VOID(rangeCount >= 0 && (rangeCount == 0 || ranges != nullptr),
                     "DrawBuffers: %d ranges without range data", rangeCount);
    const bool baseVertexSupported = m_Api.Caps().gles.hasDrawElementsBaseVertex;
    // Each range draws with its own base vertex. Where GL cannot take a base
    // vertex the attribute pointers carry it, so such ranges are set up one
    // by one; ranges sharing a base vertex share one set-up.
    int setupBaseVertex = 0;
    bool setupDone = false;
    // Channels the mesh lacks read default data covering every vertex drawn.
    std::int64_t defaultVertices = 0;
    // Finds the highest vertex end over all ranges, in 64 bits so the sum cannot overflow. Base
    // vertex 100, first vertex 0 and 24 vertices give 124. The result is then capped at INT_MAX /
    // 8, or 268,435,455, before it becomes an int.
    for (int i = 0; i < rangeCount; ++i)
        defaultVertices = std::max<std::int64_t>(defaultVertices, std::int64_t(ranges[i].baseVertex) +
                                                                      ranges[i].firstVertex + ranges[i].vertexCount);
    const int defaultVertexCount = static_cast<int>(std::min<std::int64_t>(defaultVertices, INT_MAX / 8));
    // Records the base vertex now held in the attribute pointers, so the draw loop can tell
    // whether a range needs a new set-up.
    auto setup = [&](int offsetVertices) {
        SetupVertexAttributes(*this, channels, declaration->GetLayout(), streams, offsetVertices, streamCount,
                              defaultVertexCount);
        setupBaseVertex = offsetVertices;
        setupDone = true;
    };
    // With no ranges, ranges may be null, so ranges[0] is read only when at least one exists.
    if (baseVertexSupported || rangeCount == 0)
        setup(0);
    else
        setup(ranges[0].baseVertex);
    BeforeDrawCall();

    GfxStatsCounters& stats = m_Stats.GetCounters();
    // Stays at -1 without an active program, which switches off the geometry topology test in the
    // loop.
    const int geometryTopology =
        m_State.activeProgram != nullptr ? m_State.activeProgram->GetGeometryInputTopology() : -1;
    const GLuint indexName =
        indexBuffer != nullptr ? static_cast<IndexBufferGLES*>(indexBuffer)->GetGLBuffer() : 0;
    if (indexBuffer != nullptr && static_cast<IndexBufferGLES*>(indexBuffer)->GetDataBuffer() != nullptr)
        static_cast<IndexBufferGLES*>(indexBuffer)->GetDataBuffer()->MarkUsed();
    for (int i = 0; i < rangeCount; ++i)
    {
        const DrawBuffersRange& range = ranges[i];
        // A rejected range is skipped without touching the counters, and later ranges still draw.
        // A geometry shader mismatch, by contrast, is only reported and the range is drawn anyway.
        if (range.topology < 0 || range.topology > kPrimitivePoints || range.topology == kPrimitiveQuads)
        {
            ReportLogMessageOnce("DrawBuffers: topology cannot be drawn directly", kLogModeError, 0);
            continue;
        }
        if (geometryTopology >= 0 && geometryTopology != range.topology)
            ReportLogMessageOnce("The given primitive topology does not match with the topology expected by the "
                                 "geometry shader",
                                 kLogModeError, 0);
        int baseVertex = range.baseVertex;
        if (!baseVertexSupported)
        {
            // For base vertices 0, 0 and 100, the set-up made before the loop serves the first two
            // ranges and only the third triggers another.
            if (!setupDone || setupBaseVertex != range.baseVertex)
                setup(range.baseVertex);
            // The attribute pointers already include the offset, so passing it to DrawElements as
            // well would apply it twice.
            baseVertex = 0;
        }
        // An instance count of 0 is drawn as one instance.
        const int instances = static_cast<int>(std::max<std::uint32_t>(range.instanceCount, 1));
        int elements = 0;
        if (indexBuffer != nullptr)
        {
            m_Api.BindElementArrayBuffer(indexName);
            m_Api.DrawElements(range.topology, range.firstIndexByte, static_cast<int>(range.indexCount),
                               baseVertex, instances);
            elements = static_cast<int>(range.indexCount);
        }
        else
        {
            m_Api.DrawArrays(range.topology, static_cast<int>(range.firstVertex),
                             static_cast<int>(range.vertexCount), instances);
            elements = static_cast<int>(range.vertexCount);
        }
        const int primitives = range.topology == kPrimitiveQuads ? (elements / 4) * 2
                                                                 : GetPrimitiveCount(range.topology, elements);
        stats.draw.batches += 1;
        stats.draw.tris += primitives;
        stats.draw.verts += primitives;
        stats.furtherVertexTotal += static_cast<int>(range.vertexCount);
        // Three drawn ranges add three batches but a single call.
        if (i == 0)
            stats.draw.calls += 1;
    }
}

// Sets up no vertex attributes, binds no index buffer and adds nothing to the counters itself;
// BeforeDrawCall must still run ahead of the draw.
void GfxDeviceGLES::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    BeforeDrawCall();
    m_Api.DrawArrays(topology, 0, vertexCount, instanceCount);
}

// The device keeps no pointer to the new object here, while the object is given a reference to the
// device.
DynamicVBO* GfxDeviceGLES::CreateDynamicVBO()
{
    return new GenericDynamicVBO(*this, kGfxBufferUsageDynamic, 0, 0);
}
