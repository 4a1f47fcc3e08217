// Script code waiting on downloads and level loads in the whole player: a
// coroutine of the Cube's script yields a WWW of a file URL and resumes once
// it is done, then yields Application.LoadLevelAsync of the sample's listed
// scene (the Cube survives the load) and resumes once the load is done; the
// script assets the load read then know their classes.
#include "Classes/Orvix/iPhoneWWW.h"
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/URLLoading/URLConnection.h"
#include "Runtime/Base/Threads/MessageLoop.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Mono/Behaviour/Coroutine.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Services/SceneManager/LoadedLevelState.h"
#include "Scripts/OrvixEngine/Application.h"
#include "Scripts/OrvixEngine/AsyncOperation.h"
#include "Scripts/OrvixEngine/WWW.h"
#include "tests/Classes/Shell/InProcessPlayer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace ShellTests
{
// What the coroutine saw at each resumption.
struct WaitRecord
{
    static inline int s_Step = 0;
    static inline bool s_DownloadDoneAtResume = false;
    static inline std::int32_t s_TextLength = -1;
    static inline bool s_LoadAnswered = false;
    static inline bool s_LoadDoneAtResume = false;
};

//   IEnumerator Wait() {
//       var www = new WWW("file:///usr/share/common-licenses/GPL-3");
//       yield return www;                      // resumes once www.isDone
//       ... www.text ...
//       var load = Application.LoadLevelAsync("Sample");
//       yield return load;                     // resumes once load.isDone
//   }
struct DownloadAndLoadWait : ScriptIterator
{
    OrvixEngine::WWW* m_WWW;
    OrvixEngine::AsyncOperation* m_Load;

    bool MoveNext_Impl()
    {
        ORVIX_ITERATOR_BEGIN
        m_WWW = ScriptNew<OrvixEngine::WWW>(ORVIX_STR("file:///usr/share/common-licenses/GPL-3"));
        WaitRecord::s_Step = 1;
        ORVIX_YIELD(m_WWW);
        WaitRecord::s_Step = 2;
        WaitRecord::s_DownloadDoneAtResume = m_WWW->get_isDone();
        WaitRecord::s_TextLength = m_WWW->get_text()->GetLength();
        m_WWW->Dispose();
        m_Load = OrvixEngine::Application::LoadLevelAsync(ORVIX_STR("Sample"));
        WaitRecord::s_LoadAnswered = m_Load != nullptr;
        ORVIX_YIELD(m_Load);
        WaitRecord::s_Step = 3;
        WaitRecord::s_LoadDoneAtResume = m_Load->get_isDone();
        ORVIX_ITERATOR_END
    }
};
} // namespace ShellTests

namespace
{
ORVIX_SCRIPT_CLASS(ShellTests::DownloadAndLoadWait, "ShellTests.dll", "ShellTests")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(m_WWW, m_Load);
    ORVIX_OVERRIDES(MoveNext);
}
} // namespace

TEST(ScriptDownloads, ACoroutineResumesAfterItsDownloadAndThenAfterItsLevelLoad)
{
    using ShellTests::WaitRecord;
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    std::ifstream file("/usr/share/common-licenses/GPL-3", std::ios::binary);
    const std::string license((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
    ASSERT_FALSE(license.empty());
    InProcessPlayer::Start();
    ASSERT_FALSE(HasFatalFailure());
    // What the shell adds around the player's frames: the transport.
    InstallIPhoneWWWFactory();
    MonoBehaviour* cube = InProcessPlayer::FindComponentOn<MonoBehaviour>("Cube");
    ASSERT_NE(nullptr, cube);
    GetLoadedLevelState().DontDestroyOnLoad(*cube->GetGameObjectPtr());

    auto* wait = ScriptNew<ShellTests::DownloadAndLoadWait>();
    StartCoroutine(*cube, wait, ScriptingMethodHandle());
    EXPECT_EQ(1, WaitRecord::s_Step) << "the first step runs at the start";
    for (int frame = 0; frame < 600 && WaitRecord::s_Step < 3; ++frame)
    {
        ExecuteMessageLoopJobs();
        RunURLLoadingPass(1);
        PlayerRunFrame();
    }
    ASSERT_EQ(3, WaitRecord::s_Step) << "the coroutine never got past its waits";
    EXPECT_TRUE(WaitRecord::s_DownloadDoneAtResume);
    EXPECT_EQ(static_cast<std::int32_t>(license.size()), WaitRecord::s_TextLength)
        << "the license is ASCII: one character per byte";
    EXPECT_TRUE(WaitRecord::s_LoadAnswered) << "a listed scene's load answers an operation";
    EXPECT_TRUE(WaitRecord::s_LoadDoneAtResume);
    EXPECT_EQ(0, GetLoadedLevelState().loadedLevel);
    // The script assets loading read know their classes: the cache that the
    // loading thread would have built is built on the main thread.
    dynamic_array<Object*> scripts(kMemTempAlloc);
    ListObjectsOfClass(MonoScript::kClassID, scripts, false);
    ASSERT_FALSE(scripts.empty());
    for (Object* object : scripts)
    {
        const auto* script = static_cast<MonoScript*>(object);
        EXPECT_NE(nullptr, script->GetClass()) << script->GetScriptFullClassName();
    }
    SetWWWFactory(nullptr);
    InProcessPlayer::Forget();
}
