// Evaluation of the particle value curves and gradients in each of their
// states, their value ranges, and the speed mapping.
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/MinMaxGradient.h"

#include "ParticleCurveTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
Gradient TwoKeyGradient(ColorRGBA32 from, ColorRGBA32 to)
{
    Gradient g;
    g.m_Keys[0] = from;
    g.m_Keys[1] = to;
    return g;
}
} // namespace

TEST(MinMaxCurve, DefaultIsTheConstantOne)
{
    MinMaxCurve value;
    EXPECT_EQ(value.minMaxState, kMinMaxCurveScalar);
    EXPECT_FALSE(value.polynomialValid);
    for (float x : {-1.0f, 0.0f, 0.5f, 1.0f, 3.0f})
        EXPECT_EQ(value.Evaluate(x, 0.3f), 1.0f);
    float low, high;
    value.GetRange(low, high);
    EXPECT_EQ(low, 1.0f);
    EXPECT_EQ(high, 1.0f);
    // The forms are built from the two constant curves with scalar 1.
    EXPECT_EQ(value.maxPolynomial.Evaluate(0.5f), 1.0f);
    EXPECT_EQ(value.minPolynomial.Evaluate(0.5f), 0.0f);
    EXPECT_EQ(value.minCurve.Evaluate(0.5f), 0.0f);
}

TEST(MinMaxCurve, EachStateMixesItsBoundsByTheRandomFactor)
{
    MinMaxCurve constants;
    constants.minMaxState = kMinMaxCurveTwoScalars;
    constants.scalar = 0.5f;
    SetKeys(constants.minCurve, {Key(0.0f, 2.0f), Key(1.0f, 7.0f)});
    SetKeys(constants.maxCurve, {Key(0.0f, 4.0f), Key(1.0f, 9.0f)});
    constants.BuildPolynomials();
    EXPECT_EQ(constants.Evaluate(0.8f, 0.0f), 1.0f);
    EXPECT_EQ(constants.Evaluate(0.8f, 0.5f), 1.5f);
    EXPECT_EQ(constants.Evaluate(0.8f, 1.0f), 2.0f);

    // Two curves, with and without their polynomial forms, agree.
    MinMaxCurve curves;
    curves.minMaxState = kMinMaxCurveTwoCurves;
    curves.scalar = 2.0f;
    SetKeys(curves.minCurve, {Key(0.0f, 0.0f), Key(1.0f, 1.0f, 1.0f, 1.0f)});
    SetKeys(curves.maxCurve, {Key(0.0f, 1.0f, 0.0f, -1.0f), Key(0.5f, 3.0f), Key(1.0f, 2.0f)});
    ASSERT_TRUE(curves.BuildPolynomials());
    for (float x : {0.0f, 0.2f, 0.5f, 0.9f})
    {
        for (float r : {0.0f, 0.25f, 1.0f})
        {
            const float withForms = curves.Evaluate(x, r);
            curves.polynomialValid = false;
            const float keyed = curves.Evaluate(x, r);
            curves.polynomialValid = true;
            EXPECT_NEAR(withForms, keyed, 1e-5f) << x << " " << r;
        }
    }
    EXPECT_NEAR(curves.Evaluate(0.5f, 1.0f), 6.0f, 1e-5f);

    // One curve: the random factor has no effect.
    MinMaxCurve curve;
    curve.minMaxState = kMinMaxCurveCurve;
    curve.scalar = 3.0f;
    SetKeys(curve.maxCurve, {Key(0.0f, 0.0f, 1.0f, 1.0f), Key(1.0f, 1.0f, 1.0f, 1.0f)});
    ASSERT_TRUE(curve.BuildPolynomials());
    EXPECT_NEAR(curve.Evaluate(0.5f, 0.0f), 1.5f, 1e-6f);
    EXPECT_NEAR(curve.Evaluate(0.5f, 1.0f), 1.5f, 1e-6f);
    // x is not clamped: past the split at 1 the two-key form runs its copy
    // of segment 0 again, where the keyed curve holds its last value.
    EXPECT_NEAR(curve.Evaluate(1.25f, 0.5f), 0.75f, 1e-6f);
    curve.polynomialValid = false;
    EXPECT_EQ(curve.Evaluate(1.25f, 0.5f), 3.0f);

    // Bad stored states give the scalar; two-constant curves without keys give 0.
    MinMaxCurve odd;
    odd.minMaxState = 9;
    EXPECT_EQ(odd.Evaluate(0.5f, 0.5f), 1.0f);
    odd.minMaxState = kMinMaxCurveTwoScalars;
    odd.maxCurve = AnimationCurve();
    odd.minCurve = AnimationCurve();
    EXPECT_EQ(odd.Evaluate(0.5f, 0.5f), 0.0f);
}

TEST(MinMaxCurve, RangeIncludesTurningPointsInsideSegments)
{
    MinMaxCurve value;
    value.minMaxState = kMinMaxCurveCurve;
    value.scalar = 2.0f;
    // Rises steeply from 0, turns above 1 and comes back down to 1.
    SetKeys(value.maxCurve, {Key(0.0f, 0.0f, 0.0f, 6.0f), Key(1.0f, 1.0f, -2.0f, 0.0f)});
    float low, high;
    value.GetRange(low, high);
    float sampledHigh = 0.0f;
    for (int i = 0; i <= 1000; ++i)
        sampledHigh = std::max(sampledHigh, value.maxCurve.Evaluate(i / 1000.0f));
    EXPECT_EQ(low, 0.0f);
    EXPECT_GT(sampledHigh, 1.0f);
    EXPECT_NEAR(high, 2.0f * sampledHigh, 1e-4f);

    // The lower curve counts in states 2 and 3 only; a step's end key counts.
    SetKeys(value.maxCurve,
            {Key(0.0f, 1.0f, 0.0f, std::numeric_limits<float>::infinity()), Key(1.0f, 5.0f)});
    SetKeys(value.minCurve, {Key(0.0f, -3.0f), Key(1.0f, -3.0f)});
    value.GetRange(low, high);
    EXPECT_EQ(low, 2.0f);
    EXPECT_EQ(high, 10.0f);
    value.minMaxState = kMinMaxCurveTwoCurves;
    value.GetRange(low, high);
    EXPECT_EQ(low, -6.0f);
    // A negative scalar is applied without swapping the two.
    value.scalar = -1.0f;
    value.GetRange(low, high);
    EXPECT_EQ(low, 3.0f);
    EXPECT_EQ(high, -5.0f);
}

TEST(MinMaxCurve, SpeedScaleAndOffsetMapTheRangeOntoZeroToOne)
{
    float scale, offset;
    ComputeSpeedScaleOffset(2.0f, 6.0f, scale, offset);
    EXPECT_EQ(scale, 0.25f);
    EXPECT_EQ(offset, -0.5f);
    EXPECT_EQ(offset + scale * 2.0f, 0.0f);
    EXPECT_EQ(offset + scale * 6.0f, 1.0f);
}

TEST(MinMaxGradient, StatesAndThePackedMix)
{
    MinMaxGradient value;
    EXPECT_EQ(value.Evaluate(0, 0), ColorRGBA32(255, 255, 255, 255));

    value.minMaxState = kMinMaxGradientTwoColors;
    value.minColor = ColorRGBA32(0, 0, 0, 0);
    value.maxColor = ColorRGBA32(255, 255, 255, 255);
    EXPECT_EQ(value.Evaluate(0, 128), ColorRGBA32(127, 127, 127, 127));
    EXPECT_EQ(value.Evaluate(0, 0), ColorRGBA32(0, 0, 0, 0));
    // f stops at 255: the top colour is never reached.
    EXPECT_EQ(value.Evaluate(0, 255), ColorRGBA32(254, 254, 254, 254));

    value.maxGradient = TwoKeyGradient(ColorRGBA32(0, 0, 0, 0), ColorRGBA32(200, 100, 0, 255));
    value.minGradient = TwoKeyGradient(ColorRGBA32(100, 100, 100, 100), ColorRGBA32(0, 0, 0, 0));
    value.minMaxState = kMinMaxGradientGradient;
    EXPECT_EQ(value.Evaluate(65535, 77), ColorRGBA32(200, 100, 0, 255));
    EXPECT_EQ(value.Evaluate(32768, 77), value.maxGradient.Evaluate(32768));

    // Two gradients: each evaluated directly at tau, then mixed.
    value.minMaxState = kMinMaxGradientTwoGradients;
    const ColorRGBA32 mixed = value.Evaluate(0, 128);
    EXPECT_EQ(mixed, ColorRGBA32(50, 50, 50, 50));
    EXPECT_EQ(mixed, GradientColorAt(value, 0, 128));
    EXPECT_EQ(value.Evaluate(65535, 64), ColorRGBA32(50, 25, 0, 63));

    // The tables for the colour modules: the lower one only in state 3.
    GradientEvaluationTable upper{}, lower{};
    lower.m_Count = 99;
    value.BuildCompact(upper, lower);
    EXPECT_EQ(upper.m_Count, 2u);
    EXPECT_EQ(lower.m_Count, 2u);
    EXPECT_EQ(lower.m_Colors[0], ColorRGBA32(100, 100, 100, 100).GetWord());
    value.minMaxState = kMinMaxGradientGradient;
    lower.m_Count = 99;
    value.BuildCompact(upper, lower);
    EXPECT_EQ(lower.m_Count, 99u);

    value.minMaxState = -2;
    EXPECT_EQ(value.Evaluate(0, 0), value.maxColor);
}

TEST(MinMaxGradient, NormalizedTimeMapsOntoSixteenBits)
{
    const struct
    {
        float x;
        std::uint32_t tau;
    } cases[] = {{0.0f, 0u},     {-3.0f, 0u}, {0.5f, 32768u},     {1.0f, 65535u},
                 {1.5f, 65535u}, {1e-5f, 1u}, {std::nanf(""), 0u}};
    for (const auto& c : cases)
        EXPECT_EQ(GradientTimeFromNormalized(c.x), c.tau) << c.x;
}
