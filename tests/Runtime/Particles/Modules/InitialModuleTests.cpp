// The start values of new particles, drawn in a fixed order from the module's
// generator; records of the fast-forward mode; gravity with and without a
// physics module; seeding.
#include "ModuleTestSupport.h"

#include "Runtime/Base/Math/Rotations/Rotation.h"
#include "Runtime/Core/Callbacks/IPhysics.h"
#include "Runtime/Particles/Modules/InitialModule.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Module/PhysicsModule.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace
{
void SetTwoConstants(MinMaxCurve& curve, float low, float high)
{
    curve.minMaxState = kMinMaxCurveTwoScalars;
    curve.scalar = 1.0f;
    InitConstantCurve(curve.minCurve, curve.minPolynomial, low);
    InitConstantCurve(curve.maxCurve, curve.maxPolynomial, high);
    curve.BuildPolynomials();
}

// Size over the cycle 0 -> 10 (to see the normalised time), lifetime and
// rotation between two constants, colour between black and white.
InitialModule VariedModule(std::uint32_t seed)
{
    InitialModule module;
    module.startSize.minMaxState = kMinMaxCurveCurve;
    Keyframe keys[2] = {Keyframe(0.0f, 0.0f), Keyframe(1.0f, 10.0f)};
    keys[0].outSlope = keys[1].inSlope = 10.0f;
    module.startSize.maxCurve.AssignKeys(keys, 2);
    module.startSize.BuildPolynomials();
    SetTwoConstants(module.startLifetime, 2.0f, 4.0f);
    SetTwoConstants(module.startRotation, 0.0f, 6.0f);
    module.startColor.minMaxState = kMinMaxGradientTwoColors;
    module.startColor.minColor = ColorRGBA32(0, 0, 0, 0);
    module.startColor.maxColor = ColorRGBA32(255, 255, 255, 255);
    ParticleSystemMainState main;
    main.randomSeed = seed;
    module.ResetSeed(main);
    return module;
}

Matrix4x4f EmitterMatrix()
{
    Matrix4x4f m;
    m.SetTR(Vector3f(1.0f, 2.0f, 3.0f), QuaternionFromEuler(Vector3f(0.0f, 1.5707964f, 0.0f)));
    return m;
}
} // namespace

TEST(InitialModule, FiveDrawsPerParticleInOrder)
{
    InitialModule module = VariedModule(1234);
    ParticleSystemMainState main;
    ParticleSystemParticles particles;
    particles.EnableAngularVelocity();
    particles.EnableAxisOfRotation();
    particles.SetBirthAccumulatorCount(1);
    particles.Resize(1);
    particles.size[0] = -1.0f; // an existing particle is left alone
    particles.Resize(4);
    const Matrix4x4f emitter = EmitterMatrix();
    module.InitParticles(main, particles, emitter, 1, 2.5f);

    ParticleRandom expected(1234);
    EXPECT_EQ(particles.size[0], -1.0f);
    for (std::size_t i = 1; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const std::uint32_t r1 = expected.Get();
        expected.Get(); // the size draw: a one-curve size ignores it
        const float u3 = ParticleRandom::ToFloat(expected.Get());
        const float u4 = ParticleRandom::ToFloat(expected.Get());
        const std::uint32_t seed = expected.Get();
        const std::uint32_t f = (r1 >> 15) & 0xFF;
        EXPECT_EQ(particles.color[i], ColorRGBA32::FromWord(MixPackedColors(0u, ~0u, f)));
        EXPECT_NEAR(particles.size[i], 5.0f, 1e-5f); // the curve at 2.5 / 5
        EXPECT_FLOAT_EQ(1.0f / particles.invStartLifetime[i], (1.0f - u3) * 2.0f + u3 * 4.0f);
        EXPECT_FLOAT_EQ(particles.rotation[i], u4 * 6.0f);
        EXPECT_EQ(particles.randomSeed[i], seed);
        EXPECT_EQ(particles.agePercent[i], 0.0f);
        EXPECT_EQ(particles.position[i], Vector3f(1.0f, 2.0f, 3.0f));
        EXPECT_EQ(particles.velocity[i], emitter.MultiplyVector3(Vector3f(0.0f, 0.0f, 1.0f)));
        EXPECT_EQ(particles.animatedVelocity[i], Vector3f());
        EXPECT_EQ(particles.angularVelocity[i], 0.0f);
        EXPECT_EQ(particles.axisOfRotation[i], Vector3f(0.0f, 0.0f, 1.0f));
        EXPECT_EQ(particles.birthAccumulator[0][i], 0.0f);
    }
    EXPECT_EQ(module.random.Get(), expected.Get());
}

TEST(InitialModule, LifetimesAtOrBelowTheMinimumDieInTheirFirstStep)
{
    InitialModule module;
    module.startLifetime.scalar = 0.0f; // only reachable without validation
    module.startSize.scalar = -3.0f;
    ParticleSystemMainState main;
    ParticleSystemParticles particles;
    particles.Resize(1);
    Matrix4x4f identity;
    identity.SetIdentity();
    module.InitParticles(main, particles, identity, 0, 0.0f);
    EXPECT_EQ(particles.invStartLifetime[0], 100000.0f);
    EXPECT_EQ(particles.size[0], 0.0f);

    module.Validate();
    EXPECT_EQ(module.startLifetime.scalar, 0.05f);
    EXPECT_EQ(module.startSize.scalar, 0.0f);
    module.startLifetime.scalar = 1e9f;
    module.maxNumParticles = -5;
    module.Validate();
    EXPECT_EQ(module.startLifetime.scalar, 100000.0f);
    EXPECT_EQ(module.maxNumParticles, 0);
}

TEST(InitialModule, SameSeedSameStartValuesAndSeedZeroTakesAutomaticSeeds)
{
    InitialModule a = VariedModule(77), b = VariedModule(77);
    ParticleSystemMainState main;
    ParticleSystemParticles pa, pb;
    pa.Resize(16);
    pb.Resize(16);
    const Matrix4x4f emitter = EmitterMatrix();
    a.InitParticles(main, pa, emitter, 0, 1.0f);
    b.InitParticles(main, pb, emitter, 0, 1.0f);
    for (std::size_t i = 0; i < 16; ++i)
    {
        EXPECT_EQ(pa.color[i], pb.color[i]);
        EXPECT_EQ(pa.invStartLifetime[i], pb.invStartLifetime[i]);
        EXPECT_EQ(pa.rotation[i], pb.rotation[i]);
        EXPECT_EQ(pa.randomSeed[i], pb.randomSeed[i]);
    }

    // Seed 0: consecutive values of the process-wide counter (the seed is
    // the generator's first word).
    InitialModule c, d;
    c.ResetSeed(main);
    d.ResetSeed(main);
    EXPECT_EQ(d.random.x, c.random.x + 1);
    EXPECT_EQ(ParticleRandom(c.random.x).w, c.random.w);
}

// A fresh process: the death-test child re-runs this test up to the exit,
// so nothing before it may take seeds.
TEST(InitialModule, FirstAutomaticSeedsOfAProcessAre4920And4921)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const ParticleSystemMainState unseeded;
            InitialModule first;
            first.ResetSeed(unseeded);
            InitialModule second;
            second.ResetSeed(unseeded);
            std::exit(first.random.x == 4920u && second.random.x == 4921u ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(InitialModule, RecordsCreateOnlyTheParticlesStillAlive)
{
    InitialModule module;
    module.startLifetime.scalar = 1.2f;
    module.ResetSeed(
        []
        {
            ParticleSystemMainState main;
            main.randomSeed = 9;
            return main;
        }());
    ParticleSystemMainState main;
    main.moveWithTransform = false; // world space: the emitter's own matrix
    ParticleSystemState state;
    state.localToWorld = EmitterMatrix();
    ParticleEmissionRecord record;
    record.time = 2.5f;
    record.elapsed = 1.1f;
    record.carry = 0.5f;
    record.spacing = 0.1f;
    record.count = 4;
    record.rateCount = 2;
    ParticleSystemParticles particles;
    particles.Resize(1);
    module.InitParticlesFromRecords(main, state, particles, record);

    // Rate particles were born (k + 0.5) x 0.1 s into the step: the second
    // (1.2 - 1.1 - 0.15 < 0) is gone; the bursts came at the step's end.
    ASSERT_EQ(particles.GetCount(), 4u);
    const float remaining[3] = {0.05f, 0.1f, 0.1f};
    ParticleRandom expected(9);
    std::uint32_t seeds[3];
    for (int k = 0, created = 0; k < 4; ++k)
    {
        for (int draw = 0; draw < 4; ++draw)
            expected.Get();
        if (k != 1)
            seeds[created++] = expected.Get();
    }
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(particles.agePercent[1 + i], (1.0f - remaining[i] / 1.2f) * 100.0f, 1e-3f);
        EXPECT_FLOAT_EQ(particles.invStartLifetime[1 + i], 1.0f / 1.2f);
        EXPECT_EQ(particles.randomSeed[1 + i], seeds[i]);
        EXPECT_EQ(particles.position[1 + i], Vector3f(1.0f, 2.0f, 3.0f));
    }
    EXPECT_EQ(module.random.Get(), expected.Get());
}

TEST(InitialModule, GravityComesFromThePhysicsModuleScaledAndInSimulationSpace)
{
    // The physics module itself; without a physics manager it answers the
    // default gravity.
    CreatePhysicsModule();
    ASSERT_NE(GetIPhysics(), nullptr);
    const Vector3f worldGravity = GetIPhysics()->GetGravity();
    ASSERT_EQ(worldGravity, Vector3f(0.0f, PhysicsManager::kDefaultGravityY, 0.0f));
    InitialModule module;
    module.gravityModifier = 0.5f;
    ParticleSystemMainState main;
    ParticleSystemState state;
    main.moveWithTransform = false;
    const float halfGravity = 0.5f * PhysicsManager::kDefaultGravityY;
    EXPECT_EQ(module.GetGravity(main, state), Vector3f(0.0f, halfGravity, 0.0f));
    // Local simulation: the world's down seen from a transform turned on its side.
    main.moveWithTransform = true;
    state.worldToLocal.SetTR(Vector3f(7.0f, 7.0f, 7.0f),
                             QuaternionFromEuler(Vector3f(0.0f, 0.0f, 1.5707964f)));
    const Vector3f local = module.GetGravity(main, state);
    EXPECT_NEAR(local.x, -halfGravity, 1e-5f);
    EXPECT_NEAR(local.y, 0.0f, 1e-5f);

    // A step's gravity, then the per-step values cleared, in [first, end) only.
    main.moveWithTransform = false;
    ParticleSystemParticles particles;
    particles.EnableAngularVelocity();
    particles.Resize(3);
    for (std::size_t i = 0; i < 3; ++i)
    {
        particles.velocity[i] = Vector3f(1.0f, 0.0f, 0.0f);
        particles.animatedVelocity[i] = Vector3f(2.0f, 2.0f, 2.0f);
        particles.angularVelocity[i] = 3.0f;
    }
    InitialModule::ApplyGravity(module.GetGravity(main, state), particles, 1, 3, 0.5f);
    const Vector3f afterStep = particles.velocity[1];
    EXPECT_EQ(afterStep.x, 1.0f);
    EXPECT_NEAR(afterStep.y, 0.5f * halfGravity, 1e-6f);
    EXPECT_EQ(afterStep.z, 0.0f);
    EXPECT_EQ(particles.animatedVelocity[2], Vector3f());
    EXPECT_EQ(particles.angularVelocity[2], 0.0f);
    EXPECT_EQ(particles.velocity[0], Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(particles.angularVelocity[0], 3.0f);
    // A step of 4.905 x 1.5e-5 = 7.36e-5, squared below 9.999999e-9: nothing is added.
    InitialModule::ApplyGravity(module.GetGravity(main, state), particles, 1, 2, 1.5e-5f);
    EXPECT_EQ(particles.velocity[1], afterStep);
    DestroyPhysicsModule();
}

// The only test of this program that asks for gravity without a physics
// module and a modifier: the warning's flag is process-wide. Eight jobs
// asking at once used to be able to report it twice, and a thread
// sanitizer reports the plain flag they all test and set.
TEST(InitialModule, StrippedPhysicsWarningAppearsOncePerProcess)
{
    ThreadSafeMessageCapture capture;
    InitialModule module;
    ParticleSystemMainState main;
    main.moveWithTransform = false;
    const ParticleSystemState state;
    // No modifier: the default gravity, no warning.
    EXPECT_EQ(module.GetGravity(main, state), Vector3f(0.0f, -0.0f, 0.0f));
    EXPECT_TRUE(capture.Taken().empty());

    module.gravityModifier = 2.0f;
    std::vector<std::thread> jobs;
    std::vector<Vector3f> gravity(8);
    for (int i = 0; i < 8; ++i)
        jobs.emplace_back([&, i] { gravity[std::size_t(i)] = module.GetGravity(main, state); });
    for (std::thread& job : jobs)
        job.join();
    for (const Vector3f& g : gravity)
        EXPECT_EQ(g, Vector3f(0.0f, -19.62f, 0.0f));
    module.GetGravity(main, state);

    const std::vector<ReportedMessage> messages = capture.Taken();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text,
              "The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so "
              "using a default value for gravity. Disable stripping in Player Settings to fix "
              "this.");
    EXPECT_EQ(LogModeToLogType(messages[0].mode), kLogTypeWarning);
    EXPECT_EQ(messages[0].file, "");
}
