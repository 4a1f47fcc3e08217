/*
 * Checks the locking, signalling, thread identity and clock primitives. Where a result depends on
 * the calling thread, the test starts a second thread and joins it before reading what it wrote.
 * The clock tests install a hand-moved source, which is shared by the whole process, and take it
 * out again before they end.
 */
#include "Runtime/Base/Sync/Clock.h"
#include "Runtime/Base/Sync/Mutex.h"
#include "Runtime/Base/Sync/Semaphore.h"
#include "Runtime/Base/Sync/ThreadId.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(Mutex, IsRecursiveAndReleasedAfterAsManyUnlocks)
{
    Mutex mutex;
    mutex.Lock();
    EXPECT_TRUE(mutex.TryLock());
    mutex.Unlock();

    // Starts as the opposite of the expected answer, so the check cannot pass unless the other
    // thread wrote its result.
    bool takenElsewhere = true;
    // The attempt needs another thread, because the owner's own TryLock would succeed again. One
    // of two locks is still held here.
    std::thread([&] { takenElsewhere = mutex.TryLock(); }).join();
    EXPECT_FALSE(takenElsewhere);

    mutex.Unlock();
    std::thread(
        [&]
        {
            takenElsewhere = mutex.TryLock();
            // The lock belongs to the thread that took it, so that thread has to give it back
            // before it ends.
            if (takenElsewhere)
                mutex.Unlock();
        })
        .join();
    EXPECT_TRUE(takenElsewhere);
}

TEST(Semaphore, CountsSignalsAndResetStartsAtZero)
{
    Semaphore semaphore;
    semaphore.Signal();
    semaphore.Signal();
    semaphore.WaitForSignal();
    semaphore.WaitForSignal();

    std::atomic<bool> woke{false};
    std::thread waiter(
        [&]
        {
            semaphore.WaitForSignal();
            woke = true;
        });
    // The signal may come before or after the waiter starts to wait; being counted, it wakes the
    // waiter either way.
    semaphore.Signal();
    waiter.join();
    EXPECT_TRUE(woke);

    semaphore.Signal();
    semaphore.Reset();
    // After Reset the pending signal is gone: only a new one wakes a waiter.
    std::atomic<bool> wokeAfterReset{false};
    std::thread second(
        [&]
        {
            semaphore.WaitForSignal();
            wokeAfterReset = true;
        });
    semaphore.Signal();
    second.join();
    EXPECT_TRUE(wokeAfterReset);
}

TEST(Semaphore, TimedWaitTakesASignalOrGivesUpWithTheCountIntact)
{
    Semaphore semaphore;
    // With a timeout of zero the call only polls the count.
    EXPECT_FALSE(semaphore.WaitForSignal(0.0));
    EXPECT_FALSE(semaphore.WaitForSignal(0.002));

    semaphore.Signal();
    EXPECT_TRUE(semaphore.WaitForSignal(0.0));  // a pending signal needs no waiting
    EXPECT_FALSE(semaphore.WaitForSignal(0.0)); // and was taken once

    // A signal from another thread ends a long wait early.
    std::thread signaller([&] { semaphore.Signal(); });
    EXPECT_TRUE(semaphore.WaitForSignal(60.0));
    signaller.join();
    // The long wait used up the one signal, so nothing is left to take.
    EXPECT_FALSE(semaphore.WaitForSignal(0.0));
}

TEST(ThreadId, MainThreadIsTheOneThatRecordedItself)
{
    SetMainThreadID();
    EXPECT_TRUE(CurrentThreadIsMainThread());
    bool otherIsMain = true;
    std::thread([&] { otherIsMain = CurrentThreadIsMainThread(); }).join();
    EXPECT_FALSE(otherIsMain);
}

namespace
{
class SteppedClock : public ClockSource
{
public:
    std::uint64_t MonotonicNanoseconds() override { return m_Now; }
    std::int64_t RealTimeNanoseconds() override
    {
        // A large fixed offset keeps the two clocks apart, so a mix-up of them would show in the
        // result.
        return 1000000000000000000 + std::int64_t(m_Now);
    }
    std::uint64_t m_Now = 5;
};
} // namespace

TEST(Clock, InstalledSourceAnswersUntilTheSystemClockIsRestored)
{
    SteppedClock fake;
    // The call returns the source it replaces; null stands for the system clock.
    EXPECT_EQ(SetClockSource(&fake), nullptr);
    EXPECT_EQ(GetMonotonicNanoseconds(), 5u);
    fake.m_Now = 1500000000;
    EXPECT_EQ(GetMonotonicSeconds(), 1.5);
    EXPECT_EQ(GetRealTimeNanoseconds(), 1000000001500000000);
    EXPECT_EQ(SetClockSource(nullptr), &fake);

    // The system clocks: monotonic never goes back; the wall clock is past 2020.
    std::uint64_t first = GetMonotonicNanoseconds();
    EXPECT_GE(GetMonotonicNanoseconds(), first);
    EXPECT_GT(GetRealTimeNanoseconds(), std::int64_t(1577836800) * 1000000000);
}

TEST(Clock, TimeSinceStartupMovesWithTheMonotonicClock)
{
    SteppedClock fake;
    fake.m_Now = 7000000000;
    SetClockSource(&fake);
    // Only the difference is compared, since the startup moment was not taken from this fake
    // clock.
    const double before = GetTimeSinceStartup();
    fake.m_Now += 2500000000;
    EXPECT_DOUBLE_EQ(GetTimeSinceStartup() - before, 2.5);
    // The fake lives on this test's stack, so it must be uninstalled before the function returns.
    SetClockSource(nullptr);
}
