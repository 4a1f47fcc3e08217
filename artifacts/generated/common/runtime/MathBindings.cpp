// Native bodies of the math value types' bindings (OrvixEngine.Vector3,
// Quaternion, Matrix4x4, Bounds and Mathf). They work on plain values only:
// arguments arrive as the addresses of the caller's copies, results leave by
// value, no body touches an engine object or raises. The math itself is the
// engine math library's; the few bodies computed here say why.
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Base/Math/Geometry/Intersection.h"
#include "Runtime/Base/Math/Geometry/Ray.h"
#include "Runtime/Base/Math/MathConstants.h"
#include "Runtime/Base/Math/Matrix3x3f.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Noise/PerlinNoise.h"
#include "Runtime/Base/Math/Quaternionf.h"
#include "Runtime/Base/Math/Rotations/Rotation.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <cmath>

namespace
{
// Limits t to 0..1, so interpolation never runs past either end: -0.2 becomes 0 and 1.5 becomes 1.
// A NaN fails both comparisons and is returned unchanged.
float ClampInterpolant(float t)
{
    if (t < 0.0f)
        return 0.0f;
    if (t > 1.0f)
        return 1.0f;
    return t;
}

// Vector3 ----------------------------------------------------------------------------

Vector3f Vector3SlerpBody(const Vector3f* a, const Vector3f* b, float t)
{
    // The vectors are passed as they are, without being normalised here; only t is adjusted.
    return SlerpVectors(*a, *b, ClampInterpolant(t));
}

// Quaternion -------------------------------------------------------------------------

// The axis is normalised through the sine factor, so any non-zero length
// serves; a zero (or NaN) axis gives no rotation.
Quaternionf QuaternionAngleAxisBody(float angleDegrees, const Vector3f* axis)
{
    const float length = Magnitude(*axis);
    // The test is written as a negated greater-than because every comparison with NaN is false, so
    // a NaN length also takes this exit before the division below.
    if (!(length > 1e-6f))
        return Quaternionf();
    // This is half the angle in radians: for 90 degrees, 0.25 of a turn times 2 is 0.5, and times
    // pi times 0.5 gives pi/4.
    const float halfAngle = ((angleDegrees / 360.0f) * 2.0f) * kPI * 0.5f;
    // Dividing by the length here saves normalising the axis separately. For axis (0, 2, 0) and 90
    // degrees, s is about 0.7071 / 2 = 0.3536, so y becomes 0.7071, the same as for a unit axis.
    const float s = std::sin(halfAngle) / length;
    return Quaternionf(axis->x * s, axis->y * s, axis->z * s, std::cos(halfAngle));
}

// When the basis of forward and up cannot be built (up along forward), the
// shortest rotation of +Z onto forward serves instead; a zero forward has no
// rotation at all and says so.
Quaternionf QuaternionLookRotationBody(const Vector3f* forward, const Vector3f* upwards)
{
    Quaternionf rotation;
    // The local rotation is used only when this call succeeds; the fallback below builds its own
    // result.
    if (QuaternionFromLookDirection(*forward, *upwards, rotation))
        return rotation;
    const float length = Magnitude(*forward);
    // A forward holding NaN fails this test too and ends in the logged case, so the division below
    // sees only a length above the threshold.
    if (length > 1e-5f)
    {
        Matrix3x3f fromTo;
        // The target is scaled to unit length to match the unit +Z start. With forward (0, 5, 0)
        // and up (0, 1, 0) the length is 5 and the target is (0, 1, 0). The up vector has no
        // influence on this path, so the roll is whatever the shortest rotation gives.
        fromTo.SetFromToRotation(Vector3f(0.0f, 0.0f, 1.0f), *forward / length);
        return QuaternionFromRotationMatrix(fromTo);
    }
    // This is reported as a plain log entry, not as an error, and the caller still receives a
    // usable quaternion that does not rotate.
    ReportLogMessage("Look rotation viewing vector is zero", 0, __FILE__, __LINE__, kLogModeLog, 0);
    return Quaternionf();
}

Quaternionf QuaternionSlerpBody(const Quaternionf* a, const Quaternionf* b, float t)
{
    // With the clamp, a t of 1.5 gives the same result as 1.
    return Slerp(*a, *b, ClampInterpolant(t));
}

// Normalised linear interpolation along the shorter arc.
Quaternionf QuaternionLerpBody(const Quaternionf* a, const Quaternionf* b, float t)
{
    t = ClampInterpolant(t);
    // A quaternion and its negative are the same rotation, so flipping b when the dot product is
    // negative selects the shorter way round. Take a = (0, 0, 0, 1) and b = (0, 0, 0, -1): the
    // flip makes both ends equal and the result is a, whereas without it the sum at t = 0.5 would
    // be zero and could not be normalised.
    const Quaternionf to = Dot(*a, *b) < 0.0f ? -*b : *b;
    // A straight blend of two unit quaternions is shorter than unit length between the ends, so it
    // has to be normalised to remain a rotation.
    return Normalize(*a + (to - *a) * t);
}

// The conjugate, not divided by the squared length: the inverse of a unit
// quaternion only.
Quaternionf QuaternionInverseBody(const Quaternionf* q)
{
    // For a quaternion of length 2, multiplying it by this result gives 4 in the real part instead
    // of 1, so callers have to keep their quaternions normalised.
    return Conjugate(*q);
}

Vector3f QuaternionToEulerRadBody(const Quaternionf* q)
{
    const float length = Magnitude(*q);
    // The angles are extracted from a unit quaternion, so the input is scaled first. A length
    // below 1e-5 would make the division meaningless, and the default quaternion stands in for it.
    const Quaternionf unit = length < 1e-5f ? Quaternionf() : *q / length;
    return EulerFromQuaternion(unit);
}

// Angles are in radians here and in the opposite conversion, while AngleAxis takes degrees.
Quaternionf QuaternionFromEulerRadBody(const Vector3f* radians)
{
    return QuaternionFromEuler(*radians);
}

// Matrix4x4 --------------------------------------------------------------------------

// A singular matrix gives the zero matrix: the inverse leaves zeros there.
Matrix4x4f MatrixInverseBody(const Matrix4x4f* m)
{
    Matrix4x4f inverse = *m;
    // The local copy is both source and destination, so this relies on InvertMatrix4x4Full
    // accepting the same matrix for both. Its success result is dropped here; a script that needs
    // it uses Invert.
    InvertMatrix4x4Full(inverse, inverse);
    return inverse;
}

Matrix4x4f MatrixTransposeBody(const Matrix4x4f* m)
{
    Matrix4x4f transposed = *m;
    // Transpose works in place, so it is applied to a copy and the caller's matrix stays as it
    // was.
    transposed.Transpose();
    return transposed;
}

ScriptingBool MatrixInvertBody(const Matrix4x4f* in, Matrix4x4f* out)
{
    // The same inversion as above, but the script also learns whether it succeeded, which tells a
    // singular input apart from an ordinary result.
    return InvertMatrix4x4Full(*in, *out) ? 1 : 0;
}

ScriptingBool MatrixIsIdentityBody(const Matrix4x4f* m)
{
    // The comparison has a tolerance of 1e-5, so a matrix that differs from identity only by small
    // rounding still counts.
    return m->IsIdentity(1e-5f) ? 1 : 0;
}

Matrix4x4f MatrixTRSBody(const Vector3f* position, const Quaternionf* rotation,
                         const Vector3f* scale)
{
    Matrix4x4f m;
    // The rotation is used as given, with no normalising here.
    m.SetTRS(*position, *rotation, *scale);
    return m;
}

Matrix4x4f MatrixOrthoBody(float left, float right, float bottom, float top, float zNear,
                           float zFar)
{
    Matrix4x4f m;
    m.SetOrtho(left, right, bottom, top, zNear, zFar);
    return m;
}

Matrix4x4f MatrixPerspectiveBody(float fovDegrees, float aspect, float zNear, float zFar)
{
    Matrix4x4f m;
    // The field of view stays in degrees all the way to SetPerspective; converting it to radians
    // here would be wrong.
    m.SetPerspective(fovDegrees, aspect, zNear, zFar);
    return m;
}

// Bounds -----------------------------------------------------------------------------

ScriptingBool BoundsContainsBody(const AABB* box, const Vector3f* point)
{
    return AABBContainsPoint(*box, *point) ? 1 : 0;
}

float BoundsSqrDistanceBody(const AABB* box, const Vector3f* point)
{
    // The point comes first and the box second, the reverse of the containment test. The result is
    // squared, so a point 3 units away gives 9.
    return CalculateSqrDistance(*point, *box);
}

// distance receives the entry distance (negative from inside); a miss
// leaves it as it was.
ScriptingBool BoundsIntersectRayBody(const Ray* ray, const AABB* box, float* distance)
{
    // The intersection routine also produces an exit distance, which the script interface has no
    // place for, so it goes into a local and is dropped. The entry distance is written straight
    // into the caller's variable.
    float exitDistance = 0.0f;
    return IntersectRayAABB(*ray, *box, *distance, exitDistance) ? 1 : 0;
}

Vector3f BoundsClosestPointBody(const AABB* box, const Vector3f* point)
{
    Vector3f closest;
    // Needed only to satisfy the call; scripts get the squared distance through its own binding.
    float sqrDistance = 0.0f;
    CalculateClosestPoint(*point, *box, closest, sqrDistance);
    return closest;
}

// Mathf ------------------------------------------------------------------------------

// The noise lies in about -0.69..0.79; this maps it to about 0..1.
float MathfPerlinNoiseBody(float x, float y)
{
    // Noise of -0.69 maps to 0, 0 to about 0.465 and 0.79 to about 0.998. No clamp follows, so
    // callers should not rely on exact limits of 0 and 1.
    return (PerlinNoise2D(x, y) + 0.69f) / 1.483f;
}

// Registration -----------------------------------------------------------------------

void Register_OrvixEngine_Vector3_INTERNAL_CALL_Slerp()
{
    // The registered body takes its vectors by address but t by value. The cast hides that mix
    // from the compiler, so the managed declaration has to pass them the same way.
    AddInternalCall("OrvixEngine.Vector3::INTERNAL_CALL_Slerp",
                    reinterpret_cast<const void*>(&Vector3SlerpBody));
}
void Register_OrvixEngine_Quaternion_INTERNAL_CALL_AngleAxis()
{
    AddInternalCall("OrvixEngine.Quaternion::INTERNAL_CALL_AngleAxis",
                    reinterpret_cast<const void*>(&QuaternionAngleAxisBody));
}
void Register_OrvixEngine_Quaternion_INTERNAL_CALL_LookRotation()
{
    AddInternalCall("OrvixEngine.Quaternion::INTERNAL_CALL_LookRotation",
                    reinterpret_cast<const void*>(&QuaternionLookRotationBody));
}
void Register_OrvixEngine_Quaternion_INTERNAL_CALL_Slerp()
{
    AddInternalCall("OrvixEngine.Quaternion::INTERNAL_CALL_Slerp",
                    reinterpret_cast<const void*>(&QuaternionSlerpBody));
}
void Register_OrvixEngine_Quaternion_INTERNAL_CALL_Lerp()
{
    AddInternalCall("OrvixEngine.Quaternion::INTERNAL_CALL_Lerp",
                    reinterpret_cast<const void*>(&QuaternionLerpBody));
}
void Register_OrvixEngine_Quaternion_INTERNAL_CALL_Inverse()
{
    AddInternalCall("OrvixEngine.Quaternion::INTERNAL_CALL_Inverse",
                    reinterpret_cast<const void*>(&QuaternionInverseBody));
}
void Register_OrvixEngine_Quaternion_INTERNAL_CALL_Internal_ToEulerRad()
{
    AddInternalCall("OrvixEngine.Quaternion::INTERNAL_CALL_Internal_ToEulerRad",
                    reinterpret_cast<const void*>(&QuaternionToEulerRadBody));
}
void Register_OrvixEngine_Quaternion_INTERNAL_CALL_Internal_FromEulerRad()
{
    AddInternalCall("OrvixEngine.Quaternion::INTERNAL_CALL_Internal_FromEulerRad",
                    reinterpret_cast<const void*>(&QuaternionFromEulerRadBody));
}
void Register_OrvixEngine_Matrix4x4_INTERNAL_CALL_Inverse()
{
    AddInternalCall("OrvixEngine.Matrix4x4::INTERNAL_CALL_Inverse",
                    reinterpret_cast<const void*>(&MatrixInverseBody));
}
void Register_OrvixEngine_Matrix4x4_INTERNAL_CALL_Transpose()
{
    AddInternalCall("OrvixEngine.Matrix4x4::INTERNAL_CALL_Transpose",
                    reinterpret_cast<const void*>(&MatrixTransposeBody));
}
void Register_OrvixEngine_Matrix4x4_INTERNAL_CALL_Invert()
{
    AddInternalCall("OrvixEngine.Matrix4x4::INTERNAL_CALL_Invert",
                    reinterpret_cast<const void*>(&MatrixInvertBody));
}
// This body's one argument is the address of the matrix being queried.
void Register_OrvixEngine_Matrix4x4_get_isIdentity()
{
    AddInternalCall("OrvixEngine.Matrix4x4::get_isIdentity",
                    reinterpret_cast<const void*>(&MatrixIsIdentityBody));
}
void Register_OrvixEngine_Matrix4x4_INTERNAL_CALL_TRS()
{
    AddInternalCall("OrvixEngine.Matrix4x4::INTERNAL_CALL_TRS",
                    reinterpret_cast<const void*>(&MatrixTRSBody));
}
// Six floats in a row all have the same type, so the order of left, right, bottom, top, near and
// far has to match the managed declaration; a swap would compile and register without complaint.
void Register_OrvixEngine_Matrix4x4_Ortho()
{
    AddInternalCall("OrvixEngine.Matrix4x4::Ortho",
                    reinterpret_cast<const void*>(&MatrixOrthoBody));
}
void Register_OrvixEngine_Matrix4x4_Perspective()
{
    AddInternalCall("OrvixEngine.Matrix4x4::Perspective",
                    reinterpret_cast<const void*>(&MatrixPerspectiveBody));
}
void Register_OrvixEngine_Bounds_INTERNAL_CALL_Internal_Contains()
{
    AddInternalCall("OrvixEngine.Bounds::INTERNAL_CALL_Internal_Contains",
                    reinterpret_cast<const void*>(&BoundsContainsBody));
}
void Register_OrvixEngine_Bounds_INTERNAL_CALL_Internal_SqrDistance()
{
    AddInternalCall("OrvixEngine.Bounds::INTERNAL_CALL_Internal_SqrDistance",
                    reinterpret_cast<const void*>(&BoundsSqrDistanceBody));
}
void Register_OrvixEngine_Bounds_INTERNAL_CALL_Internal_IntersectRay()
{
    AddInternalCall("OrvixEngine.Bounds::INTERNAL_CALL_Internal_IntersectRay",
                    reinterpret_cast<const void*>(&BoundsIntersectRayBody));
}
void Register_OrvixEngine_Bounds_INTERNAL_CALL_Internal_GetClosestPoint()
{
    AddInternalCall("OrvixEngine.Bounds::INTERNAL_CALL_Internal_GetClosestPoint",
                    reinterpret_cast<const void*>(&BoundsClosestPointBody));
}
void Register_OrvixEngine_Mathf_PerlinNoise()
{
    AddInternalCall("OrvixEngine.Mathf::PerlinNoise",
                    reinterpret_cast<const void*>(&MathfPerlinNoiseBody));
}

// One table serves several managed types, since the full type name is part of each registered
// string. The order of entries carries no meaning among these functions, as each one registers a
// single independent name.
const ScriptBindingRegistrationFunction kMathBindings[] = {
    &Register_OrvixEngine_Vector3_INTERNAL_CALL_Slerp,
    &Register_OrvixEngine_Quaternion_INTERNAL_CALL_AngleAxis,
    &Register_OrvixEngine_Quaternion_INTERNAL_CALL_LookRotation,
    &Register_OrvixEngine_Quaternion_INTERNAL_CALL_Slerp,
    &Register_OrvixEngine_Quaternion_INTERNAL_CALL_Lerp,
    &Register_OrvixEngine_Quaternion_INTERNAL_CALL_Inverse,
    &Register_OrvixEngine_Quaternion_INTERNAL_CALL_Internal_ToEulerRad,
    &Register_OrvixEngine_Quaternion_INTERNAL_CALL_Internal_FromEulerRad,
    &Register_OrvixEngine_Matrix4x4_INTERNAL_CALL_Inverse,
    &Register_OrvixEngine_Matrix4x4_INTERNAL_CALL_Transpose,
    &Register_OrvixEngine_Matrix4x4_INTERNAL_CALL_Invert,
    &Register_OrvixEngine_Matrix4x4_get_isIdentity,
    &Register_OrvixEngine_Matrix4x4_INTERNAL_CALL_TRS,
    &Register_OrvixEngine_Matrix4x4_Ortho,
    &Register_OrvixEngine_Matrix4x4_Perspective,
    &Register_OrvixEngine_Bounds_INTERNAL_CALL_Internal_Contains,
    &Register_OrvixEngine_Bounds_INTERNAL_CALL_Internal_SqrDistance,
    &Register_OrvixEngine_Bounds_INTERNAL_CALL_Internal_IntersectRay,
    &Register_OrvixEngine_Bounds_INTERNAL_CALL_Internal_GetClosestPoint,
    &Register_OrvixEngine_Mathf_PerlinNoise,
};
// This object hands the table to the registration code, so removing it would leave the Register
// functions above without a caller here.
const ScriptBindingRegistrationList s_MathBindings(kMathBindings);
} // namespace
