// The ease table against the published closed forms, written here over
// normalised time x = t / d independently of the kit's code.
#include "Platform/TweenKit/Ease.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using TweenKit::EaseShape;
using TweenKit::EaseType;
using TweenKit::EaseValue;

namespace
{
constexpr double kPi = 3.14159265358979323846;

double PowIn(double x, int n)
{
    return std::pow(x, n);
}
double PowOut(double x, int n)
{
    return 1.0 - std::pow(1.0 - x, n);
}
// Both halves meet at 0.5. For n = 2, x = 0.25 gives 2 * 0.0625 = 0.125 and x = 0.75 gives 1 -
// 0.25 / 2 = 0.875.
double PowInOut(double x, int n)
{
    return x < 0.5 ? std::pow(2.0, n - 1) * std::pow(x, n) : 1.0 - std::pow(2.0 - 2.0 * x, n) / 2.0;
}
// Four parabolas of the same steepness. As 7.5625 is 2.75 squared, the first reaches 1 at x = 1 /
// 2.75. The others dip to 0.75, 0.9375 and 0.984375 at their centres and touch 1 again at their
// ends, so the pieces join without a jump.
double BounceOut(double x)
{
    const double n = 7.5625;
    if (x < 1.0 / 2.75)
        return n * x * x;
    if (x < 2.0 / 2.75)
        return n * (x - 1.5 / 2.75) * (x - 1.5 / 2.75) + 0.75;
    if (x < 2.5 / 2.75)
        return n * (x - 2.25 / 2.75) * (x - 2.25 / 2.75) + 0.9375;
    return n * (x - 2.625 / 2.75) * (x - 2.625 / 2.75) + 0.984375;
}
// Elastic with amplitude 0 and period 0: the change, a quarter-period phase,
// period 0.3 (0.45 in-out) of the unit duration.
double ElasticIn(double x)
{
    // The ends are returned as they are: at x = 0 the formula would leave about -0.0005, far
    // outside the 1e-6 the test allows.
    if (x == 0.0 || x == 1.0)
        return x;
    // The phase 0.075 is a quarter of the period 0.3, which puts the sine at -1 when x = 1 and the
    // value at exactly 1.
    return -std::pow(2.0, 10.0 * x - 10.0) * std::sin((x - 1.0 - 0.075) * 2.0 * kPi / 0.3);
}
double ElasticOut(double x)
{
    // Here it is x = 1 that needs the shortcut, where the decaying wave would still add about
    // 0.0005.
    if (x == 0.0 || x == 1.0)
        return x;
    return std::pow(2.0, -10.0 * x) * std::sin((x - 0.075) * 2.0 * kPi / 0.3) + 1.0;
}
double ElasticInOut(double x)
{
    if (x == 0.0 || x == 1.0)
        return x;
    // Both halves share this wave, with the phase 0.1125 = 0.45 / 4. Only the envelope around it
    // changes at x = 0.5, growing before and decaying after.
    const double w = std::sin((2.0 * x - 1.0 - 0.1125) * 2.0 * kPi / 0.45);
    return x < 0.5 ? -0.5 * std::pow(2.0, 20.0 * x - 10.0) * w
                   : 0.5 * std::pow(2.0, -20.0 * x + 10.0) * w + 1.0;
}
constexpr double kBack = 1.70158;
// The in-out form uses a larger overshoot, 1.70158 * 1.525 = 2.5949095.
constexpr double kBackInOut = 2.5949095;

// The closed form of every ease type 0-34 at x (type 31 without a curve).
const std::function<double(double)> kForms[35] = {
    [](double x) { return x; },
    [](double x) { return 1.0 - std::cos(x * kPi / 2.0); },
    [](double x) { return std::sin(x * kPi / 2.0); },
    [](double x) { return (1.0 - std::cos(kPi * x)) / 2.0; },
    [](double x) { return PowIn(x, 2); },
    [](double x) { return PowOut(x, 2); },
    [](double x) { return PowInOut(x, 2); },
    [](double x) { return PowIn(x, 3); },
    [](double x) { return PowOut(x, 3); },
    [](double x) { return PowInOut(x, 3); },
    [](double x) { return PowIn(x, 4); },
    [](double x) { return PowOut(x, 4); },
    [](double x) { return PowInOut(x, 4); },
    [](double x) { return PowIn(x, 5); },
    [](double x) { return PowOut(x, 5); },
    [](double x) { return PowInOut(x, 5); },
    [](double x) { return x == 0.0 ? 0.0 : std::pow(2.0, 10.0 * x - 10.0); },
    [](double x) { return x == 1.0 ? 1.0 : 1.0 - std::pow(2.0, -10.0 * x); },
    [](double x)
    {
        // Without this the curve would start at 2^-10 / 2, about 0.0005, and end as far short of
        // 1.
        if (x == 0.0 || x == 1.0)
            return x;
        return x < 0.5 ? std::pow(2.0, 20.0 * x - 10.0) / 2.0
                       : (2.0 - std::pow(2.0, -20.0 * x + 10.0)) / 2.0;
    },
    [](double x) { return 1.0 - std::sqrt(1.0 - x * x); },
    [](double x) { return std::sqrt(1.0 - (x - 1.0) * (x - 1.0)); },
    [](double x)
    {
        // Two quarter circles at half size that meet at (0.5, 0.5); x = 0.25 gives (1 -
        // sqrt(0.75)) / 2, about 0.067.
        return x < 0.5 ? (1.0 - std::sqrt(1.0 - 4.0 * x * x)) / 2.0
                       : (std::sqrt(1.0 - (2.0 - 2.0 * x) * (2.0 - 2.0 * x)) + 1.0) / 2.0;
    },
    ElasticIn,
    ElasticOut,
    ElasticInOut,
    [](double x) { return (kBack + 1.0) * x * x * x - kBack * x * x; },
    [](double x)
    { return 1.0 + (kBack + 1.0) * std::pow(x - 1.0, 3) + kBack * std::pow(x - 1.0, 2); },
    [](double x)
    {
        const double s = kBackInOut;
        // At x = 0.5 the second branch gives (-(s + 1) + s + 2) / 2 = 0.5, so the value of s does
        // not move the midpoint.
        return x < 0.5
                   ? (4.0 * x * x * ((s + 1.0) * 2.0 * x - s)) / 2.0
                   : (std::pow(2.0 * x - 2.0, 2) * ((s + 1.0) * (2.0 * x - 2.0) + s) + 2.0) / 2.0;
    },
    [](double x) { return 1.0 - BounceOut(1.0 - x); },
    BounceOut,
    [](double x)
    {
        // A mirrored bounce squeezed into the first half, then a plain one in the second. For x =
        // 0.25, BounceOut(0.5) is 0.765625 and the result 0.1171875.
        return x < 0.5 ? (1.0 - BounceOut(1.0 - 2.0 * x)) / 2.0
                       : (1.0 + BounceOut(2.0 * x - 1.0)) / 2.0;
    },
    [](double x) { return PowOut(x, 2); }, // 31 without a curve: ease 5
    [](double x) { return PowIn(x, 5); },
    [](double x) { return PowOut(x, 5); },
    [](double x) { return PowInOut(x, 5); },
};
} // namespace

// Start 0, change 1 and duration 1 make the eased value the normalised form itself. The quarter
// points are exact in float, so the cast of x adds no error to the comparison.
TEST(TweenEase, EveryTypeMatchesItsClosedFormAtQuarterPoints)
{
    const EaseShape shape;
    for (int type = 0; type <= 34; ++type)
    {
        for (double x : {0.0, 0.25, 0.5, 0.75, 1.0})
        {
            const float value = EaseValue(static_cast<EaseType>(type), static_cast<float>(x), 0.0f,
                                          1.0f, 1.0f, shape);
            // The type number is also the index into kForms, so the order of that table must
            // follow the numbering of EaseType.
            EXPECT_NEAR(kForms[type](x), value, 1e-6) << "type " << type << " at t/d " << x;
        }
    }
}

TEST(TweenEase, StartChangeAndDurationScaleTheCurveAndOutOfRangeTypesAreLinear)
{
    const EaseShape shape;
    // t = 1.5 of d = 2 from 10 by -4: x = 0.75.
    for (int type : {3, 9, 17, 21, 27, 30})
        EXPECT_NEAR(10.0 - 4.0 * kForms[type](0.75),
                    EaseValue(static_cast<EaseType>(type), 1.5f, 10.0f, -4.0f, 2.0f, shape), 2e-6)
            << "type " << type;
    // Numbers on either side of 0-34 fall back to the linear form: halfway from 10 by 2 is 11.
    for (int type : {-1, 35, 1000})
        EXPECT_FLOAT_EQ(11.0f,
                        EaseValue(static_cast<EaseType>(type), 1.0f, 10.0f, 2.0f, 2.0f, shape));
    // No duration: the end at once.
    EXPECT_FLOAT_EQ(12.0f, EaseValue(EaseType::EaseInCubic, 0.0f, 10.0f, 2.0f, 0.0f, shape));
}

TEST(TweenEase, ElasticWithAmplitudeAboveTheChangeUsesItsOwnPhase)
{
    // The racer's shake: amplitude 6.5, period 0.7, here over a change of 1 in
    // 2.5 s, where the amplitude counts.
    const EaseShape shake{1.70158f, 6.5f, 0.7f};
    const double a = 6.5;
    const double p = 0.7;
    // This phase makes the curve start at its start value: at t = 0 the wave is 6.5 * sin(-asin(1
    // / 6.5)) = -1, which the final + 1 cancels. It exists only while the amplitude is at least
    // the change, as asin needs an argument of at most 1.
    const double s = p / (2.0 * kPi) * std::asin(1.0 / a);
    for (double t : {0.3, 0.625, 1.25, 2.0})
    {
        const double x = t / 2.5;
        // Phase and period are in seconds, not fractions of the duration, so x is multiplied by
        // 2.5 again inside the sine while the decay stays on x.
        const double expected =
            a * std::pow(2.0, -10.0 * x) * std::sin((x * 2.5 - s) * 2.0 * kPi / p) + 1.0;
        EXPECT_NEAR(
            expected,
            EaseValue(EaseType::EaseOutElastic, static_cast<float>(t), 0.0f, 1.0f, 2.5f, shake),
            1e-5)
            << "t " << t;
    }
    // Over the shake's real change (15 degrees back to 0) 6.5 is below the
    // change, so the change itself and a quarter-period phase are used.
    const double x = 0.5;
    // Start plus wave plus change. At t = 0 the quarter-period phase makes the sine -1, so the sum
    // is 15 + 15 - 15 = 15, the start value.
    const double expected =
        15.0 + -15.0 * std::pow(2.0, -10.0 * x) * std::sin((x * 2.5 - p / 4.0) * 2.0 * kPi / p) +
        -15.0;
    EXPECT_NEAR(expected, EaseValue(EaseType::EaseOutElastic, 1.25f, 15.0f, -15.0f, 2.5f, shake),
                1e-5);
}

TEST(TweenEase, InverseSwapsInAndOutAndKeepsTheRest)
{
    using TweenKit::InverseEase;
    EXPECT_EQ(EaseType::EaseOutQuad, InverseEase(EaseType::EaseInQuad));
    EXPECT_EQ(EaseType::EaseInBounce, InverseEase(EaseType::EaseOutBounce));
    EXPECT_EQ(EaseType::EaseOutStrong, InverseEase(EaseType::EaseInStrong));
    // In-out eases, the linear one and the custom curve map to themselves.
    EXPECT_EQ(EaseType::EaseInOutCubic, InverseEase(EaseType::EaseInOutCubic));
    EXPECT_EQ(EaseType::Linear, InverseEase(EaseType::Linear));
    EXPECT_EQ(EaseType::AnimationCurve, InverseEase(EaseType::AnimationCurve));
}
