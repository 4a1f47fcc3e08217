// The polynomial forms of the particle curves: which curves fit them, how
// they split, and their closed-form integrals and double integrals against
// an outside quadrature of the keyed curve; the cubic solver against an
// outside polynomial root finder.
#include "Runtime/Particles/MinMaxCurve.h"

#include "ParticleCurveTestSupport.h"
#include "tests/Runtime/Particles/CurveQuadrature.h"

#include <gtest/gtest.h>
#include <unsupported/Eigen/Polynomials>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();

struct CurveCase
{
    std::string name;
    AnimationCurve curve;
    float scalar;
    bool polynomial; // also fits the two-segment form
};

// The table the integrals and the solver are checked over.
std::vector<CurveCase> CurveTable()
{
    return {
        {"flat", MakeCurve({Key(0.0f, 1.0f), Key(1.0f, 1.0f)}), 2.0f, true},
        {"rising", MakeCurve({Key(0.0f, 0.0f, 0.0f, 2.0f), Key(1.0f, 1.0f, 0.5f, 0.0f)}), 1.5f,
         true},
        {"three keys",
         MakeCurve({Key(0.0f, 1.0f, 0.0f, -4.0f), Key(0.3f, -2.0f, 1.0f, 1.0f),
                    Key(1.0f, 0.5f, 3.0f, 0.0f)}),
         1.0f, true},
        {"step key",
         MakeCurve({Key(0.0f, 1.0f, 0.0f, kInfinity), Key(0.5f, 3.0f, 0.0f, -2.0f),
                    Key(1.0f, -1.0f, 1.0f, 0.0f)}),
         0.5f, true},
        // Constant slope: the leading coefficient is (almost) zero.
        {"line", MakeCurve({Key(0.0f, -1.0f, 3.0f, 3.0f), Key(1.0f, 2.0f, 3.0f, 3.0f)}), 1.0f,
         true},
        {"inner keys", MakeCurve({Key(0.2f, 2.0f, 0.0f, 1.0f), Key(0.8f, -1.0f, -1.0f, 0.0f)}),
         1.0f, false},
        {"six keys",
         MakeCurve({Key(0.0f, 0.0f, 0.0f, 5.0f), Key(0.1f, 0.5f), Key(0.35f, -0.5f),
                    Key(0.5f, 0.25f, 2.0f, 2.0f), Key(0.7f, 1.0f), Key(0.9f, 0.0f)}),
         -2.0f, false},
    };
}

double QuadratureIntegral(const CurveCase& c, double x)
{
    return CurveQuadrature::IntegralBetween(c.curve, c.scalar, 0.0, x);
}

// The integral from `from` to x.
double QuadratureIntegralBetween(const CurveCase& c, double from, double x)
{
    return CurveQuadrature::IntegralBetween(c.curve, c.scalar, from, x);
}

double QuadratureDoubleIntegral(const CurveCase& c, double x)
{
    return CurveQuadrature::DoubleIntegral(c.curve, c.scalar, x);
}

const float kSamplePoints[] = {0.1f, 0.25f, 0.3f, 0.45f, 0.5f, 0.77f, 0.95f, 1.0f};

// Real roots of the polynomial with coefficients lowest first, by the
// companion-matrix solver; none for a constant.
std::vector<double> OutsideRoots(std::vector<double> coefficients)
{
    while (coefficients.size() > 1 && coefficients.back() == 0.0)
        coefficients.pop_back();
    std::vector<double> roots;
    if (coefficients.size() < 2)
        return roots;
    Eigen::VectorXd vector(Eigen::Index(coefficients.size()));
    for (std::size_t i = 0; i < coefficients.size(); ++i)
        vector[Eigen::Index(i)] = coefficients[i];
    Eigen::PolynomialSolver<double, Eigen::Dynamic> solver;
    solver.compute(vector);
    solver.realRoots(roots, 1e-7);
    return roots;
}

bool HasRootNear(const std::vector<double>& roots, double value, double tolerance)
{
    return std::any_of(roots.begin(), roots.end(),
                       [&](double r) { return std::fabs(r - value) <= tolerance; });
}

// Every root found is a root of the outside solver, and every outside root
// of moderate size is found. Below |a| = 1e-4 the solver drops the cubic
// term, whose extra root lies far out (about -b / a).
void ExpectSameRoots(double a, double b, double c, double d)
{
    SCOPED_TRACE(::testing::Message() << "cubic " << a << " " << b << " " << c << " " << d);
    double roots[3];
    const int count = SolveCubic(a, b, c, d, roots);
    const std::vector<double> expected = OutsideRoots({d, c, b, a});
    const std::vector<double> found(roots, roots + count);
    for (double root : found)
        EXPECT_TRUE(HasRootNear(expected, root, 1e-6)) << "extra root " << root;
    for (double root : expected)
    {
        if (std::fabs(root) <= 100.0)
        {
            EXPECT_TRUE(HasRootNear(found, root, 1e-6)) << "missed root " << root;
        }
    }
}
} // namespace

TEST(PolynomialCurve, BuildabilityAndSplit)
{
    PolynomialCurve form;
    const AnimationCurve three = MakeCurve({Key(0.0f, 0.0f), Key(0.3f, 1.0f), Key(1.0f, 0.0f)});
    ASSERT_TRUE(form.Build(three, 1.0f));
    EXPECT_FLOAT_EQ(form.splitTime, 0.3f);
    EXPECT_FLOAT_EQ(form.Evaluate(0.3f), 1.0f);
    EXPECT_NEAR(form.Evaluate(0.65f), const_cast<AnimationCurve&>(three).Evaluate(0.65f), 1e-6f);

    // Key times within 1e-4 of the ends still fit; a fourth key never does.
    EXPECT_TRUE(
        PolynomialCurve::IsBuildable(MakeCurve({Key(0.00005f, 1.0f), Key(0.99995f, 2.0f)})));
    EXPECT_FALSE(PolynomialCurve::IsBuildable(MakeCurve({Key(0.0002f, 1.0f), Key(1.0f, 2.0f)})));
    EXPECT_FALSE(PolynomialCurve::IsBuildable(MakeCurve({Key(0.0f, 1.0f), Key(0.9f, 2.0f)})));
    const AnimationCurve four =
        MakeCurve({Key(0.0f, 0.0f), Key(0.3f, 1.0f), Key(0.6f, 0.0f), Key(1.0f, 1.0f)});
    EXPECT_FALSE(PolynomialCurve::IsBuildable(four));

    // An unbuildable curve leaves the form as it was.
    const PolynomialCurve before = form;
    EXPECT_FALSE(form.Build(four, 1.0f));
    EXPECT_EQ(form.splitTime, before.splitTime);
    EXPECT_EQ(form.segments[1].d, before.segments[1].d);

    // One key: a constant in both segments, scaled; no keys: zero.
    ASSERT_TRUE(form.Build(MakeCurve({Key(0.4f, 3.0f)}), 2.0f));
    EXPECT_EQ(form.Evaluate(0.1f), 6.0f);
    EXPECT_EQ(form.Evaluate(1.7f), 6.0f);
    ASSERT_TRUE(form.Build(AnimationCurve(), 2.0f));
    EXPECT_EQ(form.Evaluate(0.5f), 0.0f);
}

TEST(PolynomialCurve, MinMaxCurveFallsBackToTheKeyedCurveBeyondThreeKeys)
{
    MinMaxCurve value;
    value.minMaxState = kMinMaxCurveCurve;
    value.scalar = 2.0f;
    const Keyframe keys[4] = {Key(0.0f, 0.0f), Key(0.3f, 1.0f), Key(0.6f, 0.0f), Key(1.0f, 1.0f)};
    value.maxCurve.AssignKeys(keys, 4);
    EXPECT_FALSE(value.BuildPolynomials());
    EXPECT_FALSE(value.polynomialValid);
    EXPECT_FLOAT_EQ(value.Evaluate(0.3f, 0.7f), 2.0f);
    EXPECT_FLOAT_EQ(value.Evaluate(0.45f, 0.0f), 2.0f * value.maxCurve.Evaluate(0.45f));
}

TEST(SegmentedPolynomialCurve, LeadAndTailSegments)
{
    SegmentedPolynomialCurve form;
    const AnimationCurve inner = MakeCurve({Key(0.2f, 2.0f), Key(0.8f, 4.0f)});
    ASSERT_TRUE(form.Build(inner, 1.0f));
    ASSERT_EQ(form.segmentCount, 3);
    EXPECT_FLOAT_EQ(form.segmentEnd[0], 0.2f);
    EXPECT_FLOAT_EQ(form.segmentEnd[1], 0.8f);
    EXPECT_FLOAT_EQ(form.segmentEnd[2], 1.01f);
    EXPECT_EQ(form.segments[0].d, 2.0f); // constant lead
    EXPECT_EQ(form.segments[0].a, 0.0f);
    EXPECT_EQ(form.segments[2].d, 4.0f); // constant tail
    EXPECT_EQ(form.segments[2].c, 0.0f);

    // Keys at both ends: one segment per key pair, the last ending at 1.01.
    ASSERT_TRUE(form.Build(MakeCurve({Key(0.0f, 0.0f), Key(0.5f, 1.0f), Key(1.0f, 0.0f)}), 1.0f));
    EXPECT_EQ(form.segmentCount, 2);
    EXPECT_FLOAT_EQ(form.segmentEnd[1], 1.01f);

    // Eight segments fit, nine do not.
    AnimationCurve curve;
    for (int i = 0; i < 8; ++i)
        curve.AddKey(Key(0.1f * float(i), float(i)));
    EXPECT_TRUE(SegmentedPolynomialCurve::IsBuildable(curve)); // 7 pairs and a tail after 0.7
    curve.AddKey(Key(0.95f, 1.0f));
    EXPECT_FALSE(SegmentedPolynomialCurve::IsBuildable(curve));
    EXPECT_FALSE(form.Build(curve, 1.0f));
    EXPECT_EQ(form.segmentCount, 1);
    EXPECT_TRUE(SegmentedPolynomialCurve::IsBuildable(AnimationCurve()));
}

TEST(PolynomialForms, ConstantTwoIntegratesToOneAndAQuarterAtOneHalf)
{
    MinMaxCurve value;
    value.minMaxState = kMinMaxCurveCurve;
    value.scalar = 2.0f;
    ASSERT_TRUE(value.BuildPolynomials());

    PolynomialCurve upper, lower;
    value.IntegratePolynomials(upper, lower);
    EXPECT_FLOAT_EQ(upper.EvaluateIntegral(0.5f), 1.0f);
    value.DoubleIntegratePolynomials(upper, lower);
    EXPECT_FLOAT_EQ(upper.EvaluateDoubleIntegral(0.5f), 0.25f);

    SegmentedPolynomialCurve segmentedUpper, segmentedLower;
    ASSERT_TRUE(value.BuildSegmentedCurves(segmentedUpper, segmentedLower));
    MinMaxCurve::IntegrateSegmented(segmentedUpper, segmentedLower);
    EXPECT_FLOAT_EQ(segmentedUpper.EvaluateIntegral(0.5f), 1.0f);
    EXPECT_EQ(segmentedUpper.EvaluateIntegral(1.5f), 1.0f); // past the last end
    ASSERT_TRUE(value.BuildSegmentedCurves(segmentedUpper, segmentedLower));
    MinMaxCurve::DoubleIntegrateSegmented(segmentedUpper, segmentedLower);
    EXPECT_FLOAT_EQ(segmentedUpper.EvaluateDoubleIntegral(0.5f), 0.25f);
}

TEST(PolynomialForms, IntegralsAgreeWithQuadrature)
{
    for (const CurveCase& c : CurveTable())
    {
        SCOPED_TRACE(c.name);
        SegmentedPolynomialCurve once, twice;
        ASSERT_TRUE(once.Build(c.curve, c.scalar));
        twice = once;
        once.Integrate();
        twice.DoubleIntegrate();

        PolynomialCurve polyOnce, polyTwice;
        ASSERT_EQ(polyOnce.Build(c.curve, c.scalar), c.polynomial);
        polyTwice = polyOnce;
        polyOnce.Integrate();
        polyTwice.DoubleIntegrate();

        for (float x : kSamplePoints)
        {
            SCOPED_TRACE(::testing::Message() << "x = " << x);
            const double integral = QuadratureIntegral(c, x);
            const double doubleIntegral = QuadratureDoubleIntegral(c, x);
            EXPECT_NEAR(once.EvaluateIntegral(x), integral, 1e-5);
            EXPECT_NEAR(twice.EvaluateDoubleIntegral(x), doubleIntegral, 1e-5);
            if (c.polynomial)
            {
                EXPECT_NEAR(polyOnce.EvaluateIntegral(x), integral, 1e-5);
                EXPECT_NEAR(polyTwice.EvaluateDoubleIntegral(x), doubleIntegral, 1e-5);
            }
        }
    }
}

TEST(PolynomialForms, IntegralRangesHoldEveryValueOverTheCycle)
{
    for (const CurveCase& c : CurveTable())
    {
        SCOPED_TRACE(c.name);
        MinMaxCurve value;
        value.minMaxState = kMinMaxCurveCurve;
        value.scalar = c.scalar;
        value.maxCurve = c.curve;
        EXPECT_EQ(value.BuildPolynomials(), c.polynomial);

        float low, high;
        value.GetIntegratedRange(low, high);
        double sampledLow = 0.0, sampledHigh = 0.0, integral = 0.0;
        for (int i = 1; i <= 200; ++i)
        {
            // Carried on from the last sample: integrating from 0 at every
            // sample took seconds in this unoptimised code.
            integral += QuadratureIntegralBetween(c, (i - 1) / 200.0, i / 200.0);
            sampledLow = std::min(sampledLow, integral);
            sampledHigh = std::max(sampledHigh, integral);
        }
        // The closed form finds the extremes themselves, which samples only approach.
        EXPECT_LE(low, sampledLow + 1e-5);
        EXPECT_GE(high, sampledHigh - 1e-5);
        EXPECT_NEAR(low, sampledLow, 1e-3);
        EXPECT_NEAR(high, sampledHigh, 1e-3);

        value.GetDoubleIntegratedRange(low, high);
        double doubleLow = 0.0, doubleHigh = 0.0;
        for (int i = 1; i <= 20; ++i)
        {
            const double doubleIntegral = QuadratureDoubleIntegral(c, 0.05 * i);
            doubleLow = std::min(doubleLow, doubleIntegral);
            doubleHigh = std::max(doubleHigh, doubleIntegral);
        }
        EXPECT_NEAR(low, doubleLow, 1e-4);
        EXPECT_NEAR(high, doubleHigh, 1e-4);
    }
}

TEST(SolveCubic, AgreesWithACompanionMatrixSolver)
{
    // The segment cubics of the table: among them a step (a constant) and a
    // line whose leading coefficient is rounding noise.
    for (const CurveCase& c : CurveTable())
    {
        SCOPED_TRACE(c.name);
        for (int i = 0; i + 1 < c.curve.GetKeyCount(); ++i)
        {
            const CurveCubicCoefficients s = c.curve.CalculateCubicCoefficients(i, i + 1);
            ExpectSameRoots(s.a, s.b, s.c, s.d);
        }
    }
    const struct
    {
        double a, b, c, d;
    } cubics[] = {
        {1.0, -6.0, 11.0, -6.0},                         // 1, 2, 3
        {2.0, -3.0, -3.0, 2.0},                          // -1, 0.5, 2
        {1.0, 0.0, 0.0, -8.0},                           // 2 and a complex pair
        {-0.5, 0.2, 1.0, 0.1},   {1e-9, 1.0, -3.0, 2.0}, // nearly a quadratic: 1, 2
        {0.0, 1.0, 0.0, 1.0},                            // no real root
        {0.0, 0.0, 2.0, -1.0},                           // a line: 0.5
        {1.0, 0.0, 0.0, 0.0},                            // x^3: 0
        {3.0, 0.0, -1e-3, 0.0},
    };
    for (const auto& cubic : cubics)
        ExpectSameRoots(cubic.a, cubic.b, cubic.c, cubic.d);

    double roots[3];
    EXPECT_EQ(SolveCubic(0.0, 0.0, 0.0, 1.0, roots), 0);
    EXPECT_EQ(SolveCubic(1.0, 0.0, 0.0, 0.0, roots), 3);
    EXPECT_EQ(roots[0], 0.0);
}
