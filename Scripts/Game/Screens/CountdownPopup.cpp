/*
 * Drives a short count from one looping tween on the ring image, with the digit following the
 * tween's callbacks. The dispatcher's row shows the popup and starts the count; each finished loop
 * lowers the number, and completion asks the dispatcher to hide the popup, which leads back to
 * Hide_Impl here. The popup and its CountdownSteps object share the count and the ring's fill, and
 * the static instance must be set by Awake before the row can find the popup.
 */
#include "Scripts/Game/Screens/CountdownPopup.h"

#include "Platform/TweenKit/TweenParams.h"
#include "Platform/TweenKit/Tweens.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Canvas.h"

namespace Kelvandor
{
using OrvixEngine::Object;
using TweenKit::TweenCallback;

namespace
{
template <void (CountdownSteps::*Method)()> TweenCallback* CountdownStep(CountdownSteps* steps)
{
    return ScriptDelegateNew<TweenCallback, Method>(steps);
}

void SetDigitAlpha(OrvixEngine::CanvasGroup* group, float alpha)
{
    // A digit without a canvas group keeps its look.
    if (Object::op_Implicit(group))
        group->set_alpha(alpha);
}

// Only the popup argument is used. The cast below holds because the row that names this function
// also supplies the instance, which is a CountdownPopup.
void ShowCountdownThroughDispatcher(ScreenBase* popup, System::String*, System::Object*,
                                    std::int32_t, System::String*, bool)
{
    popup->ScreenBase::Show_Impl(1.0f);
    static_cast<CountdownPopup*>(popup)->StartCountdown();
}

void RegisterCountdownRowAtStartup(void*)
{
    CountdownPopup::RegisterPopupRow();
}

// Constructing this static object enrols the row's registration with the start-up registrar; the
// null second argument means there is no shutdown step.
StartupShutdownRegistrar s_CountdownRowRegistrar(&RegisterCountdownRowAtStartup, nullptr);
} // namespace

void CountdownPopup::RegisterPopupRow()
{
    PopupRow row;
    row.type = PopupType::Countdown;
    // The instance is read on each call, not copied: the row is registered at start-up, before
    // Awake has set the pointer.
    row.instance = []() -> ScreenBase* { return instance; };
    row.show = &ShowCountdownThroughDispatcher;
    // The dispatcher's Hide(true, 2.0) reaches the override below.
    PopupDispatcher::RegisterRow(row);
}

void CountdownPopup::Awake()
{
    ScreenBase::Awake();
    instance = this;
}

void CountdownPopup::Hide_Impl(bool, float)
{
    ScreenBase::Hide_Impl(false, 2.0f);
    // Without this a popup hidden early would go on ticking and would ask for another hide at the
    // end. The pointer is null when no count has been started yet.
    if (countdownTween != nullptr)
        countdownTween->Kill();
}

void CountdownPopup::ShowCount()
{
    ScriptNullCheck(digitText)->set_text(
        GlyphOffsetEncoder::EncodeRange10000(ScriptToString(count)));
}

TweenKit::Tween* CountdownPopup::StartCountdown()
{
    count = kStartCount;
    OrvixEngine::UI::Image* ring = ScriptNullCheck(fillImage);
    ring->set_fillFraction(1.0f);
    ShowCount();
    // One object backs all four callbacks, so they work on the same popup and digit group
    // throughout a count.
    auto* steps = ScriptNew<CountdownSteps>();
    steps->popup = this;
    steps->digitGroup = digitText->GetComponent<OrvixEngine::CanvasGroup>();
    // Restart refills the ring for every loop, so three loops of 1 s give a count of 3 s in total.
    countdownTween = TweenKit::Tweens::To(
        ring, kStepSeconds,
        ScriptNew<TweenKit::TweenParams>()
            ->Prop(ORVIX_STR("fillAmount"), 0.0f)
            ->Ease(TweenKit::EaseType::Linear)
            ->Loops(kStartCount, TweenKit::LoopType::Restart)
            ->OnStart(CountdownStep<&CountdownSteps::OnStart>(steps))
            ->OnUpdate(CountdownStep<&CountdownSteps::OnUpdate>(steps))
            ->OnStepComplete(CountdownStep<&CountdownSteps::OnStepComplete>(steps))
            ->OnComplete(CountdownStep<&CountdownSteps::OnComplete>(steps)));
    return countdownTween;
}

void CountdownSteps::OnStart()
{
    GameAudio::PlaySoundIfPresent(CountdownPopup::kTickSound);
}

void CountdownSteps::OnUpdate()
{
    // The alpha mirrors the ring: with a quarter of the fill left, the digit stands at 0.75.
    SetDigitAlpha(digitGroup, 1.0f - ScriptNullCheck(popup)->fillImage->get_fillFraction());
}

void CountdownSteps::OnStepComplete()
{
    CountdownPopup* owner = ScriptNullCheck(popup);
    // The count changes before ShowCount reads it: the end of the first loop turns 3 into 2 and
    // then writes the 2.
    owner->count = owner->count - 1;
    owner->ShowCount();
    SetDigitAlpha(digitGroup, 1.0f);
    GameAudio::PlaySoundIfPresent(CountdownPopup::kTickSound);
}

void CountdownSteps::OnComplete()
{
    // Hiding goes through the dispatcher, not straight to Hide_Impl, so that it takes part in
    // ending the popup it showed.
    PopupDispatcher::Hide(PopupType::Countdown);
}

namespace
{
ORVIX_SCRIPT_CLASS(CountdownPopup, kGameImage, kGameNamespace)
{
    builder.Parent<ScreenBase>();
    ORVIX_STATIC_FIELDS(instance);
    ORVIX_FIELDS(fillImage, digitText, count);
    // Registered by hand to carry the not-serialized flag: the tween is a run-time handle, not
    // scene data.
    builder.Field("countdownTween", &CountdownPopup::countdownTween,
                  kScriptFieldPublic | kScriptFieldNotSerialized);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Awake, StartCountdown, ShowCount);
    ORVIX_OVERRIDES(Hide);
}

ORVIX_SCRIPT_CLASS(CountdownSteps, kGameImage, kGameNamespace)
{
    ORVIX_FIELDS(popup, digitGroup);
    ORVIX_METHODS(OnStart, OnUpdate, OnStepComplete, OnComplete);
}
} // namespace
} // namespace Kelvandor
