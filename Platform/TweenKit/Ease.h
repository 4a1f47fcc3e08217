// The kit's ease curves (types 0-34) and loop types. Pure functions of
// elapsed time t, start value b, change c and duration d, in single
// precision; any thread.
#pragma once

#include <cstdint>

namespace TweenKit
{
// In each family of three: in, out, in-out. Every number outside 1-34 is
// linear; 31 is a caller-given curve (ease 5 without one); 32-34 repeat the
// quintic family.
enum class EaseType : std::int32_t
{
    Linear = 0,
    EaseInSine,
    EaseOutSine,
    EaseInOutSine,
    EaseInQuad,
    EaseOutQuad,
    EaseInOutQuad,
    EaseInCubic,
    EaseOutCubic,
    EaseInOutCubic,
    EaseInQuart,
    EaseOutQuart,
    EaseInOutQuart,
    EaseInQuint,
    EaseOutQuint,
    EaseInOutQuint,
    EaseInExpo,
    EaseOutExpo,
    EaseInOutExpo,
    EaseInCirc,
    EaseOutCirc,
    EaseInOutCirc,
    EaseInElastic,
    EaseOutElastic,
    EaseInOutElastic,
    EaseInBack,
    EaseOutBack,
    EaseInOutBack,
    EaseInBounce,
    EaseOutBounce,
    EaseInOutBounce,
    AnimationCurve,
    EaseInStrong,
    EaseOutStrong,
    EaseInOutStrong,
};

// How loops after the first run (with a loop count above 1).
enum class LoopType : std::int32_t
{
    Restart = 0,     // every loop forwards from the start
    Yoyo = 1,        // every second loop backwards
    YoyoInverse = 2, // as Yoyo, the backward loops with the inverse ease
    Incremental = 3, // each loop starts where the last ended
};

// The shape parameters of back (overshoot) and elastic (amplitude, period)
// eases; the kit's defaults.
struct EaseShape
{
    float overshoot = 1.70158f;
    float amplitude = 0.0f;
    float period = 0.0f;
};

// The value of ease `type` at t (0 <= t <= d). Type 31 has no curve here and
// is ease 5; the kit evaluates a given curve itself. d = 0 gives the end.
float EaseValue(EaseType type, float t, float b, float c, float d, const EaseShape& shape);

// The ease a backward loop of LoopType::YoyoInverse uses: in <-> out of the
// same family; linear, in-out and curves stay as they are.
EaseType InverseEase(EaseType type);

// The ease of its number, as tuning and screen tables give eases.
constexpr EaseType EaseOfNumber(std::int32_t number)
{
    return static_cast<EaseType>(number);
}
} // namespace TweenKit
