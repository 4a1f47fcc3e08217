// The half conversions against the compiler's own _Float16 conversions, which
// are exact (half to float) and round to nearest even (float to half).
#include "Runtime/GfxDevice/image/HalfFloat.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

namespace
{
float CompilerHalfToFloat(std::uint16_t bits)
{
    return float(std::bit_cast<_Float16>(bits));
}

std::uint16_t CompilerFloatToHalf(float value)
{
    return std::bit_cast<std::uint16_t>(_Float16(value));
}

TEST(HalfToFloat, AllHalvesMatchTheCompilersConversion)
{
    for (std::uint32_t half = 0; half < 65536; ++half)
    {
        const std::uint32_t ours = std::bit_cast<std::uint32_t>(HalfToFloat(std::uint16_t(half)));
        const std::uint32_t theirs =
            std::bit_cast<std::uint32_t>(CompilerHalfToFloat(std::uint16_t(half)));
        const bool isNaN = (half & 0x7C00) == 0x7C00 && (half & 0x3FF) != 0;
        if (isNaN) // the compiler quietens signalling NaNs; sign and payload must agree
            ASSERT_EQ(ours & ~0x00400000u, theirs & ~0x00400000u) << std::hex << half;
        else
            ASSERT_EQ(ours, theirs) << std::hex << half;
    }
}

// True when the float lies exactly halfway between two halves, where the
// rounding rules differ (ties away from zero here, to even in the compiler).
bool IsHalfTie(std::uint32_t bits)
{
    const std::uint32_t exponent = (bits >> 23) & 0xFF;
    const std::uint32_t mantissa = bits & 0x7FFFFF;
    if (exponent >= 113 && exponent <= 142)
        return (mantissa & 0x1FFF) == 0x1000;
    if (exponent >= 102 && exponent <= 112)
    {
        const std::uint32_t dropped = 126 - exponent; // bits below the subnormal half's last bit
        const std::uint32_t significand = mantissa | 0x800000;
        return (significand & ((1u << dropped) - 1)) == (1u << (dropped - 1));
    }
    return false;
}

TEST(HalfFromFloatRounded, AgreesWithTheCompilerAwayFromTies)
{
    int compared = 0;
    // An odd stride visits every exponent with varied mantissas.
    for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFull; bits += 251)
    {
        const std::uint32_t b = std::uint32_t(bits);
        const float value = std::bit_cast<float>(b);
        if (value != value || IsHalfTie(b))
            continue;
        // Negative values that vanish (and -0) give +0 here, -0 in the compiler.
        if ((b & 0x80000000u) && ((b >> 23) & 0xFF) < 102)
            continue;
        ASSERT_EQ(HalfFromFloatRounded(value), CompilerFloatToHalf(value)) << std::hex << b;
        ++compared;
    }
    EXPECT_GT(compared, 10000000);
}

TEST(HalfFromFloatRounded, TiesRoundAwayFromZeroAndEdgesAreExact)
{
    struct Case
    {
        std::uint32_t floatBits;
        std::uint16_t half;
    };
    const Case cases[] = {
        {0x3F800000, 0x3C00},                       // 1.0
        {0x80000000, 0x0000},                       // -0 loses its sign
        {0x477FE000, 0x7BFF},                       // 65504, the largest half
        {0x477FF000, 0x7C00},                       // 65520 rounds up to infinity
        {0x33000000, 0x0001},                       // 2^-25, a tie, up to the smallest subnormal
        {0x32800000, 0x0000},                       // 2^-26
        {0xB3000000, 0x8001},                       // -2^-25
        {0xB2800000, 0x0000},                       // -2^-26 vanishes to +0
        {0x3F801000, 0x3C01},                       // 1 + 2^-11, a tie
        {0xBF801000, 0xBC01},                       // its negative, away from zero too
        {0x34200000, 0x0003},                       // 2.5 x 2^-24: subnormal tie, away from zero
        {0x3FFFF000, 0x4000},                       // mantissa carry rolls into the exponent
        {0x7F800000, 0x7C00},                       // infinity
        {0xFF800000, 0xFC00}, {0x7FC00000, 0x7E00}, // quiet NaN keeps its payload
        {0xFF800001, 0xFE00}, // a payload only in the dropped bits still gives a NaN
    };
    for (const Case& c : cases)
        EXPECT_EQ(HalfFromFloatRounded(std::bit_cast<float>(c.floatBits)), c.half)
            << std::hex << c.floatBits;
}
} // namespace
