/*
 * Runs the in-process player for one fixture test at fixed 0.05 s frames, so that RunSeconds can
 * turn a span of game time into a whole number of frames.
 */
#include "tests/Scripts/Game/Screens/RacePanelsPlayerSupport.h"

#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"

#include <cmath>

namespace RacePanelsTests
{
void RacePanelsPlayerTest::SetUp()
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start(ORVIX_RACE_PANELS_SCENE_BUNDLE, kScreenWidth, kScreenHeight);
    // A fatal failure inside Start would end only Start, so SetUp checks for it before touching
    // the time manager.
    ASSERT_FALSE(HasFatalFailure());
    GetTimeManager()->SetCaptureFramerate(20);
    KelvandorTests::StepFrames(3);
}

void RacePanelsPlayerTest::TearDown()
{
    InProcessPlayer::Forget();
}

void RunSeconds(float seconds)
{
    KelvandorTests::StepFrames(static_cast<int>(std::lround(seconds / kFrame)));
}

std::string Utf8(System::String* text)
{
    return text == nullptr ? "null" : ScriptStringToUTF8(text);
}
} // namespace RacePanelsTests
