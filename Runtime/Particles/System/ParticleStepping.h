// The frame-time arithmetic of the particle frame update: how a frame is cut
// into steps, how long catch-up steps get, and how the per-frame budget of
// world-collision queries is shared among the active systems. Pure functions
// over plain records, so the component's update and its tests use one code.
#pragma once

#include <cstddef>
#include <cstdint>

// Frames are simulated in equal steps of at most this many seconds.
inline constexpr float kMaxParticleStepSeconds = 0.03f;

// The step length for x seconds of (speed-scaled) frame time: the fixed time
// step when fixedStep is set, else x itself when it is at most 0.03 s, else
// x divided into the fewest equal steps of at most 0.03 s.
float GetStepDeltaTime(bool fixedStep, float fixedDeltaTime, float x);

// The length of the next step of the step loop: long catch-ups (more than
// 1000 or 100 seconds pending) take steps of 10 or 1 seconds, never longer
// than the cycle; otherwise the frame's step length.
float GetCatchUpStepLength(float accumulatedTime, float frameStep, float lengthInSec);

// One active system's part in sharing the world-collision budget. The
// bookkeeping fields belong to the component and persist between frames.
struct CollisionBudgetSlot
{
    // Game object active, collision module enabled and of the world type.
    bool worldCollision = false;
    // The collision module's quality: 0 high, 1 medium, 2 low.
    std::int32_t quality = 0;
    std::int32_t particleCount = 0;

    std::int32_t lastCollisionQuality = 0;
    std::int32_t collisionSkipInterval = 0;
    std::int32_t collisionSkipCountdown = 0;
    // Result: how many particles may query the world this frame.
    std::int64_t collisionBudget = 0;
};

// True when the slot takes part in this frame's budget: world collisions and
// no frame left to skip.
bool UsesBudgetedCollision(const CollisionBudgetSlot& slot);

// Shares raycastBudget among the slots in list order and advances every
// slot's skip countdown: high quality takes all its particles, the others get
// an even share first and then the leftover in order; low quality takes part
// in one frame of five.
void DistributeCollisionBudget(CollisionBudgetSlot* slots, std::size_t count, std::int32_t raycastBudget);
