// The game timer under the stepped clock: when its calls come, how the
// holder's name follows the live count, stopping, the clamp of the plain
// timer's rate, a refused null callback, and a new holder after the old one
// went with its scene.
#include "Scripts/Game/Foundation/GameTimer.h"

#include "Runtime/Services/Time/TimeManager.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace KelvandorTests;
using Kelvandor::EventCallback;
using Kelvandor::GameTimer;

// Engine time of each call of TimedCallback, in seconds.
std::vector<double> s_CallTimes;

// The lambda captures nothing and writes to the file's list, so the calls of different timers made
// with this helper land in one list in the order they come.
EventCallback<>* TimedCallback()
{
    return ScriptLambda<EventCallback<>>(
        [] { s_CallTimes.push_back(GetTimeManager()->GetCurTime()); });
}

class GameTimerTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        // The list is static and outlives the fixture, so times from an earlier test would
        // otherwise be counted in this one.
        s_CallTimes.clear();
        m_Log = Root(ScriptNew<CallLog>());
        m_A = Root(NewRecorder("a", m_Log));
        m_B = Root(NewRecorder("b", m_Log));
        m_C = Root(NewRecorder("c", m_Log));
    }

    // The name ends in the live count, as in "GameTimers 2", so reading it checks that the holder
    // is renamed whenever liveCount moves.
    static std::string HolderName()
    {
        return ScriptStringToUTF8(ScriptNullCheck(GameTimer::holder)->get_name());
    }
    // Counts the timer components on the holder. This is a separate measure from liveCount: Stop
    // removes a component but leaves the count, so the two can differ.
    static std::int32_t TimerComponents()
    {
        return ScriptNullCheck(GameTimer::holder)->GetComponents<GameTimer>()->Length();
    }
    static double Now() { return GetTimeManager()->GetCurTime(); }

    CallLog* m_Log = nullptr;
    EventRecorder* m_A = nullptr;
    EventRecorder* m_B = nullptr;
    EventRecorder* m_C = nullptr;
};

TEST_F(GameTimerTest, OnceCallsOnceAfterTheDelayThenRemovesItsComponentAndLowersTheCount)
{
    const double start = Now();
    EventCallback<>* callback = TimedCallback();
    // Once hands back the callback it was given, which is also the key of its entry in
    // GameTimer::timers, as the last check of this test shows.
    EXPECT_EQ(callback, GameTimer::Once(callback, 0.2f));
    EXPECT_EQ("GameTimers 1", HolderName());
    EXPECT_EQ(1, GameTimer::liveCount);
    EXPECT_EQ(1, TimerComponents());

    RunSeconds(0.5);
    ASSERT_EQ(1u, s_CallTimes.size());
    // Calls come in frames, so the time is at or after 0.2 s and not exactly on it. The 1e-6
    // absorbs rounding, and the upper bound below allows one frame of 0.02 s.
    EXPECT_GE(s_CallTimes[0] - start, 0.2 - 1e-6);
    EXPECT_LT(s_CallTimes[0] - start, 0.2 + 0.02 + 1e-6) << "in the first frame past the delay";
    EXPECT_EQ(0, GameTimer::liveCount);
    EXPECT_EQ("GameTimers 0", HolderName());
    EXPECT_EQ(0, TimerComponents());
    EXPECT_FALSE(GameTimer::timers->ContainsKey(callback));
}

TEST_F(GameTimerTest, ScheduleCountingNumbersItsCallsFromOneAndEndsAfterTheLast)
{
    // Six calls from 0 s on, 0.035 s apart, put the last at 0.175 s. The run of 0.4 s leaves room
    // for more, so a seventh call would show up in the log.
    GameTimer::ScheduleCounting(6, m_A->Callback<std::int32_t>(), 0.0f, 0.035f);
    RunSeconds(0.4, 0.01);
    EXPECT_EQ((std::vector<std::string>{"a(1)", "a(2)", "a(3)", "a(4)", "a(5)", "a(6)"}),
              Texts(m_Log));
    EXPECT_EQ(0, GameTimer::liveCount);
    EXPECT_EQ(0, TimerComponents());
}

TEST_F(GameTimerTest, ScheduleClampsTheRepeatRateOfPlainTimers)
{
    // 0 s: the first call at the next run of invokes, then every 0.001 s (a
    // rate of 0 would call once and never complete).
    GameTimer::Schedule(3, m_A->Callback<>(), 0.0f);
    RunTestFrame();
    EXPECT_GE(m_Log->get_Count(), 1);
    RunSeconds(0.1);
    EXPECT_EQ(3, m_Log->get_Count());
    EXPECT_EQ(0, GameTimer::liveCount);

    // 2,000,000 s: the first call then, the next 999,999 s later (not
    // 2,000,000). Long frames and fixed steps keep the run short.
    TimeManager* time = GetTimeManager();
    // Both settings belong to the shared time manager, so they are kept here and put back below
    // for the tests that follow.
    const float maximum = time->GetMaximumTimestep();
    const float fixed = time->GetFixedDeltaTime();
    // The limit on a frame's length has to go up, or the huge frames below would be cut short.
    // With fixed steps of 100,000 s the first frame of 1,900,000 s spans 19 of them.
    time->SetMaximumTimestep(1e7f);
    time->SetFixedDeltaTime(1e5f);
    const double start = Now();
    GameTimer::Schedule(5, TimedCallback(), 2000000.0f);
    // Ends 100,000 s before the delay is over, so the list must still be empty; a delay clamped to
    // 999,999 s as well would already have called.
    RunTestFrame(1900000.0);
    EXPECT_TRUE(s_CallTimes.empty());
    for (int i = 0; i < 16; ++i)
        RunTestFrame(100000.0);
    // Put back before the ASSERT, because a failed ASSERT leaves the test at once and would skip
    // these lines.
    time->SetMaximumTimestep(maximum);
    time->SetFixedDeltaTime(fixed);
    // The sixteen frames reach 3,500,000 s. That is past the second call at 2,999,999 s and short
    // of a third at 3,999,998 s, so exactly two times are expected, each known to within one frame
    // of 100,000 s.
    ASSERT_EQ(2u, s_CallTimes.size());
    EXPECT_NEAR(2000000.0, s_CallTimes[0] - start, 100000.0);
    EXPECT_NEAR(2999999.0, s_CallTimes[1] - start, 100000.0);
}

TEST_F(GameTimerTest, TwoTimersForOneCallbackBothRunAndStopReachesTheFirst)
{
    // The two timers share one callback and so one key in the timer map, but each has its own
    // component and is counted.
    GameTimer::Run(true, m_A->Callback<>(), 0.05f);
    GameTimer::Run(true, m_A->Callback<>(), 0.05f);
    // Calls at 0.05 and 0.1 from each.
    RunSeconds(0.125, 0.005);
    EXPECT_EQ(4, m_Log->get_Count());

    {
        ReportCapture quiet;
        GameTimer::Stop(m_A->Callback<>());
    }
    m_Log->Clear();
    RunSeconds(0.1, 0.005);
    // After the stop at 0.125 s the remaining timer calls at 0.15 and 0.2 s, which makes two. Had
    // both been stopped the log would be empty, and with neither stopped it would hold four.
    EXPECT_EQ(2, m_Log->get_Count()) << "the second timer runs on";
    EXPECT_EQ(1, TimerComponents());
    // Only a timer that completes lowers liveCount. A stopped one leaves it, so the name says 2
    // while a single component is left.
    EXPECT_EQ("GameTimers 2", HolderName()) << "stopping leaves the count";
    // The map kept only the first: the second cannot be reached by Stop.
    GameTimer::Stop(m_A->Callback<>());
    // The log was last cleared after the first Stop, so two more calls, at 0.25 and 0.3 s, bring
    // it from 2 to 4.
    RunSeconds(0.1, 0.005);
    EXPECT_EQ(4, m_Log->get_Count());
}

TEST_F(GameTimerTest, ThreeSchedulesNameTheHolderOneTwoThreeAndEachCompletionLowersIt)
{
    std::vector<std::string> names;
    EventRecorder* recorders[] = {m_A, m_B, m_C};
    for (int i = 0; i < 3; ++i)
    {
        // The delays are 0.05, 0.1 and 0.15 s, set in the same frame, so the timers complete one
        // by one in the order a, b, c.
        GameTimer::Once(recorders[i]->Callback<>(), 0.05f * static_cast<float>(i + 1));
        names.push_back(HolderName());
    }
    // Half-way between the calls at 0.05, 0.1 and 0.15 s.
    for (double until : {0.075, 0.05, 0.05})
    {
        // The spans add up: the checks fall at 0.075, 0.125 and 0.175 s, far enough from each call
        // that a frame more or less does not change the count.
        RunSeconds(until, 0.005);
        names.push_back(HolderName());
    }
    EXPECT_EQ((std::vector<std::string>{"GameTimers 1", "GameTimers 2", "GameTimers 3",
                                        "GameTimers 2", "GameTimers 1", "GameTimers 0"}),
              names);
    EXPECT_EQ((std::vector<std::string>{"a()", "b()", "c()"}), Texts(m_Log));
}

TEST_F(GameTimerTest, ALoopingRunStopsOnStopAndLogsItsCallbackByTypeLeavingTheNameAsItWas)
{
    struct Case
    {
        // Picks the callback with a number or the plain one. The kind also decides where the
        // type's name stands in the log line: first for a counting callback, last for a plain one.
        bool counting;
        const char* logLine;
    };
    const Case cases[] = {{false, "GameTimer stopped: , , EventCallback"},
                          {true, "GameTimer stopped: EventCallback<Int32>, , "}};
    for (const Case& test : cases)
    {
        m_Log->Clear();
        if (test.counting)
            GameTimer::Run(true, m_A->Callback<std::int32_t>(), 0.05f);
        else
            GameTimer::Run(true, m_A->Callback<>(), 0.05f);
        // Calls at 0.05 to 0.25 s make five, and the run ends half an interval before the sixth at
        // 0.3 s.
        RunSeconds(0.275, 0.005);
        const std::vector<std::string> counted{"a(1)", "a(2)", "a(3)", "a(4)", "a(5)"};
        const std::vector<std::string> plain(5, "a()");
        EXPECT_EQ(test.counting ? counted : plain, Texts(m_Log));
        // Compared with the values just before Stop and not with fixed numbers, since the timer
        // stopped in the first case stays counted while the second runs.
        const std::string name = HolderName();
        const std::int32_t live = GameTimer::liveCount;
        {
            ReportCapture reports;
            if (test.counting)
                GameTimer::Stop(m_A->Callback<std::int32_t>());
            else
                GameTimer::Stop(m_A->Callback<>());
            EXPECT_EQ(1, reports.CountContaining(test.logLine)) << test.logLine;
        }
        // Room for four more calls, so a timer that was still running could not go unseen.
        RunSeconds(0.2, 0.005);
        EXPECT_EQ(5, m_Log->get_Count()) << test.logLine;
        EXPECT_EQ(name, HolderName()) << test.logLine;
        EXPECT_EQ(live, GameTimer::liveCount) << test.logLine;
        EXPECT_EQ(0, TimerComponents()) << test.logLine;
    }
}

TEST_F(GameTimerTest, ANullCallbackIsRefusedBeforeAnythingIsMade)
{
    // A long timer makes sure the holder exists, so there is a name and a component count to
    // compare, and its 10 s do not run out during the test.
    GameTimer::Once(m_A->Callback<>(), 10.0f);
    const std::string name = HolderName();
    const std::int32_t components = TimerComponents();
    const std::int32_t live = GameTimer::liveCount;
    const char* kRefusal = "System.ArgumentNullException";
    // rfind with position 0 can only match at the very start, so a result of 0 means that the
    // error text begins with the exception's name; whatever follows the name is left open.
    EXPECT_EQ(0u, Raised([] { GameTimer::Schedule(1, nullptr, 0.1f); }).rfind(kRefusal, 0));
    EXPECT_EQ(
        0u, Raised([] { GameTimer::ScheduleCounting(1, nullptr, 0.0f, 0.1f); }).rfind(kRefusal, 0));
    // The cast gives the null a callback type, which a bare nullptr does not carry.
    EXPECT_EQ(0u, Raised([] { GameTimer::Once(static_cast<EventCallback<>*>(nullptr), 0.1f); })
                      .rfind(kRefusal, 0));
    EXPECT_EQ(name, HolderName());
    EXPECT_EQ(components, TimerComponents());
    EXPECT_EQ(live, GameTimer::liveCount);
}

TEST_F(GameTimerTest, ACallbackErrorEndsTheTickBeforeItIsCounted)
{
    // The numbers are noted before the callback raises, so a call that fails still leaves its
    // trace.
    auto* numbers = ScriptNew<System::Collections::Generic::List<std::int32_t>>();
    GameTimer::ScheduleCounting(2,
                                ScriptLambda<EventCallback<std::int32_t>>(
                                    [numbers](std::int32_t number)
                                    {
                                        numbers->Add(number);
                                        ScriptRaise<System::InvalidOperationException>(
                                            "tick failed");
                                    }),
                                0.0f, 0.035f);
    {
        ReportCapture quiet;
        RunSeconds(0.11, 0.005);
    }
    // Calls at 0, 0.035, 0.07 and 0.105 s, none counted: each is the first,
    // and the timer of two calls never completes.
    std::vector<std::int32_t> seen;
    for (std::int32_t number : *numbers)
        seen.push_back(number);
    EXPECT_EQ((std::vector<std::int32_t>{1, 1, 1, 1}), seen);
    EXPECT_EQ(1, GameTimer::liveCount);
}

TEST_F(GameTimerTest, AfterTheHoldersSceneIsUnloadedANewScheduleMakesANewHolderAndCountsAfresh)
{
    GameTimer::Run(true, m_A->Callback<>(), 0.05f);
    GameTimer::Once(m_B->Callback<>(), 10.0f);
    // Kept only to compare addresses later; the object is not used again after its scene is
    // unloaded.
    OrvixEngine::GameObject* old = GameTimer::holder;
    UnloadScene();
    // op_Implicit serves as the test for a live object: false once the scene took the holder, true
    // for the new one below.
    EXPECT_FALSE(OrvixEngine::Object::op_Implicit(GameTimer::holder));

    GameTimer::Once(m_C->Callback<>(), 0.05f);
    EXPECT_NE(old, GameTimer::holder);
    EXPECT_TRUE(OrvixEngine::Object::op_Implicit(GameTimer::holder));
    // One, not three: the looping timer and the 10 s timer that went with the scene no longer
    // count.
    EXPECT_EQ("GameTimers 1", HolderName());
    EXPECT_EQ(1, GameTimer::timers->get_Count()) << "the gone timers are forgotten";
    // A stop for a timer that went with the scene finds nothing.
    GameTimer::Stop(m_A->Callback<>());
    // The lost loop would have called twice in this time, so a log with c() alone shows that it
    // ended with its scene.
    RunSeconds(0.1);
    EXPECT_EQ((std::vector<std::string>{"c()"}), Texts(m_Log));
    EXPECT_EQ("GameTimers 0", HolderName());
}
} // namespace
