// The weapon kit's timer service on the manual clock: firing at and past the
// interval, once per frame at most, repeat counts ending in removal, the
// deferred removal's window, timers added by a callback, handles, and a
// failing callback ending the pass.
#include "Scripts/Game/WeaponKit/WeaponTimerService.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/WeaponKit/WeaponKitTestSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>

namespace
{
using namespace KelvandorTests;
using Kelvandor::WeaponKit::WeaponTimer;
using Kelvandor::WeaponKit::WeaponTimerCallback;
using Kelvandor::WeaponKit::WeaponTimerService;

// Frames of 0.1 s: 0.1f + 0.1f is exactly 0.2f.
constexpr double kTimerFrame = 0.1;

// Callbacks write labels to one log and Frame returns those of a single step, so a test reads as a
// list of what fired in each frame, in order.
class WeaponTimerServiceTest : public WeaponKitTest
{
protected:
    void SetUp() override
    {
        // The base clears the service's static instance, so the service has to be made after it;
        // the other way round the instance would be null again.
        WeaponKitTest::SetUp();
        m_Log = Root(ScriptNew<CallLog>());
        m_Service = Timers();
    }

    // A callback logging `label` and then running `also` (kept by the
    // fixture: the managed closure holds only its index).
    WeaponTimerCallback* Logger(const char* label, std::function<void()> also = {})
    {
        m_Actions.push_back(std::move(also));
        const std::size_t index = m_Actions.size() - 1;
        std::deque<std::function<void()>>* actions = &m_Actions;
        CallLog* log = m_Log;
        System::String* text = ScriptStringNew(label);
        return ScriptLambda<WeaponTimerCallback>(
            [actions, index, log, text]()
            {
                log->Add(text);
                // Most callbacks only log, and calling an empty std::function would throw. The
                // label is logged before this, so a firing is recorded even when the action
                // raises.
                if ((*actions)[index])
                    (*actions)[index]();
            });
    }
    // The labels logged during one frame.
    std::vector<std::string> Frame()
    {
        m_Log->Clear();
        RunTestFrame(kTimerFrame);
        return Texts(m_Log);
    }
    // Looks at presence in the list, not at whether the timer is live: a finished timer still
    // counts until the service drops it.
    bool Listed(std::int32_t handle)
    {
        for (WeaponTimer* timer : *m_Service->timers)
        {
            if (timer->timerHandle == handle)
                return true;
        }
        return false;
    }

    // A deque, because an action may call Logger while it is itself running, as the "parent" timer
    // does. push_back leaves a deque's existing elements where they are; a vector could move the
    // running function.
    std::deque<std::function<void()>> m_Actions;
    CallLog* m_Log = nullptr;
    WeaponTimerService* m_Service = nullptr;
    bool m_Failed = false;
};

using Strings = std::vector<std::string>;

// The count of -3 and the interval of -1 are both raised to 0, and a new timer starts live with
// nothing fired or elapsed.
TEST_F(WeaponTimerServiceTest, WakeSetsTheInstanceAndNegativeSettingsAreStoredAsZero)
{
    EXPECT_EQ(m_Service, static_cast<WeaponTimerService*>(WeaponTimerService::activeInstance));
    m_Service->AddTimer(-3, Logger("a"), -1.0f);
    WeaponTimer* timer = m_Service->timers->get_Item(0);
    EXPECT_EQ(0.0f, timer->intervalSeconds);
    EXPECT_EQ(0, timer->repeatCount);
    EXPECT_TRUE(timer->isLive);
    EXPECT_EQ(0, timer->firedCount);
    EXPECT_EQ(0.0f, timer->elapsed);
}

// After one frame 0.1 is below 0.2; after two the elapsed time equals the interval, and reaching
// it is enough to fire. That firing clears the live flag, while the entry itself waits for the
// next update.
TEST_F(WeaponTimerServiceTest, OneShotFiresInTheFirstFrameAtItsIntervalAndIsGoneAfterTheNext)
{
    const std::int32_t handle = m_Service->AddTimer(1, Logger("once"), 0.2f);
    EXPECT_EQ(Strings{}, Frame()) << "0.1 s";
    EXPECT_EQ(Strings{"once"}, Frame()) << "0.2 s";
    EXPECT_TRUE(Listed(handle)) << "finished, still listed until the next update";
    EXPECT_FALSE(m_Service->timers->get_Item(0)->isLive);
    EXPECT_EQ(Strings{}, Frame());
    EXPECT_FALSE(Listed(handle));
}

// A 0.01 s interval would fit ten times into a 0.1 s frame, yet each timer fires once per frame,
// in the order added. The two timers added without a count go on after the third frame.
TEST_F(WeaponTimerServiceTest, AtMostOneFiringPerFrame)
{
    m_Service->AddTimer(Logger("zero"), 0.0f);
    m_Service->AddTimer(Logger("short"), 0.01f);
    m_Service->AddTimer(3, Logger("three"), 0.01f);
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ((Strings{"zero", "short", "three"}), Frame());
    EXPECT_EQ((Strings{"zero", "short"}), Frame()) << "three firings made";
    // The overshoot is dropped.
    WeaponTimer* zero = m_Service->timers->get_Item(0);
    // Four frames, four firings. The 0.1 s left over in each frame is set back to 0 and not
    // carried forward.
    EXPECT_EQ(4, zero->firedCount);
    EXPECT_EQ(0.0f, zero->elapsed);
}

TEST_F(WeaponTimerServiceTest, RemovalTakesEffectAtTheNextUpdate)
{
    // Captured by reference, because the handle isn't known until the second AddTimer returns. It
    // is filled in before the first frame runs the callback.
    std::int32_t victim = -1;
    // The first timer removes the second, which still fires in the same pass.
    m_Service->AddTimer(1, Logger("remover", [&] { m_Service->RemoveTimer(victim); }), 0.0f);
    victim = m_Service->AddTimer(Logger("victim"), 0.0f);
    EXPECT_EQ((Strings{"remover", "victim"}), Frame());
    EXPECT_EQ(Strings{}, Frame());
    EXPECT_FALSE(Listed(victim));

    // A removal between frames: nothing more fires.
    const std::int32_t other = m_Service->AddTimer(Logger("other"), 0.0f);
    EXPECT_EQ(Strings{"other"}, Frame());
    m_Service->RemoveTimer(other);
    EXPECT_EQ(Strings{}, Frame());

    // Removing twice, or a handle never given, changes nothing.
    const std::int32_t kept = m_Service->AddTimer(Logger("kept"), 0.0f);
    m_Service->RemoveTimer(other);
    m_Service->RemoveTimer(other);
    m_Service->RemoveTimer(9999);
    EXPECT_EQ(Strings{"kept"}, Frame());
    EXPECT_TRUE(Listed(kept));
    // The queue was emptied by the update although neither handle in it matched a timer, so stale
    // removals don't pile up.
    EXPECT_EQ(0, m_Service->pendingRemovals->get_Count());
}

// The pass also reaches entries appended while it runs, and gives them the full 0.1 s. The child's
// 0.1 is met at once; the later one stands at 0.1 after this frame and reaches 0.2 in the next.
TEST_F(WeaponTimerServiceTest, TimerAddedByACallbackTicksInTheSamePassWithOneFrameOfDelta)
{
    m_Service->AddTimer(1,
                        Logger("parent",
                               [&]
                               {
                                   m_Service->AddTimer(1, Logger("child"), 0.1f);
                                   m_Service->AddTimer(1, Logger("late"), 0.2f);
                               }),
                        0.0f);
    EXPECT_EQ((Strings{"parent", "child"}), Frame());
    EXPECT_EQ(Strings{"late"}, Frame());
}

TEST_F(WeaponTimerServiceTest, HandlesCountFromOneAndAreNeverReused)
{
    EXPECT_EQ(1, m_Service->AddTimer(1, Logger("a"), 0.0f));
    EXPECT_EQ(2, m_Service->AddTimer(Logger("b"), 0.0f));
    m_Service->RemoveTimer(2);
    // The first frame drops 2 and fires 1, the second drops 1. The list is empty when the next
    // timer is added, and it still gets 3, so the handle comes from the running count and not from
    // the list.
    Frame();
    Frame();
    EXPECT_EQ(3, m_Service->AddTimer(Logger("c"), 0.0f));
    EXPECT_EQ(3, m_Service->lastId);
}

// The failing timer stands between two others, to show which side of it loses its tick.
TEST_F(WeaponTimerServiceTest, FailingCallbackEndsThePassAndTheRestTickNextFrame)
{
    m_Service->AddTimer(1, Logger("before"), 0.0f);
    m_Service->AddTimer(1,
                        Logger("failing",
                               [this]
                               {
                                   // The label would still be logged if this timer fired again, so
                                   // the empty frames below would catch a second firing even
                                   // though it no longer raises.
                                   if (m_Failed)
                                       return;
                                   m_Failed = true;
                                   ScriptRaise<System::InvalidOperationException>("broken");
                               }),
                        0.0f);
    // Chosen between one and two frames. Ticked in the failing frame it would fire in the second,
    // at 0.2; skipped there, it has 0.1 in the second and fires in the third.
    const std::int32_t after = m_Service->AddTimer(1, Logger("after"), 0.15f);
    {
        ReportCapture reports;
        EXPECT_EQ((Strings{"before", "failing"}), Frame());
        EXPECT_EQ(1, reports.CountContaining("broken"));
    }
    // The last was not ticked in that frame: 0.1 s now, not 0.2; and the
    // failed one-shot does not fire again.
    EXPECT_EQ(Strings{}, Frame());
    EXPECT_EQ(Strings{"after"}, Frame());
    EXPECT_EQ(Strings{}, Frame());
    EXPECT_FALSE(Listed(after));
    // The failed one-shot is gone as well: raising did not stop it from being finished and
    // removed.
    EXPECT_EQ(0, m_Service->timers->get_Count());
}

TEST_F(WeaponTimerServiceTest, CallsBeforeAnyServiceFailWithANullReference)
{
    WeaponTimerService::activeInstance = nullptr;
    // Made on an inactive object, so it doesn't wake and the instance cleared above stays null.
    auto* idle = Keep(Make("Idle", nullptr, false))->AddComponent<WeaponTimerService>();
    EXPECT_EQ(0u, Raised([&] { idle->AddTimer(Logger("x"), 1.0f); })
                      .rfind("System.NullReferenceException", 0));
}
} // namespace
