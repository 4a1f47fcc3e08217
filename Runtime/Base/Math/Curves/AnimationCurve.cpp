/*
 * Edits a curve's sorted keys and samples it by cubic Hermite interpolation between neighbouring
 * keys. Evaluate keeps the last segment's data in m_Cache and reuses it while later times fall
 * inside it; EvaluateWithoutCache wraps the time and computes the blend directly. The edits here
 * invalidate the cache, since it would otherwise go on answering from the old keys. Because
 * Evaluate writes the cache, calls on one curve from several threads need outside synchronisation.
 */
#include "Runtime/Base/Math/Curves/AnimationCurve.h"

#include "Runtime/Base/Diagnostics/Check.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// t brought into [first, first + range) by whole periods. A curve whose keys
// all share one time has no period: its first key time is the answer.
float RepeatTime(float t, float first, float range)
{
    if (!(range > 0.0f))
        return first;
    return first + ((t - first) - range * std::floor((t - first) / range));
}

// Folds t into the keys' span, running backwards in every second period. With first 0 and range 2,
// t = 3 has offset 3 and gives 2 - |3 - 2| = 1; t = 5 has offset 1 and also gives 1.
float PingPongTime(float t, float first, float range)
{
    if (!(range > 0.0f))
        return first;
    const float offset = (t - first) - 2.0f * range * std::floor((t - first) / (2.0f * range));
    return first + range - std::fabs(offset - range);
}
} // namespace

// Returns the new key's index, or -1 with the keys unchanged when one already has exactly this
// time. The binary search relies on ascending keys, and inserting at its result keeps them so.
int AnimationCurve::AddKey(const Keyframe& key)
{
    InvalidateCache();
    auto at = std::lower_bound(m_Curve.begin(), m_Curve.end(), key.time,
                               [](const Keyframe& k, float time) { return k.time < time; });
    if (at != m_Curve.end() && at->time == key.time)
        return -1;
    // Insertion may reallocate: take begin() only after it.
    const auto inserted = m_Curve.insert(at, key);
    return int(inserted - m_Curve.begin());
}

// The range is half-open: equal bounds remove nothing, and 0 to GetKeyCount() empties the curve.
void AnimationCurve::RemoveKeys(int first, int last)
{
    InvalidateCache();
    ORVIX_CHECK_VOID(first >= 0 && first <= last && last <= GetKeyCount(),
                     "RemoveKeys range [%d, %d) outside the curve's %d keys", first, last,
                     GetKeyCount());
    m_Curve.erase(m_Curve.begin() + first, m_Curve.begin() + last);
}

// Slopes are value per time, so they shrink as time stretches: factor 2 turns a slope of 3 into
// 1.5 and keeps the curve's shape. The factor must be positive, since zero would divide by zero
// and a negative one would reverse the key order.
void AnimationCurve::ScaleTime(float factor)
{
    for (Keyframe& key : m_Curve)
    {
        key.time *= factor;
        key.inSlope /= factor;
        key.outSlope /= factor;
    }
    InvalidateCache();
}

float AnimationCurve::Evaluate(float t)
{
    const int n = GetKeyCount();
    if (n == 0)
        return 0.0f;
    if (n == 1)
        return m_Curve[0].value;
    // Tested before any wrapping, because cached intervals are in the caller's unwrapped time.
    if (m_Cache.Contains(t))
        return EvaluateCache(m_Cache, t);

    const float first = m_Curve.front().time;
    const float last = m_Curve.back().time;
    const float range = last - first;
    int lhs, rhs;
    if (t >= last)
    {
        if (m_PostInfinity == kCurveWrapRepeat)
        {
            // Rounding can land a huge t just outside the keys: pull it back in.
            const float w = std::fmin(std::fmax(RepeatTime(t, first, range), first), last);
            // The offset makes the cache cover the whole repetition containing t.
            FindIndexForSampling(m_Cache, w, lhs, rhs);
            CalculateCacheData(m_Cache, lhs, rhs, t - w);
        }
        else if (m_PostInfinity == kCurveWrapClamp)
        {
            // The interval has no upper end, so later times past the last key can be answered from
            // the cache.
            SetConstantCache(m_Cache, n - 1, last, std::numeric_limits<float>::infinity(),
                             m_Curve.back().value);
        }
        else
        {
            // Ping-pong ends up here: a mirrored period runs its segment backwards, which the
            // constant time offset used for repeat cannot express.
            return EvaluateWithoutCache(t);
        }
    }
    else if (t < first)
    {
        if (m_PreInfinity == kCurveWrapRepeat)
        {
            const float w = RepeatTime(t, first, range);
            FindIndexForSampling(m_Cache, w, lhs, rhs);
            // With keys from 0 to 2, t = -1 wraps to w = 1, and the offset of -2 moves the segment
            // to where t lies.
            CalculateCacheData(m_Cache, lhs, rhs, t - w);
        }
        else if (m_PreInfinity == kCurveWrapClamp)
        {
            SetConstantCache(m_Cache, 0, t - 1000.0f, first, m_Curve.front().value);
        }
        else
        {
            return EvaluateWithoutCache(t);
        }
    }
    else
    {
        FindIndexForSampling(m_Cache, t, lhs, rhs);
        CalculateCacheData(m_Cache, lhs, rhs, 0.0f);
    }
    return EvaluateCache(m_Cache, t);
}

// Both end times count as inside and come back unchanged. A mode that is neither clamp nor
// ping-pong is treated as repeat.
float AnimationCurve::WrapTime(float t) const
{
    const std::pair<float, float> keyRange = GetRange();
    const float first = keyRange.first;
    const float last = keyRange.second;
    int mode;
    if (t < first)
        mode = m_PreInfinity;
    else if (t > last)
        mode = m_PostInfinity;
    else
        return t;

    if (mode == kCurveWrapClamp)
        return t < first ? first : last;
    if (mode == kCurveWrapPingPong)
        return PingPongTime(t, first, last - first);
    return RepeatTime(t, first, last - first);
}

float AnimationCurve::EvaluateWithoutCache(float t) const
{
    const int n = GetKeyCount();
    if (n == 0)
        return 0.0f;
    if (n == 1)
        return m_Curve[0].value;

    const float wrapped = WrapTime(t);
    int lhs, rhs;
    FindIndexForSampling(m_Cache, wrapped, lhs, rhs);
    const Keyframe& left = m_Curve[std::size_t(lhs)];
    const Keyframe& right = m_Curve[std::size_t(rhs)];
    const float dx = right.time - left.time;
    // An infinite slope on either side marks a step: the left value holds across the segment. Keys
    // at equal times take the same way out, which avoids dividing by zero below.
    if (dx == 0.0f || std::isinf(left.outSlope) || std::isinf(right.inSlope))
        return left.value;

    // The weights work on s from 0 to 1, so the slopes are scaled by dx below. At s = 0.5 the
    // values weigh 0.5 each and the slopes 0.125 and -0.125; at s = 0 only the left value counts,
    // at s = 1 only the right.
    const float s = (wrapped - left.time) / dx;
    const float s2 = s * s;
    const float s3 = s2 * s;
    const float leftValueWeight = 2.0f * s3 - 3.0f * s2 + 1.0f;
    const float leftSlopeWeight = s3 - 2.0f * s2 + s;
    const float rightSlopeWeight = s3 - s2;
    const float rightValueWeight = 3.0f * s2 - 2.0f * s3;
    return left.value * leftValueWeight + dx * left.outSlope * leftSlopeWeight +
           dx * right.inSlope * rightSlopeWeight + right.value * rightValueWeight;
}

CurveCubicCoefficients AnimationCurve::CalculateCubicCoefficients(int lhs, int rhs) const
{
    const int n = GetKeyCount();
    ORVIX_CHECK(lhs >= 0 && lhs < n && rhs >= 0 && rhs < n, CurveCubicCoefficients(),
                "Curve segment (%d, %d) out of range for %d keys", lhs, rhs, n);
    const Keyframe& left = m_Curve[std::size_t(lhs)];
    const Keyframe& right = m_Curve[std::size_t(rhs)];
    // Only the slopes facing into the segment matter: the left key's outSlope and the right key's
    // inSlope.
    return CalculateHermiteCubic(right.time - left.time, left.value, right.value, left.outSlope,
                                 right.inSlope);
}
