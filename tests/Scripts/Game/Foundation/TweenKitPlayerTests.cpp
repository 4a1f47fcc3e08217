// The tween kit in the whole player: a tween of the sample cube's local
// position, started through the script API, is driven by TweenKitDriver over
// real player frames (30 a second) and holds while the time scale is 0.
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Platform/TweenKit/TweenKit.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Scripts/Game/Foundation/TweenTargets.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Classes/Shell/InProcessPlayer.h"

#include <gtest/gtest.h>

// Time is counted in frames of 1/30 s, so the 0.5 s tween needs exactly 15 unpaused frames: 7,
// then 30 held ones, then 7 and 1 more.
TEST(TweenKitPlayer, LocalPositionTweenReachesItsEndAfterHalfASecondOfFramesAndHoldsAtTimeScaleZero)
{
    // The player can start only once in a process, so a second run here is skipped rather than
    // failed.
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start();
    // A fatal failure inside Start ends only Start, so the test has to stop itself before it uses
    // the player.
    ASSERT_FALSE(HasFatalFailure());
    TimeManager& time = *GetTimeManager();
    time.SetCaptureFramerate(30);
    PlayerRunFrame();

    OrvixEngine::GameObject* cube = OrvixEngine::GameObject::Find(ScriptStringNew("Cube"));
    ASSERT_NE(nullptr, cube);
    OrvixEngine::Transform* transform = cube->get_transform();
    const OrvixEngine::Vector3 start = transform->get_localPosition();
    const OrvixEngine::Vector3 end{start.x + 1.5f, start.y - 0.5f, start.z};
    // AutoKill(false) keeps the tween after its end, so that IsComplete can still be asked about
    // it.
    TweenKit::Tween* tween = TweenKit::Tweens::To(transform, 0.5f,
                                                  ScriptNew<TweenKit::TweenParams>()
                                                      ->Prop(ScriptStringNew("localPosition"), end)
                                                      ->Ease(TweenKit::EaseType::EaseInOutCubic)
                                                      ->AutoKill(false));
    ASSERT_NE(nullptr, tween);
    ASSERT_TRUE(OrvixEngine::Object::op_Implicit(Kelvandor::TweenKitDriver::s_Instance));

    // 7 frames are 0.233 s, just short of the middle, so x has moved but not arrived.
    for (int frame = 0; frame < 7; ++frame)
        PlayerRunFrame();
    const float midway = transform->get_localPosition().x;
    EXPECT_GT(midway, start.x);
    EXPECT_LT(midway, end.x);
    EXPECT_FALSE(tween->IsComplete());

    time.SetTimeScale(0.0f);
    // 30 frames are a full second, twice the tween's length, so a tween on unscaled time would
    // have finished here.
    for (int frame = 0; frame < 30; ++frame)
        PlayerRunFrame();
    EXPECT_EQ(midway, transform->get_localPosition().x) << "time scale 0 holds the tween";

    time.SetTimeScale(1.0f);
    for (int frame = 0; frame < 7; ++frame)
        PlayerRunFrame();
    EXPECT_FALSE(tween->IsComplete()) << "14 frames: 0.467 s";
    EXPECT_LT(transform->get_localPosition().x, end.x);
    PlayerRunFrame();
    EXPECT_TRUE(tween->IsComplete()) << "15 frames: 0.5 s in all";
    EXPECT_FLOAT_EQ(end.x, transform->get_localPosition().x);
    EXPECT_FLOAT_EQ(end.y, transform->get_localPosition().y);

    // The quit request is followed by one more frame, in which the player can act on it, before
    // the test lets go of the player.
    GetInputManager()->SetShouldQuit(true);
    PlayerRunFrame();
    InProcessPlayer::Forget();
}
