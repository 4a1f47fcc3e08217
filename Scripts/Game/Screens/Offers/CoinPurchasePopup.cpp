/*
 * Connects one offer popup to the popup dispatcher and carries a purchase from show to
 * confirmation. A row registered at start-up tells the dispatcher how to find the instance and
 * which function shows it. ShowPurchase stores the item id, amount and parsed price and fills the
 * three text lines; ConfirmPurchase later sends those stored values to the progress manager. A
 * show therefore has to come before a press of the buy button.
 */
#include "Scripts/Game/Screens/Offers/CoinPurchasePopup.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptText.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Screens/Common/CurrencyText.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/Game/Screens/Popups/RewardMessagePopup.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/Events/ListenerCalls.h"

#include <string>

namespace Kelvandor
{
using System::String;

namespace
{
// Value 3 is the pack's item id, value 4 the units, value 5 the price text.
void ShowCoinPurchaseThroughDispatcher(ScreenBase* popup, String*, System::Object* value3,
                                       std::int32_t value4, String* value5, bool)
{
    // The cast is unchecked: it relies on the row's instance function returning a
    // CoinPurchasePopup, so the two must change together.
    static_cast<CoinPurchasePopup*>(popup)->ShowPurchase(ScriptAs<String>(value3), value4, value5);
}

void RegisterCoinPurchaseRowAtStartup(void*)
{
    CoinPurchasePopup::RegisterPopupRow();
}

StartupShutdownRegistrar s_CoinPurchaseRowRegistrar(&RegisterCoinPurchaseRowAtStartup, nullptr);

// Both the names object and its second currency's name must be set; either one missing stops the
// show at the null check.
String* CurrencyBName(CurrencyNames* names)
{
    return ScriptNullCheck(ScriptNullCheck(names)->currencyB);
}
} // namespace

void CoinPurchasePopup::RegisterPopupRow()
{
    PopupRow row;
    row.type = PopupType::CoinPurchase;
    // The instance is read when the dispatcher asks, not when the row is made, so the row can be
    // registered before Awake has run.
    row.instance = []() -> ScreenBase* { return instance; };
    row.openingSound = kOpeningSound;
    row.show = &ShowCoinPurchaseThroughDispatcher;
    // The dispatcher's Hide(true, 2.0) is the base hide.
    PopupDispatcher::RegisterRow(row);
}

// The popup that woke last is the one the dispatcher finds.
void CoinPurchasePopup::Awake()
{
    ScreenBase::Awake();
    instance = this;
}

void CoinPurchasePopup::AddListeners_Impl()
{
    ScreenBase::AddListeners_Impl();
    ScriptNullCheck(buyButton)
        ->get_onClick()
        ->AddListener(ScriptDelegateNew<OrvixEngine::Events::ScriptCallback<>,
                                        &CoinPurchasePopup::ConfirmPurchase>(this));
}

void CoinPurchasePopup::RemoveListeners_Impl()
{
    ScreenBase::RemoveListeners_Impl();
    // Clears every listener added to the button from code, not just ConfirmPurchase, so a listener
    // another class adds here is lost as well.
    ScriptNullCheck(buyButton)->get_onClick()->RemoveAllListeners();
}

void CoinPurchasePopup::ShowPurchase(String* purchaseItemId, std::int32_t purchaseAmount,
                                     String* priceText)
{
    ScreenBase::Show_Impl(kShowSpeed);
    // The id is kept because the press comes later, when the dispatcher's arguments are gone.
    itemId = purchaseItemId;
    OrvixEngine::Debug::Log(String::Concat(
        ScriptStringNew(ScreenTexts::CoinPurchaseLogA), purchaseItemId,
        ScriptStringNew(ScreenTexts::CoinPurchaseLogB), purchaseAmount,
        ScriptStringNew(ScreenTexts::CoinPurchaseLogC), priceText));
    String* name = CurrencyBName(itemInfo);
    ScriptNullCheck(itemLine)->set_text(ItemText(name));
    ScriptNullCheck(amountLine)->set_text(AmountText(purchaseAmount, name));
    amount = purchaseAmount;
    // The economy passes a float's text; anything else is a caller's fault
    // that must name the text it could not read.
    float parsed = 0.0f;
    // A text such as "12.5" gives 12.5. The field price is written only after a successful parse,
    // so an unreadable text never puts a value in it.
    if (!ScriptTryParse(priceText, parsed))
    {
        // A null text is written out as "null", since only a real string can be converted for the
        // message.
        const std::string message = std::string(ScreenTexts::CoinPurchaseBadPriceText) +
                                    (priceText != nullptr ? ScriptStringToUTF8(priceText) : "null");
        ScriptRaise<System::FormatException>(message.c_str());
    }
    price = parsed;
    ScriptNullCheck(priceLine)->set_text(PriceText(price));
}

// Pays with the stored number, not with the text on the price line, so the rounding of the number
// format cannot change what is charged.
void CoinPurchasePopup::ConfirmPurchase()
{
    ScriptNullCheck(ProgressManager::Instance)
        ->BuyCurrencyPackWithMainCurrency(itemId, amount, price);
}

// Only the fixed word goes through the encoder; the name is joined as plain text. The invariant
// lower-casing gives the same letters whatever the device's language.
String* CoinPurchasePopup::ItemText(String* currencyName)
{
    return String::Concat(
        GlyphOffsetEncoder::EncodeRange40000(ScriptStringNew(ScreenTexts::CoinPurchaseItemWord)),
        CurrencyText::ColourPart(Currency::B), GlyphOffsetEncoder::GlyphText50001(),
        ScriptNullCheck(currencyName)->ToLowerInvariant(), ScreenTexts::CurrencyColourEnd);
}

// Unlike ItemText, this leaves the glyph, the number and the lower-casing to
// CurrencyText::AmountPart; only the colour is put around them here.
String* CoinPurchasePopup::AmountText(std::int32_t units, String* currencyName)
{
    return String::Concat(
        GlyphOffsetEncoder::EncodeRange40000(ScriptStringNew(ScreenTexts::CoinPurchaseAmountWord)),
        CurrencyText::ColourPart(Currency::B),
        CurrencyText::AmountPart(Currency::B, units, currencyName, NameCase::Lower),
        ScreenTexts::CurrencyColourEnd);
}

// Takes the parsed float rather than the caller's text, so the line has the same number format
// however the price was written.
String* CoinPurchasePopup::PriceText(float coins)
{
    return String::Concat(ScriptToString(coins, ScreenTexts::NumberFormat),
                          ScriptStringNew(ScreenTexts::CoinPurchasePriceJoin),
                          GlyphOffsetEncoder::GlyphText50012(),
                          ScriptStringNew(ScreenTexts::CoinPurchasePriceClose));
}

namespace
{
ORVIX_SCRIPT_CLASS(CoinPurchasePopup, kGameImage, kGameNamespace)
{
    builder.Parent<ScreenBase>();
    ORVIX_STATIC_FIELDS(instance);
    ORVIX_FIELDS(buyButton, itemLine, amountLine, priceLine, itemInfo, itemId, price, amount);
    ORVIX_METHODS(Awake, ShowPurchase, ConfirmPurchase, ItemText, AmountText, PriceText);
    // These two are registered as overrides, so a call to AddListeners or RemoveListeners through
    // the base reaches the versions above, which call the base's first.
    ORVIX_OVERRIDES(AddListeners, RemoveListeners);
}
} // namespace
} // namespace Kelvandor
