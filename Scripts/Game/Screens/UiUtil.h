// Two helpers of the screens: a graphic's alpha faded by a tween, and a
// number's text with a leading "0" below 10. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/TweenKit/Ease.h"

#include <cstdint>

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
};
} // namespace Kelvandor
