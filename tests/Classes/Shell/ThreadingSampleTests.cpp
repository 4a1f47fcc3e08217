// The game's threading sample in the player: a GameObject carrying
// ThreadingSample added to the loaded sample scene starts a thread that
// posts its callback to the main dispatcher; the threading host's frame
// step runs it on the main thread, which logs the game time.
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Scripts/Game/Foundation/Threading/ThreadingHost.h"
#include "Scripts/Game/Foundation/Threading/ThreadingSample.h"
#include "Scripts/Game/Foundation/Threading/WorkThread.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Time.h"
#include "tests/Classes/Shell/InProcessPlayer.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
struct LoggedLine
{
    std::string text;
    bool onMainThread;
};
std::vector<LoggedLine> s_Lines;
std::thread::id s_MainThread;

// Every dispatched message, from any thread (only the main thread logs here).
void RecordLine(const char* message, const char*, LogType)
{
    s_Lines.push_back({message, std::this_thread::get_id() == s_MainThread});
}
} // namespace

TEST(ThreadingSample, TheSampleLogsTheGameTimeOnTheMainThreadAtTheNextFrame)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start();
    ASSERT_FALSE(HasFatalFailure());
    s_MainThread = std::this_thread::get_id();
    PlayerRunFrame();

    auto* holder = ScriptNew<OrvixEngine::GameObject>(ScriptStringNew("Threads"));
    auto* sample = holder->AddComponent<Kelvandor::ThreadingSample>();
    ASSERT_NE(nullptr, sample);
    SetLogTypeCallback(&RecordLine, true);
    const auto gameTime = []
    { return ScriptStringToUTF8(ScriptToString(OrvixEngine::Time::get_time())); };
    // The frame that runs Start makes the thread (and the host); once the
    // thread has ended its callback is posted, and the host's step of the
    // same frame or of the next one runs it.
    PlayerRunFrame();
    ASSERT_NE(nullptr, sample->thread) << "Start ran";
    std::string expected = gameTime();
    ASSERT_TRUE(sample->thread->thread->Join(10000)) << "the thread ended within 10 s";
    if (s_Lines.empty())
    {
        PlayerRunFrame();
        expected = gameTime();
    }
    SetLogTypeCallback(nullptr, false);
    ASSERT_EQ(1u, s_Lines.size()) << "one line, at the latest the frame after the post";
    EXPECT_EQ(expected, s_Lines[0].text) << "the game time of the frame that drained it";
    EXPECT_TRUE(s_Lines[0].onMainThread);
    ASSERT_NE(nullptr, Kelvandor::ThreadingHost::s_Instance);
    for (int frame = 0; frame < 200 && sample->thread->IsAlive(); ++frame)
        PlayerRunFrame();
    PlayerRunFrame();
    EXPECT_EQ(0, Kelvandor::ThreadingHost::s_Instance->threads->get_Count())
        << "the ended thread was dropped";

    GetInputManager()->SetShouldQuit(true);
    PlayerRunFrame();
    InProcessPlayer::Forget();
}
