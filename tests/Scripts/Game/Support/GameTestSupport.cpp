/*
 * Gives the game's script tests a clean scene, stepped time and small UI objects to work on. Setup
 * unloads what the last test left and then steps two frames; teardown lets the base fixture finish
 * before the rooted script objects are released. Recorders write to a shared log, which is turned
 * into plain strings for comparing.
 */
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Services/SceneManager/DestroyPreviousSceneObjects.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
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

// Rounds to the nearest whole frame, because the division can land just under it: 0.3 / 0.1 gives
// 2.999..., which a plain cast would cut to 2 frames instead of 3.
void GameScriptTest::RunSeconds(double seconds, double frame)
{
    const int frames = static_cast<int>(std::llround(seconds / frame));
    for (int i = 0; i < frames; ++i)
        RunTestFrame(frame);
}

OrvixEngine::GameObject* GameScriptTest::Child(const char* name, OrvixEngine::GameObject* parent,
                                               bool active)
{
    OrvixEngine::GameObject* child = Make(name, parent->get_transform(), active);
    child->AddComponent<OrvixEngine::RectTransform>();
    return child;
}

// The image is added before the button, on the same object, which already has its rect transform
// from Child.
OrvixEngine::UI::Button* GameScriptTest::NewButton(const char* name,
                                                   OrvixEngine::GameObject* parent)
{
    OrvixEngine::GameObject* object = Child(name, parent);
    object->AddComponent<OrvixEngine::UI::Image>();
    return object->AddComponent<OrvixEngine::UI::Button>();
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
