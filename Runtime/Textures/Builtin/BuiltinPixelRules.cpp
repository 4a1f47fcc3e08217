// The pixel rules of the built-in textures. All arithmetic is single
// precision, so the textures are the same on every run and machine.
#include "Runtime/Textures/Builtin/Internal/BuiltinPixelRules.h"

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Textures/LightAttenuation/LightAttenuation.h"

#include <algorithm>
#include <cmath>

void BuiltinRandomGenerator::Seed(std::uint32_t seed)
{
    x = seed;
    y = 1812433253u * x + 1u;
    z = 1812433253u * y + 1u;
    w = 1812433253u * z + 1u;
}

std::uint32_t BuiltinRandomGenerator::Next()
{
    const std::uint32_t t = x ^ (x << 11);
    x = y;
    y = z;
    z = w;
    w = w ^ (w >> 19) ^ t ^ (t >> 8);
    return w;
}

BuiltinRandomGenerator& GetBuiltinRandomGenerator()
{
    static BuiltinRandomGenerator s_Generator = {0, 0, 0, 0};
    return s_Generator;
}

std::uint32_t RandomRotationPixel(int, int, int, int)
{
    // 23 random bits as a fraction of a turn.
    const std::uint32_t bits = GetBuiltinRandomGenerator().Next() & 0x7FFFFFu;
    const float angle = float(bits) * 1.192093e-7f * 6.2831855f;
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    return ConvertColorToRGBA32(ColorRGBAf(0.5f + 0.5f * c, 0.5f - 0.5f * s, 0.5f + 0.5f * s,
                                           0.5f + 0.5f * c))
        .GetWord();
}

std::uint32_t GrayscaleRampPixel(int x, int, int, int)
{
    const std::uint8_t v = std::uint8_t(x);
    return ColorRGBA32(v, v, v, v).GetWord();
}

std::uint32_t HaloPixel(int x, int y, int width, int height)
{
    const int hx = width / 2;
    const int hy = height / 2;
    const float dx = (float(x - hx) + 0.5f) / float(hx);
    const float dy = (float(y - hy) + 0.5f) / float(hy);
    const float r2 = dx * dx + dy * dy;
    if (r2 > 1.0f)
        return 0;
    return std::uint32_t(std::floor((1.0f - r2) * 255.0f + 0.5f));
}

std::uint32_t SoftSpotCookiePixel(int x, int y, int width, int height)
{
    const float dx = (float(x) + 0.5f) / float(width) * 2.0f - 1.0f;
    const float dy = (float(y) + 0.5f) / float(height) * 2.0f - 1.0f;
    // Full strength inside half the radius, a smooth edge to zero at the rim.
    const float t = std::clamp((1.0f - std::sqrt(dx * dx + dy * dy)) * 2.0f, 0.0f, 1.0f);
    return std::uint32_t(std::floor(t * t * (3.0f - 2.0f * t) * 255.0f + 0.5f));
}

namespace
{
std::uint32_t Quantize(float v, float maxValue)
{
    return std::uint32_t(std::floor(v * maxValue + 0.5f));
}

float AttenuationAt(int x, int width)
{
    return LightAttenuationCurve(float(x) / float(width));
}

// Specular peak of a normalised Blinn-Phong lobe over N.H (x) and roughness
// (y), encoded to sRGB so the 8- and 16-bit tables spend their steps where
// the eye sees them.
float NHxRoughnessAt(int x, int y, int width, int height)
{
    const float n = std::pow(float(x) / float(width - 1), 0.25f);
    const float r = float(y) / (float(height) - 0.5f);
    const float exponent = 10.0f / std::log2((1.0f - r) * 0.968f + 0.03f);
    const float p = exponent * exponent * 0.25f;
    float v = (p + 2.0f) / 6.2831855f * std::pow(n, p) / 445.72195f;
    v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    if (v <= 0.0f)
        v = 0.0f;
    else if (v <= 0.0031308f)
        v = v * 12.92f;
    else if (v < 1.0f)
        v = 1.055f * std::pow(v, 0.41666f) - 0.055f;
    // The smoothest column of the brightest row fades out, so a perfect
    // mirror has no highlight of its own.
    if (x >= width - 1 && r <= 0.05f)
        v = v * (r / 0.05f);
    return v;
}
} // namespace

std::uint32_t AttenuationPixel16(int x, int, int width, int)
{
    return Quantize(AttenuationAt(x, width), 65535.0f);
}

std::uint32_t AttenuationPixel8(int x, int, int width, int)
{
    return Quantize(AttenuationAt(x, width), 255.0f);
}

std::uint32_t NHxRoughnessPixel16(int x, int y, int width, int height)
{
    return Quantize(NHxRoughnessAt(x, y, width, height), 65535.0f);
}

std::uint32_t NHxRoughnessPixel8(int x, int y, int width, int height)
{
    return Quantize(NHxRoughnessAt(x, y, width, height), 255.0f);
}

void BuildDitherMasks(std::uint8_t (&masks)[kDitherMaskBytes])
{
    // The order in which the 16 positions of a 4 x 4 cell (4 row + column)
    // light up; slices i and 15 - i are complements.
    static const std::uint8_t kOrder[16] = {0, 9, 3, 9, 9, 4, 9, 7, 2, 9, 1, 9, 9, 6, 9, 5};
    for (int i = 0; i < 8; ++i)
    {
        for (int j = 0; j < 16; ++j)
        {
            masks[16 * i + j] = kOrder[j] < i ? 255 : 0;
            masks[16 * (15 - i) + j] = kOrder[j] >= i ? 255 : 0;
        }
    }
}
