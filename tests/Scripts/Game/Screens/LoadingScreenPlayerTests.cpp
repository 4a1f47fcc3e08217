// The loading screen on the game's own start scene (build/Game) inside the
// whole player, one player per case at 30 frames a second: the fade-in, the
// game scene's load half a second after it with the splash objects kept, a
// fade-out before that scene has loaded, the wide textures by layout, a
// second screen taking the instance, and the display defaults the device
// profile overrides.
#include "Scripts/Game/Screens/LoadingScreen.h"

#include "Classes/Shell/PlayerEntryPoints.h"
#include "Platform/UIKit/DeviceInfo.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/SceneManager/LoadedLevelState.h"
#include "Runtime/Services/Settings/QualitySettings.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Scripts/Game/Boot/DeviceProfile.h"
#include "Scripts/Game/Utility/MaterialPropertyAnimator.h"
#include "Scripts/OrvixEngine.UI/Graphics/RawImage.h"
#include "Scripts/OrvixEngine/Application.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"

#include <gtest/gtest.h>

#include <chrono>

#include <ostream>
#include <string>

namespace
{
using Kelvandor::DeviceProfile;
using Kelvandor::GameSceneIndex;
using Kelvandor::LoadingScreen;

#define SKIP_IF_STARTED()                                                                          \
    if (InProcessPlayer::StartedBefore())                                                          \
    GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess

// The splash objects the screen keeps across the load, and the screen's own.
const char* const kKeptObjects[] = {"SplashCanvas", "SplashImage", "SplashBackdrop",
                                    "LoadingScreen"};

// Up to the start scene's first frame, then one frame in 30 a second.
LoadingScreen* StartOnTheGame(int width = 64, int height = 0)
{
    InProcessPlayer::Start(KelvandorTests::GameBundle(), width, height);
    if (::testing::Test::HasFatalFailure())
        return nullptr;
    GetTimeManager()->SetCaptureFramerate(30);
    return LoadingScreen::instance;
}

bool IsLoaded(const char* name)
{
    return OrvixEngine::GameObject::Find(ScriptStringNew(name)) != nullptr;
}

int NextSceneHandle()
{
    return GetLoadedLevelState().GetNextSceneHandle();
}

void Quit()
{
    GetInputManager()->SetShouldQuit(true);
    PlayerRunFrame();
    InProcessPlayer::Forget();
}
} // namespace

TEST(LoadingScreenInThePlayer, TheGameSceneLoadsHalfASecondAfterTheFadeInAndTheSplashSurvives)
{
    SKIP_IF_STARTED();
    LoadingScreen* screen = StartOnTheGame();
    ASSERT_TRUE(OrvixEngine::Object::op_Implicit(screen));
    ReportCapture reports;
    const int handle = NextSceneHandle();
    int fadedIn = -1;
    int loadStarted = -1;
    int loaded = -1;
    for (int frame = 1; frame <= 300 && loaded < 0; ++frame)
    {
        PlayerRunFrame();
        if (fadedIn < 0 && screen->splashEffect != nullptr && screen->splashEffect->value >= 1.0f)
            fadedIn = frame;
        if (loadStarted < 0 && NextSceneHandle() != handle)
            loadStarted = frame;
        if (OrvixEngine::Application::get_loadedLevel() == GameSceneIndex)
            loaded = frame;
    }
    // 0.8 s is 24 frames, the wait 15 more; never before it.
    EXPECT_NEAR(24, fadedIn, 1);
    ASSERT_GT(loadStarted, 0) << "the game scene's load started";
    EXPECT_GE(loadStarted - fadedIn, 15) << "not before the half second";
    EXPECT_LE(loadStarted - fadedIn, 16);
    ASSERT_GT(loaded, 0) << "the game scene loaded";
    KelvandorTests::StepFrames(1);

    for (const char* kept : kKeptObjects)
        EXPECT_TRUE(IsLoaded(kept)) << kept << " survived the load";
    EXPECT_FALSE(IsLoaded("Splash Camera")) << "the start scene's camera went with it";
    EXPECT_TRUE(IsLoaded("Boot")) << "the game scene's objects";
    EXPECT_EQ(screen, LoadingScreen::instance);
    EXPECT_EQ(1, reports.CountContaining(ScriptStringToUTF8(LoadingScreen::GameSceneLoadedLog())));
    EXPECT_EQ(1.0f, screen->splashEffect->value) << "shown until the fade-out";
    Quit();
}

TEST(LoadingScreenInThePlayer,
     AFadeOutBeforeTheGameSceneHasLoadedDestroysTheSplashAndTheLoadCompletes)
{
    SKIP_IF_STARTED();
    LoadingScreen* screen = StartOnTheGame();
    ASSERT_TRUE(OrvixEngine::Object::op_Implicit(screen));
    const int handle = NextSceneHandle();
    for (int frame = 0; frame < 120 && NextSceneHandle() == handle; ++frame)
        PlayerRunFrame();
    ASSERT_NE(handle, NextSceneHandle()) << "the load started";
    ASSERT_NE(GameSceneIndex, OrvixEngine::Application::get_loadedLevel());
    screen->FadeOut();
    // 0.5 s of fade-out, then the destruction at the end of a frame.
    KelvandorTests::StepFrames(18);
    // The scene loads in the background: real time, however fast the frames come.
    const auto loadedBy = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (OrvixEngine::Application::get_loadedLevel() != GameSceneIndex &&
           std::chrono::steady_clock::now() < loadedBy)
        PlayerRunFrame();
    EXPECT_EQ(GameSceneIndex, OrvixEngine::Application::get_loadedLevel());
    for (const char* kept : kKeptObjects)
        EXPECT_FALSE(IsLoaded(kept)) << kept << " destroyed";
    EXPECT_FALSE(OrvixEngine::Object::op_Implicit(LoadingScreen::instance));
    EXPECT_TRUE(IsLoaded("Boot"));
    Quit();
}

TEST(LoadingScreenInThePlayer, ASecondScreenTakesTheInstance)
{
    SKIP_IF_STARTED();
    LoadingScreen* first = StartOnTheGame();
    ASSERT_TRUE(OrvixEngine::Object::op_Implicit(first));
    KelvandorTests::StepFrames(2);
    auto* copy = OrvixEngine::Object::Instantiate(first->get_gameObject());
    ASSERT_NE(nullptr, copy);
    LoadingScreen* second = copy->GetComponent<LoadingScreen>();
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
    EXPECT_EQ(second, LoadingScreen::instance);
    Quit();
}

namespace
{
struct LayoutCase
{
    const char* name;
    int width;
    int height;
    bool wide;
};

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

class LoadingScreenLayoutInThePlayer : public ::testing::TestWithParam<LayoutCase>
{
};
} // namespace

// A portrait 1080 x 1920 screen gets the profile's widest layout; a square
// one none.
TEST_P(LoadingScreenLayoutInThePlayer, TheWideLayoutTakesTheWideTexturesOthersKeepTheScenes)
{
    SKIP_IF_STARTED();
    const LayoutCase& c = GetParam();
    SetDeviceModel("Gadget1,1");
    LoadingScreen* screen = StartOnTheGame(c.width, c.height);
    ASSERT_TRUE(OrvixEngine::Object::op_Implicit(screen));
    auto* image = KelvandorTests::FindBehaviour<OrvixEngine::UI::RawImage>("SplashImage");
    ASSERT_NE(nullptr, image);
    OrvixEngine::Texture* serialized = image->get_texture();
    ASSERT_NE(nullptr, serialized);
    ASSERT_NE(nullptr, screen->wideTexture);
    ASSERT_NE(nullptr, screen->wideSecondaryTexture);
    KelvandorTests::StepFrames(2);
    EXPECT_EQ(c.wide, DeviceProfile::wideLayout);
    ASSERT_NE(nullptr, screen->splashEffect);
    if (c.wide)
    {
        EXPECT_EQ(screen->wideTexture, image->get_texture());
        EXPECT_EQ(screen->wideSecondaryTexture, screen->splashEffect->get_texture());
    }
    else
    {
        EXPECT_EQ(serialized, image->get_texture());
        EXPECT_EQ(nullptr, screen->splashEffect->get_texture());
    }
    Quit();
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadingScreenLayoutInThePlayer,
                         ::testing::Values(LayoutCase{"PortraitWide", 1080, 1920, true},
                                           LayoutCase{"Square", 64, 64, false}),
                         [](const ::testing::TestParamInfo<LayoutCase>& param)
                         { return std::string(param.param.name); });

namespace
{
struct DisplayCase
{
    const char* name;
    const char* model;
    int frameRate;
};

void PrintTo(const DisplayCase& c, std::ostream* os)
{
    *os << c.name;
}

class LoadingScreenDisplayInThePlayer : public ::testing::TestWithParam<DisplayCase>
{
};
} // namespace

// The screen's defaults (60 frames, quality 0) come first; the device
// profile, started after it, has the last word on a low-end device.
TEST_P(LoadingScreenDisplayInThePlayer, TheProfileOverridesTheDisplayDefaults)
{
    SKIP_IF_STARTED();
    const DisplayCase& c = GetParam();
    SetDeviceModel(c.model);
    ASSERT_TRUE(OrvixEngine::Object::op_Implicit(StartOnTheGame()));
    KelvandorTests::StepFrames(2);
    EXPECT_EQ(c.frameRate, OrvixEngine::Application::get_targetFrameRate());
    EXPECT_EQ(0, GetQualitySettings()->GetCurrentIndex());
    Quit();
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadingScreenDisplayInThePlayer,
                         ::testing::Values(DisplayCase{"LowEnd", "iPhone3,1", 30},
                                           DisplayCase{"UnknownModel", "Gadget1,1", 60}),
                         [](const ::testing::TestParamInfo<DisplayCase>& param)
                         { return std::string(param.param.name); });
