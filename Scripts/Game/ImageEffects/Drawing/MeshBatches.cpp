/*
 * Builds grids of small quads or triangles as meshes and keeps them in one static cache per batch
 * type. A GetMeshes call goes to MeshesFor, which returns the cached array if it is still usable
 * and otherwise cuts the grid into meshes of limited size, each filled by BuildCells. The two
 * batch types differ only in their CellShape and cells per mesh, so a change to the shared helpers
 * affects both. Callers receive the cache array itself, not a copy, and Release empties that same
 * array.
 */
#include "Scripts/Game/ImageEffects/Drawing/MeshBatches.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/ImageEffects/ImageEffectsNamespace.h"
#include "Scripts/OrvixEngine/Mesh.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/Vector3.h"

namespace Kelvandor::ImageEffects
{
ScriptArray<OrvixEngine::Mesh*>* QuadMeshBatch::meshes = nullptr;
std::int32_t QuadMeshBatch::cellCount = 0;
ScriptArray<OrvixEngine::Mesh*>* TriangleMeshBatch::meshes = nullptr;
std::int32_t TriangleMeshBatch::cellCount = 0;

namespace
{
// The corners of one cell: first texture coordinates of its vertices and
// its indices relative to its first vertex.
struct CellShape
{
    std::int32_t vertices;
    const OrvixEngine::Vector2* corners;
    std::int32_t indexCount;
    const std::int32_t* indices;
};

// The two triangles share the edge between corners 1 and 2. In corner space they wind in opposite
// directions, so back-face culling would treat them differently.
constexpr OrvixEngine::Vector2 kQuadCorners[4] = {
    {0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
constexpr std::int32_t kQuadIndices[6] = {0, 1, 2, 1, 2, 3};
constexpr CellShape kQuadShape{4, kQuadCorners, 6, kQuadIndices};
constexpr std::int32_t kTriangleIndices[3] = {0, 1, 2};
// Uses only the first three quad corners: (0,0), (1,0) and (0,1).
constexpr CellShape kTriangleShape{3, kQuadCorners, 3, kTriangleIndices};

// Not saved with the scene.
constexpr OrvixEngine::HideFlags kBatchMeshHideFlags = static_cast<OrvixEngine::HideFlags>(52);

OrvixEngine::Mesh* BuildCells(const CellShape& shape, std::int32_t count, std::int32_t firstCell,
                              std::int32_t columns, std::int32_t rows)
{
    auto* mesh = ScriptNew<OrvixEngine::Mesh>();
    mesh->set_hideFlags(kBatchMeshHideFlags);
    auto* vertices = ScriptArrayNew<OrvixEngine::Vector3>(shape.vertices * count);
    auto* uv = ScriptArrayNew<OrvixEngine::Vector2>(shape.vertices * count);
    auto* uv2 = ScriptArrayNew<OrvixEngine::Vector2>(shape.vertices * count);
    auto* triangles = ScriptArrayNew<std::int32_t>(shape.indexCount * count);
    for (std::int32_t k = 0; k < count; ++k)
    {
        // The cell number counts over the whole grid, while k restarts at 0 in each mesh.
        // Positions therefore come from cell, and array offsets from k.
        const std::int32_t cell = firstCell + k;
        // Cells run row by row. With 4 columns and 2 rows, cell 5 gives x = 1/4 = 0.25 and y = 1/2
        // = 0.5, so its vertices sit at (-0.5, 0, 1). Since x and y stay below 1, the point is the
        // cell's low corner, not its centre.
        const float x = static_cast<float>(cell % columns) / static_cast<float>(columns);
        const float y = static_cast<float>(cell / columns) / static_cast<float>(rows);
        const std::int32_t v = shape.vertices * k;
        for (std::int32_t corner = 0; corner < shape.vertices; ++corner)
        {
            vertices->At(v + corner) = OrvixEngine::Vector3{2.0f * x - 1.0f, 2.0f * y - 1.0f, 1.0f};
            uv->At(v + corner) = shape.corners[corner];
            uv2->At(v + corner) = OrvixEngine::Vector2{x, y};
        }
        for (std::int32_t i = 0; i < shape.indexCount; ++i)
            triangles->At(shape.indexCount * k + i) = v + shape.indices[i];
    }
    // Vertices go in before the triangles that index them.
    mesh->set_vertices(vertices);
    mesh->set_triangles(triangles);
    mesh->set_uv(uv);
    mesh->set_uv2(uv2);
    return mesh;
}

// One dead entry is enough to fail the whole array and so cause a full rebuild. An empty array
// passes.
bool AllAlive(ScriptArray<OrvixEngine::Mesh*>* meshes)
{
    if (meshes == nullptr)
        return false;
    for (std::int32_t i = 0; i < meshes->Length(); ++i)
    {
        if (!OrvixEngine::Object::op_Implicit(meshes->At(i)))
            return false;
    }
    return true;
}

// Takes the pointer by reference so that the batch's static field is cleared too. Entries are
// nulled first, so anyone still holding the array finds nulls, not destroyed meshes. A second call
// does nothing.
void DestroyAll(ScriptArray<OrvixEngine::Mesh*>*& meshes)
{
    if (meshes == nullptr)
        return;
    for (std::int32_t i = 0; i < meshes->Length(); ++i)
    {
        if (meshes->At(i) != nullptr)
            OrvixEngine::Object::DestroyImmediate(meshes->At(i));
        meshes->At(i) = nullptr;
    }
    meshes = nullptr;
}

template <class Batch>
ScriptArray<OrvixEngine::Mesh*>* MeshesFor(std::int32_t columns, std::int32_t rows,
                                           std::int32_t perMesh)
{
    const std::int32_t cells = columns * rows;
    // Both tests are needed: Release leaves cellCount as it was, so the count could match with no
    // meshes present.
    if (Batch::HasMeshes() && Batch::cellCount == cells)
        return Batch::meshes;
    Batch::cellCount = cells;
    // Rounds up. For 25000 quads, (25000 + 10832) / 10833 gives 3 meshes, the last holding 25000 -
    // 21666 = 3334 cells. Zero cells give an empty array.
    Batch::meshes = ScriptArrayNew<OrvixEngine::Mesh*>((cells + perMesh - 1) / perMesh);
    for (std::int32_t i = 0; i * perMesh < cells; ++i)
        Batch::meshes->At(i) =
            Batch::BuildMesh(std::min(cells - i * perMesh, perMesh), i * perMesh, columns, rows);
    return Batch::meshes;
}
} // namespace

ScriptArray<OrvixEngine::Mesh*>* QuadMeshBatch::GetMeshes(std::int32_t columns, std::int32_t rows)
{
    // A full mesh has 10833 * 4 = 43332 vertices and 10833 * 6 = 64998 indices.
    return MeshesFor<QuadMeshBatch>(columns, rows, kQuadsPerMesh);
}

bool QuadMeshBatch::HasMeshes()
{
    return AllAlive(meshes);
}

void QuadMeshBatch::Release()
{
    DestroyAll(meshes);
}

OrvixEngine::Mesh* QuadMeshBatch::BuildMesh(std::int32_t count, std::int32_t firstCell,
                                            std::int32_t columns, std::int32_t rows)
{
    return BuildCells(kQuadShape, count, firstCell, columns, rows);
}

ScriptArray<OrvixEngine::Mesh*>* TriangleMeshBatch::GetMeshes(std::int32_t columns,
                                                              std::int32_t rows)
{
    // A full mesh has 21666 * 3 = 64998 vertices and as many indices.
    return MeshesFor<TriangleMeshBatch>(columns, rows, kTrianglesPerMesh);
}

bool TriangleMeshBatch::HasMeshes()
{
    return AllAlive(meshes);
}

void TriangleMeshBatch::Release()
{
    DestroyAll(meshes);
}

OrvixEngine::Mesh* TriangleMeshBatch::BuildMesh(std::int32_t count, std::int32_t firstCell,
                                                std::int32_t columns, std::int32_t rows)
{
    return BuildCells(kTriangleShape, count, firstCell, columns, rows);
}

namespace
{
ORVIX_SCRIPT_CLASS(QuadMeshBatch, kGameImage, kImageEffectsNamespace)
{
    ORVIX_STATIC_FIELDS(meshes, cellCount);
    ORVIX_METHODS(GetMeshes, HasMeshes, Release, BuildMesh);
}

ORVIX_SCRIPT_CLASS(TriangleMeshBatch, kGameImage, kImageEffectsNamespace)
{
    ORVIX_STATIC_FIELDS(meshes, cellCount);
    ORVIX_METHODS(GetMeshes, HasMeshes, Release, BuildMesh);
}
} // namespace
} // namespace Kelvandor::ImageEffects
