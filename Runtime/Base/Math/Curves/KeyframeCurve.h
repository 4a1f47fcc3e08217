// Keyframed curves of float, Vector3f and quaternion values: sorted keys
// evaluated as cubic Hermite segments, with clamped ends, through a segment
// cache so that repeated lookups in one segment cost one cubic.
//
// Evaluation writes the caches: one curve must not be evaluated from two
// threads at once; distinct curves are independent. Every change of keys
// invalidates both caches. Instantiated for float, Vector3f and Quaternionf only.
#pragma once

#include "Runtime/Base/Math/Curves/Keyframe.h"

#include <cstddef>
#include <utility>

// The cubic a u^3 + b u^2 + c u + d, in u = t - (time of the segment's left key).
struct CurveCubicCoefficients
{
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 0.0f;
};

// The Hermite cubic of one float segment: from value0 with slope outSlope0 to
// value1 with slope inSlope1 over span time units. A span below 1e-4 counts as
// 1e-4, so keys at one time give a finite cubic; an infinite slope holds
// value0 (a = b = c = 0). Every curve segment of the engine is built here.
CurveCubicCoefficients CalculateHermiteCubic(float span, float value0, float value1,
                                             float outSlope0, float inSlope1);

template <class T> class KeyframeCurve
{
public:
    typedef KeyframeTpl<T> Key;
    typedef CurveKeyArray<T> KeyArray;
    typedef CurveSegmentCacheT<T> Cache;

    void InvalidateCache();

    // (first key time, last key time); (+infinity, -infinity) when empty.
    std::pair<float, float> GetRange() const;

    // Ends held at the first and last key values; uses the clamp cache. An
    // empty curve gives T() (zero, or the identity rotation).
    T EvaluateClamp(float t);

    // The segment (lhs, rhs) containing t, starting near cache.index: at most
    // three steps each way before a binary search.
    void FindIndexForSampling(const Cache& cache, float t, int& lhs, int& rhs) const;
    // Fills cache with the cubic of segment (lhs, rhs), shifted by timeOffset.
    void CalculateCacheData(Cache& cache, int lhs, int rhs, float timeOffset) const;

    int GetKeyCount() const { return int(m_Curve.size()); }
    const Key& GetKey(int index) const { return m_Curve[std::size_t(index)]; }
    const KeyArray& GetKeys() const { return m_Curve; }
    // Replaces all keys (expected sorted by time) and invalidates both caches.
    void AssignKeys(const Key* keys, std::size_t count);

protected:
    T EvaluateCache(const Cache& cache, float t) const;
    void SetConstantCache(Cache& cache, int index, float begin, float end, const T& value) const;

    // Fields in serialized order: the wrap-evaluation cache, the clamp-evaluation
    // cache, then the keys ("m_Curve").
    Cache m_Cache;
    Cache m_ClampCache;
    KeyArray m_Curve;
};

extern template class KeyframeCurve<float>;
extern template class KeyframeCurve<Vector3f>;
extern template class KeyframeCurve<Quaternionf>;

// Components step independently: component i is held when the left key's
// outSlope[i] or the right key's inSlope[i] is infinite.
class Vector3Curve : public KeyframeCurve<Vector3f>
{
};

// The whole segment is held when any of its eight slopes is infinite. The
// result is not normalised.
class QuaternionCurve : public KeyframeCurve<Quaternionf>
{
};
