/*
 * Builds the half-to-float and float-to-half tables at compile time and converts the floats that
 * the second table does not cover. HalfFromFloatRounded looks up a base by sign and exponent and
 * adds the rounded mantissa; a base of 0 sends the bits to HalfFromFloatSlowPath. Both routes must
 * round alike, or results would jump where they meet.
 */
#include "Runtime/GfxDevice/image/HalfFloat.h"

namespace HalfFloatDetail
{
namespace
{
// Float exponents 113-141 give normal halves whatever the rounding carry does.
constexpr std::uint32_t kFirstNormalExponent = 113;
// 141 gives half exponent 29, and a carry makes it 30, still finite. From 142 a carry could reach
// 31, which means infinity.
constexpr std::uint32_t kLastFastExponent = 141;

constexpr std::uint32_t HalfToFloatBits(std::uint32_t half)
{
    const std::uint32_t sign = (half & 0x8000u) << 16;
    const std::uint32_t exponent = (half >> 10) & 31;
    const std::uint32_t mantissa = half & 0x3FF;
    if (exponent == 31)
        return sign | 0x7F800000u | (mantissa << 13);
    // 112 is the difference of the two exponent biases, 127 - 15: the half 1.0 has exponent 15 and
    // becomes 127.
    if (exponent != 0)
        return sign | ((exponent + 112) << 23) | (mantissa << 13);
    if (mantissa == 0)
        return sign;
    // Subnormal: normalise so the top set bit lands on bit 9, then drop it.
    const std::uint32_t shifts = 10 - std::uint32_t(std::bit_width(mantissa));
    // For mantissa 1, shifts is 9 and the exponent 103, which is 2^-24, the smallest half.
    return sign | ((112 - shifts) << 23) | (((mantissa << shifts) & 0x1FF) << 14);
}

constexpr Tables MakeTables()
{
    Tables tables{};
    for (std::uint32_t half = 0; half < 65536; ++half)
        tables.m_HalfToFloat[half] = HalfToFloatBits(half);
    for (std::uint32_t index = 0; index < 512; ++index)
    {
        const std::uint32_t exponent = index & 0xFF;
        // The smallest entry has half exponent 113 - 112 = 1, so a filled entry is never 0 and 0
        // can mark the slow path.
        if (exponent >= kFirstNormalExponent && exponent <= kLastFastExponent)
            tables.m_FromFloatBase[index] =
                std::uint16_t(((index >> 8) << 15) | ((exponent - 112) << 10));
    }
    return tables;
}
} // namespace

constinit const Tables kTables = MakeTables();

std::uint16_t HalfFromFloatSlowPath(std::uint32_t floatBits)
{
    const std::uint32_t sign = (floatBits >> 16) & 0x8000;
    const std::uint32_t exponent = (floatBits >> 23) & 0xFF;
    std::uint32_t mantissa = floatBits & 0x7FFFFF;

    if ((floatBits & 0x7FFFFFFF) == 0)
        return 0;
    if (exponent >= kFirstNormalExponent && exponent <= kLastFastExponent)
        return std::uint16_t((sign | ((exponent - 112) << 10)) + ((mantissa + 0x1000) >> 13));
    if (exponent <= 112)
    {
        if (exponent < 102) // below 2^-25: +0, the sign is dropped
            return 0;
        // The implicit leading one is made explicit and shifted into subnormal position. For
        // 2^-25, exponent 102, this leaves 0x1000, which rounds up to the half 1.
        std::uint32_t shifted = (mantissa | 0x800000) >> (113 - exponent);
        if (shifted & 0x1000)
            shifted += 0x2000;
        return std::uint16_t(sign | (shifted >> 13));
    }
    if (exponent == 255)
    {
        if (mantissa == 0)
            return std::uint16_t(sign | 0x7C00);
        // A payload only in the low bits would turn the NaN into infinity.
        const std::uint32_t payload = mantissa >> 13;
        return std::uint16_t(sign | 0x7C00 | (payload != 0 ? payload : 0x200));
    }
    // Exponents 142 to 254 remain. 65520 has mantissa 0x7FF000; rounding overflows it, the half
    // exponent goes from 30 to 31, and the result is infinity.
    std::uint32_t halfExponent = exponent - 112;
    if (mantissa & 0x1000)
    {
        mantissa += 0x2000;
        if (mantissa & 0x800000)
        {
            mantissa = 0;
            ++halfExponent;
        }
    }
    if (halfExponent >= 31)
        return std::uint16_t(sign | 0x7C00);
    return std::uint16_t(sign | (halfExponent << 10) | (mantissa >> 13));
}
} // namespace HalfFloatDetail
