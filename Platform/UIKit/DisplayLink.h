// The display-link frame timer: ticks at the display's 60 Hz refresh divided
// by a whole frame interval, on the main thread. Waiting for the next tick
// sleeps; a frame that took longer than the interval makes the next tick come
// at once (ticks never queue up). Main thread.
#pragma once

#include <cstdint>

// The interval at creation from the engine's clamped target rate (1..60):
// the truncation of 60 / rate, at least 1.
int DisplayLinkIntervalForRate(int framesPerSecond);
// The interval when a script changes the rate at run time: 1 for a rate
// below 1, else the truncation of 60 / rate, at least 1.
int DisplayLinkIntervalForRateChange(int framesPerSecond);

class DisplayLink
{
public:
    explicit DisplayLink(int frameInterval);
    void SetFrameInterval(int frameInterval);
    int GetFrameInterval() const { return m_FrameInterval; }
    // Sleeps until the next tick is due, then schedules the one after it.
    void WaitForNextTick();

private:
    int m_FrameInterval;
    std::uint64_t m_NextTickNs = 0;
};
