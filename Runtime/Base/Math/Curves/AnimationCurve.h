// AnimationCurve: the engine's keyframed function of time (audio roll-off,
// particle modules, animation clips, scripts). Keys are sorted by time and
// evaluated as cubic Hermite segments; before the first and after the last
// key the pre- and post-infinity wrap modes apply.
//
// Evaluate and EvaluateClamp refill the curve's caches: one curve must not be
// evaluated from two threads at once.
#pragma once

#include "Runtime/Base/Math/Curves/KeyframeCurve.h"

enum CurveWrapMode
{
    kCurveWrapPingPong = 0,
    kCurveWrapRepeat = 1,
    kCurveWrapClamp = 2,
};

class AnimationCurve : public KeyframeCurve<float>
{
public:
    // No keys; both wrap modes clamp.
    AnimationCurve() = default;

    // Inserts key before the first key at or after its time and returns its
    // index; -1 (nothing inserted) when a key already has that exact time.
    int AddKey(const Keyframe& key);
    // Erases the keys in [first, last); a range outside the keys is reported.
    void RemoveKeys(int first, int last);
    // Times multiplied by factor, slopes divided by it.
    void ScaleTime(float factor);

    // Honours the wrap modes; uses the first cache. An empty curve gives 0.
    float Evaluate(float t);
    // Maps t into the key range by the wrap modes (clamp, ping-pong, repeat).
    float WrapTime(float t) const;
    // Hermite evaluation at the wrapped time, without touching the caches.
    float EvaluateWithoutCache(float t) const;
    // The cubic between keys lhs and rhs in u = t - (time of key lhs), as the
    // segment caches use it; all zero (reported) for keys the curve lacks.
    CurveCubicCoefficients CalculateCubicCoefficients(int lhs, int rhs) const;

    int GetPreInfinity() const { return m_PreInfinity; }
    int GetPostInfinity() const { return m_PostInfinity; }
    void SetPreInfinity(int mode)
    {
        m_PreInfinity = mode;
        InvalidateCache();
    }
    void SetPostInfinity(int mode)
    {
        m_PostInfinity = mode;
        InvalidateCache();
    }

private:
    // Serialized after the keys as "m_PreInfinity" and "m_PostInfinity".
    int m_PreInfinity = kCurveWrapClamp;
    int m_PostInfinity = kCurveWrapClamp;
};
