/*
 * CombineParts first sums the vertices and indices of all parts, then runs CopyPass once per
 * vertex attribute, then writes the shifted indices, and last fills a new mesh. Every pass walks
 * the parts in the same order, skips the same ones without a mesh and advances by the mesh's
 * vertex count. That shared layout is what lets an index find its position, normal and colour at
 * the same slot, so a change to one pass has to be made in all.
 */
#include "Scripts/Game/WeaponKit/Props/MeshMerger.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/WeaponKit/WeaponKitNamespace.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/Mesh.h"
#include "Scripts/OrvixEngine/Object.h"

namespace Kelvandor::WeaponKit
{
using OrvixEngine::Color;
using OrvixEngine::Matrix4x4;
using OrvixEngine::Mesh;
using OrvixEngine::Vector2;
using OrvixEngine::Vector3;
using OrvixEngine::Vector4;

namespace
{
// Normals and tangents move by the inverse transpose, which keeps them
// perpendicular to surfaces under non-uniform scale.
Matrix4x4 NormalMatrix(const MeshPart& part)
{
    return Matrix4x4::Transpose(Matrix4x4::Inverse(part.toCombinerSpace));
}
// Has the same signature as NormalMatrix so that CopyPass can take either; the passes that only
// copy use it too and ignore the matrix.
Matrix4x4 PointMatrix(const MeshPart& part)
{
    return part.toCombinerSpace;
}

// Each part's source array copied (moved by the part's matrix, chosen once a
// part) into the range of its vertices; an empty source writes nothing but
// still takes its range.
template <class T, class Get, class Move>
ScriptArray<T>* CopyPass(ScriptArray<MeshPart>* parts, std::int32_t vertexCount, Get get,
                         Matrix4x4 (*matrixOf)(const MeshPart&), Move move)
{
    auto* out = ScriptArrayNew<T>(vertexCount);
    std::int32_t offset = 0;
    for (std::int32_t p = 0; p < parts->Length(); ++p)
    {
        MeshPart& part = parts->AtUnchecked(p);
        if (!OrvixEngine::Object::op_Implicit(part.sourceMesh))
            continue;
        ScriptArray<T>* source = get(part.sourceMesh);
        const std::int32_t count = source == nullptr ? 0 : source->Length();
        // An empty source skips matrixOf, which saves the inversion when a mesh has no normals or
        // tangents.
        Matrix4x4 matrix = count > 0 ? matrixOf(part) : Matrix4x4::get_identity();
        for (std::int32_t i = 0; i < count; ++i)
            out->At(offset + i) = move(matrix, source->AtUnchecked(i));
        // Advances by the vertex count rather than by the source's length, so a mesh lacking this
        // attribute still keeps later parts aligned. Parts of 4 and 6 vertices take slots 0 to 3
        // and 4 to 9.
        offset += part.sourceMesh->get_vertexCount();
    }
    return out;
}
} // namespace

Mesh* MeshMerger::CombineParts(ScriptArray<MeshPart>* parts, bool generateStrips)
{
    if (generateStrips && !s_StripNoteLogged)
    {
        s_StripNoteLogged = true;
        OrvixEngine::Debug::Log(StripNote());
    }
    std::int32_t vertexCount = 0;
    std::int32_t indexCount = 0;
    for (std::int32_t p = 0; p < ScriptNullCheck(parts)->Length(); ++p)
    {
        MeshPart& part = parts->AtUnchecked(p);
        if (!OrvixEngine::Object::op_Implicit(part.sourceMesh))
            continue;
        // A part brings all vertices of its mesh but only one sub-mesh's indices, so a mesh that
        // appears in two parts has its vertices in the result twice.
        vertexCount += part.sourceMesh->get_vertexCount();
        indexCount += part.sourceMesh->GetTriangles(part.subMeshIndex)->Length();
    }

    auto* positions = CopyPass<Vector3>(
        parts, vertexCount, [](Mesh* mesh) { return mesh->get_vertices(); }, &PointMatrix,
        [](Matrix4x4& m, Vector3 v) { return m.MultiplyPoint(v); });
    // The inverse transpose also changes lengths (a uniform scale of 2 halves a normal), hence the
    // normalising.
    auto* normals = CopyPass<Vector3>(
        parts, vertexCount, [](Mesh* mesh) { return mesh->get_normals(); }, &NormalMatrix,
        [](Matrix4x4& m, Vector3 n) { return Vector3::Normalize(m.MultiplyVector(n)); });
    auto* tangents = CopyPass<Vector4>(
        parts, vertexCount, [](Mesh* mesh) { return mesh->get_tangents(); }, &NormalMatrix,
        [](Matrix4x4& m, Vector4 t)
        {
            const Vector3 moved = Vector3::Normalize(m.MultiplyVector(Vector3{t.x, t.y, t.z}));
            // The w component holds the sign that gives the bitangent its direction, not a
            // coordinate, so it passes through unmoved.
            return Vector4{moved.x, moved.y, moved.z, t.w};
        });
    auto* uv = CopyPass<Vector2>(
        parts, vertexCount, [](Mesh* mesh) { return mesh->get_uv(); }, &PointMatrix,
        [](Matrix4x4&, Vector2 v) { return v; });
    auto* uv2 = CopyPass<Vector2>(
        parts, vertexCount, [](Mesh* mesh) { return mesh->get_uv2(); }, &PointMatrix,
        [](Matrix4x4&, Vector2 v) { return v; });
    auto* colors = CopyPass<Color>(
        parts, vertexCount, [](Mesh* mesh) { return mesh->get_colors(); }, &PointMatrix,
        [](Matrix4x4&, Color c) { return c; });

    auto* triangles = ScriptArrayNew<std::int32_t>(indexCount);
    std::int32_t written = 0;
    std::int32_t vertexOffset = 0;
    for (std::int32_t p = 0; p < parts->Length(); ++p)
    {
        MeshPart& part = parts->AtUnchecked(p);
        if (!OrvixEngine::Object::op_Implicit(part.sourceMesh))
            continue;
        ScriptArray<std::int32_t>* indices = part.sourceMesh->GetTriangles(part.subMeshIndex);
        // Source indices count from their own mesh's first vertex: after a part of 4 vertices, the
        // triangle 0, 1, 2 becomes 4, 5, 6.
        for (std::int32_t i = 0; i < indices->Length(); ++i)
            triangles->At(written++) = indices->AtUnchecked(i) + vertexOffset;
        vertexOffset += part.sourceMesh->get_vertexCount();
    }

    Mesh* mesh = ScriptNew<Mesh>();
    mesh->set_name(MeshName());
    // The vertices go in first, because the other attributes and the indices are checked against
    // their count.
    mesh->set_vertices(positions);
    mesh->set_normals(normals);
    mesh->set_colors(colors);
    mesh->set_uv(uv);
    mesh->set_uv2(uv2);
    mesh->set_tangents(tangents);
    mesh->set_triangles(triangles);
    return mesh;
}

namespace
{
ORVIX_SCRIPT_CLASS(MeshPart, kGameImage, kWeaponKitNamespace)
{
    ORVIX_FIELDS(sourceMesh, subMeshIndex, toCombinerSpace);
}

ORVIX_SCRIPT_CLASS(MeshMerger, kGameImage, kWeaponKitNamespace)
{
    ORVIX_METHODS(CombineParts);
}
} // namespace
} // namespace Kelvandor::WeaponKit
