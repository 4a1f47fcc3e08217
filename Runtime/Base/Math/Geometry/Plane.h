// Plane n.p + d = 0. Points with n.p + d >= 0 are on the positive (inside) side.
#pragma once

#include "Runtime/Base/Math/Vector3f.h"

struct Plane
{
    Vector3f normal;
    float d = 0.0f;

    constexpr Plane() = default;
    constexpr Plane(const Vector3f& inNormal, float inD) : normal(inNormal), d(inD) {}

    // Signed distance for a unit normal; positive inside.
    constexpr float GetDistanceToPoint(const Vector3f& p) const { return Dot(normal, p) + d; }
};
