#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Services/SceneManager/DestroyPreviousSceneObjects.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"

#include <cmath>

namespace KelvandorTests
{
EventRecorder* NewRecorder(const char* label, CallLog* log)
{
    return ScriptNew<EventRecorder>(ScriptStringNew(label), log);
}

std::vector<std::string> Texts(CallLog* log)
{
    std::vector<std::string> texts;
    for (System::String* text : *log)
        texts.push_back(ScriptStringToUTF8(text));
    return texts;
}

void GameScriptTest::SetUp()
{
    UnloadScene();
    RunTestFrame();
    RunTestFrame();
}

void GameScriptTest::TearDown()
{
    ScriptWorldTest::TearDown();
    m_Roots.clear();
}

void GameScriptTest::RunSeconds(double seconds, double frame)
{
    const int frames = static_cast<int>(std::llround(seconds / frame));
    for (int i = 0; i < frames; ++i)
        RunTestFrame(frame);
}

void UnloadScene()
{
    // Keeps the "UnloadTime" line off the console.
    ReportCapture quiet;
    DestroyPreviousSceneObjects();
}

namespace
{
ORVIX_SCRIPT_CLASS(EventRecorder, "KelvandorTests.dll", "KelvandorTests")
{
    ORVIX_FIELDS(m_Label, m_Log);
    ORVIX_CONSTRUCTOR(System::String*, CallLog*);
}
} // namespace
} // namespace KelvandorTests
