/*
 * Starts fade and slide tweens on UI objects and answers small text, layout and input questions
 * for the screens. The functions keep no state of their own: each works on what is passed in, or
 * on the device profile, event system and touch input it looks up at the call. Both tween helpers
 * return the tween they start.
 */
#include "Scripts/Game/Screens/UiUtil.h"

#include "Platform/TweenKit/TweenParams.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/Boot/DeviceProfile.h"
#include "Scripts/Game/LiveObject.h"
#include "Scripts/OrvixEngine.UI/EventSystem/EventSystem.h"
#include "Scripts/OrvixEngine.UI/Graphics/Graphic.h"
#include "Scripts/OrvixEngine.UI/Layout/CanvasScaler.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Component.h"
#include "Scripts/OrvixEngine/Input.h"
#include "Scripts/OrvixEngine/RectTransform.h"

namespace Kelvandor
{
TweenKit::Tween* UiUtil::FadeGraphic(OrvixEngine::UI::Graphic* graphic, bool fromZero,
                                     TweenKit::EaseType ease, float alpha, float duration,
                                     float delay)
{
    // Read before the alpha is zeroed, since the tween's target reuses its red, green and blue. A
    // colour (1, 0.5, 0, 0.8) with `fromZero` and `alpha` 1 is set to (1, 0.5, 0, 0) and tweens to
    // (1, 0.5, 0, 1).
    const OrvixEngine::Color colour = ScriptNullCheck(graphic)->get_color();
    // Set at once and not by the tween, so the graphic is already invisible while `delay` runs.
    if (fromZero)
        graphic->set_color(OrvixEngine::Color{colour.r, colour.g, colour.b, 0.0f});
    return TweenKit::Tweens::To(
        graphic, duration,
        ScriptNew<TweenKit::TweenParams>()
            ->Prop(ORVIX_STR("color"), OrvixEngine::Color{colour.r, colour.g, colour.b, alpha})
            ->Ease(ease)
            ->Delay(delay));
}

TweenKit::Tween* UiUtil::SlideTo(OrvixEngine::RectTransform* rect, OrvixEngine::Vector2 position,
                                 float duration, TweenKit::EaseType ease, float delay,
                                 TweenKit::TweenCallback* done)
{
    // Must come before the new tween is made, or it would end that one too. It takes the whole
    // rect, so a tween of another property of this rect ends as well.
    TweenKit::Tweens::KillTweensOf(ScriptNullCheck(rect));
    TweenKit::TweenParams* parameters = ScriptNew<TweenKit::TweenParams>()
                                            ->Prop(ORVIX_STR("anchoredPosition"), position)
                                            ->Ease(ease)
                                            ->Delay(delay);
    if (done != nullptr)
        parameters->OnComplete(done);
    return TweenKit::Tweens::To(rect, duration, parameters);
}

System::String* UiUtil::NumberText(std::int32_t n)
{
    // 0 gives "00", 7 gives "07" and 10 gives "10".
    if (n > 9)
        return ScriptToString(n);
    return System::String::Concat(ORVIX_STR("0"), n);
}

// `width` is written only on the two paths that return true; after false it still holds the
// caller's value.
bool UiUtil::ReferenceWidth(OrvixEngine::Component* element, float& width)
{
    using OrvixEngine::Object;
    DeviceProfile* profile = DeviceProfile::instance;
    // The profile's fields outlive its destroyed object; its scaler may not.
    if (profile != nullptr && Object::op_Implicit(profile->mainScaler))
    {
        width = profile->mainScaler->get_referenceResolution().x;
        return true;
    }
    OrvixEngine::Canvas* canvas = Object::op_Implicit(element)
                                      ? element->GetComponentInParent<OrvixEngine::Canvas>()
                                      : nullptr;
    if (!Object::op_Implicit(canvas))
        return false;
    auto* rect = ScriptCast<OrvixEngine::RectTransform>(canvas->get_transform());
    if (rect == nullptr)
        return false;
    width = rect->get_rect().width;
    return true;
}

bool UiUtil::FirstTouchOverControl()
{
    // Checked first because GetTouch(0) below needs at least one touch.
    if (OrvixEngine::Input::get_touchCount() <= 0)
        return false;
    OrvixEngine::UI::EventSystem* events = Live(OrvixEngine::UI::EventSystem::get_current());
    return events != nullptr &&
           events->IsPointerOverEventTarget(OrvixEngine::Input::GetTouch(0).get_fingerId());
}
} // namespace Kelvandor
