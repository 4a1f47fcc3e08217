/*
 * Builds and copies the reference-counted record of a mesh's CPU data, placing each instance in
 * memory from the labelled allocator.
 */
#include "Runtime/Meshes/Mesh/SharedMeshData.h"

#include "Runtime/Base/Memory/Memory.h"

#include <new>

SharedMeshData::SharedMeshData(MemoryLabel boneLabel) : bindPose(boneLabel), skin(boneLabel), skin2(boneLabel), skin1(boneLabel)
{
    // A new record starts with one default sub-mesh, an empty triangle list.
    subMeshes.resize(1);
}

// The base is default-constructed, so the copy does not take over the source's holders.
SharedMeshData::SharedMeshData(const SharedMeshData& source)
    : ThreadSharedObject(), vertexData(source.vertexData, source.vertexData.GetChannelMask()),
      indexBuffer(source.indexBuffer), subMeshes(source.subMeshes), bindPose(source.bindPose), skin(source.skin),
      skin2(source.skin2), skin1(source.skin1)
{
}

SharedMeshData* SharedMeshData::Create(MemoryLabel boneLabel)
{
    void* memory = MemoryAllocate(sizeof(SharedMeshData), kMemVertexData, 16, "", __LINE__);
    // Placement new, because the memory comes from MemoryAllocate; the matching release has to
    // name the same label.
    return ::new (memory) SharedMeshData(boneLabel);
}

SharedMeshData* SharedMeshData::CreateCopy(const SharedMeshData& source)
{
    void* memory = MemoryAllocate(sizeof(SharedMeshData), kMemVertexData, 16, "", __LINE__);
    return ::new (memory) SharedMeshData(source);
}
