// The menu's three small navigation panels, whose buttons only switch the
// game state: PageLinkPanel (state 3), PageButtonsScreen (the mode's menu,
// the race with the item row cleared, state 4; it closes another panel when
// it opens) and PlayMenuPanel (the play menu's way back). Their click
// actions are static: they need no panel state. Main thread only.
#pragma once

#include "Scripts/Game/Screens/PanelBase.h"

namespace OrvixEngine
{
struct Component;
}

namespace Kelvandor
{
// A button and the object shown and hidden with it.
struct ButtonHolder : System::Object
{
    OrvixEngine::UI::Button* holderButton;
    OrvixEngine::Component* holderObject;
};

struct PageLinkPanel : PanelBase
{
    static constexpr std::int32_t kLinkState = 3;

    ButtonHolder* link;

    void Init_Impl() {}
    void OnEnable_Impl() {}
    void OnDisable_Impl() {}
    void AddListeners_Impl();
    void RemoveListeners_Impl();
    // Closed, the button is disabled and hidden: it takes no click.
    void Open_Impl();
    void Close_Impl();

    static void OnLinkClicked();
};

struct PageButtonsScreen : ScreenBase
{
    static constexpr float kSpeed = 40.0f;
    static constexpr std::int32_t kFourthState = 4;

    OrvixEngine::UI::Button* modeButton;
    OrvixEngine::UI::Button* itemButton;
    OrvixEngine::UI::Button* fourthPageButton;
    // Closed when this screen opens; may be empty.
    PanelBase* panelToClose;

    void Init_Impl() {}
    void OnEnable_Impl() {}
    void OnDisable_Impl() {}
    System::Object* Refresh_Impl() { return nullptr; }
    // The base close-button listener is not added.
    void AddListeners_Impl();
    void RemoveListeners_Impl();
    void Open_Impl();
    void Close_Impl();

    // The mode's menu: 1 in mode 0, 11 in mode 1, nothing in any other mode.
    static void OnModeClicked();
    static void OnItemClicked();
    static void OnFourthClicked();
};

struct PlayMenuPanel : PanelBase
{
    static constexpr std::int32_t kBackState = 8;

    OrvixEngine::UI::Button* backButton;

    void Init_Impl() {}
    void OnEnable_Impl() {}
    void OnDisable_Impl() {}
    void AddListeners_Impl();
    void RemoveListeners_Impl();
    void Open_Impl();
    void Close_Impl();

    // Leaves the play menu: the race controller's playMode off, state 8,
    // and this panel closed through the registry.
    static void GoBack();
};
} // namespace Kelvandor
