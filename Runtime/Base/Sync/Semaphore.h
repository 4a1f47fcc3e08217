// Counting semaphore that starts at 0.
#pragma once

#include <semaphore.h>

class Semaphore
{
public:
    Semaphore();
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Waits without time-out until the count is positive, then decrements it.
    void WaitForSignal();
    // The same with a time-out on the monotonic clock: true when a signal was
    // taken, false when `seconds` passed first (the count is left as it was).
    bool WaitForSignal(double seconds);
    // Increments the count, waking one waiter.
    void Signal();
    // Starts over with a fresh semaphore at count 0.
    void Reset();

private:
    sem_t m_Semaphore;
};
