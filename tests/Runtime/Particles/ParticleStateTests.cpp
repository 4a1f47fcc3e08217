// The playback state steps (start delay, time advance), the clamps of the
// main settings and the automatic seeds.
#include "Runtime/Particles/ParticleSystemState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

// The steps of 0.5 take the delay through 1.5, 1.0 and 0.5 to 0. These values are exact in binary,
// so plain equality holds. The fourth frame uses up the last of the delay and still returns 0;
// playback time first comes through on the fifth call.
TEST(ParticleSystemState, StartDelayOfTwoHoldsFourHalfSecondFrames)
{
    float delay = 2.0f;
    for (int frame = 0; frame < 4; ++frame)
        EXPECT_EQ(ApplyStartDelay(delay, 0.5f), 0.0f) << frame;
    EXPECT_EQ(delay, 0.0f);
    EXPECT_EQ(ApplyStartDelay(delay, 0.5f), 0.5f);

    // A frame reaching past the delay simulates only what lies beyond it.
    delay = 0.3f;
    EXPECT_FLOAT_EQ(ApplyStartDelay(delay, 0.5f), 0.2f);
    EXPECT_EQ(delay, 0.0f);
}

TEST(ParticleSystemState, AdvanceTimeWrapsLoopsAndClampsOnce)
{
    ParticleSystemMainState main;
    ParticleSystemState state;
    // Relies on the default main settings: looping, with a length of 5 seconds. 4.9 + 0.2 = 5.1
    // passes the end, so 5 is taken off and one loop is counted.
    state.time = 4.9f;
    state.AdvanceTime(main, 0.2f);
    EXPECT_NEAR(state.time, 0.1f, 1e-5f);
    EXPECT_EQ(state.loopCount, 1);

    // Exactly at the end stays at the end.
    state.time = 4.5f;
    state.AdvanceTime(main, 0.5f);
    EXPECT_EQ(state.time, 5.0f);
    EXPECT_EQ(state.loopCount, 1);

    // The same step to 5.1 now holds at the end, and the loop count keeps the 1 from the earlier
    // wrap.
    main.looping = false;
    state.time = 4.9f;
    state.AdvanceTime(main, 0.2f);
    EXPECT_EQ(state.time, 5.0f);
    EXPECT_EQ(state.loopCount, 1);

    // Queued sub-emitter requests age with every step.
    SubEmissionRequest requests[2] = {};
    // The different starting ages show that the step is added to each request. The clock already
    // stands at its end here, yet both ages still grow by the full 0.25.
    requests[1].age = 1.0f;
    state.subEmissionRequests = requests;
    state.subEmissionRequestCount = 2;
    state.AdvanceTime(main, 0.25f);
    EXPECT_EQ(requests[0].age, 0.25f);
    EXPECT_EQ(requests[1].age, 1.25f);
}

TEST(ParticleSystemMainState, ClampsAfterTransfer)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The rows cover values below the limits, above the length limit, inside the range and NaN.
    // NaN must land on the lower limit; it equals nothing, so one that slipped through would fail
    // the comparison.
    const struct
    {
        float length, delay, speed;
        float expectedLength, expectedDelay, expectedSpeed;
    } cases[] = {
        {0.01f, 0.0f, -1.0f, 0.1f, 0.0f, 0.0f},
        {1e9f, -2.0f, 3.0f, 100000.0f, 0.0f, 3.0f},
        {5.0f, 1.5f, 1.0f, 5.0f, 1.5f, 1.0f},
        {nan, nan, nan, 0.1f, 0.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        ParticleSystemMainState main;
        main.lengthInSec = c.length;
        main.startDelay = c.delay;
        main.speed = c.speed;
        main.Validate();
        EXPECT_EQ(main.lengthInSec, c.expectedLength) << c.length;
        EXPECT_EQ(main.startDelay, c.expectedDelay) << c.delay;
        EXPECT_EQ(main.speed, c.expectedSpeed) << c.speed;
    }
}

TEST(ParticleSystemState, StartsStoppedWithIdentityMatrices)
{
    const ParticleSystemState state;
    EXPECT_FALSE(state.playing);
    EXPECT_TRUE(state.needRestart);
    EXPECT_TRUE(state.firstUpdate);
    EXPECT_TRUE(state.localToWorld.IsIdentity(0.0f));
    EXPECT_TRUE(state.worldToLocal.IsIdentity(0.0f));
    EXPECT_EQ(state.emitterScale, Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(state.emission.carry, 0.0f);
}

// A fresh process: the death-test child re-runs only this test.
TEST(NextAutomaticSeed, FirstSeedsOfAProcessAre4920And4921)
{
    // The default "fast" style forks, and the child would inherit whatever count earlier tests had
    // reached.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::uint32_t first = NextAutomaticSeed();
            const std::uint32_t second = NextAutomaticSeed();
            std::exit(first == 4920u && second == 4921u ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // Other tests in this process may have drawn seeds already, so only the step of 1 can be
    // checked here.
    const std::uint32_t a = NextAutomaticSeed();
    EXPECT_EQ(NextAutomaticSeed(), a + 1);
}
