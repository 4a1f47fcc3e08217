/*
 * Converts rotations between quaternion, matrix, Euler and look-direction forms, and interpolates
 * rotations and vectors. The 3x3 matrix is the hub: Euler angles are read from a quaternion
 * through it, and a look direction becomes a matrix before it becomes a quaternion. Vector lengths
 * under 1e-5 count as having no direction in the look, orthonormalizing and vector-slerp code,
 * which then takes a fallback. The functions share no mutable state, so they can be called in any
 * order.
 */
#include "Runtime/Base/Math/Rotations/Rotation.h"

#include "Runtime/Base/Math/MathConstants.h"

#include <cmath>

Matrix3x3f RotationMatrix3x3FromQuaternion(const Quaternionf& q)
{
    // Doubling the components once gives products such as 2xy directly. The formulas hold only for
    // a unit quaternion. For a quarter turn about z, q = (0, 0, 0.7071, 0.7071), column 0 becomes
    // (0, 1, 0).
    const float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    Matrix3x3f m;
    m.Get(0, 0) = 1.0f - (q.y * y2 + q.z * z2);
    m.Get(1, 0) = q.x * y2 + q.w * z2;
    m.Get(2, 0) = q.x * z2 - q.w * y2;
    m.Get(0, 1) = q.x * y2 - q.w * z2;
    m.Get(1, 1) = 1.0f - (q.x * x2 + q.z * z2);
    m.Get(2, 1) = q.y * z2 + q.w * x2;
    m.Get(0, 2) = q.x * z2 + q.w * y2;
    m.Get(1, 2) = q.y * z2 - q.w * x2;
    m.Get(2, 2) = 1.0f - (q.x * x2 + q.y * y2);
    return m;
}

Matrix4x4f RotationMatrix4x4FromQuaternion(const Quaternionf& q)
{
    Matrix4x4f m;
    m.FromMatrix3x3(RotationMatrix3x3FromQuaternion(q));
    return m;
}

Quaternionf QuaternionFromRotationMatrix(const Matrix3x3f& m)
{
    float q[4]; // x, y, z, w
    // For a rotation matrix the trace is 4w^2 - 1, so s below equals 2|w|. A positive trace makes
    // s greater than 1, which keeps 0.5 / s small and the differences accurate.
    const float trace = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
    if (trace > 0.0f)
    {
        const float s = std::sqrt(trace + 1.0f);
        q[3] = 0.5f * s;
        const float f = 0.5f / s;
        q[0] = f * (m.Get(2, 1) - m.Get(1, 2));
        q[1] = f * (m.Get(0, 2) - m.Get(2, 0));
        q[2] = f * (m.Get(1, 0) - m.Get(0, 1));
    }
    else
    {
        // Largest diagonal element first; ties keep the lower index.
        static const int kNext[3] = {1, 2, 0};
        // With w small, the largest diagonal element marks the largest of x, y and z, so s =
        // 2|q[i]| is at least 1 for a rotation. A half turn about x has diagonal (1, -1, -1): i =
        // 0, s = 2 and q[0] = 1.
        int i = m.Get(1, 1) > m.Get(0, 0) ? 1 : 0;
        if (m.Get(2, 2) > m.Get(i, i))
            i = 2;
        const int j = kNext[i];
        const int k = kNext[j];
        const float s = std::sqrt(m.Get(i, i) - m.Get(j, j) - m.Get(k, k) + 1.0f);
        q[i] = 0.5f * s;
        const float f = 0.5f / s;
        // j and k follow i cyclically, which keeps the sign of this difference right for each i.
        q[3] = f * (m.Get(k, j) - m.Get(j, k));
        q[j] = f * (m.Get(j, i) + m.Get(i, j));
        q[k] = f * (m.Get(k, i) + m.Get(i, k));
    }
    return Normalize(Quaternionf(q[0], q[1], q[2], q[3]));
}

Quaternionf QuaternionFromMatrix4x4(const Matrix4x4f& m)
{
    return QuaternionFromRotationMatrix(Matrix3x3f(m));
}

Quaternionf QuaternionFromEuler(const Vector3f& radians)
{
    const float sx = std::sin(radians.x * 0.5f), cx = std::cos(radians.x * 0.5f);
    const float sy = std::sin(radians.y * 0.5f), cy = std::cos(radians.y * 0.5f);
    const float sz = std::sin(radians.z * 0.5f), cz = std::cos(radians.z * 0.5f);
    // P = qY * qX, then P * qZ.
    const float px = sx * cy, py = cx * sy, pz = -sx * sy, pw = cx * cy;
    // The Hamilton product of P and (0, 0, sz, cz) with its zero terms dropped. Both factors have
    // unit length, so no normalisation is needed.
    return Quaternionf(px * cz + py * sz, py * cz - px * sz, pw * sz + pz * cz, pw * cz - pz * sz);
}

namespace
{
// Brings an angle from (-2pi, 2pi] into [0, 2pi), tolerating tiny negatives.
float WrapAngle(float a)
{
    // Angles between -1e-4 and 0 stay as they are, so rounding noise around zero does not jump to
    // nearly a full turn. -pi/2 becomes 4.712389.
    if (a < -1e-4f)
        return a + 6.2831855f;
    if (a > 6.2830853f)
        return a - 6.2831855f;
    return a;
}
} // namespace

bool RotationMatrixToEuler(const Matrix3x3f& m, Vector3f& radians)
{
    const float m12 = m.Get(1, 2);
    if (m12 < 0.999f && m12 > -0.999f)
    {
        // In this rotation order m12 is -sin(x). The other two angles come from element pairs that
        // share the factor cos(x), which is positive here and cancels inside atan2.
        radians.x = WrapAngle(std::asin(-m12));
        radians.y = WrapAngle(std::atan2(m.Get(0, 2), m.Get(2, 2)));
        radians.z = WrapAngle(std::atan2(m.Get(1, 0), m.Get(1, 1)));
        return true;
    }
    if (m12 <= -0.999f)
    {
        // At x = 90 degrees the y and z turns share one axis, so only y - z can be recovered.
        // Setting z to 0 gives y the whole difference.
        radians.x = kHalfPI;
        radians.y = WrapAngle(std::atan2(m.Get(0, 1), m.Get(0, 0)));
        radians.z = 0.0f;
        return false;
    }
    // m12 >= 0.999, or NaN: looking straight down.
    radians.x = 4.712389f;
    // Here the recoverable quantity is the sum y + z, hence the flipped sign compared with the
    // branch above.
    radians.y = WrapAngle(std::atan2(-m.Get(0, 1), m.Get(0, 0)));
    radians.z = 0.0f;
    return false;
}

Vector3f EulerFromQuaternion(const Quaternionf& q)
{
    Vector3f radians;
    // The gimbal result can be ignored because the angles are filled in either way.
    RotationMatrixToEuler(RotationMatrix3x3FromQuaternion(q), radians);
    return radians;
}

Quaternionf Slerp(const Quaternionf& q1, const Quaternionf& q2In, float t)
{
    Quaternionf q2 = q2In;
    float c = Dot(q1, q2);
    if (c < 0.0f)
    {
        // q and -q are the same rotation; negating one input makes the path take the shorter arc.
        c = -c;
        q2 = -q2;
    }
    // Below this limit sin(angle) exceeds 0.31, so the division is well conditioned. Nearer to 1
    // it would approach 0 / 0.
    if (c < 0.95f)
    {
        const float angle = std::acos(c);
        return (q1 * std::sin((1.0f - t) * angle) + q2 * std::sin(t * angle)) / std::sin(angle);
    }
    return Normalize(q1 + (q2 - q1) * t);
}

bool LookDirectionToMatrix(const Vector3f& view, const Vector3f& up, Matrix3x3f& out)
{
    const float viewLength = Magnitude(view);
    if (viewLength < 1e-5f)
    {
        out.SetIdentity();
        return false;
    }
    const Vector3f forward = view / viewLength;
    // The order up x forward gives right-handed columns: up (0, 1, 0) and forward (0, 0, 1) yield
    // right (1, 0, 0). Its length falls to zero when up is parallel to view or is itself zero.
    Vector3f right = Cross(up, forward);
    const float rightLength = Magnitude(right);
    if (rightLength < 1e-5f)
    {
        out.SetIdentity();
        return false;
    }
    right /= rightLength;
    // up need not be perpendicular to view; this replaces it with the part that is.
    const Vector3f newUp = Cross(forward, right);
    if (std::fabs(SqrMagnitude(newUp) - 1.0f) > 1e-6f)
        return false;

    const Vector3f columns[3] = {right, newUp, forward};
    for (int column = 0; column < 3; ++column)
    {
        out.Get(0, column) = columns[column].x;
        out.Get(1, column) = columns[column].y;
        out.Get(2, column) = columns[column].z;
    }
    return true;
}

bool QuaternionFromLookDirection(const Vector3f& view, const Vector3f& up, Quaternionf& out)
{
    // A local matrix is needed because LookDirectionToMatrix may write the identity on failure,
    // while out must stay unchanged.
    Matrix3x3f m;
    if (!LookDirectionToMatrix(view, up, m))
        return false;
    out = QuaternionFromRotationMatrix(m);
    return true;
}

Vector3f PerpendicularUnitVector(const Vector3f& n)
{
    // The branch keeps the sum under the root at 0.5 or more for a unit n. For (0, 0, 1) the
    // result is (0, -1, 0).
    if (std::fabs(n.z) > 0.70710677f)
    {
        const float k = 1.0f / std::sqrt(n.y * n.y + n.z * n.z);
        return Vector3f(0.0f, -n.z * k, n.y * k);
    }
    const float k = 1.0f / std::sqrt(n.x * n.x + n.y * n.y);
    return Vector3f(-n.y * k, n.x * k, 0.0f);
}

void OrthonormalizePair(Vector3f& a, Vector3f& b)
{
    const float aLength = Magnitude(a);
    a = aLength > 1e-5f ? a / aLength : Vector3f(1.0f, 0.0f, 0.0f);
    // The projection is correct only because a is already unit length. With a = (2, 0, 0) and b =
    // (3, 4, 0), b becomes (0, 4, 0) and then (0, 1, 0).
    b -= a * Dot(a, b);
    const float bLength = Magnitude(b);
    b = bLength < 1e-5f ? PerpendicularUnitVector(a) : b / bLength;
}

Vector3f SlerpVectors(const Vector3f& a, const Vector3f& b, float t)
{
    const float aLength = Magnitude(a);
    const float bLength = Magnitude(b);
    if (aLength < 1e-5f || bLength < 1e-5f)
        return a * (1.0f - t) + b * t;
    const float c = Dot(a, b) / (aLength * bLength);
    // Nearly parallel vectors have a cross product too short to give a reliable axis, so plain
    // interpolation takes over.
    if (c > 0.99999f)
        return a * (1.0f - t) + b * t;

    const Vector3f direction = a / aLength;
    Vector3f axis;
    float angle;
    if (c < -0.99999f)
    {
        // Opposite vectors define no unique plane, so a perpendicular axis is picked and the turn
        // spans t times pi.
        axis = PerpendicularUnitVector(direction);
        angle = t * kPI;
    }
    else
    {
        axis = Normalize(Cross(a, b));
        angle = std::acos(c) * t;
    }
    Matrix3x3f rotation;
    rotation.SetAxisAngle(axis, angle);
    return rotation.MultiplyVector3(direction) * ((1.0f - t) * aLength + t * bLength);
}

Vector3f NormalizeWithInverseLength(const Vector3f& v, float& inverseLength)
{
    float c[3] = {v.x, v.y, v.z};
    for (float& component : c)
    {
        if (std::fabs(component) <= 1e-5f)
            component = 0.0f;
    }
    int largest = 0;
    if (std::fabs(c[1]) > std::fabs(c[largest]))
        largest = 1;
    if (std::fabs(c[2]) > std::fabs(c[largest]))
        largest = 2;
    const float maxAbs = std::fabs(c[largest]);
    if (maxAbs == 0.0f)
    {
        inverseLength = 0.0f;
        return Vector3f(0.0f, 1.0f, 0.0f);
    }
    // Scaling by the largest component first keeps the squares in range.
    const int other0 = (largest + 1) % 3;
    const int other1 = (largest + 2) % 3;
    const float a = c[other0] / maxAbs;
    const float b = c[other1] / maxAbs;
    // For (3, 4, 0) the largest component is 4, the ratios are 0 and 0.75, and k is 0.8. The
    // result is (0.6, 0.8, 0) with inverse length 0.8 / 4 = 0.2.
    const float k = float(1.0 / std::sqrt(double(a) * a + double(b) * b + 1.0));
    float result[3];
    // The ratios a and b keep their own signs; only the largest component, divided out by
    // magnitude, needs its sign restored.
    result[largest] = c[largest] < 0.0f ? -k : k;
    result[other0] = a * k;
    result[other1] = b * k;
    inverseLength = k / maxAbs;
    return Vector3f(result[0], result[1], result[2]);
}
