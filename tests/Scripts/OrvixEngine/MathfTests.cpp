// Mathf: the class initialisers, the rounding, angle and approximate
// comparisons bit for bit, the damped spring and the array forms' failures.
#include "Scripts/OrvixEngine/Mathf.h"

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "ScriptMathTestSupport.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using OrvixEngine::Mathf;

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The checks compare bit patterns, so a value that is merely close, or a zero of the wrong sign,
// fails. The same holds for every EXPECT_FLOAT_BITS below.
TEST(Mathf, EpsilonIsTheSmallestNormalFloatFromTheLimitsInitialiser)
{
    // The pattern 0x00800000 has an exponent field of 1 and an empty mantissa, which is 2^-126,
    // and the decimal literal on the next line must round to the same bits.
    EXPECT_FLOAT_BITS(Mathf::Epsilon, std::bit_cast<float>(0x00800000u));
    EXPECT_FLOAT_BITS(Mathf::Epsilon, 1.17549435e-38f);
    EXPECT_FLOAT_BITS(OrvixEngine::FloatLimits::MinNormal, std::bit_cast<float>(0x00800000u));
    // One mantissa bit with a zero exponent field is 2^-149. Epsilon must equal MinNormal and not
    // this value while the flag below reads true.
    EXPECT_FLOAT_BITS(OrvixEngine::FloatLimits::MinDenormal, std::bit_cast<float>(0x00000001u));
    EXPECT_TRUE(OrvixEngine::FloatLimits::FlushToZero.Get());
}

TEST(Mathf, RoundsHalvesToEvenAndKeepsTheSignOfZero)
{
    struct Case
    {
        float in;
        std::int32_t toInt;
        float rounded;
    };
    // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. An input of -0.4 gives
    // integer 0 but float -0.0, and 2.4999998f is the float just under 2.5. At 1e10 the integer
    // form saturates, while the float is already whole and comes back unchanged. The lowest int is
    // written as a subtraction because 2147483648 does not fit a 32-bit int.
    const Case cases[] = {
        {2.5f, 2, 2.0f},
        {3.5f, 4, 4.0f},
        {-2.5f, -2, -2.0f},
        {-3.5f, -4, -4.0f},
        {2.6f, 3, 3.0f},
        {-0.4f, 0, -0.0f},
        {0.4f, 0, 0.0f},
        {0.5f, 0, 0.0f},
        {1.5f, 2, 2.0f},
        {-0.5f, 0, -0.0f},
        {-1.5f, -2, -2.0f},
        {2.4999998f, 2, 2.0f},
        {1e10f, 2147483647, 1e10f},
        {-1e10f, -2147483647 - 1, -1e10f},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Mathf::RoundToInt(c.in), c.toInt) << c.in;
        EXPECT_FLOAT_BITS(Mathf::Round(c.in), c.rounded);
    }
    // NaN has no nearest integer and must give 0, not one of the saturation limits.
    EXPECT_EQ(Mathf::RoundToInt(kNaN), 0);
}

TEST(Mathf, CeilAndFloorToIntSaturateAndMapNaNToZero)
{
    EXPECT_EQ(Mathf::CeilToInt(1.2f), 2);
    EXPECT_EQ(Mathf::CeilToInt(-1.2f), -1);
    EXPECT_EQ(Mathf::FloorToInt(-1.2f), -2);
    // 3e9 lies above 2^31 - 1, so the result stops at the limit instead of wrapping; infinity
    // takes the same path.
    EXPECT_EQ(Mathf::FloorToInt(3e9f), 2147483647);
    EXPECT_EQ(Mathf::CeilToInt(-3e9f), -2147483647 - 1);
    EXPECT_EQ(Mathf::FloorToInt(kInf), 2147483647);
    EXPECT_EQ(Mathf::CeilToInt(kNaN), 0);
    EXPECT_EQ(Mathf::FloorToInt(kNaN), 0);
}

TEST(Mathf, ApproximatelyUsesEightEpsilonNearZero)
{
    EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0000001f));
    // Eight times Epsilon is about 9.4e-38, so a difference of 1e-38 from zero passes and 1e-37
    // fails.
    EXPECT_TRUE(Mathf::Approximately(0.0f, 1e-38f));
    EXPECT_FALSE(Mathf::Approximately(0.0f, 1e-37f));
    // The tolerance grows with the operands: at 1000 a gap of 0.0005 is accepted and one of 0.002
    // is not.
    EXPECT_TRUE(Mathf::Approximately(1000.0f, 1000.0005f));
    EXPECT_FALSE(Mathf::Approximately(1000.0f, 1000.002f));
    EXPECT_FALSE(Mathf::Approximately(kNaN, kNaN));
}

TEST(Mathf, AnglesAndWrapping)
{
    // The plain difference is -340, and one full turn added gives the short way round, 20.
    EXPECT_FLOAT_BITS(Mathf::DeltaAngle(350.0f, 10.0f), 20.0f);
    EXPECT_FLOAT_BITS(Mathf::DeltaAngle(10.0f, 350.0f), -20.0f);
    EXPECT_FLOAT_BITS(Mathf::DeltaAngle(0.0f, 180.0f), 180.0f);
    // A half turn is ambiguous, and both directions must answer +180, so -180 is never the result
    // here.
    EXPECT_FLOAT_BITS(Mathf::DeltaAngle(0.0f, -180.0f), 180.0f);
    // The result is not wrapped back into one turn: 350 + 20 * 0.5 is 360, not 0. With t = 2 the
    // factor is held at 1, which gives 370.
    EXPECT_FLOAT_BITS(Mathf::LerpAngle(350.0f, 10.0f, 0.5f), 360.0f);
    EXPECT_FLOAT_BITS(Mathf::LerpAngle(350.0f, 10.0f, 2.0f), 370.0f);
    // Negative input wraps upwards into the range, unlike std::fmod, which would keep -1.
    EXPECT_FLOAT_BITS(Mathf::Repeat(-1.0f, 360.0f), 359.0f);
    EXPECT_FLOAT_BITS(Mathf::Repeat(725.0f, 360.0f), 5.0f);
}

TEST(Mathf, ClampsInterpolationAndSteps)
{
    // Equal ends would mean dividing by zero, and the answer is 0 whatever the value is.
    EXPECT_FLOAT_BITS(Mathf::InverseLerp(5.0f, 5.0f, 7.0f), 0.0f);
    EXPECT_FLOAT_BITS(Mathf::InverseLerp(0.0f, 10.0f, 15.0f), 1.0f);
    EXPECT_FLOAT_BITS(Mathf::InverseLerp(0.0f, 10.0f, 2.5f), 0.25f);
    EXPECT_FLOAT_BITS(Mathf::Lerp(2.0f, 4.0f, 1.5f), 4.0f);
    EXPECT_FLOAT_BITS(Mathf::Lerp(2.0f, 4.0f, -1.0f), 2.0f);
    EXPECT_TRUE(std::isnan(Mathf::Clamp01(kNaN)));
    EXPECT_FLOAT_BITS(Mathf::MoveTowards(0.0f, 10.0f, 20.0f), 10.0f);
    EXPECT_FLOAT_BITS(Mathf::MoveTowards(0.0f, -10.0f, 3.0f), -3.0f);
    // Zero of either sign counts as positive, while NaN falls to -1.
    EXPECT_FLOAT_BITS(Mathf::Sign(0.0f), 1.0f);
    EXPECT_FLOAT_BITS(Mathf::Sign(-0.0f), 1.0f);
    EXPECT_FLOAT_BITS(Mathf::Sign(kNaN), -1.0f);
    // The lowest int has no positive counterpart in 32 bits, so it must come back unchanged.
    EXPECT_EQ(Mathf::Abs(std::numeric_limits<std::int32_t>::min()),
              std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(Mathf::Abs(-7), 7);
    EXPECT_FLOAT_BITS(Mathf::Abs(-0.0f), 0.0f);
    EXPECT_EQ(Mathf::Clamp(7, 0, 5), 5);
    EXPECT_FLOAT_BITS(Mathf::Clamp(-1.0f, 0.0f, 5.0f), 0.0f);
}

TEST(Mathf, DoublePrecisionWrappersAndTheLogOfOne)
{
    // The expected values are computed in double and narrowed once at the end. A single-precision
    // computation could differ in the last bit and fail.
    EXPECT_FLOAT_BITS(Mathf::Sin(1.0f), static_cast<float>(std::sin(1.0)));
    EXPECT_FLOAT_BITS(Mathf::Pow(2.0f, 0.5f), static_cast<float>(std::sqrt(2.0)));
    EXPECT_FLOAT_BITS(Mathf::Atan2(1.0f, -1.0f), static_cast<float>(std::atan2(1.0, -1.0)));
    EXPECT_FLOAT_BITS(Mathf::Log(8.0f, 2.0f), 3.0f);
    // ln 1 / ln 0.5 is -0 in IEEE arithmetic; the result is +0.
    EXPECT_FLOAT_BITS(Mathf::Log(1.0f, 0.5f), 0.0f);
}

TEST(Mathf, ArrayMinAndMaxTakeTheFirstStrictExtremeAndRaiseForNull)
{
    ScriptArray<float>* values = ScriptArrayNew<float>(4);
    values->At(0) = 3.0f;
    values->At(1) = -2.0f;
    values->At(2) = 8.0f;
    values->At(3) = -2.0f;
    EXPECT_FLOAT_BITS(Mathf::Min(values), -2.0f);
    EXPECT_FLOAT_BITS(Mathf::Max(values), 8.0f);
    // An empty array answers 0 and raises nothing; only a null array raises.
    EXPECT_FLOAT_BITS(Mathf::Min(ScriptArrayNew<float>(0)), 0.0f);
    EXPECT_FLOAT_BITS(Mathf::Max(ScriptArrayNew<float>(0)), 0.0f);
    EXPECT_EQ(RaisedClass([] { Mathf::Min(static_cast<ScriptArray<float>*>(nullptr)); }),
              "System.NullReferenceException");
    EXPECT_EQ(RaisedClass([] { Mathf::Max(static_cast<ScriptArray<float>*>(nullptr)); }),
              "System.NullReferenceException");
}

TEST(Mathf, SmoothDampWithoutTimeStaysAndKeepsTheVelocity)
{
    float velocity = 3.0f;
    // The arguments are current, target, velocity by reference, smoothing time, speed limit and
    // time step. With a step of 0 neither the position nor the velocity may change by a bit.
    EXPECT_FLOAT_BITS(Mathf::SmoothDamp(10.0f, 2.0f, velocity, 0.5f, kInf, 0.0f), 10.0f);
    EXPECT_FLOAT_BITS(velocity, 3.0f);
}

TEST(Mathf, SmoothDampLandsOnTheTargetInsteadOfPassingIt)
{
    // Fast towards the target, the step would pass it: it lands exactly.
    float velocity = 100.0f;
    // Undamped, a velocity of 100 over 0.1 would cover 10 units where only 1 remains. The velocity
    // must also drop to 0, or the next step would leave the target again.
    EXPECT_FLOAT_BITS(Mathf::SmoothDamp(0.0f, 1.0f, velocity, 1.0f, kInf, 0.1f), 1.0f);
    EXPECT_FLOAT_BITS(velocity, 0.0f);

    // A smoothing time of 0 behaves as 0.0001; the speed limit clamps the change.
    float a = 0.0f;
    float b = 0.0f;
    // Each call gets its own velocity, so that the velocities written back can be compared as well
    // as the positions.
    EXPECT_FLOAT_BITS(Mathf::SmoothDamp(0.0f, 5.0f, a, 0.0f, 1.0f, 0.01f),
                      Mathf::SmoothDamp(0.0f, 5.0f, b, 0.0001f, 1.0f, 0.01f));
    EXPECT_FLOAT_BITS(a, b);

    // An ordinary step moves part way and carries velocity.
    velocity = 0.0f;
    const float moved = Mathf::SmoothDamp(0.0f, 10.0f, velocity, 1.0f, kInf, 0.1f);
    EXPECT_GT(moved, 0.0f);
    EXPECT_LT(moved, 10.0f);
    EXPECT_GT(velocity, 0.0f);
}
} // namespace
