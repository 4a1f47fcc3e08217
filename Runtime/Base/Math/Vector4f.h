// Four-component float vector (x, y, z, w): a plain value, serialized in field order.
#pragma once

struct Vector4f
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Vector4f() = default;
    constexpr Vector4f(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW)
    {
    }

    constexpr bool operator==(const Vector4f&) const = default;
};
