// Merging meshes for static batching: the vertices of many instances into
// one mesh in world space, and one sub-mesh of indices per instance (or one
// for all). Main thread; the meshes are read and the target written.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Vector4f.h"

#include <cstddef>
#include <cstdint>

class Mesh;

// One instance to merge: the mesh drawn, the mesh whose channels override
// its own (same vertex count, or the instance is left out), where it stands,
// its lightmap placements, and where its vertices start in the combined mesh.
struct CombineInstance
{
    Mesh* mesh = nullptr;
    Mesh* additionalVertexStreams = nullptr;
    std::int32_t subMeshIndex = 0;
    Matrix4x4f transform;
    Vector4f lightmapScaleOffset{1.0f, 1.0f, 0.0f, 0.0f};
    Vector4f realtimeLightmapScaleOffset{1.0f, 1.0f, 0.0f, 0.0f};
    std::int32_t vertexOffset = 0;
};

// A mesh with vertex data, a sub-mesh index within its sub-meshes (0 is
// checked for vertices) and no additional-streams mesh of another vertex
// count. Other instances are skipped without a message.
bool IsCombinableInstance(const CombineInstance& instance, bool forVertices);

// Clears target and fills it with the combinable instances' vertices one
// after another: the union of their channels, positions (and, with
// transform, normals and tangents) moved into place, missing normals
// (0, 1, 0), tangents (1, 0, 0, 1), colours white, texture coordinates 1 and
// 2 placed by the lightmap scale-offsets, bone influences offset past the
// earlier instances' bind poses.
void CombineInstanceVertices(const CombineInstance* instances, std::size_t count, const char* name, Mesh& target,
                             bool transform);

// Sets target's indices: one sub-mesh per record (empty for a record that is
// not combinable), or with singleSubMesh one holding every combinable
// instance's indices. Vertex bases are the records' offsets, or with
// useVertexOffsets false each instance's running position.
void CombineInstanceIndices(const CombineInstance* instances, std::size_t count, Mesh& target, bool singleSubMesh,
                            bool useVertexOffsets);

// Writes the instance's sub-mesh indices plus its vertex base to out as
// 16-bit values (no range limit: callers keep combined meshes under 65536
// vertices), reversed for a mirroring transform; out holds at least the
// sub-mesh's index count. runningVertexBase grows by the mesh's vertex
// count. 0 for a sub-mesh index outside the mesh.
std::uint32_t AppendInstanceIndices(dynamic_array<std::int32_t>& scratch, const CombineInstance& instance,
                                    bool useVertexOffsets, std::uint32_t& runningVertexBase, std::uint16_t* out);
