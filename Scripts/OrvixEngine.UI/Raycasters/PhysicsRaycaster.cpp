// OrvixEngine.UI.PhysicsRaycaster.
#include "Scripts/OrvixEngine.UI/Raycasters/PhysicsRaycaster.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/EventSystem/PointerEventInfo.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Collider.h"
#include "Scripts/OrvixEngine/GameObject.h"

namespace OrvixEngine::UI
{
using OrvixEngine::Object;

void PhysicsRaycaster::StaticCtor()
{
    distanceComparison = ScriptLambda<System::Comparison<OrvixEngine::RaycastHit>>(
        [](OrvixEngine::RaycastHit a, OrvixEngine::RaycastHit b)
        { return a.m_Distance < b.m_Distance ? -1 : (a.m_Distance > b.m_Distance ? 1 : 0); });
}

void PhysicsRaycaster::Ctor()
{
    RaycasterBase::Ctor();
    // -1 has every bit set, so a new raycaster filters nothing out until a mask is stored or set.
    hitMask = OrvixEngine::LayerMask::FromInt32(-1);
}

OrvixEngine::Camera* PhysicsRaycaster::get_viewCamera_Impl()
{
    // The engine's own equality is used, so a destroyed camera also triggers a new lookup. If that
    // finds none, the main camera is returned but not cached, and the next call looks again.
    if (Object::op_Equality(cachedCamera, nullptr))
        cachedCamera = GetComponent<OrvixEngine::Camera>();
    // Only whether a reference is held: a camera destroyed since it was found
    // is handed on and reads as null to the caller.
    return cachedCamera != nullptr ? cachedCamera : OrvixEngine::Camera::get_main();
}

std::int32_t PhysicsRaycaster::get_cameraDepth_Impl()
{
    OrvixEngine::Camera* camera = get_viewCamera();
    if (Object::op_Equality(camera, nullptr))
        return kNoCameraDepth;
    // The fraction is lost: depths 1.2 and 1.8 both report 1, and -0.5 reports 0.
    return static_cast<std::int32_t>(camera->get_depth());
}

std::int32_t PhysicsRaycaster::get_EffectiveMask()
{
    OrvixEngine::Camera* camera = get_viewCamera();
    if (Object::op_Equality(camera, nullptr))
        return -1;
    // A layer must be set in both masks: culling mask 0b0110 and hit mask 0b0011 leave 0b0010.
    return camera->get_cullingMask() & hitMask.m_Mask;
}

// Shared by the 3D and 2D casts. On false, ray and length are left as the caller set them, so
// callers must stop there. The pointer is null-checked only once a camera has been found.
bool PhysicsRaycaster::PointerRay(PointerEventInfo* pointer, OrvixEngine::Ray& ray, float& length)
{
    OrvixEngine::Camera* camera = get_viewCamera();
    if (Object::op_Equality(camera, nullptr))
        return false;
    const Vector2 position = ScriptNullCheck(pointer)->get_position();
    ray = camera->ScreenPointToRay(Vector3{position.x, position.y, 0.0f});
    // With clip planes at 0.5 and 100 the length is 99.5.
    length = camera->get_farClipPlane() - camera->get_nearClipPlane();
    return true;
}

// An insertion sort in place: a handful of hits, no buffer outside the
// collector's sight, and no harm from a not-a-number distance.
void PhysicsRaycaster::SortByDistance(ScriptArray<OrvixEngine::RaycastHit>* hits)
{
    // The array must not be null; Raycast_Impl checks it before calling.
    System::Comparison<OrvixEngine::RaycastHit>* comparison = distanceComparison;
    for (std::int32_t i = 1; i < hits->Length(); ++i)
    {
        // Held as a copy, because the shifting below overwrites slot i. Distances 5, 2, 3 become
        // 2, 5, 3 and then 2, 3, 5.
        const OrvixEngine::RaycastHit hit = hits->AtUnchecked(i);
        std::int32_t j = i;
        // Only a strictly smaller distance moves forward, so hits at equal distance keep the order
        // the physics gave them.
        for (; j > 0 && comparison->Invoke(hit, hits->AtUnchecked(j - 1)) < 0; --j)
            hits->AtUnchecked(j) = hits->AtUnchecked(j - 1);
        hits->AtUnchecked(j) = hit;
    }
}

// Fills in what does not depend on the kind of hit; the caller adds distance, position and normal.
// The pointer is used unchecked, which holds because PointerRay has checked it.
RaycastEntry PhysicsRaycaster::MakeEntry(OrvixEngine::GameObject* target, PointerEventInfo* pointer,
                                         EntryList* results)
{
    RaycastEntry entry{};
    entry.target = target;
    entry.raycaster = this;
    // The list's length before the add, so it must be read before the caller appends. With 3
    // entries already there, from this or another raycaster, the next two get 3 and 4.
    entry.index = static_cast<float>(ScriptNullCheck(results)->get_Count());
    entry.screenPosition = pointer->get_position();
    return entry;
}

// Sorts before building entries, so the index of each entry follows the distance order.
void PhysicsRaycaster::Raycast_Impl(PointerEventInfo* pointer, EntryList* results)
{
    OrvixEngine::Ray ray{};
    float length = 0.0f;
    if (!PointerRay(pointer, ray, length))
        return;
    ScriptArray<OrvixEngine::RaycastHit>* hits =
        OrvixEngine::Physics::RaycastAll(ray, length, get_EffectiveMask());
    const std::int32_t count = ScriptNullCheck(hits)->Length();
    if (count > 1)
        SortByDistance(hits);
    for (std::int32_t i = 0; i < count; ++i)
    {
        OrvixEngine::RaycastHit& hit = hits->AtUnchecked(i);
        OrvixEngine::Collider* collider = hit.get_collider();
        RaycastEntry entry =
            MakeEntry(ScriptNullCheck(collider)->get_gameObject(), pointer, results);
        entry.distance = hit.get_distance();
        entry.worldPosition = hit.get_point();
        entry.worldNormal = hit.get_normal();
        results->Add(entry);
    }
}
} // namespace OrvixEngine::UI

namespace
{
using OrvixEngine::UI::PhysicsRaycaster;

System::Object* PhysicsRaycasterMenuPath()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(ORVIX_STR("Event/Physics Raycaster"));
}

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::PhysicsRaycaster, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<OrvixEngine::UI::RaycasterBase>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&PhysicsRaycasterMenuPath);
    ORVIX_STATIC_CONSTRUCTOR();
    builder.StaticField("distanceComparison", &PhysicsRaycaster::distanceComparison);
    ORVIX_PRIVATE_FIELDS(cachedCamera);
    // The script side knows this field as m_HitMask, which differs from the C++ member name.
    builder.Field("m_HitMask", &PhysicsRaycaster::hitMask, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    ORVIX_CONSTRUCTOR();
    // Fills the abstract slot declared by RaycasterBase; get_cameraDepth below opens a new slot
    // that subclasses may override.
    ORVIX_OVERRIDES(get_viewCamera);
    ORVIX_VIRTUALS(get_cameraDepth);
    ORVIX_METHODS(get_EffectiveMask, get_hitMask, set_hitMask);
    ORVIX_OVERRIDES(Raycast);
}
} // namespace
