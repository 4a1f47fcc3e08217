// The game's own bundle (build/Game) as `./run` plays it: the player program
// run headless for 600 frames, the screen read back in the in-process player
// (the splash over the start scene, then the game scene's camera), and the
// project's DSP buffer setting reaching the audio kit.
#include "Scripts/Game/Screens/LoadingScreen.h"

#include "Classes/Shell/PlayerEntryPoints.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Scripts/OrvixEngine/Application.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
using Kelvandor::GameSceneIndex;
using Kelvandor::LoadingScreen;

#define SKIP_IF_STARTED()                                                                          \
    if (InProcessPlayer::StartedBefore())                                                          \
    GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess

using Pixel = std::array<int, 3>;

Pixel ReadPixel(int x, int y)
{
    std::uint8_t rgba[4] = {};
    EXPECT_TRUE(GetGfxDevice().CaptureScreenshot(x, y, 1, 1, rgba));
    return {rgba[0], rgba[1], rgba[2]};
}

bool Near(const Pixel& a, const Pixel& b, int tolerance = 3)
{
    for (int c = 0; c < 3; ++c)
    {
        if (std::abs(a[c] - b[c]) > tolerance)
            return false;
    }
    return true;
}

std::string Describe(const Pixel& p)
{
    return std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]);
}

int ToByte(float v)
{
    return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// The clear colour of the one camera loaded; (-1, -1, -1) unless exactly one.
Pixel OnlyCameraBackground()
{
    dynamic_array<Object*> cameras(kMemTempAlloc);
    ListObjectsOfClass(Camera::kClassID, cameras, false);
    if (cameras.size() != 1)
        return {-1, -1, -1};
    const ColorRGBAf& c = static_cast<Camera*>(cameras[0])->GetBackgroundColor();
    return {ToByte(c.r), ToByte(c.g), ToByte(c.b)};
}

void QuitTheGame()
{
    GetInputManager()->SetShouldQuit(true);
    PlayerRunFrame();
    InProcessPlayer::Forget();
}
} // namespace

TEST(GameStart, AHeadlessRunOf600FramesExitsCleanlyOnTheGameScene)
{
    const KelvandorTests::HeadlessPlayerRun run =
        KelvandorTests::RunPlayerHeadless(ORVIX_PLAYER_PATH, KelvandorTests::GameBundle(), 600);
    KelvandorTests::ExpectCleanHeadlessRun(run, 600);
    EXPECT_NE(std::string::npos,
              run.output.find(ScriptStringToUTF8(LoadingScreen::GameSceneLoadedLog())))
        << run.output;
}

// The splash's colour (its texture's, 242, 140, 26) fills the screen once
// faded in; after the fade-out the game scene's camera clears it.
TEST(GameStart, TheSplashShowsAtFrame30AndTheGameCameraAfterTheFadeOut)
{
    SKIP_IF_STARTED();
    InProcessPlayer::Start(KelvandorTests::GameBundle(), 64);
    ASSERT_FALSE(HasFatalFailure());
    GetTimeManager()->SetCaptureFramerate(30);
    KelvandorTests::StepFrames(30);
    const Pixel splash{242, 140, 26};
    EXPECT_TRUE(Near(splash, ReadPixel(32, 32))) << Describe(ReadPixel(32, 32));

    for (int frame = 0;
         frame < 120 && OrvixEngine::Application::get_loadedLevel() != GameSceneIndex; ++frame)
        PlayerRunFrame();
    ASSERT_EQ(GameSceneIndex, OrvixEngine::Application::get_loadedLevel());
    // The unused-asset sweep after the load has run: the kept splash keeps
    // its material's shader.
    KelvandorTests::StepFrames(3);
    EXPECT_TRUE(Near(splash, ReadPixel(32, 32)))
        << "the splash stays over the loaded scene: " << Describe(ReadPixel(32, 32));
    ASSERT_TRUE(OrvixEngine::Object::op_Implicit(LoadingScreen::instance));
    // What the boot does at its hand-over.
    LoadingScreen::instance->FadeOut();
    KelvandorTests::StepFrames(20);
    EXPECT_FALSE(OrvixEngine::Object::op_Implicit(LoadingScreen::instance));
    const Pixel background = OnlyCameraBackground();
    ASSERT_NE(-1, background[0]) << "the game scene's one camera";
    // The top row looks above the track.
    EXPECT_TRUE(Near(background, ReadPixel(32, 62)))
        << Describe(ReadPixel(32, 62)) << " against " << Describe(background);
    QuitTheGame();
}

TEST(GameStart, TheProjectsDSPBufferOf256FramesReachesTheAudioKit)
{
    SKIP_IF_STARTED();
    InProcessPlayer::Start(KelvandorTests::GameBundle(), 32);
    ASSERT_FALSE(HasFatalFailure());
    KelvandorTests::StepFrames(1);
    AudioManager* audio = GetAudioManager();
    ASSERT_NE(nullptr, audio);
    EXPECT_EQ(256, audio->GetSettings().m_DSPBufferSize);
    unsigned length = 0;
    int count = 0;
    ASSERT_EQ(AudioKit::kResultOK, audio->GetFMODSystem().getDSPBufferSize(&length, &count));
    EXPECT_EQ(256u, length);
    QuitTheGame();
}
