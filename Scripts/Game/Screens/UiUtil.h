// Helpers of the screens: a graphic's alpha faded by a tween, a number's
// text with a leading "0" below 10, and the reference width the panels lay
// out against. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/TweenKit/Ease.h"

#include <cstdint>

namespace OrvixEngine
{
struct Component;
}
namespace OrvixEngine::UI
{
struct Graphic;
}
namespace TweenKit
{
struct Tween;
}

namespace Kelvandor
{
struct UiUtil
{
    // From the graphic's colour (first at alpha 0 when `fromZero`) to that
    // colour at `alpha`.
    static TweenKit::Tween* FadeGraphic(OrvixEngine::UI::Graphic* graphic, bool fromZero,
                                        TweenKit::EaseType ease, float alpha, float duration,
                                        float delay);
    static System::String* NumberText(std::int32_t n);
    // The x of the device profile's main canvas scaler's reference
    // resolution; once that scaler is gone (the start scene's, after the
    // boot) the width of the element's canvas in its own units stands for
    // it (a scaled canvas's width is its reference width). False outside
    // any canvas.
    static bool ReferenceWidth(OrvixEngine::Component* element, float& width);
};
} // namespace Kelvandor
