/*
 * Converts a frame rate into a whole number of 60 Hz refreshes and paces the loop by sleeping
 * until a stored monotonic deadline, which each wait then moves on.
 */
#include "Platform/UIKit/DisplayLink.h"

#include "Runtime/Base/Sync/Clock.h"

#include <time.h>

namespace
{
constexpr std::uint64_t kRefreshPeriodNs = 1000000000ull / 60;

int TruncatedInterval(int framesPerSecond)
{
    // A rate of 25 gives 2.4, so 2; a rate of 100 gives 0, raised to 1.
    const int interval = static_cast<int>(60.0f / static_cast<float>(framesPerSecond));
    return interval < 1 ? 1 : interval;
}
} // namespace

int DisplayLinkIntervalForRate(int framesPerSecond)
{
    return TruncatedInterval(framesPerSecond < 1 ? 1 : framesPerSecond);
}

int DisplayLinkIntervalForRateChange(int framesPerSecond)
{
    return framesPerSecond < 1 ? 1 : TruncatedInterval(framesPerSecond);
}

DisplayLink::DisplayLink(int frameInterval) : m_FrameInterval(frameInterval < 1 ? 1 : frameInterval)
{
}

void DisplayLink::SetFrameInterval(int frameInterval)
{
    m_FrameInterval = frameInterval < 1 ? 1 : frameInterval;
}

void DisplayLink::WaitForNextTick()
{
    const std::uint64_t now = GetMonotonicNanoseconds();
    if (m_NextTickNs > now)
    {
        const std::uint64_t wait = m_NextTickNs - now;
        timespec delay{static_cast<time_t>(wait / 1000000000ull),
                       static_cast<long>(wait % 1000000000ull)};
        nanosleep(&delay, nullptr);
    }
    const std::uint64_t period = kRefreshPeriodNs * static_cast<std::uint64_t>(m_FrameInterval);
    const std::uint64_t ticked = GetMonotonicNanoseconds();
    // Counting from the later of the two times keeps the rhythm if the sleep ends early, and after
    // a slow frame starts afresh instead of catching up.
    m_NextTickNs = (m_NextTickNs > ticked ? m_NextTickNs : ticked) + period;
}
