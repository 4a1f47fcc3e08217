/*
 * Turns instance IDs into the records that the combine functions work on. InternalCombineVertices
 * makes the new mesh and fills its vertices; InternalCombineIndices then gives such a mesh its
 * sub-meshes, relying on each vertexOffset to match where that instance's vertices were placed.
 */
#include "Runtime/Camera/StaticBatching/StaticBatchingUtility.h"

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Camera/StaticBatching/CombineInstances.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Meshes/Mesh/Mesh.h"

namespace
{
Mesh* FindMeshForBatching(std::int32_t instanceID)
{
    // An ID that leads to no object or to one of another class gives null. A null mesh leaves the
    // instance out, and a null additional mesh means no overrides.
    return dynamic_cast<Mesh*>(DereferencePPtr(InstanceID(instanceID)));
}
} // namespace

Mesh* InternalCombineVertices(const MeshInstance* instances, std::size_t count, const char* name)
{
    dynamic_array<CombineInstance> records(kMemTempAlloc);
    records.resize(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        CombineInstance& record = records[i];
        record.mesh = FindMeshForBatching(instances[i].meshInstanceID);
        record.additionalVertexStreams = FindMeshForBatching(instances[i].additionalVertexStreamsMeshInstanceID);
        record.transform = instances[i].transform;
        record.lightmapScaleOffset = instances[i].lightmapScaleOffset;
        record.realtimeLightmapScaleOffset = instances[i].realtimeLightmapScaleOffset;
    }
    // Even with nothing to combine the caller gets a mesh, just one without vertices.
    Mesh* mesh = NewObjectOfClass<Mesh>(kMemBaseObject, kCreateObjectDefault);
    mesh->AllocateInstanceID();
    CombineInstanceVertices(records.data(), count, name != nullptr ? name : "", *mesh, true);
    return mesh;
}

void InternalCombineIndices(const SubMeshInstance* instances, std::size_t count, Mesh& combinedMesh)
{
    dynamic_array<CombineInstance> records(kMemTempAlloc);
    records.resize(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        CombineInstance& record = records[i];
        record.mesh = FindMeshForBatching(instances[i].meshInstanceID);
        record.subMeshIndex = instances[i].subMeshIndex;
        record.transform = instances[i].transform;
        record.vertexOffset = instances[i].vertexOffset;
    }
    // One sub-mesh per record, using the stored offsets rather than running positions.
    CombineInstanceIndices(records.data(), count, combinedMesh, false, true);
    // Both flags are set before OnAfterLoad so that they already hold when it runs, and all of
    // this follows the index writes.
    combinedMesh.SetIsReadable(false);
    combinedMesh.SetKeepIndices(true);
    combinedMesh.OnAfterLoad(kAfterLoadDefault);
}
