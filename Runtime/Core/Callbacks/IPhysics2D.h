// The 2D physics module's interface as other subsystems reach it through
// GetIPhysics2D (null while no 2D physics module is registered). Main thread.
#pragma once

#include "Runtime/Base/Math/Vector3f.h"

#include <cstdint>

namespace Orvix
{
class GameObject;
}

// What a 3D ray found among the 2D colliders: the collider component (opaque
// to callers), the point and the distance along the ray.
struct RaycastHit2DRecord
{
    void* collider = nullptr;
    Vector3f point{0.0f, 0.0f, 0.0f};
    float distance = 0.0f;
};

class IPhysics2D
{
public:
    virtual ~IPhysics2D() = default;
    // One fixed step of the 2D world (after the 3D step).
    virtual void FixedUpdate() = 0;
    // Once per frame after the fixed steps: poses smoothed between steps.
    virtual void DynamicUpdate() = 0;
    // The script-side collision object of a reported contact record, or
    // null when the module has none to build.
    virtual void* CreateCollision2D(const void* contactRecord) = 0;
    // A 3D ray against the 2D colliders on the mask's layers; at most one
    // hit, true when there is one.
    virtual bool Raycast3D(const Vector3f& origin, const Vector3f& direction, float distance,
                           std::uint32_t layerMask, RaycastHit2DRecord& hit) = 0;
    // The GameObject a hit stands for, or null.
    virtual Orvix::GameObject* GetHitGameObject(const RaycastHit2DRecord& hit) = 0;
};
