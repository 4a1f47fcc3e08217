// Helpers of the screens: a graphic's alpha faded by a tween, a panel slid
// to a place by a tween, and a number's text with a leading "0" below 10.
// Main thread only.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/TweenKit/Ease.h"
#include "Scripts/OrvixEngine/Vector2.h"

#include <cstdint>

namespace OrvixEngine
{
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
};
} // namespace Kelvandor
