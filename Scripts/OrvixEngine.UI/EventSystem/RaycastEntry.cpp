// OrvixEngine.UI.RaycastEntry.
#include "Scripts/OrvixEngine.UI/EventSystem/RaycastEntry.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/Raycasters/RaycasterBase.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/GameObject.h"

namespace OrvixEngine::UI
{
// The engine's own comparison is used instead of a plain pointer test because a destroyed object
// still has a non-null pointer but compares equal to null. An entry kept after its target or
// raycaster was destroyed therefore stops being valid.
bool RaycastEntry::IsValid()
{
    return OrvixEngine::Object::op_Inequality(raycaster, nullptr) &&
           OrvixEngine::Object::op_Inequality(target, nullptr);
}

// Writes every field, so an entry that is reused carries nothing over from an earlier hit. With
// both pointers null, IsValid then returns false.
void RaycastEntry::Clear()
{
    target = nullptr;
    raycaster = nullptr;
    distance = 0.0f;
    index = 0.0f;
    depth = 0;
    sortingLayer = 0;
    sortingOrder = 0;
    worldPosition = Vector3{0.0f, 0.0f, 0.0f};
    worldNormal = Vector3{0.0f, 1.0f, 0.0f};
    screenPosition = Vector2{0.0f, 0.0f};
}

System::String* RaycastEntry::ToString_Impl()
{
    // This must come first, since the lines below call through raycaster.
    if (!IsValid())
        return ORVIX_STR("");
    using System::String;
    String* head = String::Concat(RaycastTargetLabel(), target, "\nRaycaster: ", raycaster,
                                  "\nCamera: ", raycaster->GetComponent<OrvixEngine::Camera>(),
                                  "\nDistance: ", distance, "\nIndex: ", index, "\nDepth: ", depth);
    String* place = String::Concat("\nWorld normal: ", worldNormal.ToString_Impl(),
                                   "\nWorld position: ", worldPosition.ToString_Impl(),
                                   "\nScreen position: ", screenPosition.ToString_Impl());
    // The two priorities are read from the raycaster now, not stored with the hit, so the text can
    // differ from what held when the ray was cast. The sorting layer is printed as its id.
    String* order =
        String::Concat("\nSort order priority: ", raycaster->get_sortOrderPriority(),
                       "\nRender order priority: ", raycaster->get_renderOrderPriority(),
                       "\nSorting layer: ", sortingLayer, "\nSorting order: ", sortingOrder);
    return String::Concat(head, place, order);
}

System::String* RaycastTargetLabel()
{
    // No leading line break, unlike the labels that follow it in ToString_Impl.
    return ORVIX_STR("Target: ");
}
} // namespace OrvixEngine::UI

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::UI::RaycastEntry, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_FIELDS(target, raycaster, distance, index, depth, sortingLayer, sortingOrder,
                 worldPosition, worldNormal, screenPosition);
    ORVIX_METHODS(IsValid, Clear);
    ORVIX_OVERRIDES(ToString);
}
} // namespace
