// The director in the whole player: the manager made at start-up drives the
// sample Lift's Animator (a director player) from the player loop.
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Classes/Shell/InProcessPlayer.h"

#include <gtest/gtest.h>

// Takes the Animator's time and frame id as baselines after start-up, then runs five frames and
// checks both against them after each one, so a single missed or doubled update fails at the frame
// where it happens.
TEST(DirectorPlayerSample, APlayingStateAdvancesByTheFrameDeltaAndItsCallbacksRunEveryFrame)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start();
    ASSERT_FALSE(HasFatalFailure());
    DirectorManager* manager = GetDirectorManagerPtr();
    ASSERT_NE(nullptr, manager) << "made at start-up";
    EXPECT_NE(nullptr, GetPlayerLoopHooks().slots[kPlayablesFramePrepareHook]);
    EXPECT_NE(nullptr, GetPlayerLoopHooks().slots[kPlayablesStage3Hook]);
    EXPECT_NE(nullptr, GetPlayerLoopHooks().slots[kPlayablesStage4Hook]);

    Animator* player = InProcessPlayer::FindComponentOn<Animator>("Lift");
    ASSERT_NE(nullptr, player);
    ASSERT_NE(nullptr, player->GetPlayState());
    const TimeManager* time = GetTimeManager();
    ASSERT_NE(nullptr, time);
    // Whatever time start-up already put on the state is kept in the baseline; only the advance
    // from here is tested.
    double expected = player->GetTime();
    const int firstFrame = player->GetPlayState()->frameData.frameId;
    for (int frame = 1; frame <= 5; ++frame)
    {
        PlayerRunFrame();
        // Read after the frame has run, so this is the delta that frame used; adding it in double,
        // frame by frame, keeps rounding within EXPECT_DOUBLE_EQ's four ULPs.
        expected += time->GetDeltaTime();
        EXPECT_DOUBLE_EQ(expected, player->GetTime()) << "frame " << frame;
        // One step per frame: a first id of 7 must read 8 to 12 over the loop.
        EXPECT_EQ(firstFrame + frame, player->GetPlayState()->frameData.frameId);
        // The prepare batch at point 3 hands its evaluation this frame's delta.
        ASSERT_NE(nullptr, player->GetAnimatorInput());
        EXPECT_FLOAT_EQ(time->GetDeltaTime(), player->GetAnimatorInput()->deltaTime)
            << "frame " << frame;
    }
    EXPECT_EQ(kDirectorBeforeAnimation, player->GetPlayState()->updatePoint);

    // The next frame runs with the Animator already gone; player dangles from here on.
    DestroyObjectNow(player);
    PlayerRunFrame();
    InProcessPlayer::Forget();
}
