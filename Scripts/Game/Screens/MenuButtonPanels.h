// Two one-button panels of the main menu: the play button, which opens the
// play menu (playMode on, state 1, PlayMenuPanel opened), and the settings
// button, which asks the dispatcher for popup 6 and stays hidden in the
// race controller's testMode. The button exists only while its panel is
// open. Main thread only.
#pragma once

#include "Scripts/Game/Screens/PanelBase.h"

namespace OrvixEngine
{
struct Component;
}

namespace Kelvandor
{
struct PlayButtonPanel : PanelBase
{
    OrvixEngine::UI::Button* playButton;

    void Init_Impl() {}
    void OnEnable_Impl() {}
    void OnDisable_Impl() {}
    void AddListeners_Impl();
    void RemoveListeners_Impl();
    void Open_Impl();
    // Hides the button and logs even when the panel was never opened.
    void Close_Impl();

    static void OnPlay();
};

// The settings button and the object that carries it.
struct SettingsButtonSet : System::Object
{
    OrvixEngine::UI::Button* settingsButton;
    OrvixEngine::Component* buttonHolder;
};

struct SettingsButtonPanel : PanelBase
{
    SettingsButtonSet* buttonSet;

    void Init_Impl() {}
    void OnEnable_Impl() {}
    void OnDisable_Impl() {}
    void AddListeners_Impl();
    void RemoveListeners_Impl();
    void Open_Impl();
    void Close_Impl();
    void ShowButton();
    void HideButton();

    // Nothing while the press gate blocks (a second tap too soon).
    static void OpenSettings();
};
} // namespace Kelvandor
