// OrvixEngine.Vector4: the four-float value of the scripting API (tangents,
// shader vectors, matrix rows and columns). Plain fields x, y, z, w in that
// order, the layout bindings read and write by address. Pure script code.
// Any attached thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cmath>
#include <cstdint>

namespace OrvixEngine
{
struct Vector4
{
    float x;
    float y;
    float z;
    float w;

    void Ctor(float inX, float inY, float inZ, float inW)
    {
        x = inX;
        y = inY;
        z = inZ;
        w = inW;
    }

    static Vector4 get_zero() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
    static Vector4 get_one() { return {1.0f, 1.0f, 1.0f, 1.0f}; }

    // 0 x, 1 y, 2 z, 3 w; any other index raises IndexOutOfRangeException.
    float get_Item(std::int32_t index);
    void set_Item(std::int32_t index, float value);

    static Vector4 Add(Vector4 a, Vector4 b)
    {
        return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
    }
    static Vector4 Subtract(Vector4 a, Vector4 b)
    {
        return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
    }
    static Vector4 Multiply(Vector4 a, float d) { return {a.x * d, a.y * d, a.z * d, a.w * d}; }
    static Vector4 Multiply(float d, Vector4 a) { return {a.x * d, a.y * d, a.z * d, a.w * d}; }
    // No test for zero: IEEE infinities and NaN.
    static Vector4 Divide(Vector4 a, float d) { return {a.x / d, a.y / d, a.z / d, a.w / d}; }

    // t clamped to [0, 1].
    static Vector4 Lerp(Vector4 from, Vector4 to, float t)
    {
        t = Mathf::Clamp01(t);
        return {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t,
                from.z + (to.z - from.z) * t, from.w + (to.w - from.w) * t};
    }

    static float Dot(Vector4 a, Vector4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

    float get_sqrMagnitude() { return x * x + y * y + z * z + w * w; }
    static float SqrMagnitude(Vector4 a) { return a.x * a.x + a.y * a.y + a.z * a.z + a.w * a.w; }
    float get_magnitude() { return std::sqrt(x * x + y * y + z * z + w * w); }

    // w = 0 / z = w = 0.
    static Vector4 FromVector3(Vector3 v) { return {v.x, v.y, v.z, 0.0f}; }
    static Vector4 FromVector2(Vector2 v) { return {v.x, v.y, 0.0f, 0.0f}; }

    // Approximate: the difference's squared length below 9.99999944e-11.
    static bool Equality(Vector4 lhs, Vector4 rhs)
    {
        return SqrMagnitude(Subtract(lhs, rhs)) < 9.99999944e-11f;
    }
    static bool NotEquals(Vector4 lhs, Vector4 rhs) { return !Equality(lhs, rhs); }

    // Exact per component (NaN equals NaN), only against a boxed Vector4.
    bool Equals_Impl(System::Object* other);
    std::int32_t GetHashCode_Impl();
    System::String* ToString_Impl();
};

inline Vector4 operator+(Vector4 a, Vector4 b)
{
    return Vector4::Add(a, b);
}
inline Vector4 operator-(Vector4 a, Vector4 b)
{
    return Vector4::Subtract(a, b);
}
inline Vector4 operator*(Vector4 a, float d)
{
    return Vector4::Multiply(a, d);
}
inline Vector4 operator*(float d, Vector4 a)
{
    return Vector4::Multiply(d, a);
}
inline Vector4 operator/(Vector4 a, float d)
{
    return Vector4::Divide(a, d);
}
inline bool operator==(Vector4 a, Vector4 b)
{
    return Vector4::Equality(a, b);
}
inline bool operator!=(Vector4 a, Vector4 b)
{
    return Vector4::NotEquals(a, b);
}
} // namespace OrvixEngine
