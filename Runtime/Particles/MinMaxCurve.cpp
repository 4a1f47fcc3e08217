/*
 * Holds an upper and a lower curve under one scalar and answers for their values, integrals and
 * ranges. The curves, scalar and state are what is stored; the polynomial forms are derived from
 * them with the scalar built in, so they have to be rebuilt after a change, as reading and
 * RepairStoredState do. Integral ranges use these forms while polynomialValid is set and otherwise
 * build segmented forms for the call.
 */
#include "Runtime/Particles/MinMaxCurve.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Core/Transfer/TransferMath.h"
#include "Runtime/Particles/ParticleTransfer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace
{
// Extends a range that the caller has already seeded. A NaN value loses both comparisons and
// leaves the range as it was.
void TakeInCurveValue(float value, float& low, float& high)
{
    low = std::min(low, value);
    high = std::max(high, value);
}

// Every value a curve takes over its keys' span: the first key, each
// segment's end key and the turning points inside each segment (the roots of
// the derivative 3a t^2 + 2b t + c).
void TakeInCurveRange(const AnimationCurve& curve, float& low, float& high)
{
    const int n = curve.GetKeyCount();
    if (n == 0)
        return;
    TakeInCurveValue(curve.GetKey(0).value, low, high);
    for (int i = 0; i + 1 < n; ++i)
    {
        const Keyframe& left = curve.GetKey(i);
        const Keyframe& right = curve.GetKey(i + 1);
        const CurveCubicCoefficients s = curve.CalculateCubicCoefficients(i, i + 1);
        const float qa = 3.0f * s.a;
        const float qb = 2.0f * s.b;
        float turns[2];
        int turnCount = 0;
        // With almost no cubic part, dividing by 2 * qa would blow up, so the linear derivative is
        // solved. If qb is tiny too, the segment's ends are enough.
        if (std::fabs(qa) < 1e-5f)
        {
            if (std::fabs(qb) > 1e-5f)
                turns[turnCount++] = -s.c / qb;
        }
        else
        {
            // With qa = 16, qb = -16 and s.c = 3 this is 64, and the turns lie at 0.75 and 0.25. A
            // negative value means the segment has no turning point.
            const float discriminant = qb * qb - 4.0f * qa * s.c;
            if (discriminant >= 0.0f)
            {
                const float root = std::sqrt(discriminant);
                turns[turnCount++] = (-qb + root) / (2.0f * qa);
                turns[turnCount++] = (-qb - root) / (2.0f * qa);
            }
        }
        for (int k = 0; k < turnCount; ++k)
        {
            const float t = turns[k];
            // Roots count from the left key's time; those outside the segment belong to no part of
            // the curve.
            if (t >= 0.0f && left.time + t < right.time)
                TakeInCurveValue(EvaluateCubic(s, t), low, high);
        }
        // The segment ends at the next key's value, also when it steps there.
        TakeInCurveValue(right.value, low, high);
    }
}

// Integrates copies of both forms once (or twice) and takes in the ranges of both.
template <class Form>
void IntegratedRangeOfForms(Form upper, Form lower, bool twice, float& low, float& high)
{
    // Overwrites low and high instead of extending them, and counts the lower form whatever the
    // curve's state.
    float upperLow, upperHigh, lowerLow, lowerHigh;
    if (twice)
    {
        upper.DoubleIntegrate();
        lower.DoubleIntegrate();
        upper.GetDoubleIntegralRange(upperLow, upperHigh);
        lower.GetDoubleIntegralRange(lowerLow, lowerHigh);
    }
    else
    {
        upper.Integrate();
        lower.Integrate();
        upper.GetIntegralRange(upperLow, upperHigh);
        lower.GetIntegralRange(lowerLow, lowerHigh);
    }
    low = std::min(upperLow, lowerLow);
    high = std::max(upperHigh, lowerHigh);
}
} // namespace

void InitConstantCurve(AnimationCurve& curve, PolynomialCurve& form, float value)
{
    const Keyframe keys[2] = {Keyframe(0.0f, value), Keyframe(1.0f, value)};
    curve.AssignKeys(keys, 2);
    form.Build(curve, 1.0f);
}

MinMaxCurve::MinMaxCurve()
{
    InitConstantCurve(maxCurve, maxPolynomial, 1.0f);
    InitConstantCurve(minCurve, minPolynomial, 0.0f);
}

template <class TransferFunction> void MinMaxCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(scalar, "scalar");
    transfer.Transfer(maxCurve, "maxCurve");
    transfer.Transfer(minCurve, "minCurve");
    transfer.Transfer(minMaxState, "minMaxState");
    transfer.Align();
    // The polynomials are not stored, so reading has to derive them again from the values just
    // read.
    if constexpr (TransferFunction::IsReading())
        BuildPolynomials();
}

ORVIX_INSTANTIATE_PARTICLE_TRANSFER(MinMaxCurve)

bool MinMaxCurve::BuildPolynomials()
{
    // If the upper build fails, the lower one is not attempted and keeps its old content, so both
    // forms are usable only while polynomialValid is true.
    polynomialValid =
        maxPolynomial.Build(maxCurve, scalar) && minPolynomial.Build(LowerCurve(), scalar);
    return polynomialValid;
}

bool MinMaxCurve::HasPolynomialCurveForm() const
{
    // Asks about the segmented form and neither reads nor changes polynomialValid.
    return SegmentedPolynomialCurve::IsBuildable(maxCurve) &&
           SegmentedPolynomialCurve::IsBuildable(LowerCurve());
}

bool MinMaxCurve::BuildSegmentedCurves(SegmentedPolynomialCurve& upper,
                                       SegmentedPolynomialCurve& lower) const
{
    // Two separate statements, so the lower curve is built even when the upper one fails.
    const bool upperBuilt = upper.Build(maxCurve, scalar);
    const bool lowerBuilt = lower.Build(LowerCurve(), scalar);
    return upperBuilt && lowerBuilt;
}

// With a scalar of -2, a curve range of 0.25 to 0.75 comes back as low -0.5 and high -1.5, so
// callers must allow for low above high.
void MinMaxCurve::GetRange(float& low, float& high) const
{
    low = std::numeric_limits<float>::infinity();
    high = -std::numeric_limits<float>::infinity();
    TakeInCurveRange(maxCurve, low, high);
    if (minMaxState == kMinMaxCurveTwoCurves || minMaxState == kMinMaxCurveTwoScalars)
        TakeInCurveRange(minCurve, low, high);
    // Not swapped for a negative scalar.
    low *= scalar;
    high *= scalar;
}

// Needs polynomialValid, which is not checked here. The stored forms stay unintegrated, since the
// work is done on the caller's copies.
void MinMaxCurve::IntegratePolynomials(PolynomialCurve& upper, PolynomialCurve& lower) const
{
    upper = maxPolynomial;
    lower = minPolynomial;
    upper.Integrate();
    lower.Integrate();
}

void MinMaxCurve::DoubleIntegratePolynomials(PolynomialCurve& upper, PolynomialCurve& lower) const
{
    upper = maxPolynomial;
    lower = minPolynomial;
    upper.DoubleIntegrate();
    lower.DoubleIntegrate();
}

void MinMaxCurve::IntegrateSegmented(SegmentedPolynomialCurve& upper,
                                     SegmentedPolynomialCurve& lower)
{
    upper.Integrate();
    lower.Integrate();
}

void MinMaxCurve::DoubleIntegrateSegmented(SegmentedPolynomialCurve& upper,
                                           SegmentedPolynomialCurve& lower)
{
    upper.DoubleIntegrate();
    lower.DoubleIntegrate();
}

void MinMaxCurve::GetIntegratedRange(float& low, float& high) const
{
    GetRangeOfIntegral(false, low, high);
}

void MinMaxCurve::GetDoubleIntegratedRange(float& low, float& high) const
{
    GetRangeOfIntegral(true, low, high);
}

void MinMaxCurve::GetRangeOfIntegral(bool twice, float& low, float& high) const
{
    if (polynomialValid)
    {
        IntegratedRangeOfForms(maxPolynomial, minPolynomial, twice, low, high);
        return;
    }
    SegmentedPolynomialCurve upper, lower;
    BuildSegmentedCurves(upper, lower);
    IntegratedRangeOfForms(upper, lower, twice, low, high);
}

void MinMaxCurve::RepairStoredState(const char* moduleName)
{
    if (minMaxState >= kMinMaxCurveScalar && minMaxState <= kMinMaxCurveTwoScalars)
        return;
    // Formatted before the state is overwritten, so the message shows the bad value.
    const std::string message =
        FormatString("%s: a stored curve state of %d is not 0 to 3; it is read as a constant",
                     moduleName, int(minMaxState));
    ReportLogMessageOnce(message.c_str(), kLogModeError, 0);
    minMaxState = kMinMaxCurveScalar;
    // The lower form was built under the old state, so both are derived again.
    BuildPolynomials();
}
