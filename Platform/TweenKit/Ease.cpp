// The published closed forms of the easing equations (sine, power, exponential,
// circular, elastic, back, bounce), each over elapsed time t of duration d,
// from start b by change c.
#include "Platform/TweenKit/Ease.h"

#include <cmath>

namespace TweenKit
{
namespace
{
constexpr float kPi = 3.14159265358979f;
constexpr float kHalfPi = kPi * 0.5f;
constexpr float kTwoPi = kPi * 2.0f;

// Multiplies n - 1 times, so a negative x keeps its sign for odd n and loses it for even n, which
// the callers below depend on.
float Power(float x, int n)
{
    float result = x;
    for (int i = 1; i < n; ++i)
        result *= x;
    return result;
}

// Power eases of degree n (2 quadratic .. 5 quintic).
float PowerIn(int n, float t, float b, float c, float d)
{
    return c * Power(t / d, n) + b;
}
float PowerOut(int n, float t, float b, float c, float d)
{
    // 1 - (1 - x)^n, written with the odd/even sign of (x - 1)^n.
    const float x = t / d - 1.0f;
    // At a quarter of the time x is -0.75. Degree 2 gives -(0.5625 - 1) = 0.4375 of the change,
    // degree 3 gives -0.421875 + 1 = 0.578125.
    return (n % 2 == 1) ? c * (Power(x, n) + 1.0f) + b : -c * (Power(x, n) - 1.0f) + b;
}
float PowerInOut(int n, float t, float b, float c, float d)
{
    // x runs from 0 to 2. Below 1 it is the ease-in at half height; after the shift by 2 it runs
    // from -1 to 0 for the mirrored half. At three quarters of the time, degree 2 gives -0.5 *
    // (0.25 - 2) = 0.875 of the change.
    float x = t / (d * 0.5f);
    if (x < 1.0f)
        return c * 0.5f * Power(x, n) + b;
    x -= 2.0f;
    return (n % 2 == 1) ? c * 0.5f * (Power(x, n) + 2.0f) + b
                        : -c * 0.5f * (Power(x, n) - 2.0f) + b;
}

// Elastic: an amplitude below the change (or none) is the change itself with
// a quarter-period phase; otherwise the phase that starts the wave at b.
void ElasticPhase(float c, float& a, float p, float& s)
{
    // Taking c itself keeps the sign of a falling change. In the other branch a is at least the
    // size of c, so the ratio stays within the range asin accepts.
    if (a == 0.0f || a < std::fabs(c))
    {
        a = c;
        s = p / 4.0f;
    }
    else
        s = p / kTwoPi * std::asin(c / a);
}

float ElasticIn(float t, float b, float c, float d, float a, float p)
{
    // Both ends are returned exactly, because the decaying wave never quite reaches zero.
    if (t == 0.0f)
        return b;
    float x = t / d;
    if (x == 1.0f)
        return b + c;
    // A zero period selects 0.3 of the duration. It must be settled before the phase is derived
    // from it and before the wave divides by it. With d = 1 and no amplitude, the phase is 0.075.
    if (p == 0.0f)
        p = d * 0.3f;
    float s = 0.0f;
    ElasticPhase(c, a, p, s);
    x -= 1.0f;
    return -(a * std::pow(2.0f, 10.0f * x) * std::sin((x * d - s) * kTwoPi / p)) + b;
}
float ElasticOut(float t, float b, float c, float d, float a, float p)
{
    if (t == 0.0f)
        return b;
    const float x = t / d;
    if (x == 1.0f)
        return b + c;
    if (p == 0.0f)
        p = d * 0.3f;
    float s = 0.0f;
    ElasticPhase(c, a, p, s);
    return a * std::pow(2.0f, -10.0f * x) * std::sin((x * d - s) * kTwoPi / p) + c + b;
}
float ElasticInOut(float t, float b, float c, float d, float a, float p)
{
    if (t == 0.0f)
        return b;
    float x = t / (d * 0.5f);
    // Time is measured in half durations here, so the end is 2 and not 1.
    if (x == 2.0f)
        return b + c;
    if (p == 0.0f)
        p = d * (0.3f * 1.5f);
    float s = 0.0f;
    ElasticPhase(c, a, p, s);
    x -= 1.0f;
    // The wave grows in the first half and decays in the second. With the default amplitude and
    // phase both formulas give b + c / 2 at the middle, so the halves join.
    if (x < 0.0f)
        return -0.5f * (a * std::pow(2.0f, 10.0f * x) * std::sin((x * d - s) * kTwoPi / p)) + b;
    return a * std::pow(2.0f, -10.0f * x) * std::sin((x * d - s) * kTwoPi / p) * 0.5f + c + b;
}

// Four parabolas of equal curvature, since 7.5625 is 2.75 squared. Each later one is centred on
// its offset, dips to 0.75, 0.9375 or 0.984375 of the change, and meets its neighbour at the full
// change. Changing one constant alone opens a jump at a joint.
float BounceOut(float t, float b, float c, float d)
{
    float x = t / d;
    if (x < 1.0f / 2.75f)
        return c * (7.5625f * x * x) + b;
    if (x < 2.0f / 2.75f)
    {
        x -= 1.5f / 2.75f;
        return c * (7.5625f * x * x + 0.75f) + b;
    }
    if (x < 2.5f / 2.75f)
    {
        x -= 2.25f / 2.75f;
        return c * (7.5625f * x * x + 0.9375f) + b;
    }
    x -= 2.625f / 2.75f;
    return c * (7.5625f * x * x + 0.984375f) + b;
}
float BounceIn(float t, float b, float c, float d)
{
    // The bounce played backwards and upside down. The inner start is 0 so that b is added only
    // once.
    return c - BounceOut(d - t, 0.0f, c, d) + b;
}
} // namespace

float EaseValue(EaseType type, float t, float b, float c, float d, const EaseShape& shape)
{
    // A zero or negative duration jumps straight to the end value, which also keeps d from
    // dividing by zero below.
    if (d <= 0.0f)
        return b + c;
    // No change, no motion: elastic would otherwise swing by its amplitude
    // around a component that is not meant to move.
    if (c == 0.0f)
        return b;
    // The fraction is not clamped, so a time outside 0 to d carries on along the curve.
    const float x = t / d;
    // The power families: quadratic (4-6) to quintic (13-15), and 32-34.
    const auto number = static_cast<std::int32_t>(type);
    if ((number >= 4 && number <= 15) || (number >= 32 && number <= 34))
    {
        const int first = number <= 15 ? 4 : 32;
        // Each degree takes three consecutive numbers in the order in, out, in-out. Number 11
        // gives 2 + 7 / 3 = 4 and remainder 1, a quartic ease-out. The enum's numbering must keep
        // this layout.
        const int degree = number <= 15 ? 2 + (number - first) / 3 : 5;
        switch ((number - first) % 3)
        {
        case 0:
            return PowerIn(degree, t, b, c, d);
        case 1:
            return PowerOut(degree, t, b, c, d);
        default:
            return PowerInOut(degree, t, b, c, d);
        }
    }
    switch (type)
    {
    case EaseType::EaseInSine:
        return -c * std::cos(x * kHalfPi) + c + b;
    case EaseType::EaseOutSine:
        return c * std::sin(x * kHalfPi) + b;
    case EaseType::EaseInOutSine:
        return -c * 0.5f * (std::cos(kPi * x) - 1.0f) + b;
    case EaseType::AnimationCurve: // without a curve: ease 5
        return PowerOut(2, t, b, c, d);
    case EaseType::EaseInExpo:
        // At time 0 the power is still 2^-10, about 0.001 of the change, so the start is returned
        // exactly. The ease-out has the same gap at its end.
        return t == 0.0f ? b : c * std::pow(2.0f, 10.0f * (x - 1.0f)) + b;
    case EaseType::EaseOutExpo:
        return t == d ? b + c : c * (-std::pow(2.0f, -10.0f * x) + 1.0f) + b;
    case EaseType::EaseInOutExpo:
    {
        if (t == 0.0f)
            return b;
        if (t == d)
            return b + c;
        const float h = t / (d * 0.5f);
        if (h < 1.0f)
            return c * 0.5f * std::pow(2.0f, 10.0f * (h - 1.0f)) + b;
        return c * 0.5f * (-std::pow(2.0f, -10.0f * (h - 1.0f)) + 2.0f) + b;
    }
    case EaseType::EaseInCirc:
        // The time must stay within the duration, or the root's argument turns negative.
        return -c * (std::sqrt(1.0f - x * x) - 1.0f) + b;
    case EaseType::EaseOutCirc:
    {
        const float y = x - 1.0f;
        return c * std::sqrt(1.0f - y * y) + b;
    }
    case EaseType::EaseInOutCirc:
    {
        float h = t / (d * 0.5f);
        if (h < 1.0f)
            return -c * 0.5f * (std::sqrt(1.0f - h * h) - 1.0f) + b;
        h -= 2.0f;
        return c * 0.5f * (std::sqrt(1.0f - h * h) + 1.0f) + b;
    }
    case EaseType::EaseInElastic:
        return ElasticIn(t, b, c, d, shape.amplitude, shape.period);
    case EaseType::EaseOutElastic:
        return ElasticOut(t, b, c, d, shape.amplitude, shape.period);
    case EaseType::EaseInOutElastic:
        return ElasticInOut(t, b, c, d, shape.amplitude, shape.period);
    case EaseType::EaseInBack:
    {
        const float s = shape.overshoot;
        // The value first moves away from the target, until x reaches s / (s + 1). With s = 1 and
        // x = 0.25 it is 0.0625 * -0.5 = -0.03125 of the change. An overshoot of 0 leaves a plain
        // cubic.
        return c * x * x * ((s + 1.0f) * x - s) + b;
    }
    case EaseType::EaseOutBack:
    {
        const float s = shape.overshoot;
        const float y = x - 1.0f;
        return c * (y * y * ((s + 1.0f) * y + s) + 1.0f) + b;
    }
    case EaseType::EaseInOutBack:
    {
        // Both halves use the same scaled overshoot, and its terms cancel at h = 1, so they meet
        // at half the change for any value.
        const float s = shape.overshoot * 1.525f;
        float h = t / (d * 0.5f);
        if (h < 1.0f)
            return c * 0.5f * (h * h * ((s + 1.0f) * h - s)) + b;
        h -= 2.0f;
        return c * 0.5f * (h * h * ((s + 1.0f) * h + s) + 2.0f) + b;
    }
    case EaseType::EaseInBounce:
        return BounceIn(t, b, c, d);
    case EaseType::EaseOutBounce:
        return BounceOut(t, b, c, d);
    case EaseType::EaseInOutBounce:
        // Each half runs a whole bounce at double speed and half height, starting from 0 so that b
        // is not halved. At three quarters of the time the second half gives 0.765625 * 0.5 + 0.5,
        // about 0.883 of the change.
        if (t < d * 0.5f)
            return BounceIn(t * 2.0f, 0.0f, c, d) * 0.5f + b;
        return BounceOut(t * 2.0f - d, 0.0f, c, d) * 0.5f + c * 0.5f + b;
    // Every type without a case of its own moves linearly.
    default:
        return c * x + b;
    }
}

// Swaps ease-in with ease-out and leaves in-out as it is. It relies on triples starting at 1 and
// at 32: 5 has position 1 and becomes 4, 32 becomes 33. Number 31 and values outside the ranges
// come back unchanged.
EaseType InverseEase(EaseType type)
{
    const auto value = static_cast<std::int32_t>(type);
    const bool inFamily = (value >= 1 && value <= 30) || (value >= 32 && value <= 34);
    if (!inFamily)
        return type;
    const std::int32_t first = value <= 30 ? 1 : 32;
    const std::int32_t position = (value - first) % 3; // 0 in, 1 out, 2 in-out
    if (position == 0)
        return static_cast<EaseType>(value + 1);
    if (position == 1)
        return static_cast<EaseType>(value - 1);
    return type;
}
} // namespace TweenKit
