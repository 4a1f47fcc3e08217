// The client's dynamic vertex buffer: chunks are written into staging memory
// on the main thread, shipped through the command stream when they end, and
// the worker fills, ends and draws a chunk of the real device's own dynamic
// buffer from them. Not serialising, every call goes to the real one.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/Core/DynamicVBO.h"

#include <cstdint>

class GfxDeviceClient;

class ThreadedDynamicVBO : public DynamicVBO
{
public:
    explicit ThreadedDynamicVBO(GfxDeviceClient& device);
    ~ThreadedDynamicVBO() override;

    // The chunk record comes from the real device's pool at once.
    bool BeginChunk(std::uint32_t stride, std::uint32_t maxVertices, std::uint32_t maxIndices,
                    std::int32_t topology, ChunkHandle& handle) override;
    // Ships the written bytes; an empty chunk (no vertices, or no indices
    // when indices were asked for) writes nothing and is not drawn. The real
    // chunk ends on the worker, where quads become triangles.
    void EndChunk(ChunkHandle& handle, std::uint32_t verticesWritten,
                  std::uint32_t indicesWritten) override;
    void DrawChunk(const ChunkHandle& handle, const ChannelAssigns& channels,
                   VertexDeclaration* declaration, std::uint32_t stride, std::int32_t firstVertex,
                   std::uint32_t vertexCount, std::int32_t firstIndexByte,
                   std::uint32_t indexCount) override;
    // The three operations above replace these whole.
    void* MapVertexSpace(std::uint32_t, ChunkHandle&) override { return nullptr; }
    void* MapIndexSpace(std::uint32_t, ChunkHandle&) override { return nullptr; }
    void DrawChunkRecord(const ChunkHandle&, const ChannelAssigns&, VertexDeclaration*,
                         const DrawBuffersRange&, std::uint32_t) override
    {
    }
    void UnmapChunk(ChunkHandle&, std::uint32_t, std::uint32_t) override {}

private:
    // The real device's dynamic buffer; null without one.
    DynamicVBO* RealVBO() const;
    void FreeStaging();

    GfxDeviceClient& m_Device;
    dynamic_array<std::uint8_t> m_Vertices;
    dynamic_array<std::uint16_t> m_Indices;
    std::uint32_t m_ReleasedVertices = 0;
    std::uint32_t m_ReleasedIndices = 0;
    std::uint32_t m_Stride = 0;
    std::int32_t m_Topology = 0;
    bool m_ChunkValid = false;
    bool m_HasData = false;
};
