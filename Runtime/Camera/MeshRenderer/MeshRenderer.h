// MeshRenderer (class 23): draws the mesh its GameObject's MeshFilter pushes
// into it with the materials of its Renderer base. It caches the resolved
// mesh, hears the mesh's change messages through the mesh's user list,
// derives its local bounds from the mesh or its sub-meshes, and may bind a
// second mesh's vertex streams after the main mesh's. Main thread.
#pragma once

#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Core/Objects/ObjectUserList.h"
#include "Runtime/Meshes/Mesh/MeshBuffersCache.h"

#include <cstdint>

class Mesh;

class MeshRenderer : public Renderer
{
public:
    static constexpr int kClassID = 23;

    MeshRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~MeshRenderer() override;

    // Leaves the mesh's user list first, so a mesh never messages a
    // destroyed renderer.
    void PrepareForDelete() override;
    void OnAfterLoad(int mode) override;
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER

    // No mesh: zero bounds; else the mesh's bounds, or with a subset table
    // the union of the bounds of the sub-meshes the materials draw.
    void UpdateLocalAABB() override;

    // Draws one sub-mesh of the cached mesh (clamped to the last one) with
    // the custom property block on top of the caller's material. The mesh's
    // draw record is kept between draws while the mesh's buffers stay as
    // they were; with additional streams it is made on every draw.
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    bool CanRenderMultiple() const override { return m_DisableBatching == 0; }
    // Static-batch runs sharing a combined mesh become one draw; small meshes
    // without additional streams may merge into one dynamic draw.
    void RenderMultiple(const RenderNodeRun& run, const ChannelAssigns& channels) override;
    // The cached mesh's ID while statically batched (subset table in use).
    InstanceID GetStaticBatchMeshID() const override;
    // The cached mesh's compact number; 0 without a mesh.
    int GetMeshInternalID() const override;

    // Stores the reference, then refreshes the cached mesh.
    void SetSharedMesh(InstanceID mesh);
    InstanceID GetSharedMeshID() const { return m_Mesh.GetInstanceID(); }
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    // Resolves the reference; on a change the subset table (which referred to
    // the old mesh) is cleared, bounds are marked dirty and the user link
    // moves to the new mesh.
    void UpdateCachedMesh();

    // Only stored: the next draw resolves it. Null clears it.
    void SetAdditionalVertexStreams(Mesh* mesh);
    // Null when unset or when the reference does not resolve.
    Mesh* GetAdditionalVertexStreams() const;

    // Message handlers.
    void OnMeshModified();
    void OnMeshDeleted();

private:
    void RenderWithAdditionalStreams(int subsetIndex, const ChannelAssigns& channels);

    ObjectUserNode m_MeshUserNode;
    MeshBuffersCache m_DrawBuffers;
    Mesh* m_CachedMesh = nullptr;
    // The filter's reference as last pushed (not serialized).
    PPtr<Mesh> m_Mesh;
    PPtr<Mesh> m_AdditionalVertexStreams;
    // Set: never handed to batched drawing. Nothing sets it yet.
    std::uint8_t m_DisableBatching = 0;
};
