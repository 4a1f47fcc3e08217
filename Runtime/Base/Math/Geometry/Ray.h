// Ray as origin and direction; queries report hits as distances t along
// origin + t direction (in units of |direction|).
#pragma once

#include "Runtime/Base/Math/Vector3f.h"

struct Ray
{
    Vector3f origin;
    Vector3f direction;

    constexpr Ray() = default;
    constexpr Ray(const Vector3f& inOrigin, const Vector3f& inDirection)
        : origin(inOrigin), direction(inDirection)
    {
    }

    constexpr Vector3f GetPoint(float t) const { return origin + direction * t; }
};
