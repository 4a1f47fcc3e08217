// A device for dynamic-batching checks: memory-backed buffers and the generic
// dynamic VBO over them; every draw is kept with the bytes it reads and the
// world matrix it was drawn with.
#pragma once

#include "Runtime/GfxDevice/DynamicVBO/GenericDynamicVBO.h"
#include "tests/Support/MemoryBufferGfxDevice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// Records each draw as a copy of what it would read: range, stride, indices, vertex bytes and the
// world matrix last set. Tests set the matrix, draw, then inspect the list, which later buffer
// changes do not alter.
class BatchingDevice : public MemoryBufferGfxDevice
{
public:
    struct Draw
    {
        DrawBuffersRange range;
        std::uint32_t stride;
        std::vector<std::uint16_t> indices;
        std::vector<std::uint8_t> vertices;
        Matrix4x4f world;
    };
    std::vector<Draw> draws;
    bool withDynamicVBO = true;

    // The dynamic VBO was made with a reference to this device, so it goes while the device is
    // still whole.
    ~BatchingDevice() override { DeleteDynamicVBO(); }
    DynamicVBO* CreateDynamicVBO() override
    {
        return withDynamicVBO ? new GenericDynamicVBO(*this, 1, 0, 0) : nullptr;
    }
    void SetWorldMatrix(const Matrix4x4f& matrix) override { m_World = matrix; }
    void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration*,
                     const ChannelAssigns&) override
    {
        ASSERT_EQ(streamCount, 1);
        ASSERT_EQ(rangeCount, 1);
        Draw draw{ranges[0], streams[0].stride, {}, {}, m_World};
        const std::vector<std::uint8_t>& indexBytes = Bytes(indexBuffer);
        // The offset is in bytes, so it is added before the cast to 16-bit indices.
        const auto* indices =
            reinterpret_cast<const std::uint16_t*>(indexBytes.data() + draw.range.firstIndexByte);
        draw.indices.assign(indices, indices + draw.range.indexCount);
        const std::vector<std::uint8_t>& vertexBytes = Bytes(streams[0].buffer);
        // Copies from the base vertex to the buffer's end: base vertex 4 with stride 12 skips 48
        // bytes, so index 0 means the first kept vertex.
        const std::size_t first = std::size_t(draw.range.baseVertex) * draw.stride;
        draw.vertices.assign(vertexBytes.begin() + std::ptrdiff_t(first), vertexBytes.end());
        draws.push_back(draw);
    }

private:
    Matrix4x4f m_World;
};
