// Gizmo markers: a wire sphere or box at the object, and a rectangle outline
// in the x-y plane for one camera. They only draw gizmos, which the player
// does not show. Main thread only.
#pragma once

#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace OrvixEngine
{
struct Camera;
}

namespace Kelvandor
{
struct GizmoShape : OrvixEngine::MonoBehaviour
{
    std::int32_t shapeKind;
    OrvixEngine::Color wireColor;
    float sphereRadius;
    OrvixEngine::Vector3 boxSize;

    void Ctor()
    {
        shapeKind = 1;
        wireColor = OrvixEngine::Color::get_white();
        sphereRadius = 0.3f;
        boxSize = OrvixEngine::Vector3::get_one();
    }
    void OnDrawGizmos();
};

struct GizmoRect : OrvixEngine::MonoBehaviour
{
    OrvixEngine::Camera* sceneCamera;
    OrvixEngine::Color wireColor;
    OrvixEngine::Rect rect;
    OrvixEngine::Vector3 topLeft;
    OrvixEngine::Vector3 bottomLeft;
    OrvixEngine::Vector3 bottomRight;
    OrvixEngine::Vector3 topRight;

    void Ctor()
    {
        wireColor = OrvixEngine::Color::get_green();
        rect = OrvixEngine::Rect{0.0f, 0.0f, 2.0f, 2.0f};
    }
    void OnDrawGizmos();
    void Update() { UpdateCorners(); }
    void OnEnable() {}
    void UpdateCorners();
};
} // namespace Kelvandor
