// The CPU data of a mesh that the render thread and skinning jobs read while
// the main thread goes on editing: vertices, 16-bit indices, sub-meshes, bind
// poses and bone influences. Shared by reference count; a holder only reads,
// and the main thread edits a private copy whenever another holder exists.
#pragma once

#include "Runtime/Base/Containers/ThreadSharedObject.h"
#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/Core/GfxDeviceTypes.h"
#include "Runtime/Meshes/VertexData/VertexData.h"

#include <cstdint>

// A sub-mesh's topology uses the device's primitive numbering.
typedef GfxPrimitiveType MeshTopology;

struct SubMesh
{
    std::int32_t topology = kPrimitiveTriangles;
    // Byte offset of the first index in the index buffer.
    std::uint32_t firstByte = 0;
    std::uint32_t indexCount = 0;
    std::uint32_t firstVertex = 0;
    std::uint32_t vertexCount = 0;
    // The triangle list the upload appended for a strip or quads sub-mesh.
    std::uint32_t triangleFirstByte = 0;
    std::uint32_t triangleIndexCount = 0;
    AABB localAABB;
};

struct BoneInfluence
{
    float weight[4];
    std::int32_t boneIndex[4];
};

struct BoneInfluence2
{
    float weight[2];
    std::int32_t boneIndex[2];
};

class SharedMeshData : public ThreadSharedObject
{
public:
    // boneLabel: the label of the bone arrays (the mesh's own).
    explicit SharedMeshData(MemoryLabel boneLabel);
    // A copy with reference count 1; the arrays keep the source's labels.
    explicit SharedMeshData(const SharedMeshData& source);

    // Allocated under "VertexData", 16-byte aligned; freed by Release(kMemVertexData).
    static SharedMeshData* Create(MemoryLabel boneLabel);
    static SharedMeshData* CreateCopy(const SharedMeshData& source);

    std::uint32_t GetIndexCount() const { return static_cast<std::uint32_t>(indexBuffer.size() / 2); }
    const std::uint16_t* GetIndices() const { return reinterpret_cast<const std::uint16_t*>(indexBuffer.data()); }

    VertexData vertexData;
    // Native-order 16-bit indices, two bytes each.
    dynamic_array<std::uint8_t> indexBuffer{kMemVertexData};
    dynamic_array<SubMesh> subMeshes{kMemGeometry};
    dynamic_array<Matrix4x4f> bindPose;
    dynamic_array<BoneInfluence> skin;
    // Derived from skin on demand.
    dynamic_array<BoneInfluence2> skin2;
    dynamic_array<std::int32_t> skin1;
};
