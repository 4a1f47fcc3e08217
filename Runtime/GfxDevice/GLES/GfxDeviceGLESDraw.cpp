// GLES buffers and drawing: index and vertex buffers over GL buffers, vertex
// declarations, and DrawBuffers with its base-vertex rule and statistics.
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"

#include <algorithm>

template <class Base>
void DrawBufferGLES<Base>::Update(GLApiLayer& api, int usage, std::size_t sizeBytes, const void* data)
{
    const GLenum glUsage = usage == kGfxBufferUsageStatic ? GL_STATIC_DRAW
                           : usage == kGfxBufferUsageStream ? GL_STREAM_DRAW
                                                            : GL_DYNAMIC_DRAW;
    if (m_Buffer == 0 || m_Buffer == static_cast<GLuint>(-1))
        m_Buffer = api.CreateBuffer(m_TargetIndex, sizeBytes, data, glUsage);
    else
        api.BufferData(m_Buffer, m_TargetIndex, sizeBytes, data, glUsage);
    this->m_SizeBytes = sizeBytes;
}

template class DrawBufferGLES<IndexBuffer>;
template class DrawBufferGLES<VertexBuffer>;

void VertexDeclarationGLES::SetupAttributes(GLApiLayer& api, const ChannelAssigns& channels,
                                            const VertexStreamSource* streams, int streamCount,
                                            int baseVertex) const
{
    const VertexChannelLayout& layout = GetLayout();
    const int maxAttributes = std::min(static_cast<int>(kGLMaxVertexAttributes),
                                       api.Caps().gles.maxVertexAttribs);
    std::uint32_t used = 0;
    const std::uint32_t targets = channels.GetTargetMap();
    for (int target = 0; target < maxAttributes; ++target)
    {
        if ((targets & (1u << target)) == 0)
            continue;
        const int channel = channels.GetSourceForTarget(target);
        if (channel < 0 || channel >= kShaderChannelCount)
            continue;
        const ChannelInfo& info = layout.channels[channel];
        if (!info.IsValid() || info.stream >= streamCount || streams[info.stream].buffer == nullptr)
            continue;
        const VertexStreamSource& stream = streams[info.stream];
        const auto* buffer = static_cast<const VertexBufferGLES*>(stream.buffer);
        // Colours and bytes are normalised; 32-bit integers stay integers.
        const int kind = info.format == kVertexFormatUInt32                                  ? 2
                         : (info.format == kVertexFormatColor || info.format == kVertexFormatByte) ? 1
                                                                                                   : 0;
        const std::uint64_t offset = info.offset + static_cast<std::uint64_t>(baseVertex) * stream.stride;
        api.SetVertexAttribute(target, buffer->GetGLBuffer(), kind, info.dimension, info.format,
                               static_cast<int>(stream.stride), offset);
        used |= 1u << target;
    }
    for (int index = 0; index < maxAttributes; ++index)
    {
        if ((used & (1u << index)) == 0)
            api.DisableVertexAttribute(index);
    }
}

VertexDeclaration* VertexDeclarationCacheGLES::CreateVertexDeclaration(const VertexChannelLayout& layout)
{
    return new VertexDeclarationGLES(layout);
}

void VertexDeclarationCacheGLES::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    delete declaration;
}

IndexBuffer* GfxDeviceGLES::CreateIndexBuffer()
{
    auto* buffer = new IndexBufferGLES(kGLBufferTargetElementArray);
    LinkIndexBuffer(*buffer);
    return buffer;
}

void GfxDeviceGLES::UpdateIndexBuffer(IndexBuffer* buffer, int usage, int, std::size_t sizeBytes,
                                      const void* data, std::uint32_t)
{
    ORVIX_CHECK_VOID(buffer != nullptr, "UpdateIndexBuffer without a buffer");
    static_cast<IndexBufferGLES*>(buffer)->Update(m_Api, usage, sizeBytes, data);
}

void GfxDeviceGLES::DeleteIndexBuffer(IndexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    UnlinkIndexBuffer(*buffer);
    auto* gles = static_cast<IndexBufferGLES*>(buffer);
    gles->Release(m_Api);
    delete gles;
}

VertexBuffer* GfxDeviceGLES::CreateVertexBuffer()
{
    auto* buffer = new VertexBufferGLES(kGLBufferTargetArray);
    LinkVertexBuffer(*buffer);
    return buffer;
}

void GfxDeviceGLES::UpdateVertexBuffer(VertexBuffer* buffer, int usage, int, std::size_t sizeBytes,
                                       const void* data, std::uint32_t)
{
    ORVIX_CHECK_VOID(buffer != nullptr, "UpdateVertexBuffer without a buffer");
    static_cast<VertexBufferGLES*>(buffer)->Update(m_Api, usage, sizeBytes, data);
}

void GfxDeviceGLES::DeleteVertexBuffer(VertexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    UnlinkVertexBuffer(*buffer);
    auto* gles = static_cast<VertexBufferGLES*>(buffer);
    gles->Release(m_Api);
    delete gles;
}

VertexDeclaration* GfxDeviceGLES::GetVertexDeclaration(const VertexChannelLayout& layout)
{
    return m_VertexDeclCache.GetVertexDeclaration(layout);
}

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
    const auto* declarationGLES = static_cast<const VertexDeclarationGLES*>(declaration);
    auto setup = [&](int offsetVertices) {
        declarationGLES->SetupAttributes(m_Api, channels, streams, streamCount, offsetVertices);
        setupBaseVertex = offsetVertices;
        setupDone = true;
    };
    if (baseVertexSupported || rangeCount == 0)
        setup(0);
    else
        setup(ranges[0].baseVertex);
    BeforeDrawCall();

    GfxStatsCounters& stats = m_Stats.GetCounters();
    const int geometryTopology =
        m_State.activeProgram != nullptr ? m_State.activeProgram->GetGeometryInputTopology() : -1;
    const GLuint indexName =
        indexBuffer != nullptr ? static_cast<IndexBufferGLES*>(indexBuffer)->GetGLBuffer() : 0;
    for (int i = 0; i < rangeCount; ++i)
    {
        const DrawBuffersRange& range = ranges[i];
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
            if (!setupDone || setupBaseVertex != range.baseVertex)
                setup(range.baseVertex);
            baseVertex = 0;
        }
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
        if (i == 0)
            stats.draw.calls += 1;
    }
}

void GfxDeviceGLES::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    BeforeDrawCall();
    m_Api.DrawArrays(topology, 0, vertexCount, instanceCount);
}
