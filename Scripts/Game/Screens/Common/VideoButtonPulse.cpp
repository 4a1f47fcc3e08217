/*
 * Runs an endless alpha tween on a canvas group found beneath a button. Nothing is stored between
 * calls: Start and Stop each look the group up again and reach the running pulse through the
 * tweens registered on it.
 */
#include "Scripts/Game/Screens/Common/VideoButtonPulse.h"

#include "Platform/TweenKit/TweenParams.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine/Canvas.h"

namespace Kelvandor
{
OrvixEngine::CanvasGroup* VideoButtonPulse::GroupOf(OrvixEngine::UI::Button* button)
{
    ScriptArray<OrvixEngine::CanvasGroup*>* groups =
        ScriptNullCheck(button)->GetComponentsInChildren<OrvixEngine::CanvasGroup>(true);
    return groups->get_Length() > 0 ? groups->At(0) : nullptr;
}

void VideoButtonPulse::Start(OrvixEngine::UI::Button* button)
{
    OrvixEngine::CanvasGroup* group = ScriptNullCheck(GroupOf(button));
    TweenKit::Tweens::KillTweensOf(group);
    // The tween starts from the current alpha, so the reset must come before it. A pulse stopped
    // at 0.5 would otherwise swing between 0.5 and 0.2 after the next Start.
    group->set_alpha(1.0f);
    TweenKit::Tweens::To(group, kDuration,
                         ScriptNew<TweenKit::TweenParams>()
                             ->Prop(ORVIX_STR("alpha"), kLowAlpha)
                             ->Ease(TweenKit::EaseType::EaseInCubic)
                             ->Loops(-1, TweenKit::LoopType::YoyoInverse)
                             ->Delay(kDelay));
}

void VideoButtonPulse::Stop(OrvixEngine::UI::Button* button)
{
    TweenKit::Tweens::KillTweensOf(ScriptNullCheck(GroupOf(button)));
}
} // namespace Kelvandor
