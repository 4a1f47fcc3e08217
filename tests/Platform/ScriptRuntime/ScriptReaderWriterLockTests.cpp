// The reader-writer lock: which re-entries are refused, and a run of
// readers, a writer and an upgradeable reader on their own threads that
// records every overlap. It exists to catch a writer entering while readers
// (or the upgradeable reader) hold the lock.
#include "Platform/ScriptRuntime/BaseLibrary/ReaderWriterLock.h"

#include "Platform/ScriptRuntime/BaseLibrary/Threading.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#if defined(__SANITIZE_THREAD__)
#include <gc/gc.h>
#endif

namespace
{
using System::Threading::ReaderWriterLockSlim;

// Each row puts a lock into one state, tries a second step on the same thread and compares the
// class of the exception raised. A step that waited instead of raising would wait for its own
// thread and hang the test.
TEST(ScriptReaderWriterLock, ReEntryIsRefusedExceptTheUpgradeToWrite)
{
    const char* kRecursion = "System.Threading.LockRecursionException";
    const char* kNotHeld = "System.Threading.SynchronizationLockException";
    struct Case
    {
        const char* what;
        std::function<void(ReaderWriterLockSlim*)> hold;
        std::function<void(ReaderWriterLockSlim*)> step;
        // Name of the exception class the step must raise; an empty string means the step must go
        // through.
        const char* raised;
    };
    const Case cases[] = {
        {"read in read", [](auto* l) { l->EnterReadLock(); }, [](auto* l) { l->EnterReadLock(); },
         kRecursion},
        {"write in read", [](auto* l) { l->EnterReadLock(); }, [](auto* l) { l->EnterWriteLock(); },
         kRecursion},
        {"write in write", [](auto* l) { l->EnterWriteLock(); },
         [](auto* l) { l->EnterWriteLock(); }, kRecursion},
        {"read in write", [](auto* l) { l->EnterWriteLock(); }, [](auto* l) { l->EnterReadLock(); },
         kRecursion},
        {"upgradeable in upgradeable", [](auto* l) { l->EnterUpgradeableReadLock(); },
         [](auto* l) { l->EnterUpgradeableReadLock(); }, kRecursion},
        {"write in upgradeable", [](auto* l) { l->EnterUpgradeableReadLock(); },
         [](auto* l) { l->EnterWriteLock(); }, ""},
        {"exit read not held", [](auto*) {}, [](auto* l) { l->ExitReadLock(); }, kNotHeld},
        {"exit write not held", [](auto*) {}, [](auto* l) { l->ExitWriteLock(); }, kNotHeld},
        {"exit upgradeable not held", [](auto*) {}, [](auto* l) { l->ExitUpgradeableReadLock(); },
         kNotHeld},
    };
    for (const Case& test : cases)
    {
        // A row never releases what it took, so the next one needs a lock of its own.
        auto* lock = ScriptNew<ReaderWriterLockSlim>();
        test.hold(lock);
        const bool readHeld = lock->get_IsReadLockHeld();
        const bool writeHeld = lock->get_IsWriteLockHeld();
        EXPECT_EQ(test.raised, RaisedClass([&] { test.step(lock); })) << test.what;
        // The one allowed step is left out because it does change the state: a write entered from
        // upgradeable turns IsWriteLockHeld from false to true.
        if (*test.raised != '\0')
        {
            EXPECT_EQ(readHeld, lock->get_IsReadLockHeld())
                << test.what << ": a refusal changes nothing";
            EXPECT_EQ(writeHeld, lock->get_IsWriteLockHeld()) << test.what;
        }
    }
}

// Under ThreadSanitizer the collector cannot stop the other attached threads
// (their signals get lost), so nothing collects while they run there.
void HoldCollectionsBack(bool held)
{
#if defined(__SANITIZE_THREAD__)
    // GC_disable calls nest, so each call with true needs a matching call with false before
    // collections resume.
    if (held)
        GC_disable();
    else
        GC_enable();
#else
    (void)held;
#endif
}

struct CollectionsHeldBack
{
    CollectionsHeldBack() { HoldCollectionsBack(true); }
    ~CollectionsHeldBack() { HoldCollectionsBack(false); }
    // A copy would call GC_enable a second time from its destructor, for a single GC_disable.
    CollectionsHeldBack(const CollectionsHeldBack&) = delete;
    CollectionsHeldBack& operator=(const CollectionsHeldBack&) = delete;
};

TEST(ScriptReaderWriterLock, NoWriterEverOverlapsAReaderOrTheUpgradeableReader)
{
    const CollectionsHeldBack heldBack;
    auto* lock = ScriptNew<ReaderWriterLockSlim>();
    // Threads inside each mode now, and the overlaps seen.
    std::atomic<int> readers{0};
    // The counts go up after an enter and down before the matching exit, so a nonzero count means
    // a thread is still inside that mode.
    std::atomic<int> writers{0};
    std::atomic<int> upgradeable{0};
    std::atomic<int> badOverlaps{0};
    std::atomic<int> readersTogether{0};
    constexpr int kRounds = 2000;
    // Written only under the write lock, in two halves with a yield between:
    // a reader that sees the halves differ ran beside a writer. Plain ints, so
    // ThreadSanitizer reports any access the lock leaves unordered as well.
    int guarded[2] = {0, 0};
    // Both halves are equal whenever no write is under way. If a reader takes 6 from the first and
    // a writer then stores 7 in both, the second half gives 7 and the overlap is counted.
    auto readGuarded = [&]
    {
        const int first = guarded[0];
        std::this_thread::yield();
        if (guarded[1] != first)
            ++badOverlaps;
    };
    auto writeGuarded = [&](int value)
    {
        // While the thread yields, the pair is visibly torn: writing 5 over 4 leaves {5, 4} until
        // the second store.
        guarded[0] = value;
        std::this_thread::yield();
        guarded[1] = value;
    };
    // Every thread starts its rounds together, so the modes meet.
    std::atomic<bool> go{false};
    auto waitForGo = [&]
    {
        while (!go.load())
            std::this_thread::yield();
    };

    // The caller has already counted itself in. The separate loads need no snapshot: a reader
    // inside keeps writers at 0, and a writer inside keeps readers at 0, as long as the lock
    // works.
    auto check = [&]
    {
        if (writers.load() > 1 || (writers.load() == 1 && readers.load() > 0))
            ++badOverlaps;
    };
    auto reader = [&]
    {
        waitForGo();
        for (int i = 0; i < kRounds; ++i)
        {
            lock->EnterReadLock();
            const int inside = ++readers;
            if (inside > 1)
                ++readersTogether;
            check();
            readGuarded();
            // The count drops before the lock is released; the other way round, a writer let in at
            // once could still see this reader and record a false overlap.
            --readers;
            lock->ExitReadLock();
        }
    };
    auto writer = [&]
    {
        waitForGo();
        for (int i = 0; i < kRounds; ++i)
        {
            lock->EnterWriteLock();
            ++writers;
            // The upgradeable count is tested here and not in check(), because the upgrader also
            // calls check() during its own write and would then report itself.
            if (readers.load() > 0 || upgradeable.load() > 0)
                ++badOverlaps;
            check();
            writeGuarded(i);
            --writers;
            lock->ExitWriteLock();
        }
    };
    auto upgrader = [&]
    {
        waitForGo();
        for (int i = 0; i < kRounds; ++i)
        {
            lock->EnterUpgradeableReadLock();
            ++upgradeable;
            if (writers.load() > 0)
                ++badOverlaps;
            readGuarded();
            // One round in four upgrades, which makes 500 writes out of 2000 rounds; the others
            // stay plain upgradeable reads beside the readers.
            if (i % 4 == 0)
            {
                lock->EnterWriteLock();
                ++writers;
                if (readers.load() > 0)
                    ++badOverlaps;
                check();
                writeGuarded(-i);
                // Leaves in reverse order of entry: the write first, then the upgradeable hold
                // that it was entered from.
                --writers;
                lock->ExitWriteLock();
            }
            --upgradeable;
            lock->ExitUpgradeableReadLock();
        }
    };

    const std::function<void()> bodies[] = {reader, reader, reader, writer, upgrader};
    auto* threads = ScriptArrayNew<System::Threading::Thread*>(5);
    for (std::int32_t i = 0; i < 5; ++i)
    {
        // The thread gets a pointer into bodies, and the bodies refer to the locals above, so this
        // function must not return before the joins below.
        const std::function<void()>* body = &bodies[i];
        threads->At(i) = ScriptNew<System::Threading::Thread>(
            ScriptLambda<System::Threading::ThreadStart>([body] { (*body)(); }));
    }
    for (std::int32_t i = 0; i < 5; ++i)
        threads->At(i)->Start();
    go = true;
    for (std::int32_t i = 0; i < 5; ++i)
        threads->At(i)->Join();
    EXPECT_EQ(0, badOverlaps.load());
    // After the joins the counts are final, and zero shows that each entry had its exit.
    EXPECT_EQ(0, readers.load() + writers.load() + upgradeable.load());
    EXPECT_FALSE(lock->get_IsReadLockHeld());
}
} // namespace
