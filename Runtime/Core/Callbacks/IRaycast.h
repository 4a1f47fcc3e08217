// The raycast interface as other subsystems reach it through GetIRaycast
// (null while no physics module is registered). Main thread.
#pragma once

#include "Runtime/Base/Math/Vector3f.h"

#include <cstddef>
#include <cstdint>

class Collider;
namespace Orvix
{
class GameObject;
}

// What a ray or sweep hit. 48 bytes, also the layout of the script value
// type: scripts receive it byte for byte, with the collider field replaced
// by the collider's managed wrapper.
struct RaycastHit
{
    Vector3f point{0.0f, 0.0f, 0.0f};
    Vector3f normal{0.0f, 0.0f, 0.0f};
    // The mesh triangle hit; 0xFFFFFFFF on primitives.
    std::uint32_t faceID = 0xFFFFFFFFu;
    float distance = 0.0f;
    // Barycentric coordinates of a ray hit on a mesh triangle; 0 otherwise.
    float uv[2] = {0.0f, 0.0f};
    Collider* collider = nullptr;
};
static_assert(sizeof(RaycastHit) == 48 && offsetof(RaycastHit, faceID) == 24 &&
                  offsetof(RaycastHit, distance) == 28 && offsetof(RaycastHit, uv) == 32 &&
                  offsetof(RaycastHit, collider) == 40,
              "the script value type's layout");

class IRaycast
{
public:
    virtual ~IRaycast() = default;
    // Whether a collider on a layer of the mask lies on the ray from origin
    // along direction (unit length) within maxDistance; hit, when not null,
    // receives the nearest one. Query flags 0: the module's default query.
    virtual bool Raycast(const Vector3f& origin, const Vector3f& direction, std::uint32_t layerMask,
                         int queryFlags, RaycastHit* hit, float maxDistance) = 0;
    // The GameObject a hit stands for: the one of the hit collider's
    // attached rigid body, else the collider's own; null for no collider.
    virtual Orvix::GameObject* GetHitGameObject(const RaycastHit& hit) = 0;
};
