/*
 * Answers two questions about user-interface rectangles: whether a screen point hits one, and
 * where a point or rectangle lands once moved onto its canvas's pixel grid. Hit tests carry the
 * corners to world space, then test them in the plane or against a camera ray. Snapping first
 * gathers a PixelGrid from the element and its canvas, then takes each point to canvas space,
 * rounds it there and brings it back. Nothing is kept between calls.
 */
#include "Runtime/UI/Canvas/RectTransformUtility.h"

#include "Runtime/Base/Math/Geometry/Intersection.h"
#include "Runtime/Base/Math/Geometry/HomogeneousPoint.h"
#include "Runtime/Base/Math/Geometry/Ray.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/RectTransform.h"
#include "Runtime/UI/Canvas/Canvas.h"

#include <algorithm>
#include <cmath>

namespace
{
// Distance from p to the segment a-b, both taken in the z = 0 plane.
float PlanarDistanceToSegment(const Vector2f& p, const Vector3f& a, const Vector3f& b)
{
    const float abx = b.x - a.x;
    const float aby = b.y - a.y;
    const float apx = p.x - a.x;
    const float apy = p.y - a.y;
    const float lengthSquared = abx * abx + aby * aby;
    // Two equal end points give a zero length; t = 0 then measures the distance to a itself
    // instead of dividing by zero.
    float t = lengthSquared > 0.0f ? (apx * abx + apy * aby) / lengthSquared : 0.0f;
    // Clamping keeps the nearest point on the segment: for a = (0, 0), b = (10, 0) and p = (13,
    // 4), t falls from 1.3 to 1 and the distance is 5.
    t = std::clamp(t, 0.0f, 1.0f);
    const float dx = apx - t * abx;
    const float dy = apy - t * aby;
    return std::sqrt(dx * dx + dy * dy);
}

// Element space to canvas space (M) and back (N), with what the snap needs.
struct PixelGrid
{
    Matrix4x4f toCanvas;
    Matrix4x4f fromCanvas;
    float originX = 0.0f;
    float originY = 0.0f;
    float scale = 0.0f;
    Vector3f offset;

    Vector3f Snap(const Vector3f& elementPoint) const
    {
        Vector3f canvasPoint;
        PerspectiveMultiplyPoint3(toCanvas, elementPoint, canvasPoint);
        // Rounds in scaled units to whole steps from the origin, halves going up: with scale 2 and
        // origin 0, x = 3.3 becomes floor(7.1) / 2 = 3.5. The canvas z is left as it was.
        canvasPoint.x = (originX + std::floor(scale * canvasPoint.x - originX + 0.5f)) / scale;
        canvasPoint.y = (originY + std::floor(scale * canvasPoint.y - originY + 0.5f)) / scale;
        Vector3f back;
        PerspectiveMultiplyPoint3(fromCanvas, canvasPoint, back);
        return back;
    }
};

// False when snapping does not apply: nothing to snap against, a world-space
// canvas, or a scale of 0.
bool MakePixelGrid(Transform& element, UI::Canvas& canvas, PixelGrid& grid)
{
    if (canvas.GetRenderMode() == UI::kCanvasWorldSpace)
        return false;
    grid.scale = canvas.GetScaleFactor();
    // Snap and AncestorRoundingOffset both divide by the scale, so a zero has to stop here.
    if (grid.scale == 0.0f)
        return false;
    Orvix::GameObject* canvasObject = canvas.GetGameObjectPtr();
    RectTransform* canvasRect = canvasObject != nullptr ? AsRectTransform(canvasObject->GetTransform()) : nullptr;
    if (canvasRect == nullptr)
        return false;
    MulMatrix4x4(canvasRect->GetWorldToLocalMatrix(), element.GetLocalToWorldMatrix(), grid.toCanvas);
    InvertMatrix4x4Full(grid.toCanvas, grid.fromCanvas);
    const Rectf canvasRectangle = canvasRect->GetRect();
    grid.originX = canvasRectangle.x;
    grid.originY = canvasRectangle.y;
    grid.offset = RectTransformUtility::AncestorRoundingOffset(element, canvasRect, grid.scale);
    return true;
}
} // namespace

namespace RectTransformUtility
{
bool QuadContainsPoint(const Vector3f corners[4], const Vector2f& point)
{
    bool inside = false;
    for (int i = 0, previous = 3; i < 4; previous = i++)
    {
        const Vector3f& a = corners[previous];
        const Vector3f& b = corners[i];
        // The first half admits only edges whose ends lie on different sides of the point's
        // height, which also keeps b.y - a.y from being zero in the division. Each crossing to the
        // right of the point flips the result.
        if ((point.y < a.y) != (point.y < b.y) && point.x < a.x + (point.y - a.y) * (b.x - a.x) / (b.y - a.y))
            inside = !inside;
    }
    if (inside)
        return true;
    float nearest = PlanarDistanceToSegment(point, corners[3], corners[0]);
    for (int i = 0; i < 3; ++i)
        nearest = std::min(nearest, PlanarDistanceToSegment(point, corners[i], corners[i + 1]));
    return nearest == 0.0f;
}

bool RectangleContainsScreenPoint(UI::RectTransform* rectTransform, const Vector2f& screenPoint, Camera* camera)
{
    if (rectTransform == nullptr)
        return false;
    const Rectf rect = rectTransform->GetRect();
    const Vector3f local[4] = {Vector3f(rect.x, rect.y, 0.0f), Vector3f(rect.x, rect.y + rect.height, 0.0f),
                               Vector3f(rect.x + rect.width, rect.y + rect.height, 0.0f),
                               Vector3f(rect.x + rect.width, rect.y, 0.0f)};
    const Matrix4x4f localToWorld = rectTransform->GetLocalToWorldMatrix();
    Vector3f corners[4];
    for (int i = 0; i < 4; ++i)
        corners[i] = localToWorld.MultiplyPoint3(local[i]);
    if (camera == nullptr)
        return QuadContainsPoint(corners, screenPoint);

    const Ray ray = camera->ScreenPointToRay(Vector3f(screenPoint.x, screenPoint.y, 0.0f));
    float t = 0.0f;
    // The two triangles share the diagonal from corner 0 to corner 2, so together they cover the
    // quad; the hit distance t is not used.
    return IntersectRayTriangle(ray, corners[0], corners[1], corners[2], t) ||
           IntersectRayTriangle(ray, corners[0], corners[2], corners[3], t);
}

Vector3f AncestorRoundingOffset(const Transform& element, const Transform* canvasTransform, float scale)
{
    // 0.4999 rather than 0.5: an ancestor exactly half a pixel off rounds
    // down, the way the text and image meshes below it were laid out.
    float sumX = 0.0f;
    float sumY = 0.0f;
    for (const Transform* ancestor = element.GetParent(); ancestor != nullptr && ancestor != canvasTransform;
         ancestor = ancestor->GetParent())
    {
        // With scale 2, a lone ancestor at local x 5.2 gives 10.4, rounds to 10 and adds -0.4,
        // which is -0.2 after the final division.
        const float lx = scale * ancestor->GetLocalPosition().x;
        const float ly = scale * ancestor->GetLocalPosition().y;
        sumX += std::floor(lx + 0.4999f) - lx;
        sumY += std::floor(ly + 0.4999f) - ly;
    }
    return Vector3f(sumX / scale, sumY / scale, 0.0f);
}

Vector2f PixelAdjustPoint(const Vector2f& point, Transform* element, UI::Canvas* canvas)
{
    PixelGrid grid;
    if (element == nullptr || canvas == nullptr || !MakePixelGrid(*element, *canvas, grid))
        return point;
    const Vector3f snapped = grid.Snap(Vector3f(point.x + grid.offset.x, point.y + grid.offset.y, grid.offset.z));
    return Vector2f(snapped.x, snapped.y);
}

Rectf PixelAdjustRect(UI::RectTransform* rectTransform, UI::Canvas* canvas)
{
    if (rectTransform == nullptr)
        return Rectf();
    const Rectf rect = rectTransform->GetRect();
    PixelGrid grid;
    if (canvas == nullptr || !MakePixelGrid(*rectTransform, *canvas, grid))
        return rect;
    const Vector3f& o = grid.offset;
    const Vector3f left = grid.Snap(Vector3f(rect.x + o.x, rect.y + rect.height * 0.5f + o.y, o.z));
    const Vector3f bottom = grid.Snap(Vector3f(rect.x + rect.width * 0.5f + o.x, rect.y + o.y, o.z));
    const Vector3f right = grid.Snap(Vector3f(rect.x + rect.width + o.x, rect.y + rect.height * 0.5f + o.y, o.z));
    const Vector3f top = grid.Snap(Vector3f(rect.x + rect.width * 0.5f + o.x, rect.y + rect.height + o.y, o.z));
    // Left and right supply only x, bottom and top only y. Opposite edges snap on their own, so
    // the size may change: on an unscaled, unrotated grid with origin 0 and no offset, edges at
    // 0.4 and 10.7 become 0 and 11, and the width goes from 10.3 to 11.
    return Rectf(left.x, bottom.y, right.x - left.x, top.y - bottom.y);
}
} // namespace RectTransformUtility
