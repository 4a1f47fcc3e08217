// Screen hit tests and pixel snapping of user-interface rectangles: whether a
// pointer's screen point falls inside a RectTransform (the pointer hits of UI
// elements), and a point or rectangle of an element moved onto its canvas's
// pixel grid (crisp text and images). Called by the script bindings; main
// thread.
#pragma once

#include "Runtime/Base/Math/Rectf.h"
#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/Base/Math/Vector3f.h"

class Camera;
class Transform;
namespace UI
{
class Canvas;
class RectTransform;
} // namespace UI

namespace RectTransformUtility
{
// Corners of the rectangle in world space, in the order (x, y), (x, y + h),
// (x + w, y + h), (x + w, y). Without a camera the screen point is tested
// against the corners' world x and y; with one, the camera's ray through it
// against the two triangles of the quad. A missing rect transform is never hit.
bool RectangleContainsScreenPoint(UI::RectTransform* rectTransform, const Vector2f& screenPoint, Camera* camera);
// Even-odd crossings over the edges c3-c0, c0-c1, c1-c2, c2-c3 in the z = 0
// plane; a point the crossings leave outside is still inside when it lies
// exactly on an edge.
bool QuadContainsPoint(const Vector3f corners[4], const Vector2f& point);
// What the element's ancestors, up to (not including) the canvas's
// transform, lose to rounding of their scaled local x and y, in canvas
// units; z is 0. The scale must not be 0.
Vector3f AncestorRoundingOffset(const Transform& element, const Transform* canvasTransform, float scale);
// The point of the element's space snapped to the canvas's pixel grid;
// unchanged for world-space canvases, a scale of 0, or when anything needed
// is missing.
Vector2f PixelAdjustPoint(const Vector2f& point, Transform* element, UI::Canvas* canvas);
// The rectangle's four edge midpoints snapped as above; (0, 0, 0, 0) without
// a rect transform.
Rectf PixelAdjustRect(UI::RectTransform* rectTransform, UI::Canvas* canvas);
} // namespace RectTransformUtility
