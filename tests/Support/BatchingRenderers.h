// What batching tests and benchmarks draw: meshes made through the Mesh API,
// real mesh renderers on their GameObjects, and an intermediate record that
// answers its mesh.
#pragma once

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Camera/MeshRenderer/MeshFilter.h"
#include "Runtime/Camera/MeshRenderer/MeshRenderer.h"
#include "Runtime/Camera/RendererScene/IntermediateRenderer.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Meshes/Mesh/Mesh.h"

#include <cstdint>
#include <memory>
#include <vector>

// A test's own record: no intermediate renderer of the engine answers a mesh
// yet (the canvas batch record draws its own buffers), and the batch drawing
// asks intermediate records for their mesh through GetMesh.
class MeshRecord : public IntermediateRenderer
{
public:
    explicit MeshRecord(Mesh* mesh)
        : IntermediateRenderer(kRendererCanvasBatchIntermediate), m_Mesh(mesh)
    {
    }
    void Render(int, const ChannelAssigns&) override {}
    Mesh* GetMesh() const override { return m_Mesh; }
    void OnAssetDeleted() override { m_Mesh = nullptr; }

private:
    Mesh* m_Mesh;
};

// A mesh renderer as a scene makes one: on its own active GameObject with a
// Transform and a MeshFilter handing it mesh (none for null). Needs the
// engine's classes; the GameObject lives until destroyed.
inline MeshRenderer& MakeMeshRenderer(Mesh* mesh)
{
    Orvix::GameObject& gameObject =
        *CreateGameObjectWithComponents("Renderer", {"Transform", "MeshFilter", "MeshRenderer"});
    static_cast<MeshFilter*>(gameObject.QueryComponentExactClassID(MeshFilter::kClassID))
        ->SetSharedMesh(mesh != nullptr ? mesh->GetInstanceID() : kInstanceIDNone);
    return *static_cast<MeshRenderer*>(gameObject.QueryComponentExactClassID(MeshRenderer::kClassID));
}

struct MeshOwner
{
    void operator()(Mesh* mesh) const { DestroyObjectNow(mesh); }
};
using MeshPtr = std::unique_ptr<Mesh, MeshOwner>;

// One sub-mesh per index list, over the given positions; colours when given.
inline MeshPtr MakeMesh(const std::vector<Vector3f>& positions,
                        const std::vector<std::vector<std::uint16_t>>& subMeshes, int topology,
                        const std::vector<ColorRGBA32>& colours = {})
{
    MeshPtr mesh(NewObjectOfClass<Mesh>(kMemBaseObject, kCreateObjectDefault));
    mesh->AllocateInstanceID();
    const std::uint32_t count = std::uint32_t(positions.size());
    mesh->SetVertices(positions.data(), count);
    if (!colours.empty())
        mesh->SetColors32(colours.data(), count);
    mesh->SetSubMeshCount(std::uint32_t(subMeshes.size()), false);
    for (std::size_t s = 0; s < subMeshes.size(); ++s)
        mesh->SetIndices(subMeshes[s].data(), std::uint32_t(subMeshes[s].size()), std::uint32_t(s),
                         topology, Mesh::kIndicesUInt16);
    return mesh;
}

// A mesh of n vertices on a line with one triangle list over the first
// n / 3 * 3 of them, with the channels asked for.
inline MeshPtr MakeTriangleListMesh(std::uint32_t vertexCount, std::uint32_t channels)
{
    MeshPtr mesh(NewObjectOfClass<Mesh>(kMemBaseObject, kCreateObjectDefault));
    mesh->AllocateInstanceID();
    mesh->ResizeVertices(vertexCount, channels);
    auto* positions = static_cast<float*>(
        mesh->GetChannelPointer(kShaderChannelVertex, kVertexFormatFloat, 3).pointer);
    for (std::uint32_t v = 0; v < vertexCount; ++v)
        positions[3 * v] = float(v);
    std::vector<std::uint16_t> indices(vertexCount / 3 * 3);
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = std::uint16_t(i);
    mesh->SetIndices(indices.data(), std::uint32_t(indices.size()), 0, kPrimitiveTriangles,
                     Mesh::kIndicesUInt16);
    return mesh;
}

inline Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}
