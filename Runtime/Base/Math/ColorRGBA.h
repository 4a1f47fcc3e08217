// Colour value types. ColorRGBAf holds four float channels, nominally 0..1.
// ColorRGBA32 holds the bytes r, g, b, a in memory order; read as one
// little-endian word its value is a<<24 | b<<16 | g<<8 | r, so white opaque is
// 0xFFFFFFFF. Serialized as one "rgba" word.
#pragma once

#include <cstdint>

struct ColorRGBAf
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr ColorRGBAf() = default;
    constexpr ColorRGBAf(float inR, float inG, float inB, float inA = 1.0f)
        : r(inR), g(inG), b(inB), a(inA)
    {
    }

    constexpr bool operator==(const ColorRGBAf&) const = default;
};

struct ColorRGBA32
{
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;

    constexpr ColorRGBA32() = default;
    constexpr ColorRGBA32(std::uint8_t inR, std::uint8_t inG, std::uint8_t inB,
                          std::uint8_t inA = 255)
        : r(inR), g(inG), b(inB), a(inA)
    {
    }

    // The packed word as read from memory on the engine's little-endian targets.
    static constexpr ColorRGBA32 FromWord(std::uint32_t word)
    {
        return ColorRGBA32(std::uint8_t(word), std::uint8_t(word >> 8), std::uint8_t(word >> 16),
                           std::uint8_t(word >> 24));
    }
    constexpr std::uint32_t GetWord() const
    {
        return std::uint32_t(r) | std::uint32_t(g) << 8 | std::uint32_t(b) << 16 |
               std::uint32_t(a) << 24;
    }

    constexpr bool operator==(const ColorRGBA32&) const = default;
};

static_assert(sizeof(ColorRGBA32) == 4, "ColorRGBA32 is one packed word");

// v clamped to 0..1, then v x maxValue + 0.5 truncated, in single precision:
// below 0 (and NaN) gives 0, above 1 gives maxValue.
inline int QuantizeUnitFloat(float v, int maxValue)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= 1.0f)
        return maxValue;
    return int(v * float(maxValue) + 0.5f);
}

// Each channel quantized to 0..255 as above: 1 gives 255, 0.5 gives 128.
inline ColorRGBA32 ConvertColorToRGBA32(const ColorRGBAf& color)
{
    return ColorRGBA32(std::uint8_t(QuantizeUnitFloat(color.r, 255)),
                       std::uint8_t(QuantizeUnitFloat(color.g, 255)),
                       std::uint8_t(QuantizeUnitFloat(color.b, 255)),
                       std::uint8_t(QuantizeUnitFloat(color.a, 255)));
}
