// Per-pixel references of the colour passes, shared by the shader tests and
// the effect component tests: what each pass computes from its inputs.
#pragma once

#include "tests/Scripts/Game/ImageEffects/Support/ReferenceImage.h"

#include <algorithm>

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
    return Clamped(out);
}
} // namespace EffectTests
