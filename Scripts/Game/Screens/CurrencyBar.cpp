/*
 * Animates a bar object and the two numbers on it, each through its own tweens. Opening and
 * closing move the bar, and the slide-out's end switches it off. Separately, a currency event
 * makes a tween move a float field of the bar towards the stored balance, and that tween's update
 * writes the field into a label. The event carries only a currency id, so the player store must
 * already hold the new balance when it is sent.
 */
#include "Scripts/Game/Screens/CurrencyBar.h"

#include "Platform/TweenKit/TweenParams.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Foundation/EconomyConstants.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/Records/GameRecords.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/Game/Screens/UiUtil.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Vector2.h"

namespace Kelvandor
{
using OrvixEngine::RectTransform;
using OrvixEngine::Vector2;
using System::String;
using TweenKit::EaseType;
using TweenKit::TweenCallback;

namespace
{
// A new delegate is made on each call, also for removal. That works because delegates compare by
// target and method, so the one passed to RemoveListener equals the one added.
EventCallback<String*>* BarCurrencyListener(CurrencyBar* bar)
{
    return ScriptDelegateNew<EventCallback<String*>, &CurrencyBar::OnCurrencyChanged>(bar);
}

// Both checks raise when the store or its record is not there yet, so a count cannot start towards
// a made-up balance.
PlayerRecord* BarPlayerData()
{
    PlayerStore* store = ScriptNullCheck(PlayerStore::Instance);
    return ScriptNullCheck(store->data);
}

// The field is addressed by its registered name, and the count runs from whatever that field holds
// now. With 100 shown and a balance of 250, the linear ease passes 175 after half a second.
void BarCountTo(CurrencyBar* bar, const char* field, std::int32_t balance, TweenCallback* update)
{
    TweenKit::Tweens::To(bar, CurrencyBar::kCountSeconds,
                         ScriptNew<TweenKit::TweenParams>()
                             ->Prop(ScriptStringNew(field), static_cast<float>(balance))
                             ->Ease(EaseType::Linear)
                             ->OnUpdate(update));
}

// The shown value is usually fractional in the middle of a count; the number format decides how it
// is written before the digits are encoded.
String* BarBalanceText(String* glyph, float shown)
{
    return String::Concat(glyph, GlyphOffsetEncoder::EncodeRange10000(
                                     ScriptToString(shown, ScreenTexts::NumberFormat)));
}
} // namespace

void CurrencyBar::OnEnable_Impl()
{
    EventMessenger<String*>::AddListener(EventNames::CurrencyChanged(), BarCurrencyListener(this));
}

void CurrencyBar::OnDisable_Impl()
{
    EventMessenger<String*>::RemoveListener(EventNames::CurrencyChanged(),
                                            BarCurrencyListener(this));
}

void CurrencyBar::Open_Impl()
{
    PanelBase::Open_Impl();
    // HideBar leaves the object inactive after a close, so it has to be switched on before the
    // slide can be seen.
    ScriptNullCheck(barObject)->SetActive(true);
    UiUtil::SlideTo(barObject->GetComponent<RectTransform>(), Vector2{0.0f, 0.0f}, kSlideInSeconds,
                    EaseType::EaseOutCubic, kSlideInDelay);
}

void CurrencyBar::Close_Impl()
{
    PanelBase::Close_Impl();
    // SlideTo ends a slide-in still under way: the bar leaves from where it is.
    UiUtil::SlideTo(ScriptNullCheck(barObject)->GetComponent<RectTransform>(),
                    Vector2{0.0f, kHiddenY}, kSlideOutSeconds, EaseType::EaseInOutCubic, 0.0f,
                    ScriptDelegateNew<TweenCallback, &CurrencyBar::HideBar>(this));
}

void CurrencyBar::HideBar()
{
    // The bar may be gone with its scene before the slide ends.
    if (OrvixEngine::Object::op_Implicit(barObject))
        barObject->SetActive(false);
}

// Each currency has its own field and update callback, so counts for both can run side by side
// without disturbing each other. The balance is read once, when the event arrives, and a later
// change needs an event of its own.
void CurrencyBar::OnCurrencyChanged(String* currencyId)
{
    // A second change while a count runs starts a second count beside it:
    // both end on the same balance.
    if (String::Equals(currencyId, EconomyConstants::CurrencyAId()))
        BarCountTo(this, "shownCoins", BarPlayerData()->mainCurrencyCount,
                   ScriptDelegateNew<TweenCallback, &CurrencyBar::ShowCoins>(this));
    if (String::Equals(currencyId, EconomyConstants::CurrencyBId()))
        BarCountTo(this, "shownSecond", BarPlayerData()->secondCurrencyCount,
                   ScriptDelegateNew<TweenCallback, &CurrencyBar::ShowSecond>(this));
}

// Runs on each update of the coin count and formats the value the tween has put into shownCoins.
// In this class only that tween calls it, so the label keeps its text until a change of this
// currency arrives.
void CurrencyBar::ShowCoins()
{
    ScriptNullCheck(ScriptNullCheck(ScriptNullCheck(coinCounter)->label))
        ->set_text(BarBalanceText(GlyphOffsetEncoder::GlyphText50000(), shownCoins));
}

void CurrencyBar::ShowSecond()
{
    ScriptNullCheck(ScriptNullCheck(ScriptNullCheck(secondCounter)->label))
        ->set_text(BarBalanceText(GlyphOffsetEncoder::GlyphText50001(), shownSecond));
}

namespace
{
ORVIX_SCRIPT_CLASS(CounterView, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(label);
}
ORVIX_SCRIPT_CLASS(CurrencyBar, kGameImage, kGameNamespace)
{
    builder.Parent<PanelBase>();
    ORVIX_FIELDS(barObject, coinCounter, secondCounter);
    // The registered name must stay equal to the string OnCurrencyChanged passes to BarCountTo, as
    // the tween finds the field by it; the same holds for shownSecond. Neither is serialized,
    // since both hold only a passing display value.
    builder.Field("shownCoins", &CurrencyBar::shownCoins,
                  kScriptFieldPublic | kScriptFieldNotSerialized);
    builder.Field("shownSecond", &CurrencyBar::shownSecond,
                  kScriptFieldPublic | kScriptFieldNotSerialized);
    ORVIX_OVERRIDES(Init, OnEnable, OnDisable, AddListeners, RemoveListeners, Open, Close);
    ORVIX_METHODS(OnCurrencyChanged, ShowCoins, ShowSecond, HideBar);
}
} // namespace
} // namespace Kelvandor
