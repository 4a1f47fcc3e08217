#include "Runtime/Animation/Kinevra/HumanRig.h"

#include "Runtime/Animation/Kinevra/Internal/QuaternionMath.h"
#include "Runtime/Animation/Kinevra/Skeleton.h"

#include <cfloat>
#include <cmath>

namespace
{
constexpr float kPi = 3.14159265f;
constexpr float kHalfPi = 1.57079633f;
// Just under 90 degrees: the tangent of the half angle stays finite.
constexpr float kHalfAngleLimit = 1.5707954f;
// |2 (w y - x z)| beyond twice this is a middle angle of +-90 degrees, where
// the outer two angles turn about one axis and only their sum is defined.
constexpr float kGimbalTest = 0.4999990f;

// -1 reaches min, +1 max; a limit of the wrong sign passes the muscle
// through as an angle, a zero limit locks the lane.
float MuscleToAngle(float muscle, float limitMin, float limitMax)
{
    if (muscle < 0.0f)
        return limitMin < 0.0f ? -limitMin * muscle : (limitMin > 0.0f ? muscle : 0.0f);
    return limitMax > 0.0f ? limitMax * muscle : (limitMax < 0.0f ? muscle : 0.0f);
}

float AngleToMuscle(float angle, float limitMin, float limitMax)
{
    if (angle < 0.0f)
        return limitMin < 0.0f ? -angle * Reciprocal(limitMin) : (limitMin > 0.0f ? angle : 0.0f);
    return limitMax > 0.0f ? angle * Reciprocal(limitMax) : (limitMax < 0.0f ? angle : 0.0f);
}

float4 MusclesToAngles(const float4& muscles, const SkeletonAxes& axes)
{
    return float4(MuscleToAngle(muscles.x, axes.limitMin.x, axes.limitMax.x),
                  MuscleToAngle(muscles.y, axes.limitMin.y, axes.limitMax.y),
                  MuscleToAngle(muscles.z, axes.limitMin.z, axes.limitMax.z), 0.0f);
}

float4 AnglesToMuscles(const float4& angles, const SkeletonAxes& axes)
{
    return float4(AngleToMuscle(angles.x, axes.limitMin.x, axes.limitMax.x),
                  AngleToMuscle(angles.y, axes.limitMin.y, axes.limitMax.y),
                  AngleToMuscle(angles.z, axes.limitMin.z, axes.limitMax.z), 0.0f);
}

float SignOf(float lane)
{
    return std::signbit(lane) ? -1.0f : 1.0f;
}

// tan(angle / 2) after wrapping the angle into [-pi, pi] (keeping its sign)
// and clamping the half angle short of 90 degrees.
float HalfAngleTangent(float angle)
{
    const float magnitude = std::fabs(angle) + kPi;
    const float turns = static_cast<float>(static_cast<std::int32_t>(magnitude * (0.5f / kPi)));
    float wrapped = magnitude - 2.0f * kPi * turns - kPi;
    if (angle < 0.0f)
        wrapped = -wrapped;
    float half = 0.5f * wrapped;
    half = half > kHalfAngleLimit ? kHalfAngleLimit
                                  : (half < -kHalfAngleLimit ? -kHalfAngleLimit : half);
    return PolynomialSin(half) * Reciprocal(PolynomialCos(half));
}

// atan2(y, x) from r = smaller / larger magnitude: r (0.9705628 -
// 0.1895142 r^2) on [0, 45 degrees], mirrored about 90 and 180 degrees by
// the operands' signs. About 5e-3 radians at worst.
float ArcTangent2(float y, float x)
{
    const float ax = std::fabs(x);
    const float ay = std::fabs(y);
    const float larger = std::fmax(std::fmax(ax, ay), FLT_MIN);
    const float r = std::fmin(ax, ay) * Reciprocal(larger);
    float angle = r * (0.9705628f - 0.1895142f * r * r);
    if (ay > ax)
        angle = kHalfPi - angle;
    if (x < 0.0f)
        angle = kPi - angle;
    return y < 0.0f ? -angle : angle;
}

// a = Rz(az) Ry(ay) Rx(ax) taken apart into (ax, ay, az).
float4 DecomposeZYX(const float4& a)
{
    const float test = a.w * a.y - a.x * a.z;
    if (test > kGimbalTest)
        return float4(0.0f, kHalfPi, -2.0f * ArcTangent2(a.x, a.w), 0.0f);
    if (test < -kGimbalTest)
        return float4(0.0f, -kHalfPi, 2.0f * ArcTangent2(a.x, a.w), 0.0f);
    const float ax =
        ArcTangent2(2.0f * (a.w * a.x + a.y * a.z), 1.0f - 2.0f * (a.x * a.x + a.y * a.y));
    const float ay = std::asin(2.0f * test);
    const float az =
        ArcTangent2(2.0f * (a.w * a.z + a.x * a.y), 1.0f - 2.0f * (a.y * a.y + a.z * a.z));
    return float4(ax, ay, az, 0.0f);
}

float4 ComposeZYX(const float4& angles)
{
    const float sx = PolynomialSin(0.5f * angles.x), cx = PolynomialCos(0.5f * angles.x);
    const float sy = PolynomialSin(0.5f * angles.y), cy = PolynomialCos(0.5f * angles.y);
    const float sz = PolynomialSin(0.5f * angles.z), cz = PolynomialCos(0.5f * angles.z);
    return float4(sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz,
                  cx * cy * sz - sx * sy * cz, cx * cy * cz + sx * sy * sz);
}
} // namespace

float4 AnglesToRotation(const float4& angles)
{
    return QuaternionNormalize(float4(HalfAngleTangent(angles.x), HalfAngleTangent(angles.y),
                                      HalfAngleTangent(angles.z), 1.0f));
}

void NodeMusclesToRotation(const SkeletonConstant& skeleton, SkeletonPose& pose,
                           const float4& muscles, std::int32_t node)
{
    const std::int32_t axesId = skeleton.m_Node[node].m_AxesId;
    if (axesId == -1)
    {
        pose.m_X[node].q = QuaternionNormalize(float4(muscles.x, muscles.y, muscles.z, 1.0f));
        return;
    }
    const SkeletonAxes& axes = skeleton.m_AxesArray[axesId];
    const float4 angles = MusclesToAngles(muscles, axes);
    float4 r;
    if (axes.type == 3)
    {
        r = ComposeZYX(angles);
    }
    else
    {
        const float tx = SignOf(axes.sgn.x) * HalfAngleTangent(angles.x);
        const float ty = SignOf(axes.sgn.y) * HalfAngleTangent(angles.y);
        const float tz = SignOf(axes.sgn.z) * HalfAngleTangent(angles.z);
        if (axes.type == 1)
            r = float4(tx, ty + tz * tx, tz - ty * tx, 1.0f);
        else if (axes.type == 2)
            r = float4(tx, ty - tz * tx, tz + ty * tx, 1.0f);
        else
            r = float4(tx, ty, tz, 1.0f);
        r = QuaternionNormalize(r);
    }
    pose.m_X[node].q = QuaternionNormalize(
        QuaternionMultiply(QuaternionMultiply(axes.preQ, r), QuaternionConjugate(axes.postQ)));
}

float4 NodeRotationToMuscles(const SkeletonConstant& skeleton, const SkeletonPose& pose,
                             std::int32_t node)
{
    const float4& q = pose.m_X[node].q;
    const std::int32_t axesId = skeleton.m_Node[node].m_AxesId;
    if (axesId == -1)
    {
        const float inverseW = Reciprocal(NonZeroW(q.w));
        return float4(q.x * inverseW, q.y * inverseW, q.z * inverseW, 0.0f);
    }
    const SkeletonAxes& axes = skeleton.m_AxesArray[axesId];
    const float4 a = QuaternionNormalize(
        QuaternionMultiply(QuaternionMultiply(QuaternionConjugate(axes.preQ), q), axes.postQ));
    if (axes.type == 3)
        return AnglesToMuscles(DecomposeZYX(a), axes);

    const float inverseW = Reciprocal(NonZeroW(a.w));
    const float vx = a.x * inverseW, vy = a.y * inverseW, vz = a.z * inverseW;
    float tx = vx, ty = vy, tz = vz;
    if (axes.type == 1 || axes.type == 2)
    {
        // Undo the cross terms: with s = +1 (type 1) v = (tx, ty + tz tx,
        // tz - ty tx), solved for ty and tz.
        const float s = axes.type == 1 ? 1.0f : -1.0f;
        const float inverse = Reciprocal(1.0f + tx * tx);
        ty = (vy - s * tx * vz) * inverse;
        tz = (vz + s * tx * vy) * inverse;
    }
    const float4 angles(2.0f * std::atan(SignOf(axes.sgn.x) * tx),
                        2.0f * std::atan(SignOf(axes.sgn.y) * ty),
                        2.0f * std::atan(SignOf(axes.sgn.z) * tz), 0.0f);
    return AnglesToMuscles(angles, axes);
}
