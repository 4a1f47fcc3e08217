// OrvixEngine.RectTransformUtility: screen points against user-interface
// rectangles, pixel snapping, and mirroring a layout along an axis or
// swapping its axes. Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/OrvixEngine/Ray.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace OrvixEngine
{
struct Camera;
struct Canvas;
struct RectTransform;
struct Transform;

struct RectTransformUtility : System::Object
{
    // Corner scratch space; the members here do not use it.
    static ScriptStatic<ScriptArray<Vector3>*, RectTransformUtility> s_Corners;
    static void StaticCtor();

    static bool RectangleContainsScreenPoint(RectTransform* rect, Vector2 screenPoint, Camera* cam);
    static Vector2 PixelAdjustPoint(Vector2 point, Transform* elementTransform, Canvas* canvas);
    static Rect PixelAdjustRect(RectTransform* rectTransform, Canvas* canvas);
    // Through the live camera; otherwise from (x, y, -100) along +z.
    static Ray ScreenPointToRay(Camera* cam, Vector2 screenPos);
    // False, with worldPoint zero, when the ray misses the rectangle's plane.
    static bool ScreenPointToWorldPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* cam,
                                                   Vector3& worldPoint);
    static bool ScreenPointToLocalPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* cam,
                                                   Vector2& localPoint);
    // axis 0 mirrors horizontally, 1 vertically. keepPositioning flips only
    // the pivot; children are always flipped with their positions.
    static void FlipLayoutOnAxis(RectTransform* rect, std::int32_t axis, bool keepPositioning, bool recursive);
    static void FlipLayoutAxes(RectTransform* rect, bool keepPositioning, bool recursive);

    static Vector2 GetTransposed(Vector2 input) { return {input.y, input.x}; }
};
} // namespace OrvixEngine
