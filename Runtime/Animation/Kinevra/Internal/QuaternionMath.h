// The animation runtime's quaternion and four-float arithmetic, shared by the
// blending code. Quaternions are (x, y, z, w), w the scalar part, multiplied
// as Hamilton products. Normalising uses a reciprocal square root estimate
// refined by two Newton-Raphson steps instead of a division: these run for
// every value of every animated object each frame.
#pragma once

#include "Runtime/Animation/Kinevra/HumanPose.h"
#include "Runtime/Animation/Kinevra/ReciprocalSqrt.h"

#include <cmath>
#include <cstdint>
#include <cstring>

inline float4 operator+(const float4& a, const float4& b)
{
    return float4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}

inline float4 operator-(const float4& a, const float4& b)
{
    return float4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}

inline float4 operator*(float s, const float4& v)
{
    return float4(s * v.x, s * v.y, s * v.z, s * v.w);
}

inline float4 operator-(const float4& v)
{
    return float4(-v.x, -v.y, -v.z, -v.w);
}

// The four products added as (xx + yy) + (zz + ww), always in that order.
inline float QuaternionDot(const float4& a, const float4& b)
{
    return (a.x * b.x + a.y * b.y) + (a.z * b.z + a.w * b.w);
}

// a ⊗ b: w = a.w b.w - a.v · b.v, v = a.w b.v + b.w a.v + a.v × b.v.
inline float4 QuaternionMultiply(const float4& a, const float4& b)
{
    return float4(a.w * b.x + b.w * a.x + (a.y * b.z - a.z * b.y),
                  a.w * b.y + b.w * a.y + (a.z * b.x - a.x * b.z),
                  a.w * b.z + b.w * a.z + (a.x * b.y - a.y * b.x),
                  a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z));
}

inline float4 QuaternionConjugate(const float4& q)
{
    return float4(-q.x, -q.y, -q.z, q.w);
}

// q / |q|. A zero quaternion has no direction; the result is then not finite.
inline float4 QuaternionNormalize(const float4& q)
{
    return ReciprocalSqrt(QuaternionDot(q, q)) * q;
}

// b, or -b when the sign bit of dot(a, b) is set (a negative product or -0),
// so that a sum or interpolation of a and b takes the shorter arc.
inline float4 QuaternionAlign(const float4& b, const float4& a)
{
    return std::signbit(QuaternionDot(a, b)) ? -b : b;
}

// The rotation q scaled towards the identity by x: normalise(x q.xyz, q.w).
inline float4 QuaternionWeight(const float4& q, float x)
{
    return QuaternionNormalize(float4(x * q.x, x * q.y, x * q.z, q.w));
}

// 1 / x to about float precision: the vector unit's estimate, then two
// Newton-Raphson steps y' = y (2 - x y). Zero gives the raw estimate (an
// infinity), which the callers accept as the result of a zero divisor.
inline float Reciprocal(float x)
{
#if defined(__SSE__)
    float y = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x)));
#elif defined(__ARM_NEON)
    float y = vrecpes_f32(x);
#else
    // Without a vector unit: the exponent-negating bit estimate (12%).
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    bits = 0x7ef311c7u - bits;
    float y;
    std::memcpy(&y, &bits, sizeof(y));
#endif
    if (x == 0.0f || std::isinf(y))
        return y;
    y = y * (2.0f - x * y);
    y = y * (2.0f - x * y);
    return y;
}

inline float4 Reciprocal(const float4& v)
{
    return float4(Reciprocal(v.x), Reciprocal(v.y), Reciprocal(v.z), Reciprocal(v.w));
}

// Lane by lane product.
inline float4 operator*(const float4& a, const float4& b)
{
    return float4(a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w);
}

// v rotated by the unit quaternion q: v + 2w (q x v) + 2 q x (q x v) on the
// vector part; lane w of v passes through unchanged.
inline float4 QuaternionRotate(const float4& q, const float4& v)
{
    const float cx = 2.0f * (q.y * v.z - q.z * v.y);
    const float cy = 2.0f * (q.z * v.x - q.x * v.z);
    const float cz = 2.0f * (q.x * v.y - q.y * v.x);
    return float4(v.x + q.w * cx + (q.y * cz - q.z * cy), v.y + q.w * cy + (q.z * cx - q.x * cz),
                  v.z + q.w * cz + (q.x * cy - q.y * cx), v.w);
}

// Sine and cosine from one odd polynomial on the angle in turns: with
// u = 0.25 - |x - round(x)| the quarter-turn distance to the nearest
// cosine zero, p(u) = u (2 pi - 41.283184 u^2 + 76.03546 u^4) follows
// sin(2 pi u) to about 1e-4.
inline float TurnPolynomial(float u)
{
    const float u2 = u * u;
    return u * (6.2831855f - 41.283184f * u2 + 76.03546f * u2 * u2);
}

// x minus its nearest whole number, through an integer conversion: the
// library's rounding is a call on targets without a rounding instruction.
// A tie gives +-0.5 either way. Angles stay far inside the int range.
inline float DistanceToWhole(float x)
{
    const float nearest =
        static_cast<float>(static_cast<std::int32_t>(x + (x < 0.0f ? -0.5f : 0.5f)));
    return std::fabs(x - nearest);
}

inline float PolynomialCos(float angle)
{
    return TurnPolynomial(0.25f - DistanceToWhole(angle * 0.15915494f));
}

inline float PolynomialSin(float angle)
{
    return TurnPolynomial(0.25f - DistanceToWhole(angle * 0.15915494f - 0.25f));
}

// A w lane that is about to divide: zero becomes 1e-6.
inline float NonZeroW(float w)
{
    return w == 0.0f ? 0.000001f : w;
}

// Parent composed with child: the child's transform in the parent's space.
inline xform XformMultiply(const xform& parent, const xform& child)
{
    xform out;
    out.t = parent.t + QuaternionRotate(parent.q, parent.s * child.t);
    out.q = QuaternionNormalize(QuaternionMultiply(parent.q, child.q));
    out.s = parent.s * child.s;
    return out;
}

// The inverse step: child (given in the parent's space) relative to parent.
// A zero parent scale gives infinite lanes, as the reciprocal rule says.
inline xform XformInverseMultiply(const xform& parent, const xform& child)
{
    const float4 inverseScale = Reciprocal(parent.s);
    const float4 inverseRotation = QuaternionConjugate(parent.q);
    xform out;
    out.t = inverseScale * QuaternionRotate(inverseRotation, child.t - parent.t);
    out.q = QuaternionNormalize(QuaternionMultiply(inverseRotation, child.q));
    out.s = inverseScale * child.s;
    return out;
}
