// The menu's bar of the two balances: slides in when its game state opens
// it and out when the state closes it, and counts each shown number to the
// player store's balance over one second whenever CurrencyChanged names its
// currency (also while the bar is hidden). Main thread only.
#pragma once

#include "Scripts/Game/Screens/PanelBase.h"

namespace OrvixEngine
{
struct GameObject;
namespace UI
{
struct Text;
}
} // namespace OrvixEngine

namespace Kelvandor
{
// One balance's view; the bar writes only its label.
struct CounterView : System::Object
{
    OrvixEngine::UI::Text* label;
};

struct CurrencyBar : PanelBase
{
    static constexpr float kSlideInDelay = 0.1f;
    static constexpr float kSlideInSeconds = 0.5f;
    static constexpr float kSlideOutSeconds = 0.4f;
    static constexpr float kHiddenY = 150.0f;
    static constexpr float kCountSeconds = 1.0f;

    OrvixEngine::GameObject* barObject;
    CounterView* coinCounter;
    CounterView* secondCounter;
    // The numbers shown now; the count tweens drive them by name.
    float shownCoins;
    float shownSecond;

    // The CurrencyChanged listener lives while the behaviour is enabled.
    void OnEnable_Impl();
    void OnDisable_Impl();
    void Init_Impl() {}
    void AddListeners_Impl() {}
    void RemoveListeners_Impl() {}
    void Open_Impl();
    void Close_Impl();

    // An id of neither currency changes nothing.
    void OnCurrencyChanged(System::String* currencyId);
    // The count tweens' updates.
    void ShowCoins();
    void ShowSecond();
    // The slide-out's end.
    void HideBar();
};
} // namespace Kelvandor
