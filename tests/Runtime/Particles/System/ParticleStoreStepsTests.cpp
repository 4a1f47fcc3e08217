/*
 * Checks the functions that grow, step and merge the particle store, whose attributes lie in
 * parallel arrays under a common index. The tests fill stores from LivingRecord and use the x
 * position as a mark, to see which particle ends up in which slot. Reserving and merging append at
 * the end, while a death during a step moves the last particle into the gap, so order is not kept
 * there.
 */
#include "Runtime/Particles/System/ParticleStoreSteps.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// With a velocity of 1 along x, a step of dt adds exactly dt to x. Remaining and start lifetime
// are equal, so the age begins at 0 percent.
ParticleRecord LivingRecord(float x, float lifetime)
{
    ParticleRecord record{};
    record.position = Vector3f(x, 0.0f, 0.0f);
    record.velocity = Vector3f(1.0f, 0.0f, 0.0f);
    record.lifetime = lifetime;
    record.startLifetime = lifetime;
    record.size = 1.0f;
    return record;
}
} // namespace

TEST(ParticleStoreSteps, ReserveCutsAtTheMaximumInBlocksOf64)
{
    struct Case
    {
        std::size_t before;
        std::size_t max;
        std::size_t n;
        std::size_t first;
        std::size_t after;
    };
    // The returned index is where the new particles begin. From 95 with a maximum of 100, only 5
    // of the 10 fit: the index is 95 and the count becomes 100.
    const Case cases[] = {
        {0, 1000, 10, 0, 10}, {10, 1000, 5, 10, 15}, {95, 100, 10, 95, 100},
        {100, 100, 10, 100, 100},
        // Set by script beyond the maximum: cut back, nothing new.
        {120, 100, 10, 100, 100},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.before);
        ParticleSystemParticles particles;
        particles.Resize(c.before);
        EXPECT_EQ(c.first, ReserveParticles(particles, c.max, c.n));
        EXPECT_EQ(c.after, particles.GetCount());
        // A store already above the maximum is only cut back, so its capacity is not held to
        // blocks of 64.
        if (c.before <= c.max)
        {
            EXPECT_EQ(0u, particles.position.capacity() % 64);
        }
        EXPECT_GE(particles.invStartLifetime.capacity(), c.after);
    }
}

TEST(ParticleStoreSteps, IntegrateKillsIntoTheFreedSlotThenMovesSurvivors)
{
    ParticleSystemParticles particles;
    particles.EnableAngularVelocity();
    // Lifetimes 1, 0.05 and 2 seconds; a step of 0.1 s kills the second.
    for (const ParticleRecord& r : {LivingRecord(0.0f, 1.0f), LivingRecord(10.0f, 0.05f), LivingRecord(20.0f, 2.0f)})
        particles.AddParticle(r);
    // The optional array must follow its particle into the freed slot: 3.0 x 0.1 s gives the
    // rotation of 0.3 checked at index 1.
    particles.angularVelocity[2] = 3.0f;

    std::vector<float> diedAt;
    // The callback runs while the dead particle still occupies index i. It reads 10.0 and not
    // 10.1, so the dead one has not been moved.
    IntegrateParticles(particles, 0, 0.1f, [&](std::size_t i) { diedAt.push_back(particles.position[i].x); });

    ASSERT_EQ(2u, particles.GetCount());
    EXPECT_EQ(std::vector<float>{10.0f}, diedAt);
    EXPECT_FLOAT_EQ(0.1f, particles.position[0].x);
    // The last particle took the freed slot and moved too.
    EXPECT_FLOAT_EQ(20.1f, particles.position[1].x);
    EXPECT_FLOAT_EQ(10.0f, particles.agePercent[0]);
    EXPECT_FLOAT_EQ(5.0f, particles.agePercent[1]);
    EXPECT_FLOAT_EQ(0.3f, particles.rotation[1]);
}

TEST(ParticleStoreSteps, IntegrateLeavesParticlesBeforeFirstAlone)
{
    ParticleSystemParticles particles;
    // With 0.01 s left this particle would die in a 0.5 s step, so its survival shows that indices
    // below the first one are skipped.
    particles.AddParticle(LivingRecord(0.0f, 0.01f));
    particles.AddParticle(LivingRecord(5.0f, 1.0f));
    int deaths = 0;
    IntegrateParticles(particles, 1, 0.5f, [&](std::size_t) { ++deaths; });
    EXPECT_EQ(0, deaths);
    ASSERT_EQ(2u, particles.GetCount());
    EXPECT_FLOAT_EQ(0.0f, particles.position[0].x);
    EXPECT_FLOAT_EQ(5.5f, particles.position[1].x);
}

TEST(ParticleStoreSteps, MergeStagingAppendsInOrderAndEmptiesStaging)
{
    ParticleSystemParticles live;
    ParticleSystemParticles staging;
    live.EnableAxisOfRotation();
    live.AddParticle(LivingRecord(1.0f, 1.0f));
    staging.EnableAxisOfRotation();
    staging.AddParticle(LivingRecord(2.0f, 1.0f));
    staging.AddParticle(LivingRecord(3.0f, 1.0f));
    // Staged index 1 lands behind the one live particle and the first staged one, at live index 2.
    staging.axisOfRotation[1] = Vector3f(1.0f, 0.0f, 0.0f);

    MergeStaging(live, staging);
    ASSERT_EQ(3u, live.GetCount());
    EXPECT_EQ(0u, staging.GetCount());
    EXPECT_FLOAT_EQ(2.0f, live.position[1].x);
    EXPECT_FLOAT_EQ(3.0f, live.position[2].x);
    EXPECT_EQ(Vector3f(1.0f, 0.0f, 0.0f), live.axisOfRotation[2]);

    // Nothing staged: nothing changes.
    MergeStaging(live, staging);
    EXPECT_EQ(3u, live.GetCount());
}
