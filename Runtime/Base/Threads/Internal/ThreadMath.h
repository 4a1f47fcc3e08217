// Pure computations behind ThreadSleep and ThreadSetPriority, kept apart so
// tests can check them without sleeping or changing scheduling.
#pragma once

#include <cstdint>

struct ThreadSleepDuration
{
    std::int64_t seconds;
    std::int64_t nanoseconds; // 0 to 999,999,999, a multiple of 1,000
};

// Whole seconds are taken from the duration in single precision, rounded
// toward minus infinity; the rest is cut to whole microseconds. Negative and
// not-a-number durations give zero.
ThreadSleepDuration ComputeThreadSleepDuration(double seconds);

// The scheduling priority for a priority value under a policy with the given
// range: 4 the maximum, 2 the thread's default, 1 halfway from the minimum to
// the default (truncating), anything else the minimum.
int ComputeThreadPriorityTarget(std::int32_t priorityValue, int defaultPriority, int minPriority,
                                int maxPriority);
