// The intermediate record of one UI canvas batch: the canvas's vertex and
// index buffers, one vertex stream and a list of draws, each optionally with
// a property block applied before it. Records come from the
// "CanvasBatchIntermediateRenderer" pool and go back to it when their list
// clears them. Main thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Camera/RendererScene/IntermediateRenderer.h"
#include "Runtime/GfxDevice/Core/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>

class IndexBuffer;
class VertexBuffer;
class VertexDeclaration;

class CanvasBatchIntermediateRenderer : public IntermediateRenderer
{
public:
    struct Draw
    {
        DrawBuffersRange range;
        // Applied before the draw; null for none. Owned by the canvas.
        const ShaderPropertyBlock* properties;
    };

    // Takes a pool element, fills the record and adds it to the camera's list
    // (the list a camera owns), or to the renderer scene's list without one.
    // Null when the pool is gone or empty-handed.
    static CanvasBatchIntermediateRenderer* Create(VertexBuffer* vertexBuffer, VertexDeclaration* declaration,
                                                   int vertexStride, IndexBuffer* indexBuffer,
                                                   const Matrix4x4f& worldMatrix, std::uint16_t renderOrderHint,
                                                   const AABB& localBounds, InstanceID material, int layer,
                                                   int castShadows, bool receiveShadows,
                                                   IntermediateRendererList* cameraList);

    void AddDraw(const DrawBuffersRange& range, const ShaderPropertyBlock* properties);
    int GetDrawCount() const { return static_cast<int>(m_Draws.size()); }

    // Every draw in order through GfxDevice::DrawBuffers; the index is ignored.
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    std::uint16_t GetRenderOrderHint() const override { return m_RenderOrderHint; }
    // The mesh or sprite went away: the draws with it.
    void OnAssetDeleted() override { m_Draws.clear(); }

    // Returns the memory to the pool.
    static void operator delete(void* memory);

private:
    CanvasBatchIntermediateRenderer();

    VertexBuffer* m_VertexBuffer = nullptr;
    IndexBuffer* m_IndexBuffer = nullptr;
    std::int32_t m_VertexStride = 0;
    VertexDeclaration* m_VertexDeclaration = nullptr;
    dynamic_array<Draw> m_Draws;
};

// The three record pools (64 KiB bubbles, 16-byte alignment), made at start-up
// and destroyed at shut-down; only the canvas-batch pool hands out records.
class MemoryPool;
MemoryPool* GetIntermediateRendererPool(RendererType type);
