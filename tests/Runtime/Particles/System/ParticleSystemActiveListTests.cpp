// The frame update's list of systems as the component joins and leaves it,
// the playback flags of stop and pause, and the capacity estimate.
#include "Runtime/Core/Lifecycle/BatchDelete.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemManager.h"
#include "tests/Support/EngineClasses.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class ParticleSystemListTest : public ::testing::Test
{
protected:
    void SetUp() override { StartEngineObjectsForTest(); }
    void TearDown() override { StopEngineObjectsForTest(); }

    static ParticleSystem& NewSystem(InstanceID instanceID)
    {
        auto& made = *static_cast<ParticleSystem*>(
            Object::CreateByClassID(ParticleSystem::kClassID, instanceID, kMemBaseObject, kCreateObjectDefault));
        made.Reset();
        return made;
    }
    static const dynamic_array<ParticleSystem*>& List() { return GetParticleSystemManager()->activeSystems; }
};
} // namespace

TEST_F(ParticleSystemListTest, LastEntryTakesTheFreedSlotAndDestructionLeavesTheList)
{
    ASSERT_NE(GetParticleSystemManager(), nullptr);
    ParticleSystem& a = NewSystem(40);
    ParticleSystem& b = NewSystem(42);
    ParticleSystem& c = NewSystem(44);
    a.AddToActiveList();
    b.AddToActiveList();
    c.AddToActiveList();
    a.AddToActiveList();
    ASSERT_EQ(3u, List().size());
    EXPECT_EQ(0, a.GetActiveIndex());

    a.RemoveFromActiveList();
    a.RemoveFromActiveList();
    EXPECT_EQ(-1, a.GetActiveIndex());
    ASSERT_EQ(2u, List().size());
    EXPECT_EQ(&c, List()[0]);
    EXPECT_EQ(0, c.GetActiveIndex());
    EXPECT_EQ(1, b.GetActiveIndex());

    // Destroyed while listed: the other system moves into its slot.
    DestroyObjectNow(&c);
    ASSERT_EQ(1u, List().size());
    EXPECT_EQ(&b, List()[0]);
    EXPECT_EQ(0, b.GetActiveIndex());
}

// The race this guards: systems destroyed together are freed on the
// "BatchDeleteObjects" thread while the main thread's clean-up goes on and
// destroys the particle manager; a destructor that waited for the manager's
// jobs or left its list there read the manager as it went away.
// ThreadSanitizer names it.
TEST_F(ParticleSystemListTest, SystemsFreedOnTheDeleteThreadLeaveTheManagerToTheMainThread)
{
    ASSERT_TRUE(StartBatchDeleteThread());
    std::vector<InstanceID> ids;
    for (InstanceID id = 100; id < 200; id += 2)
    {
        NewSystem(id).AddToActiveList();
        ids.push_back(id);
    }
    DeleteObjectsByInstanceID(ids.data(), ids.size());
    EXPECT_TRUE(List().empty()) << "every system left the list before it was handed over";
    DestroyParticleSystemManager();
    StopBatchDeleteThread();
    CreateParticleSystemManager();
}

TEST_F(ParticleSystemListTest, JoiningReservesTheEstimateCutAtTheMaximum)
{
    ParticleSystem& system = NewSystem(50);
    system.GetModules().initial.startLifetime.scalar = 5.0f;
    system.GetModules().emission.rate.scalar = 10.0f;
    EXPECT_EQ(50u, system.EstimateMaxParticles());
    system.GetModules().initial.maxNumParticles = 20;
    system.AddToActiveList();
    EXPECT_GE(system.GetParticles().position.capacity(), 20u);
    EXPECT_LT(system.GetParticles().position.capacity(), 50u);
}

TEST_F(ParticleSystemListTest, EstimateAddsTheLargestRunOfBurstsWithinOneLifetime)
{
    ParticleSystem& system = NewSystem(52);
    EmissionModule& emission = system.GetModules().emission;
    emission.rate.scalar = 0.0f;
    system.GetModules().initial.startLifetime.scalar = 1.0f;
    struct Case
    {
        int count;
        float times[4];
        std::uint16_t counts[4];
        std::uint64_t expected;
    };
    const Case cases[] = {
        {0, {0, 0, 0, 0}, {30, 30, 30, 30}, 0},
        {1, {0, 0, 0, 0}, {7, 30, 30, 30}, 7},
        // 0.5 and 1.0 lie within a second of 0; 2.5 starts a run of its own.
        {4, {0.0f, 0.5f, 1.0f, 2.5f}, {1, 2, 3, 100}, 100},
        {3, {0.0f, 0.5f, 1.5f, 0.0f}, {5, 6, 7, 0}, 13},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        emission.m_BurstCount = static_cast<std::uint8_t>(c.count);
        for (int i = 0; i < 4; ++i)
        {
            emission.time[i] = c.times[i];
            emission.cnt[i] = c.counts[i];
        }
        EXPECT_EQ(c.expected, system.EstimateMaxParticles());
    }
}

TEST_F(ParticleSystemListTest, StopAndPauseSetThePlaybackFlags)
{
    ParticleSystem& system = NewSystem(60);
    // New: needs a restart, not alive.
    EXPECT_FALSE(system.IsAlive());

    system.GetState().playing = true;
    system.AddToActiveList();
    system.Pause();
    EXPECT_FALSE(system.GetState().playing);
    EXPECT_FALSE(system.GetState().needRestart);
    EXPECT_EQ(-1, system.GetActiveIndex());
    // Paused counts as alive.
    EXPECT_TRUE(system.IsAlive());

    system.Stop();
    EXPECT_TRUE(system.GetState().needRestart);
    EXPECT_TRUE(system.GetState().stopEmitting);
    EXPECT_FALSE(system.IsAlive());
    system.GetParticles().Resize(1);
    EXPECT_TRUE(system.IsAlive());
}

TEST_F(ParticleSystemListTest, RequestEstimateSumsTheLiveCountOverTheFramesSteps)
{
    ParticleSystem& system = NewSystem(64);
    system.GetModules().emission.enabled = false;
    system.GetParticles().Resize(100);
    struct Case
    {
        bool fixedStep;
        float dt;
        std::uint64_t expected;
    };
    const Case cases[] = {
        // Two steps of 0.025: 100 + 100 summed, 5 more, plus the end count.
        {false, 0.05f, 305},
        {false, 0.03f, 205},
        // A fixed step longer than the frame: the count and the margin.
        {true, 0.01f, 105},
        // No time: no steps to walk.
        {false, 0.0f, 105},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.dt);
        EXPECT_EQ(c.expected, system.EstimateRequestCount(c.fixedStep, 0.02f, c.dt));
    }

    // Emission adds to the count each step; the system's carry is untouched.
    system.GetModules().emission.enabled = true;
    system.GetModules().emission.rate.scalar = 400.0f;
    system.GetState().emission.carry = 0.25f;
    const std::uint64_t withEmission = system.EstimateRequestCount(false, 0.02f, 0.05f);
    // About ten per step: the first step's count is summed three times, the
    // second's twice.
    EXPECT_GE(withEmission, 305u + 3 * 9 + 2 * 9);
    EXPECT_LE(withEmission, 305u + 3 * 11 + 2 * 11);
    EXPECT_EQ(0.25f, system.GetState().emission.carry);
}
