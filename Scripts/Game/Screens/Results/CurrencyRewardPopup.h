// Popup 3: the economy's notice of currency that arrived: a message line
// with the amount and a coloured amount line of the first or the second
// currency, faded in. Shown through the dispatcher's Show (sound 11 and the
// 0.7 s sting, base show at 1.6, then FillAmount with value 2 and value 4);
// its row is registered at start-up. One scene instance. Main thread only.
#pragma once

#include "Scripts/Game/Screens/PanelBase.h"

#include <cstdint>

namespace OrvixEngine::UI
{
struct Text;
}

namespace Kelvandor
{
struct CurrencyRewardPopup : ScreenBase
{
    static constexpr std::int32_t kOpeningSound = 11;
    static constexpr float kShowSpeed = 1.6f;
    static constexpr float kFadeSeconds = 0.5f;

    static inline CurrencyRewardPopup* instance;

    OrvixEngine::UI::Text* messageText;
    OrvixEngine::UI::Text* firstAmountText;
    OrvixEngine::UI::Text* secondAmountText;
    ScriptArray<System::String*>* currencyNames;

    void Awake();
    // The first- or the second-currency key: the message, that currency's
    // amount line on and faded in from alpha 0 over 0.5 s, the other off.
    // Any other key changes nothing.
    void FillAmount(System::String* key, std::int32_t amount);
    // Show at 1.6, then FillAmount.
    void ShowAmount(System::String* key, std::int32_t amount);

    static void RegisterPopupRow();
};
} // namespace Kelvandor
