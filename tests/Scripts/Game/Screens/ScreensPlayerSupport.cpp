/*
 * Starts the canvas test scene at a fixed 20 frames a second, once per process, and defines the
 * panels that the screen tests put into it. The fixture starts the player before a test and lets
 * it go afterwards. TestPanel and its subclass write to one shared log, which a test clears before
 * it checks an order.
 */
#include "tests/Scripts/Game/Screens/ScreensPlayerSupport.h"

#include "Classes/Shell/PlayerEntryPoints.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"

namespace ScreensTests
{
void StartOnScreensScene()
{
    InProcessPlayer::Start(ORVIX_SCREENS_SCENE_BUNDLE, kScreenWidth, kScreenHeight);
    // A fatal failure inside Start returns only from Start, so it is checked again here before the
    // time manager is used.
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    GetTimeManager()->SetCaptureFramerate(20);
    KelvandorTests::StepFrames(3);
}

void ScreensPlayerTest::SetUp()
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    StartOnScreensScene();
}

void ScreensPlayerTest::TearDown()
{
    InProcessPlayer::Forget();
}

std::vector<std::string>& PanelLog()
{
    static std::vector<std::string> log;
    return log;
}

void TestPanel::AddListeners_Impl()
{
    PanelLog().push_back(ScriptStringToUTF8(get_gameObject()->get_name()) + " add");
}

void TestPanel::RemoveListeners_Impl()
{
    PanelLog().push_back(ScriptStringToUTF8(get_gameObject()->get_name()) + " remove");
}

namespace
{
ORVIX_SCRIPT_CLASS(TestPanel, "KelvandorScreenTests.dll", "KelvandorScreenTests")
{
    builder.Parent<Kelvandor::PanelBase>();
    ORVIX_OVERRIDES(Init, OnEnable, OnDisable, AddListeners, RemoveListeners);
}
ORVIX_SCRIPT_CLASS(TestSubPanel, "KelvandorScreenTests.dll", "KelvandorScreenTests")
{
    builder.Parent<TestPanel>();
}
// Overrides no hook, so calling one raises NotImplementedException.
ORVIX_SCRIPT_CLASS(BarePanel, "KelvandorScreenTests.dll", "KelvandorScreenTests")
{
    builder.Parent<Kelvandor::PanelBase>();
}
} // namespace
} // namespace ScreensTests
