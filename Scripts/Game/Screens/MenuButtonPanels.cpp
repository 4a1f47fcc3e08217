/*
 * Opens, closes and handles clicks for two single-button menu panels. In both, Open marks the
 * panel open, attaches the click listener and then shows the button, while Close runs the base
 * close and then hides it. The click handlers are static and reach the game through shared
 * objects: the race controller, the game flow, the scene object registry and the popup dispatcher.
 */
#include "Scripts/Game/Screens/MenuButtonPanels.h"

#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/LiveObject.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/GameState.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Screens/MenuNavigationPanels.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/Game/Screens/PressGate.h"
#include "Scripts/Game/Screens/SceneObjectRegistry.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"

namespace Kelvandor
{
using OrvixEngine::Events::ScriptCallback;

namespace
{
void ButtonPanelLog(const char* text, PanelBase* panel)
{
    OrvixEngine::Debug::Log(System::String::Concat(ScriptStringNew(text), panel));
}

// Checks both the set and its button. ShowButton and HideButton read buttonSet again without a
// check of their own, so their call to this has to come first.
OrvixEngine::UI::Button* SettingsButton(SettingsButtonPanel* panel)
{
    return ScriptNullCheck(ScriptNullCheck(panel->buttonSet)->settingsButton);
}
} // namespace

void PlayButtonPanel::AddListeners_Impl()
{
    ScriptNullCheck(playButton)
        ->get_onClick()
        ->AddListener(ScriptDelegateNew<ScriptCallback<>, &PlayButtonPanel::OnPlay>(nullptr));
}

void PlayButtonPanel::RemoveListeners_Impl()
{
    ScriptNullCheck(playButton)->get_onClick()->RemoveAllListeners();
}

void PlayButtonPanel::Open_Impl()
{
    // Open sets the flag and adds the listeners itself instead of calling the base open; Close
    // does go through the base.
    isOpen = true;
    AddListeners();
    ButtonPanelLog(ScreenTexts::PlayButtonOpenLog, this);
    ScriptNullCheck(playButton)->get_gameObject()->SetActive(true);
}

void PlayButtonPanel::Close_Impl()
{
    PanelBase::Close_Impl();
    ButtonPanelLog(ScreenTexts::PlayButtonCloseLog, this);
    ScriptNullCheck(playButton)->get_gameObject()->SetActive(false);
}

void PlayButtonPanel::OnPlay()
{
    // A missing controller raises before anything has changed. playMode is set ahead of the state
    // switch, so it already holds while the Menu state is entered, and the panel is opened once
    // the switch call has returned.
    RaceController* controller = RaceContext::raceController;
    ScriptNullCheck(controller)->playMode = true;
    ScriptNullCheck(GameFlow::instance)
        ->SwitchToState(static_cast<std::int32_t>(GameStateId::Menu));
    ScriptNullCheck(SceneObjectRegistry::instance)->OpenPanel(ScriptTypeObjectOf<PlayMenuPanel>());
}

void SettingsButtonPanel::AddListeners_Impl()
{
    SettingsButton(this)->get_onClick()->AddListener(
        ScriptDelegateNew<ScriptCallback<>, &SettingsButtonPanel::OpenSettings>(nullptr));
}

void SettingsButtonPanel::RemoveListeners_Impl()
{
    SettingsButton(this)->get_onClick()->RemoveAllListeners();
}

void SettingsButtonPanel::Open_Impl()
{
    isOpen = true;
    AddListeners();
    // A scene without a race controller is not in testMode.
    RaceController* controller = RaceContext::raceController;
    // In testMode the panel still counts as open and its listener is attached; only the showing of
    // the button is left out. The liveness test comes first, so a dead controller is not read.
    if (!(Alive(controller) && controller->testMode))
        ShowButton();
}

void SettingsButtonPanel::Close_Impl()
{
    PanelBase::Close_Impl();
    // Runs after a testMode open as well, where the button was not shown by this panel.
    HideButton();
}

void SettingsButtonPanel::ShowButton()
{
    // Two separate switches: the button component takes clicks again, and the holder object makes
    // it visible.
    SettingsButton(this)->set_enabled(true);
    ScriptNullCheck(buttonSet->buttonHolder)->get_gameObject()->SetActive(true);
}

void SettingsButtonPanel::HideButton()
{
    SettingsButton(this)->set_enabled(false);
    ScriptNullCheck(buttonSet->buttonHolder)->get_gameObject()->SetActive(false);
}

void SettingsButtonPanel::OpenSettings()
{
    // A blocked press is dropped, not kept for later.
    if (PressGate::blocked)
        return;
    PopupDispatcher::Show(PopupType::Settings);
}

namespace
{
ORVIX_SCRIPT_CLASS(PlayButtonPanel, kGameImage, kGameNamespace)
{
    builder.Parent<PanelBase>();
    ORVIX_FIELDS(playButton);
    ORVIX_OVERRIDES(Init, OnEnable, OnDisable, AddListeners, RemoveListeners, Open, Close);
    ORVIX_METHODS(OnPlay);
}
ORVIX_SCRIPT_CLASS(SettingsButtonSet, kGameImage, kGameNamespace)
{
    // The set is a plain object, not a component; the serializable flag lets its two references be
    // stored with the panel that holds it.
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(settingsButton, buttonHolder);
}
ORVIX_SCRIPT_CLASS(SettingsButtonPanel, kGameImage, kGameNamespace)
{
    builder.Parent<PanelBase>();
    ORVIX_FIELDS(buttonSet);
    ORVIX_OVERRIDES(Init, OnEnable, OnDisable, AddListeners, RemoveListeners, Open, Close);
    ORVIX_METHODS(ShowButton, HideButton, OpenSettings);
}
} // namespace
} // namespace Kelvandor
