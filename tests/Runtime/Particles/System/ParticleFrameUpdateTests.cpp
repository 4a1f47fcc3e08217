// One frame of one system and the hooks around it: the step split seen
// through gravity, the paused frame, start delay, the spread of new
// particles over a step, the end of a non-looping cycle, sub-emitter
// requests with their catch-up, and immediate updates.
#include "Runtime/Particles/System/ParticleSystemManager.h"
#include "tests/Runtime/Particles/System/ParticleSystemTestScene.h"
#include "tests/Support/EngineClasses.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Tests here drive the update in two ways: Frame and the hooks run the whole list of active
// systems, while UpdateImmediate and the direct calls to PrepareUpdate, EmitParticles and
// FinishUpdate work on one system. Several tests end with live systems and leave them to TearDown.
class ParticleFrameUpdateTest : public ::testing::Test
{
protected:
    void SetUp() override { StartEngineObjectsForTest(); }
    void TearDown() override { StopEngineObjectsForTest(); }

    // Runs one whole frame with nothing between the hooks, so a check after it sees finished
    // particles. Tests that need to act in mid-frame call the two hooks themselves.
    static void Frame(float dt)
    {
        ParticleSystem::BeginUpdateAll(dt);
        ParticleSystem::EndUpdateAll();
    }
    static ParticleSystemManager& Manager() { return *GetParticleSystemManager(); }

    // A parent whose death slot names child.
    static void SetDeathSubEmitter(ParticleSystem& parent, ParticleSystem& child)
    {
        parent.GetModules().sub->enabled = true;
        // The slot names the child by instance ID, not by pointer, and the module's enabled flag
        // has to be set as well.
        parent.GetModules().sub->subEmitterDeath.instanceID = child.GetInstanceID();
    }
};
} // namespace

TEST_F(ParticleFrameUpdateTest, FrameTimeTimesSpeedIsCutIntoEqualSteps)
{
    // Under gravity a resting particle falls g s^2 N (N + 1) / 2 in N steps
    // of s, so the fall tells the steps taken.
    struct Case
    {
        float dt, speed;
        int steps;
        float step;
    };
    // These cases fit a longest step of 0.03 s: 0.03 itself stays whole, 0.031 is halved, and 0.05
    // at speed 2 becomes 0.1 s, which needs four steps of 0.025 s. A negative speed gives no step
    // at all, so the particle must not move.
    const Case cases[] = {{0.05f, 1.0f, 2, 0.025f}, {0.03f, 1.0f, 1, 0.03f}, {0.031f, 1.0f, 2, 0.0155f},
                          {0.05f, 2.0f, 4, 0.025f}, {0.05f, -1.0f, 0, 0.0f}};
    for (const Case& c : cases)
    {
        ParticleTestSettings settings;
        settings.gravity = 1.0f;
        settings.lifetime = 100.0f;
        ParticleSystem& system = MakeParticleSystem("Falling", settings);
        system.SetPlaybackSpeed(c.speed);
        // The only particle is placed by hand and lives far longer than any case runs, so neither
        // emission nor death can disturb the measured fall.
        system.EmitParticle(MakeParticleRecord(100.0f));
        system.UpdateImmediate(false, false, 0, c.dt);
        // Velocity grows before the position moves, so step k falls k g s^2, and the sum over N
        // steps gives N (N + 1) / 2. For 0.05 s in two steps that is 9.81 x 0.000625 x 3 = 0.0184;
        // a single step of 0.05 s would give 0.0245, well outside the tolerance.
        const float fall = 9.81f * c.step * c.step * float(c.steps * (c.steps + 1)) / 2.0f;
        ASSERT_EQ(1u, system.GetParticles().GetCount());
        EXPECT_NEAR(-fall, system.GetParticles().position[0].y, 1e-6f) << c.dt << " x " << c.speed;
        DestroyObjectChecked(system.GetGameObjectPtr());
    }
}

TEST_F(ParticleFrameUpdateTest, PausedFrameRunsNothingAndWaitingDoesNothing)
{
    ParticleTestSettings settings;
    settings.rate = 100.0f;
    ParticleSystem& system = MakeParticleSystem("Paused", settings);
    ASSERT_EQ(0, system.GetActiveIndex());
    // A frame time of zero starts no jobs. The wait and the closing hook must still cope with
    // that, and neither time nor emission may advance.
    ParticleSystem::BeginUpdateAll(0.0f);
    EXPECT_FALSE(Manager().jobsInFlight);
    ParticleSystem::SyncJobs();
    ParticleSystem::EndUpdateAll();
    EXPECT_EQ(0u, system.GetParticles().GetCount());
    EXPECT_EQ(0.0f, system.GetState().time);

    // An ordinary frame right after the paused one shows that nothing was left half open: 100 per
    // second over 0.02 s gives two particles.
    Frame(0.02f);
    EXPECT_FALSE(Manager().jobsInFlight);
    EXPECT_EQ(2u, system.GetParticles().GetCount());
}

TEST_F(ParticleFrameUpdateTest, StartDelayHoldsTimeEmissionButNotDistanceEmission)
{
    ParticleTestSettings settings;
    settings.rate = 100.0f;
    settings.local = false;
    ParticleSystem& timed = MakeParticleSystem("Timed", settings);
    ParticleSystem& distance = MakeParticleSystem("Distance", settings);
    // A stored type other than 0 and 1 counts by distance but steps as rate
    // emission does, so the start delay holds it too.
    ParticleSystem& storedTwo = MakeParticleSystem("StoredTwo", settings);
    for (ParticleSystem* system : {&timed, &distance, &storedTwo})
    {
        // The delay is written before Play, so that playback begins with it in place.
        system->GetMainState().startDelay = 1.0f;
        system->Play(false);
    }
    // For the distance type the rate counts particles per unit travelled, so 10 here means ten for
    // each unit the emitter moves.
    distance.GetModules().emission.m_Type = kParticleEmissionDistance;
    distance.GetModules().emission.rate.scalar = 10.0f;
    storedTwo.GetModules().emission.m_Type = 2;
    storedTwo.GetModules().emission.rate.scalar = 10.0f;

    for (int frame = 1; frame <= 9; ++frame)
    {
        // Both systems make the same moves, so the zero count of storedTwo comes from the delay
        // and not from standing still. The move precedes the frame that has to measure it.
        for (ParticleSystem* system : {&distance, &storedTwo})
            system->GetTransformPtr()->SetPosition(Vector3f(float(frame), 0.0f, 0.0f));
        // Nine frames of 0.1 s reach 0.9 s, still short of the 1 s delay.
        Frame(0.1f);
    }
    EXPECT_EQ(0u, timed.GetParticles().GetCount());
    EXPECT_EQ(0.0f, timed.GetState().time);
    EXPECT_EQ(0u, storedTwo.GetParticles().GetCount());
    EXPECT_EQ(0.0f, storedTwo.GetState().time);
    // The first frame had no previous position; the eight after it moved
    // one unit each at 10 per unit.
    EXPECT_EQ(80u, distance.GetParticles().GetCount());

    // Ten frames sum to about 1 s, where float rounding could fall on either side of the delay.
    // The eleventh puts the time clearly past it.
    Frame(0.1f);
    Frame(0.1f);
    EXPECT_GT(timed.GetParticles().GetCount(), 0u);
    EXPECT_GT(timed.GetState().time, 0.0f);
}

TEST_F(ParticleFrameUpdateTest, RateParticlesAreSpreadOverTheStepAndMovedBackAlongThePath)
{
    struct Case
    {
        float rate, u;
    };
    // Here u is the share of the step the particle has already lived. At 10 per second the count
    // reaches one just as the 0.1 s step ends, so u is 0. At 15 per second it gets there after
    // 1/15 = 0.0667 s, which leaves 0.0333 s, a third of the step.
    const Case cases[] = {{10.0f, 0.0f}, {15.0f, 1.0f / 3.0f}};
    for (const Case& c : cases)
    {
        ParticleTestSettings settings;
        settings.rate = c.rate;
        settings.local = false;
        settings.lifetime = 2.0f;
        ParticleSystem& system = MakeParticleSystem("Spread", settings);
        ParticleSystemState& state = system.GetState();
        // The emitter velocity is written straight into the state and the transform stays put, so
        // an offset in x can come only from moving the particle back along this velocity.
        state.emitterVelocity = Vector3f(1.0f, 0.0f, 0.0f);
        std::uint64_t count = 0, rateCount = 0;
        EmissionModule::CountParticlesToEmit(state.emission, count, rateCount, system.GetModules().emission,
                                             state.emitterVelocity, 0.0f, 0.1f, 0.1f, 5.0f);
        // The two counts go in here in the reverse of the order in which CountParticlesToEmit
        // returns them. Both are 64-bit integers, so the compiler would not notice a swap.
        system.EmitParticles(rateCount, count, 0.1f, 0.1f, 0.0f);

        ASSERT_EQ(1u, system.GetParticles().GetCount()) << c.rate;
        // With u = 1/3 the particle sits 0.0333 units behind the emitter, which moves at 1 unit
        // per second.
        EXPECT_NEAR(-c.u * 0.1f, system.GetParticles().position[0].x, 1e-6f) << c.rate;
        // Aged by the part of the step it already lived.
        EXPECT_NEAR(c.u * 0.1f * 100.0f / 2.0f, system.GetParticles().agePercent[0], 1e-4f) << c.rate;
        DestroyObjectChecked(system.GetGameObjectPtr());
    }
}

TEST_F(ParticleFrameUpdateTest, DeathSubEmitterFiresForEachDeathAlsoInTheBirthStep)
{
    ParticleTestSettings childSettings;
    childSettings.play = false;
    ParticleSystem& child = MakeParticleSystem("Child", childSettings);
    SetSingleBurst(child, 10);

    // Rate 15 over 0.1 s: born a third into the step, dead after 0.01 s.
    ParticleTestSettings settings;
    settings.rate = 15.0f;
    settings.lifetime = 0.01f;
    ParticleSystem& parent = MakeParticleSystem("Parent", settings);
    SetDeathSubEmitter(parent, child);
    // The step is taken apart by hand: prepare, count, emit, finish. No simulation step runs in
    // between, so the death below can come only from the time the new particle has already lived,
    // 0.0333 s against a lifetime of 0.01 s.
    parent.PrepareUpdate(false, 0.1f);
    std::uint64_t count = 0, rateCount = 0;
    ParticleSystemState& state = parent.GetState();
    EmissionModule::CountParticlesToEmit(state.emission, count, rateCount, parent.GetModules().emission,
                                         state.emitterVelocity, 0.0f, 0.1f, 0.1f, 5.0f);
    parent.EmitParticles(rateCount, count, 0.1f, 0.1f, 0.0f);
    parent.FinishUpdate();
    EXPECT_EQ(0u, parent.GetParticles().GetCount());
    // The child has had no update of its own yet, so its ten burst particles are still in the
    // staging store.
    EXPECT_EQ(10u, child.GetStagingParticles().GetCount());

    // Three deaths in the job of one frame: thirty, carried out at its end.
    for (int i = 0; i < 3; ++i)
        parent.EmitParticle(MakeParticleRecord(0.01f));
    // The rate adds no fourth death: the half particle carried over from 15 x 0.1 = 1.5 plus 15 x
    // 0.02 = 0.3 stays below one. The ten staged particles join the thirty new ones, which makes
    // forty.
    Frame(0.02f);
    EXPECT_EQ(40u, child.GetParticles().GetCount());
    // The child was made with play off. Receiving particles as a sub-emitter is what marks it and
    // puts it on the active list.
    EXPECT_TRUE(child.GetState().isSubEmitter);
    EXPECT_GE(child.GetActiveIndex(), 0);
}

TEST_F(ParticleFrameUpdateTest, RequestsFromEarlierStepsCatchUpInFixedSteps)
{
    // Two steps of 0.025 s; a parent particle dying in the first queues a
    // request that is 0.025 s old at the finish: one fixed step of 0.02 s.
    struct Case
    {
        float parentLifetime, childAge;
    };
    // A lifetime of 0.02 s ends in the first step. The child particle is then aged by one fixed
    // step, 0.02 / 4 = 0.5 percent, and not by the full 0.025 s, which would be 0.625. A lifetime
    // of 0.04 s ends in the second step, so there is nothing to catch up.
    const Case cases[] = {{0.02f, 0.02f * 100.0f / 4.0f}, {0.04f, 0.0f}};
    for (const Case& c : cases)
    {
        ParticleTestSettings childSettings;
        childSettings.play = false;
        childSettings.lifetime = 4.0f;
        ParticleSystem& child = MakeParticleSystem("Child", childSettings);
        SetSingleBurst(child, 1);
        ParticleSystem& parent = MakeParticleSystem("Parent", ParticleTestSettings());
        SetDeathSubEmitter(parent, child);
        parent.EmitParticle(MakeParticleRecord(c.parentLifetime));

        Frame(0.05f);
        ASSERT_EQ(1u, child.GetParticles().GetCount()) << c.parentLifetime;
        EXPECT_NEAR(c.childAge, child.GetParticles().agePercent[0], 1e-4f) << c.parentLifetime;
        // Each case builds its own pair, so both objects go before the next one; a parent left
        // listed would be updated again by the next Frame.
        DestroyObjectChecked(parent.GetGameObjectPtr());
        DestroyObjectChecked(child.GetGameObjectPtr());
    }
}

TEST_F(ParticleFrameUpdateTest, ImmediateUpdateEmitsRequestsIntoTheStagingStore)
{
    ParticleTestSettings childSettings;
    childSettings.play = false;
    ParticleSystem& child = MakeParticleSystem("Child", childSettings);
    SetSingleBurst(child, 3);
    ParticleSystem& parent = MakeParticleSystem("Parent", ParticleTestSettings());
    SetDeathSubEmitter(parent, child);
    parent.EmitParticle(MakeParticleRecord(0.01f));

    // Only the parent is updated here. Frame would also bring the new particles into the child's
    // main store, but after an immediate update they wait in staging.
    parent.UpdateImmediate(false, false, 0, 0.02f);
    EXPECT_EQ(3u, child.GetStagingParticles().GetCount());
    EXPECT_EQ(0u, child.GetParticles().GetCount());
    // Joined at the child's next merge.
    child.UpdateImmediate(false, false, 0, 0.02f);
    EXPECT_EQ(0u, child.GetStagingParticles().GetCount());
    EXPECT_EQ(3u, child.GetParticles().GetCount());
}

TEST_F(ParticleFrameUpdateTest, NonLoopingSystemStopsEmittingInItsLastStepAndLeavesWhenEmpty)
{
    // 100 per second over four steps of 0.025 s up to the duration 0.1 s:
    // 2 + 3 + 2 in the first three steps, none in the last.
    ParticleTestSettings settings;
    settings.rate = 100.0f;
    settings.duration = 0.1f;
    settings.looping = false;
    // The lifetime outlasts the 0.1 s of emission, so the counts of seven below are not reduced by
    // deaths.
    settings.lifetime = 0.2f;
    ParticleSystem& system = MakeParticleSystem("Once", settings);
    // Each step is due 2.5 particles and the fraction is carried: 2.5 gives 2, 0.5 + 2.5 gives 3,
    // and 2.5 gives 2 again.
    for (int frame = 0; frame < 3; ++frame)
        Frame(0.025f);
    EXPECT_EQ(7u, system.GetParticles().GetCount());
    EXPECT_FALSE(system.GetState().stopEmitting);
    // This step reaches the duration. The carry of 0.5 plus 2.5 would be due three more particles,
    // but the count has to stay at seven.
    Frame(0.025f);
    EXPECT_EQ(7u, system.GetParticles().GetCount());
    EXPECT_TRUE(system.GetState().stopEmitting);

    // The last particles are born by 0.075 s and are gone by about 0.275 s, some seven frames from
    // here. The limit of ten makes the loop end even if the system never leaves the list.
    for (int frame = 0; frame < 10 && system.GetActiveIndex() >= 0; ++frame)
        Frame(0.025f);
    EXPECT_EQ(0u, system.GetParticles().GetCount());
    // An index of -1 means the system is not on the active list.
    EXPECT_EQ(-1, system.GetActiveIndex());
    EXPECT_FALSE(system.GetState().playing);
    EXPECT_FALSE(system.IsAlive());
}

TEST_F(ParticleFrameUpdateTest, BirthSubEmitterStartsAfterItsDelay)
{
    // The child emits 100 per second from 0.5 s into each parent particle's
    // life; the parent particle lives 1 s.
    ParticleTestSettings childSettings;
    childSettings.play = false;
    childSettings.rate = 100.0f;
    // Child particles outlive the test, so the final count holds every one emitted.
    childSettings.lifetime = 5.0f;
    ParticleSystem& child = MakeParticleSystem("Child", childSettings);
    child.GetMainState().startDelay = 0.5f;
    ParticleSystem& parent = MakeParticleSystem("Parent", ParticleTestSettings());
    parent.GetModules().sub->enabled = true;
    parent.GetModules().sub->subEmitterBirth1.instanceID = child.GetInstanceID();
    parent.EmitParticle(MakeParticleRecord(1.0f));

    // 24 frames reach 0.48 s, just short of the delay. The five after them reach 0.58 s, so about
    // 0.08 s of emission at 100 per second gives some eight particles, within the limit of ten.
    for (int frame = 0; frame < 24; ++frame)
        Frame(0.02f);
    EXPECT_EQ(0u, child.GetParticles().GetCount());
    for (int frame = 0; frame < 5; ++frame)
        Frame(0.02f);
    EXPECT_GT(child.GetParticles().GetCount(), 0u);
    EXPECT_LE(child.GetParticles().GetCount(), 10u);
}

TEST_F(ParticleFrameUpdateTest, DestroyingAListedSystemLeavesTheListBetweenTheHooks)
{
    ParticleTestSettings settings;
    settings.rate = 1000.0f;
    ParticleSystem& first = MakeParticleSystem("First", settings);
    ParticleSystem& second = MakeParticleSystem("Second", settings);
    ParticleSystem::BeginUpdateAll(0.02f);
    // The first system is destroyed while the frame is open and its update may still be running.
    // The closing hook must neither touch it nor lose the second system's work, 1000 x 0.02 = 20
    // particles.
    DestroyObjectChecked(first.GetGameObjectPtr());
    ParticleSystem::EndUpdateAll();
    ASSERT_EQ(1u, Manager().activeSystems.size());
    // The second system takes over index 0, so an index noted before a removal may no longer be
    // right.
    EXPECT_EQ(&second, Manager().activeSystems[0]);
    EXPECT_EQ(20u, second.GetParticles().GetCount());
}

TEST_F(ParticleFrameUpdateTest, LocalSubEmitterReceivesTheParentsPositionInItsOwnSpace)
{
    ParticleTestSettings childSettings;
    childSettings.play = false;
    ParticleSystem& child = MakeParticleSystem("Child", childSettings);
    SetSingleBurst(child, 1);
    child.GetTransformPtr()->SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    child.PrepareUpdate(false, 0.0f);

    ParticleTestSettings settings;
    settings.local = false;
    ParticleSystem& parent = MakeParticleSystem("Parent", settings);
    SetDeathSubEmitter(parent, child);
    ParticleRecord dying = MakeParticleRecord(0.01f);
    // The parent simulates in world space, so this is a world position. Seen from the child at x =
    // 10 it is 3 - 10 = -7.
    dying.position = Vector3f(3.0f, 0.0f, 0.0f);
    parent.EmitParticle(dying);
    Frame(0.02f);
    ASSERT_EQ(1u, child.GetParticles().GetCount());
    EXPECT_NEAR(-7.0f, child.GetParticles().position[0].x, 1e-5f);
}

TEST_F(ParticleFrameUpdateTest, MomentaryTriggerWithOnlyARateEmitsNothing)
{
    // A collision's trigger: a fresh carry over 1e-4 s, so 100 per second
    // stays below one particle.
    ParticleTestSettings childSettings;
    childSettings.play = false;
    childSettings.rate = 100.0f;
    ParticleSystem& child = MakeParticleSystem("Child", childSettings);
    ParticleSystem& parent = MakeParticleSystem("Parent", ParticleTestSettings());
    parent.EmitParticle(MakeParticleRecord(1.0f));
    SubEmitterRecord record;
    record.emission = child.GetModules().emission;
    record.system = &child;
    EmissionAccumulator accumulator;
    // 100 per second over 1e-4 s is a hundredth of a particle, and a fresh accumulator has nothing
    // to add to it.
    RequestSubEmission(parent, accumulator, record, parent.GetParticles(), kParticleSubEmitterCollision, 0, 0, 1e-4f,
                       1e-4f, 1.0f);
    EXPECT_EQ(0u, child.GetStagingParticles().GetCount());
    SetSingleBurst(child, 10);
    // The record holds its own copy of the emission settings, so the burst added to the child has
    // to be copied in again. The accumulator is renewed too, so that nothing carries over from the
    // first request.
    record.emission = child.GetModules().emission;
    accumulator = EmissionAccumulator();
    RequestSubEmission(parent, accumulator, record, parent.GetParticles(), kParticleSubEmitterCollision, 0, 0, 1e-4f,
                       1e-4f, 1.0f);
    EXPECT_EQ(10u, child.GetStagingParticles().GetCount());
}
