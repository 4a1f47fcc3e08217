// The blitter's half-precision conversions, used by every float/half path of
// the pixel code. HalfFromFloatRounded rounds to nearest with ties away from
// zero. It is not the truncating float-to-half converter over the math
// library's FloatToHalfTables, which single-pixel writes use; the two give
// different results and are not interchangeable. Any thread.
#pragma once

#include <bit>
#include <cstdint>

namespace HalfFloatDetail
{
struct Tables
{
    // Float bit pattern of every half.
    std::uint32_t m_HalfToFloat[65536];
    // By float sign and exponent (bits >> 23): sign, half exponent for the
    // exponents that give normal halves, 0 for the rest (the slow path).
    std::uint16_t m_FromFloatBase[512];
};
extern const Tables kTables;

std::uint16_t HalfFromFloatSlowPath(std::uint32_t floatBits);
} // namespace HalfFloatDetail

// Zero of either sign and floats below 2^-25 give +0; values from 65520 up
// give infinity; a NaN stays a NaN of the same sign.
inline std::uint16_t HalfFromFloatRounded(float value)
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint16_t base = HalfFloatDetail::kTables.m_FromFloatBase[bits >> 23];
    if (base != 0) // a carry out of the mantissa rolls into the exponent
        return std::uint16_t(base + (((bits & 0x7FFFFF) + 0x1000) >> 13));
    return HalfFloatDetail::HalfFromFloatSlowPath(bits);
}

// Exact: zero keeps its sign, subnormals become exact floats, infinities and
// NaNs keep their payload.
inline float HalfToFloat(std::uint16_t half)
{
    return std::bit_cast<float>(HalfFloatDetail::kTables.m_HalfToFloat[half]);
}
