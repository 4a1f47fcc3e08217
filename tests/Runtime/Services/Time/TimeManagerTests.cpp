/*
 * Checks the time manager against a clock that moves only by hand. Each test advances that clock,
 * calls Update through Frame and compares the resulting frame, unscaled and fixed times with
 * worked-out values. After a running reset the first frame stays at 0 and the second adds an
 * assumed 0.02 step, so many tests play two frames before they measure. Fixed steps run after
 * Update and catch up with the frame clock.
 */
#include "Runtime/Services/Time/TimeManager.h"

#include "ManagerTestSupport.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Must be the same float as the default that Reset writes, because it is compared exactly.
constexpr float kMaxStep = 0.33333334f;

class TimeManagerTest : public ManagerTest
{
protected:
    // One frame after `realSeconds` of real time.
    void Frame(double realSeconds)
    {
        // The clock has to move first, since Update works out the frame from the time it reads.
        m_Clock.Advance(realSeconds);
        m_Time->Update();
    }
    // The fixed-step loop of one frame; the number of steps it ran.
    int RunFixedSteps(std::vector<double>* stepTimes = nullptr)
    {
        int steps = 0;
        // While this returns true, the current time is the fixed clock's. The call that returns
        // false switches back to the frame clock, so the loop must run to its end.
        while (m_Time->StepFixedTime())
        {
            EXPECT_TRUE(m_Time->IsUsingFixedTimeStep());
            EXPECT_EQ(m_Time->GetFixedTime().m_CurFrameTime, m_Time->GetCurTime());
            EXPECT_EQ(m_Time->GetFixedDeltaTime(), m_Time->GetDeltaTime());
            if (stepTimes != nullptr)
                stepTimes->push_back(m_Time->GetCurTime());
            ++steps;
        }
        // Code after the loop reads the current time and delta, which must be those of the frame
        // again.
        EXPECT_FALSE(m_Time->IsUsingFixedTimeStep());
        EXPECT_EQ(m_Time->GetFrameTime().m_CurFrameTime, m_Time->GetCurTime());
        return steps;
    }
};
} // namespace

TEST_F(TimeManagerTest, FirstFrameAfterResetIsFrozenAndTheNextAdvancesByScaledStartStep)
{
    for (const float scale : {1.0f, 0.5f, 2.0f})
    {
        SCOPED_TRACE(scale);
        m_Time->ResetTime(true);
        m_Time->SetTimeScale(scale);

        Frame(3.0); // start-up work: not counted
        EXPECT_EQ(1, m_Time->GetFrameCount());
        EXPECT_EQ(0.0, m_Time->GetCurTime());
        EXPECT_DOUBLE_EQ(3.0, m_Time->GetUnscaledTime());

        // The clock gets the assumed step times the scale, 0.04 at scale 2, while the unscaled
        // delta still reports the real 5 seconds.
        Frame(5.0); // real time is not trusted yet either
        EXPECT_NEAR(0.02 * scale, m_Time->GetCurTime(), 1e-9);
        EXPECT_FLOAT_EQ(0.02f * scale, m_Time->GetDeltaTime());
        EXPECT_DOUBLE_EQ(5.0, m_Time->GetUnscaledDeltaTime());

        // At scale 0.5 the time is 0.01 + 0.025 = 0.035, and the inverse delta is 1 / 0.025 = 40.
        Frame(0.05); // from now on real time, scaled
        EXPECT_NEAR(0.02 * scale + 0.05 * scale, m_Time->GetCurTime(), 1e-9);
        EXPECT_NEAR(0.05 * scale, m_Time->GetDeltaTime(), 1e-6);
        EXPECT_NEAR(1.0 / (0.05 * scale), m_Time->GetInvDeltaTime(), 1e-3);
        EXPECT_EQ(3, m_Time->GetFrameCount());
        EXPECT_EQ(3, m_Time->GetRenderFrameCount());
    }
}

TEST_F(TimeManagerTest, HitchIsClampedToMaximumStepAndNotCaughtUpLater)
{
    for (const float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        m_Time->ResetTime(true);
        m_Time->SetTimeScale(scale);
        Frame(0.0);
        Frame(0.0);
        const double before = m_Time->GetCurTime();

        Frame(2.0);
        // The limit applies to real time before scaling, so at scale 2 the clock moves by about
        // 0.667.
        EXPECT_NEAR(before + scale * static_cast<double>(kMaxStep), m_Time->GetCurTime(), 1e-9);
        EXPECT_NEAR(scale * kMaxStep, m_Time->GetDeltaTime(), 1e-6);

        const double afterHitch = m_Time->GetCurTime();
        // The roughly 1.67 seconds cut off above are lost: this frame adds its own 0.01 times the
        // scale and nothing more.
        Frame(0.01);
        EXPECT_NEAR(afterHitch + scale * 0.01, m_Time->GetCurTime(), 1e-9);
        EXPECT_NEAR(0.01, m_Time->GetUnscaledDeltaTime(), 1e-9);
    }
}

TEST_F(TimeManagerTest, RealTimeThatDoesNotMoveStillAdvancesByMinimumStep)
{
    Frame(0.0);
    Frame(0.0);
    const double before = m_Time->GetCurTime();
    // The minimum step keeps the clock moving when two updates read the same real time.
    Frame(0.0);
    EXPECT_NEAR(before + 0.00001, m_Time->GetCurTime(), 1e-12);
    // A delta this small gives inverse delta 1, not 100,000.
    EXPECT_EQ(1.0f, m_Time->GetInvDeltaTime());
}

TEST_F(TimeManagerTest, CaptureFramerateAdvancesFixedStepsRegardlessOfRealTime)
{
    for (const float scale : {1.0f, 0.5f})
    {
        SCOPED_TRACE(scale);
        m_Time->ResetTime(true);
        m_Time->SetTimeScale(scale);
        m_Time->SetCaptureFramerate(30);
        int frame = 0;
        for (const double real : {0.0, 1.0, 0.001, 5.0})
        {
            // Each frame adds scale / 30, the first one included, so there is no frozen frame
            // here. At scale 0.5, four frames give 4 / 60.
            Frame(real);
            ++frame;
            EXPECT_NEAR(frame * scale / 30.0, m_Time->GetCurTime(), 1e-12);
            EXPECT_FLOAT_EQ(static_cast<float>(scale / 30.0), m_Time->GetDeltaTime());
        }
    }
    // A reset switches capture off.
    m_Time->ResetTime(true);
    EXPECT_EQ(0, m_Time->GetCaptureFramerate());
}

TEST_F(TimeManagerTest, TimeScaleZeroHoldsTimeButRunsTheFirstFixedStep)
{
    m_Time->SetTimeScale(0.0f);
    Frame(0.0);
    // The step at time 0 is owed after a reset and does not depend on time moving.
    EXPECT_EQ(1, RunFixedSteps());
    for (const double real : {0.0, 0.1, 0.5})
    {
        Frame(real);
        EXPECT_EQ(0.0, m_Time->GetCurTime());
        EXPECT_EQ(0.0f, m_Time->GetDeltaTime());
        // A delta of 0 gives 1, which avoids a division by zero.
        EXPECT_EQ(1.0f, m_Time->GetInvDeltaTime());
        EXPECT_EQ(0, RunFixedSteps());
    }
    EXPECT_EQ(4, m_Time->GetFrameCount());
}

TEST_F(TimeManagerTest, FixedClockStepsUpToButNeverBeyondTheFrameClock)
{
    std::vector<double> stepTimes;
    Frame(0.0); // frame time 0: the one step at 0 after the reset
    EXPECT_EQ(1, RunFixedSteps(&stepTimes));
    Frame(0.0); // 0.02
    EXPECT_EQ(1, RunFixedSteps(&stepTimes));
    // Steps to 0.04 and 0.06. The next, at 0.08, would pass the frame clock.
    Frame(0.05); // 0.07
    EXPECT_EQ(2, RunFixedSteps(&stepTimes));
    // Steps to 0.08 and 0.10, since 0.12 is beyond 0.115.
    Frame(0.045); // 0.115
    EXPECT_EQ(2, RunFixedSteps(&stepTimes));

    // Widened from the float on purpose. The float is about 4.5e-10 below 0.02, so five steps of
    // the double 0.02 would miss the 1e-9 tolerance.
    const double step = 0.02f;
    ASSERT_EQ(6u, stepTimes.size());
    for (std::size_t i = 0; i < stepTimes.size(); ++i)
        EXPECT_NEAR((i == 0 ? 0.0 : step * static_cast<double>(i)), stepTimes[i], 1e-9) << i;
    EXPECT_NEAR(0.115, m_Time->GetCurTime(), 1e-9);
    // The last step went to 5 * step, so the time before it is 4 * step.
    EXPECT_NEAR(4 * step, m_Time->GetFixedTime().m_LastFrameTime, 1e-9);
}

TEST_F(TimeManagerTest, SmoothedDeltaRestartsAfterResetAndThenBlends)
{
    Frame(0.0);
    Frame(0.0);
    EXPECT_FLOAT_EQ(0.02f, m_Time->GetSmoothDeltaTime());
    Frame(0.04); // the weight restarted: the smoothed delta is the delta
    EXPECT_NEAR(0.04f, m_Time->GetSmoothDeltaTime(), 1e-6);
    Frame(0.01); // weight 0.36: 4/9 of the old value, 5/9 of the new
    // About 0.0178 + 0.0056 = 0.0233, so one short frame pulls the smoothed value only part of the
    // way.
    EXPECT_NEAR(0.04 * 4.0 / 9.0 + 0.01 * 5.0 / 9.0, m_Time->GetSmoothDeltaTime(), 1e-6);
}

TEST_F(TimeManagerTest, SceneLoadAndPauseDoNotCountTheirRealTime)
{
    Frame(0.0);
    Frame(0.0);
    Frame(0.1);
    const double loadedAt = m_Time->GetCurTime();
    // Restarts the start-up sequence, with one still frame and then one assumed step, but keeps
    // the time reached so far.
    m_Time->DidLoadScene();
    EXPECT_EQ(0.0, m_Time->GetTimeSinceSceneLoad());

    Frame(3.0); // the loading frame: nothing moves
    EXPECT_EQ(loadedAt, m_Time->GetCurTime());
    Frame(3.0);
    EXPECT_NEAR(loadedAt + 0.02, m_Time->GetCurTime(), 1e-9);
    EXPECT_NEAR(0.02, m_Time->GetTimeSinceSceneLoad(), 1e-9);

    // Unlike a scene load, there is no still frame: the very next one adds the assumed 0.02, and
    // the 100 seconds are dropped.
    m_Time->ResetFrameTimeAfterPause();
    const double pausedAt = m_Time->GetCurTime();
    Frame(100.0);
    EXPECT_NEAR(pausedAt + 0.02, m_Time->GetCurTime(), 1e-9);
}

TEST_F(TimeManagerTest, FrozenTimeOnlyCountsFrames)
{
    Frame(0.0);
    Frame(0.0);
    m_Time->SetTimeFrozen(true);
    // Taken after freezing, to show that the unscaled clock stands still as well.
    const double unscaled = m_Time->GetUnscaledTime();
    Frame(1.0);
    Frame(1.0);
    EXPECT_EQ(4, m_Time->GetFrameCount());
    EXPECT_NEAR(0.02, m_Time->GetCurTime(), 1e-12);
    EXPECT_EQ(unscaled, m_Time->GetUnscaledTime());
    // Real time itself keeps running.
    EXPECT_NEAR(2.0, m_Time->GetRealtimeSinceStartup(), 1e-9);
}

TEST_F(TimeManagerTest, ResetZeroesClocksAndRestartsRealTime)
{
    Frame(0.0);
    Frame(0.0);
    Frame(0.1);
    // Real time passes without an Update, and the reset must still start counting from this
    // moment.
    m_Clock.Advance(7.0);
    m_Time->ResetTime(false);
    EXPECT_EQ(0.0, m_Time->GetRealtimeSinceStartup());
    EXPECT_EQ(0, m_Time->GetFrameCount());
    EXPECT_EQ(0.0, m_Time->GetCurTime());
    // Not running: no assumed first step.
    EXPECT_EQ(0.0f, m_Time->GetDeltaTime());
    // The inverse is 0 here, not the 1 that a running frame with a tiny delta gives.
    EXPECT_EQ(0.0f, m_Time->GetInvDeltaTime());
    EXPECT_EQ(0.0, m_Time->GetFixedTime().m_CurFrameTime);
    // The fixed clock goes back to 0 but keeps its step of 0.02, hence 1 / 0.02 = 50.
    EXPECT_FLOAT_EQ(50.0f, m_Time->GetFixedTime().m_InvDeltaTime);

    m_Time->ResetTime(true);
    EXPECT_FLOAT_EQ(0.02f, m_Time->GetDeltaTime());
    EXPECT_FLOAT_EQ(50.0f, m_Time->GetInvDeltaTime());
}

TEST_F(TimeManagerTest, TimeScaleOutsideZeroToHundredIsReportedAndIgnored)
{
    LogCapture log;
    // Both ends of the range are accepted. 1.5 comes last so that the rejected values have
    // something distinct to leave untouched.
    for (const float accepted : {0.0f, 100.0f, 1.5f})
    {
        m_Time->SetTimeScale(accepted);
        EXPECT_EQ(accepted, m_Time->GetTimeScale());
    }
    // NaN compares false with both bounds, so a test for "below 0 or above 100" alone would let it
    // through.
    for (const float rejected : {100.5f, -0.1f, std::numeric_limits<float>::quiet_NaN()})
        m_Time->SetTimeScale(rejected);
    EXPECT_EQ(1.5f, m_Time->GetTimeScale());
    EXPECT_EQ(3, log.Count("Time.timeScale is out of range. Needs to be between 0 and 100."));
    // Three messages in total, so the accepted values reported nothing.
    EXPECT_EQ(3u, log.Messages().size());
}

TEST_F(TimeManagerTest, StoredTimestepsAreClampedAndDeriveTheFixedClock)
{
    struct Case
    {
        float fixed, maximum;
        float expectedFixed, expectedMaximum;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The fixed step is held between 0.0001 and 10, and the maximum is never below it: 20 becomes
    // 10 and lifts the maximum to 10. NaN falls to the lower limit, which for the maximum is the
    // fixed step.
    const Case cases[] = {
        {0.02f, kMaxStep, 0.02f, kMaxStep}, {0.0f, kMaxStep, 0.0001f, kMaxStep},
        {20.0f, kMaxStep, 10.0f, 10.0f},    {0.5f, 0.1f, 0.5f, 0.5f},
        {nan, kMaxStep, 0.0001f, kMaxStep}, {0.05f, nan, 0.05f, 0.05f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.fixed << " " << c.maximum);
        m_Time->SetFixedDeltaTime(c.fixed);
        m_Time->SetMaximumTimestep(c.maximum);
        m_Time->CheckConsistency();
        // The fixed clock's smoothed and inverse deltas are checked after this call, as values
        // derived from the clamped step: 0.5 gives 2.
        m_Time->OnAfterLoad(kAfterLoadDefault);
        EXPECT_EQ(c.expectedFixed, m_Time->GetFixedDeltaTime());
        EXPECT_EQ(c.expectedMaximum, m_Time->GetMaximumTimestep());
        EXPECT_EQ(c.expectedFixed, m_Time->GetFixedTime().m_SmoothDeltaTime);
        EXPECT_FLOAT_EQ(1.0f / c.expectedFixed, m_Time->GetFixedTime().m_InvDeltaTime);
    }
}

TEST_F(TimeManagerTest, ResetWritesDefaultsAndGetterFindsSlotSeven)
{
    // Values other than the defaults, so the checks after Reset cannot pass by chance.
    m_Time->SetFixedDeltaTime(1.0f);
    m_Time->SetMaximumTimestep(2.0f);
    m_Time->SetTimeScale(3.0f);
    m_Time->Reset();
    EXPECT_EQ(0.02f, m_Time->GetFixedDeltaTime());
    EXPECT_EQ(kMaxStep, m_Time->GetMaximumTimestep());
    EXPECT_EQ(1.0f, m_Time->GetTimeScale());
    EXPECT_EQ(-1, m_Time->GetVSyncFrameRate());
    EXPECT_STREQ("TimeManager", m_Time->GetName());

    EXPECT_EQ(m_Time, GetTimeManager());
    // The getter reads the slot each time. The object itself still exists and is destroyed in
    // TearDown.
    SetGlobalManager(kManagerTimeManager, nullptr);
    EXPECT_EQ(nullptr, GetTimeManager());
}
