// The component's playback operations over frames: play, pause, stop, emit,
// particles given by script, prewarm, culling and the fast-forward rebuild.
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Particles/System/ParticleSystemManager.h"
#include "tests/Runtime/Particles/System/ParticleSystemTestScene.h"
#include "tests/Support/EngineClasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <vector>

namespace
{
std::vector<std::string> s_PlaybackLog;

void CollectPlaybackLog(const char* message, std::string&, std::string&, int, std::string&, int&, int,
                        std::int32_t)
{
    s_PlaybackLog.push_back(message);
}
bool SilencePlaybackConsole(int, const char*, va_list)
{
    return false;
}

class ParticlePlaybackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartEngineObjectsForTest();
        // Messages from an earlier test would otherwise fail the check for an empty log.
        s_PlaybackLog.clear();
        SetLogMessageHook(&CollectPlaybackLog);
        SetConsolePrintHook(&SilencePlaybackConsole);
    }
    void TearDown() override
    {
        SetLogMessageHook(nullptr);
        SetConsolePrintHook(nullptr);
        StopEngineObjectsForTest();
    }

    // Each frame's update is ended before the next begins, so none is under way when the caller
    // reads the particles. Five frames of the default length make 0.1 s.
    static void Frames(int count, float dt = 0.02f)
    {
        for (int i = 0; i < count; ++i)
        {
            ParticleSystem::BeginUpdateAll(dt);
            ParticleSystem::EndUpdateAll();
        }
    }
};
} // namespace

TEST_F(ParticlePlaybackTest, PlayAgainRestartsAndPlayAfterPauseResumes)
{
    ParticleTestSettings settings;
    // In 0.1 s a rate of 15 gives 1.5 particles, so a fraction is left in the carry for the
    // restart to clear.
    settings.rate = 15.0f;
    ParticleSystem& system = MakeParticleSystem("Playing", settings);
    Frames(5);
    ASSERT_NEAR(0.1f, system.GetState().time, 1e-5f);
    ASSERT_GT(system.GetState().emission.carry, 0.0f);

    // Play on a system that is already playing starts it over: the time and the emission
    // remainders go back to zero.
    system.Play(true);
    EXPECT_EQ(0.0f, system.GetState().time);
    EXPECT_EQ(0.0f, system.GetState().emission.carry);
    EXPECT_EQ(0.0f, system.GetState().emission.particleSpacing);

    Frames(5);
    system.Pause();
    EXPECT_EQ(-1, system.GetActiveIndex());
    EXPECT_TRUE(system.IsAlive());
    // A paused system is off the active list, so these frames pass it by and the time stays at 0.1
    // instead of reaching 0.2.
    Frames(5);
    const float pausedAt = system.GetState().time;
    EXPECT_NEAR(0.1f, pausedAt, 1e-5f);
    system.Play(true);
    // Exact equality holds because resuming neither restarts nor steps the system.
    EXPECT_EQ(pausedAt, system.GetState().time);
    EXPECT_GE(system.GetActiveIndex(), 0);
}

TEST_F(ParticlePlaybackTest, StopLetsTheParticlesFinishThenTheSystemIsDone)
{
    ParticleTestSettings settings;
    settings.rate = 100.0f;
    // A lifetime of 0.1 s is five frames. One frame after Stop some particles are still alive;
    // after seven even the youngest is gone.
    settings.lifetime = 0.1f;
    ParticleSystem& system = MakeParticleSystem("Stopping", settings);
    Frames(3);
    const std::size_t held = system.GetParticles().GetCount();
    ASSERT_GT(held, 0u);
    system.Stop();
    Frames(1);
    EXPECT_LE(system.GetParticles().GetCount(), held);
    EXPECT_TRUE(system.IsAlive());
    Frames(6);
    EXPECT_EQ(0u, system.GetParticles().GetCount());
    // Nobody removes the system by hand: it leaves the list during the update once its last
    // particle has died.
    EXPECT_EQ(-1, system.GetActiveIndex());
    EXPECT_FALSE(system.IsAlive());
}

TEST_F(ParticlePlaybackTest, EmitAddsAtOnceAndStopsContinuousEmission)
{
    ParticleTestSettings settings;
    settings.rate = 100.0f;
    // Nothing dies within the few frames of this test, so a change in the count can only come from
    // emission.
    settings.lifetime = 10.0f;
    ParticleSystem& system = MakeParticleSystem("Emitting", settings);
    system.Emit(0);
    EXPECT_EQ(0u, system.GetParticles().GetCount());
    system.Emit(10);
    EXPECT_EQ(10u, system.GetParticles().GetCount());
    Frames(3);
    // At a rate of 100 these three frames would have added about six particles, had Emit left
    // continuous emission on.
    EXPECT_EQ(10u, system.GetParticles().GetCount());
    // Play switches continuous emission on again and keeps the ten particles already there.
    system.Play(false);
    Frames(1);
    EXPECT_GT(system.GetParticles().GetCount(), 10u);
}

TEST_F(ParticlePlaybackTest, ScriptParticlesWithoutLifeAreDroppedOrRemoved)
{
    ParticleTestSettings settings;
    settings.play = false;
    ParticleSystem& system = MakeParticleSystem("Scripted", settings);
    system.EmitParticle(MakeParticleRecord(0.0f));
    EXPECT_EQ(0u, system.GetParticles().GetCount());
    // A lifetime past the start lifetime is cut to it.
    ParticleRecord longer = MakeParticleRecord(1.0f);
    longer.lifetime = 5.0f;
    system.EmitParticle(longer);
    ASSERT_EQ(1u, system.GetParticles().GetCount());
    // Left uncut, 5 s remaining of a 1 s start lifetime would give a negative age.
    EXPECT_EQ(0.0f, system.GetParticles().agePercent[0]);

    ParticleRecord records[3] = {MakeParticleRecord(1.0f), MakeParticleRecord(1.0f), MakeParticleRecord(2.0f)};
    records[1].lifetime = 0.0f;
    records[0].position = Vector3f(1.0f, 0.0f, 0.0f);
    records[2].position = Vector3f(3.0f, 0.0f, 0.0f);
    // The records replace what the store held: the particle emitted above is gone, and of the
    // three the one without life is removed, leaving x = 1 and x = 3.
    system.SetParticles(records, 3);
    ASSERT_EQ(2u, system.GetParticles().GetCount());
    EXPECT_EQ(1.0f, system.GetParticles().position[0].x);
    EXPECT_EQ(3.0f, system.GetParticles().position[1].x);

    // Set particles may exceed the maximum; the next emission cuts back.
    system.GetModules().initial.maxNumParticles = 1;
    // Two particles are held with a maximum of 1, so the store is cut to 1 and no room is left for
    // the requested one.
    system.Emit(1);
    EXPECT_EQ(1u, system.GetParticles().GetCount());
}

TEST_F(ParticlePlaybackTest, PrewarmedLoopingSystemStartsFullAtTimeZero)
{
    ParticleTestSettings settings;
    settings.rate = 10.0f;
    settings.lifetime = 2.0f;
    // The system is made without playing so that prewarm is already set when the first Play looks
    // at it.
    settings.play = false;
    ParticleSystem& system = MakeParticleSystem("Prewarmed", settings);
    system.GetMainState().prewarm = true;
    system.Play(true);
    // The prewarm run starts at 3 s of the 5 s cycle and lasts one lifetime of 2 s, so it ends
    // where the cycle wraps to 0.
    EXPECT_EQ(0.0f, system.GetState().time);
    EXPECT_TRUE(system.GetState().playing);
    EXPECT_GE(system.GetActiveIndex(), 0);
    // A running system holds rate x lifetime.
    EXPECT_NEAR(20.0, double(system.GetParticles().GetCount()), 1.0);
}

TEST_F(ParticlePlaybackTest, PrecisionFailureLeavesTheSystemClearedAndStopped)
{
    ParticleTestSettings settings;
    settings.rate = 10.0f;
    settings.lifetime = 1e6f;
    ParticleSystem& system = MakeParticleSystem("Precise", settings);
    system.GetMainState().prewarm = true;
    // The system runs first, so the stopped state and the list index checked below must come from
    // the failed Simulate.
    Frames(2);
    system.Simulate(true, 0.0f);
    EXPECT_EQ(0u, system.GetParticles().GetCount());
    EXPECT_FALSE(system.GetState().playing);
    EXPECT_TRUE(system.GetState().stopEmitting);
    EXPECT_EQ(-1, system.GetActiveIndex());
}

TEST_F(ParticlePlaybackTest, UncullClearsAFinishedRunAndRebuildsALoopingOne)
{
    struct Case
    {
        bool looping;
        bool expectParticles;
    };
    for (const Case c : {Case{false, false}, Case{true, true}})
    {
        ParticleTestSettings settings;
        settings.rate = 10.0f;
        settings.looping = c.looping;
        ParticleSystem& system = MakeParticleSystem("Culled", settings);
        Frames(10);
        // Culling empties the store and takes the system off the list at once, before any further
        // frame.
        system.Cull();
        EXPECT_EQ(0u, system.GetParticles().GetCount());
        EXPECT_EQ(-1, system.GetActiveIndex());
        // Culled for ten seconds: past duration (5) plus lifetime (1).
        system.GetState().cullTime -= 10.0;
        system.Uncull();
        EXPECT_EQ(c.expectParticles, system.GetParticles().GetCount() > 0) << c.looping;
        EXPECT_EQ(c.looping, system.GetState().playing) << c.looping;
        EXPECT_EQ(!c.looping, system.GetState().stopEmitting) << c.looping;
        DestroyObjectChecked(system.GetGameObjectPtr());
    }
}

TEST_F(ParticlePlaybackTest, ClearedSystemHasThePointAsBounds)
{
    ParticleTestSettings settings;
    settings.rate = 50.0f;
    settings.speed = 2.0f;
    ParticleSystem& system = MakeParticleSystem("Bounded", settings);
    system.GetState().proceduralInvalid = true;
    Frames(10);
    // The bounds must have grown first, or the zeros after Clear would prove nothing.
    ASSERT_GT(system.GetState().boundsMax.z, 0.0f);
    system.Clear(true);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), system.GetState().boundsMin);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), system.GetState().boundsMax);
}

TEST_F(ParticlePlaybackTest, FastForwardRebuildMatchesASteppedSimulation)
{
    ParticleTestSettings settings;
    settings.rate = 10.0f;
    settings.speed = 2.0f;
    settings.gravity = 0.01f;
    // No particle's death falls on a step's edge.
    settings.lifetime = 1.05f;
    settings.play = false;
    ParticleSystem& fast = MakeParticleSystem("Fast", settings);
    ParticleSystem& stepped = MakeParticleSystem("Stepped", settings);
    // Both systems have the same settings; switching this flag off makes the second one take the
    // steps one by one.
    stepped.GetState().supportsProcedural = false;
    // If the first system did not qualify for the rebuild, both would be stepped and the
    // comparison would pass without testing it.
    ASSERT_TRUE(fast.GetState().supportsProcedural);
    fast.Simulate(true, 3.0f);
    stepped.Simulate(true, 3.0f);

    const std::size_t count = fast.GetParticles().GetCount();
    ASSERT_GT(count, 5u);
    // Equal counts are required before the loop indexes both lists with one count.
    ASSERT_EQ(stepped.GetParticles().GetCount(), count);
    // The two ways may store particles in different orders, as a death moves the last particle
    // into the gap. Sorting by z pairs them up: births 0.1 s apart at speed 2 lie about 0.2 apart,
    // far more than the tolerance of 1e-3.
    auto sortedZ = [](const ParticleSystemParticles& particles) {
        std::vector<Vector3f> positions(particles.position.begin(), particles.position.end());
        std::sort(positions.begin(), positions.end(), [](const Vector3f& a, const Vector3f& b) { return a.z < b.z; });
        return positions;
    };
    const std::vector<Vector3f> a = sortedZ(fast.GetParticles());
    const std::vector<Vector3f> b = sortedZ(stepped.GetParticles());
    for (std::size_t i = 0; i < count; ++i)
    {
        EXPECT_NEAR(a[i].y, b[i].y, 1e-3f) << i;
        EXPECT_NEAR(a[i].z, b[i].z, 1e-3f) << i;
    }
}

TEST_F(ParticlePlaybackTest, AddedAtRunTimeGetsARendererAndPlays)
{
    Orvix::GameObject& gameObject = *CreateGameObjectWithComponents("Added", {"Transform"});
    // Messages from creating the game object are dropped, so the later check covers only the
    // adding of the component.
    s_PlaybackLog.clear();
    std::string error;
    auto* system = static_cast<ParticleSystem*>(AddComponentChecked(gameObject, ParticleSystem::kClassID, nullptr, &error));
    ASSERT_NE(nullptr, system);
    EXPECT_TRUE(error.empty());
    // The object had only a Transform and just the particle system was asked for, so the renderer
    // found here was added along with it.
    const auto* renderer =
        static_cast<const Renderer*>(gameObject.QueryComponentDerivedFrom(ParticleSystem::kRendererClassID));
    ASSERT_NE(nullptr, renderer);
    // The new renderer has one material slot, and that slot is empty.
    ASSERT_EQ(1, renderer->GetMaterialCount());
    EXPECT_EQ(kInstanceIDNone, renderer->GetMaterial(0));
    EXPECT_TRUE(s_PlaybackLog.empty());
    EXPECT_TRUE(system->GetState().playing);
    // A second system on the object finds the renderer there.
    system->EnsureRenderer();
    EXPECT_EQ(renderer, gameObject.QueryComponentDerivedFrom(ParticleSystem::kRendererClassID));
}
