/*
 * Shows how much of one currency has arrived, as a message and a coloured amount that fades in.
 * The row registered at start-up makes the dispatcher call the base show and then FillAmount;
 * ShowAmount takes the same two steps without the dispatcher. FillAmount turns the key into a
 * currency, and that choice drives the colour, the name and which of the two amount texts is
 * visible.
 */
#include "Scripts/Game/Screens/Results/CurrencyRewardPopup.h"

#include "Platform/ScriptRuntime/Objects/ScriptText.h"
#include "Platform/TweenKit/Tweens.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Foundation/EconomyConstants.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Screens/Common/CurrencyText.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/Game/Screens/UiUtil.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/GameObject.h"

namespace Kelvandor
{
using System::String;

namespace
{
// Takes just the key and the amount from the dispatcher's general argument list. The qualified
// call runs ScreenBase's show directly, without virtual dispatch.
void ShowCurrencyRewardThroughDispatcher(ScreenBase* popup, String* key, System::Object*,
                                         std::int32_t amount, String*, bool)
{
    popup->ScreenBase::Show_Impl(CurrencyRewardPopup::kShowSpeed);
    static_cast<CurrencyRewardPopup*>(popup)->FillAmount(key, amount);
}

void RegisterCurrencyRewardRowAtStartup(void*)
{
    CurrencyRewardPopup::RegisterPopupRow();
}

StartupShutdownRegistrar s_CurrencyRewardRowRegistrar(&RegisterCurrencyRewardRowAtStartup, nullptr);
} // namespace

void CurrencyRewardPopup::RegisterPopupRow()
{
    PopupRow row;
    row.type = PopupType::CurrencyReward;
    // Evaluated at show time, since registration happens before Awake has set instance.
    row.instance = []() -> ScreenBase* { return instance; };
    row.openingSound = kOpeningSound;
    row.show = &ShowCurrencyRewardThroughDispatcher;
    PopupDispatcher::RegisterRow(row);
}

void CurrencyRewardPopup::Awake()
{
    ScreenBase::Awake();
    instance = this;
}

void CurrencyRewardPopup::FillAmount(String* key, std::int32_t amount)
{
    // This starting value is not relied on: each path below either assigns the currency or returns
    // before any text is touched.
    Currency currency = Currency::A;
    if (String::Equals(key, EconomyConstants::CurrencyAId()))
        currency = Currency::A;
    else if (String::Equals(key, EconomyConstants::CurrencyBId()))
        currency = Currency::B;
    else
        return;

    // The enum's number is the array index, so currencyNames must be filled in the order of the
    // Currency values.
    String* name = ScriptNullCheck(currencyNames)->At(static_cast<std::int32_t>(currency));
    // Only the fixed message passes through the glyph encoder; the colour, amount and name parts
    // are joined on afterwards. The closing part ends the colour that ColourPart opened.
    ScriptNullCheck(messageText)
        ->set_text(String::Concat(GlyphOffsetEncoder::EncodeRange40000(
                                      ScriptStringNew(ScreenTexts::CurrencyRewardMessage)),
                                  CurrencyText::ColourPart(currency),
                                  CurrencyText::AmountPart(currency, amount, name, NameCase::Upper),
                                  ScreenTexts::CurrencyColourEnd));

    // For an amount of 250 with the first currency's key, firstAmountText shows 250 and
    // secondAmountText's object goes off. The second key swaps the two roles, so an amount from an
    // earlier showing does not stay beside the new one.
    OrvixEngine::UI::Text* shown = currency == Currency::A ? firstAmountText : secondAmountText;
    OrvixEngine::UI::Text* other = currency == Currency::A ? secondAmountText : firstAmountText;
    ScriptNullCheck(shown)->set_text(String::Concat(
        CurrencyText::ColourPart(currency), ScriptToString(amount, ScreenTexts::NumberFormat),
        ScreenTexts::CurrencyColourEnd));
    shown->get_gameObject()->SetActive(true);
    ScriptNullCheck(other)->get_gameObject()->SetActive(false);
    // A fade from an earlier showing may still be running on this text. It is killed first so that
    // two tweens do not write the same alpha.
    TweenKit::Tweens::KillTweensOf(shown);
    UiUtil::FadeGraphic(shown, true, TweenKit::EaseType::EaseOutCubic, 1.0f, kFadeSeconds, 0.0f);
}

void CurrencyRewardPopup::ShowAmount(String* key, std::int32_t amount)
{
    ScreenBase::Show_Impl(kShowSpeed);
    FillAmount(key, amount);
}

namespace
{
ORVIX_SCRIPT_CLASS(CurrencyRewardPopup, kGameImage, kGameNamespace)
{
    builder.Parent<ScreenBase>();
    ORVIX_STATIC_FIELDS(instance);
    ORVIX_FIELDS(messageText, firstAmountText, secondAmountText, currencyNames);
    ORVIX_METHODS(Awake, FillAmount, ShowAmount);
}
} // namespace
} // namespace Kelvandor
