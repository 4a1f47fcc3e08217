// Wakes sleeping job workers without losing a wake-up. The count goes below
// zero by the number of sleeping workers and up to the maximum (the worker
// count) by wake-ups nobody has consumed yet; the semaphore is touched only
// when a worker really sleeps.
#pragma once

#include "Runtime/Base/Sync/Semaphore.h"

#include <atomic>
#include <cstdint>

class WorkerWakeCounter
{
public:
    explicit WorkerWakeCounter(std::int64_t maximum) : m_Count(0), m_Maximum(maximum) {}

    // Adds one wake-up unless every worker already has one pending.
    void Signal();
    // Consumes a wake-up, sleeping until one arrives when none is pending.
    void Wait();

    std::int32_t GetCount() const { return m_Count.load(); }

private:
    std::atomic<std::int32_t> m_Count;
    std::int64_t m_Maximum;
    Semaphore m_Semaphore;
};
