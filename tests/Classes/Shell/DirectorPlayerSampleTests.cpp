// The director in the whole player: the manager made at start-up drives a
// test player's play state from the player loop.
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Runtime/Animation/Director/DirectorTestPlayers.h"

#include <gtest/gtest.h>

TEST(DirectorPlayerSample, APlayingStateAdvancesByTheFrameDeltaAndItsCallbackRunsEveryFrame)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start();
    ASSERT_FALSE(HasFatalFailure());
    DirectorManager* manager = GetDirectorManagerPtr();
    ASSERT_NE(nullptr, manager) << "made at start-up";
    EXPECT_NE(nullptr, GetPlayerLoopHooks().slots[kPlayablesFramePrepareHook]);
    EXPECT_NE(nullptr, GetPlayerLoopHooks().slots[kPlayablesStage2Hook]);

    RecordingDirectorPlayer* player = CreateRecordingDirectorPlayer();
    ASSERT_NE(nullptr, player);
    Playable* root = CreatePlayable<RecordingPlayable>();
    player->Play(root, nullptr);
    const TimeManager* time = GetTimeManager();
    ASSERT_NE(nullptr, time);
    double expected = 0.0;
    for (int frame = 1; frame <= 5; ++frame)
    {
        PlayerRunFrame();
        expected += time->GetDeltaTime();
        EXPECT_DOUBLE_EQ(expected, player->GetTime()) << "frame " << frame;
        EXPECT_EQ(frame, player->GetPlayState()->frameData.frameId);
        EXPECT_EQ(static_cast<std::size_t>(frame), player->m_CallbackPoints.size());
    }
    EXPECT_EQ(std::vector<int>(5, kDirectorAfterUpdate), player->m_CallbackPoints);
    EXPECT_EQ(5, static_cast<RecordingPlayable*>(root)->m_Processed);

    DestroyObjectNow(player);
    PlayerRunFrame();
    DestroyPlayable(root);
    InProcessPlayer::Forget();
}
