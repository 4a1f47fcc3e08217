/*
 * Drives the Thread wrapper through its life: start, quit request, join, reuse, failed creation,
 * naming, priority and destruction. A body either polls the quit flag or parks on a semaphore, so
 * the test decides when it ends and can inspect the live thread meanwhile. Results travel back
 * through the user data pointer and are read after a join or behind a semaphore. The fixture
 * captures console output, so a test can demand a message or silence. The priority tests need a
 * real-time policy and are skipped where the process may not use one.
 */
#include "Runtime/Base/Threads/Thread.h"

#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Memory/MemoryRouter.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Sync/Semaphore.h"
#include "Runtime/Base/Sync/ThreadId.h"
#include "Runtime/Base/Threads/Internal/ThreadMath.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Console lines from any thread.
std::mutex g_LinesMutex;
// Guarded by g_LinesMutex, since hooks can run on several threads at once.
std::vector<std::string> g_Lines;

// Formats into a local buffer before taking the lock; a message beyond 1023 characters is cut.
bool CaptureConsole(int, const char* format, va_list args)
{
    char buffer[1024];
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    std::lock_guard<std::mutex> lock(g_LinesMutex);
    g_Lines.push_back(buffer);
    return false;
}

class ThreadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::lock_guard<std::mutex> lock(g_LinesMutex);
        g_Lines.clear();
        SetConsolePrintHook(CaptureConsole);
    }
    void TearDown() override { SetConsolePrintHook(nullptr); }

    static std::string Console()
    {
        std::lock_guard<std::mutex> lock(g_LinesMutex);
        std::string all;
        // Pieces are joined without separators, so a message printed in several calls can still be
        // found as one text.
        for (const std::string& line : g_Lines)
            all += line;
        return all;
    }
};

// A file that cannot be opened gives an empty string, as a thread that ends between listing and
// reading would.
std::string ReadFirstLine(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// Expects the Thread itself as user data and ends only on a quit request, so it has to be stopped
// by ThreadWaitForExit with quit or by the destructor.
void* WaitForQuit(void* userData)
{
    Thread& self = *static_cast<Thread*>(userData);
    while (!self.IsQuitSignaled())
        ThreadSleep(0.0001);
    return nullptr;
}

// Parks until released; the test reads the thread's state meanwhile.
struct Parked
{
    // Raised by the body once it runs, so the thread is known to be alive and past its start-up.
    Semaphore started;
    Semaphore release;
};

void* Park(void* userData)
{
    Parked& parked = *static_cast<Parked*>(userData);
    parked.started.Signal();
    parked.release.WaitForSignal();
    return nullptr;
}
} // namespace

TEST(ThreadMath, SleepDurationRoundsSecondsDownAndCutsToMicroseconds)
{
    // Fractions are cut, not rounded: 0.0000019 s is 1.9 microseconds and becomes 1000 ns, while
    // 0.4 microseconds becomes 0. Negative and NaN input gives no sleep at all.
    struct Case
    {
        double seconds;
        std::int64_t wholeSeconds;
        std::int64_t nanoseconds;
    } cases[] = {
        {1.5, 1, 500000000},
        {0.0000004, 0, 0},
        {0.0000019, 0, 1000},
        {0.25, 0, 250000000},
        {0.0, 0, 0},
        {2.0, 2, 0},
        // Single precision rounds this up to 64: the remainder is negative and
        // is borrowed from the seconds instead of making the sleep invalid.
        {63.9999985, 63, 999999000},
        {-0.5, 0, 0},
        {std::nan(""), 0, 0},
    };
    for (const Case& c : cases)
    {
        ThreadSleepDuration duration = ComputeThreadSleepDuration(c.seconds);
        EXPECT_EQ(duration.seconds, c.wholeSeconds) << c.seconds;
        EXPECT_EQ(duration.nanoseconds, c.nanoseconds) << c.seconds;
    }
}

TEST(ThreadMath, PriorityValuesMapOntoThePolicyRange)
{
    // Range 1..99 with a default of 10.
    struct Case
    {
        std::int32_t value;
        // Value 4 takes the maximum, 2 the default, and 1 lies halfway between minimum and
        // default: 1 + (10 - 1) / 2 = 5 in integers. Other values, including unlisted ones such as
        // 3 or -1, fall to the minimum.
        int target;
    } cases[] = {{4, 99}, {2, 10}, {1, 5}, {0, 1}, {3, 1}, {5, 1}, {-1, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(ComputeThreadPriorityTarget(c.value, 10, 1, 99), c.target) << c.value;
    // Value 1 truncates toward zero: 1 + (2 - 1) / 2 == 1.
    EXPECT_EQ(ComputeThreadPriorityTarget(1, 2, 1, 99), 1);
}

TEST_F(ThreadTest, RunsEntryWithUserDataAndIsJoinedByWaitForExit)
{
    Thread thread;
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.m_Priority.load(), kThreadPriorityNormal);

    ASSERT_TRUE(ThreadRun(thread, WaitForQuit, &thread));
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_NE(thread.m_Thread.load(), pthread_t(0));

    // The 1 asks for quit before joining; without it this body would never return and the join
    // would hang.
    ThreadWaitForExit(thread, 1);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_TRUE(thread.IsQuitSignaled());
    EXPECT_EQ(thread.m_Thread.load(), pthread_t(0));

    // A joined thread can be started again; the quit request starts cleared.
    ASSERT_TRUE(ThreadRun(thread, WaitForQuit, &thread, 256 * 1024));
    // A flag left over from the first run would make the new body return at once.
    EXPECT_FALSE(thread.IsQuitSignaled());
    // Quit is requested by default too, or this call would not come back.
    ThreadWaitForExit(thread);
    EXPECT_EQ(Console(), "");
}

TEST_F(ThreadTest, BodyRunsWithItsOwnTemporaryStack)
{
    // The engine's normal state: the main thread started the router.
    SetMainThreadID();
    // The router may already be initialized by an earlier start-up in this process, so it is done
    // only when needed.
    if (!GetMemoryRouter().AreDefaultAllocatorsMade())
        GetMemoryRouter().ThreadInitialize(0);

    // Both start false, so a body that never ran fails the checks below.
    struct Seen
    {
        bool hadStack = false;
        bool tempServedByStack = false;
    } seen;
    Thread thread;
    ASSERT_TRUE(ThreadRun(
        thread,
        [](void* userData) -> void*
        {
            Seen& s = *static_cast<Seen*>(userData);
            StackAllocator* stack = GetMemoryRouter().GetThreadStack();
            s.hadStack = stack != nullptr;
            void* block = MemoryAllocate(64, kMemTempAlloc, 16, "", __LINE__);
            // The label alone proves little, so the router is asked which allocator owns the
            // block. The null test comes first, so a missing stack simply counts as failure.
            s.tempServedByStack =
                stack != nullptr && GetMemoryRouter().FindAllocatorOfPointer(block) ==
                                        GetMemoryRouter().GetTempAllocator();
            // Freed on the thread that allocated it, while its temporary stack still exists.
            MemoryFree(block, kMemTempAlloc);
            return nullptr;
        },
        &seen));
    ThreadWaitForExit(thread);
    EXPECT_TRUE(seen.hadStack);
    EXPECT_TRUE(seen.tempServedByStack);
    EXPECT_EQ(Console(), "");
}

TEST_F(ThreadTest, WaitForExitWithoutQuitLetsTheBodyEndByItself)
{
    Parked parked;
    Thread thread;
    ASSERT_TRUE(ThreadRun(thread, Park, &parked));
    parked.started.WaitForSignal();
    // The release comes from a second thread because this one may already be blocked in the join
    // below.
    std::thread releaser([&] { parked.release.Signal(); });
    // The 0 joins without asking for quit, which the flag check below confirms.
    ThreadWaitForExit(thread, 0);
    releaser.join();
    EXPECT_FALSE(thread.IsQuitSignaled());
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.m_Thread.load(), pthread_t(0));
}

TEST_F(ThreadTest, RunningClearsItselfWhenTheEntryReturns)
{
    Thread thread;
    ASSERT_TRUE(ThreadRun(
        thread, [](void*) -> void* { return nullptr; }, nullptr));
    // Waits without joining, which shows that the running flag is cleared by the thread itself and
    // not by the join.
    while (thread.IsRunning())
        std::this_thread::yield();
    // Still to be joined by its owner.
    EXPECT_NE(thread.m_Thread.load(), pthread_t(0));
    ThreadJoin(thread);
    EXPECT_EQ(thread.m_Thread.load(), pthread_t(0));
}

TEST_F(ThreadTest, JoiningANeverStartedThreadDoesNothing)
{
    Thread thread;
    ThreadJoin(thread);
    // With nothing running, even the default quit request is left unset.
    ThreadWaitForExit(thread);
    EXPECT_FALSE(thread.IsQuitSignaled());
    EXPECT_EQ(Console(), "");
}

TEST_F(ThreadTest, JoiningItselfReportsBothMessagesAndClearsTheHandle)
{
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer's join takes the thread's record before the self-join
    // fails, so the real join below would find none and stop the program.
    GTEST_SKIP() << "a thread joining itself upsets ThreadSanitizer's own thread records";
#endif
    struct SelfJoin
    {
        Thread thread;
        Semaphore go;
        // Starts non-zero, so a zero afterwards must have been written by the body.
        pthread_t handleAfterJoin = 1;
    } context;
    context.thread.m_Name = "SelfJoiner";

    ASSERT_TRUE(ThreadRun(
        context.thread,
        [](void* userData) -> void*
        {
            SelfJoin& self = *static_cast<SelfJoin*>(userData);
            // Holds the body back until the handle is stored; otherwise ThreadJoin could find no
            // handle and return without trying.
            self.go.WaitForSignal();
            // pthread_join refuses to join the caller with EDEADLK. The wrapper drops its handle
            // all the same, so the system thread is still unjoined after this.
            ThreadJoin(self.thread);
            self.handleAfterJoin = self.thread.m_Thread.load();
            return nullptr;
        },
        &context));
    // The handle is stored once ThreadRun returned; keep it to reap the thread.
    pthread_t handle = context.thread.m_Thread.load();
    context.go.Signal();
    // Uses the saved handle, as the wrapper no longer has one. The join also makes the body's
    // write to handleAfterJoin visible here.
    ASSERT_EQ(pthread_join(handle, nullptr), 0);

    EXPECT_EQ(context.handleAfterJoin, pthread_t(0));
    std::string console = Console();
    EXPECT_NE(console.find("***Thread 'SelfJoiner' tried to join itself!***"), std::string::npos)
        << console;
    // The error number differs between platforms, so the expected text is built from the constant.
    EXPECT_NE(console.find("Error joining threads: " + std::to_string(EDEADLK)), std::string::npos)
        << console;
    // The wrapper counts as joined: waiting again does not join twice.
    ThreadWaitForExit(context.thread);
}

TEST_F(ThreadTest, CreationFailureIsReportedAndLeavesTheWrapperNotRunning)
{
    // Below the platform minimum (refused by the attribute) and beyond any
    // address space (refused by creation).
    for (std::size_t stackSize : {std::size_t(1), std::size_t(1) << 62})
    {
        // Called again to empty the captured lines, so each pass must produce its own message.
        SetUp();
        Thread thread;
        thread.m_Name = "Refused";
        EXPECT_FALSE(ThreadRun(thread, WaitForQuit, &thread, stackSize)) << stackSize;
        EXPECT_FALSE(thread.IsRunning());
        // A leftover handle would make a later join act on a thread that was never created.
        EXPECT_EQ(thread.m_Thread.load(), pthread_t(0));
        EXPECT_NE(Console().find("Could not create thread 'Refused'"), std::string::npos)
            << Console();

        // The same wrapper still starts with a usable stack.
        ASSERT_TRUE(ThreadRun(thread, WaitForQuit, &thread));
        ThreadWaitForExit(thread);
    }
}

// Linux keeps 16 bytes for a thread name, terminator included. In the last case 6 letters and five
// 2-byte characters make 16 bytes; a cut at 15 would split the fifth character, so the name stops
// at 14.
TEST_F(ThreadTest, PlatformNamesAreCutToFifteenBytes)
{
    struct Case
    {
        const char* name;
        const char* platformName;
    } cases[] = {
        {"OrvixGfxDeviceWorker", "OrvixGfxDeviceW"},
        {"WebStreamDecompression", "WebStreamDecomp"},
        {"AsyncReadManager", "AsyncReadManage"},
        {"OrvixWorker", "OrvixWorker"},
        // Cut before a two-byte character rather than through it.
        {"Thread\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4",
         "Thread\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4"},
    };
    constexpr int kCount = sizeof(cases) / sizeof(cases[0]);
    // Declared before the threads, so it is destroyed after them; the bodies use these semaphores.
    Parked parked[kCount];
    Thread threads[kCount];
    for (int i = 0; i < kCount; ++i)
    {
        threads[i].m_Name = cases[i].name;
        ASSERT_TRUE(ThreadRun(threads[i], Park, &parked[i]));
        // Waits for each thread in turn, so all of them are parked and named when the list is
        // read.
        parked[i].started.WaitForSignal();
    }

    std::vector<std::string> names;
    if (DIR* tasks = opendir("/proc/self/task"))
    {
        // The directory holds one entry per thread of this process, named by its thread number.
        while (dirent* entry = readdir(tasks))
        {
            // Skips the "." and ".." entries, which are not threads.
            if (entry->d_name[0] != '.')
                names.push_back(
                    ReadFirstLine(std::string("/proc/self/task/") + entry->d_name + "/comm"));
        }
        closedir(tasks);
    }
    for (const Case& c : cases)
        EXPECT_EQ(std::count(names.begin(), names.end(), c.platformName), 1) << c.platformName;

    for (int i = 0; i < kCount; ++i)
    {
        parked[i].release.Signal();
        ThreadWaitForExit(threads[i]);
    }
}

TEST_F(ThreadTest, UnnamedThreadKeepsTheInheritedName)
{
    // A new Linux thread starts with its creator's name, so this is what the unnamed thread should
    // report. The path refers to whichever thread reads it.
    std::string inherited = ReadFirstLine("/proc/thread-self/comm");
    std::string seen;
    Thread thread;
    ASSERT_TRUE(ThreadRun(
        thread,
        [](void* userData) -> void*
        {
            *static_cast<std::string*>(userData) = ReadFirstLine("/proc/thread-self/comm");
            return nullptr;
        },
        &seen));
    ThreadWaitForExit(thread);
    EXPECT_EQ(seen, inherited);
}

namespace
{
int OwnPriority()
{
    int policy = 0;
    sched_param param;
    pthread_getschedparam(pthread_self(), &policy, &param);
    return param.sched_priority;
}

// The handle must still be valid, so call this only between a successful ThreadRun and the join.
int PriorityOf(const Thread& thread)
{
    int policy = 0;
    sched_param param;
    pthread_getschedparam(thread.m_Thread.load(), &policy, &param);
    return param.sched_priority;
}

// Runs `body` on a thread with round-robin real-time scheduling at priority
// 10, so that new threads inherit a policy whose range is 1..99. Normal
// threads have a range of 0..0 where every value maps to 0. False when the
// process may not use real-time scheduling.
template <typename Body> bool RunUnderRealTimeScheduling(Body body)
{
    bool permitted = false;
    // A separate thread takes the real-time policy, so the test's main thread keeps its own
    // scheduling.
    std::thread runner(
        [&]
        {
            sched_param param;
            param.sched_priority = 10;
            // Refused when the process lacks the privilege; the early return leaves `permitted`
            // false and the caller skips.
            if (pthread_setschedparam(pthread_self(), SCHED_RR, &param) != 0)
                return;
            permitted = true;
            // Must run on this thread, since threads started by the body inherit the policy and
            // priority of their creator.
            body();
        });
    runner.join();
    return permitted;
}
} // namespace

TEST_F(ThreadTest, PrioritySetBeforeStartIsAppliedByThreadRun)
{
    struct Case
    {
        std::int32_t value;
        // Expected values follow from range 1..99 and the inherited 10: below normal is 1 + 9 / 2
        // = 5, and the unlisted 3 falls to the minimum.
        int priority;
    } cases[] = {{kThreadPriorityLow, 1},
                 {3, 1},
                 {kThreadPriorityBelowNormal, 5},
                 {kThreadPriorityNormal, 10},
                 {kThreadPriorityHigh, 99}};
    bool permitted = RunUnderRealTimeScheduling(
        [&]
        {
            for (const Case& c : cases)
            {
                Parked parked;
                Thread thread;
                ThreadSetPriority(thread, c.value);
                // Not running: only stored.
                EXPECT_EQ(thread.m_Priority.load(), c.value);
                ASSERT_TRUE(ThreadRun(thread, Park, &parked));
                parked.started.WaitForSignal();
                // The default is the priority inherited from the runner, and the normal value maps
                // back to it.
                EXPECT_EQ(thread.m_DefaultPriority.load(), 10);
                // Read while the body is parked, because the handle is no longer usable after the
                // join.
                EXPECT_EQ(PriorityOf(thread), c.priority) << c.value;
                parked.release.Signal();
                ThreadWaitForExit(thread);
            }
        });
    if (!permitted)
        GTEST_SKIP() << "real-time scheduling not permitted here";
}

TEST_F(ThreadTest, PriorityChangesApplyToARunningThreadOnlyWhenTheValueChanges)
{
    bool permitted = RunUnderRealTimeScheduling(
        [&]
        {
            Parked parked;
            Thread thread;
            ASSERT_TRUE(ThreadRun(thread, Park, &parked));
            parked.started.WaitForSignal();

            ThreadSetPriority(thread, kThreadPriorityHigh);
            EXPECT_EQ(PriorityOf(thread), 99);

            // Moved behind the wrapper's back: the same value again does nothing.
            sched_param param;
            param.sched_priority = 20;
            pthread_setschedparam(thread.m_Thread.load(), SCHED_RR, &param);
            // The request is compared with the stored value, not with the system's, so the 20 set
            // directly above stays.
            ThreadSetPriority(thread, kThreadPriorityHigh);
            EXPECT_EQ(PriorityOf(thread), 20);

            ThreadSetPriority(thread, kThreadPriorityNormal);
            // Normal goes back to the default recorded at the start, 10, and not to the 20 set in
            // between.
            EXPECT_EQ(PriorityOf(thread), 10);
            parked.release.Signal();
            ThreadWaitForExit(thread);

            // A thread lowering itself, as some bodies do when they start.
            Thread self;
            // No valid priority is -1, so the check fails if the body never wrote its result.
            int seen = -1;
            struct Context
            {
                Thread* thread;
                int* seen;
            } context{&self, &seen};
            ASSERT_TRUE(ThreadRun(
                self,
                [](void* userData) -> void*
                {
                    Context& c = *static_cast<Context*>(userData);
                    ThreadSetPriority(*c.thread, kThreadPriorityLow);
                    *c.seen = OwnPriority();
                    return nullptr;
                },
                &context));
            ThreadWaitForExit(self);
            // Low maps to the minimum of the range, which is 1.
            EXPECT_EQ(seen, 1);
        });
    if (!permitted)
        GTEST_SKIP() << "real-time scheduling not permitted here";
}

TEST_F(ThreadTest, DestroyingAStartedThreadAsksItToQuitAndJoinsIt)
{
    // Lives outside the inner scope, so it can still be read after the owner and its thread are
    // gone.
    bool quitSeen = false;
    {
        // The thread is the last member, so it is destroyed (and joined)
        // before anything its body reads.
        struct Owner
        {
            explicit Owner(bool* seen) : quitSeen(seen) {}
            bool* quitSeen;
            Thread thread;
        } owner(&quitSeen);
        ASSERT_TRUE(ThreadRun(
            owner.thread,
            [](void* userData) -> void*
            {
                Owner& self = *static_cast<Owner*>(userData);
                // Returns only once quit is requested, so the flag below proves that the
                // destructor asked for it. No other call in this test does.
                WaitForQuit(&self.thread);
                *self.quitSeen = true;
                return nullptr;
            },
            &owner));
    }
    // The destructor's join has ended the body by now, so its write is complete.
    EXPECT_TRUE(quitSeen);
}
