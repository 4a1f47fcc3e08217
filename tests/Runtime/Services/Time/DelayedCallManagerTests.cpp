/*
 * Checks the delayed-call queue by letting each callback and clean-up append a text to one shared
 * event list and comparing that list with the expected order. A test queues calls with a mode mask
 * and a delay, then either plays whole frames through Frame or starts single runs through Run.
 * Callbacks get a pointer to a Call that lives on the test's stack, so its queue entry must be
 * gone before the test body returns. The last tests cover delayed destruction, which is built on
 * the same queue.
 */
#include "Runtime/Services/Time/DelayedCallManager.h"
#include "Runtime/Services/Time/DestroyObjectDelayed.h"

#include "ManagerTestSupport.h"
#include "Runtime/Core/Objects/EditorExtension.h"

#include <string>
#include <vector>

namespace
{
// What the calls did, in order: "<label>@<run>" for a call, "~<label>" for a
// clean-up.
std::vector<std::string> g_Events;
// Name of the run in progress. Record adds it to the label, which shows in which run a call
// happened.
std::string g_Run;

class DelayedCallTest;
// Actions are plain function pointers and cannot capture, so they reach the fixture through this.
// It is set only between SetUp and TearDown.
DelayedCallTest* g_Test = nullptr;

// User data of a queued call.
struct Call
{
    std::string label;
    // Run inside the callback.
    void (*action)(Object*, Call&) = nullptr;
    int calls = 0;
};

// Counts and logs before running the action, so the action sees a count that includes the current
// call, and events it causes come after this one.
void Record(Object*, void* userData)
{
    Call& call = *static_cast<Call*>(userData);
    ++call.calls;
    g_Events.push_back(call.label + "@" + g_Run);
    if (call.action != nullptr)
        call.action(nullptr, call);
}
// Does the same as Record but has another address, which is what cancelling by callback tells
// apart.
void OtherCallback(Object* object, void* userData)
{
    Record(object, userData);
}
// Reads the label through the user data, so the Call must still exist when its entry is dropped.
void Cleanup(void* userData)
{
    g_Events.push_back("~" + static_cast<Call*>(userData)->label);
}

class DelayedCallTest : public ManagerTest
{
public:
    void SetUp() override
    {
        ManagerTest::SetUp();
        g_Events.clear();
        g_Run.clear();
        g_Test = this;
        m_Calls = CreateManager<DelayedCallManager>(kManagerDelayedCallManager);
        m_Target = CreateObject<EditorExtension>();
    }
    void TearDown() override
    {
        g_Test = nullptr;
        ManagerTest::TearDown();
    }

    // With no object given, the call belongs to m_Target. A repeat rate of 0 means the call runs
    // once.
    void Queue(Call& call, int mode, float delay, float repeatRate = 0.0f,
               InstanceID object = kInstanceIDNone)
    {
        m_Calls->CallDelayed(&Record,
                             object != kInstanceIDNone ? object : m_Target->GetInstanceID(), &call,
                             &Cleanup, mode, delay, repeatRate);
    }
    // Moves no clock, so several runs in a row see the same time.
    void Run(const char* name, int mode)
    {
        g_Run = name;
        m_Calls->Update(mode);
    }
    // The delayed-call runs of one frame in the player loop's order.
    void Frame(double realSeconds, const std::string& tag)
    {
        m_Clock.Advance(realSeconds);
        m_Time->Update();
        Run((tag + ".start").c_str(), kRunFrameStart);
        // Runs once for each fixed step, so a frame can have several fixed runs with the same
        // name, or none.
        while (m_Time->StepFixedTime())
            Run((tag + ".fixed").c_str(), kRunFixedStep);
        Run((tag + ".update").c_str(), kRunAfterUpdate);
        // Same mode as the update run, so a call that misses the first can still run here in the
        // same frame.
        Run((tag + ".late").c_str(), kRunAfterUpdate);
        Run((tag + ".end").c_str(), kRunEndOfFrame);
    }

    DelayedCallManager* m_Calls = nullptr;
    EditorExtension* m_Target = nullptr;
};

typedef std::vector<std::string> Events;
} // namespace

TEST_F(DelayedCallTest, NextFrameCallWaitsForTheNextFramesUpdate)
{
    // After a reset the first frame stays at time 0 and the second moves to 0.02, so two frames
    // are needed before real time counts.
    Frame(0.0, "f1");
    Frame(0.0, "f2");
    // A coroutine yielding one frame from inside Update of f3.
    Call wait{"wait"};
    m_Clock.Advance(0.02);
    m_Time->Update();
    Run("f3.start", kRunFrameStart);
    // With a delay of 0 the call is due at once, and only the flag keeps it out of the update and
    // late runs of f3.
    Queue(wait, kRunAfterUpdate | kCallNotBeforeNextFrame, 0.0f);
    Run("f3.update", kRunAfterUpdate);
    Run("f3.late", kRunAfterUpdate);
    Frame(0.02, "f4");
    EXPECT_EQ((Events{"wait@f4.update", "~wait"}), g_Events);
}

TEST_F(DelayedCallTest, CallsRunOnlyInRunsWhoseModeTheyShare)
{
    // A script's first Start: whichever of the fixed, update or frame-start
    // runs comes first.
    Call start{"start"};
    Call endOfFrame{"end"};
    // The negative delay puts the due time in the past, so the mode alone decides when the call
    // runs.
    Queue(start, kRunFixedStep | kRunAfterUpdate | kRunFrameStart, -10.0f);
    Queue(endOfFrame, kRunEndOfFrame, -1.0f);
    Run("sceneLoad", kRunOnSceneLoad);
    EXPECT_TRUE(g_Events.empty());
    Run("end", kRunEndOfFrame);
    Run("fixed", kRunFixedStep);
    EXPECT_EQ((Events{"end@end", "~end", "start@fixed", "~start"}), g_Events);
    EXPECT_EQ(0u, m_Calls->GetQueuedCallCount());
}

TEST_F(DelayedCallTest, FixedStepCallIsDueOnTheFixedClock)
{
    Frame(0.0, "f1");
    Frame(0.0, "f2");
    Call invoke{"invoke"};
    Queue(invoke, kRunFixedStep | kRunAfterUpdate, 0.05f); // due at 0.07 on the fixed clock
    // The update run sees 0.05, which is also short of 0.07.
    Frame(0.03, "f3");                                     // frame 0.05: fixed steps to 0.04
    EXPECT_TRUE(g_Events.empty());
    // Two fixed steps run here, to 0.06 and to 0.08. The first is still too early.
    Frame(0.03, "f4"); // frame 0.08: the fixed step to 0.08 runs it
    EXPECT_EQ((Events{"invoke@f4.fixed", "~invoke"}), g_Events);
}

TEST_F(DelayedCallTest, CallQueuedDuringARunWaitsForALaterRunEvenWhenDue)
{
    Call inner{"inner"};
    Call outer{"outer"};
    // A static can be used in the lambda without a capture. It points to a local, so it is valid
    // only during this test.
    static Call* s_Inner = nullptr;
    s_Inner = &inner;
    // Due earlier than the outer call itself, and still not picked up by the run in progress.
    outer.action = [](Object*, Call&) { g_Test->Queue(*s_Inner, kRunAfterUpdate, -5.0f); };
    Queue(outer, kRunAfterUpdate, -1.0f);
    Run("first", kRunAfterUpdate);
    EXPECT_EQ((Events{"outer@first", "~outer"}), g_Events);
    Run("second", kRunAfterUpdate);
    EXPECT_EQ((Events{"outer@first", "~outer", "inner@second", "~inner"}), g_Events);
}

TEST_F(DelayedCallTest, CallsDueAtTheSameTimeRunInQueueingOrder)
{
    Call calls[4] = {{"a"}, {"b"}, {"c"}, {"d"}};
    Queue(calls[0], kRunAfterUpdate, 0.0f);
    // Queued second but due one second earlier, so it goes first. The other three share a due time
    // and keep their order.
    Queue(calls[1], kRunAfterUpdate, -1.0f);
    Queue(calls[2], kRunAfterUpdate, 0.0f);
    Queue(calls[3], kRunAfterUpdate, 0.0f);
    Run("r", kRunAfterUpdate);
    EXPECT_EQ((Events{"b@r", "~b", "a@r", "~a", "c@r", "~c", "d@r", "~d"}), g_Events);
}

TEST_F(DelayedCallTest, DestroyedObjectOnlyGetsItsCleanupAtTheDueTime)
{
    Frame(0.0, "f1");
    Call call{"gone"};
    // Queued at time 0, so it is due at 0.03: f2 reaches 0.02 and f3 reaches 0.04.
    Queue(call, kRunAfterUpdate, 0.03f);
    // Queue entries hold an instance ID, not a pointer, so a destroyed target can be noticed.
    // m_Target must not be used after this.
    DestroyObjectNow(m_Target);
    Frame(0.0, "f2"); // 0.02: not due
    EXPECT_TRUE(g_Events.empty());
    Frame(0.02, "f3");
    EXPECT_EQ((Events{"~gone"}), g_Events);
    EXPECT_EQ(0, call.calls);
}

TEST_F(DelayedCallTest, RepeatingCallRepeatsUntilCancelledFromInsideItself)
{
    Frame(0.0, "f1");
    Frame(0.0, "f2"); // 0.02
    Call repeat{"tick"};
    repeat.action = [](Object*, Call& self)
    {
        // Record has already counted the current call, so 3 means the third run.
        if (self.calls == 3)
            g_Test->m_Calls->CancelCallDelayed(g_Test->m_Target->GetInstanceID(), &Record);
    };
    // Due on the fixed clock at about 0.13, 0.24, 0.35, ...
    Queue(repeat, kRunFixedStep | kRunAfterUpdate, 0.11f, 0.11f);
    // The advances stay below the maximum step of about 0.33, so the frame clock adds them in
    // full.
    Frame(0.12, "f3"); // 0.14: the fixed step to 0.14 runs it
    Frame(0.05, "f4"); // 0.19: nothing due
    Frame(0.07, "f5"); // 0.26
    Frame(0.1, "f6");  // 0.36: third call, which cancels itself
    Frame(0.1, "f7");
    // Cancelling from inside the callback gives one clean-up, after the third call. Repeats in
    // between give none.
    EXPECT_EQ((Events{"tick@f3.fixed", "tick@f5.fixed", "tick@f6.fixed", "~tick"}), g_Events);
    EXPECT_EQ(0u, m_Calls->GetQueuedCallCount());
}

TEST_F(DelayedCallTest, RepeatRateTooSmallToMoveTheDueTimeRunsOncePerRun)
{
    Call repeat{"tiny"};
    // Adding 1e-30 to -1 gives -1 again, so the call is still due right after it ran. A run that
    // went on until nothing was due would never end.
    Queue(repeat, kRunAfterUpdate, -1.0f, 1e-30f);
    Run("r1", kRunAfterUpdate);
    Run("r2", kRunAfterUpdate);
    EXPECT_EQ((Events{"tiny@r1", "tiny@r2"}), g_Events);
    // The call would repeat for good. It is cancelled here because destroying the manager in
    // TearDown would otherwise clean up a Call that no longer exists.
    m_Calls->CancelCallDelayed(m_Target->GetInstanceID(), &Record);
}

TEST_F(DelayedCallTest, CallCancelledByAnEarlierCallOfTheSameRunIsSkipped)
{
    Call first{"first"};
    Call second{"second"};
    first.action = [](Object*, Call&)
    { g_Test->m_Calls->CancelCallDelayed(g_Test->m_Target->GetInstanceID(), &OtherCallback); };
    Queue(first, kRunAfterUpdate, 0.0f);
    // Queued directly, since Queue always uses Record and the first call cancels by OtherCallback.
    m_Calls->CallDelayed(&OtherCallback, m_Target->GetInstanceID(), &second, &Cleanup,
                         kRunAfterUpdate, 0.0f, 0.0f);
    Run("r", kRunAfterUpdate);
    // The cancel cleans up the second call at once, inside the first call's action, so its
    // clean-up comes before the first call's own.
    EXPECT_EQ((Events{"first@r", "~second", "~first"}), g_Events);
    EXPECT_EQ(0, second.calls);
}

TEST_F(DelayedCallTest, CancelMatchesObjectCallbackAndPredicate)
{
    EditorExtension* other = CreateObject<EditorExtension>();
    Call keep{"keep"};
    Call drop{"drop"};
    Call otherObject{"otherObject"};
    Call either{"either"};
    Queue(keep, kRunAfterUpdate, 0.0f);
    Queue(drop, kRunAfterUpdate, 0.0f);
    Queue(otherObject, kRunAfterUpdate, 0.0f, 0.0f, other->GetInstanceID());
    m_Calls->CallDelayed(&OtherCallback, m_Target->GetInstanceID(), &either, &Cleanup,
                         kRunAfterUpdate, 0.0f, 0.0f);

    // The object and callback also match the entry for "keep", and only the predicate, comparing
    // user data, singles out "drop".
    m_Calls->CancelCallDelayed(
        m_Target->GetInstanceID(), &Record,
        [](void* queued, void* given) { return queued == given; }, &drop);
    EXPECT_EQ((Events{"~drop"}), g_Events);
    // Clean-ups follow the order of queueing, not the order of the two callbacks given here. The
    // entry of the other object stays.
    m_Calls->CancelCallDelayedEither(m_Target->GetInstanceID(), &OtherCallback, &Record);
    EXPECT_EQ((Events{"~drop", "~keep", "~either"}), g_Events);
    Run("r", kRunAfterUpdate);
    EXPECT_EQ((Events{"~drop", "~keep", "~either", "otherObject@r", "~otherObject"}), g_Events);
}

TEST_F(DelayedCallTest, ClearingRunsPendingDestroysOnLiveObjectsAndEveryCleanup)
{
    EditorExtension* doomed = CreateObject<EditorExtension>();
    const InstanceID doomedID = doomed->GetInstanceID();
    Call destroy{"destroy"};
    Call destroyGone{"destroyGone"};
    Call invoke{"invoke"};
    Queue(destroy, kRunFixedStep | kRunAfterUpdate | kCallOnClear, 5.0f);
    Queue(destroyGone, kRunFixedStep | kRunAfterUpdate | kCallOnClear, 6.0f, 0.0f, doomedID);
    // Has no kCallOnClear, so clearing gives it the clean-up without the call.
    Queue(invoke, kRunFixedStep | kRunAfterUpdate, 7.0f);
    DestroyObjectNow(doomed);

    // ClearAll is called directly, so the run name that Run would set is set by hand.
    g_Run = "clear";
    m_Calls->ClearAll();
    // The live target gets call and clean-up. The destroyed one gets only the clean-up, although
    // its entry carries the same flag.
    EXPECT_EQ((Events{"destroy@clear", "~destroy", "~destroyGone", "~invoke"}), g_Events);
    EXPECT_EQ(0u, m_Calls->GetQueuedCallCount());
}

TEST_F(DelayedCallTest, DestroyingTheManagerClearsItsQueueAndSlot)
{
    Call pending{"pending"};
    Queue(pending, kRunAfterUpdate, 1.0f);
    DestroyObjectNow(m_Calls);
    EXPECT_EQ((Events{"~pending"}), g_Events);
    EXPECT_EQ(nullptr, GetDelayedCallManager());
}

TEST_F(DelayedCallTest, WithoutTimeManagerCallIsReportedAndItsUserDataCleanedUp)
{
    // Empties only the slot. The time manager object is still in the fixture's list and is
    // destroyed in TearDown.
    SetGlobalManager(kManagerTimeManager, nullptr);
    LogCapture log;
    Call call{"orphan"};
    Queue(call, kRunAfterUpdate, 0.0f);
    Run("r", kRunAfterUpdate);
    // The callback does not run, but the user data is still cleaned up.
    EXPECT_EQ((Events{"~orphan"}), g_Events);
    EXPECT_EQ(1, log.Count("CallDelayed: there is no time manager"));
    EXPECT_EQ(1, log.Count("DelayedCallManager::Update: there is no time manager"));
    EXPECT_EQ(0u, m_Calls->GetQueuedCallCount());
}

TEST_F(DelayedCallTest, DelayedDestroyFreesTheObjectOnlyOnceDue)
{
    EditorExtension* doomed = CreateObject<EditorExtension>();
    const InstanceID doomedID = doomed->GetInstanceID();
    DestroyObjectDelayed(doomed, 0.5f);
    // A null object is accepted and takes up a queue entry until it is due.
    DestroyObjectDelayed(nullptr, 0.0f);
    EXPECT_EQ(2u, m_Calls->GetQueuedCallCount());

    // The first frame after the reset stays at time 0, which is enough for the delay of 0 but not
    // for 0.5.
    Frame(0.1, "a");
    EXPECT_EQ(doomed, FindObjectInInstanceIDMap(doomedID));
    EXPECT_EQ(1u, m_Calls->GetQueuedCallCount()); // the call for no object expired

    // The frames reach 0.02, 0.12, 0.22, 0.32, 0.42 and 0.52, so the sixth one frees the object.
    // The limit of 10 keeps a failure from looping forever.
    for (int frame = 0; frame < 10 && FindObjectInInstanceIDMap(doomedID) != nullptr; ++frame)
        Frame(0.1, "b");
    EXPECT_EQ(nullptr, FindObjectInInstanceIDMap(doomedID));
    EXPECT_EQ(0u, m_Calls->GetQueuedCallCount());
}

TEST_F(DelayedCallTest, DelayedDestroyStillRunsWhenTheQueueIsCleared)
{
    EditorExtension* doomed = CreateObject<EditorExtension>();
    const InstanceID doomedID = doomed->GetInstanceID();
    // No frame is played, so the due time is never reached and the destruction can only come from
    // ClearAll.
    DestroyObjectDelayed(doomed, 60.0f);
    m_Calls->ClearAll();
    EXPECT_EQ(nullptr, FindObjectInInstanceIDMap(doomedID));
}

TEST_F(DelayedCallTest, DelayedDestroyWithoutTheManagerIsReportedAndKeepsTheObject)
{
    EditorExtension* kept = CreateObject<EditorExtension>();
    DestroyObjectNow(m_Calls);
    LogCapture log;
    DestroyObjectDelayed(kept, 0.0f);
    EXPECT_EQ(1, log.Count("there is no delayed-call manager"));
    // Even with a delay of 0 the object is not destroyed on the spot when there is no queue.
    EXPECT_EQ(kept, FindObjectInInstanceIDMap(kept->GetInstanceID()));
}
