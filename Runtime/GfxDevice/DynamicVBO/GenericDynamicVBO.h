// The dynamic vertex buffer over a device's own vertex and index buffers, as
// the GLES device makes it (usage 1: one buffer per chunk position in the
// frame, respecified to each chunk's size) and as a streaming device would
// (usage 2: chunks one after another in buffers of at least the minimum
// sizes, grown in powers of two). Chunk records come from one process-wide
// pool and list, guarded by a mutex because a threaded client asks for
// records on the main thread while the render thread uses and sweeps them.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/Core/DynamicVBO.h"

#include <cstdint>

class GfxDevice;
class GfxBuffer;

class GenericDynamicVBO : public DynamicVBO
{
public:
    GenericDynamicVBO(GfxDevice& device, std::int32_t usage, std::uint32_t minVertexBufferBytes,
                      std::uint32_t minIndexBufferBytes);
    ~GenericDynamicVBO() override;

    bool BeginChunk(std::uint32_t stride, std::uint32_t maxVertices, std::uint32_t maxIndices,
                    std::int32_t topology, ChunkHandle& handle) override;
    // Returns the records of the frame that ends to the pool; the next chunk
    // starts at buffer 0 again (usage 2) or takes buffer 1 (other usages).
    void NewFrame() override;
    ChunkRecord* CreateChunkRecord() override;
    void* MapVertexSpace(std::uint32_t bytes, ChunkHandle& handle) override;
    void* MapIndexSpace(std::uint32_t bytes, ChunkHandle& handle) override;
    void DrawChunkRecord(const ChunkHandle& handle, const ChannelAssigns& channels,
                         VertexDeclaration* declaration, const DrawBuffersRange& range,
                         std::uint32_t stride) override;
    void UnmapChunk(ChunkHandle& handle, std::uint32_t vertices, std::uint32_t indices) override;

    // 0 to keep the buffer as it is, else the size to respecify it to.
    std::uint32_t NextBufferSize(const GfxBuffer& buffer, std::uint32_t wantedBytes) const;

    // The process-wide frame counter that stamps records (never all ones).
    static std::uint32_t GetDynamicChunkFrame();
    // Tests reach the counter's wrap without four billion frames.
    static void SetDynamicChunkFrameForTests(std::uint32_t frame);
    // Records handed out and not yet returned, across all instances (tests).
    static int GetLiveChunkRecordCount();

private:
    // One side's buffers and write position.
    template <class Buffer> struct Space
    {
        explicit Space(std::uint32_t minimum) : buffers(kMemDefault), minimumBytes(minimum)
        {
            buffers.reserve(8);
        }
        dynamic_array<Buffer*> buffers;
        std::uint32_t writePosition = 0;
        std::int64_t current = -1;
        std::uint32_t minimumBytes;
    };
    template <class Buffer> Buffer* ChooseBuffer(Space<Buffer>& space, std::uint32_t bytes,
                                                 const ChunkRecord& record);
    template <class Buffer> void* MapSpace(Space<Buffer>& space, std::uint32_t bytes,
                                           ChunkHandle& handle);

    GfxDevice& m_Device;
    std::int32_t m_Usage;
    Space<VertexBuffer> m_Vertices;
    Space<IndexBuffer> m_Indices;
};
