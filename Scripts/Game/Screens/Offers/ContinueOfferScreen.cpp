/*
 * Runs a timed offer that ends in one of three ways. Open_Impl shows the screen, works out the
 * price and starts a looping tween whose callbacks live in a separate steps object. If the tween
 * finishes, the steps object switches the game state. The two buttons pause the tween first: the
 * video hands the ad controller a routine that switches state, and the coin purchase either goes
 * through or leaves a popup whose hide comes back to OnCoinPopupHidden. The countdownTween field
 * ties these paths together, so each of them must allow for it being null.
 */
#include "Scripts/Game/Screens/Offers/ContinueOfferScreen.h"

#include "Platform/TweenKit/Tween.h"
#include "Platform/TweenKit/TweenParams.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Boot/RewardedAdController.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/LiveObject.h"
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Component.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/Events/ListenerCalls.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Vector2.h"

#include <algorithm>
#include <cmath>

namespace Kelvandor
{
using OrvixEngine::Color;
using System::String;
using TweenKit::TweenCallback;

namespace
{
// Where the count stands beside the video element, and alone.
constexpr OrvixEngine::Vector2 kCountBesideVideo{-165.0f, 32.0f};
// Same height as beside the video element; only the horizontal place changes.
constexpr OrvixEngine::Vector2 kCountAlone{0.0f, 32.0f};

// The method is a template argument, so each tween callback is bound to its steps object without a
// wrapper function of its own.
template <void (ContinueCountdownSteps::*Method)()>
TweenCallback* ContinueStep(ContinueCountdownSteps* steps)
{
    return ScriptDelegateNew<TweenCallback, Method>(steps);
}

template <void (ContinueOfferScreen::*Method)()>
OrvixEngine::Events::ScriptCallback<>* ContinueButtonAction(ContinueOfferScreen* screen)
{
    return ScriptDelegateNew<OrvixEngine::Events::ScriptCallback<>, Method>(screen);
}

// The race controller's second colour; white without a controller.
Color ContinueFlashColour()
{
    RaceController* controller = RaceContext::raceController;
    return Alive(controller) ? controller->highlightColour : Color::get_white();
}

// Needs a live game flow: a missing one fails at the null check instead of leaving the player on
// the offer in silence.
void SwitchGameState(std::int32_t id)
{
    ScriptNullCheck(GameFlow::instance)->SwitchToState(id);
}
} // namespace

void ContinueOfferScreen::AddListeners_Impl()
{
    ScreenBase::AddListeners_Impl();
    ScriptNullCheck(videoButton)
        ->get_onClick()
        ->AddListener(ContinueButtonAction<&ContinueOfferScreen::WatchVideo>(this));
    ScriptNullCheck(coinButton)
        ->get_onClick()
        ->AddListener(ContinueButtonAction<&ContinueOfferScreen::BuyWithCoins>(this));
}

void ContinueOfferScreen::RemoveListeners_Impl()
{
    ScreenBase::RemoveListeners_Impl();
    ScriptNullCheck(videoButton)->get_onClick()->RemoveAllListeners();
    ScriptNullCheck(coinButton)->get_onClick()->RemoveAllListeners();
}

// StartCountdown comes last because it can return early; by then the buttons already answer and
// the price is set.
void ContinueOfferScreen::Open_Impl()
{
    isOpen = true;
    AddListeners();
    Show(kShowSpeed);
    SetPrice();
    StartCountdown();
}

// The tween must be killed as well as hidden: left running, it would reach OnComplete and switch
// the game state after the player had already moved on. Kill does not clear the field, so null
// means that no count was ever started.
void ContinueOfferScreen::Close_Impl()
{
    PanelBase::Close_Impl();
    Hide(false, 1.0f);
    if (countdownTween != nullptr)
        countdownTween->Kill();
}

// With a base of 2 the first continue costs 2, the second 4 and the sixth 64; the seventh would be
// 128 and is held at 64. A base of 1.5 gives 1.5 at first, which is raised to 2.
float ContinueOfferScreen::PriceFor(float base, std::int32_t continuesUsed)
{
    const float raised = std::pow(base, static_cast<float>(continuesUsed + 1));
    return std::clamp(raised, kMinPrice, kMaxPrice);
}

String* ContinueOfferScreen::PriceLine(float price)
{
    return String::Concat(GlyphOffsetEncoder::EncodeRange10000(ScriptToString(price)),
                          ScriptStringNew(ScreenTexts::ContinuePriceJoin),
                          GlyphOffsetEncoder::MarkerGlyph(),
                          ScriptStringNew(ScreenTexts::ContinuePriceClose));
}

// Must run before BuyWithCoins, which pays the continuePrice stored here, so the player is charged
// the price on the button. It needs both the progress manager and a race controller.
void ContinueOfferScreen::SetPrice()
{
    const float base = ScriptNullCheck(ProgressManager::Instance)->continuePriceBase;
    RaceController* controller = ScriptNullCheck(RaceContext::raceController.Get());
    continuePrice = PriceFor(base, controller->continueCount);
    ScriptNullCheck(continuePriceText)->set_text(PriceLine(continuePrice));
    priceReady = true;
}

String* ContinueOfferScreen::CountLine(std::int32_t seconds)
{
    return GlyphOffsetEncoder::EncodeRange40000(ScriptToString(seconds));
}

void ContinueOfferScreen::StartCountdown()
{
    // The number, fill and colours are reset first because a restart can come in the middle of a
    // flash, with the fill partly run down.
    secondsLeft = kStartSeconds;
    OrvixEngine::UI::Image* fill = ScriptNullCheck(countdownFill);
    OrvixEngine::UI::Text* count = ScriptNullCheck(countText);
    fill->set_fillFraction(1.0f);
    count->set_color(Color::get_white());
    fill->set_color(Color::get_white());
    count->set_text(CountLine(secondsLeft));

    if (!Alive(RewardedAdController::instance))
    {
        OrvixEngine::Debug::LogError(ScriptStringNew(ScreenTexts::ContinueNoAdControllerLog));
        return;
    }
    // Asked once per count and handed to the steps object. A video that becomes ready later
    // changes nothing until the count is started again, so layout and callbacks always agree.
    const bool videoReady = RewardedAdController::IsReady();
    OrvixEngine::UI::Text* videoCount = ScriptNullCheck(videoCountText);
    auto* countRect = count->GetComponent<OrvixEngine::RectTransform>();
    if (videoReady)
    {
        ScriptNullCheck(countRect)->set_anchoredPosition(kCountBesideVideo);
        videoCount->get_gameObject()->SetActive(true);
        ScriptNullCheck(videoFill)->set_color(Color::get_white());
        videoCount->set_color(Color::get_white());
        videoCount->set_text(CountLine(secondsLeft));
    }
    else
    {
        ScriptNullCheck(countRect)->set_anchoredPosition(kCountAlone);
        videoCount->get_gameObject()->SetActive(false);
    }
    ScriptNullCheck(videoOfferElement)->get_gameObject()->SetActive(videoReady);

    // A count started again replaces the running one.
    if (countdownTween != nullptr)
        countdownTween->Kill();
    // Each count gets its own record, so a new count's video answer cannot alter the callbacks of
    // the one it replaces.
    auto* steps = ScriptNew<ContinueCountdownSteps>();
    steps->screen = this;
    steps->videoReady = videoReady;
    // One loop empties the fill from 1 to 0 in one second, and Restart sets it back to 1 for the
    // next. Five loops make the five seconds: OnStepComplete marks the end of a loop, OnComplete
    // the end of them all.
    countdownTween = TweenKit::Tweens::To(
        fill, 1.0f,
        ScriptNew<TweenKit::TweenParams>()
            ->Prop(ORVIX_STR("fillAmount"), 0.0f)
            ->Ease(TweenKit::EaseOfNumber(0))
            ->Loops(kStartSeconds, TweenKit::LoopType::Restart)
            ->OnUpdate(ContinueStep<&ContinueCountdownSteps::OnUpdate>(steps))
            ->OnStepComplete(ContinueStep<&ContinueCountdownSteps::OnStepComplete>(steps))
            ->OnComplete(ContinueStep<&ContinueCountdownSteps::OnComplete>(steps)));
}

// Paused first, so the count cannot run out and switch the state while the video plays.
void ContinueOfferScreen::WatchVideo()
{
    if (countdownTween != nullptr)
        countdownTween->Pause();
    ScriptNullCheck(RewardedAdController::instance)->Show(nullptr, false, ContinueRoutine());
}

// Making the routine has no effect yet; the state switches only when its holder first steps it.
System::Collections::IEnumerator* ContinueOfferScreen::ContinueRoutine()
{
    return ScriptAs<System::Collections::IEnumerator>(ScriptNew<ContinueAfterVideoRoutine>());
}

// Has no yield, so the first step does the switch and finishes the routine.
bool ContinueAfterVideoRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    SwitchGameState(ContinueOfferScreen::kVideoContinueState);
    ORVIX_ITERATOR_END
}

// Paused before the purchase because the popup may stay open far longer than the seconds left. The
// item's id comes from the economy's data, the price from SetPrice.
void ContinueOfferScreen::BuyWithCoins()
{
    if (countdownTween != nullptr)
        countdownTween->Pause();
    ProgressManager* economy = ScriptNullCheck(ProgressManager::Instance);
    ItemRecord* item = ScriptNullCheck(ScriptNullCheck(economy->data)->specialA);
    // Bought: the economy switches to the continue state, whose entry closes
    // this screen. Short: the coin purchase popup it shows comes back.
    ScreenBase* popup = economy->BuyGoodWithSecondCurrency(item->id, continuePrice);
    if (!Alive(popup))
        return;
    // Remembered so that OnCoinPopupHidden can find the popup again and take its handler off.
    coinPopup = popup;
    ScriptEventAdd(
        popup->hiddenCallback,
        ScriptDelegateNew<ScreenHiddenCallback, &ContinueOfferScreen::OnCoinPopupHidden>(this));
}

void ContinueOfferScreen::OnCoinPopupHidden(bool flag)
{
    // The popup is shared by every screen that sells: a handler left on it
    // would restart this count at some later, unrelated hide.
    if (ScreenBase* popup = coinPopup)
        popup->hiddenCallback = nullptr;
    // Cleared before either branch, so a count that is started or resumed never has an old popup
    // still pending.
    coinPopup = nullptr;
    if (flag)
    {
        // StartCountdown kills the old tween too, but only after its check for an ad controller.
        // Killing it here makes sure the paused count is gone even when that check returns early.
        if (countdownTween != nullptr)
            countdownTween->Kill();
        StartCountdown();
        return;
    }
    // Resumes where the pause left it: with 3 shown and the fill at 0.4, it goes on from 0.4. A
    // finished tween is left alone.
    if (countdownTween != nullptr && !countdownTween->IsComplete())
        countdownTween->Play();
}

// Runs on each tween update and reads the fill the tween has just written. With 4 seconds left, a
// fill of 0.9 takes the flash colour and 0.7 is white; with 5 left both are white, so the offer
// does not open with a flash.
void ContinueCountdownSteps::OnUpdate()
{
    ContinueOfferScreen* owner = ScriptNullCheck(screen);
    OrvixEngine::UI::Image* fill = ScriptNullCheck(owner->countdownFill);
    const float amount = fill->get_fillFraction();
    const bool flash = amount > ContinueOfferScreen::kFlashFill &&
                       owner->secondsLeft != ContinueOfferScreen::kStartSeconds;
    const Color colour = flash ? ContinueFlashColour() : Color::get_white();
    ScriptNullCheck(owner->countText)->set_color(colour);
    fill->set_color(colour);
    OrvixEngine::UI::Image* second = ScriptNullCheck(owner->videoFill);
    if (videoReady)
    {
        ScriptNullCheck(owner->videoCountText)->set_color(colour);
        second->set_color(colour);
    }
    // Set even when no video is offered, so videoFill must be assigned in both cases; its colour
    // and number are skipped then.
    second->set_fillFraction(amount);
}

// Lowers the number before building the text, so the end of the first loop shows 4. The text is
// made once and shared by both labels.
void ContinueCountdownSteps::OnStepComplete()
{
    ContinueOfferScreen* owner = ScriptNullCheck(screen);
    owner->secondsLeft = owner->secondsLeft - 1;
    String* line = ContinueOfferScreen::CountLine(owner->secondsLeft);
    ScriptNullCheck(owner->countText)->set_text(line);
    if (videoReady)
        ScriptNullCheck(owner->videoCountText)->set_text(line);
    GameAudio::PlaySoundIfPresent(ContinueOfferScreen::kTickSound);
}

// Reached only by a count that was neither killed nor left paused, which is why both buttons pause
// before doing anything else.
void ContinueCountdownSteps::OnComplete()
{
    SwitchGameState(ContinueOfferScreen::kCountOverState);
}

namespace
{
ORVIX_SCRIPT_CLASS(ContinueOfferScreen, kGameImage, kGameNamespace)
{
    builder.Parent<ScreenBase>();
    ORVIX_FIELDS(videoButton, countdownFill, countText, continuePriceText, coinButton, videoFill,
                 videoCountText, videoOfferElement);
    // Marks the fields below as not serialized: they belong to one run of the offer and are filled
    // by the code above, unlike the buttons, texts and images registered before them.
    constexpr auto kRunTime = kScriptFieldPublic | kScriptFieldNotSerialized;
    builder.Field("secondsLeft", &ContinueOfferScreen::secondsLeft, kRunTime);
    builder.Field("countdownTween", &ContinueOfferScreen::countdownTween, kRunTime);
    builder.Field("priceReady", &ContinueOfferScreen::priceReady, kRunTime);
    builder.Field("continuePrice", &ContinueOfferScreen::continuePrice, kRunTime);
    builder.Field("coinPopup", &ContinueOfferScreen::coinPopup, kRunTime);
    // Needed for Ctor to run, which gives secondsLeft its starting 5 before the first count.
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(SetPrice, StartCountdown, WatchVideo, ContinueRoutine, BuyWithCoins,
                  OnCoinPopupHidden);
    ORVIX_OVERRIDES(AddListeners, RemoveListeners, Open, Close);
}

ORVIX_SCRIPT_CLASS(ContinueCountdownSteps, kGameImage, kGameNamespace)
{
    ORVIX_FIELDS(screen, videoReady);
    // The tween calls these through delegates made in StartCountdown, so the names here and the
    // bindings there have to stay in step.
    ORVIX_METHODS(OnUpdate, OnStepComplete, OnComplete);
}

ORVIX_SCRIPT_CLASS(ContinueAfterVideoRoutine, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    builder.Override<&ContinueAfterVideoRoutine::MoveNext_Impl>("MoveNext");
}
} // namespace
} // namespace Kelvandor
