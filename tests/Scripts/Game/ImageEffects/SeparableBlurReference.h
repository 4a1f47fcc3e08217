// The separable blur iterations both optimized effects run, in plain C++:
// each iteration blurs along y, then along x, with seven (or nine) binomial
// taps a spread of texels apart (the base spread plus the iteration), each
// step stored in an 8-bit image of the same size.
#pragma once

#include "tests/Scripts/Game/ImageEffects/Support/ReferenceImage.h"

namespace EffectTests
{
inline ReferenceImage SeparableBlurs(ReferenceImage image, int iterations, float baseSpread,
                                     bool nineTaps)
{
    const int w = image.Width();
    const int h = image.Height();
    const auto step = [&](const ReferenceImage& from, Uv d)
    {
        return ReferenceImage::FromPass(
                   w, h, [&](Uv uv) { return nineTaps ? Bin9(from, uv, d) : Bin7(from, uv, d); })
            .Quantized8();
    };
    for (int i = 0; i < iterations; ++i)
    {
        const float spread = baseSpread + static_cast<float>(i);
        const ReferenceImage across = step(image, {0.0f, spread / static_cast<float>(h)});
        image = step(across, {spread / static_cast<float>(w), 0.0f});
    }
    return image;
}
} // namespace EffectTests
