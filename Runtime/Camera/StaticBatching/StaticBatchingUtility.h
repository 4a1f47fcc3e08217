// The native side of the script class StaticBatchingUtility: the script's
// instance records as they arrive from script arrays (packed 32-bit
// fields), turned into CombineInstance records and merged.
#pragma once

#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Vector4f.h"

#include <cstddef>
#include <cstdint>

class Mesh;

struct MeshInstance
{
    std::int32_t meshInstanceID;
    std::int32_t unused;
    std::int32_t additionalVertexStreamsMeshInstanceID;
    Matrix4x4f transform;
    Vector4f lightmapScaleOffset;
    Vector4f realtimeLightmapScaleOffset;
};
static_assert(sizeof(MeshInstance) == 108, "script layout: 27 packed 32-bit fields");

struct SubMeshInstance
{
    std::int32_t meshInstanceID;
    std::int32_t vertexOffset;
    std::int32_t unused;
    std::int32_t subMeshIndex;
    Matrix4x4f transform;
};
static_assert(sizeof(SubMeshInstance) == 80, "script layout: 20 packed 32-bit fields");

// A new mesh object named name holding the combined, transformed vertices of
// the instances; the binding returns its managed wrapper.
Mesh* InternalCombineVertices(const MeshInstance* instances, std::size_t count, const char* name);

// One sub-mesh per record in the combined mesh, at the records' vertex
// offsets; the mesh then becomes unreadable (indices kept) and is uploaded.
void InternalCombineIndices(const SubMeshInstance* instances, std::size_t count, Mesh& combinedMesh);
