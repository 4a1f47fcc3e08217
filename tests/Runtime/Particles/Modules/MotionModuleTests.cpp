// Velocity, force, wind and limit: what one update does to the stored and
// the animated velocity, their random factors, spaces and thresholds.
#include "Runtime/Base/Math/Quaternionf.h"
#include "Runtime/Camera/Wind/WindSources.h"
#include "Runtime/Particles/Modules/ClampVelocityModule.h"
#include "Runtime/Particles/Modules/ExternalForcesModule.h"
#include "Runtime/Particles/Modules/ForceModule.h"
#include "Runtime/Particles/Modules/ParticleModuleMath.h"
#include "Runtime/Particles/Modules/VelocityModule.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// count particles at rest, of age agePercent, with seeds 100, 101, ...
ParticleSystemParticles MotionParticles(std::size_t count, float agePercent = 50.0f)
{
    // Resize comes first because the loop writes by index into arrays of that length. Each field
    // that the tests below rely on is then set explicitly.
    ParticleSystemParticles particles;
    particles.Resize(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        particles.position[i] = Vector3f(0.0f, 0.0f, 0.0f);
        particles.velocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
        particles.animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
        particles.agePercent[i] = agePercent;
        particles.invStartLifetime[i] = 1.0f;
        // Different seeds give the particles different random factors, and known ones let a test
        // repeat the draws.
        particles.randomSeed[i] = 100u + std::uint32_t(i);
    }
    return particles;
}

void SetConstant(MinMaxCurve& curve, float value)
{
    // The mode is set as well as the value, because a test may reuse a curve that SetFactorCurve
    // left in the two-constant mode.
    curve.minMaxState = kMinMaxCurveScalar;
    curve.scalar = value;
    curve.BuildPolynomials();
}

void SetConstants(MinMaxCurve& x, MinMaxCurve& y, MinMaxCurve& z, const Vector3f& v)
{
    SetConstant(x, v.x);
    SetConstant(y, v.y);
    SetConstant(z, v.z);
}

// Random between the constants 0 and 1: the value is the particle's factor.
void SetFactorCurve(MinMaxCurve& curve)
{
    // With the factor f the curve gives (1 - f) x 0 + f x 1 = f, so a test can compare a module's
    // result directly with the number drawn.
    curve.minMaxState = kMinMaxCurveTwoScalars;
    curve.scalar = 1.0f;
    InitConstantCurve(curve.minCurve, curve.minPolynomial, 0.0f);
    InitConstantCurve(curve.maxCurve, curve.maxPolynomial, 1.0f);
    curve.BuildPolynomials();
}

// Compares each axis by itself, with an absolute tolerance, so a failure names the component that
// is off.
void ExpectVectorNear(const Vector3f& expected, const Vector3f& actual, float tolerance = 1e-5f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

// A world-space system whose transform turns 90 degrees about z.
ParticleSystemState TurnedState()
{
    // Only the matrices are set here; whether the system simulates in world space is decided by
    // moveWithTransform in the test's main state.
    ParticleSystemState state;
    // The turn takes local x (1, 0, 0) to world (0, 1, 0). The offset of 5 along x would show up
    // in the results if a module transformed its vectors as points.
    state.localToWorld.SetTR(Vector3f(5.0f, 0.0f, 0.0f), Quaternionf(0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f)));
    // The inverse is computed from the matrix above so that the two agree; it takes world x to
    // local (0, -1, 0).
    InvertMatrix3x4(state.localToWorld, state.worldToLocal);
    return state;
}
} // namespace

TEST(VelocityModule, AddsToTheAnimatedVelocityOnly)
{
    VelocityModule velocity;
    SetConstants(velocity.x, velocity.y, velocity.z, Vector3f(0.0f, 2.0f, 0.0f));
    ParticleSystemMainState main;
    ParticleSystemState state;
    ParticleSystemParticles particles = MotionParticles(3);
    particles.velocity[1] = Vector3f(1.0f, 0.0f, 0.0f);
    // The range is half open: particles 1 and 2 are updated and particle 0 must stay as it was.
    velocity.Update(main, state, particles, 1, 3);
    EXPECT_EQ(particles.animatedVelocity[0], Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(particles.animatedVelocity[1], Vector3f(0.0f, 2.0f, 0.0f));
    EXPECT_EQ(particles.velocity[1], Vector3f(1.0f, 0.0f, 0.0f));
}

TEST(VelocityModule, SeededFactorsPerAxisAndLocalAxesTurnedIntoWorldSimulation)
{
    VelocityModule velocity;
    SetFactorCurve(velocity.x);
    SetFactorCurve(velocity.y);
    SetFactorCurve(velocity.z);
    ParticleSystemMainState main;
    ParticleSystemState state;
    ParticleSystemParticles particles = MotionParticles(4);
    // The animated velocities start at zero, so what the update adds is the three factors
    // themselves.
    velocity.Update(main, state, particles, 0, 4);
    for (std::size_t i = 0; i < 4; ++i)
    {
        // Rebuilds the particle's own generator from its seed plus this module's fixed offset. The
        // offset is part of the result: another value would give every seeded particle a different
        // motion.
        ParticleRandom random(particles.randomSeed[i] + 0xE0FBD834u);
        // Declarators are evaluated from left to right, which fixes the order x, y, z. Drawing
        // inside the Vector3f call would leave the order to the compiler.
        const float r1 = random.GetFloat(), r2 = random.GetFloat(), r3 = random.GetFloat();
        ExpectVectorNear(Vector3f(r1, r2, r3), particles.animatedVelocity[i]);
    }

    // A local module in a world-space system: the axes turn with the transform.
    main.moveWithTransform = false;
    const ParticleSystemState turned = TurnedState();
    // Constant curves take the random factors out, so only the change of space shows in the
    // result.
    SetConstants(velocity.x, velocity.y, velocity.z, Vector3f(1.0f, 0.0f, 0.0f));
    ParticleSystemParticles moved = MotionParticles(1);
    velocity.Update(main, turned, moved, 0, 1);
    // Local x has become world y, without the transform's offset of 5.
    ExpectVectorNear(Vector3f(0.0f, 1.0f, 0.0f), moved.animatedVelocity[0]);
    // A world module in a local system: the inverse turn.
    main.moveWithTransform = true;
    velocity.inWorldSpace = true;
    // Fresh particles, since Update adds to the animated velocity that the previous call left.
    moved = MotionParticles(1);
    velocity.Update(main, turned, moved, 0, 1);
    // The world x axis as seen from the turned transform, through worldToLocal.
    ExpectVectorNear(Vector3f(0.0f, -1.0f, 0.0f), moved.animatedVelocity[0]);
}

TEST(ForceModule, AcceleratesTheStoredVelocityOverSteps)
{
    ForceModule force;
    SetConstants(force.x, force.y, force.z, Vector3f(0.0f, 2.0f, 0.0f));
    ParticleSystemMainState main;
    ParticleSystemState state;
    ParticleSystemParticles particles = MotionParticles(2);
    force.Update(main, state, particles, 0, 2, 0.5f);
    force.Update(main, state, particles, 0, 2, 0.5f);
    // Each step adds 2 x 0.5 = 1 along y, so the stored velocity reaches 2 after two steps.
    ExpectVectorNear(Vector3f(0.0f, 2.0f, 0.0f), particles.velocity[1]);
    EXPECT_EQ(particles.animatedVelocity[1], Vector3f(0.0f, 0.0f, 0.0f));
}

TEST(ForceModule, RandomizePerFrameDrawsThreeFromItsOwnGeneratorPerParticle)
{
    ForceModule a, b;
    // Both modules get the same curves and keep their default generators, so they start from the
    // same random sequence.
    for (ForceModule* force : {&a, &b})
    {
        SetFactorCurve(force->x);
        SetFactorCurve(force->y);
        SetFactorCurve(force->z);
        force->randomizePerFrame = true;
    }
    ParticleSystemMainState main;
    ParticleSystemState state;
    ParticleSystemParticles pa = MotionParticles(3), pb = MotionParticles(3);
    // Other seeds in b: per-frame factors do not depend on them.
    for (std::size_t i = 0; i < 3; ++i)
        pb.randomSeed[i] = 7777u * std::uint32_t(i + 1);
    // Seed 0 reproduces the state in which a new ForceModule's generator starts; the checks on the
    // fresh module below depend on that.
    ParticleRandom expected(0);
    for (int step = 0; step < 2; ++step)
    {
        // Each module advances its own generator by three draws per particle, so the calls can
        // alternate without disturbing each other.
        a.Update(main, state, pa, 0, 3, 1.0f);
        b.Update(main, state, pb, 0, 3, 1.0f);
    }
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(pa.velocity[i], pb.velocity[i]);
    // Particle 0 of the first step took the generator's first three draws.
    ParticleSystemParticles single = MotionParticles(1);
    ForceModule fresh;
    SetFactorCurve(fresh.x);
    SetFactorCurve(fresh.y);
    SetFactorCurve(fresh.z);
    fresh.randomizePerFrame = true;
    // One particle at rest and a step of 1 s: the resulting velocity equals the three factors
    // drawn.
    fresh.Update(main, state, single, 0, 1, 1.0f);
    const float r1 = expected.GetFloat(), r2 = expected.GetFloat(), r3 = expected.GetFloat();
    ExpectVectorNear(Vector3f(r1, r2, r3), single.velocity[0]);
    // The next numbers agree only if the update took exactly three draws, no more and no fewer.
    EXPECT_EQ(fresh.random.Get(), expected.Get());

    // Without it the seeded factors repeat each step.
    ForceModule seeded;
    SetFactorCurve(seeded.x);
    SetFactorCurve(seeded.y);
    SetFactorCurve(seeded.z);
    ParticleSystemParticles twice = MotionParticles(1);
    seeded.Update(main, state, twice, 0, 1, 1.0f);
    // Copied before the second step, because the velocity accumulates in place.
    const Vector3f first = twice.velocity[0];
    seeded.Update(main, state, twice, 0, 1, 1.0f);
    // The particle's seed has not changed, so the second step adds the same vector again.
    ExpectVectorNear(first * 2.0f, twice.velocity[0]);
    // The seeded factors come from the particle's seed and an offset that differs from the
    // velocity module's, so the two modules do not share their random values.
    const ParticleFactors3 f = DrawParticleFactors3(twice.randomSeed[0], 0x12460F3Bu);
    ExpectVectorNear(Vector3f(f.x, f.y, f.z), first);
}

TEST(ClampVelocityModule, LimitsTheTotalVelocity)
{
    // One update of one particle: the settings and the two velocities before it, and the sum of
    // both velocities expected after it.
    struct Case
    {
        const char* name;
        bool separateAxis;
        float dampen;
        float dt;
        float limit;
        Vector3f velocity;
        Vector3f animated;
        Vector3f total;
    };
    // The speed of (6, 8, 0) is 10, so a limit of 5 halves it to (3, 4, 0). Damped, the speed 7.5
    // scales it by 0.75 to (4.5, 6, 0). With the animated part (0, 8, 0) the same total of (3, 4,
    // 0) needs a stored velocity of (3, -4, 0). A limit of -1 scales (2, 0, 0) by -1 / 2, which
    // reverses it.
    const Case cases[] = {
        {"magnitude, at once", false, 1.0f, 0.02f, 5.0f, Vector3f(6, 8, 0), Vector3f(0, 0, 0), Vector3f(3, 4, 0)},
        // Half the excess per 1/30 s: 10 -> 7.5.
        {"magnitude, damped", false, 0.5f, 1.0f / 30.0f, 5.0f, Vector3f(6, 8, 0), Vector3f(0, 0, 0),
         Vector3f(4.5f, 6, 0)},
        {"below the limit", false, 1.0f, 0.02f, 50.0f, Vector3f(6, 8, 0), Vector3f(0, 0, 0), Vector3f(6, 8, 0)},
        {"almost still becomes still", false, 1.0f, 0.02f, 5.0f, Vector3f(1e-6f, 0, 0), Vector3f(0, 0, 0),
         Vector3f(0, 0, 0)},
        {"animated velocity counts", false, 1.0f, 0.02f, 5.0f, Vector3f(6, 0, 0), Vector3f(0, 8, 0),
         Vector3f(3, 4, 0)},
        {"per axis keeps signs", true, 1.0f, 0.02f, 4.0f, Vector3f(-10, 2, 0), Vector3f(0, 0, 0), Vector3f(-4, 2, 0)},
        {"dampen 0 never limits", true, 0.0f, 0.02f, 4.0f, Vector3f(-10, 2, 0), Vector3f(0, 0, 0),
         Vector3f(-10, 2, 0)},
        // A negative limit from a curve enters unchanged: |a| > m always.
        {"negative limit", false, 1.0f, 0.02f, -1.0f, Vector3f(2, 0, 0), Vector3f(0, 0, 0), Vector3f(-1, 0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClampVelocityModule clamp;
        clamp.separateAxis = c.separateAxis;
        clamp.dampen = c.dampen;
        // The limit goes into the magnitude and into all three axes, so separateAxis alone decides
        // which of them takes effect.
        SetConstant(clamp.magnitude, c.limit);
        SetConstants(clamp.x, clamp.y, clamp.z, Vector3f(c.limit, c.limit, c.limit));
        ParticleSystemMainState main;
        ParticleSystemState state;
        ParticleSystemParticles particles = MotionParticles(1);
        particles.velocity[0] = c.velocity;
        particles.animatedVelocity[0] = c.animated;
        clamp.Update(main, state, particles, 0, 1, c.dt);
        // The limit applies to the sum, but only the stored velocity may change: it ends as the
        // limited total minus the animated part.
        ExpectVectorNear(c.total, particles.velocity[0] + particles.animatedVelocity[0], 1e-4f);
        EXPECT_EQ(particles.animatedVelocity[0], c.animated);
    }
}

TEST(ClampVelocityModule, PerAxisLimitsAlongTheModuleAxes)
{
    // World-space limits in a local system turned 90 degrees: the world x
    // limit applies to the local y component.
    ClampVelocityModule clamp;
    // dampen keeps its default, and the full limit is expected after one short step, so the
    // default limits at once.
    clamp.separateAxis = true;
    clamp.inWorldSpace = true;
    SetConstant(clamp.x, 1.0f);
    // The other two limits are far above the speeds here, so only the world x limit can act.
    SetConstant(clamp.y, 100.0f);
    SetConstant(clamp.z, 100.0f);
    ParticleSystemMainState main;
    const ParticleSystemState state = TurnedState();
    ParticleSystemParticles particles = MotionParticles(1);
    particles.velocity[0] = Vector3f(10.0f, 10.0f, 0.0f);
    clamp.Update(main, state, particles, 0, 1, 0.02f);
    // Local (10, 10, 0) is (-10, 10, 0) in the world. Limiting world x to 1 gives (-1, 10, 0),
    // which turns back to (10, 1, 0).
    ExpectVectorNear(Vector3f(10.0f, 1.0f, 0.0f), particles.velocity[0], 1e-4f);
}

namespace
{
// Googletest builds a new fixture for each test, so the main state and the captured wind start
// fresh every time.
class WindTest : public ::testing::Test
{
protected:
    // Runs even when an ASSERT has ended the test early, so captured samples are still released.
    // It must also cope with a state that the test has already released itself.
    void TearDown() override { ExternalForcesModule::ReleaseWind(state); }

    ParticleSystemMainState main;
    ParticleSystemState state;
};
} // namespace

TEST_F(WindTest, DirectionalWindPushesEveryParticle)
{
    main.moveWithTransform = false;
    WindSource wind;
    wind.mode = 0;
    wind.main = 2.0f;
    wind.Register();
    // The source has to be registered before the capture, and the capture made before the update:
    // Update works from the samples in the state, not from the source.
    ExternalForcesModule::CaptureWind(main, state);
    // An assertion that stops the test, because the next lines index the first sample.
    ASSERT_EQ(1, state.windSampleCount);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 1.0f), state.windSamples[0].forward);
    EXPECT_FLOAT_EQ(2.0f, state.windSamples[0].strength);

    ExternalForcesModule forces;
    forces.multiplier = 0.5f;
    ParticleSystemParticles particles = MotionParticles(2);
    forces.Update(main, state, particles, 0, 2, 0.1f);
    // Strength 2 x multiplier 0.5 x 0.1 s = 0.1 along the wind's direction; position plays no
    // part.
    ExpectVectorNear(Vector3f(0.0f, 0.0f, 0.1f), particles.velocity[0]);
    ExpectVectorNear(Vector3f(0.0f, 0.0f, 0.1f), particles.velocity[1]);

    ExternalForcesModule::ReleaseWind(state);
    // Both the pointer and the count are reset, so the state can be captured into again or
    // released a second time.
    EXPECT_EQ(nullptr, state.windSamples);
    EXPECT_EQ(0, state.windSampleCount);
    wind.Unregister();
    ExternalForcesModule::CaptureWind(main, state);
    // Once the source is unregistered, a new capture finds nothing.
    EXPECT_EQ(0, state.windSampleCount);
}

TEST_F(WindTest, PulseFollowsTheTimeFormula)
{
    // Without a time manager the time is 0: theta 0, three cosines of 1.
    WindSource wind;
    wind.main = 1.0f;
    wind.pulseMagnitude = 1.0f;
    wind.pulseFrequency = 3.0f;
    wind.Register();
    ExternalForcesModule::CaptureWind(main, state);
    ASSERT_EQ(1, state.windSampleCount);
    // The base strength 1 plus the pulse 1 x 0.333 x 3 gives 1.999. The frequency has no influence
    // here because the time is 0.
    EXPECT_FLOAT_EQ(1.0f + 0.333f * 3.0f, state.windSamples[0].strength);
}

TEST_F(WindTest, SphericalWindActsOnlyWhenItMeetsTheBoundsAndNotAtItsCentre)
{
    main.moveWithTransform = false;
    WindSource wind;
    wind.mode = 1;
    wind.main = 1.0f;
    wind.radius = 2.0f;
    wind.Register();
    // One capture serves all three updates below; the bounds are read afresh by each update.
    ExternalForcesModule::CaptureWind(main, state);
    ExternalForcesModule forces;

    // Bounds far away: nothing, even for a particle inside the radius.
    state.boundsMin = Vector3f(10.0f, 10.0f, 10.0f);
    // The nearest corner, (10, 10, 10), is about 17.3 from the wind's centre, far beyond the
    // radius of 2. The whole system is skipped, whatever the particles' own positions.
    state.boundsMax = Vector3f(11.0f, 11.0f, 11.0f);
    ParticleSystemParticles particles = MotionParticles(2);
    particles.position[1] = Vector3f(1.0f, 0.0f, 0.0f);
    forces.Update(main, state, particles, 0, 2, 1.0f);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), particles.velocity[1]);

    // Bounds around the centre: towards it, weaker with the distance.
    state.boundsMin = Vector3f(-1.0f, -1.0f, -1.0f);
    state.boundsMax = Vector3f(1.0f, 1.0f, 1.0f);
    forces.Update(main, state, particles, 0, 2, 1.0f);
    // At the exact centre there is no direction to push in, so the velocity must stay zero instead
    // of becoming undefined.
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), particles.velocity[0]);
    // At distance 1 of radius 2 the push is 0.75, in agreement with 1 - (1 / 2)^2, and it points
    // along -x, back to the centre.
    ExpectVectorNear(Vector3f(-0.75f, 0.0f, 0.0f), particles.velocity[1]);

    // Radius 0 never passes the bounds test.
    state.windSamples[0].radius = 0.0f;
    // Clears the push of the previous update, which would otherwise hide whether this one added
    // anything.
    particles.velocity[1] = Vector3f(0.0f, 0.0f, 0.0f);
    forces.Update(main, state, particles, 0, 2, 1.0f);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), particles.velocity[1]);
    wind.Unregister();
}
