/*
 * Evaluates sorted keys as piecewise cubics, one cached segment at a time. When t misses the
 * cached interval, the search finds the keys around it, the Hermite fit gives coefficients for
 * each component, and these are stored with the interval they hold for. The stretches outside the
 * keys are stored as cubics with only a constant term, so they are read the same way. The cached
 * key index also tells the next search where to start.
 */
#include "Runtime/Base/Math/Curves/KeyframeCurve.h"

#include "Runtime/Base/Diagnostics/Check.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Per-component access for the three value types, and their stepping rule:
// whole-segment stepping holds every component when any slope involved is +inf.
template <class T> struct CurveComponents;

template <> struct CurveComponents<float>
{
    static constexpr int kCount = 1;
    static constexpr bool kStepsWholeSegment = true;
    static float Get(const float& v, int) { return v; }
    static void Set(float& v, int, float c) { v = c; }
};

template <> struct CurveComponents<Vector3f>
{
    static constexpr int kCount = 3;
    static constexpr bool kStepsWholeSegment = false;
    static float Get(const Vector3f& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
    static void Set(Vector3f& v, int i, float c) { (i == 0 ? v.x : (i == 1 ? v.y : v.z)) = c; }
};

template <> struct CurveComponents<Quaternionf>
{
    static constexpr int kCount = 4;
    static constexpr bool kStepsWholeSegment = true;
    static float Get(const Quaternionf& q, int i)
    {
        return i == 0 ? q.x : (i == 1 ? q.y : (i == 2 ? q.z : q.w));
    }
    static void Set(Quaternionf& q, int i, float c)
    {
        (i == 0 ? q.x : (i == 1 ? q.y : (i == 2 ? q.z : q.w))) = c;
    }
};
} // namespace

CurveCubicCoefficients CalculateHermiteCubic(float span, float value0, float value1,
                                             float outSlope0, float inSlope1)
{
    CurveCubicCoefficients cubic;
    cubic.d = value0;
    // isinf is true for both signs, so a slope of -infinity holds value0 as well.
    if (std::isinf(outSlope0) || std::isinf(inSlope1))
        return cubic;
    // With L the span and dy the rise: a = (L s0 + L s1 - 2 dy) / L^3,
    // b = (3 dy - 2 L s0 - L s1) / L^2, c = s0.
    const float dx = span < 1e-4f ? 1e-4f : span;
    const float inverseSquare = 1.0f / (dx * dx);
    const float dy = value1 - value0;
    const float d1 = dx * outSlope0;
    const float d2 = dx * inSlope1;
    // From 1 to 5 over a span of 2 with zero slopes: dy = 4, inverseSquare = 0.25, a = 0.25 * -8 /
    // 2 = -1 and b = 0.25 * 12 = 3. At u = 2 the cubic gives -8 + 12 + 1 = 5, the right value.
    cubic.a = inverseSquare * (d1 + d2 - dy - dy) / dx;
    cubic.b = inverseSquare * (dy + dy + dy - d1 - d1 - d2);
    cubic.c = outSlope0;
    return cubic;
}

// Contains compares times only and cannot tell that a key has changed, so code that edits m_Curve
// has to call this.
template <class T> void KeyframeCurve<T>::InvalidateCache()
{
    m_Cache.Invalidate();
    m_ClampCache.Invalidate();
}

template <class T> std::pair<float, float> KeyframeCurve<T>::GetRange() const
{
    if (m_Curve.empty())
        return {kInfinity, -kInfinity};
    return {m_Curve.front().time, m_Curve.back().time};
}

template <class T> void KeyframeCurve<T>::AssignKeys(const Key* keys, std::size_t count)
{
    m_Curve.assign(keys, keys + count);
    InvalidateCache();
}

template <class T>
void KeyframeCurve<T>::FindIndexForSampling(const Cache& cache, float t, int& lhs, int& rhs) const
{
    const int n = int(m_Curve.size());
    const Key* keys = m_Curve.data();
    const int hint = cache.index;
    // A hint from another curve may be out of range: then search from scratch.
    if (hint >= 0 && hint < n)
    {
        if (t > keys[hint].time)
        {
            // Only the right end needs testing: t is past the hint key, and each failed step shows
            // that t is not before the next key. With times 0, 1, 2, 3, 4, hint 1 and t = 3.5, the
            // third step gives (3, 4).
            for (int i = 0; i < 3; ++i)
            {
                const int left = hint + i;
                if (left + 1 < n && t < keys[left + 1].time)
                {
                    lhs = left;
                    rhs = std::min(left + 1, n - 1);
                    return;
                }
            }
        }
        else
        {
            // Going back, the first key not later than t is the left one. NaN fails each
            // comparison and goes on to the binary search.
            for (int i = 0; i < 3; ++i)
            {
                const int left = hint - i;
                if (left >= 0 && t >= keys[left].time)
                {
                    lhs = left;
                    rhs = std::min(left + 1, n - 1);
                    return;
                }
            }
        }
    }

    // First key later than t. A t before the first key (or NaN) still yields
    // a valid segment.
    const Key* next = std::upper_bound(keys, keys + n, t,
                                       [](float time, const Key& key) { return time < key.time; });
    // With times 0, 1, 2: t = 1 gives k = 2 and segment (1, 2); t = 2 gives k = 3 and (2, 2),
    // whose empty interval is never a cache hit. The curve must have a key: an empty one would
    // give (0, -1).
    const int k = int(next - keys);
    lhs = std::max(k - 1, 0);
    rhs = std::min(k, n - 1);
}

template <class T>
void KeyframeCurve<T>::CalculateCacheData(Cache& cache, int lhs, int rhs, float timeOffset) const
{
    const int n = int(m_Curve.size());
    ORVIX_CHECK_VOID(lhs >= 0 && lhs < n && rhs >= 0 && rhs < n,
                     "Curve segment (%d, %d) out of range for %d keys", lhs, rhs, n);

    typedef CurveComponents<T> C;
    const Key& left = m_Curve[std::size_t(lhs)];
    const Key& right = m_Curve[std::size_t(rhs)];
    // The offset moves the interval and the origin of u together and leaves the coefficients
    // alone: a left key at 1 with offset 4 is stored as 5, and t = 5.5 gives u = 0.5.
    cache.time = left.time + timeOffset;
    cache.timeEnd = right.time + timeOffset;
    cache.index = lhs;

    // When set, an infinite slope is passed for every component, so one infinite x slope holds y,
    // z and w of a quaternion too.
    bool wholeSegmentHeld = false;
    if (C::kStepsWholeSegment)
    {
        for (int i = 0; i < C::kCount; ++i)
        {
            if (std::isinf(C::Get(left.outSlope, i)) || std::isinf(C::Get(right.inSlope, i)))
                wholeSegmentHeld = true;
        }
    }

    for (int i = 0; i < C::kCount; ++i)
    {
        const CurveCubicCoefficients cubic = CalculateHermiteCubic(
            right.time - left.time, C::Get(left.value, i), C::Get(right.value, i),
            wholeSegmentHeld ? kInfinity : C::Get(left.outSlope, i), C::Get(right.inSlope, i));
        C::Set(cache.a, i, cubic.a);
        C::Set(cache.b, i, cubic.b);
        C::Set(cache.c, i, cubic.c);
        C::Set(cache.d, i, cubic.d);
    }
}

template <class T> T KeyframeCurve<T>::EvaluateCache(const Cache& cache, float t) const
{
    typedef CurveComponents<T> C;
    const float u = t - cache.time;
    T result{};
    for (int i = 0; i < C::kCount; ++i)
    {
        const float value =
            ((C::Get(cache.a, i) * u + C::Get(cache.b, i)) * u + C::Get(cache.c, i)) * u +
            C::Get(cache.d, i);
        C::Set(result, i, value);
    }
    return result;
}

template <class T>
void KeyframeCurve<T>::SetConstantCache(Cache& cache, int index, float begin, float end,
                                        const T& value) const
{
    cache.index = index;
    cache.time = begin;
    cache.timeEnd = end;
    typedef CurveComponents<T> C;
    // Zeroed per component because T() is the identity for a quaternion and would leave w = 1 in
    // the coefficients.
    for (int i = 0; i < C::kCount; ++i)
    {
        C::Set(cache.a, i, 0.0f);
        C::Set(cache.b, i, 0.0f);
        C::Set(cache.c, i, 0.0f);
    }
    cache.d = value;
}

template <class T> T KeyframeCurve<T>::EvaluateClamp(float t)
{
    const int n = int(m_Curve.size());
    if (n == 0)
        return T{};
    if (n == 1)
        return m_Curve[0].value;
    if (m_ClampCache.Contains(t))
        return EvaluateCache(m_ClampCache, t);

    const float first = m_Curve.front().time;
    const float last = m_Curve.back().time;
    if (t > last)
    {
        SetConstantCache(m_ClampCache, n - 1, last, kInfinity, m_Curve.back().value);
    }
    else if (t < first)
    {
        // A window of 1000 time units below the first key keeps early lookups constant time.
        SetConstantCache(m_ClampCache, 0, t - 1000.0f, first, m_Curve.front().value);
    }
    else
    {
        // NaN fails both comparisons and lands here too. The search must run before the fill: it
        // reads the cache's index, which the fill overwrites.
        int lhs, rhs;
        FindIndexForSampling(m_ClampCache, t, lhs, rhs);
        CalculateCacheData(m_ClampCache, lhs, rhs, 0.0f);
    }
    return EvaluateCache(m_ClampCache, t);
}

template class KeyframeCurve<float>;
template class KeyframeCurve<Vector3f>;
template class KeyframeCurve<Quaternionf>;
