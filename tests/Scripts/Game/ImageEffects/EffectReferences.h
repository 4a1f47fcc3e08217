// Per-pixel references of the colour passes, shared by the shader tests and
// the effect component tests: what each pass computes from its inputs.
#pragma once

#include "tests/Scripts/Game/ImageEffects/Support/ReferenceImage.h"

#include <algorithm>
#include <cmath>

namespace EffectTests
{
inline Rgba Clamped(Rgba c)
{
    return {std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f), std::clamp(c.b, 0.0f, 1.0f),
            std::clamp(c.a, 0.0f, 1.0f)};
}

inline Rgba SepiaOf(Rgba c)
{
    return Clamped({0.393f * c.r + 0.769f * c.g + 0.189f * c.b,
                    0.349f * c.r + 0.686f * c.g + 0.168f * c.b,
                    0.272f * c.r + 0.534f * c.g + 0.131f * c.b, c.a});
}

inline Rgba GrayscaleOf(Rgba c, const ReferenceImage& ramp, float offset)
{
    Rgba out = ramp.Sample({std::clamp(Luminance(c) + offset, 0.0f, 1.0f), 0.5f});
    out.a = c.a;
    return out;
}

// Overlay pass `mode` of colour c with overlay sample o at intensity k.
inline Rgba OverlayOf(Rgba c, Rgba o, float k, int mode)
{
    Rgba out;
    for (int ch = 0; ch < 3; ++ch)
    {
        const float cc = c[ch];
        const float oo = o[ch];
        switch (mode)
        {
        case 0:
            out[ch] = cc + oo * k;
            break;
        case 1:
            out[ch] = 1.0f - (1.0f - cc) * (1.0f - oo * k);
            break;
        case 2:
            out[ch] = cc * (1.0f + (oo - 1.0f) * k);
            break;
        case 3:
        {
            const float v = cc < 0.5f ? 2.0f * cc * oo : 1.0f - 2.0f * (1.0f - cc) * (1.0f - oo);
            out[ch] = cc + (v - cc) * k;
            break;
        }
        default:
            out[ch] = cc + (oo - cc) * o.a * k;
            break;
        }
    }
    out.a = c.a;
    // Unclamped, as the shader leaves it: an 8-bit target clamps on store
    // (Quantized8), a half-float one keeps what passes 1.
    return out;
}

// The curve of keys (0, 0) and (1, 1) with flat tangents.
inline float Smooth(float t)
{
    return 3.0f * t * t - 2.0f * t * t * t;
}

// u(x): the centre of texel round(x * 255) of a 256-wide row.
inline float Lut256(float x)
{
    return (std::clamp(x, 0.0f, 1.0f) * 255.0f + 0.5f) / 256.0f;
}

// A 256 x 4 row texture as the effect bakes it (8-bit), rows 0-2 from f.
template <class F> ReferenceImage Rows(F f)
{
    ReferenceImage rows(256, 4, Rgba{0, 0, 0, 1});
    for (int x = 0; x < 256; ++x)
        for (int row = 0; row < 3; ++row)
        {
            const float v = std::clamp(f(row, static_cast<float>(x) / 255.0f), 0.0f, 1.0f);
            rows.At(x, row) = Rgba{v, v, v, 1.0f};
        }
    return rows.Quantized8();
}

// Each channel through its row of a 256 x 4 response texture.
inline Rgba CurvesOf(const ReferenceImage& rows, Rgba c)
{
    return Rgba{rows.Sample({Lut256(c.r), 0.125f}).r, rows.Sample({Lut256(c.g), 0.375f}).g,
                rows.Sample({Lut256(c.b), 0.625f}).b, c.a};
}

// The saturation step: lerp from the luminance grey to q by s.
inline Rgba Saturated(Rgba q, float s)
{
    const float l = Luminance(q);
    return Clamped(Rgba{l + (q.r - l) * s, l + (q.g - l) * s, l + (q.b - l) * s, q.a});
}
} // namespace EffectTests
