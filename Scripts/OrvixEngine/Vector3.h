// OrvixEngine.Vector3: the three-float value of points, directions and
// sizes in the scripting API. Plain fields x, y, z in that order, the layout
// bindings read and write by address. Arithmetic is inline script code;
// only Slerp reaches the engine. Any attached thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/Mathf.h"

#include <cmath>
#include <cstdint>

namespace OrvixEngine
{
struct Vector3
{
    float x;
    float y;
    float z;

    void Ctor(float inX, float inY, float inZ)
    {
        x = inX;
        y = inY;
        z = inZ;
    }
    // z = 0.
    void Ctor(float inX, float inY)
    {
        x = inX;
        y = inY;
        z = 0.0f;
    }

    static Vector3 get_zero() { return {0.0f, 0.0f, 0.0f}; }
    static Vector3 get_one() { return {1.0f, 1.0f, 1.0f}; }
    static Vector3 get_forward() { return {0.0f, 0.0f, 1.0f}; }
    static Vector3 get_back() { return {0.0f, 0.0f, -1.0f}; }
    static Vector3 get_up() { return {0.0f, 1.0f, 0.0f}; }
    static Vector3 get_down() { return {0.0f, -1.0f, 0.0f}; }
    static Vector3 get_right() { return {1.0f, 0.0f, 0.0f}; }
    static Vector3 get_left() { return {-1.0f, 0.0f, 0.0f}; }

    // 0 x, 1 y, 2 z; any other index raises IndexOutOfRangeException.
    float get_Item(std::int32_t index);
    void set_Item(std::int32_t index, float value);

    static Vector3 Add(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    static Vector3 Subtract(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    static Vector3 Negate(Vector3 a) { return {-a.x, -a.y, -a.z}; }
    static Vector3 Multiply(Vector3 a, float d) { return {a.x * d, a.y * d, a.z * d}; }
    static Vector3 Multiply(float d, Vector3 a) { return {a.x * d, a.y * d, a.z * d}; }
    // No test for zero: IEEE infinities and NaN.
    static Vector3 Divide(Vector3 a, float d) { return {a.x / d, a.y / d, a.z / d}; }

    // t clamped to [0, 1].
    static Vector3 Lerp(Vector3 from, Vector3 to, float t)
    {
        t = Mathf::Clamp01(t);
        return {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t,
                from.z + (to.z - from.z) * t};
    }

    static float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    static Vector3 Cross(Vector3 a, Vector3 b)
    {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    // In place.
    void Scale(Vector3 scale)
    {
        x *= scale.x;
        y *= scale.y;
        z *= scale.z;
    }

    float get_sqrMagnitude() { return x * x + y * y + z * z; }
    static float SqrMagnitude(Vector3 a) { return a.x * a.x + a.y * a.y + a.z * a.z; }
    float get_magnitude() { return std::sqrt(x * x + y * y + z * z); }
    static float Magnitude(Vector3 a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
    static float Distance(Vector3 a, Vector3 b) { return Magnitude(Subtract(a, b)); }

    // Unit length, or zero when the magnitude is 1e-5 or less (or NaN).
    static Vector3 Normalize(Vector3 value)
    {
        const float magnitude = Magnitude(value);
        if (magnitude > 1e-5f)
            return Divide(value, magnitude);
        return get_zero();
    }
    void Normalize() { *this = Normalize(*this); }
    Vector3 get_normalized() { return Normalize(*this); }

    static Vector3 Min(Vector3 a, Vector3 b)
    {
        return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z)};
    }
    static Vector3 Max(Vector3 a, Vector3 b)
    {
        return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z)};
    }

    static Vector3 ClampMagnitude(Vector3 vector, float maxLength)
    {
        if (SqrMagnitude(vector) > maxLength * maxLength)
            return Multiply(Normalize(vector), maxLength);
        return vector;
    }
    // Zero when the normal's squared length is below Mathf.Epsilon.
    static Vector3 Project(Vector3 vector, Vector3 onNormal)
    {
        const float normalSqr = Dot(onNormal, onNormal);
        if (normalSqr < Mathf::Epsilon)
            return get_zero();
        return Divide(Multiply(onNormal, Dot(vector, onNormal)), normalSqr);
    }
    // Degrees between the two directions; a zero vector counts as
    // perpendicular to everything.
    static float Angle(Vector3 from, Vector3 to);
    // The target exactly once it is within maxDistanceDelta.
    static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta)
    {
        const Vector3 toTarget = Subtract(target, current);
        const float distance = Magnitude(toTarget);
        if (distance <= maxDistanceDelta || distance == 0.0f)
            return target;
        return Add(current, Multiply(Divide(toTarget, distance), maxDistanceDelta));
    }
    // Critically damped spring per axis; currentVelocity is read and written.
    static Vector3 SmoothDamp(Vector3 current, Vector3 target, Vector3& currentVelocity,
                              float smoothTime, float maxSpeed, float deltaTime);
    // The same with no speed limit over this frame's Time.deltaTime.
    static Vector3 SmoothDamp(Vector3 current, Vector3 target, Vector3& currentVelocity,
                              float smoothTime);
    // Through the engine: direction on the sphere, length linear; t clamped.
    static Vector3 Slerp(Vector3 a, Vector3 b, float t);

    // Approximate: the difference's squared length below 9.99999944e-11
    // (the square of a 1e-5 tolerance). != is its exact negation.
    static bool Equality(Vector3 lhs, Vector3 rhs)
    {
        return SqrMagnitude(Subtract(lhs, rhs)) < 9.99999944e-11f;
    }
    static bool NotEquals(Vector3 lhs, Vector3 rhs) { return !Equality(lhs, rhs); }

    // Exact per component (NaN equals NaN), only against a boxed Vector3.
    bool Equals_Impl(System::Object* other);
    std::int32_t GetHashCode_Impl();
    System::String* ToString_Impl();
    System::String* ToString(System::String* format);
};

inline Vector3 operator+(Vector3 a, Vector3 b)
{
    return Vector3::Add(a, b);
}
inline Vector3 operator-(Vector3 a, Vector3 b)
{
    return Vector3::Subtract(a, b);
}
inline Vector3 operator-(Vector3 a)
{
    return Vector3::Negate(a);
}
inline Vector3 operator*(Vector3 a, float d)
{
    return Vector3::Multiply(a, d);
}
inline Vector3 operator*(float d, Vector3 a)
{
    return Vector3::Multiply(d, a);
}
inline Vector3 operator/(Vector3 a, float d)
{
    return Vector3::Divide(a, d);
}
inline bool operator==(Vector3 a, Vector3 b)
{
    return Vector3::Equality(a, b);
}
inline bool operator!=(Vector3 a, Vector3 b)
{
    return Vector3::NotEquals(a, b);
}
} // namespace OrvixEngine
