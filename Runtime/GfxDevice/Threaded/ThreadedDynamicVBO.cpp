/*
 * Gives the client a dynamic vertex buffer that works with or without a command stream. When the
 * device is not serializing, calls go straight to the real buffer; otherwise BeginChunk hands out
 * staging memory, EndChunk writes the filled part to the stream and DrawChunk writes a draw
 * command. The members describe a single chunk, so in the serializing case a chunk's draws must
 * come after its EndChunk and before the next BeginChunk.
 */
#include "Runtime/GfxDevice/Threaded/ThreadedDynamicVBO.h"

#include "Runtime/Base/Memory/MemoryLabel.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/ThreadedCommands.h"
#include "Runtime/GfxDevice/Threaded/ThreadedProxies.h"

#include <cstring>

ThreadedDynamicVBO::ThreadedDynamicVBO(GfxDeviceClient& device)
    : m_Device(device), m_Vertices(kMemTempAlloc), m_Indices(kMemTempAlloc)
{
}

ThreadedDynamicVBO::~ThreadedDynamicVBO()
{
    FreeStaging();
}

// Asks the device on each call instead of caching the pointer; null when there is no real device,
// which callers have to check.
DynamicVBO* ThreadedDynamicVBO::RealVBO() const
{
    GfxThreadableDevice* real = m_Device.GetRealDevice();
    return real != nullptr ? real->GetDynamicVBO() : nullptr;
}

// Returns the memory as well as emptying the arrays, so the pointers BeginChunk put in a handle
// are dead afterwards.
void ThreadedDynamicVBO::FreeStaging()
{
    m_Vertices.clear_dealloc();
    m_Indices.clear_dealloc();
}

bool ThreadedDynamicVBO::BeginChunk(std::uint32_t stride, std::uint32_t maxVertices,
                                    std::uint32_t maxIndices, std::int32_t topology,
                                    ChunkHandle& handle)
{
    DynamicVBO* real = RealVBO();
    if (!m_Device.IsSerializing())
    {
        m_ChunkValid =
            real != nullptr && real->BeginChunk(stride, maxVertices, maxIndices, topology, handle);
        return m_ChunkValid;
    }
    m_Stride = stride;
    m_Topology = topology;
    handle.vertexData = nullptr;
    handle.indexData = nullptr;
    // The product is formed in 64 bits and must fit in 32, because EndChunk multiplies written
    // vertices by the stride in 32 bits. A stride of 64 with 67108864 vertices gives exactly 2^32
    // and is refused.
    bool valid = std::uint64_t(stride) * maxVertices <= 0xFFFFFFFFu;
    if (valid && maxVertices != 0)
    {
        m_Vertices.resize(std::size_t(stride) * maxVertices);
        handle.vertexData = m_Vertices.data();
        valid = handle.vertexData != nullptr;
    }
    // With maxIndices 0 the index array stays empty and indexData null, which EndChunk takes to
    // mean a chunk without indices.
    if (valid && maxIndices != 0)
    {
        m_Indices.resize(maxIndices);
        handle.indexData = m_Indices.data();
        valid = handle.indexData != nullptr;
    }
    // The record is the real device's, from its pool (which locks), so the
    // caller holds it at once.
    if (handle.record == nullptr && real != nullptr)
        handle.record = real->CreateChunkRecord();
    // Without a record the chunk is invalid even if staging succeeded, since the commands written
    // later refer to the chunk through it.
    m_ChunkValid = valid && handle.record != nullptr;
    return m_ChunkValid;
}

void ThreadedDynamicVBO::EndChunk(ChunkHandle& handle, std::uint32_t verticesWritten,
                                  std::uint32_t indicesWritten)
{
    if (!m_Device.IsSerializing())
    {
        m_ChunkValid = false;
        if (DynamicVBO* real = RealVBO())
            real->EndChunk(handle, verticesWritten, indicesWritten);
        return;
    }
    // The flag is read and then cleared, so a second EndChunk without a new BeginChunk counts as
    // having no data.
    const bool wasValid = m_ChunkValid;
    m_ChunkValid = false;
    // Counts past the staging memory were never written there.
    const std::uint32_t stagedVertices =
        m_Stride != 0 ? std::uint32_t(m_Vertices.size() / m_Stride) : 0;
    // With a stride of 32 and 3200 staged bytes there are 100 vertices, so a claim of 120 is cut
    // to 100.
    verticesWritten = verticesWritten < stagedVertices ? verticesWritten : stagedVertices;
    const std::uint32_t stagedIndices = std::uint32_t(m_Indices.size());
    indicesWritten = indicesWritten < stagedIndices ? indicesWritten : stagedIndices;
    // Kept for DrawChunk, which uses them when a draw passes a count of 0.
    m_ReleasedVertices = verticesWritten;
    m_ReleasedIndices = indicesWritten;
    // An indexed chunk with no indices written has nothing to draw, while one that never staged
    // indices needs only vertices. When this is false no command is written and DrawChunk returns
    // early.
    m_HasData = wasValid && verticesWritten != 0 && (stagedIndices == 0 || indicesWritten != 0);
    if (!m_HasData)
    {
        FreeStaging();
        return;
    }
    // The chunk's record lives until its frame ends: a list that fills it
    // cannot be played in a later frame.
    if (m_Device.IsRecording())
        m_Device.BlockReuse();
    CommandStreamBuffer& stream = m_Device.GetCurrentStream();
    // The reader must consume the same order: command id, record, vertex bytes, then index bytes,
    // which are present only if the record's index count is nonzero.
    stream.WriteValue(static_cast<std::uint32_t>(kGfxCmd_EndDynamicChunk));
    stream.WriteValue(DynamicChunkEndRecord{std::int32_t(m_Stride), std::int32_t(verticesWritten),
                                            std::int32_t(indicesWritten), m_Topology,
                                            handle.record});
    stream.WriteStreamingData(m_Vertices.data(), verticesWritten * m_Stride, 4,
                              kBufferDataChunkBytes);
    // Indices are 2 bytes each, so 6 indices stream as 12 bytes.
    if (indicesWritten != 0)
        stream.WriteStreamingData(m_Indices.data(), indicesWritten * 2u, 4, kBufferDataChunkBytes);
    m_Device.Submit();
    // Must stay after the streaming writes, which read from the staging arrays.
    FreeStaging();
}

void ThreadedDynamicVBO::DrawChunk(const ChunkHandle& handle, const ChannelAssigns& channels,
                                   VertexDeclaration* declaration, std::uint32_t stride,
                                   std::int32_t firstVertex, std::uint32_t vertexCount,
                                   std::int32_t firstIndexByte, std::uint32_t indexCount)
{
    if (!m_Device.IsSerializing())
    {
        // The real buffer needs the real declaration right away, whereas the serialized path below
        // records the client's pointer unresolved.
        if (DynamicVBO* real = RealVBO())
            real->DrawChunk(handle, channels, RealDeclarationOf(declaration), stride, firstVertex,
                            vertexCount, firstIndexByte, indexCount);
        return;
    }
    if (!m_HasData)
        return;
    m_Device.BeforeDrawCall();
    // Zero stands for the whole chunk: after EndChunk kept 100 vertices, a draw passing 0 is
    // recorded with 100.
    if (vertexCount == 0)
        vertexCount = m_ReleasedVertices;
    // A quads chunk's index count is known only once the worker has turned
    // its quads into triangles: 0 lets the real chunk answer it.
    if (indexCount == 0 && m_Topology != kPrimitiveQuads)
        indexCount = m_ReleasedIndices;
    DynamicChunkDrawRecord record{};
    record.channels = channels;
    record.declaration = declaration;
    // The handle is copied whole, but its staging memory was freed in EndChunk, so whoever plays
    // the command must not follow vertexData or indexData.
    record.chunk = handle;
    record.stride = std::int32_t(stride);
    record.firstVertex = firstVertex;
    record.vertexCount = std::int32_t(vertexCount);
    record.firstIndexByte = firstIndexByte;
    record.indexCount = std::int32_t(indexCount);
    CommandStreamBuffer& stream = m_Device.GetCurrentStream();
    stream.WriteValue(static_cast<std::uint32_t>(kGfxCmd_DrawDynamicChunk));
    stream.WriteValue(record);
    m_Device.Submit();
}

// The new object keeps a reference to this client and must not be used after the client is gone.
DynamicVBO* GfxDeviceClient::CreateDynamicVBO()
{
    return new ThreadedDynamicVBO(*this);
}
