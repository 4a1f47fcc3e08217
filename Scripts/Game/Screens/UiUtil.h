// Helpers of the screens: a graphic's alpha faded by a tween, a panel slid
// to a place by a tween, a number's text with a leading "0" below 10, and
// the reference width the panels lay out against. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/TweenKit/Ease.h"
#include "Scripts/OrvixEngine/Vector2.h"

#include <cstdint>

namespace OrvixEngine
{
struct Component;
struct RectTransform;
namespace UI
{
struct Graphic;
}
} // namespace OrvixEngine
namespace TweenKit
{
struct Tween;
struct TweenCallback;
} // namespace TweenKit

namespace Kelvandor
{
struct UiUtil
{
    // From the graphic's colour (first at alpha 0 when `fromZero`) to that
    // colour at `alpha`.
    static TweenKit::Tween* FadeGraphic(OrvixEngine::UI::Graphic* graphic, bool fromZero,
                                        TweenKit::EaseType ease, float alpha, float duration,
                                        float delay);
    // Ends the rect's running tweens, then tweens its anchored position to
    // `position`; `done` (may be null) runs at the end.
    static TweenKit::Tween* SlideTo(OrvixEngine::RectTransform* rect, OrvixEngine::Vector2 position,
                                    float duration, TweenKit::EaseType ease, float delay = 0.0f,
                                    TweenKit::TweenCallback* done = nullptr);
    static System::String* NumberText(std::int32_t n);
    // The x of the device profile's main canvas scaler's reference
    // resolution; once that scaler is gone (the start scene's, after the
    // boot) the width of the element's canvas in its own units stands for
    // it (a scaled canvas's width is its reference width). False outside
    // any canvas.
    static bool ReferenceWidth(OrvixEngine::Component* element, float& width);
    // The first touch is over an event target of the current event system,
    // so a swipe that starts there belongs to that control; false without a
    // touch (keyboard steps) or an event system.
    static bool FirstTouchOverControl();
};
} // namespace Kelvandor
