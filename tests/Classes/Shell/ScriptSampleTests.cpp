// The sample's script component in the whole player: the Cube's
// Sample.Spinner is loaded with the first scene, gets Awake and Start once
// and Update every frame, logs with its frame, and carries the field values
// of the data; it turns
// the cube on screen (Mesa); a plug-in message reaches its SetSpeed.
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Classes/Shell/PluginMessageQueue.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Scripts/Sample/Spinner.h"
#include "tests/Classes/Shell/InProcessPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace
{
MonoBehaviour* FindCubeScript()
{
    return InProcessPlayer::FindComponentOn<MonoBehaviour>("Cube");
}

using Pixel = std::array<int, 3>;

Pixel ReadPixel(int x, int y)
{
    std::uint8_t rgba[4] = {};
    EXPECT_TRUE(GetGfxDevice().CaptureScreenshot(x, y, 1, 1, rgba));
    return {rgba[0], rgba[1], rgba[2]};
}

Pixel CameraBackground()
{
    dynamic_array<Object*> cameras(kMemTempAlloc);
    ListObjectsOfClass(Camera::kClassID, cameras, false);
    if (cameras.size() != 1)
        return {-1, -1, -1};
    const ColorRGBAf& c = static_cast<Camera*>(cameras[0])->GetBackgroundColor();
    auto toByte = [](float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return {toByte(c.r), toByte(c.g), toByte(c.b)};
}

bool IsBackground(const Pixel& pixel, const Pixel& background)
{
    for (int c = 0; c < 3; ++c)
    {
        if (std::abs(pixel[c] - background[c]) > 1)
            return false;
    }
    return true;
}

// Worker threads print too (the GI workers as they start): the capture is
// shared under a lock.
std::mutex s_SampleConsoleLock;
std::string s_SampleConsole;

bool CaptureSampleConsole(int, const char* format, va_list args)
{
    char line[1024];
    std::vsnprintf(line, sizeof(line), format, args);
    std::lock_guard<std::mutex> guard(s_SampleConsoleLock);
    s_SampleConsole += line;
    return false;
}

std::string SampleConsole()
{
    std::lock_guard<std::mutex> guard(s_SampleConsoleLock);
    return s_SampleConsole;
}

void ClearSampleConsole()
{
    std::lock_guard<std::mutex> guard(s_SampleConsoleLock);
    s_SampleConsole.clear();
}
} // namespace

TEST(ScriptSample, TheCubesSpinnerRunsAwakeAndStartOnceAndUpdateEveryFrame)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    ClearSampleConsole();
    SetConsolePrintHook(&CaptureSampleConsole);
    InProcessPlayer::Start();
    ASSERT_FALSE(HasFatalFailure());
    MonoBehaviour* script = FindCubeScript();
    ASSERT_NE(nullptr, script);
    EXPECT_EQ("Sample.Spinner", script->GetScriptFullClassName());
    auto* spinner = reinterpret_cast<Sample::Spinner*>(script->GetInstance());
    ASSERT_NE(nullptr, spinner);
    EXPECT_EQ(90.0f, spinner->speed) << "the value of the data";
    EXPECT_EQ("cube", ScriptStringToUTF8(spinner->label));

    for (int frame = 0; frame < 30; ++frame)
        PlayerRunFrame();
    SetConsolePrintHook(nullptr);
    // The script's log line carries its frame, and the log found every
    // method of the stack-trace class it calls.
    EXPECT_NE(std::string::npos,
              SampleConsole().find("Spinner cube started at 0\nSample.Spinner:Start()\n"))
        << SampleConsole();
    EXPECT_EQ(std::string::npos, SampleConsole().find("]OrvixEngine.StackTraceUtility"))
        << SampleConsole();
    EXPECT_EQ(1, spinner->m_AwakeCalls);
    EXPECT_EQ(1, spinner->m_StartCalls);
    EXPECT_EQ(30, spinner->m_UpdateCalls);
    InProcessPlayer::Forget();
}

// 32 x 32 screen: on the centre row the unturned cube leaves a background
// pixel beside its edge; turned by 45 degrees its diagonal reaches it.
TEST(ScriptSample, TheSpinnerTurnsTheCubeOnScreenByItsSpeedTimesTheFrameTime)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start();
    ASSERT_FALSE(HasFatalFailure());
    MonoBehaviour* script = FindCubeScript();
    ASSERT_NE(nullptr, script);
    auto* spinner = reinterpret_cast<Sample::Spinner*>(script->GetInstance());
    ASSERT_NE(nullptr, spinner);
    Transform* cube = script->GetGameObjectPtr()->GetTransform();
    ASSERT_NE(nullptr, cube);
    TimeManager& time = *GetTimeManager();
    time.SetCaptureFramerate(30);
    InProcessPlayer::HideGUIPanel();

    // One still frame: the unturned silhouette.
    const float degreesPerSecond = spinner->speed;
    ASSERT_EQ(90.0f, degreesPerSecond);
    spinner->speed = 0.0f;
    PlayerRunFrame();
    const Pixel background = CameraBackground();
    ASSERT_FALSE(IsBackground(ReadPixel(16, 16), background)) << "the cube covers the centre";
    int besideEdge = -1;
    for (int x = 16; x < 32 && besideEdge < 0; ++x)
    {
        if (IsBackground(ReadPixel(x, 16), background))
            besideEdge = x;
    }
    ASSERT_GT(besideEdge, 16);
    ASSERT_LT(besideEdge, 31) << "room beside the cube on the row";

    spinner->speed = degreesPerSecond;
    for (int frame = 0; frame < 15; ++frame)
        PlayerRunFrame();
    EXPECT_NEAR(45.0f, cube->GetLocalEulerAngles().y, 0.01f);

    const Pixel reached = ReadPixel(besideEdge, 16);
    EXPECT_FALSE(IsBackground(reached, background)) << "x " << besideEdge;
    // The cube's orange: red over green over blue.
    EXPECT_GT(reached[0], reached[1]);
    EXPECT_GT(reached[1], reached[2]);
    const int corners[4][2] = {{0, 0}, {31, 0}, {0, 31}, {31, 31}};
    for (const auto& corner : corners)
        EXPECT_TRUE(IsBackground(ReadPixel(corner[0], corner[1]), background))
            << corner[0] << "," << corner[1];
    time.SetCaptureFramerate(0);
    InProcessPlayer::Forget();
}

TEST(ScriptSample, APluginMessageReachesTheMethodTheSpinnerHasForIt)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start();
    ASSERT_FALSE(HasFatalFailure());
    MonoBehaviour* script = FindCubeScript();
    ASSERT_NE(nullptr, script);
    auto* spinner = reinterpret_cast<Sample::Spinner*>(script->GetInstance());
    ASSERT_NE(nullptr, spinner);
    // The spinner logs its start in the first frame: past that, only the
    // messages speak.
    PlayerRunFrame();

    ClearSampleConsole();
    SetConsolePrintHook(&CaptureSampleConsole);
    PluginSendMessage("Cube", "SetSpeed", "42.5");
    PlayerRunFrame();
    EXPECT_EQ(42.5f, spinner->speed);
    EXPECT_EQ("", SampleConsole()) << "a receiver was found";

    PluginSendMessage("Cube", "NoScriptHasThis", "1");
    PlayerRunFrame();
    EXPECT_EQ("SendMessage: object Cube does not have receiver for function NoScriptHasThis!\n",
              SampleConsole());
    SetConsolePrintHook(nullptr);
    InProcessPlayer::Forget();
}
