// Conversions between the rotation forms (unit quaternion, 3x3 rotation
// matrix, Euler angles in radians, look direction) and the interpolations of
// rotations and vectors. Pure functions on values; reentrant.
//
// Euler angles (x, y, z) rotate about Z by z, then about X by x, then about Y
// by y: q = qY(y) * qX(x) * qZ(z). A rotation matrix's columns are the rotated
// x, y and z axes. Degenerate input never reports.
#pragma once

#include "Runtime/Base/Math/Matrix3x3f.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Quaternionf.h"
#include "Runtime/Base/Math/Vector3f.h"

// The quaternion is not normalised first.
Matrix3x3f RotationMatrix3x3FromQuaternion(const Quaternionf& q);
// Zero translation, element (3, 3) = 1.
Matrix4x4f RotationMatrix4x4FromQuaternion(const Quaternionf& q);

// Normalised result; no guard against a zero matrix.
Quaternionf QuaternionFromRotationMatrix(const Matrix3x3f& m);
Quaternionf QuaternionFromMatrix4x4(const Matrix4x4f& m);

Quaternionf QuaternionFromEuler(const Vector3f& radians);
// Each angle in [0, 2pi). Callers pass a unit quaternion.
Vector3f EulerFromQuaternion(const Quaternionf& q);
// Fills the angles always; false in the two gimbal cases (|m12| >= 0.999).
bool RotationMatrixToEuler(const Matrix3x3f& m, Vector3f& radians);

// Shorter-arc interpolation; normalised lerp when the inputs are close
// (cosine >= 0.95). t is not clamped.
Quaternionf Slerp(const Quaternionf& q1, const Quaternionf& q2, float t);

// Builds the rotation whose z axis looks along view with y towards up. False
// with the identity when view or the side vector is shorter than 1e-5; false
// with out untouched when the result is not orthonormal.
bool LookDirectionToMatrix(const Vector3f& view, const Vector3f& up, Matrix3x3f& out);
// The same as a quaternion; on false out is untouched.
bool QuaternionFromLookDirection(const Vector3f& view, const Vector3f& up, Quaternionf& out);

// a becomes unit length ((1, 0, 0) when shorter than 1e-5); b becomes the unit
// vector of b orthogonal to a (any perpendicular when that is shorter than 1e-5).
void OrthonormalizePair(Vector3f& a, Vector3f& b);
// A unit vector perpendicular to the unit vector n.
Vector3f PerpendicularUnitVector(const Vector3f& n);
// Spherical interpolation of direction with linear interpolation of length.
Vector3f SlerpVectors(const Vector3f& a, const Vector3f& b, float t);
// Unit vector and 1/|v| without overflow or underflow for very long or short
// vectors; components within 1e-5 of 0 count as 0, and a zero vector gives
// (0, 1, 0) with inverse length 0.
Vector3f NormalizeWithInverseLength(const Vector3f& v, float& inverseLength);
