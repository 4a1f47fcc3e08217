// The scaled sizes of the primitive colliders: each rule takes the stored
// local size and the Transform's lossy world scale (which may be negative)
// and keeps the library's sizes above their minima. Pure functions.
#pragma once

#include "Runtime/Base/Math/Quaternionf.h"
#include "Runtime/Base/Math/Vector3f.h"

constexpr float kMinBoxHalfExtent = 1.1920929e-7f;
constexpr float kMinRoundSize = 1e-5f;

// |s_i x size_i x 0.5| per axis, at least kMinBoxHalfExtent.
Vector3f ScaledBoxHalfExtents(const Vector3f& size, const Vector3f& scale);
// |radius x the largest |s_i||, at least kMinRoundSize.
float ScaledSphereRadius(float radius, const Vector3f& scale);

struct ScaledCapsule
{
    float radius;
    // The straight part between the caps; the library's half height is half
    // of it.
    float length;
};
// Radius from the two axes across the capsule, length along direction d;
// the length uses the radius before its minimum, so a capsule no taller
// than its diameter is a sphere of that radius. d is 0, 1 or 2.
ScaledCapsule ScaledCapsuleSize(float radius, float height, int direction, const Vector3f& scale);
// The rotation that lays the library's X-axis capsule along axis d.
Quaternionf CapsuleAxisRotation(int direction);
