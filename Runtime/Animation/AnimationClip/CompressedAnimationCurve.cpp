/*
 * Converts a rotation curve to its packed record and back. Compressing spreads the keys into flat
 * float arrays for times, values and slopes and packs each array separately; decompressing unpacks
 * them in the same order through one scratch buffer and assigns the rebuilt keys in one go. The
 * item counts stored in the packed vectors are the only record of the layout, so both directions
 * must agree on what each count means.
 */
#include "Runtime/Animation/AnimationClip/CompressedAnimationCurve.h"

#include "Runtime/Base/Containers/dynamic_array.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kSlopeBitSize = 6;

// (unsigned) truncation of a non-negative float; NaN and values past the
// 32-bit range saturate instead of being undefined.
std::uint32_t TruncateToUnsigned(float value)
{
    // Written as a negated test so that NaN, which fails every ordered comparison, also returns 0.
    if (!(value > 0.0f))
        return 0;
    // 4294967296 is 2 to the power 32, the first value that no longer fits.
    if (value >= 4294967296.0f)
        return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(value);
}

// The first count items of a record that holds more: the same bytes, fewer
// items, so that the unpackers write no more than the caller has room for.
template <class Vector> Vector FirstItems(const Vector& vector, std::uint32_t count)
{
    Vector copy = vector;
    copy.m_NumItems = count;
    return copy;
}
} // namespace

void CompressKeyTimes(PackedIntVector& times, const float* keyTimes, std::size_t count)
{
    float base = 0.0f;
    // Negative times would all truncate to 0; subtracting the lowest one first keeps the distances
    // between the keys.
    for (std::size_t i = 0; i < count; ++i)
        base = std::min(base, keyTimes[i]);
    dynamic_array<std::uint32_t> deltas(kMemTempAlloc);
    deltas.resize(count);
    std::uint32_t previous = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::uint32_t hundredths = TruncateToUnsigned((keyTimes[i] - base) * 100.0f);
        // Times 0, 0.5 and 1.25 become 0, 50 and 125 and are stored as 0, 50 and 75. A time below
        // the one before it wraps modulo 2 to the power 32, and the sum in DecompressKeyTimes
        // wraps back.
        deltas[i] = hundredths - previous;
        previous = hundredths;
    }
    PackedBitVector::PackInts(times, deltas.data(), static_cast<std::uint32_t>(count));
}

bool DecompressKeyTimes(const PackedIntVector& times, float* keyTimes, std::size_t count)
{
    if (!PackedBitVector::IsConsistent(times) || count > times.m_NumItems)
        return false;
    dynamic_array<std::uint32_t> deltas(kMemTempAlloc);
    deltas.resize(count);
    if (count != 0 &&
        !PackedBitVector::UnpackInts(count == times.m_NumItems ? times : FirstItems(times, std::uint32_t(count)),
                                     deltas.data()))
        return false;
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        // Summing integers keeps rounding errors from building up along the curve: 0, 50 and 75
        // give exactly 0, 50 and 125 before the one conversion to seconds.
        sum += deltas[i];
        keyTimes[i] = static_cast<float>(sum * 0.01);
    }
    return true;
}

void CompressedAnimationCurve::CompressQuaternionCurve(const AnimationClip::QuaternionCurve& curve)
{
    const ::QuaternionCurve::KeyArray& keys = curve.curve.GetKeys();
    const std::size_t n = keys.size();

    dynamic_array<float> times(kMemTempAlloc);
    times.resize(n);
    dynamic_array<float> values(kMemTempAlloc);
    values.resize(n * 4);
    // The n in-slopes, then the n out-slopes, four components each.
    dynamic_array<float> slopes(kMemTempAlloc);
    slopes.resize(n * 8);
    // Stays true for an empty curve. One differing component in one key is enough to store the
    // out-slopes of all keys, and a NaN component does the same because it never equals itself.
    bool slopesMatch = true;
    for (std::size_t i = 0; i < n; ++i)
    {
        const KeyframeTpl<Quaternionf>& key = keys[i];
        times[i] = key.time;
        const float value[4] = {key.value.x, key.value.y, key.value.z, key.value.w};
        const float in[4] = {key.inSlope.x, key.inSlope.y, key.inSlope.z, key.inSlope.w};
        const float out[4] = {key.outSlope.x, key.outSlope.y, key.outSlope.z, key.outSlope.w};
        for (int c = 0; c < 4; ++c)
        {
            values[i * 4 + c] = value[c];
            slopes[i * 4 + c] = in[c];
            slopes[n * 4 + i * 4 + c] = out[c];
            slopesMatch = slopesMatch && in[c] == out[c];
        }
    }

    CompressKeyTimes(m_Times, times.data(), n);
    PackedBitVector::PackQuaternions(m_Values, values.data(), static_cast<std::uint32_t>(n));
    // The in-slopes lie first, so a count of 4n simply leaves the out-slopes off. Three keys pack
    // 12 or 24 floats.
    const std::size_t slopeCount = slopesMatch ? n * 4 : n * 8;
    PackedBitVector::PackFloats(m_Slopes, slopes.data(), 1, sizeof(float), static_cast<int>(slopeCount),
                                kSlopeBitSize, false);
    m_PreInfinity = curve.curve.GetPreInfinity();
    m_PostInfinity = curve.curve.GetPostInfinity();
    m_Path = curve.path;
}

void CompressedAnimationCurve::DecompressQuaternionCurve(AnimationClip::QuaternionCurve& curve) const
{
    // Every key needs a stored value: a larger time count is cut to the
    // values, so a record can never make more keys than its bytes describe.
    const std::uint32_t storedValues = PackedBitVector::IsConsistent(m_Values) ? m_Values.m_NumItems : 0;
    const std::uint32_t n =
        PackedBitVector::IsConsistent(m_Times) ? std::min(m_Times.m_NumItems, storedValues) : 0;

    ::QuaternionCurve::KeyArray keys(n);
    dynamic_array<float> scratch(kMemTempAlloc);
    // One buffer serves three passes: n times, then 4n value components, then up to 8n slopes,
    // which is the largest need.
    scratch.resize(std::size_t(n) * 8);
    if (DecompressKeyTimes(m_Times, scratch.data(), n))
    {
        for (std::uint32_t i = 0; i < n; ++i)
            keys[i].time = scratch[i];
    }

    if (n != 0 &&
        PackedBitVector::UnpackQuaternions(n == m_Values.m_NumItems ? m_Values : FirstItems(m_Values, n),
                                           scratch.data()))
    {
        for (std::uint32_t i = 0; i < n; ++i)
            keys[i].value = Quaternionf(scratch[i * 4], scratch[i * 4 + 1], scratch[i * 4 + 2], scratch[i * 4 + 3]);
    }
    else
    {
        // Values that cannot be unpacked become the identity rotation; the keys and their times
        // are kept.
        for (KeyframeTpl<Quaternionf>& key : keys)
            key.value = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    }

    // In-slopes from the first 4n items; out-slopes from the next 4n only
    // when exactly 8n are stored. Unpacked items beyond the record stay 0.
    const std::size_t n4 = std::size_t(n) * 4;
    // With n = 3, 24 stored items mean separate out-slopes. Any other count is read as in-slopes
    // used for both sides, at most 12 of them.
    const bool separateOut = m_Slopes.m_NumItems == n4 * 2;
    const std::size_t available = std::min<std::size_t>(m_Slopes.m_NumItems, separateOut ? n4 * 2 : n4);
    // Clears the quaternion components left by the pass above, which would otherwise show up as
    // slopes.
    std::fill(scratch.begin(), scratch.end(), 0.0f);
    if (available != 0 &&
        !PackedBitVector::UnpackFloats(m_Slopes, scratch.data(), 1, sizeof(float), 0, static_cast<int>(available)))
        std::fill(scratch.begin(), scratch.end(), 0.0f);
    for (std::uint32_t i = 0; i < n; ++i)
    {
        const float* in = &scratch[std::size_t(i) * 4];
        const float* out = separateOut ? &scratch[n4 + std::size_t(i) * 4] : in;
        keys[i].inSlope = Quaternionf(in[0], in[1], in[2], in[3]);
        keys[i].outSlope = Quaternionf(out[0], out[1], out[2], out[3]);
    }

    curve.curve.AssignKeys(keys.data(), keys.size());
    curve.curve.SetPreInfinity(m_PreInfinity);
    curve.curve.SetPostInfinity(m_PostInfinity);
    curve.path = m_Path;
}
