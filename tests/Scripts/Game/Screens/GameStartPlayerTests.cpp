// The game's own bundle (build/Game) as `./run` plays it: the player program
// run headless for 600 frames (the offline boot to its hand-over, on fresh
// preferences the first start's tutorial race), the screen
// read back in the in-process player (the splash over the start scene and
// the loaded game scene, then, once the boot faded it out, the game scene's
// camera), and the project's DSP buffer setting reaching the audio kit.
#include "Scripts/Game/Screens/LoadingScreen.h"

#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/Foundation/RacerLevelStore.h"
#include "Scripts/Game/Foundation/SaveStore.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Screens/ScreenTexts.h"

#include "Classes/Orvix/iPhoneWWW.h"
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Platform/URLLoading/URLConnection.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Runtime/Services/WWW/WWW.h"
#include "Scripts/OrvixEngine/Application.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"
#include "tests/Scripts/Game/Support/SceneCamera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
using Kelvandor::GameSceneIndex;
using Kelvandor::LoadingScreen;
using Kelvandor::RaceContext;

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
    Camera* camera = KelvandorTests::SceneCamera();
    if (camera == nullptr)
        return {-1, -1, -1};
    const ColorRGBAf& c = camera->GetBackgroundColor();
    return {ToByte(c.r), ToByte(c.g), ToByte(c.b)};
}

void QuitTheGame()
{
    GetInputManager()->SetShouldQuit(true);
    PlayerRunFrame();
    InProcessPlayer::Forget();
}
} // namespace

// Offline: the verifier's failed request starts the boot, which reads the six
// tables, tells the stores and hands over; the stores have saved their texts
// and the social services the share image.
TEST(GameStart, AHeadlessRunOf600FramesBootsOfflineAndHandsOver)
{
    const KelvandorTests::HeadlessPlayerRun run =
        KelvandorTests::RunPlayerHeadless(ORVIX_PLAYER_PATH, KelvandorTests::GameBundle(), 600);
    KelvandorTests::ExpectCleanHeadlessRun(run, 600);
    const auto count = [&](const std::string& line)
    {
        int found = 0;
        for (std::size_t at = run.output.find(line); at != std::string::npos;
             at = run.output.find(line, at + 1))
            ++found;
        return found;
    };
    EXPECT_EQ(1, count(ScriptStringToUTF8(LoadingScreen::GameSceneLoadedLog()))) << run.output;
    // The verifier's failed request is the status the boot starts at.
    EXPECT_EQ(1, count("Boot: connection status RequestFailed, the boot starts")) << run.output;
    EXPECT_EQ(1, count("Boot: starting, online False")) << run.output;
    EXPECT_EQ(6, count("Boot: read data table ")) << run.output;
    EXPECT_EQ(1, count("Boot: BootFinished")) << run.output;
    EXPECT_EQ(1, count("Loaded all assets of segmentsall1")) << run.output;
    EXPECT_EQ(1, count("Boot: content loaded at ")) << run.output;
    EXPECT_EQ(1, count("Boot: hand-over to the game flow, first run True")) << run.output;
    // A fresh platform root holds no player preferences: a first start, which
    // enters the tutorial race.
    EXPECT_EQ(1, count("Entering state Tutorial")) << run.output;
    EXPECT_EQ(0, count("missing")) << run.output;
    // The boot's last step started the social services: the share image is
    // in the documents folder; offline, no sign-in was tried.
    const auto shareImage = run.documents.find(Kelvandor::ScreenTexts::ShareImageFileName);
    EXPECT_TRUE(shareImage != run.documents.end() && shareImage->second > 0) << run.output;
    EXPECT_EQ(0, count(Kelvandor::ScreenTexts::GameCenterSignInFailedLog)) << run.output;
    EXPECT_EQ(0, count(Kelvandor::ScreenTexts::GameCenterSignedInLog)) << run.output;
    for (System::String* key :
         {Kelvandor::PlayerStore::PlayerStoreKey(), Kelvandor::SaveStore::SaveStoreKey(),
          Kelvandor::RacerLevelStore::RacerStoreKey(),
          Kelvandor::ProgressManager::ProgressStoreKey()})
        EXPECT_NE(std::string::npos, run.preferences.find(ScriptStringToUTF8(key) + "\t{"))
            << ScriptStringToUTF8(key) << " in\n"
            << run.preferences;
}

// The splash's colour (its texture's, 242, 140, 26) fills the screen once
// faded in; after the boot's fade-out the game scene's camera clears it.
TEST(GameStart, TheSplashShowsAtFrame30AndTheGameCameraAfterTheBootsFadeOut)
{
    SKIP_IF_STARTED();
    // The shell's download transport, which the boot's bundle loads use.
    InstallIPhoneWWWFactory();
    InProcessPlayer::Start(KelvandorTests::GameBundle(), 64);
    ASSERT_FALSE(HasFatalFailure());
    GetTimeManager()->SetCaptureFramerate(30);
    KelvandorTests::StepFrames(30);
    const Pixel splash{242, 140, 26};
    EXPECT_TRUE(Near(splash, ReadPixel(32, 32))) << Describe(ReadPixel(32, 32));

    // The scene loads in the background: real time, however fast the frames come.
    const auto loadedBy = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (OrvixEngine::Application::get_loadedLevel() != GameSceneIndex &&
           std::chrono::steady_clock::now() < loadedBy)
        PlayerRunFrame();
    ASSERT_EQ(GameSceneIndex, OrvixEngine::Application::get_loadedLevel());
    // The unused-asset sweep after the load has run: the kept splash keeps
    // its material's shader.
    KelvandorTests::StepFrames(3);
    EXPECT_TRUE(Near(splash, ReadPixel(32, 32)))
        << "the splash stays over the loaded scene: " << Describe(ReadPixel(32, 32));
    ASSERT_TRUE(OrvixEngine::Object::op_Implicit(LoadingScreen::instance));
    // The boot fades the splash out at its hand-over; its bundle loads take
    // real time, however fast the frames come.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (OrvixEngine::Object::op_Implicit(LoadingScreen::instance) &&
           std::chrono::steady_clock::now() < deadline)
    {
        // The shell's run loop serves the downloads between frames.
        RunURLLoadingPass(1);
        PlayerRunFrame();
    }
    EXPECT_FALSE(OrvixEngine::Object::op_Implicit(LoadingScreen::instance)) << "faded out";
    EXPECT_TRUE(static_cast<bool>(RaceContext::bootDone));
    KelvandorTests::StepFrames(2);
    ASSERT_NE(nullptr, Kelvandor::GameFlow::instance);
    EXPECT_NE(nullptr, Kelvandor::GameFlow::instance->currentState) << "handed over";
    const Pixel background = OnlyCameraBackground();
    ASSERT_NE(-1, background[0]) << "the game scene's one camera";
    // The top row looks above the track.
    EXPECT_TRUE(Near(background, ReadPixel(32, 62)))
        << Describe(ReadPixel(32, 62)) << " against " << Describe(background);
    QuitTheGame();
    while (RunURLLoadingPass(10) > 0)
    {
    }
    SetWWWFactory(nullptr);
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
