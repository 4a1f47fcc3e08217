// The emission count of a step: the rate carry, cycle wraps, bursts and the
// distance type.
#include "ModuleTestSupport.h"

#include "Runtime/Particles/Modules/EmissionModule.h"
#include "Runtime/Particles/ParticleSystemState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
struct StepCount
{
    std::uint64_t count = 0;
    std::uint64_t rateCount = 0;
};

StepCount Count(EmissionModule& emission, EmissionAccumulator& accumulator, float t0, float t1,
                float dt, float duration = 5.0f, Vector3f velocity = Vector3f())
{
    StepCount result;
    EmissionModule::CountParticlesToEmit(accumulator, result.count, result.rateCount, emission,
                                         velocity, t0, t1, dt, duration);
    return result;
}

EmissionModule ConstantRate(float rate)
{
    EmissionModule emission;
    emission.rate.scalar = rate;
    emission.rate.BuildPolynomials();
    return emission;
}

void SetBursts(EmissionModule& emission, std::initializer_list<std::pair<float, int>> bursts)
{
    int i = 0;
    for (const auto& [time, count] : bursts)
    {
        emission.time[i] = time;
        emission.cnt[i++] = std::uint16_t(count);
    }
    emission.m_BurstCount = std::uint8_t(i);
}

// Steps a looping cycle as the frame update does and sums the counts.
std::uint64_t CountOverSteps(EmissionModule& emission, int steps, float dt, bool looping)
{
    ParticleSystemMainState main;
    main.looping = looping;
    ParticleSystemState state;
    EmissionAccumulator accumulator;
    std::uint64_t total = 0;
    for (int i = 0; i < steps; ++i)
    {
        const float t0 = state.time;
        state.AdvanceTime(main, dt);
        total += Count(emission, accumulator, t0, state.time, dt, main.lengthInSec).count;
    }
    return total;
}
} // namespace

TEST(EmissionModule, RateTwoAtQuarterSecondsEmitsEverySecondStep)
{
    EmissionModule emission = ConstantRate(2.0f);
    EmissionAccumulator accumulator;
    int total = 0;
    for (int step = 0; step < 8; ++step)
    {
        const float t0 = 0.25f * float(step);
        const StepCount c = Count(emission, accumulator, t0, t0 + 0.25f, 0.25f);
        EXPECT_EQ(c.count, step % 2 == 0 ? 0u : 1u) << step;
        EXPECT_EQ(c.rateCount, c.count);
        EXPECT_EQ(accumulator.carry, step % 2 == 0 ? 0.5f : 0.0f) << step;
        EXPECT_EQ(accumulator.particleSpacing, 2.0f);
        total += int(c.count);
    }
    EXPECT_EQ(total, 4);
}

TEST(EmissionModule, WrappingStepCountsTailAndHeadAndBothBurstWindows)
{
    EmissionModule emission;
    // Rate 10 at the cycle's start rising to 20 at its end: the head is
    // counted at 0.1 / 5 = 0.02 (10.2 a second), the tail at 1 (20).
    emission.rate.minMaxState = kMinMaxCurveCurve;
    Keyframe linear[2] = {Keyframe(0.0f, 10.0f), Keyframe(1.0f, 20.0f)};
    linear[0].outSlope = linear[1].inSlope = 10.0f;
    emission.rate.maxCurve.AssignKeys(linear, 2);
    ASSERT_TRUE(emission.rate.BuildPolynomials());
    SetBursts(emission, {{4.95f, 1}, {0.05f, 10}, {5.0f, 100}, {0.1f, 1000}});

    EmissionAccumulator accumulator;
    const StepCount c = Count(emission, accumulator, 4.9f, 0.1f, 0.2f);
    // 0.1 x 10.2 + 0.1 x 20 = 3.02: three rate particles, carry 0.02.
    EXPECT_EQ(c.rateCount, 3u);
    EXPECT_NEAR(accumulator.carry, 0.02f, 1e-5f);
    // Tail bursts in [4.9, 5.0001), head bursts in [0, 0.1); 0.1 is outside.
    EXPECT_EQ(c.count, 3u + 1u + 10u + 100u);
}

TEST(EmissionModule, BurstsFireOncePerCycle)
{
    EmissionModule emission = ConstantRate(0.0f);
    // At the cycle's length: only in the step that wraps.
    SetBursts(emission, {{5.0f, 1}});
    EXPECT_EQ(CountOverSteps(emission, 60, 0.25f, true), 2u); // wraps in steps 21 and 41
    // A system that does not loop never wraps: the burst never fires.
    EXPECT_EQ(CountOverSteps(emission, 60, 0.25f, false), 0u);
    // At 0: in the first step and in every wrapping one.
    SetBursts(emission, {{0.0f, 1}});
    EXPECT_EQ(CountOverSteps(emission, 60, 0.25f, true), 3u);
    // In the middle of the cycle: once per cycle.
    SetBursts(emission, {{2.6f, 1}});
    EXPECT_EQ(CountOverSteps(emission, 60, 0.25f, true), 3u);
}

TEST(EmissionModule, DistanceTypeFollowsTheEmitterAndNegativeRatesEmitNothing)
{
    EmissionModule emission = ConstantRate(3.0f);
    emission.m_Type = kParticleEmissionDistance;
    SetBursts(emission, {{0.0f, 50}});
    EmissionAccumulator accumulator;
    EXPECT_EQ(Count(emission, accumulator, 0.0f, 0.5f, 0.5f).count, 0u);
    // 3 per unit over 0.5 s at 2 units a second; distance emission has no bursts.
    const StepCount moving =
        Count(emission, accumulator, 0.5f, 1.0f, 0.5f, 5.0f, Vector3f(0, 2, 0));
    EXPECT_EQ(moving.count, 3u);
    // Any type other than 0 counts as distance.
    emission.m_Type = 7;
    EXPECT_EQ(Count(emission, accumulator, 0.0f, 0.5f, 0.5f).count, 0u);

    // A curve below zero adds nothing, neither directly nor through the carry.
    EmissionModule negative = ConstantRate(-4.0f);
    EmissionAccumulator carry;
    carry.carry = 0.5f;
    const StepCount none = Count(negative, carry, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(none.count, 0u);
    EXPECT_EQ(carry.carry, 0.5f);
    EXPECT_EQ(carry.particleSpacing, 1.0f);

    // An emitter velocity that is not a number emits nothing and leaves no carry.
    EmissionModule distance = ConstantRate(3.0f);
    distance.m_Type = kParticleEmissionDistance;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const StepCount undefined = Count(distance, carry, 0.0f, 1.0f, 1.0f, 5.0f, Vector3f(nan, 0, 0));
    EXPECT_EQ(undefined.count, 0u);
    EXPECT_EQ(carry.carry, 0.0f);
}

// The burst count is a stored byte over four-entry arrays: neither counting
// nor validation may read or write past them.
TEST(EmissionModule, BurstCountIsBoundedByTheFourBursts)
{
    EmissionModule emission = ConstantRate(0.0f);
    SetBursts(emission, {{0.0f, 1}, {0.0f, 2}, {0.0f, 4}, {0.0f, 8}});
    emission.m_BurstCount = 255;
    EmissionAccumulator accumulator;
    EXPECT_EQ(Count(emission, accumulator, 0.0f, 0.5f, 0.5f).count, 15u);

    emission.time[1] = -3.0f;
    emission.rate.scalar = -2.0f;
    ThreadSafeMessageCapture capture;
    emission.Validate();
    EXPECT_EQ(capture.CountContaining("a burst count of 255"), 1);
    EXPECT_EQ(emission.m_BurstCount, 4);
    EXPECT_EQ(emission.time[1], 0.0f);
    EXPECT_EQ(emission.rate.scalar, 0.0f);

    // Times of bursts not in use are left alone.
    emission.m_BurstCount = 1;
    emission.time[3] = -1.0f;
    emission.Validate();
    EXPECT_EQ(emission.time[3], -1.0f);
}
