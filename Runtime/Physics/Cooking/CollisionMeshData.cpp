/*
 * Gathers a Mesh's sub-meshes into one triangle list and welds its vertices, giving the plain data
 * that cooking needs. Lists are copied, strips are unrolled into triangles, and another topology
 * rejects the whole mesh. Errors pass through one helper that adds the scene path and mesh name.
 * Welding comes last, over the joined list, and also fills the remap.
 */
#include "Runtime/Physics/Cooking/CollisionMeshData.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/Geometry/TriangleStrip.h"
#include "Runtime/Base/Math/Geometry/WeldVertices.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObjectUtility.h"
#include "Runtime/Meshes/Mesh/Mesh.h"

#include <algorithm>

namespace
{
// Indexed by the topology value, so the order must match the primitive type constants, 0 to 5.
constexpr const char* kTopologyNames[] = {"Triangles", "TriangleStrip", "Quads", "Lines", "LineStrip", "Points"};

// The mesh's instance ID goes along with the text, so the log entry is tied to the object as well
// as naming it.
void ReportCollisionMeshError(const Mesh& mesh, const std::string& text)
{
    const std::string message = text + " " + DescribeMeshForCollisionMessage(mesh);
    ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, mesh.GetInstanceID());
}
} // namespace

std::string DescribeMeshForCollisionMessage(const Mesh& mesh)
{
    // The player keeps no asset paths: that part stays empty.
    return BuildHierarchyPathForMessage(FindObjectInInstanceIDMap(mesh.GetOwner())) + ", Mesh asset path \"\" Mesh name \"" +
           mesh.GetName() + "\"";
}

// The output arrays have meaning only when the result is true. A failure in a later sub-mesh
// leaves the vertices and the earlier indices in them.
bool ExtractCollisionMeshData(const Mesh& mesh, dynamic_array<Vector3f>& vertices,
                              dynamic_array<std::uint16_t>& indices, dynamic_array<std::uint16_t>& remap)
{
    const std::uint32_t vertexCount = mesh.GetVertexCount();
    if (vertexCount == 0)
        return false;
    if (!mesh.GetIsReadable())
    {
        ReportCollisionMeshError(
            mesh, "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible.");
        return false;
    }
    // The array is sized first because GetVertices writes through a bare pointer.
    vertices.resize(vertexCount);
    mesh.GetVertices(vertices.data());
    indices.clear();
    for (std::uint32_t i = 0; i < mesh.GetSubMeshCount(); ++i)
    {
        const SubMesh& subMesh = mesh.GetSubMesh(i);
        const std::uint16_t* data = mesh.GetSubMeshIndexData(i);
        if (data == nullptr)
        {
            ReportCollisionMeshError(mesh, FormatString("Failed getting triangles. Submesh %u has no indices.", i));
            return false;
        }
        if (subMesh.topology == kPrimitiveTriangles)
        {
            // The old size marks where this sub-mesh's indices begin. Sub-meshes with 36 and 12
            // indices fill positions 0 to 35 and 36 to 47. The values are copied without an
            // offset, so they are taken as addressing the whole mesh's vertex array.
            const std::size_t oldSize = indices.size();
            indices.resize(oldSize + subMesh.indexCount);
            std::copy(data, data + subMesh.indexCount, indices.data() + oldSize);
        }
        else if (subMesh.topology == kPrimitiveTriangleStrip)
            AppendStripAsTriangles(data, subMesh.indexCount, indices);
        else
        {
            const int topology = subMesh.topology;
            // The range check protects the table lookup from a topology value outside 0 to 5.
            const char* name = topology >= 0 && topology <= 5 ? kTopologyNames[topology] : "Unknown type";
            std::string text = FormatString(
                "Failed to extract collision data: Submesh %u uses unsupported primitive type \"%s\". Please use "
                "either \"%s\" or \"%s\".",
                i, name, "TriangleStrip", "Triangles");
            if (topology == kPrimitiveQuads)
                text += " Please make sure you have unchecked \"Keep Quads\" on your model's Import Settings.";
            ReportCollisionMeshError(mesh, text);
            return false;
        }
    }
    // The weld refuses (and reports) what 16-bit indices cannot address; the
    // mesh is then refused rather than handed on unwelded with no remap.
    if (!CanWeldVertices(vertices.size(), indices.data(), indices.size()))
        return false;
    WeldCollisionVertices(vertices, indices, remap);
    return true;
}
