/*
 * Checks the arithmetic behind particle stepping on plain values, with no engine objects. The
 * first tests cover how a frame, a fixed step or a long catch-up is cut into steps, with
 * StepsOfFrame playing the part of the loop that spends the frame time. The others hand collision
 * slots to DistributeCollisionBudget, which writes each slot's share back into it. One slot is
 * passed again and again where the result depends on the frame.
 */
#include "Runtime/Particles/System/ParticleStepping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Walks one frame the way the step loop does: the frame time goes into the
// accumulator and whole steps are taken while enough is left.
std::vector<float> StepsOfFrame(float frame, float speed)
{
    // A negative speed counts as zero, so time never runs backwards.
    const float c = std::max(speed, 0.0f) * frame;
    const float s = GetStepDeltaTime(false, 0.02f, c);
    std::vector<float> steps;
    float accumulated = c;
    // The second condition keeps the loop finite: with no time to spend the step can be 0, and 0
    // >= 0 would hold for ever.
    while (accumulated >= s && s >= 1e-5f)
    {
        steps.push_back(s);
        accumulated -= s;
    }
    return steps;
}
} // namespace

TEST(ParticleStepping, FramesSplitIntoEqualStepsOfAtMostThirtyMilliseconds)
{
    struct Case
    {
        float frame;
        float speed;
        std::size_t steps;
        float step;
    };
    // The step count is the scaled time divided by 0.03, rounded up. 0.05 s at speed 2 is 0.1 s,
    // which gives 3.33, so 4 steps of 0.025 s.
    const Case cases[] = {
        {0.05f, 1.0f, 2, 0.025f},
        {0.03f, 1.0f, 1, 0.03f},
        {0.031f, 1.0f, 2, 0.0155f},
        {0.05f, 2.0f, 4, 0.025f},
        {0.05f, -1.0f, 0, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.frame);
        SCOPED_TRACE(c.speed);
        const std::vector<float> steps = StepsOfFrame(c.frame, c.speed);
        // Rounding of the last subtraction may leave a hair under one step.
        ASSERT_GE(steps.size() + 1, c.steps);
        // One step too few is tolerated, one too many is not. For the negative speed this demands
        // an empty list.
        ASSERT_LE(steps.size(), c.steps);
        for (float s : steps)
            EXPECT_FLOAT_EQ(c.step, s);
    }
}

TEST(ParticleStepping, FixedStepUsesTheFixedTimeStep)
{
    EXPECT_FLOAT_EQ(0.02f, GetStepDeltaTime(true, 0.02f, 0.5f));
    // The fixed step ignores the frame time, even when the frame is shorter than the step.
    EXPECT_FLOAT_EQ(0.02f, GetStepDeltaTime(true, 0.02f, 0.001f));
}

TEST(ParticleStepping, LongCatchUpsTakeCoarseStepsCappedAtTheCycle)
{
    // Up to 100 s the fine step is kept; beyond that it grows with the time to catch up. The last
    // argument is the cap: 2000 s with a 5 s cycle stays at 5 s, while 1000.5 s with a 50 s cycle
    // may take 10 s.
    EXPECT_FLOAT_EQ(0.025f, GetCatchUpStepLength(100.0f, 0.025f, 5.0f));
    EXPECT_FLOAT_EQ(1.0f, GetCatchUpStepLength(100.5f, 0.025f, 5.0f));
    EXPECT_FLOAT_EQ(0.5f, GetCatchUpStepLength(150.0f, 0.025f, 0.5f));
    EXPECT_FLOAT_EQ(10.0f, GetCatchUpStepLength(1000.5f, 0.025f, 50.0f));
    EXPECT_FLOAT_EQ(5.0f, GetCatchUpStepLength(2000.0f, 0.025f, 5.0f));
}

namespace
{
CollisionBudgetSlot WorldSlot(std::int32_t quality, std::int32_t particles)
{
    CollisionBudgetSlot slot;
    slot.worldCollision = true;
    slot.quality = quality;
    slot.particleCount = particles;
    return slot;
}
} // namespace

TEST(ParticleStepping, CollisionBudgetIsSharedThenLeftoverGivenInOrder)
{
    struct Case
    {
        std::int32_t budget;
        std::int64_t first;
        std::int64_t second;
    };
    // A budget of 13 gives 6 each and the one left over goes to the first slot. With 100, no slot
    // gets more than its particle count.
    const Case cases[] = {{13, 7, 6}, {100, 8, 20}, {0, 0, 0}, {1, 1, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.budget);
        CollisionBudgetSlot slots[] = {WorldSlot(1, 8), WorldSlot(1, 20)};
        DistributeCollisionBudget(slots, 2, c.budget);
        EXPECT_EQ(c.first, slots[0].collisionBudget);
        EXPECT_EQ(c.second, slots[1].collisionBudget);
    }
}

TEST(ParticleStepping, HighQualityTakesAllAndOthersTakeNothing)
{
    // Quality 0 gets its full 500 without drawing on the budget of 10, which goes whole to the
    // second slot. The third has no world collision set; its old 9 must be overwritten with 0.
    CollisionBudgetSlot slots[] = {WorldSlot(0, 500), WorldSlot(1, 20), CollisionBudgetSlot{}};
    slots[2].particleCount = 40;
    slots[2].collisionBudget = 9;
    DistributeCollisionBudget(slots, 3, 10);
    EXPECT_EQ(500, slots[0].collisionBudget);
    EXPECT_EQ(10, slots[1].collisionBudget);
    EXPECT_EQ(0, slots[2].collisionBudget);
}

TEST(ParticleStepping, LowQualityQueriesOneFrameInFive)
{
    CollisionBudgetSlot slot = WorldSlot(2, 30);
    int queried = 0;
    for (int frame = 0; frame < 20; ++frame)
    {
        // The same slot goes through all 20 calls, as the pattern only shows over successive
        // frames: 20 / 5 = 4 queries, each with the full 30.
        DistributeCollisionBudget(&slot, 1, 100);
        if (slot.collisionBudget > 0)
        {
            ++queried;
            EXPECT_EQ(30, slot.collisionBudget);
        }
    }
    EXPECT_EQ(4, queried);

    // Back to medium quality: every frame again.
    slot.quality = 1;
    for (int frame = 0; frame < 3; ++frame)
    {
        DistributeCollisionBudget(&slot, 1, 100);
        EXPECT_EQ(30, slot.collisionBudget);
    }
}
