// OrvixEngine.StaticBatchingUtility and the managed side of run-time static
// batching: StaticBatchCombiner groups the sub-meshes of usable objects,
// sorted by material and lightmap, into batches of at most 64,000 vertices,
// has the engine build one combined mesh per batch from the records below,
// and points every batched renderer at its part. Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Equality.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/OrvixEngine/Matrix4x4.h"
#include "Scripts/OrvixEngine/Object.h"
#include "Scripts/OrvixEngine/Vector4.h"

#include <cstdint>

namespace OrvixEngine
{
struct GameObject;
struct Material;
struct Mesh;
struct Renderer;
struct Transform;

// Holds the two record types the engine's combine functions read, laid out
// field for field as the engine expects them.
struct MeshSubsetCombineUtility : System::Object
{
    // One per batched object: 108 bytes.
    struct MeshInstance
    {
        std::int32_t meshInstanceID;
        std::int32_t rendererInstanceID;
        std::int32_t additionalVertexStreamsMeshInstanceID;
        Matrix4x4 transform;
        Vector4 lightmapScaleOffset;
        Vector4 realtimeLightmapScaleOffset;
    };
    // One per batched sub-mesh: 80 bytes.
    struct SubMeshInstance
    {
        std::int32_t meshInstanceID;
        std::int32_t vertexOffset;
        std::int32_t gameObjectInstanceID;
        std::int32_t subMeshIndex;
        Matrix4x4 transform;
    };
};
static_assert(sizeof(MeshSubsetCombineUtility::MeshInstance) == 108, "27 packed 32-bit fields");
static_assert(sizeof(MeshSubsetCombineUtility::SubMeshInstance) == 80, "20 packed 32-bit fields");

struct StaticBatchingUtility : System::Object
{
    // Batches the usable objects of gos (sorted in place) under
    // staticBatchRoot, or in world space without one.
    static void Combine(ScriptArray<GameObject*>* gos, GameObject* staticBatchRoot);
    static Mesh* InternalCombineVertices(ScriptArray<MeshSubsetCombineUtility::MeshInstance>* meshes,
                                         System::String* meshName);
    static void InternalCombineIndices(ScriptArray<MeshSubsetCombineUtility::SubMeshInstance>* submeshes,
                                       Mesh* combinedMesh);
};

// Orders game objects by their first shared material's instance ID, then by
// lightmap index, so objects that can share draws follow each other.
struct BatchSortComparer : System::Object
{
    void Ctor() {}
    std::int32_t Compare(GameObject* a, GameObject* b);
    // The renderer beside the object's mesh filter, or null.
    static Renderer* GetRenderer(GameObject* gameObject);
    // 0 without a renderer or material.
    static std::int32_t GetMaterialId(Renderer* renderer);
    // -1 without a renderer.
    static std::int32_t GetLightmapIndex(Renderer* renderer);
};

struct StaticBatchCombiner : System::Object
{
    // Objects of a batch hold at most this many vertices together.
    static constexpr std::int32_t kMaxBatchVertices = 64000;

    // A null element raises NullReferenceException.
    static void CombineGameObjects(ScriptArray<GameObject*>* gos, GameObject* staticBatchRoot,
                                   bool isEditorPostprocessScene);
    // Fewer than two meshes: nothing happens.
    static void BuildBatch(System::Collections::Generic::List<MeshSubsetCombineUtility::MeshInstance>* meshes,
                           System::Collections::Generic::List<MeshSubsetCombineUtility::SubMeshInstance>* subMeshes,
                           System::Collections::Generic::List<GameObject*>* subMeshGameObjects,
                           Transform* staticBatchRootTransform, std::int32_t batchIndex);

    // Made once: whether a material's shader keeps it out of batches.
    static inline System::Predicate<Material*>* s_DisablesBatching = nullptr;
};
} // namespace OrvixEngine
