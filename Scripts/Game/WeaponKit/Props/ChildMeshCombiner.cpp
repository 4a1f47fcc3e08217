/*
 * Start makes two passes around a table keyed by material. The first turns each usable mesh filter
 * into MeshPart entries (mesh, sub-mesh, matrix) and switches its renderer off; the second hands
 * each material's parts to MeshMerger::CombineParts and puts the result on a renderer. With no
 * usable source the table stays empty and nothing is built.
 */
#include "Scripts/Game/WeaponKit/Props/ChildMeshCombiner.h"

#include "Platform/ScriptRuntime/BaseLibrary/Dictionary.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/WeaponKit/Props/MeshMerger.h"
#include "Scripts/Game/WeaponKit/WeaponKitNamespace.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Mesh.h"
#include "Scripts/OrvixEngine/MeshFilter.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor::WeaponKit
{
using OrvixEngine::GameObject;
using OrvixEngine::Material;
using OrvixEngine::Matrix4x4;
using OrvixEngine::MeshFilter;
using OrvixEngine::MeshRenderer;
using OrvixEngine::Renderer;
using OrvixEngine::Transform;
using PartList = System::Collections::Generic::List<MeshPart>;
using MaterialTable = System::Collections::Generic::Dictionary<Material*, PartList*>;

void ChildMeshCombiner::Start()
{
    ScriptArray<MeshFilter*>* filters = GetComponentsInChildren<MeshFilter>();
    // Chained after each filter's local-to-world matrix, this expresses vertices relative to this
    // object: without rotation or scale, a child at world x = 5 under a combiner at x = 3 lands at
    // x = 2.
    const Matrix4x4 toLocal = get_transform()->get_worldToLocalMatrix();
    auto* table = ScriptNew<MaterialTable>();
    for (std::int32_t f = 0; f < filters->Length(); ++f)
    {
        MeshFilter* filter = filters->AtUnchecked(f);
        auto* renderer = filter->GetComponent<Renderer>();
        MeshPart part{};
        part.sourceMesh = filter->get_sharedMesh();
        // A skipped filter leaves the loop before set_enabled, so its renderer keeps its state.
        if (!OrvixEngine::Object::op_Implicit(renderer) || !renderer->get_enabled() ||
            !OrvixEngine::Object::op_Implicit(part.sourceMesh))
            continue;
        part.toCombinerSpace =
            Matrix4x4::Multiply(toLocal, filter->get_transform()->get_localToWorldMatrix());
        ScriptArray<Material*>* materials = ScriptNullCheck(renderer->get_sharedMaterials());
        const std::int32_t subMeshCount = part.sourceMesh->get_subMeshCount();
        // One part per material slot: 2 sub-meshes with 3 materials give sub-meshes 0, 1 and 1,
        // while sub-meshes beyond the last material are left out, having nothing to draw them
        // with.
        for (std::int32_t m = 0; m < materials->Length(); ++m)
        {
            // Materials past the last sub-mesh draw the last one again.
            part.subMeshIndex = m < subMeshCount - 1 ? m : subMeshCount - 1;
            Material* material = materials->AtUnchecked(m);
            PartList* list = nullptr;
            if (!table->TryGetValue(material, list))
            {
                list = ScriptNew<PartList>();
                table->Add(material, list);
            }
            list->Add(part);
        }
        // Switched off once its parts are recorded, or the source would be drawn on top of the
        // combined mesh.
        renderer->set_enabled(false);
    }

    const bool single = table->get_Count() == 1;
    for (auto entry : *table)
    {
        ScriptArray<MeshPart>* parts = entry.Value->ToArray();
        if (single)
        {
            GameObject* self = get_gameObject();
            auto* filter = GetComponent<MeshFilter>();
            if (!OrvixEngine::Object::op_Implicit(filter))
                filter = ScriptCast<MeshFilter>(
                    self->Internal_AddComponentWithType(ScriptTypeObjectOf<MeshFilter>()));
            auto* renderer = GetComponent<MeshRenderer>();
            if (!OrvixEngine::Object::op_Implicit(renderer))
                renderer = self->AddComponent<MeshRenderer>();
            // This object's own filter may have been a source; its old mesh is held in the parts
            // and is read by CombineParts before set_mesh replaces it.
            ScriptNullCheck(filter)->set_mesh(MeshMerger::CombineParts(parts, generateStrips));
            ScriptNullCheck(renderer)->set_material(entry.Key);
            // The first pass switched this renderer off if it was a source itself.
            renderer->set_enabled(true);
            continue;
        }
        auto* child = ScriptNew<GameObject>(CombinedObjectName());
        Transform* transform = child->get_transform();
        transform->set_parent(get_transform());
        // The local pose is reset after the parenting, so it is measured from this object. An
        // identity pose makes the child's space equal to the one toCombinerSpace moves the parts
        // into; any other pose would shift the combined mesh away from its sources.
        transform->set_localScale(OrvixEngine::Vector3::get_one());
        transform->set_localRotation(OrvixEngine::Quaternion::get_identity());
        transform->set_localPosition(OrvixEngine::Vector3::get_zero());
        auto* filter = child->AddComponent<MeshFilter>();
        auto* renderer = child->AddComponent<MeshRenderer>();
        ScriptNullCheck(renderer)->set_material(entry.Key);
        ScriptNullCheck(filter)->set_mesh(MeshMerger::CombineParts(parts, generateStrips));
    }
}

namespace
{
System::Object* CombinerMenu()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(ORVIX_STR("Mesh/Combine Children"));
}

ORVIX_SCRIPT_CLASS(ChildMeshCombiner, kGameImage, kWeaponKitNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&CombinerMenu);
    ORVIX_FIELDS(generateStrips);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start);
}
} // namespace
} // namespace Kelvandor::WeaponKit
