// The touch input module inside the whole player: a finger reported through
// the shell's touch callbacks over a receiver gives exactly PointerPressed in
// the frame it began and PointerReleased then PointerClicked in the frame it
// ended, through the player's own frame (touch publishing, the event system's
// Update among the scripts) and the UI sample's own event system.
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Scene/GameObject/AttachNewComponent.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Scripts/OrvixEngine.UI/EventSystem/EventSystem.h"
#include "Scripts/OrvixEngine.UI/EventSystem/PointerEventInfo.h"
#include "Scripts/OrvixEngine.UI/InputModules/StandaloneInputModule.h"
#include "Scripts/OrvixEngine.UI/Raycasters/RaycasterBase.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Scripts/OrvixEngine.UI/UIPlayerSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace UIPlayerTests
{
using OrvixEngine::UI::PointerEventInfo;

// The probe's game object; static storage, so the collector sees it.
OrvixEngine::GameObject* s_Target = nullptr;

// The probe's object under every point of the screen.
struct WholeScreenRaycaster : OrvixEngine::UI::RaycasterBase
{
    void Ctor() { RaycasterBase::Ctor(); }
    void Raycast_Impl(PointerEventInfo* pointer, EntryList* results)
    {
        OrvixEngine::UI::RaycastEntry entry{};
        entry.target = s_Target;
        entry.raycaster = this;
        entry.screenPosition = pointer->get_position();
        results->Add(entry);
    }
    OrvixEngine::Camera* get_viewCamera_Impl() { return nullptr; }
};

ORVIX_SCRIPT_CLASS_NAMED(UIPlayerTests::WholeScreenRaycaster, "UIPlayerTests.dll", "UIPlayerTests",
                         "PlayerWholeScreenRaycaster")
{
    builder.Parent<OrvixEngine::UI::RaycasterBase>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(Raycast, get_viewCamera);
}
} // namespace UIPlayerTests

// The sample's event system and touch input module serve the touch.
TEST(InputModulesInThePlayer, AShellTouchOverAReceiverPressesInItsFirstFrameAndClicksInItsLast)
{
    using namespace UIPlayerTests;
    using namespace UIPlayerSupport;
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    StartOnUISample();
    ASSERT_FALSE(HasFatalFailure());

    Orvix::GameObject* events = CreateGameObjectWithComponents("events", {"Transform"});
    ASSERT_NE(nullptr, events);
    ASSERT_NE(nullptr, AttachScript<WholeScreenRaycaster>(*events));
    Orvix::GameObject* target = CreateGameObjectWithComponents("target", {"Transform"});
    ASSERT_NE(nullptr, target);
    ASSERT_NE(nullptr, AttachScript<PointerProbe>(*target));
    s_Target = reinterpret_cast<OrvixEngine::GameObject*>(GetOrCreateManagedWrapper(target));
    StepFrame();

    TouchDown(80.0f, 120.0f);
    StepFrame();
    const int pressFrame = FrameCount();
    StepFrame();
    TouchUp(80.0f, 120.0f);
    StepFrame();
    const int releaseFrame = FrameCount();
    StepFrame();

    EXPECT_EQ((std::vector<std::string>{std::to_string(pressFrame) + " target PointerPressed",
                                        std::to_string(releaseFrame) + " target PointerReleased",
                                        std::to_string(releaseFrame) + " target PointerClicked"}),
              ProbeEvents());
    s_Target = nullptr;
    InProcessPlayer::Forget();
}

// The standalone module's axis names, as a new module has them, each name an
// axis of the input settings stored with the sample.
TEST(InputModulesInThePlayer, TheStandaloneModulesDefaultAxesAreInTheSamplesStoredInputSettings)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start(ORVIX_UI_SAMPLE_BUNDLE, 160, 240);
    ASSERT_FALSE(HasFatalFailure());
    const InputManager* input = GetInputManager();
    ASSERT_NE(nullptr, input);
    auto* module = ScriptNew<OrvixEngine::UI::StandaloneInputModule>();
    for (System::String* name : {module->get_horizontalAxis(), module->get_verticalAxis(),
                                 module->get_submitButton(), module->get_cancelButton()})
    {
        const std::string text = ScriptStringToUTF8(name);
        int rows = 0;
        for (const InputAxis& axis : input->GetAxes())
            rows += axis.GetName() == text ? 1 : 0;
        EXPECT_LE(1, rows) << text;
    }
    InProcessPlayer::Forget();
}
