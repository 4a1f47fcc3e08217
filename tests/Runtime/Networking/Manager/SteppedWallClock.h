// Wall-clock time stepped by hand; monotonic time stays the system's, which
// the networking layer runs on. Install it before any peer starts and remove
// it after every peer thread has ended: those threads read the monotonic
// clock through it.
#pragma once

#include "Runtime/Base/Sync/Clock.h"

#include <atomic>
#include <chrono>
#include <cstdint>

class SteppedWallClock : public ClockSource
{
public:
    SteppedWallClock() : m_Previous(SetClockSource(this)) {}
    ~SteppedWallClock() override { SetClockSource(m_Previous); }
    SteppedWallClock(const SteppedWallClock&) = delete;
    SteppedWallClock& operator=(const SteppedWallClock&) = delete;

    std::uint64_t MonotonicNanoseconds() override
    {
        return std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count());
    }
    std::int64_t RealTimeNanoseconds() override { return m_Now.load(); }
    void AdvanceMs(std::int64_t ms) { m_Now += ms * 1000000; }

private:
    ClockSource* m_Previous;
    std::atomic<std::int64_t> m_Now{1767225600ll * 1000000000ll};
};
