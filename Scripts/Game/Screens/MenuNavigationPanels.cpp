/*
 * Turns the clicks on three menu panels into game state changes. Adding a panel's listeners binds
 * static handlers to its buttons, and those handlers reach the game through GameFlow::instance,
 * read at the click and not stored beforehand. Opening makes the buttons usable, closing first
 * runs the base close and then hides what the panel showed. The blocks at the end register the
 * types, their fields and their handlers with the script runtime.
 */
#include "Scripts/Game/Screens/MenuNavigationPanels.h"

#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/LiveObject.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/GameState.h"
#include "Scripts/Game/Race/ItemCarousel.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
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
void NavSwitchState(std::int32_t id)
{
    ScriptNullCheck(GameFlow::instance)->SwitchToState(id);
}

void NavLog(const char* text, PanelBase* panel)
{
    OrvixEngine::Debug::Log(System::String::Concat(ScriptStringNew(text), panel));
}

// Action is a template argument and the delegate's target is null, so this suits static functions
// alone. The delegate is not kept, which is why the panels remove their listeners with
// RemoveAllListeners and not one by one.
template <void (*Action)()> void NavOnClick(OrvixEngine::UI::Button* button)
{
    ScriptNullCheck(button)->get_onClick()->AddListener(
        ScriptDelegateNew<ScriptCallback<>, Action>(nullptr));
}
} // namespace

void PageLinkPanel::AddListeners_Impl()
{
    NavOnClick<&PageLinkPanel::OnLinkClicked>(ScriptNullCheck(link)->holderButton);
}

// Clears the button's whole listener list, including anything other code has added to it.
void PageLinkPanel::RemoveListeners_Impl()
{
    ScriptNullCheck(ScriptNullCheck(link)->holderButton)->get_onClick()->RemoveAllListeners();
}

void PageLinkPanel::Open_Impl()
{
    PanelBase::Open_Impl();
    ScriptNullCheck(link->holderButton)->set_enabled(true);
    ScriptNullCheck(link->holderObject)->get_gameObject()->SetActive(true);
}

// The button is disabled as well as its object hidden, because holderObject may be a different
// object from the one that carries the button.
void PageLinkPanel::Close_Impl()
{
    PanelBase::Close_Impl();
    ScriptNullCheck(ScriptNullCheck(link)->holderButton)->set_enabled(false);
    ScriptNullCheck(link->holderObject)->get_gameObject()->SetActive(false);
}

void PageLinkPanel::OnLinkClicked()
{
    NavSwitchState(kLinkState);
}

void PageButtonsScreen::AddListeners_Impl()
{
    NavOnClick<&PageButtonsScreen::OnModeClicked>(modeButton);
    NavOnClick<&PageButtonsScreen::OnItemClicked>(itemButton);
    NavOnClick<&PageButtonsScreen::OnFourthClicked>(fourthPageButton);
}

void PageButtonsScreen::RemoveListeners_Impl()
{
    // All three buttons have to be assigned: each is null-checked, both here and when its listener
    // is added.
    for (OrvixEngine::UI::Button* button : {modeButton, itemButton, fourthPageButton})
        ScriptNullCheck(button)->get_onClick()->RemoveAllListeners();
}

void PageButtonsScreen::Open_Impl()
{
    // PanelBase::Open_Impl is not called on this path, so the flag and the listeners are set here;
    // Close_Impl does go through the base.
    isOpen = true;
    AddListeners();
    NavLog(ScreenTexts::PageButtonsOpenLog, this);
    Show(kSpeed);
    // Comes last, so the other panel closes after this screen has begun to show.
    if (Alive(panelToClose))
        panelToClose->Close();
}

void PageButtonsScreen::Close_Impl()
{
    PanelBase::Close_Impl();
    NavLog(ScreenTexts::PageButtonsCloseLog, this);
    Hide(false, kSpeed);
}

void PageButtonsScreen::OnModeClicked()
{
    // Read at the click, so a mode changed while the screen is open takes effect.
    const std::int32_t mode = RaceContext::mode;
    if (mode == 0)
        NavSwitchState(static_cast<std::int32_t>(GameStateId::Menu));
    else if (mode == 1)
        NavSwitchState(static_cast<std::int32_t>(GameStateId::ReturnMenu));
}

void PageButtonsScreen::OnItemClicked()
{
    GameFlow* flow = ScriptNullCheck(GameFlow::instance);
    // The carousel is cleared before the switch, so the race state is entered with the old items
    // already gone.
    ScriptNullCheck(flow->carousel)->Clear();
    flow->SwitchToState(static_cast<std::int32_t>(GameStateId::Race));
}

void PageButtonsScreen::OnFourthClicked()
{
    NavSwitchState(kFourthState);
}

void PlayMenuPanel::AddListeners_Impl()
{
    NavOnClick<&PlayMenuPanel::GoBack>(backButton);
}

void PlayMenuPanel::RemoveListeners_Impl()
{
    ScriptNullCheck(backButton)->get_onClick()->RemoveAllListeners();
}

// The back button's object is what this panel itself shows and hides. As in PageButtonsScreen, the
// flag and listeners are set here without the base open.
void PlayMenuPanel::Open_Impl()
{
    isOpen = true;
    AddListeners();
    NavLog(ScreenTexts::PlayMenuOpenLog, this);
    ScriptNullCheck(backButton)->get_gameObject()->SetActive(true);
}

void PlayMenuPanel::Close_Impl()
{
    PanelBase::Close_Impl();
    NavLog(ScreenTexts::PlayMenuCloseLog, this);
    ScriptNullCheck(backButton)->get_gameObject()->SetActive(false);
}

void PlayMenuPanel::GoBack()
{
    RaceController* controller = RaceContext::raceController;
    // Turned off before the switch, so code that runs on entering the next state already sees
    // playMode as false.
    ScriptNullCheck(controller)->playMode = false;
    NavSwitchState(kBackState);
    // The handler is static and has no panel pointer, so the registry is asked to close the panel
    // by its type.
    ScriptNullCheck(SceneObjectRegistry::instance)->ClosePanel(ScriptTypeObjectOf<PlayMenuPanel>());
}

namespace
{
ORVIX_SCRIPT_CLASS(ButtonHolder, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(holderButton, holderObject);
}
ORVIX_SCRIPT_CLASS(PageLinkPanel, kGameImage, kGameNamespace)
{
    builder.Parent<PanelBase>();
    ORVIX_FIELDS(link);
    // Overrides are listed without the _Impl suffix that the member functions carry; click
    // handlers go in the methods list under their full names.
    ORVIX_OVERRIDES(Init, OnEnable, OnDisable, AddListeners, RemoveListeners, Open, Close);
    ORVIX_METHODS(OnLinkClicked);
}
ORVIX_SCRIPT_CLASS(PageButtonsScreen, kGameImage, kGameNamespace)
{
    // The parent is ScreenBase here, unlike the other two panels, which is why Refresh appears
    // among the overrides.
    builder.Parent<ScreenBase>();
    ORVIX_FIELDS(modeButton, itemButton, fourthPageButton, panelToClose);
    ORVIX_OVERRIDES(Init, OnEnable, OnDisable, Refresh, AddListeners, RemoveListeners, Open, Close);
    ORVIX_METHODS(OnModeClicked, OnItemClicked, OnFourthClicked);
}
ORVIX_SCRIPT_CLASS(PlayMenuPanel, kGameImage, kGameNamespace)
{
    builder.Parent<PanelBase>();
    ORVIX_FIELDS(backButton);
    ORVIX_OVERRIDES(Init, OnEnable, OnDisable, AddListeners, RemoveListeners, Open, Close);
    ORVIX_METHODS(GoBack);
}
} // namespace
} // namespace Kelvandor
