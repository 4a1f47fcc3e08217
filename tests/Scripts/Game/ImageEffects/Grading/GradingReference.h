// The look-up through a lookup strip written from its definition (slice =
// blue, column = red, row = green; bilinear within a slice, linear between
// slices or the nearest slice), strips made from colour functions, and the
// sRGB transfer functions, for the grading tests.
#pragma once

#include "tests/Scripts/Game/ImageEffects/Support/ReferenceImage.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace EffectTests
{
// An 8-bit strip of size n: texel (red + blue n, green) holds f of the
// colour (red, green, blue) / (n - 1).
inline ReferenceImage StripOf(int n, const std::function<Rgba(float, float, float)>& f)
{
    ReferenceImage strip(n * n, n);
    const float d = static_cast<float>(n - 1);
    for (int blue = 0; blue < n; ++blue)
        for (int green = 0; green < n; ++green)
            for (int red = 0; red < n; ++red)
                strip.At(red + blue * n, green) = f(red / d, green / d, blue / d);
    return strip.Quantized8();
}

// G(T, x): s = clamp(x)(N - 1); slice b read bilinearly at
// ((b N + s.r + 0.5) / N^2, (s.g + 0.5) / N).
inline Rgba LookUp(const ReferenceImage& strip, Rgba x, bool blendSlices)
{
    const float n = static_cast<float>(strip.Height());
    float s[3];
    for (int ch = 0; ch < 3; ++ch)
        s[ch] = std::clamp(x[ch], 0.0f, 1.0f) * (n - 1.0f);
    auto slice = [&](float b) {
        return strip.Sample(Uv{(b * n + s[0] + 0.5f) / (n * n), (s[1] + 0.5f) / n});
    };
    Rgba out;
    if (blendSlices)
    {
        const float b0 = std::floor(s[2]);
        const float b1 = std::min(b0 + 1.0f, n - 1.0f);
        out = Lerp(slice(b0), slice(b1), s[2] - b0);
    }
    else
        out = slice(std::floor(s[2] + 0.5f));
    out.a = x.a;
    return out;
}

inline float EncodeSrgb(float c)
{
    c = std::clamp(c, 0.0f, 1.0f);
    return c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

inline float DecodeSrgb(float c)
{
    c = std::clamp(c, 0.0f, 1.0f);
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// A channel rotation with gamma 0.8: (g, b, r) to the power 0.8.
inline Rgba RotatedColour(float r, float g, float b)
{
    return Rgba{std::pow(g, 0.8f), std::pow(b, 0.8f), std::pow(r, 0.8f), 1.0f};
}
} // namespace EffectTests
