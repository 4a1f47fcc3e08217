// The acceleration queue of a touch frame, including samples arriving from
// another thread while the main thread runs frames.
#include "Classes/Input/SensorInput.h"
#include "Classes/Input/TouchInput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
class AccelerationTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetInputState(); }
    void TearDown() override { ResetInputState(); }
    int Events(Acceleration* events) { return GetAccelerationEvents(events, kMaxAccelerationEventsPerFrame); }
};

TEST_F(AccelerationTest, FirstSampleHasNoDeltaAndLaterOnesTheirSpacing)
{
    PlayerSetAcceleration(0.1f, 0.2f, 0.3f, 10.0);
    PlayerSetAcceleration(0.4f, 0.5f, 0.6f, 10.25);
    Acceleration events[kMaxAccelerationEventsPerFrame];
    ASSERT_EQ(2, Events(events));
    EXPECT_EQ(0.0f, events[0].deltaTime);
    EXPECT_FLOAT_EQ(0.25f, events[1].deltaTime);
    EXPECT_FLOAT_EQ(0.6f, GetLastAcceleration().z);
}

TEST_F(AccelerationTest, AFrameKeepsTheFirst120WhileTheLastValueFollowsEverySample)
{
    for (int i = 0; i < 130; ++i)
        PlayerSetAcceleration(static_cast<float>(i), 0.0f, 0.0f, 1.0 + i * 0.01);
    Acceleration events[kMaxAccelerationEventsPerFrame];
    ASSERT_EQ(120, Events(events));
    EXPECT_EQ(119.0f, events[119].x);
    EXPECT_EQ(129.0f, GetLastAcceleration().x);
}

TEST_F(AccelerationTest, ASampleInANewFrameStartsANewQueue)
{
    PlayerSetAcceleration(1.0f, 0.0f, 0.0f, 1.0);
    PlayerSetAcceleration(2.0f, 0.0f, 0.0f, 1.1);
    ProcessTouchesForFrame();
    PlayerSetAcceleration(3.0f, 0.0f, 0.0f, 1.2);
    Acceleration events[kMaxAccelerationEventsPerFrame];
    ASSERT_EQ(1, Events(events));
    EXPECT_EQ(3.0f, events[0].x);
    // The spacing is kept across the frame boundary.
    EXPECT_NEAR(0.1f, events[0].deltaTime, 1e-5f);
    ClearAccelerationQueue();
    EXPECT_EQ(0, Events(events));
    EXPECT_EQ(0.0f, GetLastAcceleration().x);
}

// The race this exposes: the sensor thread comparing the queue's frame with
// the touch frame number while the main thread advances it, clears and
// reads the queue. Run under ThreadSanitizer.
TEST_F(AccelerationTest, SamplesFromAnotherThreadWhileTheMainThreadRunsFrames)
{
    std::atomic<bool> done{false};
    std::thread sensor([&done] {
        for (int i = 0; i < 10000; ++i)
            PlayerSetAcceleration(0.0f, 1.0f, static_cast<float>(i), 1.0 + i * 0.001);
        done.store(true);
    });
    Acceleration events[kMaxAccelerationEventsPerFrame];
    int frames = 0;
    while (!done.load() || frames < 10)
    {
        EXPECT_LE(Events(events), kMaxAccelerationEventsPerFrame);
        ProcessTouchesForFrame();
        if (frames % 7 == 0)
            ClearAccelerationQueue();
        ++frames;
    }
    sensor.join();
    EXPECT_GE(GetTouchFrameNumber(), 10u);
    // Whatever the interleaving, the queue still takes the next sample.
    ProcessTouchesForFrame();
    PlayerSetAcceleration(0.0f, 0.0f, 7.0f, 50.0);
    EXPECT_EQ(1, Events(events));
    EXPECT_FLOAT_EQ(7.0f, GetLastAcceleration().z);
}
} // namespace
