// Welding of duplicate vertex positions before a mesh becomes collision data:
// vertices with equal positions (compared as floats) become one, and 16-bit
// triangle indices are rewritten to the kept vertices.
#pragma once

#include "Runtime/Base/Math/Vector3f.h"

#include <cstddef>
#include <cstdint>

// Keeps the first vertex of each distinct position, compacted in place at the
// front of vertices in first-seen order; remap (count entries) receives each
// vertex's new index. Returns the kept count. count is at most 65536.
std::size_t WeldVertexPositions(Vector3f* vertices, std::size_t count, std::uint16_t* remap);

// False (reported) when the vertices cannot be welded into 16-bit indices:
// more than 65536 vertices, or an index naming no vertex.
bool CanWeldVertices(std::size_t vertexCount, const std::uint16_t* indices, std::size_t indexCount);

// Merges vertices with equal positions and rewrites the triangle indices to
// the kept ones. Each argument is a vector (size, resize, data): vertices of
// Vector3f, indices and remap of 16-bit entries; remap ends with one entry
// per original vertex. Returns false, leaving vertices and indices as they
// were, when nothing merged, on an empty mesh and on refused input.
template <class VertexVector, class IndexVector, class RemapVector>
bool WeldCollisionVertices(VertexVector& vertices, IndexVector& indices, RemapVector& remap)
{
    const std::size_t count = vertices.size();
    if (count == 0 || !CanWeldVertices(count, indices.data(), indices.size()))
        return false;
    remap.resize(count);
    const std::size_t kept = WeldVertexPositions(vertices.data(), count, remap.data());
    if (kept == count)
        return false;
    vertices.resize(kept);
    std::uint16_t* index = indices.data();
    for (std::size_t i = 0; i < indices.size(); ++i)
        index[i] = remap.data()[index[i]];
    return true;
}
