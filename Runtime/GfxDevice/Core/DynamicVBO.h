// The per-device allocator of per-frame vertex and index space: geometry
// made anew every frame (batches, particles, sprites, GUI, immediate shapes)
// is written into chunks of a few device buffers that the allocator owns and
// reuses. Per chunk: BeginChunk -> caller writes -> EndChunk -> DrawChunk (any
// number of times, same frame); the device calls NewFrame once per frame.
// Reached through GfxDevice::GetDynamicVBO; used by the thread that owns the
// device. The virtual order is fixed (the threaded client mirrors it).
#pragma once

#include <cstdint>

#include "Runtime/Base/Containers/dynamic_array.h"

class ChannelAssigns;
class IndexBuffer;
class VertexBuffer;
class VertexDeclaration;
struct DrawBuffersRange;

// One chunk's bookkeeping; valid until the NewFrame that ends its frame.
struct ChunkRecord
{
    bool indexed = false;
    std::uint32_t stride = 0;
    // Asked-for maxima, then the counts written.
    std::uint32_t vertexCount = 0;
    std::uint32_t indexCount = 0;
    // GfxPrimitiveType; -1 before the first BeginChunk.
    std::int32_t topology = -1;
    VertexBuffer* vertexBuffer = nullptr;
    IndexBuffer* indexBuffer = nullptr;
    // DynamicChunkFrame when the chunk was begun; all ones = never begun.
    std::uint32_t frameStamp = 0xFFFFFFFFu;
    std::uint32_t vertexByteOffset = 0;
    std::uint32_t indexByteOffset = 0;
    // Link in the global record list.
    ChunkRecord* next = nullptr;
};

// Owned by the caller, one per chunk in flight. The record never outlives its
// frame: take a fresh handle per chunk, or clear all three fields after drawing.
struct ChunkHandle
{
    void* vertexData = nullptr;
    std::uint16_t* indexData = nullptr;
    ChunkRecord* record = nullptr;
};

class DynamicVBO
{
public:
    DynamicVBO();
    virtual ~DynamicVBO();
    DynamicVBO(const DynamicVBO&) = delete;
    DynamicVBO& operator=(const DynamicVBO&) = delete;

    // Room for maxVertices * stride bytes and maxIndices 16-bit indices (the
    // index pointer is null when maxIndices is 0). False, with both pointers
    // null and anything mapped unmapped again, when no space could be had.
    virtual bool BeginChunk(std::uint32_t stride, std::uint32_t maxVertices, std::uint32_t maxIndices,
                            std::int32_t topology, ChunkHandle& handle);
    // The counts really written; quads become triangles here.
    virtual void EndChunk(ChunkHandle& handle, std::uint32_t verticesWritten,
                          std::uint32_t indicesWritten);
    // stride, vertexCount and indexCount of 0 take the chunk's own; firstVertex
    // and firstIndexByte are 0 for the whole chunk. An empty chunk draws nothing.
    virtual void DrawChunk(const ChunkHandle& handle, const ChannelAssigns& channels,
                           VertexDeclaration* declaration, std::uint32_t stride,
                           std::int32_t firstVertex, std::uint32_t vertexCount,
                           std::int32_t firstIndexByte, std::uint32_t indexCount);
    virtual void NewFrame() {}
    virtual ChunkRecord* CreateChunkRecord() { return nullptr; }
    virtual void* MapVertexSpace(std::uint32_t bytes, ChunkHandle& handle) = 0;
    virtual void* MapIndexSpace(std::uint32_t bytes, ChunkHandle& handle) = 0;
    virtual void DrawChunkRecord(const ChunkHandle& handle, const ChannelAssigns& channels,
                                 VertexDeclaration* declaration, const DrawBuffersRange& range,
                                 std::uint32_t stride) = 0;
    virtual void UnmapChunk(ChunkHandle& handle, std::uint32_t vertices, std::uint32_t indices) = 0;

    // Quads of the ended chunk as two triangles each (a, b, c, a, c, d) in
    // newly mapped index space; 1 to 3 leftover corners are dropped.
    void ExpandQuads(ChunkHandle& handle);

protected:
    // A quads chunk's corner indices, collected until EndChunk expands them.
    dynamic_array<std::uint16_t> m_QuadIndices;
};
