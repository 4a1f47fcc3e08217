/*
 * Turns frame time into step lengths and splits a frame's world-collision queries among particle
 * systems. The step functions depend on their arguments alone, while the budget function reads and
 * rewrites the caller's slots. Its skip counters carry over from one call to the next, so it must
 * run once per frame on the same slots.
 */
#include "Runtime/Particles/System/ParticleStepping.h"

#include <algorithm>
#include <cmath>

float GetStepDeltaTime(bool fixedStep, float fixedDeltaTime, float x)
{
    if (fixedStep)
        return fixedDeltaTime;
    if (x <= kMaxParticleStepSeconds)
        return x;
    // Rounding the count up keeps the step within the limit: 0.1 s needs 3.33 steps, so it becomes
    // 4 steps of 0.025 s.
    return x / std::ceil(x / kMaxParticleStepSeconds);
}

float GetCatchUpStepLength(float accumulatedTime, float frameStep, float lengthInSec)
{
    if (accumulatedTime > 1000.0f)
        return std::min(10.0f, lengthInSec);
    if (accumulatedTime > 100.0f)
        return std::min(1.0f, lengthInSec);
    return frameStep;
}

bool UsesBudgetedCollision(const CollisionBudgetSlot& slot)
{
    return slot.worldCollision && slot.collisionSkipCountdown == 0;
}

void DistributeCollisionBudget(CollisionBudgetSlot* slots, std::size_t count, std::int32_t raycastBudget)
{
    std::int64_t shared = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        CollisionBudgetSlot& slot = slots[i];
        if (slot.quality != slot.lastCollisionQuality)
        {
            // Low quality skips four frames between queries.
            const std::int32_t interval = slot.quality == 2 ? 4 : 0;
            slot.collisionSkipInterval = interval;
            // Starting the countdown full makes a switch to low quality wait four frames before
            // its first query.
            slot.collisionSkipCountdown = interval;
            slot.lastCollisionQuality = slot.quality;
        }
        slot.collisionBudget = 0;
        if (!UsesBudgetedCollision(slot))
            continue;
        // High quality is granted outside raycastBudget and does not reduce what the others share.
        if (slot.quality == 0)
            slot.collisionBudget = slot.particleCount;
        else
            ++shared;
    }

    // With a budget of 100 and slots of 80 and 20 particles, the share is 50. The first pass
    // grants 50 and 20, leaving 30, which the second pass gives to the first slot.
    if (shared > 0)
    {
        std::int64_t total = raycastBudget;
        const std::int64_t share = std::max<std::int64_t>(total / shared, 0);
        for (std::size_t i = 0; i < count; ++i)
        {
            CollisionBudgetSlot& slot = slots[i];
            if (!UsesBudgetedCollision(slot) || slot.quality < 1)
                continue;
            slot.collisionBudget = std::min<std::int64_t>(share, slot.particleCount);
            total = std::max<std::int64_t>(total - slot.collisionBudget, 0);
        }
        for (std::size_t i = 0; i < count; ++i)
        {
            CollisionBudgetSlot& slot = slots[i];
            if (!UsesBudgetedCollision(slot) || slot.quality < 1)
                continue;
            const std::int64_t more = std::min<std::int64_t>(slot.particleCount - slot.collisionBudget, total);
            slot.collisionBudget += more;
            total -= more;
        }
    }

    // The countdowns move only after sharing, because each pass above must get the same answer
    // from UsesBudgetedCollision.
    for (std::size_t i = 0; i < count; ++i)
    {
        CollisionBudgetSlot& slot = slots[i];
        slot.collisionSkipCountdown =
            slot.collisionSkipCountdown > 0 ? slot.collisionSkipCountdown - 1 : slot.collisionSkipInterval;
    }
}
