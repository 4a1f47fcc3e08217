// OrvixEngine.RectTransformUtility: members and registration.
#include "Scripts/OrvixEngine/RectTransformUtility.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/Plane.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::Camera;
using OrvixEngine::Canvas;
using OrvixEngine::Plane;
using OrvixEngine::Ray;
using OrvixEngine::Rect;
using OrvixEngine::RectTransform;
using OrvixEngine::RectTransformUtility;
using OrvixEngine::Transform;
using OrvixEngine::Vector2;
using OrvixEngine::Vector3;

namespace
{
// Tests and projects screen points against user-interface rectangles, snaps points and rectangles
// to pixels through engine bindings, and mirrors or transposes layouts. A projection runs in
// stages: the screen point becomes a ray, the ray is cut with the rectangle's plane, and the hit
// is turned into local coordinates; a miss is passed back as false. The two flip methods treat the
// children first when asked to recurse, then rewrite the rectangle's own layout values.
ScriptBinding<std::int32_t(RectTransform*, Vector2*, Camera*)> s_UtilityRectangleContainsScreenPoint(
    "OrvixEngine.RectTransformUtility::INTERNAL_CALL_RectangleContainsScreenPoint(OrvixEngine.RectTransform,"
    "OrvixEngine.Vector2&,OrvixEngine.Camera)");
ScriptBinding<void(Vector2*, Transform*, Canvas*, Vector2*)> s_UtilityPixelAdjustPoint(
    "OrvixEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustPoint(OrvixEngine.Vector2&,OrvixEngine.Transform,"
    "OrvixEngine.Canvas,OrvixEngine.Vector2&)");
ScriptBinding<Rect(RectTransform*, Canvas*)> s_UtilityPixelAdjustRect(
    "OrvixEngine.RectTransformUtility::PixelAdjustRect(OrvixEngine.RectTransform,OrvixEngine.Canvas)");
} // namespace

ScriptStatic<ScriptArray<Vector3>*, RectTransformUtility> RectTransformUtility::s_Corners;

void RectTransformUtility::StaticCtor()
{
    // Four elements, one per corner, which is also the shortest array the RectTransform corner
    // queries accept.
    s_Corners = ScriptArrayNew<Vector3>(4);
}

bool RectTransformUtility::RectangleContainsScreenPoint(RectTransform* rect, Vector2 screenPoint, Camera* cam)
{
    // The binding answers with a 32-bit integer, and any non-zero value counts as true.
    return s_UtilityRectangleContainsScreenPoint(rect, &screenPoint, cam) != 0;
}

Vector2 RectTransformUtility::PixelAdjustPoint(Vector2 point, Transform* elementTransform, Canvas* canvas)
{
    Vector2 output{};
    // The last argument receives the result; the point itself is passed by address only because
    // the signature takes it by reference.
    s_UtilityPixelAdjustPoint(&point, elementTransform, canvas, &output);
    return output;
}

Rect RectTransformUtility::PixelAdjustRect(RectTransform* rectTransform, Canvas* canvas)
{
    return s_UtilityPixelAdjustRect(rectTransform, canvas);
}

Ray RectTransformUtility::ScreenPointToRay(Camera* cam, Vector2 screenPos)
{
    if (OrvixEngine::Object::op_Implicit(cam))
        return ScriptNullCheck(cam)->ScreenPointToRay(Vector3{screenPos.x, screenPos.y, 0.0f});
    Ray ray{};
    // The direction has length 1, so distances along the ray are plain z units: a rectangle facing
    // the ray at z = 0 is hit at distance 100, giving the world point (x, y, 0).
    ray.Ctor(Vector3{screenPos.x, screenPos.y, -100.0f}, Vector3{0.0f, 0.0f, 1.0f});
    return ray;
}

bool RectTransformUtility::ScreenPointToWorldPointInRectangle(RectTransform* rect, Vector2 screenPoint,
                                                              Camera* cam, Vector3& worldPoint)
{
    // Cleared before anything can fail, so a miss leaves zero rather than the caller's old value.
    worldPoint = Vector3{0.0f, 0.0f, 0.0f};
    Ray ray = ScreenPointToRay(cam, screenPoint);
    RectTransform* checkedRect = ScriptNullCheck(rect);
    Plane plane{};
    // The plane passes through the rectangle's position, with the rectangle's own -z direction as
    // normal. It has no borders, so a hit beyond the rectangle's edges still returns true;
    // RectangleContainsScreenPoint is the test for being inside.
    plane.Ctor(checkedRect->get_rotation() * Vector3{0.0f, 0.0f, -1.0f}, checkedRect->get_position());
    float enter = 0.0f;
    if (!plane.Raycast(ray, enter))
        return false;
    worldPoint = ray.GetPoint(enter);
    return true;
}

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(RectTransform* rect, Vector2 screenPoint,
                                                              Camera* cam, Vector2& localPoint)
{
    localPoint = Vector2{0.0f, 0.0f};
    Vector3 worldPoint{};
    if (!ScreenPointToWorldPointInRectangle(rect, screenPoint, cam, worldPoint))
        return false;
    // A true result means the call above has already null-checked rect. The hit lies in the
    // rectangle's plane, so its local z is zero apart from rounding and can be dropped.
    const Vector3 local = rect->InverseTransformPoint(worldPoint);
    localPoint = Vector2{local.x, local.y};
    return true;
}

void RectTransformUtility::FlipLayoutOnAxis(RectTransform* rect, std::int32_t axis, bool keepPositioning,
                                            bool recursive)
{
    if (!OrvixEngine::Object::op_Implicit(rect))
        return;
    if (recursive)
    {
        // Children that are not RectTransforms are skipped together with everything below them.
        for (std::int32_t i = 0; i < rect->get_childCount(); ++i)
        {
            auto* child = ScriptAs<RectTransform>(rect->GetChild(i));
            if (OrvixEngine::Object::op_Implicit(child))
                FlipLayoutOnAxis(child, axis, false, true);
        }
    }
    Vector2 pivot = rect->get_pivot();
    // Mirrors the pivot within the rectangle: 0.2 becomes 0.8, and 0.5 stays.
    pivot.set_Item(axis, 1.0f - pivot.get_Item(axis));
    rect->set_pivot(pivot);
    if (keepPositioning)
        return;
    Vector2 anchoredPosition = rect->get_anchoredPosition();
    anchoredPosition.set_Item(axis, -anchoredPosition.get_Item(axis));
    rect->set_anchoredPosition(anchoredPosition);
    Vector2 anchorMin = rect->get_anchorMin();
    Vector2 anchorMax = rect->get_anchorMax();
    // Saved because the next line overwrites the minimum that the new maximum is computed from.
    // Anchors 0.1 and 0.4 become 0.6 and 0.9; swapping the roles keeps the minimum below the
    // maximum.
    const float oldMin = anchorMin.get_Item(axis);
    anchorMin.set_Item(axis, 1.0f - anchorMax.get_Item(axis));
    anchorMax.set_Item(axis, 1.0f - oldMin);
    rect->set_anchorMin(anchorMin);
    rect->set_anchorMax(anchorMax);
}

// Swaps x and y in the layout values, so a second call with the same arguments restores them. With
// keepPositioning the pivot and size are still swapped, but the position and anchors are not.
void RectTransformUtility::FlipLayoutAxes(RectTransform* rect, bool keepPositioning, bool recursive)
{
    if (!OrvixEngine::Object::op_Implicit(rect))
        return;
    if (recursive)
    {
        for (std::int32_t i = 0; i < rect->get_childCount(); ++i)
        {
            auto* child = ScriptAs<RectTransform>(rect->GetChild(i));
            // Children get keepPositioning false whatever the caller passed, since their places
            // inside the parent have to turn with it.
            if (OrvixEngine::Object::op_Implicit(child))
                FlipLayoutAxes(child, false, true);
        }
    }
    rect->set_pivot(GetTransposed(rect->get_pivot()));
    // A sizeDelta of (200, 50) becomes (50, 200).
    rect->set_sizeDelta(GetTransposed(rect->get_sizeDelta()));
    if (keepPositioning)
        return;
    rect->set_anchoredPosition(GetTransposed(rect->get_anchoredPosition()));
    rect->set_anchorMin(GetTransposed(rect->get_anchorMin()));
    rect->set_anchorMax(GetTransposed(rect->get_anchorMax()));
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::RectTransformUtility, "OrvixEngine.dll", "OrvixEngine")
{
    using U = OrvixEngine::RectTransformUtility;
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_STATIC_CONSTRUCTOR();
    builder.StaticField("s_Corners", &U::s_Corners, kScriptFieldPrivate);
    ORVIX_METHODS(RectangleContainsScreenPoint, PixelAdjustPoint);
    ORVIX_BINDING_METHODS(PixelAdjustRect);
    ORVIX_METHODS(ScreenPointToRay, ScreenPointToWorldPointInRectangle, ScreenPointToLocalPointInRectangle,
                  FlipLayoutOnAxis, FlipLayoutAxes);
    // Registered apart from the lists above because it carries the private flag.
    builder.Method<&U::GetTransposed>("GetTransposed", kScriptMethodPrivate);
}
} // namespace
