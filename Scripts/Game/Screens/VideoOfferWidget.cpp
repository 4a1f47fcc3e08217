/*
 * Slides the offer panel between two fixed positions and fills in its contents. Opening the widget
 * and an ad result both end in SlideIn or SlideOut, and each of those kills the tween already on
 * the panel before starting its own, so the latest decision wins. The panel's object is switched
 * on before it slides in and off only after it has slid out. SetAvailable and SetCountdownText
 * change what the panel shows, never where it is. Listeners added in AddListeners must be taken
 * off in RemoveListeners, because the messenger is class-wide and would go on calling this widget.
 */
#include "Scripts/Game/Screens/VideoOfferWidget.h"

#include "Platform/TweenKit/Ease.h"
#include "Platform/TweenKit/TweenParams.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Boot/RewardedAdController.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/Records/RewardRecords.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/LiveObject.h"
#include "Scripts/Game/Race/RewardGranter.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/Events/ListenerCalls.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Vector2.h"

namespace Kelvandor
{
using OrvixEngine::Object;
using OrvixEngine::RectTransform;
using OrvixEngine::Vector2;
using OrvixEngine::Events::ScriptCallback;
using System::String;

namespace
{
// Makes a new delegate on each call. RemoveListeners therefore hands over a different object from
// the one AddListeners registered, and the two have to match by widget and method, not by
// reference.
EventCallback<std::int32_t>* AdResultListener(VideoOfferWidget* widget)
{
    return ScriptDelegateNew<EventCallback<std::int32_t>, &VideoOfferWidget::OnAdResult>(widget);
}

RectTransform* PanelRect(OrvixEngine::GameObject* panel)
{
    return ScriptNullCheck(ScriptNullCheck(panel)->GetComponent<RectTransform>());
}

// The y in the goal is the fixed height, so a slide only travels sideways. The tween starts from
// wherever the panel stands, which lets a reversed slide carry on from part-way.
TweenKit::Tween* SlidePanel(RectTransform* rect, float x, float seconds, std::int32_t ease,
                            TweenKit::TweenCallback* done)
{
    TweenKit::TweenParams* parameters =
        ScriptNew<TweenKit::TweenParams>()
            ->Prop(ORVIX_STR("anchoredPosition"), Vector2{x, VideoOfferWidget::kPanelY})
            ->Ease(TweenKit::EaseOfNumber(ease));
    // SlideIn passes null because nothing has to follow it; SlideOut passes the step that switches
    // the panel off.
    if (done != nullptr)
        parameters->OnComplete(done);
    return TweenKit::Tweens::To(rect, seconds, parameters);
}
} // namespace

void VideoOfferWidget::AddListeners_Impl()
{
    // The delegate has no target because WatchVideo is static, and that is what lets one instance
    // serve every widget.
    if (watchAction.Get() == nullptr)
        watchAction = ScriptDelegateNew<ScriptCallback<>, &VideoOfferWidget::WatchVideo>(nullptr);
    ScriptNullCheck(watchButton)->get_onClick()->AddListener(watchAction);
    EventMessenger<std::int32_t>::AddListener(EventNames::RewardedVideoClosed(),
                                              AdResultListener(this));
}

void VideoOfferWidget::RemoveListeners_Impl()
{
    // The button may already be destroyed when the widget is torn down. The messenger's listener
    // is removed either way. RemoveAllListeners clears the whole click event, so a listener added
    // elsewhere goes too.
    if (Alive(watchButton))
        watchButton->get_onClick()->RemoveAllListeners();
    EventMessenger<std::int32_t>::RemoveListener(EventNames::RewardedVideoClosed(),
                                                 AdResultListener(this));
}

void VideoOfferWidget::Open_Impl()
{
    PanelBase::Open_Impl();
    Refresh();
}

void VideoOfferWidget::Close_Impl()
{
    // The panel's object stays active after the base has closed, until the slide-out tween ends
    // 0.5 s later.
    PanelBase::Close_Impl();
    SlideOut();
}

// The result is null on every path and carries no information; callers only need the slide it
// starts.
System::Object* VideoOfferWidget::Refresh_Impl()
{
    // Every menu scene has the controller; a scene without one says so.
    if (!Object::op_Implicit(RewardedAdController::instance))
    {
        OrvixEngine::Debug::LogError(ScriptStringNew(ScreenTexts::VideoOfferNoAdControllerLog));
        return nullptr;
    }
    if (RewardedAdController::IsReady())
        SlideIn();
    else
        SlideOut();
    return nullptr;
}

void VideoOfferWidget::OnAdResult(std::int32_t result)
{
    if (result == 0)
        SlideOut();
    else
        SlideIn();
}

void VideoOfferWidget::SlideIn()
{
    // An earlier slide-out may have switched the panel off, so it goes on first; otherwise the
    // slide would run unseen.
    ScriptNullCheck(panel)->SetActive(true);
    RectTransform* rect = PanelRect(panel);
    // A slide-out still running would pull the same position the other way, and its completion
    // would then switch off the panel that has just come in.
    TweenKit::Tweens::KillTweensOf(rect);
    SlidePanel(rect, kInX, kSlideInSeconds, kSlideInEase, nullptr);
}

void VideoOfferWidget::SlideOut()
{
    // Calling this with the panel already out does no harm: the tween goes from 200 to 200 and its
    // completion switches the panel off again.
    RectTransform* rect = PanelRect(panel);
    TweenKit::Tweens::KillTweensOf(rect);
    SlidePanel(rect, kOutX, kSlideOutSeconds, kSlideOutEase,
               ScriptDelegateNew<TweenKit::TweenCallback, &VideoOfferWidget::OnSlideOutComplete>(
                   this));
}

void VideoOfferWidget::OnSlideOutComplete()
{
    // The panel can be destroyed during the half second the tween takes.
    if (Alive(panel))
        panel->SetActive(false);
}

void VideoOfferWidget::SetAvailable(bool available)
{
    // Without a granter or a gift entry the amount shown is 0 instead of a null error.
    RewardGranter* granter = RewardGranter::instance;
    const std::int32_t amount =
        granter != nullptr && granter->giftEntry != nullptr ? granter->giftEntry->amount : 0;
    if (Object::op_Implicit(amountText))
        amountText->set_text(
            String::Concat(GlyphOffsetEncoder::MarkerGlyph(), GiftAmountSeparator,
                           GlyphOffsetEncoder::EncodeRange10000(ScriptToString(amount))));
    if (Object::op_Implicit(availabilityGraphic))
    {
        // Starts from the graphic's present colour so that only the alpha changes and the tint is
        // kept.
        OrvixEngine::Color colour = availabilityGraphic->get_color();
        colour.a = available ? 1.0f : 0.0f;
        TweenKit::Tweens::To(availabilityGraphic, kFadeSeconds,
                             ScriptNew<TweenKit::TweenParams>()
                                 ->Prop(ORVIX_STR("color"), colour)
                                 ->Ease(TweenKit::EaseOfNumber(kFadeEase)));
    }
    if (Object::op_Implicit(availableObject))
        availableObject->SetActive(available);
    // Takes the opposite state to availableObject, so the countdown and the offer replace each
    // other.
    if (Object::op_Implicit(countdownObject))
        countdownObject->get_gameObject()->SetActive(!available);
    if (Object::op_Implicit(watchButton))
        watchButton->set_interactable(available);
}

void VideoOfferWidget::SetCountdownText(String* text)
{
    if (Object::op_Implicit(countdownText))
        countdownText->set_text(text);
}

// Reads the gift entry at the moment of the click, so a gift changed while the panel was showing
// is the one granted. A missing granter or controller raises here.
void VideoOfferWidget::WatchVideo()
{
    auto* rewards = ScriptNew<RewardList>();
    rewards->Add(ScriptNullCheck(RewardGranter::instance)->giftEntry);
    ScriptNullCheck(RewardedAdController::instance)->Show(rewards, false, nullptr);
}

namespace
{
// Init, OnEnable and OnDisable are registered as overrides although their bodies are empty, so the
// base's versions of them do not run for this widget.
ORVIX_SCRIPT_CLASS(VideoOfferWidget, kGameImage, kGameNamespace)
{
    builder.Parent<PanelBase>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_STATIC_FIELDS(watchAction);
    ORVIX_FIELDS(panel, availabilityGraphic, watchButton, availableObject, countdownObject,
                 countdownText, amountText);
    ORVIX_OVERRIDES(Init, OnEnable, OnDisable, AddListeners, RemoveListeners, Open, Close, Refresh);
    ORVIX_METHODS(OnAdResult, SlideIn, SlideOut, OnSlideOutComplete, SetAvailable,
                  SetCountdownText, WatchVideo);
}
} // namespace
} // namespace Kelvandor
