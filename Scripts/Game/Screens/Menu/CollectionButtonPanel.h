// The main menu's collection button: opens popup 7 through the dispatcher
// unless the press gate blocks (a second tap too soon), and stays hidden in
// the race controller's testMode. The button exists only while its panel is
// open. Main thread only.
#pragma once

#include "Scripts/Game/Screens/PanelBase.h"

namespace OrvixEngine
{
struct Component;
namespace Events
{
template <class... T> struct ScriptCallback;
}
} // namespace OrvixEngine

namespace Kelvandor
{
// The button and the object that carries its visuals.
struct CollectionButtonView : System::Object
{
    OrvixEngine::UI::Button* button;
    OrvixEngine::Component* buttonObject;
};

struct CollectionButtonPanel : PanelBase
{
    // OpenCollection as the one click action every open adds; made on first
    // use and kept.
    static inline OrvixEngine::Events::ScriptCallback<>* openAction;

    CollectionButtonView* buttonView;

    void Init_Impl() {}
    void OnEnable_Impl() {}
    void OnDisable_Impl() {}
    void AddListeners_Impl();
    void RemoveListeners_Impl();
    void Open_Impl();
    // Hides the button even when the panel was not open.
    void Close_Impl();
    void ShowButton();
    void HideButton();

    static void OpenCollection();
};
} // namespace Kelvandor
