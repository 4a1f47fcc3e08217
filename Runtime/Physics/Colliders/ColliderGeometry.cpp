/*
 * Turns stored collider sizes and a world scale into sizes the physics library accepts, and gives
 * the rotation for a capsule's axis. Absolute values absorb negative scales, and lower limits keep
 * flat or zero sizes above zero.
 */
#include "Runtime/Physics/Colliders/ColliderGeometry.h"

#include <algorithm>
#include <cmath>

namespace
{
float ScaleComponent(const Vector3f& v, int axis)
{
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}
} // namespace

Vector3f ScaledBoxHalfExtents(const Vector3f& size, const Vector3f& scale)
{
    return Vector3f(std::max(std::fabs(scale.x * size.x * 0.5f), kMinBoxHalfExtent),
                    std::max(std::fabs(scale.y * size.y * 0.5f), kMinBoxHalfExtent),
                    std::max(std::fabs(scale.z * size.z * 0.5f), kMinBoxHalfExtent));
}

float ScaledSphereRadius(float radius, const Vector3f& scale)
{
    const float largest = std::max(std::fabs(scale.x), std::max(std::fabs(scale.y), std::fabs(scale.z)));
    return std::max(std::fabs(radius * largest), kMinRoundSize);
}

ScaledCapsule ScaledCapsuleSize(float radius, float height, int direction, const Vector3f& scale)
{
    const int a = (direction + 1) % 3;
    const int b = (direction + 2) % 3;
    const float r0 =
        radius * std::max(std::fabs(ScaleComponent(scale, a)), std::fabs(ScaleComponent(scale, b)));
    // Radius 0.5, height 2, direction 1 and scale (1, 3, 1) give r0 = 0.5 and length 6 - 1 = 5. A
    // capsule shorter than its diameter would go negative and gets kMinRoundSize.
    const float length =
        std::max(std::max(std::fabs(height * ScaleComponent(scale, direction)), kMinRoundSize) - 2.0f * r0,
                 kMinRoundSize);
    return ScaledCapsule{std::max(r0, kMinRoundSize), length};
}

Quaternionf CapsuleAxisRotation(int direction)
{
    constexpr float kHalfSqrt2 = 0.70710677f;
    // A quarter turn about Y, and about Z for direction 1. The axis may end up pointing the
    // negative way, which a symmetric capsule does not show.
    if (direction == 2)
        return Quaternionf(0.0f, kHalfSqrt2, 0.0f, kHalfSqrt2);
    if (direction == 1)
        return Quaternionf(0.0f, 0.0f, -kHalfSqrt2, kHalfSqrt2);
    return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}
