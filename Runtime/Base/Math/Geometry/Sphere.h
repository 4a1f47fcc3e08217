// Sphere as centre and radius (four floats).
#pragma once

#include "Runtime/Base/Math/Vector3f.h"

struct Sphere
{
    Vector3f center;
    float radius = 0.0f;

    constexpr Sphere() = default;
    constexpr Sphere(const Vector3f& inCenter, float inRadius) : center(inCenter), radius(inRadius)
    {
    }
};
