/*
 * Turns animation curves into cubic pieces whose running integrals can be read at any time without
 * summing steps. Build checks the key layout and stores scaled coefficients; then either Integrate
 * or DoubleIntegrate, run once, rewrites them in place for the matching Evaluate and range
 * methods. One curve type has two pieces and a split, the other a table of pieces with the
 * integral reached at each start. SolveCubic finds where the integrand is zero, which is where an
 * integral can turn.
 */
#include "Runtime/Particles/PolynomialCurve.h"

#include "Runtime/Base/Math/Curves/AnimationCurve.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kPolynomialKeyTimeTolerance = 1e-4f;

CurveCubicCoefficients ScaledCubic(const CurveCubicCoefficients& s, float scalar)
{
    return {s.a * scalar, s.b * scalar, s.c * scalar, s.d * scalar};
}

CurveCubicCoefficients ConstantCubic(float value)
{
    CurveCubicCoefficients cubic;
    cubic.d = value;
    return cubic;
}

// The integral of a segment over [0, L], from its untransformed coefficients.
float IntegrateCubic(const CurveCubicCoefficients& s, float length)
{
    return length * (s.d + length * (s.c / 2.0f + length * (s.b / 3.0f + length * s.a / 4.0f)));
}

// The coefficients of u S(u) = the integral of the cubic from 0 to u.
void IntegrateCubicInPlace(CurveCubicCoefficients& s)
{
    // One factor u stays outside, which is why d is unchanged: the integral of u^3 is u^4 / 4 = u
    // * (u^3 / 4).
    s.a /= 4.0f;
    s.b /= 3.0f;
    s.c /= 2.0f;
}

// The coefficients of u^2 S(u) = the double integral of the cubic from 0 to u.
void DoubleIntegrateCubicInPlace(CurveCubicCoefficients& s)
{
    // Integrating u^3 twice gives u^5 / 20 = u^2 * (u^3 / 20), and a constant d gives u^2 * d / 2.
    s.a /= 20.0f;
    s.b /= 12.0f;
    s.c /= 6.0f;
    s.d /= 2.0f;
}

void TakeIn(float value, float& low, float& high)
{
    low = std::min(low, value);
    high = std::max(high, value);
}

// The extremes of an integral over [start, end): where the integrand (the
// untransformed cubic, 4a, 3b, 2c, d of the transformed one) is zero, and the end.
template <class Form>
void TakeInIntegralExtremes(const Form& form, const CurveCubicCoefficients& transformed,
                            float start, float end, float& low, float& high)
{
    // The factors 4, 3 and 2 undo IntegrateCubicInPlace. Roots are relative to the segment's
    // start, so start is added before the range test. The value at start is already covered, as 0
    // or as the previous segment's end.
    double roots[3];
    const int count = SolveCubic(4.0 * transformed.a, 3.0 * transformed.b, 2.0 * transformed.c,
                                 transformed.d, roots);
    for (int i = 0; i < count; ++i)
    {
        const float x = start + float(roots[i]);
        if (start <= x && x < end)
            TakeIn(form.EvaluateIntegral(x), low, high);
    }
    TakeIn(form.EvaluateIntegral(end), low, high);
}

// Samples 20 points from 0.05 to about 1 instead of solving for the extremes, so the range is
// approximate. Starting from 0 covers x = 0.
template <class Form> void SampleDoubleIntegralRange(const Form& form, float& low, float& high)
{
    low = 0.0f;
    high = 0.0f;
    float x = 0.05f;
    for (int i = 0; i < 20; ++i)
    {
        TakeIn(form.EvaluateDoubleIntegral(x), low, high);
        x += 0.05f;
    }
}
} // namespace

// --- PolynomialCurve ---------------------------------------------------------

bool PolynomialCurve::IsBuildable(const AnimationCurve& curve)
{
    const int n = curve.GetKeyCount();
    if (n > 3)
        return false;
    // Without a second key the curve is constant and the key's time does not matter. Two or three
    // keys must span 0 to 1, since this form has no piece for time outside them.
    if (n < 2)
        return true;
    return std::fabs(curve.GetKey(0).time) <= kPolynomialKeyTimeTolerance &&
           std::fabs(curve.GetKey(n - 1).time - 1.0f) <= kPolynomialKeyTimeTolerance;
}

bool PolynomialCurve::Build(const AnimationCurve& curve, float scalar)
{
    // A refusal leaves the previous contents untouched.
    if (!IsBuildable(curve))
        return false;
    segments[0] = CurveCubicCoefficients();
    segments[1] = CurveCubicCoefficients();
    splitTime = 1.0f;
    const int n = curve.GetKeyCount();
    if (n == 1)
    {
        segments[0].d = segments[1].d = curve.GetKey(0).value * scalar;
    }
    else if (n >= 2)
    {
        segments[0] = curve.CalculateCubicCoefficients(0, 1);
        if (n == 3)
        {
            segments[1] = curve.CalculateCubicCoefficients(1, 2);
            splitTime = curve.GetKey(1).time;
        }
        else
        {
            // splitTime is still 1, so for x up to 1 the second segment's length is 0 and it adds
            // nothing.
            segments[1] = segments[0];
        }
        segments[0] = ScaledCubic(segments[0], scalar);
        segments[1] = ScaledCubic(segments[1], scalar);
    }
    return true;
}

// Run once after Build: a second call would divide the coefficients again, and DoubleIntegrate
// needs them undivided too.
void PolynomialCurve::Integrate()
{
    IntegrateCubicInPlace(segments[0]);
    IntegrateCubicInPlace(segments[1]);
}

void PolynomialCurve::DoubleIntegrate()
{
    // Must come before the coefficients are rewritten, as IntegrateCubic expects the original
    // cubic.
    splitIntegral = IntegrateCubic(segments[0], splitTime);
    DoubleIntegrateCubicInPlace(segments[0]);
    DoubleIntegrateCubicInPlace(segments[1]);
}

float PolynomialCurve::EvaluateIntegral(float x) const
{
    // For a constant 2 split at 0.5, x = 0.8 gives m = 0.5 and v = 0.3, so 0.5 * 2 + 0.3 * 2 =
    // 1.6.
    const float m = std::min(x, splitTime);
    const float v = std::max(x - splitTime, 0.0f);
    return m * EvaluateCubic(segments[0], m) + v * EvaluateCubic(segments[1], v);
}

float PolynomialCurve::EvaluateDoubleIntegral(float x) const
{
    // Beyond the split the double integral goes on with the slope reached
    // there (the integral of segment 0 up to the split).
    const float m = std::min(x, splitTime);
    const float v = std::max(x - splitTime, 0.0f);
    // The same constant curve has d = 1 here and splitIntegral = 1: 0.25 + 0.3 + 0.09 = 0.64.
    return m * m * EvaluateCubic(segments[0], m) + v * splitIntegral +
           v * v * EvaluateCubic(segments[1], v);
}

void PolynomialCurve::GetIntegralRange(float& low, float& high) const
{
    low = 0.0f;
    high = 0.0f;
    TakeInIntegralExtremes(*this, segments[0], 0.0f, splitTime, low, high);
    TakeInIntegralExtremes(*this, segments[1], splitTime, 1.0f, low, high);
}

void PolynomialCurve::GetDoubleIntegralRange(float& low, float& high) const
{
    SampleDoubleIntegralRange(*this, low, high);
}

// --- SegmentedPolynomialCurve ------------------------------------------------

bool SegmentedPolynomialCurve::IsBuildable(const AnimationCurve& curve)
{
    const int n = curve.GetKeyCount();
    if (n == 0)
        return true;
    // n keys make n - 1 pieces, plus a constant one if the first key is not at 0 or the last not
    // at 1: keys at 0.2, 0.5 and 0.8 need 3 - 0 + 1 = 4. These exact comparisons must match those
    // in Build, which relies on them to stay inside the arrays.
    const int needed =
        n - (curve.GetKey(0).time == 0.0f ? 1 : 0) + (curve.GetKey(n - 1).time != 1.0f ? 1 : 0);
    return needed < kMaxSegments + 1;
}

bool SegmentedPolynomialCurve::Build(const AnimationCurve& curve, float scalar)
{
    *this = SegmentedPolynomialCurve();
    // The object is already reset here, so a refusal leaves a default curve, not the previous one.
    if (!IsBuildable(curve))
        return false;
    const int n = curve.GetKeyCount();
    if (n == 1)
        segments[0].d = curve.GetKey(0).value * scalar;
    if (n < 2)
        return true;

    int count = 0;
    const Keyframe& first = curve.GetKey(0);
    if (first.time != 0.0f)
    {
        segments[count] = ConstantCubic(first.value);
        segmentEnd[count++] = first.time;
    }
    for (int i = 0; i + 1 < n; ++i)
    {
        segments[count] = curve.CalculateCubicCoefficients(i, i + 1);
        segmentEnd[count++] = curve.GetKey(i + 1).time;
    }
    const Keyframe& last = curve.GetKey(n - 1);
    if (last.time != 1.0f)
    {
        segments[count] = ConstantCubic(last.value);
        segmentEnd[count++] = kLastSegmentEnd;
    }
    segmentEnd[count - 1] = kLastSegmentEnd;
    segmentCount = count;
    for (int i = 0; i < count; ++i)
        segments[i] = ScaledCubic(segments[i], scalar);
    return true;
}

// Reads the original coefficients, so both integrating methods call it before rewriting them. Each
// entry sums the pieces before it, so the last piece's own integral is not needed.
void SegmentedPolynomialCurve::ComputeIntegralsAtStart()
{
    integralAtStart[0] = 0.0f;
    for (int i = 0; i + 1 < segmentCount; ++i)
    {
        const float length = segmentEnd[i] - SegmentStart(i);
        integralAtStart[i + 1] = integralAtStart[i] + IntegrateCubic(segments[i], length);
    }
}

void SegmentedPolynomialCurve::Integrate()
{
    ComputeIntegralsAtStart();
    for (int i = 0; i < segmentCount; ++i)
        IntegrateCubicInPlace(segments[i]);
}

void SegmentedPolynomialCurve::DoubleIntegrate()
{
    ComputeIntegralsAtStart();
    for (int i = 0; i < segmentCount; ++i)
        DoubleIntegrateCubicInPlace(segments[i]);
    // The segments must already be transformed for the squared term below; length *
    // integralAtStart carries on the slope reached before the piece.
    doubleIntegralAtStart[0] = 0.0f;
    for (int i = 0; i + 1 < segmentCount; ++i)
    {
        const float length = std::max(segmentEnd[i] - SegmentStart(i), 0.0f);
        doubleIntegralAtStart[i + 1] = doubleIntegralAtStart[i] + length * integralAtStart[i] +
                                       length * length * EvaluateCubic(segments[i], length);
    }
}

int SegmentedPolynomialCurve::FindSegment(float x) const
{
    for (int i = 0; i < segmentCount; ++i)
    {
        // The first match wins, so an x on a boundary belongs to the earlier piece.
        if (x <= segmentEnd[i])
            return i;
    }
    return -1;
}

float SegmentedPolynomialCurve::EvaluateIntegral(float x) const
{
    const int i = FindSegment(x);
    if (i < 0)
        return 1.0f;
    const float u = x - SegmentStart(i);
    return integralAtStart[i] + u * EvaluateCubic(segments[i], u);
}

float SegmentedPolynomialCurve::EvaluateDoubleIntegral(float x) const
{
    const int i = FindSegment(x);
    if (i < 0)
        return 1.0f;
    const float u = x - SegmentStart(i);
    return doubleIntegralAtStart[i] + u * integralAtStart[i] +
           u * u * EvaluateCubic(segments[i], u);
}

void SegmentedPolynomialCurve::GetIntegralRange(float& low, float& high) const
{
    low = 0.0f;
    high = 0.0f;
    for (int i = 0; i < segmentCount; ++i)
        TakeInIntegralExtremes(*this, segments[i], SegmentStart(i), segmentEnd[i], low, high);
}

void SegmentedPolynomialCurve::GetDoubleIntegralRange(float& low, float& high) const
{
    SampleDoubleIntegralRange(*this, low, high);
}

// --- SolveCubic --------------------------------------------------------------

int SolveCubic(double a, double b, double c, double d, double roots[3])
{
    // A leading coefficient near zero would blow up the divisions below, so the equation drops to
    // a quadratic, then to a linear one. Roots come unsorted, and if no x term is left the count
    // is 0.
    if (std::fabs(a) < 1e-4)
    {
        if (std::fabs(b) < 1e-5)
        {
            if (std::fabs(c) > 1e-5)
            {
                roots[0] = -d / c;
                return 1;
            }
            return 0;
        }
        const double discriminant = c * c - 4.0 * b * d;
        if (discriminant < 0.0)
            return 0;
        const double root = std::sqrt(discriminant);
        roots[0] = (root - c) / (2.0 * b);
        roots[1] = (-root - c) / (2.0 * b);
        return 2;
    }

    // Cardano: with x = y - f the cubic becomes y^3 + 3 g y + 2 e = 0.
    const double f = b / (3.0 * a);
    const double g = c / (3.0 * a) - f * f;
    const double h = g * g * g;
    const double e = d / (2.0 * a) + f * f * f - c * f / (2.0 * a);
    const double discriminant = h + e * e;
    double x0;
    if (discriminant >= 0.0)
    {
        const double k = std::cbrt(std::sqrt(discriminant) - e);
        // k = 0 only when g = 0 too: the depressed cubic is y^3 = 0.
        x0 = k != 0.0 ? k - f - g / k : -f;
    }
    else
    {
        // Three real roots; rounding may carry -e / m just past +-1.
        const double m = std::sqrt(-h);
        // For x^3 - x = 0, f = 0, g = -1/3 and e = 0: theta is pi/2, k - g / k is about 1.155, and
        // times cos(pi/6) that gives x0 = 1.
        const double theta = std::acos(std::clamp(-e / m, -1.0, 1.0));
        const double k = std::cbrt(m);
        x0 = (k - g / k) * std::cos(theta / 3.0) - f;
    }
    roots[0] = x0;

    // Dividing x - x0 out leaves a x^2 + (a x0 + b) x + (a x0^2 + b x0 + c).
    const double qb = a * x0 + b;
    const double qc = a * x0 * x0 + b * x0 + c;
    // In that example x^2 + x remains, with roots 0 and -1. A negative value leaves x0 as the only
    // real root.
    const double quadratic = qb * qb - 4.0 * a * qc;
    if (quadratic < 0.0)
        return 1;
    const double root = std::sqrt(quadratic);
    roots[1] = (-qb + root) / (2.0 * a);
    roots[2] = (-qb - root) / (2.0 * a);
    return 3;
}
