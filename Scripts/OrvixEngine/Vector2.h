// OrvixEngine.Vector2: the two-float value of screen points, sizes and
// texture coordinates in the scripting API. Plain fields x, y in that order,
// the layout bindings read and write by address. Pure script code. Any
// attached thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cmath>
#include <cstdint>

namespace OrvixEngine
{
struct Vector2
{
    float x;
    float y;

    void Ctor(float inX, float inY)
    {
        x = inX;
        y = inY;
    }

    static Vector2 get_zero() { return {0.0f, 0.0f}; }
    static Vector2 get_one() { return {1.0f, 1.0f}; }
    static Vector2 get_up() { return {0.0f, 1.0f}; }
    static Vector2 get_right() { return {1.0f, 0.0f}; }

    // 0 x, 1 y; any other index raises IndexOutOfRangeException.
    float get_Item(std::int32_t index);
    void set_Item(std::int32_t index, float value);

    static Vector2 Add(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
    static Vector2 Subtract(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
    static Vector2 Negate(Vector2 a) { return {-a.x, -a.y}; }
    static Vector2 Multiply(Vector2 a, float d) { return {a.x * d, a.y * d}; }
    static Vector2 Multiply(float d, Vector2 a) { return {a.x * d, a.y * d}; }
    // No test for zero: IEEE infinities and NaN.
    static Vector2 Divide(Vector2 a, float d) { return {a.x / d, a.y / d}; }

    // t clamped to [0, 1].
    static Vector2 Lerp(Vector2 from, Vector2 to, float t)
    {
        t = Mathf::Clamp01(t);
        return {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
    }

    static float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
    static Vector2 Scale(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }

    float get_sqrMagnitude() { return x * x + y * y; }
    static float SqrMagnitude(Vector2 a) { return a.x * a.x + a.y * a.y; }
    float get_magnitude() { return std::sqrt(x * x + y * y); }

    // In place: unit length, or zero when the magnitude is 1e-5 or less (or NaN).
    void Normalize()
    {
        const float magnitude = get_magnitude();
        if (magnitude > 1e-5f)
            *this = Divide(*this, magnitude);
        else
            *this = get_zero();
    }
    // A normalized copy; the receiver is unchanged.
    Vector2 get_normalized()
    {
        Vector2 copy = *this;
        copy.Normalize();
        return copy;
    }
    // Degrees between the two directions; a zero vector counts as
    // perpendicular to everything.
    static float Angle(Vector2 from, Vector2 to);

    // Drops z / adds z = 0.
    static Vector2 FromVector3(Vector3 v) { return {v.x, v.y}; }
    static Vector3 ToVector3(Vector2 v) { return {v.x, v.y, 0.0f}; }

    // Approximate: the difference's squared length below 9.99999944e-11.
    static bool Equality(Vector2 lhs, Vector2 rhs)
    {
        return SqrMagnitude(Subtract(lhs, rhs)) < 9.99999944e-11f;
    }
    static bool NotEquals(Vector2 lhs, Vector2 rhs) { return !Equality(lhs, rhs); }

    // Exact per component (NaN equals NaN), only against a boxed Vector2.
    bool Equals_Impl(System::Object* other);
    std::int32_t GetHashCode_Impl();
    System::String* ToString_Impl();
    System::String* ToString(System::String* format);
};

inline Vector2 operator+(Vector2 a, Vector2 b)
{
    return Vector2::Add(a, b);
}
inline Vector2 operator-(Vector2 a, Vector2 b)
{
    return Vector2::Subtract(a, b);
}
inline Vector2 operator-(Vector2 a)
{
    return Vector2::Negate(a);
}
inline Vector2 operator*(Vector2 a, float d)
{
    return Vector2::Multiply(a, d);
}
inline Vector2 operator*(float d, Vector2 a)
{
    return Vector2::Multiply(d, a);
}
inline Vector2 operator/(Vector2 a, float d)
{
    return Vector2::Divide(a, d);
}
inline bool operator==(Vector2 a, Vector2 b)
{
    return Vector2::Equality(a, b);
}
inline bool operator!=(Vector2 a, Vector2 b)
{
    return Vector2::NotEquals(a, b);
}
} // namespace OrvixEngine
