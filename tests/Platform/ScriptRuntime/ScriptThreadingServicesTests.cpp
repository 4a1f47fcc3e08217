// The threading services the game's worker toolkit builds on: waiting on
// several events, closing an event (also under a waiter), timed and repeated
// joins, the refused abort, and thread-local statics (one value per thread,
// kept alive by the collector). Every wait in here has a limit.
#include "Platform/ScriptRuntime/BaseLibrary/ThreadStatic.h"
#include "Platform/ScriptRuntime/BaseLibrary/Threading.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"
#include "tests/Platform/ScriptRuntime/TestClasses.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
using System::Threading::ManualResetEvent;
using System::Threading::Thread;
using System::Threading::ThreadStart;
using System::Threading::WaitHandle;

// Upper limit for waits that should end much sooner, so that a lost wake-up shows as a failed
// check after ten seconds instead of a hung test run.
constexpr std::int32_t kLimitMs = 10000;

// Copies the events in list order, so the index WaitAny answers is the position in the braces:
// with {a, b, c}, c is 2. A null pointer is stored as it is, which the null-element check relies
// on.
ScriptArray<WaitHandle*>* Handles(std::initializer_list<ManualResetEvent*> events)
{
    auto* handles = ScriptArrayNew<WaitHandle*>(static_cast<std::int64_t>(events.size()));
    std::int32_t i = 0;
    for (ManualResetEvent* event : events)
        handles->At(i++) = event;
    return handles;
}

// The thread is already started when it is returned, so the body may run, or even end, before the
// caller has the pointer. The caller has to join it before the locals the body captured by
// reference go away.
template <class F> Thread* StartThread(F&& body)
{
    auto* thread = ScriptNew<Thread>(ScriptLambda<ThreadStart>(body));
    thread->Start();
    return thread;
}

TEST(ScriptWaitAny, AnswersTheLowestSetIndexOrTheTimeOut)
{
    auto* a = ScriptNew<ManualResetEvent>(false);
    auto* b = ScriptNew<ManualResetEvent>(false);
    auto* c = ScriptNew<ManualResetEvent>(false);
    EXPECT_EQ(WaitHandle::WaitTimeout, WaitHandle::WaitAny(Handles({a, b, c}), 0));
    // A limit of 0 only polls; 20 ms goes through a real wait that runs out. Both have to give the
    // same answer.
    EXPECT_EQ(WaitHandle::WaitTimeout, WaitHandle::WaitAny(Handles({a, b, c}), 20));
    // The highest index is set first, then b. An answer that followed the order of the Set calls
    // would stay 2, while the lowest index moves to 1.
    c->Set();
    EXPECT_EQ(2, WaitHandle::WaitAny(Handles({a, b, c}), 0));
    b->Set();
    EXPECT_EQ(1, WaitHandle::WaitAny(Handles({a, b, c}), 0)) << "the lowest of the set ones";
    EXPECT_EQ(1, WaitHandle::WaitAny(Handles({a, b, c}), 0)) << "manual reset: still set";

    EXPECT_EQ("System.ArgumentNullException", RaisedClass([] { WaitHandle::WaitAny(nullptr, 0); }));
    EXPECT_EQ("System.ArgumentException",
              RaisedClass([] { WaitHandle::WaitAny(ScriptArrayNew<WaitHandle*>(0), 0); }));
    EXPECT_EQ("System.ArgumentNullException", RaisedClass(
                                                  [&] {
                                                      WaitHandle::WaitAny(Handles({a, nullptr}), 0);
                                                  }));
    // -1 is the infinite time-out in .NET, so -2 is the first negative value that has no meaning.
    EXPECT_EQ("System.ArgumentOutOfRangeException",
              RaisedClass([&] { WaitHandle::WaitAny(Handles({a}), -2); }));
}

// A Set on another thread wakes a waiter that waits on several events; the
// waiter sees the one that was set.
TEST(ScriptWaitAny, ASetOnAnotherThreadWakesTheWaiter)
{
    // The Set may come before the wait begins or during it, depending on scheduling; repeated
    // rounds give both orders a chance. Manual reset keeps an early Set visible, so either order
    // has to answer 1.
    for (int round = 0; round < 20; ++round)
    {
        auto* first = ScriptNew<ManualResetEvent>(false);
        auto* second = ScriptNew<ManualResetEvent>(false);
        Thread* setter = StartThread([second] { second->Set(); });
        EXPECT_EQ(1, WaitHandle::WaitAny(Handles({first, second}), kLimitMs)) << "round " << round;
        EXPECT_TRUE(setter->Join(kLimitMs));
    }
}

// One thread waits on the event alone and one on two events, so that Close is checked against both
// kinds of wait.
TEST(ScriptManualResetEvent, AClosedEventRefusesUseAndWakesItsWaiters)
{
    auto* event = ScriptNew<ManualResetEvent>(false);
    std::atomic<int> woke{0};
    Thread* single = StartThread(
        [event, &woke]
        {
            // Only the expected exception counts. A wait that ran into its limit raises nothing
            // and leaves woke as it was, so a late return cannot pass for a wake-up.
            if (RaisedClass([event] { event->WaitOne(kLimitMs); }) ==
                "System.ObjectDisposedException")
                ++woke;
        });
    auto* other = ScriptNew<ManualResetEvent>(false);
    Thread* several = StartThread(
        [event, other, &woke]
        {
            if (RaisedClass(
                    [&] {
                        // The event to be closed stands second, behind one that is never set, so
                        // the waiter has to notice the closing of an entry other than the first.
                        WaitHandle::WaitAny(Handles({other, event}), kLimitMs);
                    }) == "System.ObjectDisposedException")
                ++woke;
        });
    Thread::Sleep(50); // both wait by now, most likely; either way they must raise
    event->Close();
    EXPECT_TRUE(single->Join(kLimitMs));
    EXPECT_TRUE(several->Join(kLimitMs));
    EXPECT_EQ(2, woke.load());
    // The unary plus turns each captureless lambda into a plain function pointer. Without it the
    // three would have different types and the braces could not form one list.
    for (auto use :
         {+[](ManualResetEvent* e) { e->Set(); }, +[](ManualResetEvent* e) { e->Reset(); },
          +[](ManualResetEvent* e) { e->WaitOne(0); }})
        EXPECT_EQ("System.ObjectDisposedException", RaisedClass([&] { use(event); }));
    event->Close(); // again: nothing
}

TEST(ScriptThreadJoin, TimedJoinRepeatedJoinAndTheRefusedAbort)
{
    auto* release = ScriptNew<ManualResetEvent>(false);
    Thread* thread = StartThread([release] { release->WaitOne(kLimitMs); });
    // The thread is held by release, so this join has to run out. It must only report that and
    // leave the thread joinable for the later calls.
    EXPECT_FALSE(thread->Join(20)) << "still running";
    EXPECT_TRUE(thread->get_IsAlive());
    EXPECT_EQ("System.NotSupportedException", RaisedClass([&] { thread->Abort(); }));
    EXPECT_TRUE(thread->get_IsAlive()) << "the refused abort leaves it running";
    release->Set();
    EXPECT_TRUE(thread->Join(kLimitMs));
    EXPECT_FALSE(thread->get_IsAlive());
    EXPECT_TRUE(thread->Join(0)) << "a joined thread joins again at once";
    thread->Join();

    auto* unstarted = ScriptNew<Thread>(ScriptLambda<ThreadStart>([] {}));
    // Even a limit of 0 is no way round the rule: a thread that was never started is refused, not
    // reported as unfinished.
    EXPECT_EQ("System.InvalidOperationException", RaisedClass([&] { unstarted->Join(0); }));
    EXPECT_FALSE(unstarted->get_IsAlive());
}

// Names the owner of both statics; they differ in value type, one a collected reference and one a
// plain number, so both kinds of per-thread storage are covered.
struct ThreadStaticOwner : System::Object
{
    static inline ScriptThreadStatic<Tests::Accumulator*, ThreadStaticOwner> s_Mine;
    static inline ScriptThreadStatic<std::int32_t, ThreadStaticOwner> s_Number;
};
ORVIX_SCRIPT_CLASS(ThreadStaticOwner, "Tests.dll", "Tests") {}

// Each thread sees its own values; the reference a thread keeps only there
// survives collections while the thread lives.
TEST(ScriptThreadStatic, EachThreadHasItsOwnValueKeptAliveByTheCollector)
{
    // Set before the other thread starts, so that values shared by mistake would be there for it
    // to see.
    ThreadStaticOwner::s_Number = 7;
    ThreadStaticOwner::s_Mine = ScriptNew<Tests::Accumulator>();
    ThreadStaticOwner::s_Mine.Get()->m_Total = 1;
    std::atomic<int> seen{-1};
    std::atomic<int> kept{-1};
    Thread* thread = StartThread(
        [&seen, &kept]
        {
            // Puts both first reads into one number: 0 for zero and null, 7 if only the number
            // leaked in from the main thread, 100 if only the reference did, 107 for both.
            seen = ThreadStaticOwner::s_Number +
                   (ThreadStaticOwner::s_Mine.Get() == nullptr ? 0 : 100);
            ThreadStaticOwner::s_Number = 3;
            auto* mine = ScriptNew<Tests::Accumulator>();
            mine->m_Total = 42;
            ThreadStaticOwner::s_Mine = mine;
            // Clears the local, so that the thread static is what has to keep the object alive
            // through the collection below.
            mine = nullptr;
            for (int i = 0; i < 200; ++i)
                ScriptNew<Tests::Accumulator>(); // garbage around it
            ScriptGCCollect();
            kept = ThreadStaticOwner::s_Mine.Get()->m_Total;
        });
    ASSERT_TRUE(thread->Join(kLimitMs));
    EXPECT_EQ(0, seen.load()) << "a new thread starts with zero and null";
    EXPECT_EQ(42, kept.load());
    EXPECT_EQ(7, ThreadStaticOwner::s_Number.Get()) << "the other thread's writes stay its own";
    EXPECT_EQ(1, ThreadStaticOwner::s_Mine.Get()->m_Total);
}
} // namespace
