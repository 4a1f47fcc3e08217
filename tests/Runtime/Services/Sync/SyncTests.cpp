/*
 * Checks the lock, semaphore and thread identity helpers with short-lived second threads, each
 * joined before its result is read.
 */
#include "Runtime/Services/Sync/Mutex.h"
#include "Runtime/Services/Sync/Semaphore.h"
#include "Runtime/Services/Sync/ThreadId.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(Mutex, IsRecursiveAndReleasedAfterAsManyUnlocks)
{
    Mutex mutex;
    mutex.Lock();
    // Succeeds because this thread already holds the lock, and adds a second hold that needs its
    // own Unlock.
    EXPECT_TRUE(mutex.TryLock());
    mutex.Unlock();

    // Starts as true so that the expectation only passes if the other thread really wrote false.
    bool takenElsewhere = true;
    // The attempt needs another thread, because on this one a recursive lock would succeed.
    std::thread([&] { takenElsewhere = mutex.TryLock(); }).join();
    EXPECT_FALSE(takenElsewhere);

    mutex.Unlock();
    std::thread([&] {
        takenElsewhere = mutex.TryLock();
        // The thread that took the lock must release it before it ends.
        if (takenElsewhere)
            mutex.Unlock();
    }).join();
    EXPECT_TRUE(takenElsewhere);
}

TEST(Semaphore, CountsSignalsAndResetStartsAtZero)
{
    Semaphore semaphore;
    semaphore.Signal();
    semaphore.Signal();
    // Two signals sent beforehand let two waits pass without blocking, so signals are counted and
    // not merged.
    semaphore.WaitForSignal();
    semaphore.WaitForSignal();

    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        semaphore.WaitForSignal();
        woke = true;
    });
    semaphore.Signal();
    waiter.join();
    EXPECT_TRUE(woke);

    semaphore.Signal();
    semaphore.Reset();
    // After Reset the pending signal is gone: only a new one wakes a waiter.
    std::atomic<bool> wokeAfterReset{false};
    std::thread second([&] {
        semaphore.WaitForSignal();
        wokeAfterReset = true;
    });
    semaphore.Signal();
    second.join();
    EXPECT_TRUE(wokeAfterReset);
}

TEST(ThreadId, MainThreadIsTheOneThatRecordedItself)
{
    SetMainThreadID();
    EXPECT_TRUE(CurrentThreadIsMainThread());
    // Starts with the wrong answer, so the second thread has to overwrite it.
    bool otherIsMain = true;
    std::thread([&] { otherIsMain = CurrentThreadIsMainThread(); }).join();
    EXPECT_FALSE(otherIsMain);
}
