// OrvixEngine.UI.Physics2DRaycaster.
#include "Scripts/OrvixEngine.UI/Raycasters/Physics2DRaycaster.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/EventSystem/PointerEventInfo.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Collider2D.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Physics2D.h"
#include "Scripts/OrvixEngine/Sprite.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace OrvixEngine::UI
{
using OrvixEngine::Object;

// Takes the ray and the entry template from the base class but not its sort, and adds the sorting
// keys of a sprite, which the 3D version leaves alone. Without a camera it adds nothing.
void Physics2DRaycaster::Raycast_Impl(PointerEventInfo* pointer, EntryList* results)
{
    OrvixEngine::Ray ray{};
    float length = 0.0f;
    if (!PointerRay(pointer, ray, length))
        return;
    const Vector3 origin = ray.get_origin();
    const Vector3 direction = ray.get_direction();
    // The z parts are dropped: a ray from (2, 3, -10) along (0, 0, 1) is cast from (2, 3) with
    // direction (0, 0).
    ScriptArray<OrvixEngine::RaycastHit2D>* hits = OrvixEngine::Physics2D::RaycastAll(
        Vector2{origin.x, origin.y}, Vector2{direction.x, direction.y}, length,
        get_EffectiveMask());
    // PointerRay has returned true, so a view camera exists here.
    const Vector3 cameraPosition =
        ScriptNullCheck(get_viewCamera()->get_transform())->get_position();
    for (std::int32_t i = 0; i < ScriptNullCheck(hits)->Length(); ++i)
    {
        OrvixEngine::RaycastHit2D& hit = hits->AtUnchecked(i);
        OrvixEngine::GameObject* target = ScriptNullCheck(hit.get_collider())->get_gameObject();
        RaycastEntry entry = MakeEntry(target, pointer, results);
        // Measured to the hit object's own position, not to the point that was hit: a camera at
        // (0, 0, -10) and an object at (3, 0, -6) give 5, wherever on the collider the pointer is.
        entry.distance =
            Vector3::Distance(cameraPosition, ScriptNullCheck(hit.get_transform())->get_position());
        // An object without a SpriteRenderer keeps the sorting values MakeEntry left in the entry.
        auto* sprite = ScriptNullCheck(target)->GetComponent<OrvixEngine::SpriteRenderer>();
        if (Object::op_Inequality(sprite, nullptr))
        {
            entry.sortingLayer = sprite->get_sortingLayerID();
            entry.sortingOrder = sprite->get_sortingOrder();
        }
        const Vector2 point = hit.get_point();
        const Vector2 normal = hit.get_normal();
        // 2D hits carry no depth, so z is filled with 0.
        entry.worldPosition = Vector3{point.x, point.y, 0.0f};
        entry.worldNormal = Vector3{normal.x, normal.y, 0.0f};
        results->Add(entry);
    }
}
} // namespace OrvixEngine::UI

namespace
{
System::Object* Physics2DRaycasterMenuPath()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(ORVIX_STR("Event/Physics 2D Raycaster"));
}

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::Physics2DRaycaster, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<OrvixEngine::UI::PhysicsRaycaster>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&Physics2DRaycasterMenuPath);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(Raycast);
}
} // namespace
