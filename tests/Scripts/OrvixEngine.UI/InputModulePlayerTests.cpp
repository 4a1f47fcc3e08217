// The touch input module inside the whole player: a finger reported through
// the shell's touch callbacks over a receiver gives exactly PointerPressed in
// the frame it began and PointerReleased then PointerClicked in the frame it
// ended, through the player's own frame (touch publishing, the event system's
// Update among the scripts).
#include "Classes/Input/TouchInput.h"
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
#include "Scripts/OrvixEngine.UI/Events/EventReceivers.h"
#include "Scripts/OrvixEngine.UI/InputModules/StandaloneInputModule.h"
#include "Scripts/OrvixEngine.UI/InputModules/TouchInputModule.h"
#include "Scripts/OrvixEngine.UI/Raycasters/RaycasterBase.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "tests/Classes/Shell/InProcessPlayer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace UIPlayerTests
{
using OrvixEngine::UI::PointerEventInfo;

int s_Frame = 0;
// "<frame> <kind>" of every event the tap probe got.
std::vector<std::string> s_Events;
// The probe's game object; static storage, so the collector sees it.
OrvixEngine::GameObject* s_Target = nullptr;

struct TapProbe : OrvixEngine::MonoBehaviour
{
    void Ctor() {}
    void Note(const char* kind) { s_Events.push_back(std::to_string(s_Frame) + " " + kind); }
    void OnPointerPressed(PointerEventInfo*) { Note("PointerPressed"); }
    void OnPointerReleased(PointerEventInfo*) { Note("PointerReleased"); }
    void OnPointerClicked(PointerEventInfo*) { Note("PointerClicked"); }
};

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

ORVIX_SCRIPT_CLASS_NAMED(UIPlayerTests::TapProbe, "UIPlayerTests.dll", "UIPlayerTests",
                         "PlayerTapProbe")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Interface<OrvixEngine::UI::IPointerPressedReceiver>();
    builder.Interface<OrvixEngine::UI::IPointerReleasedReceiver>();
    builder.Interface<OrvixEngine::UI::IPointerClickedReceiver>();
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(OnPointerPressed, OnPointerReleased, OnPointerClicked);
}

ORVIX_SCRIPT_CLASS_NAMED(UIPlayerTests::WholeScreenRaycaster, "UIPlayerTests.dll", "UIPlayerTests",
                         "PlayerWholeScreenRaycaster")
{
    builder.Parent<OrvixEngine::UI::RaycasterBase>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(Raycast, get_viewCamera);
}

template <class T> void Attach(Orvix::GameObject& owner)
{
    std::string error;
    ASSERT_NE(nullptr, AttachNewComponentOfScriptClass(owner, MonoBehaviour::kClassID,
                                                       ScriptClassOf<T>(), &error))
        << error;
}

// The shell's frame: touches published, then the engine's frame.
void ShellFrame()
{
    ++s_Frame;
    PlayerFrameStep();
    PlayerRunFrame();
}
} // namespace UIPlayerTests

TEST(InputModulesInThePlayer, AShellTouchOverAReceiverPressesInItsFirstFrameAndClicksInItsLast)
{
    using namespace UIPlayerTests;
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start(ORVIX_UI_SAMPLE_BUNDLE, 160, 240);
    ASSERT_FALSE(HasFatalFailure());

    Orvix::GameObject* events = CreateGameObjectWithComponents("events", {"Transform"});
    ASSERT_NE(nullptr, events);
    Attach<OrvixEngine::UI::EventSystem>(*events);
    Attach<OrvixEngine::UI::TouchInputModule>(*events);
    Attach<WholeScreenRaycaster>(*events);
    Orvix::GameObject* target = CreateGameObjectWithComponents("target", {"Transform"});
    ASSERT_NE(nullptr, target);
    Attach<TapProbe>(*target);
    ASSERT_FALSE(HasFatalFailure());
    s_Target = reinterpret_cast<OrvixEngine::GameObject*>(GetOrCreateManagedWrapper(target));
    ShellFrame();

    auto finger = std::make_shared<ShellTouch>();
    finger->view = &s_Frame;
    finger->viewWidth = finger->mainWidth = 32.0f;
    finger->viewHeight = finger->mainHeight = 32.0f;
    finger->location = finger->previousLocation = Vector2f(16.0f, 16.0f);
    finger->mainLocation = finger->previousMainLocation = finger->location;
    finger->tapCount = 1;
    finger->phase = kTouchBegan;
    const ShellTouchEvent began{&finger, 1, &finger, 1};
    PlayerTouchesBegan(began);
    ShellFrame();
    const int pressFrame = s_Frame;
    ShellFrame();
    finger->phase = kTouchEnded;
    const ShellTouchEvent ended{&finger, 1, &finger, 1};
    PlayerTouchesEnded(ended);
    ShellFrame();
    const int releaseFrame = s_Frame;
    ShellFrame();

    EXPECT_EQ((std::vector<std::string>{std::to_string(pressFrame) + " PointerPressed",
                                        std::to_string(releaseFrame) + " PointerReleased",
                                        std::to_string(releaseFrame) + " PointerClicked"}),
              s_Events);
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
