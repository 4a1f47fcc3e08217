// Delayed invokes: when they run, repeat, refuse bad rates, cancel by name
// and keep running on disabled behaviours.
#include "Runtime/Mono/Behaviour/DelayedInvoke.h"

#include "BehaviourTestClasses.h"
#include "BehaviourTestSupport.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Services/Time/DelayedCallManager.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
typedef std::vector<std::string> Log;

class DelayedInvokeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Past the time manager's first frames, which move no time.
        RunTestFrame();
        RunTestFrame();
        m_GameObject = CreateTestGameObject("Inv", true);
        m_Messenger = AddTestScript(*m_GameObject, TestScriptClass("Messenger"));
        ASSERT_NE(nullptr, m_Messenger);
        m_Names = GetLiveInvokeNameCount();
        // Drops whatever the script logged while it was being added, so the tests can compare the
        // whole log.
        ScriptLog().clear();
    }
    void TearDown() override
    {
        // The reset comes before the check because queued entries own their name copies, which go
        // away when the queue is emptied.
        ResetBehaviourTestWorld();
        EXPECT_EQ(m_Names, GetLiveInvokeNameCount()) << "a name copy outlived its entry";
    }

    void Invoke(const char* name, float time, float rate)
    {
        InvokeDelayed(*m_Messenger, ScriptingStringNew(name), time, rate);
    }
    // Counts the whole manager's queue and not this behaviour's share, so the tests cancel or
    // compare against an earlier count.
    static std::size_t Queued() { return GetDelayedCallManager()->GetQueuedCallCount(); }

    Orvix::GameObject* m_GameObject = nullptr;
    MonoBehaviour* m_Messenger = nullptr;
    std::size_t m_Names = 0;
};

TEST_F(DelayedInvokeTest, ZeroDelayRunsInTheNextPassOfTheSameFrame)
{
    // Queued during Update of frame 3, since SetUp ran the first two. A zero delay is due at once
    // and runs in the after-update pass of that same frame, unlike a coroutine's null yield, which
    // waits for the next one.
    RunTestFrame(0.02, [&] { Invoke("Ping", 0.0f, 0.0f); });
    EXPECT_EQ((Log{"Ping Inv@f3:afterupdate"}), ScriptLog());
}

TEST_F(DelayedInvokeTest, RepeatRateDecidesHowOftenItRuns)
{
    struct Case
    {
        float rate;
        std::size_t calls;
    };
    // Frames of 0.1 s for 0.5 s, the first call at once: a rate of 0 acts
    // once, 0.2 s at 0, 0.2 and 0.4, 0.3 s at 0 and 0.3.
    const Case cases[] = {{0.0f, 1}, {0.2f, 3}, {0.3f, 2}};
    for (const Case& test : cases)
    {
        ScriptLog().clear();
        Invoke("Ping", 0.0f, test.rate);
        for (int i = 0; i < 5; ++i)
            RunTestFrame(0.1);
        EXPECT_EQ(test.calls, ScriptLog().size()) << "rate " << test.rate;
        // A repeating invoke would otherwise carry on into the next case and add to its count.
        CancelAllInvokes(*m_Messenger);
    }
}

TEST_F(DelayedInvokeTest, RepeatRatesAtOrBelowTheMinimumAreRefusedAndQueueNothing)
{
    struct Case
    {
        float rate;
        bool accepted;
    };
    // The limit itself is refused, so a rate has to be above 0.00001. Exactly 0 is the exception,
    // as it means a single call and no repeat.
    const Case cases[] = {{0.00001f, false}, {-1.0f, false}, {0.00002f, true}, {0.0f, true}};
    for (const Case& test : cases)
    {
        const std::size_t before = Queued();
        const std::size_t names = GetLiveInvokeNameCount();
        bool raised = false;
        try
        {
            // The delay of 1 s keeps an accepted call in the queue, where it can be counted; no
            // frame runs in this test.
            Invoke("Ping", 1.0f, test.rate);
        }
        catch (const ZolvacExceptionWrapper& wrapper)
        {
            raised = true;
            // The closing bracket without a partner belongs to the message, and the whole text is
            // compared.
            EXPECT_EQ(
                "OrvixEngine.OrvixException: Invoke repeat rate has to be larger than 0.00001F)",
                std::string(wrapper.what()));
        }
        EXPECT_EQ(!test.accepted, raised) << test.rate;
        EXPECT_EQ(before + (test.accepted ? 1 : 0), Queued()) << test.rate;
        // A refused call keeps no copy of the name.
        EXPECT_EQ(names + (test.accepted ? 1 : 0), GetLiveInvokeNameCount()) << test.rate;
        CancelAllInvokes(*m_Messenger);
    }
}

TEST_F(DelayedInvokeTest, CancelByNameRemovesEveryInvokeOfThatNameOnly)
{
    Invoke("Ping", 0.05f, 0.0f);
    Invoke("Ping", 0.05f, 0.1f);
    Invoke("Steps", 0.05f, 0.0f);
    // A prefix or a longer name is another name.
    CancelInvokeByName(*m_Messenger, ScriptingStringNew("Pin"));
    CancelInvokeByName(*m_Messenger, ScriptingStringNew("Pings"));
    EXPECT_EQ(3u, Queued());
    // Removes both the single and the repeating "Ping", which leaves "Steps" as the one entry.
    CancelInvokeByName(*m_Messenger, ScriptingStringNew("Ping"));
    EXPECT_EQ(1u, Queued());
    // One 0.1 s frame passes the 0.05 s delay, so a "Ping" that had survived would show up in the
    // log as well.
    RunTestFrame(0.1);
    ASSERT_EQ(1u, ScriptLog().size());
    EXPECT_EQ(0u, ScriptLog()[0].rfind("Steps Inv@f3:", 0));
}

TEST_F(DelayedInvokeTest, InvokesRunOnDisabledBehavioursAndInactiveObjects)
{
    m_Messenger->SetEnabled(false);
    Invoke("Ping", 0.0f, 0.0f);
    RunTestFrame();
    // Unlike coroutines, which deactivating the object stops, a delayed invoke still runs; the two
    // entries come from one call made while disabled and one made while inactive.
    m_GameObject->SetActive(false);
    Invoke("Ping", 0.0f, 0.0f);
    RunTestFrame();
    EXPECT_EQ(2u, ScriptLog().size());
}

TEST_F(DelayedInvokeTest, MethodsThatTakeParametersOrDoNotExistAreNeverCalledNorReported)
{
    ReportCapture reports;
    // Both repeat, because a single invoke would leave the queue after its first attempt and the
    // final count could not show that a failed lookup keeps its entry.
    Invoke("TakeInt", 0.0f, 0.05f);
    Invoke("Missing", 0.0f, 0.05f);
    for (int i = 0; i < 3; ++i)
        RunTestFrame(0.1);
    EXPECT_TRUE(ScriptLog().empty());
    EXPECT_TRUE(reports.Messages().empty());
    EXPECT_EQ(2u, Queued());
}

TEST_F(DelayedInvokeTest, AnExceptionIsLoggedAndARepeatingInvokeGoesOn)
{
    ReportCapture reports;
    // At 0, 0.12 and 0.24 s.
    Invoke("Throw", 0.0f, 0.12f);
    // The frames end at 0.1, 0.2 and 0.3 s, so each finds exactly one call due. Three entries show
    // that a throw does not take the repeating call out of the queue.
    for (int i = 0; i < 3; ++i)
        RunTestFrame(0.1);
    EXPECT_EQ(3u, ScriptLog().size());
    EXPECT_EQ(3, reports.CountContaining("thrown on purpose"));
}

TEST_F(DelayedInvokeTest, DestroyingTheBehaviourDropsItsInvokesAndFreesTheirNames)
{
    Invoke("Ping", 0.5f, 0.1f);
    Invoke("Steps", 0.5f, 0.0f);
    EXPECT_EQ(m_Names + 2, GetLiveInvokeNameCount());
    DestroyObjectChecked(m_Messenger);
    // Ten frames cover a full second, well past the 0.5 s at which both calls were due.
    for (int i = 0; i < 10; ++i)
        RunTestFrame(0.1);
    EXPECT_TRUE(ScriptLog().empty());
    // Checked here as well as in TearDown, because the reset there empties the queue and would
    // hide names that the destruction had left behind.
    EXPECT_EQ(m_Names, GetLiveInvokeNameCount());
}
} // namespace
