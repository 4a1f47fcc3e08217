// The directional shadow maps' caster entries and cascade records, as caster
// culling reads them (CalculateCascadeCasterMasks); the shadow-map code adds
// what else it needs.
#pragma once

#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Base/Math/Vector3f.h"

#include <cstdint>

struct ShadowCasterEntry
{
    AABB bounds;
    // Bit k: the caster may throw a shadow into cascade k.
    std::uint32_t cascadeMask = 0;
};

struct ShadowCascadeRecord
{
    bool enabled = false;
    Vector3f sphereCenter;
    float sphereRadius = 0.0f;
    float nearDistance = 0.0f;
    float farDistance = 0.0f;
};
