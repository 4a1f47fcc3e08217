/*
 * Draws wire markers at the object's position. The rectangle works in two steps: the per-frame
 * update turns the rect and the position into four stored world corners, and the gizmo pass only
 * reads them, so the outline shows the state of the last update.
 */
#include "Scripts/Game/Utility/Display/GizmoMarkers.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Gizmos.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor
{
using OrvixEngine::Gizmos;
using OrvixEngine::Vector3;

// A shapeKind of 1 draws the sphere and 0 the box; other values draw nothing.
void GizmoShape::OnDrawGizmos()
{
    Gizmos::set_color(wireColor);
    if (shapeKind == 1)
        Gizmos::DrawWireSphere(get_transform()->get_position(), sphereRadius);
    else if (shapeKind == 0)
        Gizmos::DrawWireCube(get_transform()->get_position(), boxSize);
}

void GizmoRect::UpdateCorners()
{
    // One negative side collapses both, so a rect of -1 by 4 becomes a point. The zeros are
    // written back to the field.
    if (rect.width < 0.0f || rect.height < 0.0f)
    {
        rect.width = 0.0f;
        rect.height = 0.0f;
    }
    const Vector3 p = get_transform()->get_position();
    // The rect's x and y move the centre. An object at (5, 5) with rect (1, 0, 2, 2) gets topLeft
    // (5, 6) and bottomRight (7, 4).
    const Vector3 o{rect.x, rect.y, 0.0f};
    const float halfWidth = rect.width / 2.0f;
    const float halfHeight = rect.height / 2.0f;
    topLeft = Vector3{p.x - halfWidth, p.y + halfHeight, p.z} + o;
    bottomLeft = Vector3{p.x - halfWidth, p.y - halfHeight, p.z} + o;
    bottomRight = Vector3{p.x + halfWidth, p.y - halfHeight, p.z} + o;
    topRight = Vector3{p.x + halfWidth, p.y + halfHeight, p.z} + o;
}

void GizmoRect::OnDrawGizmos()
{
    // The engine's null test: a destroyed camera counts as unset.
    if (OrvixEngine::Object::op_Equality(sceneCamera, nullptr))
        sceneCamera = OrvixEngine::Camera::get_main();
    if (OrvixEngine::Object::op_Inequality(OrvixEngine::Camera::get_current(), sceneCamera))
        return;
    Gizmos::set_color(wireColor);
    // The midpoint of a diagonal is the rectangle's centre.
    Gizmos::DrawWireSphere((topLeft + bottomRight) * 0.5f, 0.1f);
    Gizmos::DrawLine(topLeft, bottomLeft);
    Gizmos::DrawLine(bottomLeft, bottomRight);
    Gizmos::DrawLine(bottomRight, topRight);
    Gizmos::DrawLine(topRight, topLeft);
}

namespace
{
ORVIX_SCRIPT_CLASS(GizmoShape, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(shapeKind, wireColor, sphereRadius, boxSize);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(OnDrawGizmos);
}
ORVIX_SCRIPT_CLASS(GizmoRect, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(sceneCamera, wireColor, rect);
    ORVIX_PRIVATE_FIELDS(topLeft, bottomLeft, bottomRight, topRight);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(OnDrawGizmos, Update, OnEnable, UpdateCorners);
}
} // namespace
} // namespace Kelvandor
