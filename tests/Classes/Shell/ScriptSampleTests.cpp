// The sample's script component in the whole player: the Cube's
// Sample.Spinner is loaded with the first scene, gets Awake and Start once
// and Update every frame, and carries the field values of the data; a
// plug-in message reaches its SetSpeed.
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Classes/Shell/PluginMessageQueue.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Scripts/Sample/Spinner.h"
#include "tests/Classes/Shell/InProcessPlayer.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
MonoBehaviour* FindCubeScript()
{
    return InProcessPlayer::FindComponentOn<MonoBehaviour>("Cube");
}

std::string s_SampleConsole;

bool CaptureSampleConsole(int, const char* format, va_list args)
{
    char line[1024];
    std::vsnprintf(line, sizeof(line), format, args);
    s_SampleConsole += line;
    return false;
}
} // namespace

TEST(ScriptSample, TheCubesSpinnerRunsAwakeAndStartOnceAndUpdateEveryFrame)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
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
    EXPECT_EQ(1, spinner->m_AwakeCalls);
    EXPECT_EQ(1, spinner->m_StartCalls);
    EXPECT_EQ(30, spinner->m_UpdateCalls);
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

    s_SampleConsole.clear();
    SetConsolePrintHook(&CaptureSampleConsole);
    PluginSendMessage("Cube", "SetSpeed", "42.5");
    PlayerRunFrame();
    EXPECT_EQ(42.5f, spinner->speed);
    EXPECT_EQ("", s_SampleConsole) << "a receiver was found";

    PluginSendMessage("Cube", "NoScriptHasThis", "1");
    PlayerRunFrame();
    EXPECT_EQ("SendMessage: object Cube does not have receiver for function NoScriptHasThis!\n",
              s_SampleConsole);
    SetConsolePrintHook(nullptr);
    InProcessPlayer::Forget();
}
