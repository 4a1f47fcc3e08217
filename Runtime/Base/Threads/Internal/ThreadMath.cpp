#include "Runtime/Base/Threads/Internal/ThreadMath.h"

#include "Runtime/Base/Threads/Thread.h"

#include <algorithm>
#include <cmath>

ThreadSleepDuration ComputeThreadSleepDuration(double seconds)
{
    if (!(seconds >= 0.0))
        return {0, 0};
    // Far beyond any real sleep; keeps the conversions below in range.
    seconds = std::min(seconds, 1e15);

    double whole = std::floor(static_cast<float>(seconds));
    double micro = std::trunc((seconds - whole) * 1e6);
    // Single precision can round `whole` past `seconds` by more than a
    // microsecond for sleeps of 32 s and longer (a negative remainder, which
    // the platform would refuse and not sleep at all); borrow or carry a
    // second so the remainder stays in [0, 1,000,000).
    double carry = std::floor(micro / 1e6);
    whole += carry;
    micro -= carry * 1e6;
    return {static_cast<std::int64_t>(whole), static_cast<std::int64_t>(micro) * 1000};
}

int ComputeThreadPriorityTarget(std::int32_t priorityValue, int defaultPriority, int minPriority,
                                int maxPriority)
{
    switch (priorityValue)
    {
    case kThreadPriorityHigh:
        return maxPriority;
    case kThreadPriorityNormal:
        return defaultPriority;
    case kThreadPriorityBelowNormal:
        return minPriority + (defaultPriority - minPriority) / 2;
    default:
        return minPriority;
    }
}
