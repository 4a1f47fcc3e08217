/*
 * Evaluates a gradient in integer arithmetic and bakes it into a lookup table. Evaluate handles
 * colour and alpha separately: each clamps the position to its own keys, finds the segment and
 * blends its two ends. BuildEvaluationTable calls Evaluate at every distinct key position, so
 * table colours agree with direct evaluation there.
 */
#include "Runtime/Base/Math/Color/Gradient.h"

#include "Runtime/Base/Diagnostics/Check.h"

#include <algorithm>
#include <utility>

Gradient::Gradient()
{
    for (int i = 0; i < kMaxKeys; ++i)
    {
        m_Keys[i] = i < 2 ? ColorRGBA32(255, 255, 255, 255) : ColorRGBA32(0, 0, 0, 0);
        m_ColorTimes[i] = 0;
        m_AlphaTimes[i] = 0;
    }
    m_ColorTimes[1] = 65535;
    m_AlphaTimes[1] = 65535;
    m_NumColorKeys = 2;
    m_NumAlphaKeys = 2;
}

namespace
{
int ClampKeyCount(int count, const char* kind)
{
    if (count > Gradient::kMaxKeys)
    {
        OrvixReportCheckFailure(__FILE__, __LINE__,
                                "Gradient has %d %s keys; only the first %d are used", count, kind,
                                Gradient::kMaxKeys);
        return Gradient::kMaxKeys;
    }
    return count;
}

// Segment of the clamped position c among times[0..count): the first k with
// c <= times[k + 1], and the blend factor 0..256 within it.
void FindSegment(const std::uint16_t* times, int count, std::uint32_t c, int& segment,
                 std::uint32_t& factor)
{
    int k = 0;
    // Stops at the last segment, count - 2, so times[k + 1] stays within the used keys. This needs
    // at least two keys.
    while (k + 2 < count && c > times[k + 1])
        ++k;
    const std::uint32_t start = times[k];
    // At least 1, so two keys at the same time cannot cause a division by zero.
    const int span = std::max(1, int(times[k + 1]) - int(times[k]));
    segment = k;
    // With keys at 0 and 65535, c = 32768 gives 128 and c = 65535 gives 256. The shifted offset
    // fits 32 bits because it is at most 65535; c must not lie before start, or the subtraction
    // wraps.
    factor = (((c - start) << 16) / std::uint32_t(span)) >> 8;
}

std::uint32_t ClampToKeys(std::uint32_t u, const std::uint16_t* times, int count)
{
    const std::uint32_t lo = times[0];
    const std::uint32_t hi = times[count - 1];
    return u < lo ? lo : (u > hi ? hi : u);
}
} // namespace

ColorRGBA32 Gradient::Evaluate(std::uint32_t tau) const
{
    const int colorCount = std::min<int>(m_NumColorKeys, kMaxKeys);
    const int alphaCount = std::min<int>(m_NumAlphaKeys, kMaxKeys);
    std::uint32_t color = 0xFFFFFFFFu;
    if (colorCount >= 2)
    {
        int k;
        std::uint32_t f;
        FindSegment(m_ColorTimes, colorCount, ClampToKeys(tau, m_ColorTimes, colorCount), k, f);
        // Alpha is forced to 255 here and stays so unless the alpha keys replace it below.
        color = MixPackedColors(m_Keys[k].GetWord(), m_Keys[k + 1].GetWord(), f) | 0xFF000000u;
    }
    if (alphaCount >= 2)
    {
        int k;
        std::uint32_t f;
        FindSegment(m_AlphaTimes, alphaCount, ClampToKeys(tau, m_AlphaTimes, alphaCount), k, f);
        const std::uint32_t a0 = m_Keys[k].a;
        const std::uint32_t a1 = m_Keys[k + 1].a;
        // A falling alpha makes a1 - a0 wrap, and the final mask removes the excess: from 200 to
        // 100 at f = 128 the result is 150.
        const std::uint32_t a = (a0 + (((a1 - a0) * f) >> 8)) & 0xFFu;
        color = (color & 0x00FFFFFFu) | (a << 24);
    }
    return ColorRGBA32::FromWord(color);
}

void Gradient::BuildEvaluationTable(const Gradient& gradient, GradientEvaluationTable& table)
{
    const int colorCount = ClampKeyCount(gradient.m_NumColorKeys, "colour");
    const int alphaCount = ClampKeyCount(gradient.m_NumAlphaKeys, "alpha");

    // Merge the colour and alpha positions, drop duplicates, sort.
    std::uint32_t positions[2 * kMaxKeys];
    int n = 0;
    for (int i = 0; i < colorCount; ++i)
        positions[n++] = gradient.m_ColorTimes[i];
    for (int i = 0; i < alphaCount; ++i)
        positions[n++] = gradient.m_AlphaTimes[i];
    // A duplicate is overwritten by the last entry, and k stays put so that the moved entry is
    // tested too. This disturbs the order, so sorting has to come afterwards.
    for (int i = 0; i < n; ++i)
    {
        for (int k = i + 1; k < n;)
        {
            if (positions[k] == positions[i])
                positions[k] = positions[--n];
            else
                ++k;
        }
    }
    for (int i = 1; i < n;)
    {
        if (positions[i] < positions[i - 1])
        {
            std::swap(positions[i], positions[i - 1]);
            // Step back after a swap to let the smaller position sink further towards the front.
            if (i > 1)
                --i;
        }
        else
        {
            ++i;
        }
    }

    for (int p = 0; p < n; ++p)
    {
        table.m_Colors[p] = gradient.Evaluate(positions[p]).GetWord();
        table.m_Positions[p] = positions[p];
    }

    table.m_Count = std::uint32_t(n);
    for (int i = 1; i < n; ++i)
    {
        const std::uint32_t span = std::max<std::uint32_t>(1, positions[i] - positions[i - 1]);
        // The span is at least 1 after deduplication and sorting. A span of 65535 gives 256 + 1 =
        // 257.
        table.m_SpanReciprocals[i] = 0x1000000u / span + 1;
    }
}
