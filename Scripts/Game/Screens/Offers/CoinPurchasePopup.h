// Popup 2: the coin economy's offer of units of the second currency for
// coins, shown when an action needs more units than the player holds. The
// dispatcher shows it with the pack's item id, the number of units and the
// price text (after sound 12); its buy button hands the purchase back to the
// progress manager and the popup stays up until its close button. One scene
// instance. Main thread only.
#pragma once

#include "Scripts/Game/Screens/PanelBase.h"

#include <cstdint>

namespace OrvixEngine::UI
{
struct Text;
}

namespace Kelvandor
{
struct CurrencyNames;

struct CoinPurchasePopup : ScreenBase
{
    static constexpr std::int32_t kOpeningSound = 12;
    static constexpr float kShowSpeed = 1.6f;

    static inline CoinPurchasePopup* instance;

    OrvixEngine::UI::Button* buyButton;
    OrvixEngine::UI::Text* itemLine;
    OrvixEngine::UI::Text* amountLine;
    OrvixEngine::UI::Text* priceLine;
    // The currencies' display names; the second currency's is shown.
    CurrencyNames* itemInfo;
    // Taken at each show.
    System::String* itemId;
    float price;
    std::int32_t amount;

    void Awake();
    void AddListeners_Impl();
    void RemoveListeners_Impl();

    // What the dispatcher's Show does for type 2: base show at 1.6, the log
    // line, the item and amount lines in the second currency's colour, the
    // price parsed culture-invariant (a text that is not a number raises
    // FormatException naming it) and its line.
    void ShowPurchase(System::String* purchaseItemId, std::int32_t purchaseAmount,
                      System::String* priceText);
    // The buy button: the pack bought with coins through the progress
    // manager. Nothing guards a second press; it asks again.
    void ConfirmPurchase();

    // The fixed word, then the coloured glyph (50001) and the lower-cased name.
    static System::String* ItemText(System::String* currencyName);
    // The fixed word, then the coloured glyph, the encoded amount and the
    // lower-cased name.
    static System::String* AmountText(std::int32_t units, System::String* currencyName);
    // The price in the number format, its join, the coin glyph (50012) and
    // the closing text.
    static System::String* PriceText(float coins);

    // The dispatcher's row of type 2, registered at start-up; tests that
    // replaced the row put it back with this.
    static void RegisterPopupRow();
};
} // namespace Kelvandor
