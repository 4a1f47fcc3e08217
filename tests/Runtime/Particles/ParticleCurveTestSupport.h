// Curve building shared by the particle curve tests.
#pragma once

#include "Runtime/Base/Math/Curves/AnimationCurve.h"

#include <initializer_list>

// Slopes default to 0, which makes the curve flat at the key. A straight rise from (0, 0) to (1,
// 1) needs an outSlope and inSlope of 1.
inline Keyframe Key(float time, float value, float inSlope = 0.0f, float outSlope = 0.0f)
{
    Keyframe key(time, value);
    key.inSlope = inSlope;
    key.outSlope = outSlope;
    return key;
}

inline AnimationCurve MakeCurve(std::initializer_list<Keyframe> keys)
{
    AnimationCurve curve;
    curve.AssignKeys(keys.begin(), keys.size());
    return curve;
}

inline void SetKeys(AnimationCurve& curve, std::initializer_list<Keyframe> keys)
{
    curve.AssignKeys(keys.begin(), keys.size());
}
