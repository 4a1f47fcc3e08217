// The engine's time sources. Engine code reads time only through these
// functions, so a test can install its own clock and step time by hand
// instead of depending on the speed of the machine. Any thread may call them.
#pragma once

#include <cstdint>

// Nanoseconds on a monotonic clock with an arbitrary origin. Never goes back.
std::uint64_t GetMonotonicNanoseconds();
// The same clock in seconds.
double GetMonotonicSeconds();
// The same clock in seconds since the first call of this function (0 on that
// call). Differences between two readings equal those of GetMonotonicSeconds.
double GetTimeSinceStartup();
// Wall-clock nanoseconds since the Unix epoch; may jump when the system time
// is set. For calendar uses only, never for measuring intervals.
std::int64_t GetRealTimeNanoseconds();

// A replacement clock, installed by tests. Both functions may be called from
// any thread while it is installed.
class ClockSource
{
public:
    virtual ~ClockSource() = default;
    virtual std::uint64_t MonotonicNanoseconds() = 0;
    virtual std::int64_t RealTimeNanoseconds() = 0;
};

// Installs `source` (not owned; it must stay alive while installed) and
// returns the one it replaces. Null restores the system clock.
ClockSource* SetClockSource(ClockSource* source);
