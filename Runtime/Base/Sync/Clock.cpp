/*
 * Supplies monotonic and wall-clock time from an installed replacement clock or, when there is
 * none, from the system. Readers load one shared atomic pointer on each reading, so a swap takes
 * effect from the next one.
 */
#include "Runtime/Base/Sync/Clock.h"

#include <atomic>
#include <ctime>

namespace
{
std::atomic<ClockSource*> s_ClockSource{nullptr};

std::int64_t ReadClock(clockid_t clock)
{
    timespec now;
    clock_gettime(clock, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}
} // namespace

std::uint64_t GetMonotonicNanoseconds()
{
    if (ClockSource* source = s_ClockSource.load(std::memory_order_acquire))
        return source->MonotonicNanoseconds();
    return static_cast<std::uint64_t>(ReadClock(CLOCK_MONOTONIC));
}

double GetMonotonicSeconds()
{
    return static_cast<double>(GetMonotonicNanoseconds()) * 1e-9;
}

double GetTimeSinceStartup()
{
    // Set once, even when several threads make the first call together, and kept when the clock
    // source changes later.
    static const std::uint64_t s_Start = GetMonotonicNanoseconds();
    // Signed: a test clock installed after the first call may read earlier.
    const std::int64_t elapsed = static_cast<std::int64_t>(GetMonotonicNanoseconds() - s_Start);
    return static_cast<double>(elapsed) * 1e-9;
}

std::int64_t GetRealTimeNanoseconds()
{
    if (ClockSource* source = s_ClockSource.load(std::memory_order_acquire))
        return source->RealTimeNanoseconds();
    return ReadClock(CLOCK_REALTIME);
}

ClockSource* SetClockSource(ClockSource* source)
{
    // The release half publishes the new clock's contents to threads that load the pointer with
    // acquire.
    return s_ClockSource.exchange(source, std::memory_order_acq_rel);
}
