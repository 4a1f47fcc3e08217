/*
 * Keeps three fixed-size element pools alive between start-up and shut-down and builds canvas
 * batch records in one of them. Create places a record in pool memory, fills it and hands it to a
 * list; AddDraw then appends ranges, and Render replays them against the one vertex stream and
 * index buffer the record holds. The class's operator delete is the way back for the same memory,
 * so the pool has to outlive the records made from it.
 */
#include "Runtime/Camera/IntermediateRenderers/CanvasBatchIntermediateRenderer.h"

#include "Runtime/Base/Containers/MemoryPool.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Camera/RendererScene/RendererScene.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/VertexDeclaration.h"

#include <new>

namespace
{
constexpr int kPoolBubbleBytes = 65536;
constexpr int kPoolAlignment = 16;

MemoryPool* s_MeshPool = nullptr;
MemoryPool* s_CanvasBatchPool = nullptr;
MemoryPool* s_SpritePool = nullptr;

MemoryPool* NewPool(const char* name, int elementSize)
{
    return new MemoryPool(false, name, elementSize, kPoolBubbleBytes, kMemRenderer, kPoolAlignment);
}

void CreatePools(void*)
{
    // No mesh or sprite record kind exists here: their pools hold records of
    // the shared part's size until one does.
    s_MeshPool = NewPool("MeshIntermediateRenderer", sizeof(IntermediateRenderer));
    s_CanvasBatchPool = NewPool("CanvasBatchIntermediateRenderer", sizeof(CanvasBatchIntermediateRenderer));
    s_SpritePool = NewPool("SpriteIntermediateRenderer", sizeof(IntermediateRenderer));
}

void DestroyPools(void*)
{
    delete s_MeshPool;
    delete s_CanvasBatchPool;
    delete s_SpritePool;
    // The pointers are cleared as well as deleted because Create, operator delete and
    // GetIntermediateRendererPool can still be called after shut-down and go by null.
    s_MeshPool = nullptr;
    s_CanvasBatchPool = nullptr;
    s_SpritePool = nullptr;
}

// Before the renderer scene (order 0), so its records can still go back to
// the pool when the scene clears them at shut-down.
StartupShutdownRegistrar s_PoolsRegistrar(&CreatePools, &DestroyPools, -1);
} // namespace

MemoryPool* GetIntermediateRendererPool(RendererType type)
{
    switch (type)
    {
    case kRendererMesh:
        return s_MeshPool;
    case kRendererSprite:
        return s_SpritePool;
    case kRendererCanvasBatchIntermediate:
        return s_CanvasBatchPool;
    // Other renderer types have no pool. The three above also give null before CreatePools and
    // after DestroyPools, so callers must test the result.
    default:
        return nullptr;
    }
}

CanvasBatchIntermediateRenderer::CanvasBatchIntermediateRenderer()
    : IntermediateRenderer(kRendererCanvasBatchIntermediate), m_Draws(kMemDynamicArray)
{
}

CanvasBatchIntermediateRenderer* CanvasBatchIntermediateRenderer::Create(
    VertexBuffer* vertexBuffer, VertexDeclaration* declaration, int vertexStride, IndexBuffer* indexBuffer,
    const Matrix4x4f& worldMatrix, std::uint16_t renderOrderHint, const AABB& localBounds, InstanceID material,
    int layer, int castShadows, bool receiveShadows, IntermediateRendererList* cameraList)
{
    if (s_CanvasBatchPool == nullptr)
        return nullptr;
    void* memory = s_CanvasBatchPool->Allocate();
    if (memory == nullptr)
        return nullptr;
    // The class's operator delete hands its block to this same pool, so a record must only be
    // built in memory that came from it.
    auto* record = ::new (memory) CanvasBatchIntermediateRenderer();
    record->m_RenderOrderHint = renderOrderHint;
    record->m_VertexBuffer = vertexBuffer;
    record->m_IndexBuffer = indexBuffer;
    record->m_VertexStride = vertexStride;
    record->m_VertexDeclaration = declaration;
    record->Initialize(worldMatrix, localBounds, material, layer, castShadows, receiveShadows);
    // The record is complete except for its draws when it joins the list. The caller adds those
    // through the returned pointer, which is good only until the list clears the record.
    if (cameraList != nullptr)
        cameraList->Add(record);
    else
        GetSceneRendererRegistry().GetIntermediateRenderers().Add(record);
    return record;
}

void CanvasBatchIntermediateRenderer::operator delete(void* memory)
{
    if (s_CanvasBatchPool != nullptr)
        s_CanvasBatchPool->Deallocate(memory);
}

void CanvasBatchIntermediateRenderer::AddDraw(const DrawBuffersRange& range, const ShaderPropertyBlock* properties)
{
    // Only the pointer to the property block is stored, so the block must stay alive and in place
    // until the last Render of this record.
    m_Draws.push_back(Draw{range, properties});
}

void CanvasBatchIntermediateRenderer::Render(int, const ChannelAssigns& channels)
{
    GfxDevice& device = GetGfxDevice();
    VertexStreamSource stream;
    stream.buffer = m_VertexBuffer;
    stream.stride = static_cast<std::uint32_t>(m_VertexStride);
    // The ranges go out one per DrawBuffers call, not as one array, because a property block may
    // have to be applied between two of them.
    for (const Draw& draw : m_Draws)
    {
        if (draw.properties != nullptr)
            device.ApplyShaderPropertyBlock(*draw.properties);
        device.DrawBuffers(m_IndexBuffer, &stream, 1, &draw.range, 1, m_VertexDeclaration, channels);
    }
}
