/*
 * Runs the opening logos as a chain of coroutines that share the panel's logoIndex. StartIntro
 * starts the prepare routine, which resets the picture and starts a logo routine; that one
 * advances logoIndex, fades a logo in and, after the hold, starts its successor or the group's
 * fade-out. The fade-out's completion callback hides the group and starts the leave routine, which
 * switches the game flow's state. The factory methods merely fill in a routine's fields; its steps
 * run once StartCoroutine has taken it.
 */
#include "Scripts/Game/Screens/Menu/IntroPanel.h"

#include "Platform/TweenKit/Ease.h"
#include "Platform/TweenKit/TweenParams.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/LiveObject.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/OrvixEngine.UI/Graphics/Graphic.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

namespace Kelvandor
{
using OrvixEngine::Color;
using TweenKit::TweenParams;

namespace
{
// The colour is read and written back whole, so that a logo's own tint survives the change of
// alpha.
void SetLogoAlpha(OrvixEngine::UI::Graphic* logo, float alpha)
{
    const Color colour = logo->get_color();
    logo->set_color(Color{colour.r, colour.g, colour.b, alpha});
}
} // namespace

bool IntroPrepareRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(delay));
    {
        OrvixEngine::CanvasGroup* group = ScriptNullCheck(ScriptNullCheck(panel)->introGroup);
        group->set_alpha(1.0f);
        ScriptArray<OrvixEngine::UI::Graphic*>* logos = ScriptNullCheck(panel->logos);
        for (std::int32_t i = 0; i < logos->Length(); ++i)
        {
            OrvixEngine::UI::Graphic* logo = ScriptNullCheck(logos->At(i));
            SetLogoAlpha(logo, 1.0f);
            // Each logo waits switched off; the logo routine sets its alpha to 0 just before
            // switching it on, so it cannot flash at full strength.
            logo->get_gameObject()->SetActive(false);
        }
        // The group is shown after the loop, when no logo is active any more.
        group->get_gameObject()->SetActive(true);
        panel->StartCoroutine(panel->LogoRoutine(panel->holdTime));
    }
    ORVIX_ITERATOR_END
}

bool IntroLogoRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    if (ScriptNullCheck(panel)->logoIndex == -1)
    {
        // Taken by the first routine of a run alone, while logoIndex is still -1. The 4.0 s here
        // and the tween's 0.2 s delay make up the 4.2 s before the first fade.
        ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(IntroPanel::kFirstLogoWait));
    }
    {
        // The index moves on before its logo is fetched: from -1 the first routine goes to logo 0,
        // from 0 the second goes to logo 1.
        const std::int32_t previous = panel->logoIndex;
        panel->logoIndex = previous + 1;
        if (previous == IntroPanel::kLastLogoIndex)
            break;
        // Fewer logos than the sequence reaches raise here, as a script error.
        OrvixEngine::UI::Graphic* logo = ScriptNullCheck(panel->logos)->At(panel->logoIndex);
        ScriptNullCheck(logo);
        SetLogoAlpha(logo, 0.0f);
        logo->get_gameObject()->SetActive(true);
        const Color colour = logo->get_color();
        // An older tween on this logo would go on writing its colour against the new one.
        TweenKit::Tweens::KillTweensOf(logo);
        TweenKit::Tweens::To(
            logo, IntroPanel::kLogoFadeSeconds,
            ScriptNew<TweenParams>()
                ->Prop(ORVIX_STR("color"), Color{colour.r, colour.g, colour.b, 1.0f})
                ->Delay(IntroPanel::kLogoFadeDelay)
                ->Ease(TweenKit::EaseOfNumber(IntroPanel::kFadeEase))
                ->OnComplete(
                    ScriptDelegateNew<TweenKit::TweenCallback, &IntroPanel::OnLogoShown>(panel)));
    }
    // The hold runs from the creation of the tween, not from its end. With a hold of 2.0 s, 0.2 s
    // of delay and 0.8 s of fade leave the logo fully visible for about 1 s.
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(hold));
    // The routine started after logo 0 finds logoIndex at 0 and so skips the first wait.
    if (panel->logoIndex == 0)
        panel->StartCoroutine(panel->LogoRoutine(panel->holdTime));
    else if (panel->logoIndex == 1)
        panel->FadeOut();
    ORVIX_ITERATOR_END
}

bool IntroLeaveRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(IntroPanel::kLeaveSeconds));
    ScriptNullCheck(static_cast<GameFlow*>(GameFlow::instance))
        ->SwitchToState(IntroPanel::kLeaveState);
    ORVIX_ITERATOR_END
}

void IntroPanel::Ctor()
{
    logoIndex = -1;
    holdTime = 2.0f;
}

// With a delay of 1 s the group shows at 1 s, the logos start to fade in at 5.2 s and 7.2 s, the
// group starts to fade out at 9 s and is hidden at 10.5 s, and the state changes at 12 s, give or
// take a frame at each step.
void IntroPanel::StartIntro(float delay)
{
    StartCoroutine(PrepareRoutine(delay));
}

System::Collections::IEnumerator* IntroPanel::PrepareRoutine(float delay)
{
    auto* routine = ScriptNew<IntroPrepareRoutine>();
    routine->panel = this;
    routine->delay = delay;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

System::Collections::IEnumerator* IntroPanel::LogoRoutine(float hold)
{
    auto* routine = ScriptNew<IntroLogoRoutine>();
    routine->panel = this;
    routine->hold = hold;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

System::Collections::IEnumerator* IntroPanel::LeaveRoutine()
{
    auto* routine = ScriptNew<IntroLeaveRoutine>();
    routine->panel = this;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

void IntroPanel::FadeOut()
{
    OrvixEngine::CanvasGroup* group = ScriptNullCheck(introGroup);
    TweenKit::Tweens::KillTweensOf(group);
    TweenKit::Tweens::To(
        group, kGroupFadeSeconds,
        ScriptNew<TweenParams>()
            ->Prop(ORVIX_STR("alpha"), 0.0f)
            ->Ease(TweenKit::EaseOfNumber(kFadeEase))
            ->OnComplete(ScriptDelegateNew<TweenKit::TweenCallback, &IntroPanel::Finish>(this)));
    // Reset as the fade-out starts, not when it ends, so a later StartIntro begins with the first
    // wait and logo 0 again.
    logoIndex = -1;
}

void IntroPanel::Finish()
{
    ScriptNullCheck(introGroup)->get_gameObject()->SetActive(false);
    StartCoroutine(LeaveRoutine());
}

namespace
{
ORVIX_SCRIPT_CLASS_NAMED(IntroPrepareRoutine, kGameImage, kGameNamespace,
                         "IntroPanel/PrepareRoutine")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(panel, delay);
    builder.Override<&IntroPrepareRoutine::MoveNext_Impl>("MoveNext");
}

ORVIX_SCRIPT_CLASS_NAMED(IntroLogoRoutine, kGameImage, kGameNamespace, "IntroPanel/LogoRoutine")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(panel, hold);
    builder.Override<&IntroLogoRoutine::MoveNext_Impl>("MoveNext");
}

ORVIX_SCRIPT_CLASS_NAMED(IntroLeaveRoutine, kGameImage, kGameNamespace, "IntroPanel/LeaveRoutine")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(panel);
    builder.Override<&IntroLeaveRoutine::MoveNext_Impl>("MoveNext");
}

ORVIX_SCRIPT_CLASS(IntroPanel, kGameImage, kGameNamespace)
{
    builder.Parent<PanelBase>();
    ORVIX_FIELDS(introGroup, logos, logoIndex, holdTime);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(StartIntro, PrepareRoutine, LogoRoutine, LeaveRoutine, FadeOut, Finish,
                  OnLogoShown);
    ORVIX_OVERRIDES(Init, OnEnable, OnDisable, AddListeners, RemoveListeners);
}
} // namespace
} // namespace Kelvandor
