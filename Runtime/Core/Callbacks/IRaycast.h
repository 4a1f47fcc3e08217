// The raycast interface as other subsystems reach it through GetIRaycast
// (null while no physics module is registered). Main thread.
#pragma once

#include "Runtime/Base/Math/Vector3f.h"

#include <cstdint>

// What a ray hit.
struct RaycastHit
{
    Vector3f point{0.0f, 0.0f, 0.0f};
    Vector3f normal{0.0f, 0.0f, 0.0f};
    float distance = 0.0f;
};

class IRaycast
{
public:
    virtual ~IRaycast() = default;
    // Whether a collider on a layer of the mask lies on the ray from origin
    // along direction (unit length) within maxDistance; hit, when not null,
    // receives the nearest one. Query flags 0: the module's default query.
    virtual bool Raycast(const Vector3f& origin, const Vector3f& direction, std::uint32_t layerMask,
                         int queryFlags, RaycastHit* hit, float maxDistance) = 0;
};
