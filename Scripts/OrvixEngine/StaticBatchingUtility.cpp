// OrvixEngine.StaticBatchingUtility, the combine records, and the managed
// static batching combiner: members and registration.
#include "Scripts/OrvixEngine/StaticBatchingUtility.h"

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Mesh.h"
#include "Scripts/OrvixEngine/MeshFilter.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/Transform.h"

#include <algorithm>

using OrvixEngine::BatchSortComparer;
using OrvixEngine::GameObject;
using OrvixEngine::Material;
using OrvixEngine::Matrix4x4;
using OrvixEngine::Mesh;
using OrvixEngine::MeshFilter;
using OrvixEngine::MeshRenderer;
using OrvixEngine::MeshSubsetCombineUtility;
using OrvixEngine::Renderer;
using OrvixEngine::StaticBatchCombiner;
using OrvixEngine::StaticBatchingUtility;
using OrvixEngine::Transform;

namespace
{
using BatchMeshInstance = MeshSubsetCombineUtility::MeshInstance;
using BatchSubMeshInstance = MeshSubsetCombineUtility::SubMeshInstance;
template <class T> using BatchList = System::Collections::Generic::List<T>;

// The slash in the signature is the .NET notation for a nested type: MeshInstance is declared
// inside MeshSubsetCombineUtility, as the registration below repeats with DeclaredIn.
ScriptBinding<Mesh*(ScriptArray<BatchMeshInstance>*, System::String*)> s_BatchingInternalCombineVertices(
    "OrvixEngine.StaticBatchingUtility::InternalCombineVertices(OrvixEngine.MeshSubsetCombineUtility/"
    "MeshInstance[],System.String)");
ScriptBinding<void(ScriptArray<BatchSubMeshInstance>*, Mesh*)> s_BatchingInternalCombineIndices(
    "OrvixEngine.StaticBatchingUtility::InternalCombineIndices(OrvixEngine.MeshSubsetCombineUtility/"
    "SubMeshInstance[],OrvixEngine.Mesh)");

// Uses the engine object's own conversion to bool instead of a pointer comparison, so the Object
// class decides what counts as present.
bool IsLiveBatchObject(OrvixEngine::Object* object)
{
    return OrvixEngine::Object::op_Implicit(object);
}

// Compares instead of subtracting because instance IDs span the signed range: 2147483647 - (-1)
// would overflow, while this gives 1.
std::int32_t CompareBatchKeys(std::int32_t a, std::int32_t b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// The predicate is made on first use and kept in a static field, so later combines reuse the same
// delegate. The lambda captures nothing, which is what makes sharing it possible.
System::Predicate<Material*>* DisablesBatchingPredicate()
{
    if (StaticBatchCombiner::s_DisablesBatching == nullptr)
        StaticBatchCombiner::s_DisablesBatching = ScriptLambda<System::Predicate<Material*>>(
            [](Material* material)
            {
                // An empty material slot, or a material without a shader, does not keep its object
                // out of a batch.
                if (!IsLiveBatchObject(material))
                    return false;
                OrvixEngine::Shader* shader = material->get_shader();
                return IsLiveBatchObject(shader) && shader->get_disableBatching() != 0;
            });
    return StaticBatchCombiner::s_DisablesBatching;
}
} // namespace

void StaticBatchingUtility::Combine(ScriptArray<GameObject*>* gos, GameObject* staticBatchRoot)
{
    // The false marks a call outside the editor's scene processing, which makes CombineGameObjects
    // check that each mesh is readable.
    StaticBatchCombiner::CombineGameObjects(gos, staticBatchRoot, false);
}

Mesh* StaticBatchingUtility::InternalCombineVertices(ScriptArray<BatchMeshInstance>* meshes, System::String* meshName)
{
    return s_BatchingInternalCombineVertices(meshes, meshName);
}

void StaticBatchingUtility::InternalCombineIndices(ScriptArray<BatchSubMeshInstance>* submeshes, Mesh* combinedMesh)
{
    s_BatchingInternalCombineIndices(submeshes, combinedMesh);
}

// Orders by material ID first and by lightmap index only on a tie, so objects that can share
// render state become neighbours and tend to land in the same batch. With equal materials and
// lightmaps 0 and 2 the result is -1.
std::int32_t BatchSortComparer::Compare(GameObject* a, GameObject* b)
{
    if (a == b)
        return 0;
    Renderer* rendererA = GetRenderer(a);
    Renderer* rendererB = GetRenderer(b);
    const std::int32_t byMaterial = CompareBatchKeys(GetMaterialId(rendererA), GetMaterialId(rendererB));
    if (byMaterial != 0)
        return byMaterial;
    return CompareBatchKeys(GetLightmapIndex(rendererA), GetLightmapIndex(rendererB));
}

Renderer* BatchSortComparer::GetRenderer(GameObject* gameObject)
{
    // The renderer is looked up only when a mesh filter exists, so an object without one sorts
    // with material ID 0 and lightmap index -1. A null game object raises here.
    auto* filter = ScriptNullCheck(gameObject)->GetComponent<MeshFilter>();
    if (!IsLiveBatchObject(filter))
        return nullptr;
    return filter->GetComponent<Renderer>();
}

std::int32_t BatchSortComparer::GetMaterialId(Renderer* renderer)
{
    if (!IsLiveBatchObject(renderer))
        return 0;
    Material* material = renderer->get_sharedMaterial();
    return IsLiveBatchObject(material) ? material->GetInstanceID() : 0;
}

std::int32_t BatchSortComparer::GetLightmapIndex(Renderer* renderer)
{
    return IsLiveBatchObject(renderer) ? renderer->get_lightmapIndex() : -1;
}

// Sorts the objects, drops those that cannot be batched, and gathers the rest until the vertex
// limit would be passed; BuildBatch then turns the gathered records into one mesh. Scene objects
// are changed there, apart from surplus materials, which are trimmed during gathering.
void StaticBatchCombiner::CombineGameObjects(ScriptArray<GameObject*>* gos, GameObject* staticBatchRoot,
                                             bool isEditorPostprocessScene)
{
    // Without a root the identity stays in place, and the combined vertices are in world space.
    Matrix4x4 rootMatrix = Matrix4x4::get_identity();
    Transform* rootTransform = nullptr;
    if (IsLiveBatchObject(staticBatchRoot))
    {
        rootTransform = staticBatchRoot->get_transform();
        rootMatrix = rootTransform->get_worldToLocalMatrix();
    }

    // One mesh record is kept per object, but one sub-mesh record per drawn sub-mesh. subMeshes
    // and subMeshGameObjects run in parallel: entry s of both describes the same sub-mesh, so they
    // must be filled and cleared together.
    auto* meshes = ScriptNew<BatchList<BatchMeshInstance>>();
    auto* subMeshes = ScriptNew<BatchList<BatchSubMeshInstance>>();
    auto* subMeshGameObjects = ScriptNew<BatchList<GameObject*>>();
    std::int32_t verticesInBatch = 0;
    std::int32_t batchIndex = 0;

    ScriptNullCheck(gos);
    auto* comparer = ScriptNew<BatchSortComparer>();
    GameObject** items = gos->Data();
    // Sorts the caller's own array in place, so its order is changed after the call. The sort is
    // not stable: objects with equal keys may come out in either order.
    std::sort(items, items + gos->Length(),
              [comparer](GameObject* a, GameObject* b) { return comparer->Compare(a, b) < 0; });

    System::Predicate<Material*>* disablesBatching = DisablesBatchingPredicate();
    for (std::int32_t i = 0; i < gos->Length(); ++i)
    {
        // A null entry raises, whereas an object that merely lacks a usable mesh or renderer is
        // skipped.
        GameObject* gameObject = ScriptNullCheck(gos->AtUnchecked(i));
        auto* filter = gameObject->GetComponent<MeshFilter>();
        if (!IsLiveBatchObject(filter))
            continue;
        Mesh* mesh = filter->get_sharedMesh();
        if (!IsLiveBatchObject(mesh))
            continue;
        // Unreadable meshes are left out silently.
        if (!isEditorPostprocessScene && !mesh->get_canAccess())
            continue;
        Renderer* renderer = filter->GetComponent<Renderer>();
        // Disabled renderers and those that already carry a static batch index are passed over,
        // before any of their vertices are counted.
        if (!IsLiveBatchObject(renderer) || !renderer->get_enabled() || renderer->get_staticBatchIndex() != 0)
            continue;
        ScriptArray<Material*>* materials = renderer->get_sharedMaterials();
        bool batchingDisabled = false;
        // One material that disables batching keeps the whole object out, including its other
        // sub-meshes; the loop stops at the first one found.
        for (std::int32_t m = 0; m < materials->Length() && !batchingDisabled; ++m)
            batchingDisabled = disablesBatching->Invoke(materials->AtUnchecked(m));
        if (batchingDisabled)
            continue;

        const std::int32_t vertexCount = mesh->get_vertexCount();
        // A batch of exactly kMaxBatchVertices still fits.
        if (verticesInBatch + vertexCount > kMaxBatchVertices)
        {
            // The current object is not in the lists yet, so it opens the next batch. A mesh that
            // exceeds the limit by itself may flush empty lists, which BuildBatch ignores; it then
            // stays alone in its batch and keeps its own mesh.
            BuildBatch(meshes, subMeshes, subMeshGameObjects, rootTransform, batchIndex);
            meshes->Clear();
            subMeshes->Clear();
            subMeshGameObjects->Clear();
            // Counts flushes, including those that built nothing, so the numbers in mesh names can
            // have gaps.
            ++batchIndex;
            verticesInBatch = 0;
        }

        // Zeroed, so the vertex stream ID stays 0 for a renderer without additional streams.
        BatchMeshInstance instance{};
        instance.meshInstanceID = mesh->GetInstanceID();
        instance.rendererInstanceID = renderer->GetInstanceID();
        if (auto* meshRenderer = ScriptAs<MeshRenderer>(renderer))
        {
            Mesh* streams = meshRenderer->get_additionalVertexStreams();
            if (IsLiveBatchObject(streams))
                instance.additionalVertexStreamsMeshInstanceID = streams->GetInstanceID();
        }
        // Takes vertices from object space to world space and then into the root's space. With an
        // unrotated, unscaled root at x = 10, an object at x = 12 ends up at x = 2.
        instance.transform = Matrix4x4::Multiply(rootMatrix, gameObject->get_transform()->get_localToWorldMatrix());
        instance.lightmapScaleOffset = renderer->get_lightmapScaleOffset();
        instance.realtimeLightmapScaleOffset = renderer->get_realtimeLightmapScaleOffset();
        meshes->Add(instance);

        const std::int32_t subMeshCount = mesh->get_subMeshCount();
        if (materials->Length() > subMeshCount)
        {
            OrvixEngine::Debug::LogWarning(
                System::String::Concat("Static batching: the renderer has ", materials->Length(),
                               " materials but its mesh has only ", subMeshCount,
                               " sub-meshes; the surplus materials are dropped."),
                renderer);
            // With three materials and two sub-meshes, the first two materials are kept. The
            // shorter array is written back to the renderer and remains there even if BuildBatch
            // later declines the batch.
            auto* trimmed = ScriptArrayNew<Material*>(subMeshCount);
            for (std::int32_t m = 0; m < subMeshCount; ++m)
                trimmed->AtUnchecked(m) = materials->AtUnchecked(m);
            renderer->set_sharedMaterials(trimmed);
            materials = trimmed;
        }

        // Sub-meshes beyond the last material get no record: one material on a three-part mesh
        // gives one record.
        const std::int32_t used = std::min(materials->Length(), subMeshCount);
        for (std::int32_t s = 0; s < used; ++s)
        {
            BatchSubMeshInstance subMesh{};
            subMesh.meshInstanceID = mesh->GetInstanceID();
            // Start of this mesh within the combined vertices, shared by all its sub-meshes.
            // Meshes of 24 and 100 vertices get offsets 0 and 24, and the next one 124; hence the
            // total grows only after this loop.
            subMesh.vertexOffset = verticesInBatch;
            subMesh.gameObjectInstanceID = gameObject->GetInstanceID();
            subMesh.subMeshIndex = s;
            subMesh.transform = instance.transform;
            subMeshes->Add(subMesh);
            subMeshGameObjects->Add(gameObject);
        }
        verticesInBatch += vertexCount;
    }
    // The loop flushes only when an object does not fit, so the last batch is still waiting here.
    BuildBatch(meshes, subMeshes, subMeshGameObjects, rootTransform, batchIndex);
}

void StaticBatchCombiner::BuildBatch(BatchList<BatchMeshInstance>* meshes, BatchList<BatchSubMeshInstance>* subMeshes,
                                     BatchList<GameObject*>* subMeshGameObjects, Transform* staticBatchRootTransform,
                                     std::int32_t batchIndex)
{
    // Counts objects, not sub-meshes: a single object with three sub-meshes gains nothing from
    // combining and is left as it was.
    if (meshes->get_Count() < 2)
        return;
    System::String* name = System::String::Concat(
        "Combined Mesh", " (root: ",
        IsLiveBatchObject(staticBatchRootTransform) ? staticBatchRootTransform->get_name() : ORVIX_STR("scene"), ")");
    // The first batch has no number; index 1 gives "Combined Mesh (root: scene) 2" when there is
    // no root.
    if (batchIndex > 0)
        name = System::String::Concat(name, " ", batchIndex + 1);

    // Vertices come first, because the index step fills in the mesh that this call returns.
    Mesh* combined = StaticBatchingUtility::InternalCombineVertices(meshes->ToArray(), name);
    StaticBatchingUtility::InternalCombineIndices(subMeshes->ToArray(), combined);

    for (std::int32_t s = 0; s < subMeshes->get_Count(); ++s)
    {
        const BatchSubMeshInstance subMesh = subMeshes->get_Item(s);
        GameObject* gameObject = subMeshGameObjects->get_Item(s);
        gameObject->GetComponent<MeshFilter>()->set_sharedMesh(combined);
        Renderer* renderer = gameObject->GetComponent<Renderer>();
        // Record s became sub-mesh s of the combined mesh, so the renderer's own sub-mesh is
        // redirected there. If A has two sub-meshes and B one, B's sub-mesh 0 maps to 2. An object
        // with several sub-meshes passes through this loop once for each.
        renderer->SetSubsetIndex(subMesh.subMeshIndex, s);
        renderer->set_staticBatchRootTransform(staticBatchRootTransform);
        // Only enabled renderers were gathered, so switching off and on again ends in the state
        // the renderer started with.
        renderer->set_enabled(false);
        renderer->set_enabled(true);
        // The streams can be detached only now: InternalCombineVertices was handed their mesh IDs
        // above, and they were laid out for the object's former mesh.
        if (auto* meshRenderer = ScriptAs<MeshRenderer>(renderer))
            meshRenderer->set_additionalVertexStreams(nullptr);
    }
}

namespace
{
constexpr const char* kBatchingImage = "OrvixEngine.dll";

ORVIX_SCRIPT_CLASS(OrvixEngine::MeshSubsetCombineUtility, kBatchingImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::MeshSubsetCombineUtility::MeshInstance, kBatchingImage, "OrvixEngine")
{
    builder.DeclaredIn<OrvixEngine::MeshSubsetCombineUtility>();
    builder.Flags(kScriptTypeAttrPublic);
    // The record holds only IDs, vectors and a matrix. Adding a field that refers to a script
    // object would make this statement untrue.
    builder.SetHasReferences(false);
    ORVIX_FIELDS(meshInstanceID, rendererInstanceID, additionalVertexStreamsMeshInstanceID, transform,
                 lightmapScaleOffset, realtimeLightmapScaleOffset);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::MeshSubsetCombineUtility::SubMeshInstance, kBatchingImage, "OrvixEngine")
{
    builder.DeclaredIn<OrvixEngine::MeshSubsetCombineUtility>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.SetHasReferences(false);
    ORVIX_FIELDS(meshInstanceID, vertexOffset, gameObjectInstanceID, subMeshIndex, transform);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::StaticBatchingUtility, kBatchingImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_METHODS(Combine);
    BindingMethod<&ORVIX_SELF::InternalCombineVertices>(builder, "InternalCombineVertices", kScriptMethodPrivate);
    BindingMethod<&ORVIX_SELF::InternalCombineIndices>(builder, "InternalCombineIndices", kScriptMethodPrivate);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::BatchSortComparer, kBatchingImage, "OrvixEngine")
{
    // Without the public flag the comparer stays internal to its assembly.
    builder.Flags(kScriptTypeAttrSealed);
    // CombineGameObjects creates the comparer with ScriptNew, unlike the combiner below, whose
    // methods need no instance.
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Compare, GetRenderer, GetMaterialId, GetLightmapIndex);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::StaticBatchCombiner, kBatchingImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrSealed);
    ORVIX_STATIC_FIELDS(s_DisablesBatching);
    ORVIX_METHODS(CombineGameObjects, BuildBatch);
}
} // namespace
