// Gradient: colour and alpha keys over positions 0..65535 (for 0..1), a plain
// value embedded in components such as the particle system's colour modules,
// and the table from which the particle system evaluates it quickly.
//
// Colour keys and alpha keys share the eight packed slots: colour key i uses
// bytes r, g, b of slot i, alpha key i uses byte a. Keys are expected in
// ascending time order; nothing re-sorts them. Fields are in serialized order.
#pragma once

#include "Runtime/Base/Math/ColorRGBA.h"

#include <cstdint>

// Blends two packed colours (ColorRGBA32 words) two channels at a time, in
// 32-bit wrap-around arithmetic: each channel becomes lo + ((hi - lo) f) / 256
// rounded down, for f in 0..256 (256 gives hi, 255 stops just short of it).
inline std::uint32_t MixPackedColors(std::uint32_t lo, std::uint32_t hi, std::uint32_t f)
{
    const std::uint32_t redBlue =
        ((lo & 0x00FF00FFu) + ((((hi & 0x00FF00FFu) - (lo & 0x00FF00FFu)) * f) >> 8)) & 0x00FF00FFu;
    const std::uint32_t greenAlpha =
        ((lo & 0xFF00FF00u) + (((hi >> 8) & 0x00FF00FFu) - ((lo >> 8) & 0x00FF00FFu)) * f) &
        0xFF00FF00u;
    return redBlue | greenAlpha;
}

// 49 words, built by Gradient::BuildEvaluationTable.
struct GradientEvaluationTable
{
    // Packed colour (ColorRGBA32 word) at each merged key position.
    std::uint32_t m_Colors[16];
    // Merged colour and alpha key positions, ascending, no duplicates.
    std::uint32_t m_Positions[16];
    // Entry i >= 1: 0x1000000 / max(1, position[i] - position[i-1]) + 1.
    // Entry 0 is never written.
    std::uint32_t m_SpanReciprocals[16];
    // Number of merged positions (at most 16).
    std::uint32_t m_Count;
};

static_assert(sizeof(GradientEvaluationTable) == 49 * 4, "49 words");

class Gradient
{
public:
    static constexpr int kMaxKeys = 8;

    ColorRGBA32 m_Keys[kMaxKeys];
    std::uint16_t m_ColorTimes[kMaxKeys];
    std::uint16_t m_AlphaTimes[kMaxKeys];
    std::uint8_t m_NumColorKeys;
    std::uint8_t m_NumAlphaKeys;

    // Two white opaque keys for colour and alpha, at positions 0 and 65535.
    Gradient();

    // The colour at position tau (0..65535): red, green and blue from the
    // colour keys, alpha from the alpha keys, each clamped to its keys' span
    // and blended in 8-bit steps within the segment holding tau. Fewer than
    // two keys give white, resp. alpha 255; counts above 8 are taken as 8
    // (the table builder reports them). The table below is built from it.
    ColorRGBA32 Evaluate(std::uint32_t tau) const;

    // Key counts above 8 (only stored data can hold them) are reported and
    // treated as 8.
    static void BuildEvaluationTable(const Gradient& gradient, GradientEvaluationTable& table);
};
