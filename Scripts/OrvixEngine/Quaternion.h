// OrvixEngine.Quaternion: rotations in the scripting API, (x, y, z, w) with
// (0, 0, 0, 1) as no rotation. The products are inline script code; every
// member that needs trigonometry (axis-angle, look rotation, slerp, Euler
// angles) reaches the engine through its binding. Any attached thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace OrvixEngine
{
struct Quaternion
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

    static Quaternion get_identity() { return {0.0f, 0.0f, 0.0f, 1.0f}; }

    static float Dot(Quaternion a, Quaternion b)
    {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }
    // Hamilton product: rhs applies first.
    static Quaternion Multiply(Quaternion lhs, Quaternion rhs)
    {
        return {lhs.w * rhs.x + lhs.x * rhs.w + lhs.y * rhs.z - lhs.z * rhs.y,
                lhs.w * rhs.y + lhs.y * rhs.w + lhs.z * rhs.x - lhs.x * rhs.z,
                lhs.w * rhs.z + lhs.z * rhs.w + lhs.x * rhs.y - lhs.y * rhs.x,
                lhs.w * rhs.w - lhs.x * rhs.x - lhs.y * rhs.y - lhs.z * rhs.z};
    }
    // The point rotated: the rotation matrix of the quaternion times the point.
    static Vector3 Multiply(Quaternion rotation, Vector3 point)
    {
        const float x2 = rotation.x * 2.0f;
        const float y2 = rotation.y * 2.0f;
        const float z2 = rotation.z * 2.0f;
        const float xx = rotation.x * x2;
        const float yy = rotation.y * y2;
        const float zz = rotation.z * z2;
        const float xy = rotation.x * y2;
        const float xz = rotation.x * z2;
        const float yz = rotation.y * z2;
        const float wx = rotation.w * x2;
        const float wy = rotation.w * y2;
        const float wz = rotation.w * z2;
        return {(1.0f - (yy + zz)) * point.x + (xy - wz) * point.y + (xz + wy) * point.z,
                (xy + wz) * point.x + (1.0f - (xx + zz)) * point.y + (yz - wx) * point.z,
                (xz - wy) * point.x + (yz + wx) * point.y + (1.0f - (xx + yy)) * point.z};
    }
    // Unequal unless the dot product exceeds 0.999999, so q != -q although
    // both rotate alike. The layer has no == operator.
    static bool NotEquals(Quaternion lhs, Quaternion rhs) { return Dot(lhs, rhs) <= 0.999999f; }

    // Through the engine's math bindings.
    static Quaternion AngleAxis(float angleDegrees, Vector3 axis);
    static Quaternion LookRotation(Vector3 forward, Vector3 upwards);
    // Up is (0, 1, 0).
    static Quaternion LookRotation(Vector3 forward);
    static Quaternion Slerp(Quaternion from, Quaternion to, float t);
    static Quaternion Lerp(Quaternion from, Quaternion to, float t);
    // The conjugate: equal to the inverse only for unit quaternions.
    static Quaternion Inverse(Quaternion rotation);
    // Degrees; about Z first, then X, then Y.
    static Quaternion Euler(float x, float y, float z);
    static Quaternion Euler(Vector3 euler);
    // Degrees, each in [0, 360).
    Vector3 get_eulerAngles();

    // Exact per component (NaN equals NaN), only against a boxed Quaternion.
    bool Equals_Impl(System::Object* other);
    std::int32_t GetHashCode_Impl();
    System::String* ToString_Impl();
    System::String* ToString(System::String* format);
};

inline Quaternion operator*(Quaternion lhs, Quaternion rhs)
{
    return Quaternion::Multiply(lhs, rhs);
}
inline Vector3 operator*(Quaternion rotation, Vector3 point)
{
    return Quaternion::Multiply(rotation, point);
}
inline bool operator!=(Quaternion lhs, Quaternion rhs)
{
    return Quaternion::NotEquals(lhs, rhs);
}
} // namespace OrvixEngine
