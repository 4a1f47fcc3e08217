/*
 * Draws a mesh through a resolved pointer that is kept beside the stored reference. Setting or
 * loading the reference refreshes that pointer and moves this renderer's node into the new mesh's
 * user list. Bounds and drawing read only the cached pointer, so it must be cleared when the mesh
 * is deleted. Drawing takes its buffers from a cache, or asks the mesh for them each time when
 * additional vertex streams are set.
 */
#include "Runtime/Camera/MeshRenderer/MeshRenderer.h"

#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Camera/Batching/BatchRenderNodes.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Meshes/MeshDraws/MeshDraws.h"
#include "Runtime/Meshes/VertexData/VertexData.h"

namespace
{
// Hidden in the inspector.
constexpr TransferMetaFlags kAdditionalStreamsFlags = 0x1;
} // namespace

MeshRenderer::MeshRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(kRendererMesh, label, mode), m_MeshUserNode(this)
{
}

MeshRenderer::~MeshRenderer() = default;

void MeshRenderer::PrepareForDelete()
{
    // The node leaves the mesh's user list before the base teardown, so the list no longer leads
    // to a renderer being deleted.
    m_MeshUserNode.Detach();
    m_CachedMesh = nullptr;
    Renderer::PrepareForDelete();
}

void MeshRenderer::OnAfterLoad(int mode)
{
    Renderer::OnAfterLoad(mode);
    UpdateCachedMesh();
}

void MeshRenderer::SetSharedMesh(InstanceID mesh)
{
    m_Mesh.SetInstanceID(mesh);
    UpdateCachedMesh();
}

void MeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_Mesh.Get();
    // Compares resolved objects, not IDs: a mesh that has become available, or gone, under the
    // same ID still counts as a change.
    if (mesh == m_CachedMesh)
        return;
    // Subset indices belong to the mesh being replaced. With no previous mesh they are kept, so
    // indices set before the first mesh was resolved survive.
    if (m_CachedMesh != nullptr)
        ClearSubsetIndices();
    m_CachedMesh = mesh;
    m_TransformDirty = 1;
    MarkBoundsDirty();
    // Detached from the old list before joining the new one; with no new mesh the node stays
    // detached.
    m_MeshUserNode.Detach();
    if (mesh != nullptr)
        m_MeshUserNode.Attach(mesh->GetUsers());
}

void MeshRenderer::OnMeshModified()
{
    m_TransformDirty = 1;
    MarkBoundsDirty();
}

void MeshRenderer::OnMeshDeleted()
{
    // Only the cached pointer and the buffers go. The stored reference stays, so a later
    // UpdateCachedMesh can resolve it again.
    m_CachedMesh = nullptr;
    m_DrawBuffers.Clear();
    // A deleted mesh has no bounds: the next refresh gives zero ones.
    MarkBoundsDirty();
}

void MeshRenderer::UpdateLocalAABB()
{
    AABB& local = m_TransformInfo.localAABB;
    if (m_CachedMesh == nullptr)
    {
        local = kZeroAABB;
        return;
    }
    const int subsetCount = GetSubsetIndexCount();
    const std::uint32_t subMeshCount = m_CachedMesh->GetSubMeshCount();
    // Without subset indices, or without sub-meshes to index, the bounds of the whole mesh apply.
    // This also keeps subMeshCount - 1 below from wrapping around.
    if (subsetCount == 0 || subMeshCount == 0)
    {
        local = m_CachedMesh->GetLocalAABB();
        return;
    }
    // Subsets past the mesh's sub-meshes take the last one, as drawing does.
    auto subMeshBounds = [&](int material) -> const AABB& {
        // With three sub-meshes, subset 5 selects index 2, and so does a negative subset.
        const int subset = GetSubsetIndex(material);
        const std::uint32_t index =
            subset >= 0 && static_cast<std::uint32_t>(subset) < subMeshCount ? static_cast<std::uint32_t>(subset)
                                                                              : subMeshCount - 1;
        return m_CachedMesh->GetSubMesh(index).localAABB;
    };
    const int materialCount = GetMaterialCount();
    // No material is treated like one: the first subset alone gives the bounds.
    if (materialCount <= 1)
    {
        local = subMeshBounds(0);
        return;
    }
    // Several materials may draw different sub-meshes, so the result is the union of their boxes,
    // which can be smaller than the whole mesh.
    MinMaxBox box;
    for (int i = 0; i < materialCount; ++i)
    {
        const AABB& bounds = subMeshBounds(i);
        box.Encapsulate(bounds.GetMin());
        box.Encapsulate(bounds.GetMax());
    }
    local = AABB((box.m_Max + box.m_Min) * 0.5f, (box.m_Max - box.m_Min) * 0.5f);
}

void MeshRenderer::Render(int subsetIndex, const ChannelAssigns& channels)
{
    if (m_CachedMesh == nullptr)
        return;
    // Applied ahead of the branch so that both drawing paths get the custom properties.
    if (m_CustomProperties != nullptr)
        GetGfxDevice().ApplyShaderPropertyBlock(*m_CustomProperties);
    if (!m_AdditionalVertexStreams.IsNull())
    {
        RenderWithAdditionalStreams(subsetIndex, channels);
        return;
    }
    // No buffers for these channels means this subset is not drawn.
    if (const MeshBuffers* buffers = m_DrawBuffers.Get(*m_CachedMesh, channels.GetSourceMap()))
        DrawMeshRaw(*buffers, *m_CachedMesh, channels, subsetIndex, GetInstanceID());
}

void MeshRenderer::RenderWithAdditionalStreams(int subsetIndex, const ChannelAssigns& channels)
{
    // The streams' mesh may change or go without telling this renderer:
    // resolved and asked for its buffers on every draw.
    MeshBuffers buffers;
    if (m_CachedMesh->GetMeshBuffers(buffers, channels.GetSourceMap(), GetAdditionalVertexStreams(), false))
        DrawMeshRaw(buffers, *m_CachedMesh, channels, subsetIndex, GetInstanceID());
}

void MeshRenderer::RenderMultiple(const RenderNodeRun& run, const ChannelAssigns& channels)
{
    DrawRenderNodesBatched(run.nodes, run.nodeCount, run.allowDynamicBatching, channels);
}

InstanceID MeshRenderer::GetStaticBatchMeshID() const
{
    // Having subset indices is what marks a renderer as statically batched here; without them no
    // ID is reported even if a mesh is set.
    if (m_CachedMesh == nullptr || GetSubsetIndexCount() == 0)
        return kInstanceIDNone;
    return m_CachedMesh->GetInstanceID();
}

int MeshRenderer::GetMeshInternalID() const
{
    return m_CachedMesh != nullptr ? static_cast<int>(m_CachedMesh->GetMeshIndex()) : 0;
}

void MeshRenderer::SetAdditionalVertexStreams(Mesh* mesh)
{
    // Stores an ID rather than the pointer, so each use resolves the mesh again; null removes the
    // streams and brings back the cached buffers.
    m_AdditionalVertexStreams.SetInstanceID(mesh != nullptr ? mesh->GetInstanceID() : kInstanceIDNone);
}

Mesh* MeshRenderer::GetAdditionalVertexStreams() const
{
    return m_AdditionalVertexStreams.Get();
}

template <class TransferFunction> void MeshRenderer::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_AdditionalVertexStreams, "m_AdditionalVertexStreams", kAdditionalStreamsFlags);
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(MeshRenderer, Renderer)
